#pragma once

#include <filesystem>
#include <string>

#include <tl/expected.hpp>

namespace vemo::fileops {

enum class TransferMode { Copy, Move };

// Copies or moves one item (file, link or folder tree) into `destination`, never replacing
// anything and never showing a half-written item under its final name: the copy is made in a
// private staging folder inside the destination and published with a no-replace rename, under
// the first free numbered name. A move renames in place when it can and otherwise copies,
// sets the original aside under a private quarantine name, deletes it, and puts it back from
// the copy if anything after that fails. Returns the new item's path or an error text that
// names whatever had to be left on disk.
tl::expected<std::filesystem::path, std::string> transfer(const std::filesystem::path& source,
                                                          const std::filesystem::path& destination,
                                                          TransferMode mode);

// Copies `source` to `target`, which must not exist: links as links (never followed, also not
// in the source's folders while the copy runs), files with their bytes and permission bits,
// folders recursively, made read-only only after they were filled. Pipes, sockets and devices
// are refused. Times, owners and extended attributes are not copied.
tl::expected<void, std::string> copy_tree(const std::filesystem::path& source, const std::filesystem::path& target);

// True when `inner` equals `outer` or lies inside it, compared component by component.
bool is_within(const std::filesystem::path& inner, const std::filesystem::path& outer);

}  // namespace vemo::fileops

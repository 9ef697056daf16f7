#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "fileops/transfer_progress.hpp"
#include "fileops/transfer_record.hpp"

namespace vemo::fileops {

// Copies or moves one item (file, link or folder tree) into `destination`, never replacing
// anything and never showing a half-written item under its final name: the copy is made in a
// private staging folder inside the destination and published with a no-replace rename, under
// the first free numbered name. A move renames in place when it can; otherwise it copies,
// sets the original aside under a private quarantine name, publishes the copy and only then
// deletes the original. Both private folders carry a record of what they are for, so that a
// transfer cut short by a crash is finished by recover_transfers. Returns the new item's path
// or an error text that names where the failure happened and whatever had to be left on disk.
//
// With `progress`, the copy reports each entry (its name, then one item once it is copied)
// and each chunk of bytes; a move by rename reports at once the items and bytes count_totals
// finds under the new name, so that done and total agree. Cancel is honoured only until the
// copy is complete: before that, the transfer stops at the next entry or chunk, removes its
// staging, publishes nothing, leaves a moved source where it was, and returns the error
// "cancelled" (and `progress->cancelled()` is true). Once the copy is complete, setting the
// original aside, publishing and deleting the original run to the end, since stopping between
// them would leave the item in two places or in none; a rename is never stopped midway either.
tl::expected<std::filesystem::path, std::string> transfer(const std::filesystem::path& source,
                                                          const std::filesystem::path& destination,
                                                          TransferMode mode, TransferProgress* progress = nullptr);

// The error text of a transfer stopped by Cancel.
inline constexpr std::string_view cancelled_error = "cancelled";

struct ItemOutcome {
  std::filesystem::path source;
  tl::expected<std::filesystem::path, std::string> result;  // the published path or the error text
};

// Transfers each source into `destination` in order, each independently (a failure is recorded
// and the next item goes on), with exactly the outcome `transfer` would give each one. Once
// `progress` is cancelled the item being copied stops as transfer's does and the items not yet
// begun are not touched and get the error "cancelled".
std::vector<ItemOutcome> transfer_many(const std::vector<std::filesystem::path>& sources,
                                       const std::filesystem::path& destination, TransferMode mode,
                                       TransferProgress* progress = nullptr);

// The same, to exactly `target`: a taken target is an error, never a numbered name.
tl::expected<std::filesystem::path, std::string> transfer_to(const std::filesystem::path& source,
                                                             const std::filesystem::path& target, TransferMode mode,
                                                             TransferProgress* progress = nullptr);

// Copies `source` to `target`, which must not exist: links as links (never followed, also not
// in the source's folders while the copy runs), files with their bytes and permission bits,
// folders recursively, made read-only only after they were filled. Pipes, sockets and devices
// are refused. Times, owners and extended attributes are not copied.
tl::expected<void, std::string> copy_tree(const std::filesystem::path& source, const std::filesystem::path& target);

// True when `inner` equals `outer` or lies inside it, compared component by component.
bool is_within(const std::filesystem::path& inner, const std::filesystem::path& outer);

// Whether the folder `folder` is `destination` itself or one of the folders above it, told by
// device and inode so that links and bind mounts cannot hide it.
tl::expected<bool, std::string> is_folder_above(const std::filesystem::path& folder,
                                                const std::filesystem::path& destination);

// Finishes what transfers cut short by a crash left in `folder`: for each staging folder or
// source quarantine there whose owner is gone, a complete copy is published (or the set-aside
// original put back) so that every item ends complete at exactly one place, and partial
// copies are removed. Leaves alone anything whose owner still runs or that is not this user's.
// A record or staging folder that says nothing is left alone for `settle` after it was last
// written, as it may belong to a transfer starting this very moment on a file system without
// locks. Returns how many leftovers were dealt with.
std::size_t recover_transfers(const std::filesystem::path& folder,
                              std::chrono::seconds settle = std::chrono::seconds(60));

// Whether `name` is one of the names transfers give their private folders and records.
bool is_transfer_leftover_name(std::string_view name);

}  // namespace vemo::fileops

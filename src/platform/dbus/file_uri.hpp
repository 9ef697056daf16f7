#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace vemo::dbus {

// The local path a file:// URI names: escapes decoded, "." and ".." removed as a URI resolves
// them, no trailing "/". Refused with a sentence saying why: another scheme, another host than
// this machine (none, "localhost" or its own name), a bad or NUL escape, an escaped "/", a
// fragment.
tl::expected<std::filesystem::path, std::string> path_from_file_uri(std::string_view uri);

// True when `text` is a URI of the file scheme (any case), which path_from_file_uri is for.
bool is_file_uri(std::string_view text);

}  // namespace vemo::dbus

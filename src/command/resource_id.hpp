#pragma once

#include <string>
#include <string_view>

namespace vemo::command {

// A stable id for a local path: 32 lowercase hex digits of the first 16 bytes of
// SHA-256("vemo.files.local-resource.v1" NUL, the path's byte length as 64-bit big-endian,
// the path's bytes).
std::string local_resource_id(std::string_view path_bytes);

}  // namespace vemo::command

#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace atomic_file {

// Writes `bytes` to `path` completely or not at all: the bytes go to a new private file in the
// same folder, are flushed to disk, and the file is then renamed to `path` in one step (taking
// the place of an earlier version of the same output). Missing parent folders are created.
// On failure nothing is left behind and the error text says what failed.
tl::expected<void, std::string> write_creating_parent(const std::filesystem::path& path, std::string_view bytes);

}  // namespace atomic_file

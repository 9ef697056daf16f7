#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace vemo::os {

// Extended attributes of a file itself: symbolic links are never followed. Errors are errno
// values; os_error_text turns one into display text.

// Fills `names` with the NUL-separated attribute names of `path` (empty when there are none).
tl::expected<void, int> list_xattr_names(const char* path, std::string& names);

// Calls `visit(name)` for every name of a buffer filled by list_xattr_names.
template <class Visit>
void for_each_xattr_name(std::string_view names, Visit&& visit) {
  while (!names.empty()) {
    const std::size_t end = names.find('\0');
    const std::string_view name = names.substr(0, end);
    if (!name.empty()) visit(name);
    if (end == std::string_view::npos) break;
    names.remove_prefix(end + 1);
  }
}

// Reads the value of `name` into `value`. A value longer than `limit` bytes is not read at
// all: the result is E2BIG. ENODATA means the attribute is absent.
tl::expected<void, int> get_xattr(const char* path, const char* name, std::size_t limit,
                                  std::string& value);

// The same into caller-owned storage: reads at most buffer.size() - 1 bytes (the limit) and
// returns the value's length. For hot loops that must not clear a string for every read.
tl::expected<std::size_t, int> get_xattr_into(const char* path, const char* name, std::span<char> buffer);

enum class SetMode { CreateOrReplace, CreateOnly, ReplaceOnly };

tl::expected<void, int> set_xattr(const char* path, const char* name, std::string_view value,
                                  SetMode mode = SetMode::CreateOrReplace);

tl::expected<void, int> remove_xattr(const char* path, const char* name);

}  // namespace vemo::os

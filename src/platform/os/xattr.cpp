/*
 * Wraps the Linux l*xattr calls so that every operation acts on the named entry itself, never on a
 * link's target, and returns failure as the errno value in a tl::expected. Reading the name list
 * asks the system for the size and retries, because the list can grow between the two calls. Value
 * reads cap the length and turn ERANGE into E2BIG, so callers see one code for "too long". The
 * functions share no state, and output strings are cleared on failure.
 */
#include "platform/os/xattr.hpp"

#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>

namespace vemo::os {

tl::expected<void, int> list_xattr_names(const char* path, std::string& names) {
  // Most files carry few attributes; start with a buffer that usually suffices and grow it
  // only when the system says the list is longer. The string's capacity is reused.
  names.resize(std::max<std::size_t>(names.capacity(), 256));
  // Four rounds bound the retries when attributes keep being added between the size query and the
  // read; after that the result is ERANGE.
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t n = llistxattr(path, names.data(), names.size());
    if (n >= 0) {
      names.resize(static_cast<std::size_t>(n));
      return {};
    }
    if (errno != ERANGE) {
      const int error = errno;
      names.clear();
      return tl::unexpected(error);
    }
    // Asks only for the current length; the 64 spare bytes leave room for a name added before the
    // next read.
    const ssize_t needed = llistxattr(path, nullptr, 0);
    if (needed < 0) {
      const int error = errno;
      names.clear();
      return tl::unexpected(error);
    }
    names.resize(static_cast<std::size_t>(needed) + 64);
  }
  names.clear();
  return tl::unexpected(ERANGE);
}

tl::expected<void, int> get_xattr(const char* path, const char* name, std::size_t limit,
                                  std::string& value) {
  // One byte beyond the limit tells "exactly at the limit" apart from "longer".
  value.resize(limit + 1);
  const ssize_t n = lgetxattr(path, name, value.data(), value.size());
  if (n < 0) {
    // ERANGE here means the value did not fit in limit + 1 bytes, so it is reported like any other
    // value past the limit.
    const int error = errno == ERANGE ? E2BIG : errno;
    value.clear();
    return tl::unexpected(error);
  }
  if (static_cast<std::size_t>(n) > limit) {
    value.clear();
    return tl::unexpected(E2BIG);
  }
  value.resize(static_cast<std::size_t>(n));
  return {};
}

tl::expected<std::size_t, int> get_xattr_into(const char* path, const char* name, std::span<char> buffer) {
  const ssize_t n = lgetxattr(path, name, buffer.data(), buffer.size());
  if (n < 0) return tl::unexpected(errno == ERANGE ? E2BIG : errno);
  // A value that fills the whole span cannot be told apart from a longer one, so a 16-byte span
  // accepts at most 15 bytes.
  if (static_cast<std::size_t>(n) >= buffer.size()) return tl::unexpected(E2BIG);
  return static_cast<std::size_t>(n);
}

tl::expected<void, int> set_xattr(const char* path, const char* name, std::string_view value,
                                  SetMode mode) {
  int flags = 0;
  // CreateOrReplace passes no flag; CreateOnly fails with EEXIST when the name exists, and
  // ReplaceOnly fails with ENODATA when it does not.
  if (mode == SetMode::CreateOnly) flags = XATTR_CREATE;
  if (mode == SetMode::ReplaceOnly) flags = XATTR_REPLACE;
  if (lsetxattr(path, name, value.data(), value.size(), flags) != 0) return tl::unexpected(errno);
  return {};
}

tl::expected<void, int> remove_xattr(const char* path, const char* name) {
  if (lremovexattr(path, name) != 0) return tl::unexpected(errno);
  return {};
}

}  // namespace vemo::os

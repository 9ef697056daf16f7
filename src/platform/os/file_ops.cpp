/*
 * Thin wrappers around Linux system calls that report failures as errno values in tl::expected,
 * plus an owning descriptor type and a byte copier. Every open here adds O_CLOEXEC, and many calls
 * refuse a final link or work relative to a folder descriptor. copy_bytes tries copy_file_range
 * first and falls back to copy_with_read_write. That fallback shares write_all with
 * write_new_file. With an observer, progress is reported after each written chunk, and a false
 * answer ends the copy with ECANCELED.
 */
#include "platform/os/file_ops.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace vemo::os {

// The held descriptor is closed before the other's is taken. Self-assignment is skipped because
// release would otherwise leave -1 behind.
Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = other.release();
  }
  return *this;
}

Fd::~Fd() {
  if (m_fd >= 0) ::close(m_fd);
}

tl::expected<struct stat, int> status_no_follow(const char* path) {
  struct stat st {};
  if (::lstat(path, &st) != 0) return tl::unexpected(errno);
  return st;
}

tl::expected<struct stat, int> status_at(int dir, const char* name) {
  struct stat st {};
  if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return tl::unexpected(errno);
  return st;
}

tl::expected<struct stat, int> status_of_fd(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return tl::unexpected(errno);
  return st;
}

tl::expected<void, int> rename_no_replace(const char* from, const char* to) {
  // The existence check and the rename happen in one call, so no other item can appear at `to`
  // between them.
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) != 0) return tl::unexpected(errno);
  return {};
}

tl::expected<void, int> rename_no_replace_at(int from_dir, const char* from, int to_dir, const char* to) {
  if (::renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE) != 0) return tl::unexpected(errno);
  return {};
}

tl::expected<void, int> rename_plain(const char* from, const char* to) {
  if (::rename(from, to) != 0) return tl::unexpected(errno);
  return {};
}

tl::expected<void, int> rename_plain_at(int dir, const char* from, const char* to) {
  if (::renameat(dir, from, dir, to) != 0) return tl::unexpected(errno);
  return {};
}

tl::expected<Fd, int> open_folder(const char* path) {
  // O_NOFOLLOW makes a final link fail instead of opening the folder it points to.
  const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return tl::unexpected(errno);
  return Fd(fd);
}

tl::expected<Fd, int> folder_handle(const char* path) {
  // An O_PATH handle cannot list entries; it only anchors *at calls. It needs search permission
  // along the path, not read permission on the folder.
  const int fd = ::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return tl::unexpected(errno);
  return Fd(fd);
}

tl::expected<Fd, int> open_at_no_follow(int dir, const char* name) {
  // O_NONBLOCK keeps a named pipe swapped in after the status check from blocking the open.
  const int fd = ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return tl::unexpected(errno);
  return Fd(fd);
}

tl::expected<Fd, int> create_new_file_at(int dir, const char* name, unsigned mode) {
  const int fd = ::openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return tl::unexpected(errno);
  return Fd(fd);
}

tl::expected<void, int> make_folder_at(int dir, const char* name, unsigned mode) {
  if (::mkdirat(dir, name, mode) != 0) return tl::unexpected(errno);
  return {};
}

tl::expected<void, int> make_folder(const char* path, unsigned mode) {
  if (::mkdir(path, mode) != 0) return tl::unexpected(errno);
  return {};
}

tl::expected<void, int> make_symlink_at(const char* target, int dir, const char* name) {
  if (::symlinkat(target, dir, name) != 0) return tl::unexpected(errno);
  return {};
}

tl::expected<std::string, int> read_link_at(int dir, const char* name) {
  // readlinkat neither terminates the text nor reports truncation. A result that fills the whole
  // buffer may be cut, so the buffer doubles (256, 512, 1024, ...) until the length is strictly
  // smaller than the buffer.
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = ::readlinkat(dir, name, buffer.data(), buffer.size());
    if (n < 0) return tl::unexpected(errno);
    if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
}

tl::expected<void, int> set_mode(int fd, unsigned mode) {
  if (::fchmod(fd, mode) != 0) return tl::unexpected(errno);
  return {};
}

tl::expected<void, int> unlink_at(int dir, const char* name, bool folder) {
  if (::unlinkat(dir, name, folder ? AT_REMOVEDIR : 0) != 0) return tl::unexpected(errno);
  return {};
}

namespace {

// write may take fewer bytes than asked, so the pointer advances by what was written. EINTR is
// retried, and a size of zero returns at once.
tl::expected<void, int> write_all(int out, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(out, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return tl::unexpected(errno);
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

// One mebibyte (1048576 bytes): the read buffer size and the chunk used when an observer is
// present.
constexpr std::size_t observed_chunk = std::size_t{1} << 20;

tl::expected<void, ByteCopyError> stopped() { return tl::unexpected(ByteCopyError{ECANCELED, ByteCopyError::End::Stopped}); }

tl::expected<void, ByteCopyError> copy_with_read_write(int in, int out, CopyObserver* observer) {
  std::vector<char> buffer(observed_chunk);
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return tl::unexpected(ByteCopyError{errno, ByteCopyError::End::Reading});
    }
    if (n == 0) return {};
    if (auto written = write_all(out, buffer.data(), static_cast<std::size_t>(n)); !written)
      return tl::unexpected(ByteCopyError{written.error(), ByteCopyError::End::Writing});
    // Progress is reported only after the whole chunk is written.
    if (observer && !observer->on_bytes(static_cast<std::uint64_t>(n))) return stopped();
  }
}

// These errors mean the destination cannot take more data. They are reported as a writing failure
// at once instead of retrying with read and write.
bool is_writing_error(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EROFS; }

}  // namespace

tl::expected<void, ByteCopyError> copy_bytes(int in, int out, CopyObserver* observer) {
  // Without an observer, each call asks for up to a gibibyte to keep the number of calls low. With
  // one, each call is capped at a mebibyte so that a stop lands within one chunk.
  const std::size_t chunk = observer ? observed_chunk : std::size_t{1} << 30;
  bool copied_any = false;
  for (;;) {
    // Null offsets use and advance both descriptors' own file offsets. A fallback to read and
    // write therefore continues where the kernel copy stopped.
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, chunk, 0);
    if (n > 0) {
      copied_any = true;
      if (observer && !observer->on_bytes(static_cast<std::uint64_t>(n))) return stopped();
      continue;
    }
    if (n == 0) {
      // Some file systems (procfs-like ones) report 0 for a file with content; fall back when
      // nothing has been copied yet so such a file is not copied empty.
      if (copied_any) return {};
      return copy_with_read_write(in, out, observer);
    }
    if (errno == EINTR) continue;
    if (is_writing_error(errno)) return tl::unexpected(ByteCopyError{errno, ByteCopyError::End::Writing});
    // Not offered here, or a failure of either end: plain reads and writes go on from the
    // same offsets and tell which end fails.
    return copy_with_read_write(in, out, observer);
  }
}

tl::expected<void, int> write_new_file(const char* path, const std::string& data, unsigned mode) {
  // The same flags as create_new_file_at, but with a path instead of a folder handle.
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return tl::unexpected(errno);
  Fd owned(fd);
  if (auto written = write_all(fd, data.data(), data.size()); !written) {
    const int error = written.error();
    ::unlink(path);
    return tl::unexpected(error);
  }
  // The descriptor is released before close so the Fd destructor does not close it a second time.
  // A close failure, like a write failure, unlinks the file so no partial file stays behind.
  if (::close(owned.release()) != 0) {
    const int error = errno;
    ::unlink(path);
    return tl::unexpected(error);
  }
  return {};
}

tl::expected<std::string, int> real_path(const char* path) {
  // With a null buffer realpath allocates the result with malloc, so it is copied and then freed.
  char* resolved = ::realpath(path, nullptr);
  if (resolved == nullptr) return tl::unexpected(errno);
  std::string result(resolved);
  std::free(resolved);
  return result;
}

std::optional<std::string> read_at_most(int fd, std::size_t limit) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(n));
    // The check follows the append, so exactly `limit` bytes are accepted. Example with limit 100:
    // a 100-byte file reads 100, then 0, and is returned; a 101-byte file gives nothing.
    if (bytes.size() > limit) return std::nullopt;
  }
}

}  // namespace vemo::os

#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace vemo::os {

// System calls that never follow a final link and never replace an existing item. Errors are
// errno values; os_error_text turns one into display text.

// An owned file descriptor, closed on destruction.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : m_fd(fd) {}
  Fd(Fd&& other) noexcept : m_fd(other.release()) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();

  int get() const { return m_fd; }
  bool valid() const { return m_fd >= 0; }
  int release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
  }

 private:
  int m_fd = -1;
};

// Status of `path` itself (lstat).
// What tells one file or folder from another while it exists: its device and inode.
struct Identity {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const Identity&) const = default;
};
inline Identity identity_of(const struct stat& st) { return {st.st_dev, st.st_ino}; }

tl::expected<struct stat, int> status_no_follow(const char* path);
// Status of `name` relative to the folder handle `dir` without following it.
tl::expected<struct stat, int> status_at(int dir, const char* name);
tl::expected<struct stat, int> status_of_fd(int fd);

// Moves `from` onto `to` with one atomic rename that fails with EEXIST instead of replacing.
tl::expected<void, int> rename_no_replace(const char* from, const char* to);
// The same with each name relative to a folder handle (or AT_FDCWD).
tl::expected<void, int> rename_no_replace_at(int from_dir, const char* from, int to_dir, const char* to);
// A plain rename (replaces an existing file target); only for callers that checked the target.
tl::expected<void, int> rename_plain(const char* from, const char* to);
// A plain rename of `from` onto `to`, both names in the folder handle `dir` (replaces an existing
// file `to`); for publishing a finished file over an older version inside a private folder.
tl::expected<void, int> rename_plain_at(int dir, const char* from, const char* to);

// Opens a folder for reading entries and relative operations; a final link is refused.
tl::expected<Fd, int> open_folder(const char* path);
// A handle of the folder at `path` (links followed) for operations relative to it only: it
// needs no read permission on the folder, just the right to reach it.
tl::expected<Fd, int> folder_handle(const char* path);
// Opens `name` in `dir` for reading without following it (O_NOFOLLOW); a link gives ELOOP.
tl::expected<Fd, int> open_at_no_follow(int dir, const char* name);
// Creates `name` in `dir` as a new file for writing (O_CREAT|O_EXCL); an existing name gives EEXIST.
tl::expected<Fd, int> create_new_file_at(int dir, const char* name, unsigned mode);
tl::expected<void, int> make_folder_at(int dir, const char* name, unsigned mode);
tl::expected<void, int> make_folder(const char* path, unsigned mode);
tl::expected<void, int> make_symlink_at(const char* target, int dir, const char* name);
tl::expected<std::string, int> read_link_at(int dir, const char* name);
tl::expected<void, int> set_mode(int fd, unsigned mode);
// Removes a file, link or empty folder `name` in `dir`.
tl::expected<void, int> unlink_at(int dir, const char* name, bool folder);

// Told how a copy advances, on the thread that copies; any call may ask the copy to stop by
// returning false, and the copy then ends at once with a "cancelled" error, leaving what it
// wrote so far for its caller to remove.
struct CopyObserver {
  virtual ~CopyObserver() = default;
  // An entry named `name` (the source's name for the top item) is about to be copied.
  virtual bool on_item(std::string_view name) = 0;
  // `bytes` more bytes of the current file were written.
  virtual bool on_bytes(std::uint64_t bytes) = 0;
  // The entry announced last is copied (a folder: made; its entries come after it).
  virtual bool on_item_done() = 0;
};

struct ByteCopyError {
  enum class End {
    Reading,
    Writing,
    Stopped,  // neither end failed: the observer asked to stop; `code` is ECANCELED
  };
  int code = 0;
  End end = End::Reading;
};

// Copies every byte from `in` to `out`, inside the kernel where the file systems allow it
// (copy_file_range), with read and write otherwise. The error says which end failed. With an
// observer the bytes go in chunks of at most a mebibyte, each reported once written, so that a
// stop takes effect within one chunk.
tl::expected<void, ByteCopyError> copy_bytes(int in, int out, CopyObserver* observer = nullptr);

// Writes all of `data` to a new file `path` (O_CREAT|O_EXCL, mode 0600 before the umask),
// e.g. a trash information file.
tl::expected<void, int> write_new_file(const char* path, const std::string& data, unsigned mode = 0600);

tl::expected<std::string, int> real_path(const char* path);

// Everything `fd` still has to read, or nothing when it cannot be read or holds more than
// `limit` bytes (checked as it is read: a file may grow after its size was looked at).
std::optional<std::string> read_at_most(int fd, std::size_t limit);


}  // namespace vemo::os

/*
 * Wraps a POSIX DIR stream in a move-only owner. open and adopt turn a path or a descriptor into a
 * reader, and a failed fdopendir always closes the descriptor. next yields entry names, skipping
 * the dot entries. status_of and fd work relative to the stream's own descriptor. read_names reads
 * a duplicate of the caller's descriptor into a vector, so closing the reader leaves the caller's
 * descriptor open.
 */
#include "platform/os/directory.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vemo::os {

tl::expected<DirectoryReader, int> DirectoryReader::open(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return tl::unexpected(errno);
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    // errno is saved before close, so close cannot overwrite the reason fdopendir failed.
    const int error = errno;
    ::close(fd);
    return tl::unexpected(error);
  }
  return DirectoryReader(dir);
}

tl::expected<DirectoryReader, int> DirectoryReader::adopt(int fd) {
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const int error = errno;
    ::close(fd);
    return tl::unexpected(error);
  }
  return DirectoryReader(dir);
}

// A moved-from reader holds null, which the destructor and assignment skip.
DirectoryReader::DirectoryReader(DirectoryReader&& other) noexcept : m_dir(other.m_dir) {
  other.m_dir = nullptr;
}

DirectoryReader& DirectoryReader::operator=(DirectoryReader&& other) noexcept {
  if (this != &other) {
    if (m_dir != nullptr) ::closedir(static_cast<DIR*>(m_dir));
    m_dir = other.m_dir;
    other.m_dir = nullptr;
  }
  return *this;
}

DirectoryReader::~DirectoryReader() {
  if (m_dir != nullptr) ::closedir(static_cast<DIR*>(m_dir));
}

std::optional<std::string_view> DirectoryReader::next() {
  for (;;) {
    const dirent* entry = ::readdir(static_cast<DIR*>(m_dir));
    if (entry == nullptr) return std::nullopt;
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    return name;
  }
}

tl::expected<struct stat, int> DirectoryReader::status_of(const char* name) const {
  struct stat st {};
  if (::fstatat(fd(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) return tl::unexpected(errno);
  return st;
}

int DirectoryReader::fd() const { return ::dirfd(static_cast<DIR*>(m_dir)); }

tl::expected<std::vector<std::string>, int> read_names(int folder) {
  // The reader takes its own descriptor so that closing it leaves `folder` open.
  const int dup = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (dup < 0) return tl::unexpected(errno);
  auto reader = DirectoryReader::adopt(dup);
  if (!reader) return tl::unexpected(reader.error());
  std::vector<std::string> names;
  // readdir returns null both at the end and on an error, and sets errno only for the error. errno
  // is therefore zeroed before each call, and a nonzero value after the loop means the listing
  // stopped short.
  errno = 0;
  while (auto name = reader->next()) {
    names.emplace_back(*name);
    errno = 0;
  }
  if (errno != 0) return tl::unexpected(errno);
  return names;
}

}  // namespace vemo::os

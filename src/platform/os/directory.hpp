#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace vemo::os {

// An open folder read entry by entry. "." and ".." are never yielded.
class DirectoryReader {
 public:
  static tl::expected<DirectoryReader, int> open(const std::filesystem::path& folder);
  // Reads the folder behind an open descriptor; takes ownership of `fd` (closed on failure too).
  static tl::expected<DirectoryReader, int> adopt(int fd);

  DirectoryReader(DirectoryReader&& other) noexcept;
  DirectoryReader& operator=(DirectoryReader&& other) noexcept;
  DirectoryReader(const DirectoryReader&) = delete;
  DirectoryReader& operator=(const DirectoryReader&) = delete;
  ~DirectoryReader();

  // The next raw entry name, or nothing at the end of the folder (or when the system
  // reports a read error, after which no further entry can be read). The view's data is
  // NUL-terminated and stays valid until the next call.
  std::optional<std::string_view> next();

  // Status of an entry of this folder by its raw name, without following links.
  tl::expected<struct stat, int> status_of(const char* name) const;

  int fd() const;

 private:
  explicit DirectoryReader(void* dir) : m_dir(dir) {}
  void* m_dir = nullptr;  // DIR*
};

// The raw names of the open folder `folder`, in the order the system yields them, read through
// a descriptor of its own so that `folder` stays open and usable.
tl::expected<std::vector<std::string>, int> read_names(int folder);

}  // namespace vemo::os

#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "platform/os/file_ops.hpp"

namespace thumbnail {

enum class Missing { Create, Absent };

struct CacheFolderError {
  enum class Kind {
    Absent,   // the folder does not exist (and was not to be created)
    Refused,  // it exists but is no private folder of this user: a link, another owner, open to others
    Failed,   // it could not be created or opened
  };
  Kind kind = Kind::Failed;
  std::string text;
};

// A folder of cached pictures that only this user can reach. Before it is used it is checked
// through the open handle itself: a real folder (never a link), owned by the effective user,
// with no permission for the group or others. Everything later happens relative to that
// handle, so the folder cannot be swapped for another after the check.
//
// Files are published whole: written to a new private file (0600) beside the target and then
// renamed over it, so a reader sees either the old file or the complete new one.
class CacheFolder {
 public:
  // Opens the absolute `folder`. With Missing::Create the folder and any missing parents are
  // made with mode 0700 first.
  static tl::expected<CacheFolder, CacheFolderError> open(const std::filesystem::path& folder, Missing missing);

  // The same for the folder `name` inside this one.
  tl::expected<CacheFolder, CacheFolderError> child(const std::string& name, Missing missing) const;

  // The bytes of the regular file `name` (links are not followed), or nothing when it is
  // absent, not ours, not a regular file, larger than `limit`, or unreadable.
  std::optional<std::string> read(const std::string& name, std::size_t limit) const;

  tl::expected<void, std::string> write(const std::string& name, std::string_view bytes) const;

  const std::filesystem::path& path() const { return m_path; }

 private:
  CacheFolder(vemo::os::Fd fd, std::filesystem::path path) : m_fd(std::move(fd)), m_path(std::move(path)) {}
  static tl::expected<CacheFolder, CacheFolderError> checked(vemo::os::Fd fd, std::filesystem::path path);

  vemo::os::Fd m_fd;
  std::filesystem::path m_path;
};

}  // namespace thumbnail

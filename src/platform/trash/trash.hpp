#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace vemo::trash {

// One item in a trash folder, described by its information file. An item whose information
// file is missing or says nothing usable is still an item: it is listed, counted and purged
// like the others, and only its restore is refused, with `problem` saying why.
struct TrashedItem {
  std::filesystem::path info_file;      // <trash>/info/<name>.trashinfo, which may not exist
  std::filesystem::path file;           // <trash>/files/<name>; the item's identity
  std::filesystem::path original_path;  // absolute; empty when unknown
  std::string deletion_date;            // as written: YYYY-MM-DDThh:mm:ss, local time
  std::string problem;                  // why it cannot be restored; empty when it can

  std::filesystem::path name() const { return original_path.filename(); }
  std::filesystem::path original_parent() const { return original_path.parent_path(); }
};

// The trash folders of the freedesktop.org Trash standard: the home trash under the
// user's data folder and, on every other mounted volume, $topdir/.Trash/$uid (when .Trash is
// a real folder with the sticky bit) or else $topdir/.Trash-$uid. Items are moved with
// renames on their own volume, never copied, and never replace anything.
class Trash {
 public:
  // `home_trash` is the data folder joined with "Trash".
  explicit Trash(std::filesystem::path home_trash, uid_t uid);

  const std::filesystem::path& home_trash() const { return m_home; }

  // Moves every path into the trash of its volume, in order; stops at the first failure
  // (items moved before it stay in the trash).
  tl::expected<void, std::string> move_to_trash(const std::vector<std::filesystem::path>& paths) const;

  enum class Detail {
    Full,   // each item's information file is read
    Files,  // only `file` and `info_file` are set: enough to show the items, cheap for a large trash
  };

  // Every item of every trash folder found: the home trash and those of the mounted volumes.
  tl::expected<std::vector<TrashedItem>, std::string> list(Detail detail = Detail::Full) const;

  // Moves an item to another file system: `from` to exactly `to`, never replacing anything.
  using CrossDeviceMove = std::function<tl::expected<void, std::string>(const std::filesystem::path& from,
                                                                        const std::filesystem::path& to)>;

  // Puts each item back at its original path. Refused as a whole, with nothing restored, when
  // any item cannot be restored or any original path is taken. An original folder on another
  // file system is reached through `cross_device` (without it, such a restore fails with the
  // system's error). Returns how many were restored.
  tl::expected<std::size_t, std::string> restore(const std::vector<TrashedItem>& items,
                                                 const CrossDeviceMove& cross_device = {}) const;

  // Removes each item for good (a folder with its contents), then its information file.
  tl::expected<std::size_t, std::string> purge(const std::vector<TrashedItem>& items) const;

  // Removes information files whose item is gone from every trash folder. Young ones are kept:
  // another program writes the information file just before it moves the item in.
  std::size_t remove_orphaned_info() const;

  // The trash folders found: the home trash and those of the mounted volumes.
  std::vector<std::filesystem::path> folders() const;

  // The trash folder that takes `path`, created when missing.
  tl::expected<std::filesystem::path, std::string> trash_for(const std::filesystem::path& path) const;

 private:
  std::filesystem::path m_home;
  uid_t m_uid;
};

// The path as written into an information file: every byte outside the unreserved set
// and "/" percent-encoded.
std::string percent_encode(std::string_view path);
std::string percent_decode(std::string_view text);

}  // namespace vemo::trash

/*
 * Builds FileEntry values from the file system. list_directory collects every name of a folder
 * first, then takes each name's status relative to the open directory. It then fills the entry's
 * path, MIME type and display name, and reads the collaboration records when asked. entry_at does
 * the same for a single path using lstat and stat. list_location decides whether to read the
 * records from the folder's workspace membership.
 */
#include "model/listing.hpp"

#include <sys/stat.h>

#include "model/collab_attributes.hpp"
#include "model/mime.hpp"
#include "model/workspace_roots.hpp"
#include "platform/os/directory.hpp"
#include "platform/os/os_error.hpp"
#include "platform/text/lossy_utf8.hpp"

namespace vemo::model {

tl::expected<std::vector<FileEntry>, std::string> list_directory(const std::filesystem::path& folder,
                                                                 ReadProjections read) {
  auto reader = os::DirectoryReader::open(folder);
  if (!reader) return tl::unexpected(os::os_error_text(reader.error()));

  // Names first, then one entry each: the folder is still read once, and the list is
  // allocated at its final size instead of being moved around while it grows.
  std::string names;
  // ends[i] is one past the NUL of name i, so name i spans from the previous end up to ends[i] -
  // 1.
  std::vector<std::uint32_t> ends;
  while (const auto name = reader->next()) {
    // Keeping the NUL lets raw serve as a C string for status_of and fstatat.
    names.append(name->data(), name->size() + 1);  // keep the terminating NUL
    ends.push_back(static_cast<std::uint32_t>(names.size()));
  }

  const std::string& base = folder.native();
  // Avoids a double slash when the folder is "/"; an empty folder path yields bare names.
  const bool needs_separator = !base.empty() && base.back() != '/';
  std::vector<FileEntry> entries(ends.size());
  std::uint32_t begin = 0;
  for (std::size_t i = 0; i < ends.size(); ++i) {
    const char* raw = names.data() + begin;
    // With names "a" and "bc", the buffer holds "a\0bc\0" and ends is {2, 5}, so the second name
    // starts at 2 with length 5 - 2 - 1 = 2.
    const std::string_view name(raw, ends[i] - begin - 1);
    begin = ends[i];
    FileEntry& entry = entries[i];
    // If the status cannot be read, the entry keeps its default fields and is still listed.
    if (const auto st = reader->status_of(raw)) {
      entry.is_dir = S_ISDIR(st->st_mode);
      struct stat target {};
      // fstatat with flags 0 follows the link, so this is true only for a link whose target is a
      // folder; a dangling link gives false.
      entry.link_to_folder = S_ISLNK(st->st_mode) && ::fstatat(reader->fd(), raw, &target, 0) == 0 && S_ISDIR(target.st_mode);
      entry.size = static_cast<std::uint64_t>(st->st_size);
      entry.modified = os::Timestamp{st->st_mtim.tv_sec, static_cast<std::uint32_t>(st->st_mtim.tv_nsec)};
    }
    std::string path;
    path.reserve(base.size() + 1 + name.size());
    path.append(base);
    if (needs_separator) path.push_back('/');
    path.append(name);
    entry.path = std::move(path);
    entry.mime = mime_for_name(name);
    if (read == ReadProjections::Yes) read_collab_attributes(entry);
    // Path and MIME type use the raw bytes; only the display name is converted.
    entry.name = text::lossy_utf8(name);
  }
  return entries;
}

FileEntry entry_at(const std::filesystem::path& path, ReadProjections read) {
  FileEntry entry;
  struct stat st {};
  // lstat describes a link itself; stat then checks its target, as list_directory does.
  if (::lstat(path.c_str(), &st) == 0) {
    entry.is_dir = S_ISDIR(st.st_mode);
    struct stat target {};
    entry.link_to_folder = S_ISLNK(st.st_mode) && ::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
    entry.size = static_cast<std::uint64_t>(st.st_size);
    entry.modified = os::Timestamp{st.st_mtim.tv_sec, static_cast<std::uint32_t>(st.st_mtim.tv_nsec)};
  }
  const std::string name = path.filename().native();
  entry.path = path;
  entry.mime = mime_for_name(name);
  if (read == ReadProjections::Yes) read_collab_attributes(entry);
  entry.name = text::lossy_utf8(name);
  return entry;
}

tl::expected<std::vector<FileEntry>, std::string> list_location(const std::filesystem::path& folder) {
  const bool inside = is_in_workspace(folder, workspace_roots());
  return list_directory(folder, inside ? ReadProjections::Yes : ReadProjections::No);
}

}  // namespace vemo::model

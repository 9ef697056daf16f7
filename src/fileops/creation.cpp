/*
 * Creates folders, lists and labels templates, and renames items in place, all working on names
 * typed by the user. Typed names pass through validate_name first. A new folder's path comes from
 * unique_destination and is made by a creating call. A rename either uses a no-replace rename or,
 * when the target already exists, first proves that both names reach one and the same item.
 */
#include "fileops/creation.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "fileops/names.hpp"
#include "i18n/catalog.hpp"
#include "platform/os/directory.hpp"
#include "platform/os/file_ops.hpp"
#include "platform/os/os_error.hpp"
#include "platform/text/lossy_utf8.hpp"

namespace vemo::fileops {
namespace fs = std::filesystem;

tl::expected<fs::path, std::string> create_folder(const fs::path& parent, std::string_view typed) {
  auto name = validate_name(typed);
  if (!name) {
    // The generic empty-name text is detected by comparing translated strings and is swapped for a
    // folder-specific one; any other validation error passes through unchanged.
    if (name.error() == i18n::tr("files-name-empty")) return tl::unexpected(i18n::tr("files-folder-name-empty"));
    return tl::unexpected(name.error());
  }
  auto target = unique_destination(parent, *name);
  if (!target) return tl::unexpected(target.error());
  // A NUL byte would cut the C string handed to the system call short, so such a path is refused
  // as EINVAL before any call.
  if (has_nul(*target)) return tl::unexpected(os::os_error_text(EINVAL));
  if (auto made = os::make_folder(target->c_str(), 0777); !made) return tl::unexpected(os::os_error_text(made.error()));
  return *target;
}

std::optional<fs::path> templates_folder(const std::optional<fs::path>& home) {
  // A value that is not valid UTF-8, or is only white space, is ignored and the home fallback is
  // used instead.
  if (const char* value = std::getenv("XDG_TEMPLATES_DIR"); value != nullptr && text::is_valid_utf8(value)) {
    const std::string_view trimmed = trim_white_space(value);
    if (!trimmed.empty()) return fs::path(std::string(trimmed));
  }
  if (!home) return std::nullopt;
  return *home / "Templates";
}

std::vector<fs::path> template_list(const std::optional<fs::path>& folder) {
  std::vector<fs::path> templates;
  if (!folder) return templates;
  auto reader = os::DirectoryReader::open(*folder);
  if (!reader) return templates;
  while (auto name = reader->next()) {
    if (name->front() == '.') continue;
    // An entry whose status cannot be read is skipped rather than failing the whole list.
    auto status = reader->status_of(name->data());
    if (!status || !S_ISREG(status->st_mode)) continue;
    templates.push_back(*folder / std::string(*name));
  }
  // All paths share one folder, so this orders them by the bytes of their names.
  std::sort(templates.begin(), templates.end());
  return templates;
}

std::string template_label(const fs::path& template_path) {
  const fs::path stem = template_path.stem();
  // For "Report.odt" the stem is "Report"; an empty stem falls back to the whole file name.
  const std::string name = text::lossy_utf8(stem.empty() ? template_path.filename().native() : stem.native());
  return i18n::tr_args("files-new-from-template", {{"name", name}});
}

tl::expected<fs::path, std::string> rename_item(const fs::path& item, std::string_view typed) {
  auto name = validate_name(typed);
  if (!name) return tl::unexpected(name.error());
  const fs::path parent = item.parent_path();
  // A bare name like "x" has no parent, and "dir/" has an empty file name; neither can be renamed
  // in place.
  if (parent.empty() || item.filename().empty()) return tl::unexpected(i18n::tr("files-no-parent"));
  const fs::path target = parent / *name;
  // Typing the current name is a successful no-op.
  if (target.native() == item.native()) return target;
  if (has_nul(target) || has_nul(item)) return tl::unexpected(os::os_error_text(EINVAL));

  // Without following links, even a dangling link at the target counts as existing.
  auto existing = os::status_no_follow(target.c_str());
  if (!existing) {
    // Absent: the no-replace rename turns a name taken since the check into an error.
    if (auto renamed = os::rename_no_replace(item.c_str(), target.c_str()); !renamed) {
      if (renamed.error() == EEXIST) return tl::unexpected(i18n::tr_args("files-name-exists", {{"name", *name}}));
      return tl::unexpected(os::os_error_text(renamed.error()));
    }
    return target;
  }
  // The target exists. Only the item itself reached under another spelling (a case-only
  // rename on a file system that ignores case) may be renamed onto it; such a rename
  // replaces nothing.
  auto own = os::status_no_follow(item.c_str());
  // For example, renaming "report.txt" to "Report.txt" on a case-ignoring file system: the target
  // lookup finds report.txt's own inode. Requiring one link for files keeps a second hard link to
  // the same file from passing as the same entry.
  const bool same_item = own && !S_ISLNK(existing->st_mode) && !S_ISLNK(own->st_mode) &&
                         own->st_dev == existing->st_dev && own->st_ino == existing->st_ino &&
                         (S_ISDIR(own->st_mode) || own->st_nlink == 1);
  if (!same_item) return tl::unexpected(i18n::tr_args("files-name-exists", {{"name", *name}}));
  // The target is the item's own entry, so a plain rename replaces nothing.
  if (auto renamed = os::rename_plain(item.c_str(), target.c_str()); !renamed)
    return tl::unexpected(os::os_error_text(renamed.error()));
  return target;
}

}  // namespace vemo::fileops

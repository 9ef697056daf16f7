#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace vemo::fileops {

// Creates one new folder in `parent` under the typed name, or "name 2", "name 3" … when it is
// taken. The folder is made by a call that fails if the name was taken in the meantime.
tl::expected<std::filesystem::path, std::string> create_folder(const std::filesystem::path& parent,
                                                               std::string_view typed);

// The templates folder: XDG_TEMPLATES_DIR (trimmed, taken literally) when set and not empty,
// else "Templates" in `home`; nothing without either.
std::optional<std::filesystem::path> templates_folder(const std::optional<std::filesystem::path>& home);

// The regular files of the templates folder whose names do not begin with "." (links are not
// offered), sorted by path; empty when the folder is missing or unreadable.
std::vector<std::filesystem::path> template_list(const std::optional<std::filesystem::path>& folder);

// "New Report" for Report.odt.
std::string template_label(const std::filesystem::path& template_path);

// Renames `item` to the typed name in its own folder without replacing anything; a target
// that is the same file under a name differing only in case (on a file system that ignores
// case) is allowed. Returns the new path.
tl::expected<std::filesystem::path, std::string> rename_item(const std::filesystem::path& item, std::string_view typed);

}  // namespace vemo::fileops

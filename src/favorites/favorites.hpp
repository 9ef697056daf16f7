#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sysdirs/user_dirs.hpp"

namespace vemo::favorites {

// One of the user's favourite folders. The label and icon are derived from the path, never
// stored.
struct Favorite {
  std::filesystem::path path;
  std::string label;
  bool is_home = false;
  std::uint8_t icon = 6;  // a place icon code
  bool operator==(const Favorite&) const = default;
};

// The place icon code of a user-folder kind.
std::uint8_t icon_for_kind(vemo_ui::sysdirs::PlaceKind kind);

// Label, home flag and icon of a path among the user's folders.
Favorite derive_favorite(const std::filesystem::path& path, const std::optional<std::filesystem::path>& home,
                         const vemo_ui::sysdirs::UserDirs& dirs);

// Home, then the user's content folders that exist.
std::vector<Favorite> default_favorites(const std::filesystem::path& home, const vemo_ui::sysdirs::UserDirs& dirs);

// The file that keeps the list: "favorites" in the configuration folder.
std::filesystem::path favorites_file(const std::filesystem::path& config_dir);

// The paths of the file's text: one per line, trimmed, empty lines skipped, taken literally.
std::vector<std::filesystem::path> parse_favorites(std::string_view text);
// The text of the file: paths joined by single line feeds, none after the last.
std::string format_favorites(const std::vector<Favorite>& list);

// The list kept in the configuration folder: empty without a home folder; the defaults
// without a configuration folder, or when the file is missing, unreadable or holds no path.
std::vector<Favorite> load_favorites(const std::optional<std::filesystem::path>& config_dir,
                                     const std::optional<std::filesystem::path>& home,
                                     const vemo_ui::sysdirs::UserDirs& dirs);

// Appends the path unless it is already a favourite; true when it was added.
bool add_favorite(std::vector<Favorite>& list, const std::filesystem::path& path,
                  const std::optional<std::filesystem::path>& home, const vemo_ui::sysdirs::UserDirs& dirs);
// Removes every entry with this path; true when the list changed.
bool remove_favorite(std::vector<Favorite>& list, const std::filesystem::path& path);
// Takes the entry at `from` out and inserts it at `to` (counted after the removal); nothing
// when either lies outside the list or they are equal. True when the list changed.
bool move_favorite(std::vector<Favorite>& list, std::size_t from, std::size_t to);

// Writes the list, creating the folder first and replacing the file in one step. A failure
// leaves the file as it was and is returned for the caller to log; the list in memory is
// the truth either way.
std::optional<std::string> save_favorites(const std::filesystem::path& config_dir, const std::vector<Favorite>& list);

}  // namespace vemo::favorites

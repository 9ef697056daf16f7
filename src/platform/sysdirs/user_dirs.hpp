#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vemo_ui::sysdirs {

// What a folder of the user is. The ordinals are stable: the favourites map them to icons.
enum class PlaceKind : std::uint8_t {
  Home = 0,
  Desktop = 1,
  Documents = 2,
  Downloads = 3,
  Music = 4,
  Pictures = 5,
  Videos = 6,
  // The account's own home folder while `user_home_override` points the process elsewhere.
  AccountHome = 7,
};

// The user's folders: the home folder and the XDG user directories.
struct UserDirs {
  std::optional<std::filesystem::path> home;
  std::optional<std::filesystem::path> account_home;  // only when it differs from `home`
  std::optional<std::filesystem::path> desktop;
  std::optional<std::filesystem::path> documents;
  std::optional<std::filesystem::path> downloads;
  std::optional<std::filesystem::path> music;
  std::optional<std::filesystem::path> pictures;
  std::optional<std::filesystem::path> videos;
  std::optional<std::filesystem::path> templates;
  std::optional<std::filesystem::path> public_share;

  // The home folder (`home_dir`) and the user directories from user-dirs.dirs in the XDG
  // configuration folder. Without that file the conventional English folder names under
  // the home folder are used. Reads the file; never fails.
  static UserDirs from_system();
  // The same from a given home folder and the text of a user-dirs.dirs file (nothing: no
  // file). Lines are `XDG_<NAME>_DIR="$HOME/relative"` or `XDG_<NAME>_DIR="/absolute"`;
  // anything else, a relative value, or a value that is the home folder itself (the
  // directory is switched off) is ignored.
  static UserDirs from_config(std::optional<std::filesystem::path> home, std::optional<std::string_view> config);
};

struct Place {
  PlaceKind kind;
  std::filesystem::path path;
  std::string label;  // the folder's own name, as lossy text
};

// The content folders to offer beside the home folder, in sidebar order: Documents,
// Downloads, Pictures, Music, Videos, each only when configured and an existing folder.
std::vector<Place> content_places(const UserDirs& dirs);

// What a path is among the user's folders (compared after lexical normalisation), if any.
std::optional<PlaceKind> classify(const UserDirs& dirs, const std::filesystem::path& path);

}  // namespace vemo_ui::sysdirs

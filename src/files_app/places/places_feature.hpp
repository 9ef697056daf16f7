#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "favorites/favorites.hpp"
#include "app_host/feature_host.hpp"
#include "platform/sysdirs/user_dirs.hpp"
#include "views/places_sidebar/places_sidebar.hpp"

namespace vemo::app {

// The places beside the files: the favourites (added, removed and reordered, kept in the
// settings folder) and the system places, the root and the Trash.
class PlacesFeature final : public Feature {
 public:
  // Where the favourites are kept and what they are read against: the home folder, the settings
  // folder and the Trash's files folder, when there are such.
  struct Folders {
    std::optional<std::filesystem::path> home;
    std::optional<std::filesystem::path> config_dir;
    std::optional<std::filesystem::path> trash;
  };

  PlacesFeature(FeatureHost& host, Folders folders);

  bool apply(const msg::AddFavorite& m);
  bool apply(const msg::RemoveFavorite& m);
  bool apply(const msg::MoveFavorite& m);

  const std::vector<favorites::Favorite>& favorites() const { return m_favorites; }
  // True when `path` is one of the favourites as the favourites store matches it (for removal).
  bool is_favourite(const std::filesystem::path& path) const;
  // The sidebar's places: the favourites, then the system places.
  std::vector<views::Place> places() const;

 private:
  void save();

  FeatureHost& m_host;
  Folders m_folders;
  vemo_ui::sysdirs::UserDirs m_user_dirs;
  std::vector<favorites::Favorite> m_favorites;
};

}  // namespace vemo::app

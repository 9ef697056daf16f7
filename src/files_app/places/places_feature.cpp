/*
 * Holds the favourites in memory, read once at construction against the home folder and the user
 * folders. Each add, remove or reorder that succeeds writes the list back to the settings folder,
 * and adding or removing also reports it in the host's status line. The sidebar list puts the
 * favourites first, then the root and, when a Trash folder is known, the Trash.
 */
#include "files_app/places/places_feature.hpp"

#include <algorithm>
#include <system_error>

#include "i18n/catalog.hpp"

namespace vemo::app {

namespace fs = std::filesystem;

PlacesFeature::PlacesFeature(FeatureHost& host, Folders folders) : m_host(host), m_folders(std::move(folders)) {
  m_user_dirs = vemo_ui::sysdirs::UserDirs::from_system();
  // The system's user folders are used only when their home matches the configured one; otherwise
  // they are read under the configured home, so favourites resolve against the same home.
  if (m_user_dirs.home != m_folders.home)
    m_user_dirs = vemo_ui::sysdirs::UserDirs::from_config(m_folders.home, std::nullopt);
  m_favorites = favorites::load_favorites(m_folders.config_dir, m_folders.home, m_user_dirs);
}

bool PlacesFeature::is_favourite(const fs::path& path) const {
  return std::any_of(m_favorites.begin(), m_favorites.end(), [&](const favorites::Favorite& f) { return f.path == path; });
}

std::vector<views::Place> PlacesFeature::places() const {
  std::vector<views::Place> all;
  for (const auto& f : m_favorites) all.push_back({f.label, f.path, f.icon, false});
  all.push_back({i18n::tr("files-place-root"), "/", 7, true});
  if (m_folders.trash) all.push_back({i18n::tr("files-place-trash"), *m_folders.trash, 8, true});
  return all;
}

bool PlacesFeature::apply(const msg::AddFavorite& m) {
  std::error_code error;
  // The error_code form is used so that a missing or unreadable path is refused without throwing.
  if (!fs::is_directory(m.path, error)) return false;
  if (!favorites::add_favorite(m_favorites, m.path, m_folders.home, m_user_dirs)) return false;
  save();
  m_host.set_status(i18n::tr("files-added-favourite"));
  return true;
}

bool PlacesFeature::apply(const msg::RemoveFavorite& m) {
  if (!favorites::remove_favorite(m_favorites, m.path)) return false;
  save();
  m_host.set_status(i18n::tr("files-removed-favourite"));
  return true;
}

bool PlacesFeature::apply(const msg::MoveFavorite& m) {
  if (!favorites::move_favorite(m_favorites, m.from, m.to)) return false;
  save();
  return true;
}

void PlacesFeature::save() {
  // Without a settings folder, changes are kept in memory only.
  if (!m_folders.config_dir) return;
  // A list that cannot be written stays changed in memory; the next change tries again.
  (void)favorites::save_favorites(*m_folders.config_dir, m_favorites);
}

}  // namespace vemo::app

/*
 * Keeps the user's favourite folders: a text file of paths in the configuration folder, a list in
 * memory, and the labels and icons derived from each path. load_favorites parses the file and
 * passes each path through derive_favorite. It falls back to default_favorites whenever there is
 * nothing usable to read. The edit functions change the list in memory and report whether it
 * changed. save_favorites writes the whole list back in one atomic step, storing the paths only.
 */
#include "favorites/favorites.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "i18n/catalog.hpp"
#include "platform/atomic_file/atomic_file.hpp"
#include "platform/text/lossy_utf8.hpp"

namespace vemo::favorites {

namespace fs = std::filesystem;
using vemo_ui::sysdirs::PlaceKind;
using vemo_ui::sysdirs::UserDirs;

// The kind's ordinal indexes the table, and any ordinal past its end gets 6. A result of 0 makes
// derive_favorite treat the path as home.
std::uint8_t icon_for_kind(PlaceKind kind) {
  static constexpr std::uint8_t codes[] = {0, 6, 1, 2, 4, 3, 5, 0};
  const auto k = static_cast<std::size_t>(kind);
  return k < std::size(codes) ? codes[k] : 6;
}

namespace {
// Home always gets the catalog label, the home flag and icon 0, whatever the path's own name is.
Favorite home_favorite(const fs::path& path) { return {path, i18n::tr("files-place-home"), true, 0}; }

// Line feed is absent because parse_favorites has already split on it. A trailing "\r" from CRLF
// text is trimmed here.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
}  // namespace

Favorite derive_favorite(const fs::path& path, const std::optional<fs::path>& home, const UserDirs& dirs) {
  // The home check comes first, so the home path is home even if classify would give it another
  // kind.
  if (home && path == *home) return home_favorite(path);
  std::uint8_t icon = 6;
  if (const auto kind = vemo_ui::sysdirs::classify(dirs, path)) {
    icon = icon_for_kind(*kind);
    if (icon == 0) return home_favorite(path);
  }
  // The label is the last component in valid UTF-8. When the filename is empty, as for "/" or a
  // path ending in a slash, the whole path is used.
  const std::string name = path.filename().native();
  return {path, text::lossy_utf8(name.empty() ? path.native() : name), false, icon};
}

std::vector<Favorite> default_favorites(const fs::path& home, const UserDirs& dirs) {
  // Home comes first, then the content places in the order content_places yields them.
  std::vector<Favorite> out = {home_favorite(home)};
  for (const auto& place : vemo_ui::sysdirs::content_places(dirs))
    out.push_back({place.path, place.label, false, icon_for_kind(place.kind)});
  return out;
}

fs::path favorites_file(const fs::path& config_dir) { return config_dir / "favorites"; }

std::vector<fs::path> parse_favorites(std::string_view text) {
  std::vector<fs::path> out;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // When no line feed is left, the remainder is the last line and text becomes empty, which ends
    // the loop. A final line therefore needs no line feed.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    while (!line.empty() && is_space(line.front())) line.remove_prefix(1);
    while (!line.empty() && is_space(line.back())) line.remove_suffix(1);
    // Lines are taken as written, with no check for existence or repeats, so a duplicated line
    // gives two favourites.
    if (!line.empty()) out.emplace_back(std::string(line));
  }
  return out;
}

std::string format_favorites(const std::vector<Favorite>& list) {
  std::string out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += '\n';
    // The file holds the lossy UTF-8 form of each path, which is what the next load reads back.
    out += text::lossy_utf8(list[i].path.native());
  }
  return out;
}

std::vector<Favorite> load_favorites(const std::optional<fs::path>& config_dir, const std::optional<fs::path>& home,
                                     const UserDirs& dirs) {
  // Without a home folder nothing is read at all, not even the file.
  if (!home) return {};
  if (!config_dir) return default_favorites(*home, dirs);
  std::ifstream in(favorites_file(*config_dir), std::ios::binary);
  if (!in) return default_favorites(*home, dirs);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  // Only bad() counts as failure here; reaching the end sets eof, which is expected.
  if (in.bad()) return default_favorites(*home, dirs);
  const auto paths = parse_favorites(text);
  // An empty list saves as empty text, so the next load returns the defaults.
  if (paths.empty()) return default_favorites(*home, dirs);
  std::vector<Favorite> out;
  for (const auto& p : paths) out.push_back(derive_favorite(p, home, dirs));
  return out;
}

bool add_favorite(std::vector<Favorite>& list, const fs::path& path, const std::optional<fs::path>& home,
                  const UserDirs& dirs) {
  // Duplicates are found by path alone; label and icon are not compared.
  if (std::any_of(list.begin(), list.end(), [&](const Favorite& f) { return f.path == path; })) return false;
  list.push_back(derive_favorite(path, home, dirs));
  return true;
}

bool remove_favorite(std::vector<Favorite>& list, const fs::path& path) {
  // erase_if returns how many entries it removed, so any removal at all reports a change.
  return std::erase_if(list, [&](const Favorite& f) { return f.path == path; }) > 0;
}

bool move_favorite(std::vector<Favorite>& list, std::size_t from, std::size_t to) {
  // With four entries, move(0, 3) removes the first, leaving three, then inserts it at index 3,
  // the end. move(3, 0) brings the last to the front.
  if (from >= list.size() || to >= list.size() || from == to) return false;
  Favorite moved = std::move(list[from]);
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(from));
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
  return true;
}

std::optional<std::string> save_favorites(const fs::path& config_dir, const std::vector<Favorite>& list) {
  // The list is formatted and written in full; on failure, the error text is returned as it came.
  const auto written = atomic_file::write_creating_parent(favorites_file(config_dir), format_favorites(list));
  if (!written) return written.error();
  return std::nullopt;
}

}  // namespace vemo::favorites

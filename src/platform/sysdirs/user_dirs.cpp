/*
 * Builds the user's folder set from the home folder and the text of user-dirs.dirs, then answers
 * which known folder a path is and which content folders exist. from_system finds and reads the
 * file and hands its text to from_config, which reads each line through parse_line. content_places
 * and classify only read the resulting UserDirs. Paths are compared through normal, so trailing
 * slashes and dot segments do not change a match.
 */
#include "platform/sysdirs/user_dirs.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/sysdirs/home.hpp"
#include "platform/text/lossy_utf8.hpp"

namespace vemo_ui::sysdirs {
namespace {

// A larger file is not read at all, so from_config gets no text and falls back to the English
// default folder names.
constexpr std::uintmax_t kMaxConfigBytes = 64 * 1024;

// lexically_normal keeps a trailing separator, so the loop strips it while keeping a lone "/". For
// example, "/home/a/./docs/" becomes "/home/a/docs".
std::filesystem::path normal(const std::filesystem::path& p) {
  std::filesystem::path n = p.lexically_normal();
  std::string s = n.native();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// An unset `a` matches nothing, so folders that are not configured are never reported by classify.
bool same(const std::optional<std::filesystem::path>& a, const std::filesystem::path& b) {
  return a && normal(*a) == normal(b);
}

// Reads the account's home from the password database, ignoring both HOME and the override. An
// empty entry counts as none.
std::optional<std::filesystem::path> account_home_from_passwd() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* result = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr &&
      result->pw_dir != nullptr && *result->pw_dir != '\0')
    return std::filesystem::path(result->pw_dir);
  return std::nullopt;
}

// One `KEY="value"` line; the value with shell escapes (\" \\ \$ \`) undone.
std::optional<std::pair<std::string, std::string>> parse_line(std::string_view line) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  // After leading blanks are skipped, a line starting with '#' is a comment.
  if (line.empty() || line.front() == '#') return std::nullopt;
  const auto eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  std::string key(line.substr(0, eq));
  std::string_view rest = line.substr(eq + 1);
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r')) rest.remove_suffix(1);
  // Only double-quoted values are accepted, after trailing blanks and CR are trimmed. For example,
  // `XDG_MUSIC_DIR="$HOME/Music"` gives the key XDG_MUSIC_DIR and the value $HOME/Music.
  if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"') return std::nullopt;
  rest = rest.substr(1, rest.size() - 2);
  std::string value;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    // A backslash takes the next byte literally, so `\"` becomes `"`. A lone backslash at the end
    // is kept as it is, and an unescaped quote inside the value rejects the line.
    if (rest[i] == '\\' && i + 1 < rest.size()) value.push_back(rest[++i]);
    else if (rest[i] == '"') return std::nullopt;
    else value.push_back(rest[i]);
  }
  return std::make_pair(std::move(key), std::move(value));
}

}  // namespace

UserDirs UserDirs::from_config(std::optional<std::filesystem::path> home, std::optional<std::string_view> config) {
  UserDirs dirs;
  dirs.home = home;
  if (!config) {
    if (home) {
      dirs.desktop = *home / "Desktop";
      dirs.documents = *home / "Documents";
      dirs.downloads = *home / "Downloads";
      dirs.music = *home / "Music";
      dirs.pictures = *home / "Pictures";
      dirs.videos = *home / "Videos";
      dirs.templates = *home / "Templates";
      dirs.public_share = *home / "Public";
    }
    return dirs;
  }
  std::istringstream lines{std::string(*config)};
  std::string raw;
  while (std::getline(lines, raw)) {
    auto kv = parse_line(raw);
    if (!kv) continue;
    std::filesystem::path value;
    // "$HOME" counts only alone or followed by '/', so "$HOMEX/a" is skipped, and without a home
    // folder such lines are dropped. With home /home/a, "$HOME/Music" gives /home/a/Music;
    // relative_path drops the leading slash so that the join does not replace the home.
    if (kv->second.rfind("$HOME", 0) == 0 && (kv->second.size() == 5 || kv->second[5] == '/')) {
      if (!home) continue;
      const std::string tail = kv->second.substr(5);
      value = tail.empty() ? *home : *home / std::filesystem::path(tail).relative_path();
    } else if (!kv->second.empty() && kv->second.front() == '/') {
      value = kv->second;
    } else {
      continue;
    }
    // A directory set to the home folder itself is switched off.
    if (same(home, value)) continue;
    const std::string& k = kv->first;
    // Unknown keys are ignored, and a later line for the same key overrides an earlier one. Once a
    // file is given, a key missing from it stays unset instead of taking the default.
    if (k == "XDG_DESKTOP_DIR") dirs.desktop = value;
    else if (k == "XDG_DOCUMENTS_DIR") dirs.documents = value;
    else if (k == "XDG_DOWNLOAD_DIR") dirs.downloads = value;
    else if (k == "XDG_MUSIC_DIR") dirs.music = value;
    else if (k == "XDG_PICTURES_DIR") dirs.pictures = value;
    else if (k == "XDG_VIDEOS_DIR") dirs.videos = value;
    else if (k == "XDG_TEMPLATES_DIR") dirs.templates = value;
    else if (k == "XDG_PUBLICSHARE_DIR") dirs.public_share = value;
  }
  return dirs;
}

UserDirs UserDirs::from_system() {
  const auto home = home_dir();
  std::optional<std::filesystem::path> config_home;
  // A relative XDG_CONFIG_HOME is treated as if it were unset.
  if (const char* env = std::getenv("XDG_CONFIG_HOME"); env != nullptr && env[0] == '/') config_home = env;
  else if (home) config_home = *home / ".config";

  std::optional<std::string> text;
  if (config_home) {
    const auto file = *config_home / "user-dirs.dirs";
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (!ec && size <= kMaxConfigBytes) {
      std::ifstream in(file, std::ios::binary);
      std::stringstream buffer;
      buffer << in.rdbuf();
      // A file that cannot be opened leaves the stream neither good nor at its end, so no text is
      // kept and the defaults apply.
      if (in.good() || in.eof()) text = buffer.str();
    }
  }
  UserDirs dirs = from_config(home, text ? std::optional<std::string_view>(*text) : std::nullopt);
  // account_home is set only while an override is active and the account's real home differs from
  // it, so classify can report that folder as AccountHome.
  if (user_home_override()) {
    auto account = account_home_from_passwd();
    if (account && !same(home, *account)) dirs.account_home = account;
  }
  return dirs;
}

std::vector<Place> content_places(const UserDirs& dirs) {
  const std::pair<PlaceKind, const std::optional<std::filesystem::path>*> order[] = {
      {PlaceKind::Documents, &dirs.documents}, {PlaceKind::Downloads, &dirs.downloads},
      {PlaceKind::Pictures, &dirs.pictures},   {PlaceKind::Music, &dirs.music},
      {PlaceKind::Videos, &dirs.videos},
  };
  std::vector<Place> places;
  // The order array fixes the sidebar order. Folders that are unset or are not existing
  // directories (status errors included) are skipped.
  for (const auto& [kind, path] : order) {
    if (!*path) continue;
    std::error_code ec;
    if (!std::filesystem::is_directory(**path, ec)) continue;
    // The label is the last path component; a path with no file name, such as "/", uses the whole
    // path. lossy_utf8 turns the raw bytes into displayable text.
    const auto name = normal(**path).filename();
    places.push_back(Place{kind, **path, vemo::text::lossy_utf8(name.empty() ? (*path)->native() : name.native())});
  }
  return places;
}

std::optional<PlaceKind> classify(const UserDirs& dirs, const std::filesystem::path& path) {
  // The first match wins, so a Documents folder equal to Desktop is reported as Desktop. Templates
  // and public_share are never reported.
  if (same(dirs.home, path)) return PlaceKind::Home;
  if (same(dirs.desktop, path)) return PlaceKind::Desktop;
  if (same(dirs.documents, path)) return PlaceKind::Documents;
  if (same(dirs.downloads, path)) return PlaceKind::Downloads;
  if (same(dirs.music, path)) return PlaceKind::Music;
  if (same(dirs.pictures, path)) return PlaceKind::Pictures;
  if (same(dirs.videos, path)) return PlaceKind::Videos;
  if (same(dirs.account_home, path)) return PlaceKind::AccountHome;
  return std::nullopt;
}

}  // namespace vemo_ui::sysdirs

/*
 * Reads the command line. Flag lookups run over the stored arguments. Sizes and text scales are
 * parsed into numbers. The code decides between help, version and running, builds the localized
 * help text, and checks that a window can open at all. Nothing here fails outward: bad input gives
 * a default value or an absent option.
 */
#include "main/options.hpp"

#include <charconv>
#include <cmath>
#include <utility>

#include "i18n/catalog.hpp"

#ifndef FILES_VERSION
#error "FILES_VERSION is set by the build"
#endif

namespace vemo::app {

Options::Options(std::vector<std::string> arguments) : m_arguments(std::move(arguments)) {}

// Scans the arguments in order and returns at the first that names the flag, in either the
// separate or the "=" form. A flag given in its separate form takes the next argument whatever it
// is, so "--size --path" yields "--path".
std::optional<std::string> Options::value(std::string_view flag) const {
  for (std::size_t i = 0; i < m_arguments.size(); ++i) {
    const std::string_view argument = m_arguments[i];
    if (argument == flag) {
      // A bare flag as the last argument returns absent at once, with no value to take.
      if (i + 1 < m_arguments.size()) return m_arguments[i + 1];
      return std::nullopt;
    }
    // The '=' must follow the flag directly, so "--sizes=1" is not read as "--size".
    if (argument.size() > flag.size() && argument.starts_with(flag) && argument[flag.size()] == '=')
      return std::string(argument.substr(flag.size() + 1));
  }
  return std::nullopt;
}

// Only an exact match counts; "--flag=x" does not.
bool Options::has_flag(std::string_view flag) const {
  for (const auto& argument : m_arguments)
    if (argument == flag) return true;
  return false;
}

namespace {

// Decimal numbers as the usual number parsers read them: an optional "+" in front.
template <class T>
std::optional<T> parse_number(std::string_view text) {
  // One leading "+" is dropped. The check on the next line then rejects a second sign, so "++5"
  // and "+-5" fail. A leading "-" fails before from_chars sees it.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be the number: in "12px", parsing stops at "p" and the text is refused.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

CanvasSize parse_canvas_size(std::string_view text) {
  // The text splits at the first x of either case. "800x600x2" leaves "600x2" as the height, which
  // fails, so the result is 1200 × 720.
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string_view::npos) return {};
  const auto width = parse_number<std::uint32_t>(text.substr(0, x));
  const auto height = parse_number<std::uint32_t>(text.substr(x + 1));
  // Zero passes here: "0x600" gives width 0, and callers must check for that themselves.
  if (!width || !height) return {};
  return {*width, *height};
}

float parse_text_scale(std::string_view text) {
  const auto scale = parse_number<float>(text);
  // from_chars also reads "inf" and "nan" for floats, and isfinite turns those away. For example,
  // "5" gives 1.0 and "+2.5" gives 2.5.
  if (!scale || !std::isfinite(*scale) || *scale < 0.5f || *scale > 4.0f) return 1.0f;
  return *scale;
}

std::string choose_actor(const std::optional<std::string>& quick_app_id, const std::optional<std::string>& user_id,
                         std::string_view current_actor_hex) {
  if (quick_app_id && !quick_app_id->empty()) return *quick_app_id;
  if (user_id && !user_id->empty()) return "files-" + *user_id;
  // substr keeps a shorter hex text whole, so "ab" gives "files-ab".
  return "files-" + std::string(current_actor_hex.substr(0, 12));
}

Request requested(const Options& options) {
  for (const auto& argument : options.arguments()) {
    // Stops scanning at "--", so a folder named "--help" placed after it does not ask for help.
    if (argument == "--") break;  // what follows are folders, whatever their names
    if (argument == "--help" || argument == "-h") return Request::Help;
    if (argument == "--version") return Request::Version;
  }
  return Request::Run;
}

namespace {

// "  NAME  text", the texts lined up in one column; a name too long for it keeps two spaces.
void add_row(std::string& out, std::string_view name, std::string_view message_id) {
  // Each name is preceded by two spaces. "--size WxH" (10 characters) uses 12 columns, so 18
  // spaces follow and its text starts at column 30. A name of 28 characters uses 30 columns, so it
  // only gets the two-space minimum.
  constexpr std::size_t text_column = 30;
  const std::size_t used = 2 + name.size();
  out += "  ";
  out += name;
  out.append(used + 2 <= text_column ? text_column - used : 2, ' ');
  out += i18n::tr(message_id);
  out += '\n';
}

}  // namespace

std::string help_text() {
  // The usage message takes the program name through its "program" argument.
  std::string out = i18n::tr_args("files-cli-usage", {{"program", std::string("file-explorer")}}) + "\n\n";
  out += i18n::tr("files-cli-options") + "\n";
  const std::pair<std::string_view, std::string_view> options[] = {
      {"FOLDER", "files-cli-folder"},
      {"-h, --help", "files-cli-help"},
      {"--version", "files-cli-version"},
      {"--shots OUT.png", "files-cli-shots"},
      {"--size WxH", "files-cli-size"},
      {"--text-scale S", "files-cli-text-scale"},
      {"--path FOLDER", "files-cli-path"},
      {"--scenario NAME", "files-cli-scenario"},
  };
  for (const auto& [name, id] : options) add_row(out, name, id);
  out += "\n" + i18n::tr("files-cli-environment") + "\n";
  const std::pair<std::string_view, std::string_view> variables[] = {
      {"DISPLAY, WAYLAND_DISPLAY", "files-cli-env-display"},
      {"SDL_VIDEODRIVER", "files-cli-env-video-driver"},
      {"VEMO_FILES_WINDOW_SIZE", "files-cli-env-window-size"},
      {"VEMO_UI_SCALE", "files-cli-env-ui-scale"},
      {"VEMO_FILES_CONTROL_SOCKET", "files-cli-env-control-socket"},
      {"VEMO_WORKSPACE_ROOTS", "files-cli-env-workspace"},
      {"LC_ALL, LANGUAGE, LANG", "files-cli-env-locale"},
      {"HOME", "files-cli-env-home"},
      {"XDG_CONFIG_HOME", "files-cli-env-config"},
      {"XDG_DATA_HOME", "files-cli-env-data"},
      {"XDG_CACHE_HOME", "files-cli-env-cache"},
      {"XDG_TEMPLATES_DIR", "files-cli-env-templates"},
      {"DBUS_SESSION_BUS_ADDRESS", "files-cli-env-bus"},
      {"QUICK_APP_ID, VEMO_USER_ID", "files-cli-env-actor"},
      {"VEMO_TRUSTED_IDENTITIES", "files-cli-env-identities"},
      {"VEMO_SHOTS_THEME", "files-cli-env-shots-theme"},
      {"VEMO_SHOTS_REDUCE_MOTION", "files-cli-env-shots-motion"},
      {"VEMO_FILES_LOG", "files-cli-env-log"},
  };
  for (const auto& [name, id] : variables) add_row(out, name, id);
  return out;
}

// FILES_VERSION is a string literal supplied by the build; the #error above stops compilation
// without it.
std::string version_text() { return std::string("file-explorer ") + FILES_VERSION + "\n"; }

bool display_reachable(const std::optional<std::string>& display, const std::optional<std::string>& wayland_display,
                       const std::optional<std::string>& video_driver) {
  // An empty variable counts as unset, so DISPLAY="" alone does not count as reachable.
  const auto set = [](const std::optional<std::string>& value) { return value && !value->empty(); };
  return set(display) || set(wayland_display) || set(video_driver);
}

}  // namespace vemo::app

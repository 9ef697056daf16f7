#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vemo::app {

// Command-line options. A flag with a value takes it from the next argument ("--size 800x600")
// or after "=" in the same argument ("--size=800x600"). The first argument naming a flag
// wins; a flag that is the last argument, with nothing after it, counts as absent.
class Options {
 public:
  explicit Options(std::vector<std::string> arguments);  // without the program name

  std::optional<std::string> value(std::string_view flag) const;
  bool has_flag(std::string_view flag) const;
  const std::vector<std::string>& arguments() const { return m_arguments; }

 private:
  std::vector<std::string> m_arguments;
};

struct CanvasSize {
  std::uint32_t width = 1200;
  std::uint32_t height = 720;
  bool operator==(const CanvasSize&) const = default;
};

// "W"x"H" (either case of x), both unsigned 32-bit decimal; anything else gives 1200 × 720.
CanvasSize parse_canvas_size(std::string_view text);

// A decimal number within 0.5 … 4.0; anything else, NaN included, gives 1.0.
float parse_text_scale(std::string_view text);

// The persisted-state actor: QUICK_APP_ID when set and not empty, else "files-" and
// VEMO_USER_ID when set and not empty, else "files-" and the first 12 hex digits of the
// document's own actor identity.
std::string choose_actor(const std::optional<std::string>& quick_app_id, const std::optional<std::string>& user_id,
                         std::string_view current_actor_hex);

// What the command line asks for before anything starts: the first of "--help" (or "-h") and
// "--version" among the arguments before a "--" wins; otherwise the program runs.
enum class Request { Run, Help, Version };
Request requested(const Options& options);

// The --help text in the process locale: usage, one line per option, one per environment
// variable that matters; ends with a newline.
std::string help_text();
// "file-explorer VERSION" and a newline.
std::string version_text();

// Whether a window can open: DISPLAY or WAYLAND_DISPLAY names a display, or SDL_VIDEODRIVER
// chooses a driver (such as dummy) that needs none. Empty values count as unset.
bool display_reachable(const std::optional<std::string>& display, const std::optional<std::string>& wayland_display,
                       const std::optional<std::string>& video_driver);

}  // namespace vemo::app

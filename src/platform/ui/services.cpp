#include "platform/ui/services.hpp"

#include <SDL.h>

#include <charconv>
#include <chrono>
#include <cstring>
#include <string>

#include "platform/ui/clipboard.hpp"
#include "platform/ui/xdnd_source.hpp"

namespace vemo_ui::gesture {

Duration multi_click_interval() {
  constexpr int kDefaultMs = 400;
  int ms = kDefaultMs;
  if (const char* hint = SDL_GetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_TIME); hint != nullptr) {
    int parsed = 0;
    auto [end, ec] = std::from_chars(hint, hint + std::strlen(hint), parsed);
    if (ec == std::errc() && *end == '\0' && parsed > 0 && parsed <= 5000) ms = parsed;
  }
  return std::chrono::milliseconds(ms);
}

}  // namespace vemo_ui::gesture

namespace vemo_ui::text_selection {

bool clipboard_copy(std::string_view text) { return SystemClipboard().set_text(text); }

}  // namespace vemo_ui::text_selection

namespace vemo_ui::dnd {

bool start_file_drag(const std::vector<std::filesystem::path>& paths) {
  // The drag stays the window's own while the pointer is over it; the X11 source takes the
  // files along when it crosses into another application's window.
  if (auto* source = xdnd::current()) source->arm(paths);
  return false;
}

}  // namespace vemo_ui::dnd

namespace vemo_ui {

bool SystemClipboard::set_text(std::string_view text) {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
  const std::string copy(text);  // SDL wants a terminated string
  return SDL_SetClipboardText(copy.c_str()) == 0;
}

std::optional<std::string> SystemClipboard::text() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_HasClipboardText() != SDL_TRUE) return std::nullopt;
  char* raw = SDL_GetClipboardText();
  if (raw == nullptr) return std::nullopt;
  std::string result(raw);
  SDL_free(raw);
  return result;
}

}  // namespace vemo_ui

#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/ui/geometry.hpp"

// Small services of the desktop that views call directly.
namespace vemo_ui::gesture {
// Two presses closer in time than this form a double click. The desktop's setting when SDL
// knows it (SDL_HINT_MOUSE_DOUBLE_CLICK_TIME), else 400 ms.
Duration multi_click_interval();
}  // namespace vemo_ui::gesture

namespace vemo_ui::text_selection {
// Puts text on the system clipboard; false when there is no clipboard (no video subsystem,
// or the display refused it).
bool clipboard_copy(std::string_view text);
}  // namespace vemo_ui::text_selection

namespace vemo_ui::dnd {
// Offers a drag of files to other applications. The answer is always false: the caller runs
// the drag inside its own window as its own gesture. On X11 the toolkit also arms its XDND
// source with the files, and while the pointer is over another application's window with the
// button held the drag is that window's to take (text/uri-list and text/plain); the window
// then sees the pointer as outside itself. Elsewhere (Wayland, the headless drivers) the drag
// cannot leave the window.
bool start_file_drag(const std::vector<std::filesystem::path>& paths);
}  // namespace vemo_ui::dnd

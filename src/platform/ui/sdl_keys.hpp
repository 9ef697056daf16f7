#pragma once

#include <string>

#include <SDL_keyboard.h>

#include "platform/ui/event.hpp"

namespace vemo_ui::sdl_keys {

// The W3C `key` value of an SDL key code: named keys by their names ("ArrowLeft", "Enter",
// "ContextMenu"), character keys by their unshifted character, "Unidentified" otherwise.
std::string key_name(SDL_Keycode code);

Modifiers modifiers(Uint16 sdl_mods);

}  // namespace vemo_ui::sdl_keys

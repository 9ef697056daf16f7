/*
 * Translates SDL key codes and modifier masks into the toolkit's key names and Modifiers.
 * `key_name` first checks a fixed table of named, modifier, function and keypad keys. Any
 * remaining code in the character range is then treated as a Unicode code point and returned as
 * its UTF-8 bytes; everything else is "Unidentified".
 */
#include "platform/ui/sdl_keys.hpp"

namespace vemo_ui::sdl_keys {
namespace {

// Encodes one code point in 1 to 4 bytes by range. For example, U+00E9 (0xe9) takes the two-byte
// branch: 0xc0|(0xe9>>6) gives 0xc3 and 0x80|(0xe9&0x3f) gives 0xa9, so "é" becomes C3 A9. The
// only caller passes codes below 0x110000.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xc0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xe0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
  } else {
    out.push_back(static_cast<char>(0xf0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
  }
}

}  // namespace

std::string key_name(SDL_Keycode code) {
  switch (code) {
    // Main and keypad Enter report the same name, so handlers need test only "Enter".
    case SDLK_RETURN: case SDLK_KP_ENTER: case SDLK_RETURN2: return "Enter";
    case SDLK_ESCAPE: return "Escape";
    case SDLK_BACKSPACE: return "Backspace";
    case SDLK_TAB: return "Tab";
    // Space is reported by its character, as a W3C key value.
    case SDLK_SPACE: return " ";
    case SDLK_DELETE: return "Delete";
    case SDLK_INSERT: return "Insert";
    case SDLK_LEFT: return "ArrowLeft";
    case SDLK_RIGHT: return "ArrowRight";
    case SDLK_UP: return "ArrowUp";
    case SDLK_DOWN: return "ArrowDown";
    case SDLK_HOME: return "Home";
    case SDLK_END: return "End";
    case SDLK_PAGEUP: return "PageUp";
    case SDLK_PAGEDOWN: return "PageDown";
    // Both SDL's Application and Menu keys report one "ContextMenu".
    case SDLK_APPLICATION: case SDLK_MENU: return "ContextMenu";
    case SDLK_LSHIFT: case SDLK_RSHIFT: return "Shift";
    case SDLK_LCTRL: case SDLK_RCTRL: return "Control";
    case SDLK_LALT: case SDLK_RALT: return "Alt";
    case SDLK_LGUI: case SDLK_RGUI: return "Meta";
    case SDLK_CAPSLOCK: return "CapsLock";
    case SDLK_F1: return "F1";
    case SDLK_F2: return "F2";
    case SDLK_F3: return "F3";
    case SDLK_F4: return "F4";
    case SDLK_F5: return "F5";
    case SDLK_F6: return "F6";
    case SDLK_F7: return "F7";
    case SDLK_F8: return "F8";
    case SDLK_F9: return "F9";
    case SDLK_F10: return "F10";
    case SDLK_F11: return "F11";
    case SDLK_F12: return "F12";
    // Keypad keys carry SDL codes with the scancode mask set, so without these cases they would
    // fall through to "Unidentified"; each reports the character it types.
    case SDLK_KP_PLUS: return "+";
    case SDLK_KP_MINUS: return "-";
    case SDLK_KP_MULTIPLY: return "*";
    case SDLK_KP_DIVIDE: return "/";
    case SDLK_KP_0: return "0";
    case SDLK_KP_1: return "1";
    case SDLK_KP_2: return "2";
    case SDLK_KP_3: return "3";
    case SDLK_KP_4: return "4";
    case SDLK_KP_5: return "5";
    case SDLK_KP_6: return "6";
    case SDLK_KP_7: return "7";
    case SDLK_KP_8: return "8";
    case SDLK_KP_9: return "9";
    default: break;
  }
  // Character keys carry their Unicode character as the key code (below the scancode mask).
  if (code >= 0x20 && code != 0x7f && (code & SDLK_SCANCODE_MASK) == 0 && code < 0x110000) {
    std::string out;
    append_utf8(out, static_cast<char32_t>(code));
    return out;
  }
  return "Unidentified";
}

// KMOD_SHIFT, KMOD_CTRL, KMOD_ALT and KMOD_GUI each cover the left and right keys, so either side
// sets the flag.
Modifiers modifiers(Uint16 m) {
  return Modifiers{
      .shift = (m & KMOD_SHIFT) != 0,
      .control = (m & KMOD_CTRL) != 0,
      .alt = (m & KMOD_ALT) != 0,
      .super = (m & KMOD_GUI) != 0,
  };
}

}  // namespace vemo_ui::sdl_keys

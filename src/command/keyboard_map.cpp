/*
 * Maps one key press to a folder-window action in a fixed precedence. The shortcuts key comes
 * first, whatever the modifiers. Then come the primary-modifier chords, then cursor moves that
 * carry Shift as range extension, and last the plain keys, which Shift disables.
 */
#include "command/keyboard_map.hpp"

namespace vemo::command {
namespace {

bool is_letter(std::string_view key, char lower) {
  // Matches one character in either case, since lower - 'a' + 'A' is its capital ('l' gives 'L').
  // Longer keys never match.
  return key.size() == 1 && (key[0] == lower || key[0] == lower - 'a' + 'A');
}

}  // namespace

std::optional<KeyBinding> map_key(const KeyPress& press) {
  const std::string_view key = press.key;
  // This is checked before the modifiers, so Control+? also opens the shortcuts.
  if (key == "?" || (key == "/" && press.shift)) return KeyBinding{KeyAction::ShowShortcuts};

  if (press.primary) {
    if (is_letter(key, 'l')) return KeyBinding{KeyAction::EditLocation};
    if (is_letter(key, 'a')) return KeyBinding{KeyAction::SelectAll};
    if (is_letter(key, 'c')) return KeyBinding{KeyAction::Copy};
    if (is_letter(key, 'x')) return KeyBinding{KeyAction::Cut};
    if (is_letter(key, 'v')) return KeyBinding{KeyAction::Paste};
    if (is_letter(key, 'z')) return KeyBinding{KeyAction::UndoTrash};
    if (is_letter(key, 'h')) return KeyBinding{KeyAction::ToggleHidden};
    // Only N requires Shift. The other letters ignore it, so Control+Shift+C still copies.
    if (is_letter(key, 'n') && press.shift) return KeyBinding{KeyAction::NewFolder};
    if (key == "0") return KeyBinding{KeyAction::ZoomReset};
    if (key == "+" || key == "=") return KeyBinding{KeyAction::ZoomIn};
    if (key == "-" || key == "_") return KeyBinding{KeyAction::ZoomOut};
    // A primary chord never falls through to the plain keys, so Control+Enter maps to nothing.
    return std::nullopt;
  }

  if (key == "ArrowDown") return KeyBinding{KeyAction::CursorNext, press.shift};
  if (key == "ArrowUp") return KeyBinding{KeyAction::CursorPrevious, press.shift};
  if (key == "Home") return KeyBinding{KeyAction::CursorFirst, press.shift};
  if (key == "End") return KeyBinding{KeyAction::CursorLast, press.shift};
  // From here on, Shift with any other key maps to nothing, so Shift+Delete never moves anything
  // to the Trash.
  if (press.shift) return std::nullopt;
  if (key == "Enter") return KeyBinding{KeyAction::OpenCursor};
  if (key == "Backspace") return KeyBinding{KeyAction::Up};
  if (key == "Delete") return KeyBinding{KeyAction::MoveToTrash};
  if (key == "ContextMenu") return KeyBinding{KeyAction::ContextMenu};
  if (key == "Escape") return KeyBinding{KeyAction::ClearSelection};
  if (key == "F1") return KeyBinding{KeyAction::ShowShortcuts};
  if (key == "F2") return KeyBinding{KeyAction::BeginRename};
  if (key == "F5") return KeyBinding{KeyAction::Refresh};
  if (key == "F9") return KeyBinding{KeyAction::ToggleSidebar};
  return std::nullopt;
}

}  // namespace vemo::command

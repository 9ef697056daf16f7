#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/ui/geometry.hpp"

namespace vemo_ui {

struct Modifiers {
  bool shift = false;
  bool control = false;
  bool alt = false;
  bool super = false;  // the logo key
  // The platform's command modifier: Control or Super, whichever is held.
  bool primary() const { return control || super; }
  bool none() const { return !shift && !control && !alt && !super; }
  bool operator==(const Modifiers&) const = default;
};

enum class KeyState { Pressed, Released };

// A key by its W3C `key` value: "ArrowDown", "Enter", "Escape", "Backspace", "F2", "ContextMenu",
// or the character itself for character keys, lower case without Shift ("a", "1", "/").
struct KeyEvent {
  std::string key;
  Modifiers mods;
  KeyState state = KeyState::Pressed;
  bool repeat = false;
};

// Committed text, as typed or as the input method commits it (UTF-8).
struct TextInputEvent {
  std::string text;
};

// The input method's composition in progress, shown at the caret until committed; empty
// text ends the composition without committing anything.
struct TextEditingEvent {
  std::string text;
  int cursor = 0;
};

enum class PointerButton { Primary, Secondary, Middle };
enum class PointerAction { Move, Press, Release };

// Positions are window coordinates in logical pixels.
struct PointerEvent {
  PointerAction action = PointerAction::Move;
  Point position;
  PointerButton button = PointerButton::Primary;
  Modifiers mods;
  int clicks = 1;  // the platform's click count for presses (2 for a double click)
};

// Wheel steps: positive dy scrolls the content down (the wheel turned towards the user).
struct WheelEvent {
  Point position;
  double dx = 0;
  double dy = 0;
  Modifiers mods;
};

struct FocusEvent {
  bool gained = false;
};

// The pointer left the window.
struct PointerLeaveEvent {};

// Files another application dropped onto the window: their paths, where the pointer was and
// the modifiers held at the drop.
struct FilesDroppedEvent {
  std::vector<std::string> paths;
  Point position;
  Modifiers mods;
};

// Another application's drag is over the window at this point, or (no position) it has left
// or been dropped. Only where the platform reports it (X11).
struct DragOverEvent {
  std::optional<Point> position;
};

using Event = std::variant<KeyEvent, TextInputEvent, TextEditingEvent, PointerEvent, WheelEvent,
                           FocusEvent, PointerLeaveEvent, FilesDroppedEvent, DragOverEvent>;

enum class EventResult { Ignored, Handled };

// Keys as a Files handler reads them: true when `e` is a press of `key` with exactly these
// modifiers (Primary counts as either Control or Super).
bool is_key(const Event& e, std::string_view key, Modifiers mods = {});
bool is_primary_key(const Event& e, std::string_view key, bool shift = false);

}  // namespace vemo_ui

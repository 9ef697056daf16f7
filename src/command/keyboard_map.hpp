#pragma once

#include <optional>
#include <string_view>

namespace vemo::command {

// What a key does in the folder window when nothing else (the file view, an open menu or
// sheet, the location field, the rename field) took it first.
enum class KeyAction {
  EditLocation,
  ShowShortcuts,
  SelectAll,
  Copy,
  Cut,
  Paste,
  UndoTrash,
  NewFolder,
  ToggleHidden,
  ZoomReset,
  ZoomIn,
  ZoomOut,
  OpenCursor,
  CursorNext,
  CursorPrevious,
  CursorFirst,
  CursorLast,
  Up,
  MoveToTrash,
  ContextMenu,
  ClearSelection,
  BeginRename,
  Refresh,
  ToggleSidebar,
};

struct KeyPress {
  std::string_view key;  // W3C key value, or the character ("c", "?", "+")
  bool shift = false;
  bool primary = false;  // Control or Super
};

struct KeyBinding {
  KeyAction action;
  bool extend = false;  // Shift with a cursor move extends the range
  bool operator==(const KeyBinding&) const = default;
};

//   key                 modifiers            action
//   l L                 primary              edit the location
//   ?  (or Shift+/)     any                  keyboard shortcuts
//   a A / c C / x X     primary              select all / copy / cut
//   v V / z Z / h H     primary              paste / undo Trash / hidden files
//   n N                 primary + Shift      new folder
//   0 / + = / - _       primary              item size reset / larger / smaller
//   Enter                                    open the cursor entry
//   ArrowDown ArrowUp   Shift extends        cursor next / previous
//   Home End            Shift extends        cursor first / last
//   Backspace                                up one folder
//   Delete                                   selection to the Trash
//   ContextMenu                              context menu
//   Escape                                   clear the selection
//   F1 / F2 / F5                             shortcuts / rename / refresh
//   F9                                       places over the content, on a narrow window
std::optional<KeyBinding> map_key(const KeyPress& press);

}  // namespace vemo::command

/*
 * Checks map_key, which maps a key press to an action binding or to none, through a table. It also
 * checks the list of standard folder commands and lookups through find_folder_command.
 */
#include "command/keyboard_map.hpp"

#include <gtest/gtest.h>

#include "command/folder_commands.hpp"

namespace vemo::command {
namespace {

TEST(KeyboardMap, Table) {
  using A = KeyAction;
  // Each press is key name, shift and primary, in the order printed on failure. Letters pressed
  // with shift are given in upper case and map the same as lower case. Plain letters need primary,
  // and "n" also needs shift. "?" and "/" show shortcuts without primary. F5 with primary and
  // unlisted keys such as "q" give none. The second KeyBinding value is set only for shifted
  // cursor moves.
  const struct {
    KeyPress press;
    std::optional<KeyBinding> binding;
  } cases[] = {
      {{"l", false, true}, KeyBinding{A::EditLocation}},
      {{"L", true, true}, KeyBinding{A::EditLocation}},
      {{"l", false, false}, std::nullopt},
      {{"?", true, false}, KeyBinding{A::ShowShortcuts}},
      {{"?", false, true}, KeyBinding{A::ShowShortcuts}},
      {{"/", true, false}, KeyBinding{A::ShowShortcuts}},
      {{"/", false, false}, std::nullopt},
      {{"c", false, true}, KeyBinding{A::Copy}},
      {{"C", true, true}, KeyBinding{A::Copy}},
      {{"x", false, true}, KeyBinding{A::Cut}},
      {{"v", false, true}, KeyBinding{A::Paste}},
      {{"z", false, true}, KeyBinding{A::UndoTrash}},
      {{"h", false, true}, KeyBinding{A::ToggleHidden}},
      {{"a", false, true}, KeyBinding{A::SelectAll}},
      {{"n", false, true}, std::nullopt},
      {{"n", true, true}, KeyBinding{A::NewFolder}},
      {{"0", false, true}, KeyBinding{A::ZoomReset}},
      {{"+", true, true}, KeyBinding{A::ZoomIn}},
      {{"=", false, true}, KeyBinding{A::ZoomIn}},
      {{"-", false, true}, KeyBinding{A::ZoomOut}},
      {{"_", true, true}, KeyBinding{A::ZoomOut}},
      {{"=", false, false}, std::nullopt},
      {{"Enter", false, false}, KeyBinding{A::OpenCursor}},
      {{"ArrowDown", false, false}, KeyBinding{A::CursorNext}},
      {{"ArrowDown", true, false}, KeyBinding{A::CursorNext, true}},
      {{"ArrowUp", true, false}, KeyBinding{A::CursorPrevious, true}},
      {{"Home", false, false}, KeyBinding{A::CursorFirst}},
      {{"End", true, false}, KeyBinding{A::CursorLast, true}},
      {{"Backspace", false, false}, KeyBinding{A::Up}},
      {{"Delete", false, false}, KeyBinding{A::MoveToTrash}},
      {{"ContextMenu", false, false}, KeyBinding{A::ContextMenu}},
      {{"Escape", false, false}, KeyBinding{A::ClearSelection}},
      {{"F1", false, false}, KeyBinding{A::ShowShortcuts}},
      {{"F2", false, false}, KeyBinding{A::BeginRename}},
      {{"F5", false, false}, KeyBinding{A::Refresh}},
      {{"F5", false, true}, std::nullopt},
      {{"q", false, false}, std::nullopt},
  };
  // Any mismatch prints the press, so a failing row can be found.
  for (const auto& c : cases)
    EXPECT_EQ(map_key(c.press), c.binding) << c.press.key << " shift=" << c.press.shift << " primary=" << c.press.primary;
}

TEST(FolderCommands, SixteenStandardOnesAndTheConditionalOnes) {
  EXPECT_EQ(standard_folder_commands().size(), 16u);
  // The list runs from up at the front to a last entry whose payload is shortcuts. Commands found
  // by find_folder_command, such as terminal and empty-trash, need not be among the sixteen.
  EXPECT_EQ(standard_folder_commands().front().action, "up");
  EXPECT_EQ(standard_folder_commands().back().payload, "shortcuts");
  ASSERT_TRUE(find_folder_command("terminal"));
  // terminal is an Effect while back is a View, so commands in one list differ in kind.
  EXPECT_EQ(find_folder_command("terminal")->kind, actions::ActionKind::Effect);
  EXPECT_EQ(find_folder_command("back")->kind, actions::ActionKind::View);
  EXPECT_TRUE(find_folder_command("empty-trash"));
  EXPECT_FALSE(find_folder_command("open-terminal"));  // actions and payloads differ here
}

}  // namespace
}  // namespace vemo::command

/*
 * Drives a one-line text field through key, text, composition and pointer events built by
 * EventFixture, then reads back its text, caret, selection, dirty flag and outcome. take_dirty and
 * take_outcome each report once and then reset, so every assertion consumes what the events before
 * it produced. Caret positions are byte offsets into the UTF-8 text, but every step and deletion
 * moves by whole characters or words.
 */
#include "platform/ui/widget/text_input.hpp"

#include <gtest/gtest.h>

#include "ui_fixture.hpp"

namespace vemo_ui::widget::text_input {
namespace {

using vemo_ui::testing::primary;
using vemo_ui::testing::shift;

// Each test starts with the field laid out at 10,10, sized 300 by 32, and focused, since an
// unfocused field ignores keys.
struct TextInputTest : ::testing::Test, vemo_ui::testing::EventFixture {
  TextInput input = TextInput::local().with_id("files.rename_input").with_placeholder("Name");
  void SetUp() override {
    place(input, {10, 10, 300, 32});
    input.set_focus(true);
  }
};

// Trace: "hello" leaves the caret at 5, two left steps reach 3, and "X" goes in there; Home then
// Delete drops the "h", and End then Backspace drops the "o", leaving "elXl".
TEST_F(TextInputTest, TypingEditsAtTheCaretAndMarksTheFieldChanged) {
  input.set_text("hello");
  EXPECT_FALSE(input.take_dirty()) << "text set by the program is not a user change";
  EXPECT_EQ(input.caret(), 5u);
  key(input, "ArrowLeft");
  key(input, "ArrowLeft");
  type(input, "X");
  EXPECT_EQ(input.text(), "helXlo");
  EXPECT_TRUE(input.take_dirty());
  EXPECT_FALSE(input.take_dirty());
  key(input, "Home");
  key(input, "Delete");
  key(input, "End");
  key(input, "Backspace");
  EXPECT_EQ(input.text(), "elXl");
}

TEST_F(TextInputTest, CaretStepsOverWholeCharactersAndWords) {
  // "n" + combining tilde, and a family emoji made of four people joined by U+200D.
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
  // The first Backspace removes "b" and the second removes the whole joined emoji. The text left
  // is 4 bytes, since the tilde takes 2, so one left step lands at 1, before "n" and its tilde.
  input.set_text("an\u0303" + family + "b");
  key(input, "Backspace");
  key(input, "Backspace");
  EXPECT_EQ(input.text(), "an\u0303") << "the joined emoji goes as one character";
  key(input, "ArrowLeft");
  EXPECT_EQ(input.caret(), 1u);
  key(input, "ArrowRight", shift());
  EXPECT_EQ(input.selected_text(), "n\u0303");

  input.set_text("/home/user/Documents");
  // With the primary modifier, Backspace removes the last word but keeps the separator before it,
  // and ArrowLeft jumps from 11 to 6, the start of "user".
  key(input, "Backspace", primary());
  EXPECT_EQ(input.text(), "/home/user/");
  key(input, "ArrowLeft", primary());
  EXPECT_EQ(input.caret(), 6u);
}

TEST_F(TextInputTest, SelectionIsReplacedByTypingAndCollapsesOnArrows) {
  input.set_text("report.txt");
  // Select all, then a plain ArrowLeft collapses the selection at its start instead of moving
  // further left.
  key(input, "a", primary());
  EXPECT_EQ(input.selected_text(), "report.txt");
  key(input, "ArrowLeft");
  EXPECT_EQ(input.caret(), 0u);
  EXPECT_EQ(input.selected_text(), "");
  key(input, "End", shift());
  type(input, "notes");
  EXPECT_EQ(input.text(), "notes");
}

TEST_F(TextInputTest, CutCopyAndPasteGoThroughTheClipboardAsOneLine) {
  input.set_text("alpha beta");
  input.select_range(0, 5);
  key(input, "c", primary());
  EXPECT_EQ(clipboard.text(), "alpha");
  key(input, "x", primary());
  EXPECT_EQ(input.text(), " beta");
  key(input, "End");
  // On paste the newline becomes a space and the control character is dropped, so the pasted part
  // reads "one two".
  clipboard.set_text("one\ntwo\x01");
  key(input, "v", primary());
  EXPECT_EQ(input.text(), " betaone two");
}

TEST_F(TextInputTest, InputMethodCompositionIsShownUntilCommitted) {
  input.set_text("ab");
  key(input, "ArrowLeft");
  // The composition, with its own cursor of 2, is kept apart from the text. It goes in at the
  // caret, between "a" and "b", only when a TextInputEvent commits it.
  send(input, TextEditingEvent{"にほ", 2});
  EXPECT_EQ(input.composition(), "にほ");
  EXPECT_EQ(input.text(), "ab") << "a composition is not text yet";
  // Keys during a composition belong to the input method: Enter must not commit the field.
  key(input, "Enter");
  EXPECT_FALSE(input.take_outcome());
  send(input, TextInputEvent{"日本"});
  EXPECT_EQ(input.composition(), "");
  EXPECT_EQ(input.text(), "a日本b");
  EXPECT_TRUE(input.take_dirty());
}

TEST_F(TextInputTest, EnterCommitsEscapeCancelsAndTypingKeysDoNotLeak) {
  input.set_text("x");
  // A plain typing key is Handled, so it never reaches shortcuts; a key the field has no use for,
  // such as F2, is Ignored and passes on.
  EXPECT_EQ(key(input, "q"), EventResult::Handled) << "a typing key is the field's, not a shortcut";
  EXPECT_EQ(key(input, "F2"), EventResult::Ignored);
  key(input, "Enter");
  EXPECT_EQ(input.take_outcome(), EditOutcome::Committed);
  EXPECT_EQ(input.take_outcome(), std::nullopt);
  key(input, "Escape");
  EXPECT_EQ(input.take_outcome(), EditOutcome::Cancelled);
}

TEST_F(TextInputTest, UnfocusedFieldIgnoresKeysAndAPressFocusesIt) {
  input.set_focus(false);
  EXPECT_EQ(type(input, "z"), EventResult::Ignored);
  EXPECT_EQ(input.text(), "");
  EXPECT_EQ(press(input, {50, 20}), EventResult::Handled);
  EXPECT_TRUE(input.has_focus());
  // A press outside the field's rectangle drops focus and still reports Ignored.
  EXPECT_EQ(press(input, {500, 500}), EventResult::Ignored);
  EXPECT_FALSE(input.has_focus());
}

TEST_F(TextInputTest, ProgramTextIsOneLine) {
  // A newline or tab set by the program becomes a space, and the accessibility node reports the
  // field's id and this cleaned value.
  input.set_text("a\nb\tc");
  EXPECT_EQ(input.text(), "a b c");
  const auto node = input.accessibility();
  ASSERT_TRUE(node);
  EXPECT_EQ(node->id, "files.rename_input");
  EXPECT_EQ(node->value, "a b c");
}

}  // namespace
}  // namespace vemo_ui::widget::text_input

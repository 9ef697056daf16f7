#include <gtest/gtest.h>

#include "platform/ui/widget/autocomplete.hpp"
#include "platform/ui/widget/context_menu.hpp"
#include "ui_fixture.hpp"

namespace vemo_ui::widget {
namespace {

using autocomplete::Autocomplete;
using autocomplete::Completion;
using context_menu::AnchorEdge;
using context_menu::ContextMenu;
using context_menu::MenuRow;
using context_menu::place_menu;

TEST(MenuPlacement, StaysInsideTheWindow) {
  const Size view{800, 600};
  const Size menu{200, 150};
  struct Case {
    Point anchor;
    AnchorEdge edge;
    Point expected;
  };
  const Case cases[] = {
      {{100, 100}, AnchorEdge::Left, {100, 100}},
      {{700, 100}, AnchorEdge::Left, {600, 100}},   // clamped at the right edge
      {{-30, 100}, AnchorEdge::Left, {0, 100}},     // and at the left edge
      {{100, 500}, AnchorEdge::Left, {100, 350}},   // opens upwards near the bottom
      {{100, 450}, AnchorEdge::Left, {100, 450}},   // exactly fits
      {{100, 100}, AnchorEdge::Right, {0, 100}},    // right-aligned, clamped
      {{500, 40}, AnchorEdge::Right, {300, 40}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(place_menu(c.anchor, menu, view, c.edge), c.expected) << c.anchor.x << "," << c.anchor.y;
  // Taller than the window: never above the top. Wider: starts at the left edge.
  EXPECT_EQ(place_menu({100, 300}, {200, 900}, view, AnchorEdge::Left), (Point{100, 0}));
  EXPECT_EQ(place_menu({100, 10}, {900, 100}, view, AnchorEdge::Left), (Point{0, 10}));
}

struct MenuTest : ::testing::Test, vemo_ui::testing::EventFixture {
  ContextMenu menu;
  void SetUp() override {
    menu.push(MenuRow::plain("Open"));
    menu.push_separator();
    menu.push(MenuRow::check("Show Hidden", true));
    menu.push(MenuRow::plain("Paste", false));
    menu.push(MenuRow::plain("Properties"));
    menu.set_viewport(viewport);
    menu.open_at({100, 100});
  }
};

TEST_F(MenuTest, KeysSkipSeparatorsAndDisabledRowsAndWrap) {
  std::vector<std::optional<std::size_t>> seen;
  for (int i = 0; i < 5; ++i) {
    key(menu, "ArrowDown");
    seen.push_back(menu.highlighted());
  }
  EXPECT_EQ(seen, (std::vector<std::optional<std::size_t>>{0, 2, 4, 0, 2}));
  key(menu, "ArrowUp");
  key(menu, "ArrowUp");
  EXPECT_EQ(menu.highlighted(), 4u);
  key(menu, "Home");
  EXPECT_EQ(menu.highlighted(), 0u);
  key(menu, "End");
  EXPECT_EQ(menu.highlighted(), 4u);
  EXPECT_EQ(key(menu, "x"), EventResult::Handled) << "an open menu is modal";
  key(menu, "Enter");
  EXPECT_EQ(menu.take_chosen(), 4u);
  EXPECT_FALSE(menu.is_open());
}

TEST_F(MenuTest, PointerChoosesRowsAndAPressOutsideCloses) {
  const Rect open = menu.frame();
  const Rect f = open;
  const Point on_open{f.x + 20, f.y + 6 + 15};
  const Point on_separator{f.x + 20, f.y + 6 + 30 + 4};
  const Point on_disabled{f.x + 20, f.y + 6 + 30 + 9 + 30 + 15};
  EXPECT_EQ(menu.item_at(on_open), 0u);
  EXPECT_EQ(menu.item_at(on_separator), std::nullopt);
  EXPECT_EQ(menu.item_at(on_disabled), std::nullopt);
  // The release of the press that opened the menu chooses nothing.
  release(menu, on_open);
  EXPECT_EQ(menu.take_chosen(), std::nullopt);
  press(menu, on_disabled);
  release(menu, on_disabled);
  EXPECT_TRUE(menu.is_open());
  press(menu, on_open);
  release(menu, on_open);
  EXPECT_EQ(menu.take_chosen(), 0u);

  menu.open_at({100, 100});
  EXPECT_EQ(press(menu, {f.right() + 50, f.y}), EventResult::Handled);
  EXPECT_FALSE(menu.is_open());
  EXPECT_EQ(menu.take_chosen(), std::nullopt);
  EXPECT_EQ(press(menu, {f.right() + 50, f.y}), EventResult::Ignored) << "a closed menu takes nothing";
}

TEST_F(MenuTest, EscapeClosesWithoutChoosing) {
  key(menu, "ArrowDown");
  key(menu, "Escape");
  EXPECT_FALSE(menu.is_open());
  EXPECT_EQ(menu.take_chosen(), std::nullopt);
  EXPECT_FALSE(menu.accessibility());
}

// Menu rows and completion rows hold their text at every text scale: each label fits inside
// its row, after the check column, without being cut.
TEST(MenuScale, RowsHoldTheirLabelsAtEveryTextScale) {
  for (const double t : {0.5, 1.0, 1.5, 2.0, 3.0, 4.0}) {
    SCOPED_TRACE(::testing::Message() << "text scale " << t);
    vemo_ui::testing::EventFixture ui;
    ui.theme = Theme::dark().with_text_scale(t);
    ui.viewport = {4000, 4000};
    const double size = ui.theme.body_size(), f = ui.theme.text_length_scale();
    ContextMenu menu;
    const std::vector<std::string> labels = {"Open With Other Application", "Show Hidden Files", "Properties"};
    for (const auto& label : labels) menu.push(MenuRow::check(label, true));
    menu.set_viewport(ui.viewport);
    menu.open_at({10, 10}, AnchorEdge::Left, size);
    for (std::size_t i = 0; i < labels.size(); ++i) {
      const TextMetrics m = ui.text.measure(labels[i], TextStyle{.size = size});
      const Rect row = menu.row_bounds(i);
      EXPECT_GE(row.height, m.height + 2 * 5) << labels[i];
      EXPECT_GE(row.right() - 4 - (row.x + 34 * f - 5), m.width) << labels[i];  // after the check column
      EXPECT_LE(row.right(), menu.frame().right());
    }

    Autocomplete field;
    ui.place(field, {10, 10, 600 * f, 32 * f});
    field.begin_edit("~/Do");
    field.set_completions({Completion{"Documents", "~/Documents/", std::nullopt}});
    ASSERT_TRUE(field.list_open());
    EXPECT_GE(field.row_height(), ui.text.measure("Documents", TextStyle{.size = size}).height + 2 * 4);
    EXPECT_GE(field.list_rect().height, field.row_height());

    // A long menu in a short window closes its rows up to fit, still holding their text (up to
    // text three times the default size: ten lines four times as large are taller than 720).
    if (t > 3) continue;
    ContextMenu long_menu;
    for (int i = 0; i < 8; ++i) long_menu.push(MenuRow::plain("Row " + std::to_string(i)));
    long_menu.push_separator();
    long_menu.push(MenuRow::plain("Properties"));
    long_menu.set_viewport({1280, 720});
    long_menu.open_at({10, 300}, AnchorEdge::Left, size);
    EXPECT_GE(long_menu.frame().y, 0);
    EXPECT_LE(long_menu.frame().bottom(), 720);
    EXPECT_GE(long_menu.row_bounds(0).height, ui.text.measure("Row 0", TextStyle{.size = size}).height + 2 * 3);
    EXPECT_LE(long_menu.row_bounds(9).bottom(), long_menu.frame().bottom());
  }
}

struct CompletionTest : ::testing::Test, vemo_ui::testing::EventFixture {
  Autocomplete field;
  void SetUp() override {
    field.with_id("files.path_input");
    place(field, {10, 10, 400, 32});
    field.begin_edit("~/Do");
    field.take_dirty();
    field.set_completions({Completion{"Documents", "~/Documents/", std::nullopt},
                           Completion{"Downloads", "~/Downloads/", std::nullopt}});
  }
};

TEST_F(CompletionTest, ArrowsMoveTheHighlightWithinTheList) {
  EXPECT_TRUE(field.list_open());
  EXPECT_EQ(field.highlighted(), std::nullopt);
  key(field, "ArrowDown");
  EXPECT_EQ(field.highlighted(), 0u);
  key(field, "ArrowDown");
  key(field, "ArrowDown");
  EXPECT_EQ(field.highlighted(), 1u) << "stops at the last row";
  key(field, "ArrowUp");
  key(field, "ArrowUp");
  EXPECT_EQ(field.highlighted(), std::nullopt) << "up from the first row goes back to the text";
  key(field, "ArrowUp");
  EXPECT_EQ(field.highlighted(), std::nullopt);
}

TEST_F(CompletionTest, ChoosingReplacesTheTextAndCountsAsAnEdit) {
  key(field, "ArrowDown");
  key(field, "ArrowDown");
  key(field, "Enter");
  EXPECT_EQ(field.text(), "~/Downloads/");
  EXPECT_TRUE(field.take_dirty());
  EXPECT_EQ(field.take_outcome(), std::nullopt) << "choosing is not committing";
  EXPECT_FALSE(field.list_open());
  key(field, "Enter");
  EXPECT_EQ(field.take_outcome(), text_input::EditOutcome::Committed);
}

TEST_F(CompletionTest, EscapeClosesTheListBeforeCancellingTheEdit) {
  key(field, "ArrowDown");
  key(field, "Escape");
  EXPECT_FALSE(field.list_open());
  EXPECT_EQ(field.text(), "~/Do");
  EXPECT_EQ(field.take_outcome(), std::nullopt);
  key(field, "Escape");
  EXPECT_EQ(field.take_outcome(), text_input::EditOutcome::Cancelled);
}

TEST_F(CompletionTest, TabTakesTheOnlyCompletionAndAClickTakesARow) {
  field.set_completions({Completion{"Documents", "~/Documents/", std::nullopt}});
  key(field, "Tab");
  EXPECT_EQ(field.text(), "~/Documents/");

  field.set_completions({Completion{"a", "~/a", std::nullopt}, Completion{"b", "~/b", std::nullopt}});
  const Rect list = field.list_rect();
  EXPECT_GE(list.y, 42) << "the list opens under the field";
  press(field, {list.x + 20, list.y + 4 + Autocomplete::kRowHeight * 1.5});
  EXPECT_EQ(field.text(), "~/b");
}

TEST_F(CompletionTest, TypingReopensTheListAndCloseEndsEditing) {
  key(field, "Escape");
  key(field, "End");
  type(field, "c");
  EXPECT_EQ(field.text(), "~/Doc");
  EXPECT_TRUE(field.list_open());
  field.close();
  EXPECT_FALSE(field.is_editing());
  EXPECT_FALSE(field.has_focus());
  EXPECT_EQ(type(field, "x"), EventResult::Ignored);
}

}  // namespace
}  // namespace vemo_ui::widget

/*
 * Tests for the context menu and the autocomplete field. place_menu is checked as a pure function
 * of the anchor, the menu size, the window size and the edge. The menu tests open a ContextMenu at
 * a point and drive it through the EventFixture's key, press, release and send helpers, checking
 * the highlight, the row take_chosen returns and whether the menu is open. Menus too tall for the
 * window scroll and get strips at the top and bottom, whose hover scrolling advances only when
 * sync_at runs a frame at a later time. The completion tests give an Autocomplete a list of
 * completions and check the highlight, the text, the dirty flag and the edit outcome.
 */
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
  // A Left anchor puts the menu's left edge at the anchor, and Right puts its right edge there.
  // Near the right edge x becomes 800 − 200 = 600. Near the bottom the menu opens upwards, to 500
  // − 150 = 350, while at 450 it ends exactly at 600 and stays below the anchor.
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

// The rows by index are 0 Open, 1 separator, 2 Show Hidden (checked), 3 Paste (disabled) and 4
// Properties.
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
  // With no highlight, ArrowDown goes to 0, skips separator 1 to reach 2, skips disabled 3 to
  // reach 4, wraps to 0 and then reaches 2.
  for (int i = 0; i < 5; ++i) {
    key(menu, "ArrowDown");
    seen.push_back(menu.highlighted());
  }
  EXPECT_EQ(seen, (std::vector<std::optional<std::size_t>>{0, 2, 4, 0, 2}));
  // From 2, the first Up goes to 0 and the second wraps to 4.
  key(menu, "ArrowUp");
  key(menu, "ArrowUp");
  EXPECT_EQ(menu.highlighted(), 4u);
  key(menu, "Home");
  EXPECT_EQ(menu.highlighted(), 0u);
  key(menu, "End");
  EXPECT_EQ(menu.highlighted(), 4u);
  EXPECT_EQ(key(menu, "x"), EventResult::Handled) << "an open menu is modal";
  key(menu, "Enter");
  // take_chosen reports the row that Enter picked, and choosing closes the menu.
  EXPECT_EQ(menu.take_chosen(), 4u);
  EXPECT_FALSE(menu.is_open());
}

TEST_F(MenuTest, PointerChoosesRowsAndAPressOutsideCloses) {
  const Rect open = menu.frame();
  const Rect f = open;
  // Each point is 20 in from the left, and its y steps over the rows above it to land on Open, on
  // the separator and on Paste.
  const Point on_open{f.x + 20, f.y + 6 + 15};
  const Point on_separator{f.x + 20, f.y + 6 + 30 + 4};
  const Point on_disabled{f.x + 20, f.y + 6 + 30 + 9 + 30 + 15};
  EXPECT_EQ(menu.item_at(on_open), 0u);
  // Separators and disabled rows give no item, so neither can be chosen with the pointer.
  EXPECT_EQ(menu.item_at(on_separator), std::nullopt);
  EXPECT_EQ(menu.item_at(on_disabled), std::nullopt);
  // The release of the press that opened the menu chooses nothing.
  release(menu, on_open);
  EXPECT_EQ(menu.take_chosen(), std::nullopt);
  // A press and release on a disabled row leave the menu open.
  press(menu, on_disabled);
  release(menu, on_disabled);
  EXPECT_TRUE(menu.is_open());
  press(menu, on_open);
  release(menu, on_open);
  EXPECT_EQ(menu.take_chosen(), 0u);

  menu.open_at({100, 100});
  // A press outside closes the menu without choosing anything, and the menu still reports the
  // press Handled.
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
  // A closed menu exposes no accessibility node.
  EXPECT_FALSE(menu.accessibility());
}

// Menu rows and completion rows hold their text at every text scale: each label fits inside
// its row, after the check column, without being cut.
TEST(MenuScale, RowsHoldTheirLabelsAtEveryTextScale) {
  // Each pass builds a fresh fixture and menu with a theme scaled by t, in a viewport of 4000 ×
  // 4000 so that the menu has no need to shrink.
  for (const double t : {0.5, 1.0, 1.5, 2.0, 3.0, 4.0}) {
    SCOPED_TRACE(::testing::Message() << "text scale " << t);
    vemo_ui::testing::EventFixture ui;
    ui.theme = Theme::dark().with_text_scale(t);
    ui.viewport = {4000, 4000};
    // size is the body text size and f is the factor the theme applies to lengths at this scale;
    // the field size and the check column below are scaled by f.
    const double size = ui.theme.body_size(), f = ui.theme.text_length_scale();
    ContextMenu menu;
    const std::vector<std::string> labels = {"Open With Other Application", "Show Hidden Files", "Properties"};
    for (const auto& label : labels) menu.push(MenuRow::check(label, true));
    menu.set_viewport(ui.viewport);
    menu.open_at({10, 10}, AnchorEdge::Left, size);
    for (std::size_t i = 0; i < labels.size(); ++i) {
      // Each label is measured at the menu's text size and compared with its row's height and with
      // the room left after the check column.
      const TextMetrics m = ui.text.measure(labels[i], TextStyle{.size = size});
      const Rect row = menu.row_bounds(i);
      EXPECT_GE(row.height, m.height + 2 * 5) << labels[i];
      EXPECT_GE(row.right() - 4 - (row.x + 34 * f - 5), m.width) << labels[i];  // after the check column
      EXPECT_LE(row.right(), menu.frame().right());
    }

    Autocomplete field;
    // The field is placed at a size scaled by f, to match the scaled text.
    ui.place(field, {10, 10, 600 * f, 32 * f});
    field.begin_edit("~/Do");
    field.set_completions({Completion{"Documents", "~/Documents/", std::nullopt}});
    ASSERT_TRUE(field.list_open());
    // A completion row must leave room for its text plus 4 above and 4 below.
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
    // Opened at y = 300 in a 720-high window, the menu must still end inside the window, with each
    // row at least its text height plus 3 on each side.
    long_menu.open_at({10, 300}, AnchorEdge::Left, size);
    EXPECT_GE(long_menu.frame().y, 0);
    EXPECT_LE(long_menu.frame().bottom(), 720);
    EXPECT_GE(long_menu.row_bounds(0).height, ui.text.measure("Row 0", TextStyle{.size = size}).height + 2 * 3);
    // Index 9 is Properties, because separators take an index too: rows 0..7, the separator at 8,
    // then Properties.
    EXPECT_LE(long_menu.row_bounds(9).bottom(), long_menu.frame().bottom());
  }
}

TEST_F(MenuTest, AMenuThatFitsNeverScrolls) {
  const Rect f = menu.frame();
  // max_scroll_offset is 0 when every row fits, so the wheel, a move near the bottom edge and End
  // all leave the offset at 0.
  EXPECT_EQ(menu.max_scroll_offset(), 0);
  send(menu, WheelEvent{f.center(), 0, 3});
  send(menu, PointerEvent{PointerAction::Move, {f.x + 20, f.bottom() - 2}});
  key(menu, "End");
  EXPECT_EQ(menu.scroll_offset(), 0);
  EXPECT_FALSE(menu.scroll_strip(ContextMenu::Edge::Top));
  EXPECT_FALSE(menu.scroll_strip(ContextMenu::Edge::Bottom));
  // With no strips, the visible row area is the whole frame.
  EXPECT_EQ(menu.visible_rows(), f);
  EXPECT_FALSE(menu.needs_animation_frame());
}

// Forty rows (a separator and a disabled row among them) in a window 300 high.
struct TallMenuTest : ::testing::Test, vemo_ui::testing::EventFixture {
  static constexpr std::size_t kRows = 40;
  ContextMenu menu;
  void SetUp() override {
    viewport = {800, 300};
    for (std::size_t i = 0; i < kRows; ++i) {
      // Index 10 is a separator in place of a row, and row 38 is disabled, so the indices still
      // run 0..39.
      if (i == 10) menu.push_separator();
      else menu.push(MenuRow::plain("Row " + std::to_string(i), i != 38));
    }
    menu.set_viewport(viewport);
    menu.open_at({100, 120});
  }
  std::optional<Rect> strip(ContextMenu::Edge e) const { return menu.scroll_strip(e); }
  // The row shows whole between the strips.
  ::testing::AssertionResult shows(std::size_t i) const {
    // Passes only when the whole row lies inside visible_rows, the area between the strips, so a
    // row that is partly hidden fails.
    const Rect r = menu.row_bounds(i), seen = menu.visible_rows();
    if (r.y >= seen.y && r.bottom() <= seen.bottom()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "row " << i << " at " << r.y << ".." << r.bottom() << " outside " << seen.y
                                         << ".." << seen.bottom() << " (offset " << menu.scroll_offset() << ")";
  }
  // Moves the fixture clock to t and runs the menu's sync with it; strip scrolling advances only
  // through these calls.
  void sync_at(Instant t) {
    now = t;
    FrameContext fc{now, theme, viewport};
    menu.sync(fc);
  }
};

TEST_F(TallMenuTest, TheFrameStaysInsideTheWindowAndTheRowsScrollInIt) {
  const Rect f = menu.frame();
  // The frame is clamped to the window, with kScreenMargin kept at both ends, instead of opening
  // at y = 120 at full height.
  EXPECT_EQ(f.y, ContextMenu::kScreenMargin);
  EXPECT_EQ(f.bottom(), viewport.height - ContextMenu::kScreenMargin);
  EXPECT_EQ(menu.scroll_offset(), 0);
  EXPECT_GT(menu.max_scroll_offset(), 0);
  EXPECT_FALSE(strip(ContextMenu::Edge::Top)) << "nothing is hidden above";
  ASSERT_TRUE(strip(ContextMenu::Edge::Bottom));
  EXPECT_EQ(menu.row_bounds(0).y, f.y + ContextMenu::kPadY);
  // The last row lies below the frame's bottom, so only scrolling can bring it into view.
  EXPECT_GT(menu.row_bounds(kRows - 1).y, f.bottom());

  // A submenu as tall scrolls the same way.
  ContextMenu sub;
  for (std::size_t i = 0; i < kRows; ++i) sub.push(MenuRow::plain("Template " + std::to_string(i)));
  sub.set_viewport(viewport);
  // Opened beside row 3 of the tall menu, the submenu is kept inside the window as well.
  sub.open_beside(menu.row_bounds(3));
  EXPECT_GE(sub.frame().y, 0);
  EXPECT_LE(sub.frame().bottom(), viewport.height);
  key(sub, "End");
  EXPECT_EQ(sub.scroll_offset(), sub.max_scroll_offset());
  EXPECT_LE(sub.row_bounds(kRows - 1).bottom(), sub.frame().bottom());
}

TEST_F(TallMenuTest, TheWheelScrollsByRowsAndStopsAtBothEnds) {
  const Point over = menu.frame().center();
  const double row = menu.row_bounds(0).height, end = menu.max_scroll_offset();
  struct Step {
    double dy;
    double offset;
  };
  // Each wheel step moves by whole rows: 1 row, then 2 more to 3, back 1 to 2. A step of −10
  // clamps at 0, a step of 1000 clamps at the end, and a further step stays there.
  const Step steps[] = {{1, row}, {2, 3 * row}, {-1, 2 * row}, {-10, 0}, {1000, end}, {1, end}};
  for (const auto& s : steps) {
    send(menu, WheelEvent{over, 0, s.dy});
    EXPECT_DOUBLE_EQ(menu.scroll_offset(), s.offset) << "after " << s.dy;
  }
  EXPECT_TRUE(strip(ContextMenu::Edge::Top));
  EXPECT_FALSE(strip(ContextMenu::Edge::Bottom)) << "nothing is hidden below";
  EXPECT_TRUE(shows(kRows - 1));
  // At the end the last row's bottom sits kPadY above the frame's bottom, with no bottom strip in
  // the way.
  EXPECT_EQ(menu.row_bounds(kRows - 1).bottom(), menu.frame().bottom() - ContextMenu::kPadY);

  // A point 10 to the right of the menu lies outside its frame.
  send(menu, WheelEvent{{menu.frame().right() + 10, over.y}, 0, -3});
  EXPECT_EQ(menu.scroll_offset(), end) << "the wheel beside the menu does not scroll it";
}

TEST_F(TallMenuTest, KeysScrollTheHighlightedRowIntoView) {
  struct Case {
    std::vector<std::string> keys;
    std::size_t highlighted;
  };
  // End, ArrowUp, ArrowUp goes to 39, then to 37 because 38 is disabled, then to 36. Home then
  // ArrowUp wraps to 39, and End then ArrowDown wraps to 0.
  const Case cases[] = {
      {{"End"}, kRows - 1},
      {{"End", "Home"}, 0},
      {{"Home", "ArrowUp"}, kRows - 1},  // wraps to the end
      {{"End", "ArrowDown"}, 0},         // and back to the start
      {{"End", "ArrowUp", "ArrowUp"}, 36},  // over the disabled row
      {{"Home", "ArrowDown", "ArrowDown", "ArrowDown"}, 3},
  };
  for (const auto& c : cases) {
    // Each case reopens the menu and starts with Home or End, so its result does not depend on the
    // case before.
    menu.open_at({100, 120});
    for (const auto& k : c.keys) key(menu, k);
    ASSERT_EQ(menu.highlighted(), c.highlighted) << ::testing::PrintToString(c.keys);
    EXPECT_TRUE(shows(c.highlighted)) << ::testing::PrintToString(c.keys);
  }
  // Walking the whole menu down and back up, every row the highlight reaches shows whole.
  menu.open_at({100, 120});
  // Forty steps down and forty back up, skipping the separator at 10 and the disabled row 38 on
  // the way.
  for (std::size_t step = 0; step < 2 * kRows; ++step) {
    key(menu, step < kRows ? "ArrowDown" : "ArrowUp");
    ASSERT_TRUE(menu.highlighted());
    EXPECT_TRUE(shows(*menu.highlighted())) << "step " << step;
  }
}

TEST_F(TallMenuTest, PointerAndAccessibleBoundsFollowTheScroll) {
  // Scrolling five rows down makes the top strip appear.
  send(menu, WheelEvent{menu.frame().center(), 0, 5});
  const double offset = menu.scroll_offset();
  ASSERT_GT(offset, 0);
  // The row under the top strip cannot be chosen there.
  const Rect top = *strip(ContextMenu::Edge::Top);
  const Point on_strip = top.center();
  // Finds the row whose span contains the strip's centre; kRows means no row is there.
  const auto under = [&] {
    for (std::size_t i = 0; i < kRows; ++i)
      if (const Rect r = menu.row_bounds(i); on_strip.y >= r.y && on_strip.y < r.bottom()) return i;
    return kRows;
  }();
  ASSERT_LT(under, kRows);
  // The strip covers that row, so neither item_at nor a click there picks it.
  EXPECT_EQ(menu.item_at(on_strip), std::nullopt);
  press(menu, on_strip);
  release(menu, on_strip);
  EXPECT_TRUE(menu.is_open());
  EXPECT_EQ(menu.take_chosen(), std::nullopt);

  const std::size_t target = 8;
  ASSERT_TRUE(shows(target));
  const Point on_target = menu.row_bounds(target).center();
  EXPECT_EQ(menu.item_at(on_target), target);
  const auto node = menu.accessibility();
  ASSERT_TRUE(node);
  // Accessible bounds are the scrolled row bounds: row 0's y is its unscrolled position minus the
  // offset.
  EXPECT_EQ(node->children[target].bounds, menu.row_bounds(target));
  EXPECT_EQ(node->children[0].bounds.y, menu.frame().y + ContextMenu::kPadY - offset);
  send(menu, PointerEvent{PointerAction::Move, on_target});
  // Hovering a row highlights it.
  EXPECT_EQ(menu.highlighted(), target);
  press(menu, on_target);
  release(menu, on_target);
  EXPECT_EQ(menu.take_chosen(), target);
}

TEST_F(TallMenuTest, AStripUnderThePointerScrollsUntilTheEnd) {
  EXPECT_FALSE(menu.needs_animation_frame()) << "at rest the menu asks for no frames";
  const Point on_bottom = strip(ContextMenu::Edge::Bottom)->center();
  send(menu, PointerEvent{PointerAction::Move, on_bottom});
  EXPECT_TRUE(menu.needs_animation_frame());
  const Instant start = now;
  // A quarter second on the bottom strip scrolls kStripRowsPerSecond × row / 4.
  sync_at(start + std::chrono::milliseconds(250));
  const double row = menu.row_bounds(0).height;
  EXPECT_NEAR(menu.scroll_offset(), ContextMenu::kStripRowsPerSecond * row / 4, 1e-6);
  // Moving off the strip stops it; coming back goes on from then, not from before.
  send(menu, PointerEvent{PointerAction::Move, menu.frame().center()});
  EXPECT_FALSE(menu.needs_animation_frame());
  // Time spent off the strip does not count, so two seconds later the offset is unchanged.
  sync_at(start + std::chrono::seconds(2));
  EXPECT_NEAR(menu.scroll_offset(), ContextMenu::kStripRowsPerSecond * row / 4, 1e-6);
  send(menu, PointerEvent{PointerAction::Move, on_bottom});
  // Runs frames one second apart while the menu asks for them, at most 100, so the loop ends even
  // if the strip never stops.
  for (int i = 1; i <= 100 && menu.needs_animation_frame(); ++i) sync_at(start + std::chrono::seconds(2 + i));
  EXPECT_EQ(menu.scroll_offset(), menu.max_scroll_offset());
  EXPECT_FALSE(menu.needs_animation_frame()) << "at the end the strip is gone and the menu rests";
  EXPECT_FALSE(strip(ContextMenu::Edge::Bottom));
  // Once scrolling ends, the highlight follows whichever row has moved under the pointer, which
  // did not move.
  EXPECT_EQ(menu.highlighted(), menu.item_at(on_bottom)) << "the row now under the pointer";

  // Pressing the top strip scrolls back up; leaving the window stops it.
  const Point on_top = strip(ContextMenu::Edge::Top)->center();
  // A press on the top strip starts scrolling back up, the same way hovering does.
  press(menu, on_top);
  EXPECT_TRUE(menu.needs_animation_frame());
  sync_at(now + std::chrono::milliseconds(100));
  EXPECT_LT(menu.scroll_offset(), menu.max_scroll_offset());
  // A PointerLeaveEvent stops the strip.
  send(menu, PointerLeaveEvent{});
  EXPECT_FALSE(menu.needs_animation_frame());
}

struct CompletionTest : ::testing::Test, vemo_ui::testing::EventFixture {
  Autocomplete field;
  void SetUp() override {
    // take_dirty is called once here, so a later true comes only from what the test does.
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
  // The list opens with no row highlighted.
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
  // Down twice highlights Downloads, and Enter puts in its second field, the path, not its label.
  EXPECT_EQ(field.text(), "~/Downloads/");
  EXPECT_TRUE(field.take_dirty());
  EXPECT_EQ(field.take_outcome(), std::nullopt) << "choosing is not committing";
  EXPECT_FALSE(field.list_open());
  // With the list closed, Enter commits the edit.
  key(field, "Enter");
  EXPECT_EQ(field.take_outcome(), text_input::EditOutcome::Committed);
}

TEST_F(CompletionTest, EscapeClosesTheListBeforeCancellingTheEdit) {
  key(field, "ArrowDown");
  // The first Escape only closes the list and keeps the typed text; the second one cancels the
  // edit.
  key(field, "Escape");
  EXPECT_FALSE(field.list_open());
  EXPECT_EQ(field.text(), "~/Do");
  EXPECT_EQ(field.take_outcome(), std::nullopt);
  key(field, "Escape");
  EXPECT_EQ(field.take_outcome(), text_input::EditOutcome::Cancelled);
}

TEST_F(CompletionTest, TabTakesTheOnlyCompletionAndAClickTakesARow) {
  field.set_completions({Completion{"Documents", "~/Documents/", std::nullopt}});
  // With a single completion, Tab takes it without any highlight.
  key(field, "Tab");
  EXPECT_EQ(field.text(), "~/Documents/");

  field.set_completions({Completion{"a", "~/a", std::nullopt}, Completion{"b", "~/b", std::nullopt}});
  // The field ends at 10 + 32 = 42.
  const Rect list = field.list_rect();
  EXPECT_GE(list.y, 42) << "the list opens under the field";
  // 4 below the list's top plus one and a half row heights falls inside the second row, b.
  press(field, {list.x + 20, list.y + 4 + Autocomplete::kRowHeight * 1.5});
  EXPECT_EQ(field.text(), "~/b");
}

TEST_F(CompletionTest, TypingReopensTheListAndCloseEndsEditing) {
  key(field, "Escape");
  key(field, "End");
  // Escape closed the list and End moved the caret to the end, so typing c appends and opens the
  // list again.
  type(field, "c");
  EXPECT_EQ(field.text(), "~/Doc");
  EXPECT_TRUE(field.list_open());
  // close ends editing and drops focus, after which typed text is ignored.
  field.close();
  EXPECT_FALSE(field.is_editing());
  EXPECT_FALSE(field.has_focus());
  EXPECT_EQ(type(field, "x"), EventResult::Ignored);
}

}  // namespace
}  // namespace vemo_ui::widget

/*
 * Tests Scrollable's scroll bar over a Tall child of chosen height. It covers dragging the thumb,
 * paging by pressing the trough, repeated paging while the press is held, content that fits, and
 * the end room. ScrollBarTest lays out a 300 × 200 viewport in SetUp and sends events through
 * EventFixture. Repeats advance only when tick calls sync with a later frame time. The presses and
 * leaves counted by Tall show which pointer events reach the content.
 */
#include <gtest/gtest.h>

#include "platform/ui/frame.hpp"
#include "platform/ui/widgets.hpp"
#include "ui_fixture.hpp"

namespace vemo_ui {
namespace {

using std::chrono::milliseconds;

// Content of a chosen height that counts the presses and leaves that reach it.
struct Tall final : Widget {
  explicit Tall(double h) : height(h) {}
  LayoutNode build_layout(LayoutContext&) override { return LayoutNode::leaf(this, Length::flex(), Length::content()); }
  // Takes the full offered width but its own height, so the content can be taller than the
  // viewport.
  Size measure(Size a, LayoutContext&) override { return {a.width, height}; }
  EventResult handle_event(const Event& e, EventContext&) override {
    if (std::holds_alternative<PointerLeaveEvent>(e)) ++leaves;
    const auto* p = std::get_if<PointerEvent>(&e);
    // Only presses inside its bounds are handled; every other event is ignored and left to the
    // scrollable.
    if (p == nullptr || p->action != PointerAction::Press || !m_bounds.contains(p->position)) return EventResult::Ignored;
    ++presses;
    return EventResult::Handled;
  }
  double height;
  int presses = 0;
  int leaves = 0;
};

// A 300 × 200 area over 1000 of content: the scrollable range is 800, the track 192 long
// (4 in from each end) and the thumb 192 × 200 / 1000 = 38.4 long, so it travels 153.6.
struct ScrollBarTest : ::testing::Test {
  testing::EventFixture f;
  Scrollable s;
  Tall* tall = nullptr;
  static constexpr double travel = 153.6;

  void SetUp() override { build(1000); }
  // end_room defaults to 0. The layout must run before scrollbar() has any geometry.
  void build(double content, double end_room = 0) {
    auto child = std::make_unique<Tall>(content);
    tall = child.get();
    s.with_child(std::move(child)).with_end_room(end_room);
    frame::layout(s, f.theme, f.text, {300, 200}, f.now);
  }
  Scrollable::ScrollBar bar() const {
    const auto b = s.scrollbar();
    EXPECT_TRUE(b.has_value());
    // value_or lets the test go on with a default bar after the expectation has failed.
    return b.value_or(Scrollable::ScrollBar{});
  }
  EventResult move(Point p) { return f.send(s, PointerEvent{PointerAction::Move, p, PointerButton::Primary, {}, 0}); }
  // Syncs at f.now plus the delay, so held-trough repeats advance without real time passing.
  void tick(Duration after_press) {
    FrameContext fc{f.now + after_press, f.theme, {300, 200}};
    s.sync(fc);
  }
};

TEST_F(ScrollBarTest, DraggingTheThumbKeepsTheGrabFollowsInProportionAndClamps) {
  const auto b = bar();
  EXPECT_EQ(b.bounds, (Rect{288, 0, 12, 200})) << "hit area 12 wide whatever is drawn";
  EXPECT_DOUBLE_EQ(b.thumb.y, 4);
  EXPECT_NEAR(b.thumb.height, 38.4, 1e-9);
  // Grabs 30 into the 38.4-long thumb.
  const double grab_y = b.thumb.y + 30;  // near the thumb's lower end
  EXPECT_EQ(f.press(s, {b.bounds.x + 1, grab_y}), EventResult::Handled);
  EXPECT_TRUE(s.dragging_thumb());
  move({b.bounds.x + 1, grab_y});
  EXPECT_DOUBLE_EQ(s.offset(), 0) << "the grabbed point stays under the pointer: no jump";
  // Half the travel, 76.8, is half of the 800 range, so the offset becomes 400.
  move({b.bounds.x + 6, grab_y + travel / 2});
  EXPECT_NEAR(s.offset(), 400, 1e-9);
  // A quarter of the travel gives 200, even with the pointer far left of the bar.
  move({-500, grab_y + travel / 4});
  EXPECT_NEAR(s.offset(), 200, 1e-9) << "the drag goes on beside the bar";
  move({150, 5000});
  EXPECT_DOUBLE_EQ(s.offset(), 800);
  move({150, -5000});
  EXPECT_DOUBLE_EQ(s.offset(), 0);
  // The full travel of 153.6 reaches the maximum, 800.
  move({150, grab_y + travel});
  EXPECT_NEAR(s.offset(), 800, 1e-9);
  EXPECT_EQ(f.release(s, {-300, -300}), EventResult::Handled) << "the release ends it anywhere";
  EXPECT_FALSE(s.dragging_thumb());
  // Once released, pointer moves no longer scroll.
  move({b.bounds.x + 6, grab_y});
  EXPECT_NEAR(s.offset(), 800, 1e-9);
  EXPECT_EQ(tall->presses, 0) << "presses on the bar never reach the content";

  // Over the bar the content loses the pointer (no row stays hovered under it); beside the
  // bar it gets presses again.
  const int leaves = tall->leaves;
  move({100, 100});
  move({b.bounds.right() - 1, 100});
  // Moving from the content onto the bar gives the content exactly one leave.
  EXPECT_EQ(tall->leaves, leaves + 1);
  f.press(s, {b.bounds.x - 1, 100});
  EXPECT_EQ(tall->presses, 1);
}

TEST_F(ScrollBarTest, PressingTheTroughPagesByTheVisibleHeightTowardsThePress) {
  struct Case {
    double offset;
    double y;
    double expected;
  };
  // With the offset at 300 the thumb spans 61.6 … 100.
  for (const Case c : {Case{300, 20, 100}, Case{300, 180, 500}, Case{700, 199, 800}, Case{100, 1, 0}}) {
    // Each press moves one viewport height, 200, towards the press. At 300 a press above the thumb
    // gives 100 and one below gives 500. 700 + 200 is clamped to 800, and 100 − 200 to 0.
    s.set_offset(c.offset);
    EXPECT_EQ(f.press(s, {295, c.y}), EventResult::Handled);
    EXPECT_DOUBLE_EQ(s.offset(), c.expected) << "from " << c.offset << " pressed at " << c.y;
    f.release(s, {295, c.y});
  }
  EXPECT_EQ(tall->presses, 0);
}

TEST_F(ScrollBarTest, AHeldTroughRepeatsUntilTheThumbReachesThePointer) {
  // At offset 0 the thumb spans 4 to 42.4, so a press at 120 lies below it and pages to 200 at
  // once.
  f.press(s, {295, 120});
  EXPECT_DOUBLE_EQ(s.offset(), 200);
  ASSERT_TRUE(s.next_wake_up());
  EXPECT_EQ(*s.next_wake_up(), f.now + Scrollable::kRepeatDelay);
  // The ticks at 399 and 400 ms show the first repeat waits 400 ms; after that it repeats every 60
  // ms.
  tick(milliseconds(399));
  EXPECT_DOUBLE_EQ(s.offset(), 200) << "not before the delay";
  tick(milliseconds(400));
  EXPECT_DOUBLE_EQ(s.offset(), 400);
  // At 400 the thumb spans 80.8 to 119.2, still above the pointer at 120, so one more page gives
  // 600.
  tick(milliseconds(460));
  EXPECT_DOUBLE_EQ(s.offset(), 600) << "the thumb (119.2 … 157.6) now covers the pointer";
  tick(milliseconds(520));
  // While the thumb covers the pointer, repeats do nothing.
  tick(milliseconds(580));
  EXPECT_DOUBLE_EQ(s.offset(), 600);
  move({295, 190});  // the pointer moves on down the trough
  tick(milliseconds(640));
  EXPECT_DOUBLE_EQ(s.offset(), 800);
  f.release(s, {295, 190});
  // Releasing clears the pending wake-up.
  EXPECT_FALSE(s.next_wake_up());
  s.set_offset(300);
  tick(milliseconds(2000));
  EXPECT_DOUBLE_EQ(s.offset(), 300) << "released: no more paging";
}

TEST_F(ScrollBarTest, ContentThatFitsHasNoBarAndTheEdgeBelongsToTheContent) {
  Scrollable fits;
  auto child = std::make_unique<Tall>(150);
  Tall* content = child.get();
  fits.with_child(std::move(child));
  frame::layout(fits, f.theme, f.text, {300, 200}, f.now);
  EXPECT_FALSE(fits.scrollbar());
  // With no bar, the rightmost column, x = 299, belongs to the content and presses reach it.
  EXPECT_EQ(f.press(fits, {299, 50}), EventResult::Handled);
  EXPECT_EQ(content->presses, 1);
  f.send(fits, PointerEvent{PointerAction::Move, {299, 190}, PointerButton::Primary, {}, 0});
  EXPECT_DOUBLE_EQ(fits.offset(), 0);
  EXPECT_FALSE(fits.scrollbar_accessibility());
}

TEST_F(ScrollBarTest, TheEndRoomLetsTheLastRowScrollClearOfTheBottomEdge) {
  Scrollable roomy;
  roomy.with_child(std::make_unique<Tall>(1000)).with_end_room(40).with_scrollbar_id("files.scrollbar");
  frame::layout(roomy, f.theme, f.text, {300, 200}, f.now);
  // Maximum offset = 1000 content + 40 room − 200 viewport = 840.
  EXPECT_DOUBLE_EQ(roomy.max_offset(), 840);
  EXPECT_DOUBLE_EQ(roomy.child()->bounds().height, 1000) << "the child keeps its own height";
  // The last row of the content ends 6 above its end: revealing it shows the room below.
  roomy.reveal({0, 964, 300, 30});
  EXPECT_DOUBLE_EQ(roomy.offset(), 840);
  frame::layout(roomy, f.theme, f.text, {300, 200}, f.now);
  // A row 500 above the viewport top moves the offset by exactly 500, from 840 to 340, and puts
  // the row at the top edge.
  roomy.reveal({0, -500, 300, 30});  // a row higher up scrolls as little as ever
  EXPECT_DOUBLE_EQ(roomy.offset(), 340);

  const auto node = roomy.scrollbar_accessibility();
  ASSERT_TRUE(node);
  EXPECT_EQ(node->id, "files.scrollbar");
  EXPECT_EQ(role_name(node->role), "scrollbar");
  // The accessibility bounds match the 12-wide hit area.
  EXPECT_EQ(node->bounds, (Rect{288, 0, 12, 200}));
  EXPECT_EQ(node->value, "40");
}

}  // namespace
}  // namespace vemo_ui

/*
 * Tests for the per-frame pipeline. A recording widget shows the order of one frame: sync,
 * build_layout, apply_layout and take_structure_dirty run first, and they run once more when the
 * widget reports itself dirty, before drawing and the overlay. The other tests drive real widgets
 * through frame::layout and the shared EventFixture. They cover a NavShell that puts its sidebar
 * beside or over the content at its breakpoint, and a Scrollable that keeps its offset in a shared
 * cell. They also cover buttons and toggles that leave a ControlInvocation on the root and appear
 * in the accessibility tree.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/ui/frame.hpp"
#include "platform/ui/offscreen.hpp"
#include "platform/ui/painter.hpp"
#include "platform/ui/widgets.hpp"
#include "ui_fixture.hpp"

namespace vemo_ui {
namespace {

// Records the operations the toolkit calls, in order.
class Recorder final : public Widget {
 public:
  // Each overridden hook appends its name here, so a test can compare the exact order of a frame's
  // calls.
  std::vector<std::string> calls;
  int dirty_answers = 0;  // how many times take_structure_dirty answers true

  void sync(FrameContext&) override { calls.push_back("sync"); }
  LayoutNode build_layout(LayoutContext&) override {
    calls.push_back("build_layout");
    return LayoutNode::leaf(this);
  }
  void apply_layout(const LayoutNode& node) override {
    // The width in the entry shows the frame this pass handed over; on the 200 × 100 canvas every
    // pass gets 200.
    calls.push_back("apply_layout " + std::to_string(static_cast<int>(node.frame.width)));
    Widget::apply_layout(node);
  }
  bool take_structure_dirty() override {
    calls.push_back("take_structure_dirty");
    // Post-decrement compares the old value: a starting value of 1 answers true once and then
    // false, while a starting value of 5 keeps answering true.
    return dirty_answers-- > 0;
  }
  void draw_with_presence(Painter&) override { calls.push_back("draw_with_presence"); }
  void draw_overlay(Painter&) override { calls.push_back("draw_overlay"); }
};

TEST(Frame, RunsTheLayoutPassesThenDrawsThenOverlays) {
  using Calls = std::vector<std::string>;
  const Calls one_pass{"sync", "build_layout", "apply_layout 200", "take_structure_dirty", "draw_with_presence",
                       "draw_overlay"};
  const Calls two_passes{"sync", "build_layout", "apply_layout 200", "take_structure_dirty",
                         "sync", "build_layout", "apply_layout 200", "take_structure_dirty",
                         "draw_with_presence", "draw_overlay"};
  // Zero dirty answers give one pass and one gives two, but five still give only two, so a frame
  // stops after its second layout pass even while the widget stays dirty.
  for (auto [dirty, expected] : {std::pair{0, one_pass}, {1, two_passes}, {5, two_passes}}) {
    Recorder r;
    r.dirty_answers = dirty;
    auto canvas = offscreen::OffscreenRenderer::create(200, 100);
    ASSERT_TRUE(canvas);
    canvas->render_resilient(r, Theme::dark());
    EXPECT_EQ(r.calls, expected) << "dirty answers: " << dirty;
  }
}

// A widget that is dirty once: the second pass lays it out with what the first one set.
TEST(Frame, NavShellLaysTheSidebarOverTheContentBelowTheBreakpointInTheSameFrame) {
  // The theme asks for reduced motion, and the test expects the snapped sidebar at its final
  // bounds after a single layout.
  Theme theme = Theme::dark().with_reduced_motion(true);
  TextRenderer text;
  NavShell shell;
  shell.set_sidebar(std::make_unique<Spacer>());
  shell.set_content(std::make_unique<Spacer>());
  shell.set_breakpoint(640);
  const Instant now = Clock::now();

  EXPECT_EQ(frame::layout(shell, theme, text, {900, 500}, now), 2) << "the new children ask for a second pass";
  EXPECT_FALSE(shell.sidebar_over_content());
  // At 900 wide, above the 640 breakpoint, the sidebar takes 240 and the content gets the
  // remaining 900 − 240 = 660.
  EXPECT_EQ(shell.sidebar()->bounds(), (Rect{0, 0, 240, 500}));
  EXPECT_EQ(shell.content()->bounds(), (Rect{240, 0, 660, 500}));

  // At 600, below the breakpoint, the sidebar leaves the flow: the content spans the whole width
  // and the closed sidebar lies left of x = 0.
  EXPECT_EQ(frame::layout(shell, theme, text, {600, 500}, now), 2);
  EXPECT_TRUE(shell.sidebar_over_content());
  EXPECT_EQ(shell.content()->bounds(), (Rect{0, 0, 600, 500}));
  EXPECT_LE(shell.sidebar()->bounds().right(), 0) << "closed: out of sight";

  // snap opens the sidebar, and after the next layout it covers the content at its full 240 × 500.
  shell.snap(true);
  frame::layout(shell, theme, text, {600, 500}, now);
  EXPECT_EQ(shell.sidebar()->bounds(), (Rect{0, 0, 240, 500}));
  EXPECT_EQ(frame::layout(shell, theme, text, {600, 500}, now), 1) << "nothing changed";

  testing::EventFixture f;
  // x = 500 is right of the 240-wide open sidebar, so the press falls on the covered content.
  EXPECT_EQ(f.press(shell, {500, 200}), EventResult::Handled) << "a press on the scrim closes";
  EXPECT_FALSE(shell.sidebar_open());
}

TEST(Frame, ScrollableKeepsItsOffsetInTheOwnersCellAndRevealsRows) {
  // The offset lives in this cell, which the test owns, so a Scrollable built later reads the same
  // value.
  auto cell = std::make_shared<double>(0);
  struct Tall final : Widget {
    LayoutNode build_layout(LayoutContext&) override { return LayoutNode::leaf(this, Length::flex(), Length::content()); }
    // The child is 1000 high at any width, so in a 200-high area the offset can reach 1000 − 200 =
    // 800.
    Size measure(Size a, LayoutContext&) override { return {a.width, 1000}; }
    EventResult handle_event(const Event& e, EventContext&) override {
      // Leave events are counted so the test can see how often the child's hover ends.
      if (std::holds_alternative<PointerLeaveEvent>(e)) ++leaves;
      const auto* p = std::get_if<PointerEvent>(&e);
      if (p == nullptr || p->action != PointerAction::Press || !m_bounds.contains(p->position)) return EventResult::Ignored;
      ++presses;
      return EventResult::Handled;
    }
    int presses = 0;
    int leaves = 0;
  };
  Theme theme = Theme::dark();
  TextRenderer text;
  testing::EventFixture f;
  Scrollable s;
  s.with_child(std::make_unique<Tall>()).with_persisted_offset(cell);
  frame::layout(s, theme, text, {300, 200}, Clock::now());
  f.send(s, WheelEvent{{10, 10}, 0, 2, {}});
  // A wheel dy of 2 moves the offset two wheel steps down.
  EXPECT_DOUBLE_EQ(*cell, 2 * Scrollable::kWheelStep);
  f.send(s, WheelEvent{{10, 10}, 0, 100, {}});
  EXPECT_DOUBLE_EQ(*cell, 800) << "clamped to the content";
  frame::layout(s, theme, text, {300, 200}, Clock::now());
  EXPECT_DOUBLE_EQ(s.child()->bounds().y, -800);
  EXPECT_EQ(f.send(s, WheelEvent{{10, 250}, 0, -1, {}}), EventResult::Ignored) << "outside the area";
  // The content reaches up to y = -800; a press above the area must not land on it.
  EXPECT_EQ(f.press(s, {10, -20}), EventResult::Ignored);
  EXPECT_EQ(static_cast<Tall*>(s.child())->presses, 0);
  f.press(s, {10, 20});
  EXPECT_EQ(static_cast<Tall*>(s.child())->presses, 1);
  const int leaves = static_cast<Tall*>(s.child())->leaves;
  // Two moves outside the area in a row: only the first one crosses out, so only one leave reaches
  // the child.
  f.send(s, PointerEvent{PointerAction::Move, {10, -20}, PointerButton::Primary, {}, 0});
  f.send(s, PointerEvent{PointerAction::Move, {10, -30}, PointerButton::Primary, {}, 0});
  EXPECT_EQ(static_cast<Tall*>(s.child())->leaves, leaves + 1) << "moving out of the area ends the child's hover, once";
  f.key(s, "Home");
  EXPECT_DOUBLE_EQ(*cell, 0);
  frame::layout(s, theme, text, {300, 200}, Clock::now());
  // With offset 0 the row ends at 530 and the area is 200 high, so the smallest offset that shows
  // it is 530 − 200 = 330.
  s.reveal({0, 500, 300, 30});  // a row below the visible area
  EXPECT_DOUBLE_EQ(*cell, 330);
  frame::layout(s, theme, text, {300, 200}, Clock::now());
  // From offset 330, a row 100 above the area's top moves the offset up by 100, to 230.
  s.reveal({0, -100, 300, 30});  // above it
  EXPECT_DOUBLE_EQ(*cell, 230);

  Scrollable rebuilt;  // the next frame's widget finds the offset in the cell
  rebuilt.with_child(std::make_unique<Tall>()).with_persisted_offset(cell);
  frame::layout(rebuilt, theme, text, {300, 200}, Clock::now());
  // The new widget reads 230 from the cell on its first layout and places the child at −230.
  EXPECT_DOUBLE_EQ(rebuilt.child()->bounds().y, -230);
}

TEST(Frame, ButtonsAndTogglesHandControlInvocationsToTheRoot) {
  testing::EventFixture f;
  Column root = Column::row();
  int clicks = 0;
  auto& ok = root.push(std::make_unique<Button>("OK"));
  // The id is what the root's invocation carries and what perform_semantic_action and the
  // accessibility tree look up.
  ok.with_id("files.retry").on_action([&] { ++clicks; });
  auto& view = root.push(std::make_unique<ToggleGroup>(std::vector<std::string>{"List", "Grid"}, 0));
  view.with_id("files.view-mode");
  frame::layout(root, f.theme, f.text, {400, 40}, f.now);
  const Point on_ok = ok.bounds().center();
  f.press(root, on_ok);
  // The release lands 500 to the right of the button, so no click fires.
  f.release(root, {on_ok.x + 500, on_ok.y});
  EXPECT_EQ(clicks, 0) << "released outside: no click";
  f.press(root, on_ok);
  f.release(root, on_ok);
  EXPECT_EQ(clicks, 1);
  // take_control_invocation hands out the pending invocation once, and the second call finds
  // nothing.
  EXPECT_EQ(root.take_control_invocation(), (ControlInvocation{"files.retry", std::nullopt}));
  EXPECT_EQ(root.take_control_invocation(), std::nullopt);

  // A point 5 inside the right end of the group falls on its second segment, "Grid".
  f.press(root, {view.bounds().right() - 5, view.bounds().center().y});
  EXPECT_EQ(view.selected(), 1u);
  // A toggle carries the chosen index as its value, written as text.
  EXPECT_EQ(root.take_control_invocation(), (ControlInvocation{"files.view-mode", "1"}));

  ok.set_enabled(false);
  // A disabled button refuses the default action, so clicks stays at 1 until the button is enabled
  // again.
  EXPECT_FALSE(root.perform_semantic_action("files.retry", "default"));
  ok.set_enabled(true);
  EXPECT_TRUE(root.perform_semantic_action("files.retry", "default"));
  EXPECT_EQ(clicks, 2);
  const auto tree = root.accessibility();
  ASSERT_TRUE(tree);
  ASSERT_NE(tree->find("files.retry"), nullptr);
  EXPECT_EQ(tree->find("files.retry")->role, AccessRole::Button);
  // Each segment is a child node whose id is the group's id followed by a colon and the segment's
  // index.
  EXPECT_TRUE(tree->find("files.view-mode:1")->has_state(AccessState::Selected));
  const auto json = to_json(*tree->find("files.view-mode"));
  EXPECT_EQ(json["role"], "tab_list");
  EXPECT_EQ(json["value"], nullptr);
  EXPECT_EQ(json["children"][1]["name"], "Grid");
  EXPECT_EQ(json["children"][1]["states"], nlohmann::json::array({"selected"}));
}

}  // namespace
}  // namespace vemo_ui

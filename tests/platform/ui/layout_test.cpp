/*
 * Tests for compute_layout and content_size on hand-built LayoutNode trees. They cover rows and
 * columns sharing space among fixed, flex and content lengths with padding and gaps, flex maximums
 * and minimums, cross-axis alignment and main-axis justification. They also cover scroll offsets
 * clamped to the content and overlay children kept out of the flow. Box supplies a fixed measured
 * size for content-sized leaves.
 */
#include "platform/ui/layout.hpp"

#include <gtest/gtest.h>

#include "platform/ui/text_renderer.hpp"
#include "platform/ui/theme.hpp"
#include "platform/ui/widget.hpp"

namespace vemo_ui {
namespace {

// A leaf that asks for a fixed content size.
class Box final : public Widget {
 public:
  explicit Box(Size s) : m_size(s) {}
  // Ignores the space offered and reports the size given at construction.
  Size measure(Size, LayoutContext&) override { return m_size; }

 private:
  Size m_size;
};

struct LayoutTest : ::testing::Test {
  Theme theme = Theme::dark();
  TextRenderer text;
  // The {800, 600} is the viewport the context carries; each test passes its own space to lay.
  LayoutContext ctx{theme, text, {800, 600}};

  // Takes the tree by value, lays it out in space and returns it, so a test can read every node's
  // frame.
  LayoutNode lay(LayoutNode root, Rect space) {
    compute_layout(root, space, ctx);
    return root;
  }
};

TEST_F(LayoutTest, RowSharesFreeSpaceByWeightAfterFixedPaddingAndGaps) {
  // The frames show 10 of padding on the left and right and 5 at the top and bottom: x starts at
  // 10 and the height is 50 − 10 = 40.
  LayoutNode row = LayoutNode::row().with_padding({10, 5, 10, 5}).with_gap(4);
  row.children.push_back(LayoutNode().with_width(Length::fixed(100)));
  row.children.push_back(LayoutNode().with_width(Length::flex(1)));
  row.children.push_back(LayoutNode().with_width(Length::flex(3)));
  const LayoutNode out = lay(std::move(row), {0, 0, 528, 50});
  // Inner width 508, fixed 100, gaps 8: 400 shared 1:3.
  EXPECT_EQ(out.children[0].frame, (Rect{10, 5, 100, 40}));
  // x = 10 + 100 + 4 of gap = 114, and the third child starts at 114 + 100 + 4 = 218.
  EXPECT_EQ(out.children[1].frame, (Rect{114, 5, 100, 40}));
  EXPECT_EQ(out.children[2].frame, (Rect{218, 5, 300, 40}));
}

TEST_F(LayoutTest, FlexMaximumKeepsItsShareAndTheRestGoesToTheOthers) {
  LayoutNode col = LayoutNode::column();
  col.children.push_back(LayoutNode().with_height(Length::flex(1).with_max(50)));
  col.children.push_back(LayoutNode().with_height(Length::flex(1)));
  const LayoutNode out = lay(std::move(col), {0, 0, 10, 300});
  // Equal weights would give 150 each; the first stops at 50 and the second takes the rest, 300 −
  // 50 = 250.
  EXPECT_DOUBLE_EQ(out.children[0].frame.height, 50);
  EXPECT_DOUBLE_EQ(out.children[1].frame.y, 50);
  EXPECT_DOUBLE_EQ(out.children[1].frame.height, 250);
}

TEST_F(LayoutTest, OverfullRowKeepsMinimumsAndOverflows) {
  LayoutNode row = LayoutNode::row();
  row.children.push_back(LayoutNode().with_width(Length::fixed(80)));
  row.children.push_back(LayoutNode().with_width(Length::flex(1, 60)));
  const LayoutNode out = lay(std::move(row), {0, 0, 100, 20});
  // 80 + 60 = 140 is more than the 100 available, so the flex child keeps its minimum of 60 and
  // runs past the row's end.
  EXPECT_DOUBLE_EQ(out.children[1].frame.x, 80);
  EXPECT_DOUBLE_EQ(out.children[1].frame.width, 60);
}

TEST_F(LayoutTest, ContentSizedChildrenAreMeasuredAndAlignedOnTheCrossAxis) {
  struct Case {
    Align align;
    Justify justify;
    Rect first;
    Rect second;
  };
  // Worked for Center: the two widths sum to 50, which leaves 50, so the first starts at 25;
  // vertically the 30 × 10 box sits at (100 − 10)/2 = 45 and the 20 × 40 box at 30. SpaceBetween
  // pushes the second box against the end, at 100 − 20 = 80.
  const Case cases[] = {
      {Align::Start, Justify::Start, {0, 0, 30, 10}, {30, 0, 20, 40}},
      {Align::Center, Justify::Center, {25, 45, 30, 10}, {55, 30, 20, 40}},
      {Align::End, Justify::End, {50, 90, 30, 10}, {80, 60, 20, 40}},
      {Align::Stretch, Justify::SpaceBetween, {0, 0, 30, 100}, {80, 0, 20, 100}},
  };
  for (const auto& c : cases) {
    Box a({30, 10}), b({20, 40});
    LayoutNode row = LayoutNode::row().with_align(c.align).with_justify(c.justify);
    row.children.push_back(LayoutNode::leaf(&a, Length::content(), Length::content()));
    row.children.push_back(LayoutNode::leaf(&b, Length::content(), Length::content()));
    const LayoutNode out = lay(std::move(row), {0, 0, 100, 100});
    EXPECT_EQ(out.children[0].frame, c.first) << static_cast<int>(c.align);
    EXPECT_EQ(out.children[1].frame, c.second) << static_cast<int>(c.align);
  }
}

TEST_F(LayoutTest, ContentSizeOfAContainerSumsItsChildren) {
  Box a({30, 10}), b({20, 40});
  LayoutNode inner = LayoutNode::column().with_gap(5).with_padding(Insets::all(2));
  inner.width = Length::content();
  inner.height = Length::content();
  inner.children.push_back(LayoutNode::leaf(&a, Length::content(), Length::content()));
  inner.children.push_back(LayoutNode::leaf(&b, Length::content(), Length::fixed(12)));
  // The width is the widest child plus padding, 30 + 4 = 34. The height is 10 plus the fixed 12
  // (not the measured 40), plus a gap of 5 and padding of 4, which gives 31.
  EXPECT_EQ(content_size(inner, {500, 500}, ctx), (Size{34, 31}));
}

TEST_F(LayoutTest, ScrollBoxClampsItsOffsetAndMovesTheContentUp) {
  Box tall({100, 1000});
  // The area is 200 high and the content 1000, so offsets clamp to 0..800: −20 becomes 0 and 5000
  // becomes 800.
  for (auto [asked, expected] : {std::pair{-20.0, 0.0}, {300.0, 300.0}, {5000.0, 800.0}}) {
    LayoutNode scroll = LayoutNode::column();
    scroll.scroll = true;
    scroll.scroll_offset = asked;
    scroll.children.push_back(LayoutNode::leaf(&tall, Length::flex(), Length::content()));
    const LayoutNode out = lay(std::move(scroll), {0, 50, 100, 200});
    EXPECT_DOUBLE_EQ(out.scroll_offset, expected);
    EXPECT_DOUBLE_EQ(out.content_height, 1000);
    // The child starts at the area's top, 50, moved up by the offset.
    EXPECT_DOUBLE_EQ(out.children[0].frame.y, 50 - expected);
    EXPECT_DOUBLE_EQ(out.children[0].frame.height, 1000);
  }
}

TEST_F(LayoutTest, OverlayChildIsOutOfTheFlow) {
  LayoutNode row = LayoutNode::row();
  LayoutNode drawer = LayoutNode().with_width(Length::fixed(240));
  drawer.overlay = true;
  // The overlay child keeps its fixed width and the full cross size, shifted by its offset. The
  // flex sibling lays out as if the overlay were absent and takes all 500.
  drawer.overlay_offset = {-100, 0};
  row.children.push_back(std::move(drawer));
  row.children.push_back(LayoutNode().with_width(Length::flex()));
  const LayoutNode out = lay(std::move(row), {0, 0, 500, 300});
  EXPECT_EQ(out.children[0].frame, (Rect{-100, 0, 240, 300}));
  EXPECT_EQ(out.children[1].frame, (Rect{0, 0, 500, 300}));
}

}  // namespace
}  // namespace vemo_ui

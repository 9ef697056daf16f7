#pragma once

#include <limits>
#include <vector>

#include "platform/ui/geometry.hpp"

namespace vemo_ui {

class Widget;
class TextRenderer;
namespace theme { struct Theme; }

// What measuring and building layout may consult.
struct LayoutContext {
  const theme::Theme& theme;
  TextRenderer& text;
  Size viewport;  // the window's logical size
};

enum class Axis { Row, Column };
enum class Align { Start, Center, End, Stretch };          // cross axis
enum class Justify { Start, Center, End, SpaceBetween };    // main axis, when nothing flexes

// How a box sizes along one axis: a fixed length, a share of the free space (weight), or the
// size its content asks for (`Widget::measure`, or the sum of its children). Every kind is
// clamped to [min, max].
struct Length {
  enum class Kind { Fixed, Flex, Content };
  Kind kind = Kind::Flex;
  double value = 1;
  double min = 0;
  double max = std::numeric_limits<double>::infinity();

  static Length fixed(double px) { return {Kind::Fixed, px, 0, std::numeric_limits<double>::infinity()}; }
  static Length flex(double weight = 1, double min = 0) {
    return {Kind::Flex, weight, min, std::numeric_limits<double>::infinity()};
  }
  static Length content() { return {Kind::Content, 0, 0, std::numeric_limits<double>::infinity()}; }
  Length with_min(double m) const { Length l = *this; l.min = m; return l; }
  Length with_max(double m) const { Length l = *this; l.max = m; return l; }
};

// One flex box. Widgets return a tree of these from `build_layout`; the toolkit fills in
// `frame` (window coordinates) for every node and hands the tree back through `apply_layout`.
// A node may carry no widget: it then only groups and spaces its children.
struct LayoutNode {
  Widget* widget = nullptr;
  Axis axis = Axis::Column;
  Length width = Length::flex();
  Length height = Length::flex();
  Insets padding;
  double gap = 0;
  Align align = Align::Stretch;
  Justify justify = Justify::Start;
  // A vertical scroll box: the children are laid out as a column as tall as their content
  // (at least the box) and moved up by `scroll_offset`, which the layout clamps to the
  // scrollable range. `content_height` reports the content's height.
  bool scroll = false;
  double scroll_offset = 0;
  // Out of the flow: laid over the parent's inner box at `overlay_offset`, as long as the
  // parent's cross axis and as wide along the main axis as its own length gives (a drawer).
  bool overlay = false;
  Point overlay_offset;
  std::vector<LayoutNode> children;

  Rect frame;
  double content_height = 0;

  static LayoutNode leaf(Widget* w, Length width = Length::flex(), Length height = Length::flex()) {
    LayoutNode n;
    n.widget = w;
    n.width = width;
    n.height = height;
    return n;
  }
  static LayoutNode row(Widget* w = nullptr) { LayoutNode n; n.widget = w; n.axis = Axis::Row; return n; }
  static LayoutNode column(Widget* w = nullptr) { LayoutNode n; n.widget = w; n.axis = Axis::Column; return n; }

  LayoutNode&& with_width(Length l) && { width = l; return std::move(*this); }
  LayoutNode&& with_height(Length l) && { height = l; return std::move(*this); }
  LayoutNode&& with_padding(Insets p) && { padding = p; return std::move(*this); }
  LayoutNode&& with_gap(double g) && { gap = g; return std::move(*this); }
  LayoutNode&& with_align(Align a) && { align = a; return std::move(*this); }
  LayoutNode&& with_justify(Justify j) && { justify = j; return std::move(*this); }
  LayoutNode&& push(LayoutNode child) && { children.push_back(std::move(child)); return std::move(*this); }
};

// The size a node asks for when its lengths are Content, given the space on offer.
Size content_size(const LayoutNode& node, Size available, LayoutContext& ctx);

// Lays out the tree inside `available`: the root takes its own lengths against that space
// (flex fills it) and is placed at its top-left corner.
void compute_layout(LayoutNode& root, Rect available, LayoutContext& ctx);

}  // namespace vemo_ui

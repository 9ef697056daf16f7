/*
 * Lays out a LayoutNode tree in two kinds of pass. Measuring (natural_size, content_size) recurses
 * through children without changing the tree. Placing (layout_children) writes each child's frame
 * and then recurses into it. compute_layout sizes the root against the space on offer; each node
 * then splits its inner box: overlays are placed over it directly, flowing children take their
 * natural main length, flexible ones share the leftover by weight, and justify and align position
 * them. Besides frames, the pass writes only a scroll box's content_height and clamped
 * scroll_offset; measurements are not cached, so a Content subtree is measured again at each level
 * that asks for it.
 */
#include "platform/ui/layout.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "platform/ui/widget.hpp"

namespace vemo_ui {
namespace {

// std::clamp needs lo ≤ hi, so the upper bound is raised to min when max is smaller and min wins:
// min 50, max 30 turns every v into 50.
double clamp_len(double v, const Length& l) { return std::clamp(v, l.min, std::max(l.min, l.max)); }

// Map lengths and sizes onto the layout axes: for a row the main axis is width, for a column it is
// height.
const Length& main_len(const LayoutNode& n, Axis axis) { return axis == Axis::Row ? n.width : n.height; }
const Length& cross_len(const LayoutNode& n, Axis axis) { return axis == Axis::Row ? n.height : n.width; }
double main_of(Size s, Axis axis) { return axis == Axis::Row ? s.width : s.height; }
double cross_of(Size s, Axis axis) { return axis == Axis::Row ? s.height : s.width; }

// The natural size of a node along both axes, ignoring flex growth.
Size natural_size(const LayoutNode& node, Size available, LayoutContext& ctx) {
  // Stays zero when neither length is Content, since content_size is then skipped and Fixed and
  // Flex never read it.
  Size result;
  const bool needs_content =
      node.width.kind == Length::Kind::Content || node.height.kind == Length::Kind::Content;
  if (needs_content) result = content_size(node, available, ctx);
  auto pick = [](const Length& l, double content) {
    switch (l.kind) {
      case Length::Kind::Fixed: return clamp_len(l.value, l);
      case Length::Kind::Content: return clamp_len(content, l);
      // A flexible length asks only for its minimum here; growth is handed out later from the free
      // space in layout_children.
      case Length::Kind::Flex: return l.min;
    }
    return 0.0;
  };
  return {pick(node.width, result.width), pick(node.height, result.height)};
}

}  // namespace

// A childless node asks its widget, or takes only its padding when it has none. Otherwise flowing
// children's natural main lengths are summed with the gaps between them, the cross is their
// largest, and padding is added: a column of 20 and 30 with gap 8 and padding 4 all round measures
// 66 tall.
Size content_size(const LayoutNode& node, Size available, LayoutContext& ctx) {
  if (node.children.empty()) {
    if (node.widget != nullptr) return node.widget->measure(available, ctx);
    return {node.padding.left + node.padding.right, node.padding.top + node.padding.bottom};
  }
  // A scroll box always stacks as a column, matching layout_children.
  const Axis axis = node.scroll ? Axis::Column : node.axis;
  // Held at zero so padding wider than the space never offers children a negative size.
  const Size inner{std::max(0.0, available.width - node.padding.left - node.padding.right),
                   std::max(0.0, available.height - node.padding.top - node.padding.bottom)};
  double main = 0;
  double cross = 0;
  std::size_t flowing = 0;
  for (const auto& child : node.children) {
    // Overlays add neither size nor a gap.
    if (child.overlay) continue;
    ++flowing;
    Size s = natural_size(child, inner, ctx);
    main += main_of(s, axis);
    cross = std::max(cross, cross_of(s, axis));
  }
  if (flowing > 1) main += node.gap * static_cast<double>(flowing - 1);
  Size r = axis == Axis::Row ? Size{main, cross} : Size{cross, main};
  r.width += node.padding.left + node.padding.right;
  r.height += node.padding.top + node.padding.bottom;
  return r;
}

namespace {

void layout_children(LayoutNode& node, LayoutContext& ctx) {
  if (node.children.empty()) return;
  Rect inner = node.frame.inset(node.padding);
  const Axis axis = node.scroll ? Axis::Column : node.axis;

  // The content is measured at the box's width with unbounded height, then its padding is taken
  // off again.
  if (node.scroll) {
    // The content is as tall as it asks to be, never shorter than the box.
    double content = content_size(node, {node.frame.width, std::numeric_limits<double>::infinity()}, ctx).height -
                     node.padding.top - node.padding.bottom;
    node.content_height = std::max(0.0, content);
    // Example: content 900 in an inner box 600 tall gives a range of 300, so an offset of 450
    // becomes 300; a non-finite offset restarts at 0.
    const double range = std::max(0.0, node.content_height - inner.height);
    node.scroll_offset = std::clamp(std::isfinite(node.scroll_offset) ? node.scroll_offset : 0.0, 0.0, range);
    // The inner box moves up by the offset and grows to the content height, so children lay out
    // over the whole content and the top part falls above the frame.
    inner = Rect{inner.x, inner.y - node.scroll_offset, inner.width, std::max(inner.height, node.content_height)};
  }

  const double inner_main = axis == Axis::Row ? inner.width : inner.height;
  const double inner_cross = axis == Axis::Row ? inner.height : inner.width;

  std::vector<LayoutNode*> flow;
  // Overlays are placed as they are met, before the flow: a Flex main length spans the inner main
  // axis, others keep their natural length, and the cross always spans the inner box.
  for (LayoutNode& c : node.children) {
    if (!c.overlay) {
      flow.push_back(&c);
      continue;
    }
    const Size avail{inner.width, inner.height};
    const Size nat = natural_size(c, avail, ctx);
    const double main = main_len(c, axis).kind == Length::Kind::Flex ? inner_main : main_of(nat, axis);
    c.frame = axis == Axis::Row
                  ? Rect{inner.x + c.overlay_offset.x, inner.y + c.overlay_offset.y, main, inner_cross}
                  : Rect{inner.x + c.overlay_offset.x, inner.y + c.overlay_offset.y, inner_cross, main};
    layout_children(c, ctx);
  }
  const std::size_t n = flow.size();
  if (n == 0) return;

  std::vector<double> mains(n), crosses(n);
  std::vector<bool> flexing(n, false);
  // Space used starts with the n − 1 gaps; natural main lengths are added below.
  double used = node.gap * static_cast<double>(n - 1);
  double weights = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const LayoutNode& c = *flow[i];
    const Size avail = axis == Axis::Row ? Size{inner_main, inner_cross} : Size{inner_cross, inner_main};
    const Size nat = natural_size(c, avail, ctx);
    mains[i] = main_of(nat, axis);
    crosses[i] = cross_of(nat, axis);
    used += mains[i];
    // Only a Flex length with positive weight grows; weight 0 keeps its minimum.
    if (main_len(c, axis).kind == Length::Kind::Flex && main_len(c, axis).value > 0) {
      flexing[i] = true;
      weights += main_len(c, axis).value;
    }
  }

  // Share the free space among flexible children by weight; a child that reaches its maximum
  // keeps it and the rest is shared again among the others.
  double free = inner_main - used;
  // Each round gives every still-flexing child free × weight / weights, capped at its max; capped
  // children drop out and what they could not take is shared again. Example: free 300, A weight 1
  // max 50, B weight 2: A gets 50 and drops out, B gets 200; 50 is left and goes to B, ending at
  // 250. The 1e-9 floor stops rounds over rounding residue.
  while (free > 1e-9 && weights > 0) {
    double handed = 0;
    double next_weights = 0;
    bool clamped = false;
    for (std::size_t i = 0; i < n; ++i) {
      if (!flexing[i]) continue;
      const Length& l = main_len(*flow[i], axis);
      const double want = mains[i] + free * l.value / weights;
      const double got = std::min(want, l.max);
      handed += got - mains[i];
      mains[i] = got;
      if (got < want) {
        flexing[i] = false;
        clamped = true;
      } else {
        next_weights += l.value;
      }
    }
    free -= handed;
    weights = next_weights;
    if (!clamped) break;
  }
  // Recomputed from the final lengths; an overflow counts as 0, so justify never moves children
  // backwards and they run past the end instead.
  free = std::max(0.0, inner_main - node.gap * static_cast<double>(n - 1) -
                           [&] { double s = 0; for (double m : mains) s += m; return s; }());

  double cursor = 0;
  double spacing = node.gap;
  // Justify uses only what flex left over, so it has no effect once flexible children took it all;
  // SpaceBetween with one child keeps it at the start.
  switch (node.justify) {
    case Justify::Start: break;
    case Justify::Center: cursor = free / 2; break;
    case Justify::End: cursor = free; break;
    case Justify::SpaceBetween:
      if (n > 1) spacing += free / static_cast<double>(n - 1);
      break;
  }

  for (std::size_t i = 0; i < n; ++i) {
    LayoutNode& c = *flow[i];
    const Length& cl = cross_len(c, axis);
    double cross = crosses[i];
    // A Flex cross fills the inner cross; a Content cross fills it only under Stretch; a Fixed
    // cross keeps its clamped natural size.
    if (cl.kind == Length::Kind::Flex ||
        (cl.kind == Length::Kind::Content && node.align == Align::Stretch))
      cross = clamp_len(inner_cross, cl);
    double cross_pos = 0;
    switch (node.align) {
      case Align::Start: case Align::Stretch: break;
      // A child wider than the inner cross gets a negative offset and overflows evenly on both
      // sides.
      case Align::Center: cross_pos = (inner_cross - cross) / 2; break;
      case Align::End: cross_pos = inner_cross - cross; break;
    }
    if (axis == Axis::Row)
      c.frame = Rect{inner.x + cursor, inner.y + cross_pos, mains[i], cross};
    else
      c.frame = Rect{inner.x + cross_pos, inner.y + cursor, cross, mains[i]};
    // The child's frame is set before recursing because its own children are laid out inside it.
    cursor += mains[i] + spacing;
    layout_children(c, ctx);
  }
}

}  // namespace

// A Flex root fills the available space (clamped); Fixed and Content roots take their natural
// size; the root always sits at the area's top-left corner.
void compute_layout(LayoutNode& root, Rect available, LayoutContext& ctx) {
  const Size nat = natural_size(root, {available.width, available.height}, ctx);
  auto own = [](const Length& l, double natural, double space) {
    return l.kind == Length::Kind::Flex ? clamp_len(space, l) : natural;
  };
  root.frame = Rect{available.x, available.y, own(root.width, nat.width, available.width),
                    own(root.height, nat.height, available.height)};
  layout_children(root, ctx);
}

}  // namespace vemo_ui

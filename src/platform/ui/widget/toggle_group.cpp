/*
 * Implements a segmented single-choice control. build_layout measures each label into m_widths;
 * measuring, drawing, hit testing and accessibility bounds all derive segment edges from those
 * widths scaled to the current box, so they rely on a prior layout pass. User choices (a click,
 * arrow keys or the accessibility activate action) go through choose, which records the index for
 * take_changed and, when an id is set, queues a control invocation. set_selected changes the index
 * without reporting.
 */
#include "platform/ui/widget/toggle_group.hpp"

#include <cmath>

#include "platform/ui/painter.hpp"
#include "platform/ui/theme.hpp"

namespace vemo_ui::widget::toggle_group {
namespace {
// Lengths for text of the default size; they grow with larger text.
constexpr double kPadX = 12;
// Gap between the outer box and the segment highlights.
constexpr double kInset = 3;
constexpr double kHeight = 32;
}  // namespace

// The selected index is clamped into range: 5 with three labels becomes 2, and with no labels it
// is 0.
ToggleGroup::ToggleGroup(std::vector<std::string> labels, std::size_t selected)
    : m_labels(std::move(labels)), m_selected(m_labels.empty() ? 0 : std::min(selected, m_labels.size() - 1)) {}

void ToggleGroup::set_selected(std::size_t index) {
  // Out-of-range and unchanged indexes are ignored.
  if (index >= m_labels.size() || index == m_selected) return;
  m_selected = index;
  request_redraw();
}

void ToggleGroup::choose(std::size_t index) {
  // The same checks run here, so choosing the current segment reports no change.
  if (index >= m_labels.size() || index == m_selected) return;
  set_selected(index);
  m_changed = index;
  // Without an id, no invocation is queued, but take_changed still reports the change.
  if (!m_id.empty()) m_pending = ControlInvocation{m_id, std::to_string(index)};
}

LayoutNode ToggleGroup::build_layout(LayoutContext& ctx) {
  // Widths are rebuilt on each layout from the Medium-weight label plus padding on both sides: a
  // 40.3 px label at scale 1 gives 41 + 24 = 65.
  m_widths.clear();
  for (const auto& l : m_labels)
    m_widths.push_back(std::ceil(ctx.text.measure(l, TextStyle{.size = ctx.theme.body_size(), .weight = FontWeight::Medium}).width) +
                       2 * kPadX * ctx.theme.text_length_scale());
  return LayoutNode::leaf(this, Length::content(), Length::fixed(kHeight * ctx.theme.text_length_scale()));
}

Size ToggleGroup::measure(Size, LayoutContext& ctx) {
  // The natural width is the sum of the label widths plus the inset on both sides; segment_edges
  // later spreads whatever width the box actually gets.
  double w = 2 * kInset;
  for (double s : m_widths) w += s;
  return {w, kHeight * ctx.theme.text_length_scale()};
}

std::vector<Rect> ToggleGroup::segment_rects() const {
  std::vector<Rect> out;
  const auto edges = segment_edges();
  // n labels give n+1 edges and so n rects, each inset vertically by kInset.
  for (std::size_t i = 0; i + 1 < edges.size(); ++i)
    out.push_back({edges[i], m_bounds.y + kInset, edges[i + 1] - edges[i], m_bounds.height - 2 * kInset});
  return out;
}

std::vector<double> ToggleGroup::segment_edges() const {
  // Segments share the width in proportion to their labels.
  double total = 0;
  for (double w : m_widths) total += w;
  std::vector<double> edges{m_bounds.x + kInset};
  // The inner width never goes negative, so a box narrower than twice the inset yields zero-width
  // segments.
  const double inner = std::max(0.0, m_bounds.width - 2 * kInset);
  for (std::size_t i = 0; i < m_labels.size(); ++i) {
    // Each segment takes its share of the inner width: widths 60 and 40 in an inner width of 200
    // give segments of 120 and 80. With no widths measured yet, every segment gets an equal share.
    const double share = total > 0 && i < m_widths.size() ? m_widths[i] / total
                                                          : 1.0 / static_cast<double>(m_labels.size());
    edges.push_back(edges.back() + inner * share);
  }
  return edges;
}

std::optional<std::size_t> ToggleGroup::segment_at(Point p) const {
  if (!m_bounds.contains(p)) return std::nullopt;
  const auto edges = segment_edges();
  // The ranges are half-open, so a point on a shared edge belongs to the right-hand segment; a
  // point left or right of all edges gives nullopt.
  for (std::size_t i = 0; i + 1 < edges.size(); ++i)
    if (p.x >= edges[i] && p.x < edges[i + 1]) return i;
  return std::nullopt;
}

void ToggleGroup::draw(Painter& painter) {
  const auto& theme = painter.theme();
  const auto& c = theme.colors;
  const double radius = std::min(m_bounds.height / 2, theme.radii.control);
  painter.fill_rounded(m_bounds, radius, Colors::lift(c.surface, 0.35));
  const auto segments = segment_rects();
  const TextStyle style{.size = theme.body_size(), .weight = FontWeight::Medium};
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const Rect& seg = segments[i];
    // The selected segment keeps the accent fill even when hovered; the hover fill applies only to
    // the others.
    const bool on = i == m_selected;
    if (on) painter.fill_rounded(seg, radius - kInset / 2, c.accent);
    else if (m_hover == i) painter.fill_rounded(seg, radius - kInset / 2, Colors::lift(c.surface, 0.72));
    const TextMetrics m = painter.measure_text(m_labels[i], style);
    // The label is centred in its segment and clipped to the segment width when it does not fit.
    painter.draw_text_clipped(m_labels[i], {seg.x + (seg.width - m.width) / 2, seg.y + (seg.height - m.height) / 2}, style,
                              on ? c.selection_foreground : c.text, seg.width);
  }
  if (m_focused) painter.stroke_rounded(m_bounds.inset(1, 1), radius, c.focus, 2);
}

EventResult ToggleGroup::handle_event(const Event& event, EventContext&) {
  if (const auto* p = std::get_if<PointerEvent>(&event)) {
    const auto seg = segment_at(p->position);
    // Hover is updated on every pointer event, with a redraw only when the segment under the
    // pointer changes.
    if (seg != m_hover) {
      m_hover = seg;
      request_redraw();
    }
    if (p->action == PointerAction::Press && seg) {
      // A press on a segment is consumed with any button, but only Primary selects.
      if (p->button == PointerButton::Primary) choose(*seg);
      return EventResult::Handled;
    }
    return EventResult::Ignored;
  }
  if (std::holds_alternative<PointerLeaveEvent>(event)) {
    m_hover.reset();
    request_redraw();
    // Leaving clears the hover but still returns Ignored.
    return EventResult::Ignored;
  }
  if (!m_focused || m_labels.empty()) return EventResult::Ignored;
  // No wrapping: Left on the first segment and Right on the last change nothing but still consume
  // the key.
  if (is_key(event, "ArrowLeft")) {
    if (m_selected > 0) choose(m_selected - 1);
    return EventResult::Handled;
  }
  if (is_key(event, "ArrowRight")) {
    choose(std::min(m_selected + 1, m_labels.size() - 1));
    return EventResult::Handled;
  }
  return EventResult::Ignored;
}

std::optional<AccessNode> ToggleGroup::accessibility() const {
  std::vector<AccessNode> tabs;
  const auto edges = segment_edges();
  // Each tab's id is the group id, a colon and the index, such as "view:1";
  // perform_semantic_action parses the same form.
  for (std::size_t i = 0; i < m_labels.size(); ++i)
    tabs.push_back(AccessNode(m_id + ":" + std::to_string(i), AccessRole::Tab, m_labels[i])
                       .with_bounds({edges[i], m_bounds.y, edges[i + 1] - edges[i], m_bounds.height})
                       .with_state(AccessState::Selected, i == m_selected)
                       .with_action("activate"));
  return AccessNode(m_id, AccessRole::TabList)
      .with_bounds(m_bounds)
      .with_state(AccessState::Focusable)
      .with_state(AccessState::Focused, m_focused)
      .with_children(std::move(tabs));
}

bool ToggleGroup::perform_semantic_action(std::string_view node_id, std::string_view action) {
  const std::string prefix = m_id + ":";
  // An empty group id rejects every action.
  if (m_id.empty() || node_id.substr(0, prefix.size()) != prefix) return false;
  if (action != "activate" && action != "default") return false;
  const std::string rest(node_id.substr(prefix.size()));
  // The rest must equal an index as written by std::to_string, so "01" or an index past the last
  // label does not match.
  for (std::size_t i = 0; i < m_labels.size(); ++i)
    if (rest == std::to_string(i)) {
      choose(i);
      return true;
    }
  return false;
}

// Each queued invocation is handed out once.
std::optional<ControlInvocation> ToggleGroup::take_control_invocation() { return std::exchange(m_pending, std::nullopt); }

}  // namespace vemo_ui::widget::toggle_group

#include "platform/ui/widget/scrollable.hpp"

#include <algorithm>
#include <cmath>

#include "platform/ui/painter.hpp"
#include "platform/ui/theme.hpp"

namespace vemo_ui::widget::scrollable {

Scrollable::Scrollable() : m_offset(std::make_shared<double>(0)) {}

Scrollable& Scrollable::with_child(std::unique_ptr<Widget> child) {
  m_child = std::move(child);
  return *this;
}

Scrollable& Scrollable::with_persisted_offset(std::shared_ptr<double> cell) {
  if (cell) m_offset = std::move(cell);
  return *this;
}

double Scrollable::max_offset() const { return std::max(0.0, m_content_height - m_bounds.height); }

void Scrollable::set_offset(double offset) {
  const double clamped = std::clamp(std::isfinite(offset) ? offset : 0.0, 0.0, max_offset());
  if (clamped == *m_offset) return;
  *m_offset = clamped;
  request_redraw();
}

void Scrollable::reveal(Rect r) {
  // In content coordinates the rectangle starts at `top`.
  const double top = r.y - m_bounds.y + *m_offset;
  if (r.height >= m_bounds.height) {
    set_offset(top);
    return;
  }
  set_offset(std::clamp(*m_offset, top + r.height - m_bounds.height, top));
}

LayoutNode Scrollable::build_layout(LayoutContext& ctx) {
  LayoutNode node = LayoutNode::column(this);
  node.scroll = true;
  node.scroll_offset = *m_offset;
  if (m_child) {
    LayoutNode child = m_child->build_layout(ctx);
    // Along the scrolling axis the child is as tall as its content.
    if (child.height.kind == Length::Kind::Flex) child.height = Length::content();
    node.children.push_back(std::move(child));
  }
  return node;
}

void Scrollable::apply_layout(const LayoutNode& node) {
  m_content_height = node.content_height;
  *m_offset = node.scroll_offset;
  Widget::apply_layout(node);
}

void Scrollable::draw(Painter& painter) {
  if (!m_child) return;
  painter.push_clip(m_bounds);
  painter.draw_child(*m_child);
  painter.pop_clip();
  if (m_content_height > m_bounds.height + 0.5) {
    const double track = m_bounds.height - 8;
    const double thumb = std::max(24.0, track * m_bounds.height / m_content_height);
    const double y = m_bounds.y + 4 + (track - thumb) * (*m_offset / max_offset());
    painter.fill_rounded({m_bounds.right() - 7, y, 4, thumb}, 2, painter.theme().colors.secondary_text.faded(0.45));
  }
}

EventResult Scrollable::handle_event(const Event& event, EventContext& ctx) {
  if (!m_child) return EventResult::Ignored;
  Point position;
  bool positional = false;
  if (const auto* p = std::get_if<PointerEvent>(&event)) position = p->position, positional = true;
  if (const auto* w = std::get_if<WheelEvent>(&event)) position = w->position, positional = true;
  // Pointer events reach the child only inside the visible area (or while it holds the
  // pointer): rows scrolled out of sight lie under other widgets and must not take their
  // clicks.
  const bool inside = !positional || m_bounds.contains(position);
  if (positional) {
    // Leaving the visible area counts as leaving the child, so that hover states end.
    if (m_pointer_inside && !inside && !m_child->wants_pointer_capture()) m_child->handle_event(PointerLeaveEvent{}, ctx);
    m_pointer_inside = inside;
  } else if (std::holds_alternative<PointerLeaveEvent>(event)) {
    m_pointer_inside = false;
  }
  if (inside || m_child->wants_pointer_capture()) {
    if (m_child->handle_event(event, ctx) == EventResult::Handled) return EventResult::Handled;
  }
  if (const auto* w = std::get_if<WheelEvent>(&event); w && inside) {
    if (w->dy == 0) return EventResult::Ignored;
    set_offset(*m_offset + w->dy * kWheelStep);
    return EventResult::Handled;
  }
  if (positional) return EventResult::Ignored;
  const double page = std::max(kWheelStep, m_bounds.height - kWheelStep);
  if (is_key(event, "PageDown")) { set_offset(*m_offset + page); return EventResult::Handled; }
  if (is_key(event, "PageUp")) { set_offset(*m_offset - page); return EventResult::Handled; }
  if (is_key(event, "Home")) { set_offset(0); return EventResult::Handled; }
  if (is_key(event, "End")) { set_offset(max_offset()); return EventResult::Handled; }
  return EventResult::Ignored;
}

std::vector<Widget*> Scrollable::children_mut() {
  if (!m_child) return {};
  return {m_child.get()};
}

std::optional<AccessNode> Scrollable::accessibility() const {
  std::vector<AccessNode> kids;
  if (m_child)
    if (auto n = m_child->accessibility()) kids.push_back(std::move(*n));
  return AccessNode({}, AccessRole::ScrollArea).with_bounds(m_bounds).with_children(std::move(kids));
}

}  // namespace vemo_ui::widget::scrollable

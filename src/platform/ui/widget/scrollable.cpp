/*
 * A vertical scroll area that keeps its offset in a shared cell, shows a scroll bar with drag and
 * trough paging, and routes input between the bar, the child and its own scrolling. Layout
 * publishes the content height and writes back the clamped offset, and `scrollbar` derives the
 * bar's geometry from these and the bounds; drawing, hit testing, dragging and the accessible
 * value all use that geometry. Trough paging is a timed repeat: a press schedules it,
 * `next_wake_up` reports when it is due, and `sync` performs it. Bar gestures hold pointer capture
 * until a primary release or a loss of focus ends them.
 */
#include "platform/ui/widget/scrollable.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/ui/painter.hpp"
#include "platform/ui/theme.hpp"

namespace vemo_ui::widget::scrollable {

// Until the owner passes a cell, the offset lives in a cell of its own, starting at 0.
Scrollable::Scrollable() : m_offset(std::make_shared<double>(0)) {}

Scrollable& Scrollable::with_child(std::unique_ptr<Widget> child) {
  m_child = std::move(child);
  return *this;
}

Scrollable& Scrollable::with_persisted_offset(std::shared_ptr<double> cell) {
  // A null cell is ignored and the current one kept.
  if (cell) m_offset = std::move(cell);
  return *this;
}

// Example: content 1000 tall in a 400-tall area gives 600; content that fits gives 0.
double Scrollable::max_offset() const { return std::max(0.0, m_content_height - m_bounds.height); }

void Scrollable::set_offset(double offset) {
  // Non-finite offsets become 0. The range comes from the last layout, and an unchanged value asks
  // for no redraw.
  const double clamped = std::clamp(std::isfinite(offset) ? offset : 0.0, 0.0, max_offset());
  if (clamped == *m_offset) return;
  *m_offset = clamped;
  request_redraw();
}

Scrollable& Scrollable::with_end_room(double height) {
  set_end_room(height);
  return *this;
}

Scrollable& Scrollable::with_scrollbar_id(std::string id) {
  m_scrollbar_id = std::move(id);
  return *this;
}

void Scrollable::set_end_room(double height) {
  // Negative and non-finite heights both become 0.
  const double room = std::isfinite(height) ? std::max(0.0, height) : 0.0;
  if (room == m_end_room) return;
  m_end_room = room;
  request_redraw();
}

void Scrollable::reveal(Rect r) {
  // When the rectangle's bottom plus the end room passes the child's end, the rectangle grows down
  // to the child's end plus the end room.
  if (m_end_room > 0 && m_child && r.bottom() + m_end_room > m_child->bounds().bottom())
    r.height = std::max(r.height, m_child->bounds().bottom() + m_end_room - r.y);
  // In content coordinates the rectangle starts at `top`.
  const double top = r.y - m_bounds.y + *m_offset;
  if (r.height >= m_bounds.height) {
    set_offset(top);
    return;
  }
  // Example: area at y 100, height 400, offset 200; a 50-tall rectangle at y 600 has top 700 and
  // needs offset 350, while one at y 300 (top 400) is already visible and the offset stays 200.
  set_offset(std::clamp(*m_offset, top + r.height - m_bounds.height, top));
}

namespace {
// The track runs this far inside the area's top and bottom.
constexpr double kTrackInset = 4;
constexpr double kMinThumb = 24;
}  // namespace

std::optional<Scrollable::ScrollBar> Scrollable::scrollbar() const {
  // No bar without a child, while the content fits (with half a pixel of slack), or while the area
  // is too short for the two track insets.
  if (!m_child || m_content_height <= m_bounds.height + 0.5 || m_bounds.height <= 2 * kTrackInset) return std::nullopt;
  const double track = m_bounds.height - 2 * kTrackInset;
  // The thumb is proportional to the visible fraction: height 400 and content 1000 give a track of
  // 392 and a thumb of 156.8, never below kMinThumb nor above the track.
  const double thumb = std::min(track, std::max(kMinThumb, track * m_bounds.height / m_content_height));
  const double range = max_offset();
  const double fraction = range > 0 ? std::clamp(*m_offset / range, 0.0, 1.0) : 0.0;
  const Rect bounds{m_bounds.right() - kBarHitWidth, m_bounds.y, kBarHitWidth, m_bounds.height};
  // With offset 300 of 600 the fraction is 0.5, so the thumb's top sits 4 + 117.6 below the area's
  // top.
  return ScrollBar{bounds, {bounds.x, m_bounds.y + kTrackInset + (track - thumb) * fraction, kBarHitWidth, thumb}};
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
    // The end room is a widgetless leaf, 1 wide, that only lengthens the content.
    if (m_end_room > 0) node.children.push_back(LayoutNode::leaf(nullptr, Length::fixed(1), Length::fixed(m_end_room)));
  }
  return node;
}

void Scrollable::apply_layout(const LayoutNode& node) {
  m_content_height = node.content_height;
  *m_offset = node.scroll_offset;
  Widget::apply_layout(node);
}

void Scrollable::sync(FrameContext& ctx) {
  if (!m_paging || ctx.now < m_paging->due) return;
  // The next repeat is scheduled before the checks, so repeats keep their pace even when the bar
  // is gone or the thumb has already reached the pointer.
  m_paging->due = ctx.now + kRepeatInterval;
  const auto bar = scrollbar();
  if (!bar) return;
  // Once the thumb has reached the pointer the repeat waits: the pointer may move on.
  const bool reached = m_paging->direction < 0 ? m_pointer_y >= bar->thumb.y : m_pointer_y < bar->thumb.bottom();
  if (!reached) page(m_paging->direction);
}

void Scrollable::draw(Painter& painter) {
  if (!m_child) return;
  painter.push_clip(m_bounds);
  painter.draw_child(*m_child);
  painter.pop_clip();
  const auto bar = scrollbar();
  if (!bar) return;
  const Color ink = painter.theme().colors.secondary_text;
  const bool active = m_thumb_grab || m_paging;
  // At rest a thin thumb; under the pointer a wider one over a faint trough; held, stronger.
  if (active || m_bar_hover) {
    // Hover and drag draw a 9-wide trough and a 7-wide thumb within the 12-pixel hit area; at rest
    // the thumb is 4 wide, 3 in from the right edge.
    const Rect trough{bar->bounds.right() - 11, bar->bounds.y + 2, 9, bar->bounds.height - 4};
    painter.fill_rounded(trough, 4.5, ink.faded(0.12));
    const Rect thumb{bar->bounds.right() - 10, bar->thumb.y, 7, bar->thumb.height};
    painter.fill_rounded(thumb, 3.5, ink.faded(active ? 0.95 : 0.7));
  } else {
    painter.fill_rounded({bar->bounds.right() - 7, bar->thumb.y, 4, bar->thumb.height}, 2, ink.faded(0.45));
  }
}

// A page here is the whole visible height, unlike the keyboard page, which keeps one wheel step of
// overlap.
void Scrollable::page(int direction) { set_offset(*m_offset + direction * m_bounds.height); }

void Scrollable::drag_thumb_to(double pointer_y) {
  const auto bar = scrollbar();
  if (!bar || !m_thumb_grab) return;
  // Travel is how far the thumb's top can move. Example: track 392, thumb 156.8 gives 235.2; a top
  // of 117.6 down that travel maps to offset 300 of 600.
  const double travel = bar->bounds.height - 2 * kTrackInset - bar->thumb.height;
  if (travel <= 0) return;
  const double top = pointer_y - *m_thumb_grab - (bar->bounds.y + kTrackInset);
  set_offset(top / travel * max_offset());
}

void Scrollable::end_bar_gesture() {
  // Redraws only when a gesture was active, since its end changes how the bar is drawn.
  if (m_thumb_grab || m_paging) request_redraw();
  m_thumb_grab.reset();
  m_paging.reset();
}

void Scrollable::set_bar_hover(bool hover) {
  if (hover == m_bar_hover) return;
  m_bar_hover = hover;
  request_redraw();
}

void Scrollable::leave_child(EventContext& ctx) {
  // The child gets at most one leave event until the pointer comes back inside.
  if (m_pointer_inside) m_child->handle_event(PointerLeaveEvent{}, ctx);
  m_pointer_inside = false;
}

// Returns a result when the bar takes the event, or nullopt to pass it on to the ordinary routing
// in `handle_event`.
std::optional<EventResult> Scrollable::bar_pointer_event(const PointerEvent& p, EventContext& ctx) {
  const auto bar = scrollbar();
  const bool over = bar && bar->bounds.contains(p.position);
  // A press that the child holds (a drag begun on a row) keeps the pointer over the bar too.
  const bool child_holds = m_child->wants_pointer_capture() && !m_thumb_grab && !m_paging;
  m_pointer_y = p.position.y;
  set_bar_hover(over && !child_holds);
  switch (p.action) {
    case PointerAction::Move:
      if (m_thumb_grab) {
        drag_thumb_to(p.position.y);
        return EventResult::Handled;
      }
      if (m_paging) return EventResult::Handled;
      // Moving onto the bar counts as leaving the child, so the child's hover states end.
      if (over && !child_holds) {
        leave_child(ctx);
        return EventResult::Handled;
      }
      return std::nullopt;
    case PointerAction::Press: {
      if (!over || child_holds) return std::nullopt;
      leave_child(ctx);
      // Non-primary presses on the bar are taken but start nothing.
      if (p.button != PointerButton::Primary) return EventResult::Handled;
      if (p.position.y >= bar->thumb.y && p.position.y < bar->thumb.bottom()) {
        // The grab point is kept so that `drag_thumb_to` holds that point of the thumb under the
        // pointer.
        m_thumb_grab = p.position.y - bar->thumb.y;
      } else {
        const int direction = p.position.y < bar->thumb.y ? -1 : 1;
        page(direction);
        // The first page happens at the press; repeats start from `sync` after kRepeatDelay.
        m_paging = Paging{direction, ctx.now + kRepeatDelay};
      }
      request_redraw();
      return EventResult::Handled;
    }
    case PointerAction::Release:
      // Only a primary release ends a gesture; without one the release goes to the child.
      if (p.button != PointerButton::Primary || (!m_thumb_grab && !m_paging)) return std::nullopt;
      end_bar_gesture();
      return EventResult::Handled;
  }
  return std::nullopt;
}

EventResult Scrollable::handle_event(const Event& event, EventContext& ctx) {
  if (!m_child) return EventResult::Ignored;
  if (const auto* p = std::get_if<PointerEvent>(&event)) {
    if (const auto taken = bar_pointer_event(*p, ctx)) return *taken;
  } else if (std::holds_alternative<PointerLeaveEvent>(event)) {
    set_bar_hover(false);
  } else if (const auto* focus = std::get_if<FocusEvent>(&event); focus && !focus->gained) {
    // A loss of focus ends any gesture, yet the event still reaches the child below.
    end_bar_gesture();
  }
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
    // A wheel event with no vertical movement is left to ancestors.
    if (w->dy == 0) return EventResult::Ignored;
    // Each unit of dy scrolls 48 pixels, downwards for positive dy.
    set_offset(*m_offset + w->dy * kWheelStep);
    return EventResult::Handled;
  }
  if (positional) return EventResult::Ignored;
  // Example: a 400-tall area pages 352; areas shorter than two steps still page one step.
  const double page = std::max(kWheelStep, m_bounds.height - kWheelStep);
  if (is_key(event, "PageDown")) { set_offset(*m_offset + page); return EventResult::Handled; }
  if (is_key(event, "PageUp")) { set_offset(*m_offset - page); return EventResult::Handled; }
  if (is_key(event, "Home")) { set_offset(0); return EventResult::Handled; }
  if (is_key(event, "End")) { set_offset(max_offset()); return EventResult::Handled; }
  return EventResult::Ignored;
}

CursorShape Scrollable::cursor_shape(Point position) const {
  // Over the bar, or while a bar gesture runs, the cursor stays the default whatever the child
  // would show.
  if (const auto bar = scrollbar(); m_thumb_grab || m_paging || (bar && bar->bounds.contains(position)))
    return CursorShape::Default;
  return Widget::cursor_shape(position);
}

bool Scrollable::wants_pointer_capture() const {
  // Capture during a gesture makes moves and the release beside the bar reach this widget.
  return m_thumb_grab || m_paging || Widget::wants_pointer_capture();
}

std::optional<Instant> Scrollable::next_wake_up() const {
  auto wake = Widget::next_wake_up();
  // The earlier of the child tree's wake-up and the next paging repeat.
  if (m_paging && (!wake || m_paging->due < *wake)) wake = m_paging->due;
  return wake;
}

std::vector<Widget*> Scrollable::children_mut() {
  if (!m_child) return {};
  return {m_child.get()};
}

std::optional<AccessNode> Scrollable::accessibility() const {
  std::vector<AccessNode> kids;
  if (m_child)
    if (auto n = m_child->accessibility()) kids.push_back(std::move(*n));
  if (auto bar = scrollbar_accessibility()) kids.push_back(std::move(*bar));
  return AccessNode({}, AccessRole::ScrollArea).with_bounds(m_bounds).with_children(std::move(kids));
}

std::optional<AccessNode> Scrollable::scrollbar_accessibility() const {
  const auto bar = scrollbar();
  if (!bar) return std::nullopt;
  const double range = max_offset();
  // Example: offset 300 of a 600 range reads 50.
  const long percent = std::lround(range > 0 ? 100 * *m_offset / range : 0);
  return AccessNode(m_scrollbar_id, AccessRole::ScrollBar)
      .with_bounds(bar->bounds)
      .with_optional_value(std::to_string(percent));
}

}  // namespace vemo_ui::widget::scrollable

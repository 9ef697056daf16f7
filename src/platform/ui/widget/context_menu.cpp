/*
 * Implements the pop-up menu: row measurement, frame placement, scrolling, input and drawing.
 * Opening runs fitted_row_height, then measure_rows, place_menu and fit_frame, and open_frame
 * stores the results and resets the state of the opening. The frame, m_row_height and the scroll
 * offset m_offset feed row_rect, which hit tests, reveal, drawing and accessibility bounds all go
 * through, so they agree on where a row is. Strip scrolling is started and stopped by track_strip
 * from pointer and wheel events and advanced by sync each frame from the elapsed time. A choice is
 * kept in m_chosen until take_chosen reads it.
 */
#include "platform/ui/widget/context_menu.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/ui/icons.hpp"
#include "platform/ui/painter.hpp"
#include "platform/ui/text_renderer.hpp"
#include "platform/ui/theme.hpp"

namespace vemo_ui::widget::context_menu {
namespace {
// Label padding and check column width, both scaled with the text. kInsetX, the rows' inset from
// the frame edges, is not scaled.
constexpr double kPadX = 12;
constexpr double kCheckColumn = 22;
constexpr double kInsetX = 5;
// Rows grow with larger text so that a scaled label never fills its row edge to edge (when
// the viewport has room for them).
double row_height_for(double text_size) { return std::max(ContextMenu::kRowHeight, std::ceil(text_size * 30 / 13)); }
// The check column and the label's padding grow the same way.
double length_scale_for(double text_size) { return std::max(1.0, text_size / 13); }
}  // namespace

// AnchorEdge::Right puts the menu's right edge at the anchor. Example with a 1280 × 800 viewport,
// a 220 × 300 menu and anchor (1200, 600): x = min(1200, 1060) = 1060; 600 + 300 exceeds 800, so y
// = 300 and the menu's bottom meets the anchor.
Point place_menu(Point anchor, Size size, Size viewport, AnchorEdge edge) {
  double x = edge == AnchorEdge::Right ? anchor.x - size.width : anchor.x;
  // The max is applied last, so a menu wider than the viewport starts at 0.
  x = std::max(0.0, std::min(x, viewport.width - size.width));
  double y = anchor.y;
  if (y + size.height > viewport.height) y = std::max(0.0, anchor.y - size.height);
  return {x, y};
}

// Rows are appended, so indexes of earlier rows stay stable until clear.
std::size_t ContextMenu::push(MenuRow row) {
  m_rows.push_back(std::move(row));
  return m_rows.size() - 1;
}

// Closing here drops the highlight, which could otherwise point at a removed row.
void ContextMenu::clear() {
  m_rows.clear();
  close();
}

// Example: viewport height 800, 30 rows and 2 separators at size 13 with a line of 22. generous =
// 30 and room = (800 − 12 − 18) / 30 ≈ 25.7, so the rows come out 25 high.
double ContextMenu::fitted_row_height(double text_size) const {
  const double generous = row_height_for(text_size);
  std::size_t rows = 0;
  double separators = 0;
  for (const auto& r : m_rows) {
    if (r.kind == MenuRow::Kind::Separator) separators += kSeparatorHeight;
    else ++rows;
  }
  // Generous rows are used when there are no non-separator rows or the viewport height is not
  // positive; the negated test also catches NaN.
  if (rows == 0 || !(m_viewport.height > 0)) return generous;
  const double room = (m_viewport.height - 2 * kPadY - separators) / static_cast<double>(rows);
  const double line = std::ceil(TextRenderer::shared().measure("Ag", TextStyle{.size = text_size}).height) + 2 * 3;
  // The lower bound is min(line, generous), so it never exceeds the upper bound as std::clamp
  // requires. Large lines therefore still cap at the generous height.
  return std::clamp(std::floor(room), std::min(line, generous), generous);
}

Size ContextMenu::measure_rows(double text_size, double row_height) const {
  TextRenderer& text = TextRenderer::shared();
  double widest = 0;
  double height = 2 * kPadY;
  for (const auto& r : m_rows) {
    if (r.kind == MenuRow::Kind::Separator) {
      height += kSeparatorHeight;
      continue;
    }
    height += row_height;
    widest = std::max(widest, text.measure(r.label, TextStyle{.size = text_size}).width);
  }
  const double f = length_scale_for(text_size);
  // Example at size 13 (f = 1), widest label 150: ceil(150 + 24 + 22 + 10) = 206, above the 200
  // minimum.
  return {std::max(kMinWidth * f, std::ceil(widest + (2 * kPadX + kCheckColumn) * f + 2 * kInsetX)), height};
}

// Every opening starts unscrolled, with no highlight, no strip scroll and no pending choice. A
// choice not yet taken from an earlier opening is discarded. The caller sets m_content_height
// first.
void ContextMenu::open_frame(Rect frame, double text_size, double row_height) {
  m_text_size = text_size;
  m_row_height = row_height;
  m_frame = frame;
  m_offset = 0;
  m_pointer.reset();
  m_strip_scroll.reset();
  m_open = true;
  m_press_inside = false;
  m_highlight.reset();
  m_chosen.reset();
  request_redraw();
}

Rect ContextMenu::fit_frame(Point at, Size size) const {
  // The placement is kept unless the menu is taller than a positive viewport. Example: content 900
  // in an 800 viewport gives y = 8 and height 784, so max_scroll_offset becomes 116. x is always
  // kept.
  if (!(size.height > m_viewport.height) || !(m_viewport.height > 0)) return {at.x, at.y, size.width, size.height};
  // The margin shrinks to a quarter of very short viewports so the frame keeps half their height.
  const double margin = std::min(kScreenMargin, m_viewport.height / 4);
  return {at.x, margin, size.width, m_viewport.height - 2 * margin};
}

void ContextMenu::open_at(Point anchor, AnchorEdge edge, double text_size) {
  const double row = fitted_row_height(text_size);
  const Size size = measure_rows(text_size, row);
  const Point at = place_menu(anchor, size, m_viewport, edge);
  // Stored before the frame may be shortened, because max_scroll_offset compares the two.
  m_content_height = size.height;
  open_frame(fit_frame(at, size), text_size, row);
}

void ContextMenu::open_beside(Rect origin, double text_size) {
  const double row = fitted_row_height(text_size);
  const Size size = measure_rows(text_size, row);
  // The submenu goes left only when its full width would cross the viewport's right edge.
  const bool room_right = origin.right() + size.width <= m_viewport.width;
  // Raising the anchor by kPadY puts the submenu's first row level with the origin row. On the
  // left, AnchorEdge::Right makes its right edge meet the origin's left.
  const Point anchor{room_right ? origin.right() : origin.x, origin.y - kPadY};
  const Point at = place_menu(anchor, size, m_viewport, room_right ? AnchorEdge::Left : AnchorEdge::Right);
  m_content_height = size.height;
  open_frame(fit_frame(at, size), text_size, row);
}

// Closing twice does nothing. The offset and any choice are kept; the choice stays until
// take_chosen.
void ContextMenu::close() {
  if (!m_open) return;
  m_open = false;
  m_highlight.reset();
  m_strip_scroll.reset();
  request_redraw();
}

// Zero whenever the content fits the frame, so no strips or scrolling then.
double ContextMenu::max_scroll_offset() const { return std::max(0.0, m_content_height - m_frame.height); }

// Example: rows of 30 in a 784 frame give min(16, 196) = 16; rows of 48 give 24.
double ContextMenu::strip_height() const {
  // Half a row, so that it grows with the text, but never more than a quarter of the frame.
  return std::min(std::ceil(std::max(16.0, m_row_height / 2)), std::floor(m_frame.height / 4));
}

std::optional<Rect> ContextMenu::scroll_strip(Edge edge) const {
  // Less than half a pixel out of sight counts as shown.
  if (!m_open) return std::nullopt;
  const double h = strip_height();
  if (edge == Edge::Top) {
    // The top strip shows once the rows are scrolled down by more than half a pixel.
    if (!(m_offset > 0.5)) return std::nullopt;
    return Rect{m_frame.x, m_frame.y, m_frame.width, h};
  }
  // The bottom strip shows while more than half a pixel remains to scroll. A fitting menu has
  // offset and maximum both 0, so it shows neither strip.
  if (!(m_offset < max_scroll_offset() - 0.5)) return std::nullopt;
  return Rect{m_frame.x, m_frame.bottom() - h, m_frame.width, h};
}

// Rows between the strips: the strips cover row space rather than pushing rows aside.
Rect ContextMenu::visible_rows() const {
  double top = m_frame.y, bottom = m_frame.bottom();
  if (const auto strip = scroll_strip(Edge::Top)) top = strip->bottom();
  if (const auto strip = scroll_strip(Edge::Bottom)) bottom = strip->y;
  return {m_frame.x, top, m_frame.width, std::max(0.0, bottom - top)};
}

// Negative deltas scroll towards the top. A clamped delta that leaves the offset unchanged causes
// no redraw.
void ContextMenu::scroll_by(double delta) {
  const double offset = std::clamp(m_offset + delta, 0.0, max_scroll_offset());
  if (offset == m_offset) return;
  m_offset = offset;
  request_redraw();
}

void ContextMenu::reveal(std::size_t index) {
  // Nothing happens in a menu that fits, or for an index past the last row.
  if (!(max_scroll_offset() > 0) || index >= m_rows.size()) return;
  const Rect row = row_rect(index);
  const Rect seen = visible_rows();
  // The row's top in the rows' own coordinates, where the offset is measured. A row brought
  // in at an edge lands next to that edge's strip, unless the rows then reach their end and
  // the strip goes away.
  const double top = row.y - m_frame.y + m_offset;
  // Example: frame y 8, height 784, strip 16, offset 100 and a row 90 into the content (row.y =
  // −2). This calls scroll_by(90 − 16 − 100 = −26), so the row lands at y 24, right under the
  // strip.
  if (row.y < seen.y) scroll_by(top - strip_height() - m_offset);
  else if (row.bottom() > seen.bottom()) scroll_by(top + row.height + strip_height() - m_frame.height - m_offset);
}

// A pointer on a strip scrolls towards the rows hidden beyond it: −1 means up and +1 means down.
void ContextMenu::track_strip(Point p, Instant now) {
  int direction = 0;
  if (const auto strip = scroll_strip(Edge::Top); strip && strip->contains(p)) direction = -1;
  else if (const auto strip = scroll_strip(Edge::Bottom); strip && strip->contains(p)) direction = 1;
  if (direction == 0) {
    if (m_strip_scroll) request_redraw();
    m_strip_scroll.reset();
  } else if (!m_strip_scroll || m_strip_scroll->direction != direction) {
    m_strip_scroll = StripScroll{direction, now};
    request_redraw();
  }
}

// A pointer outside the frame leaves the highlight alone. Over a separator or a strip, item_at
// gives nothing and the highlight clears.
void ContextMenu::rehover() {
  if (!m_pointer || !m_frame.contains(*m_pointer)) return;
  const auto row = item_at(*m_pointer);
  if (row == m_highlight) return;
  m_highlight = row;
  request_redraw();
}

// Example: rows of 30 at 8 rows per second over 0.05 s scroll 12 px.
void ContextMenu::sync(FrameContext& ctx) {
  if (!m_open || !m_strip_scroll) return;
  const double seconds = std::chrono::duration<double>(ctx.now - m_strip_scroll->last).count();
  // A frame with no time elapsed since the last advance leaves everything as it is.
  if (!(seconds > 0)) return;
  // The timestamp moves before scrolling, so each stretch of time is counted once.
  m_strip_scroll->last = ctx.now;
  scroll_by(m_strip_scroll->direction * kStripRowsPerSecond * m_row_height * seconds);
  rehover();
  // At the end the strip is gone, and with it the scrolling.
  if (m_pointer) track_strip(*m_pointer, ctx.now);
  else if (!scroll_strip(m_strip_scroll->direction < 0 ? Edge::Top : Edge::Bottom)) m_strip_scroll.reset();
}

// The continuous frames stop as soon as sync or track_strip drops the strip scroll.
bool ContextMenu::needs_animation_frame() const { return m_open && m_strip_scroll.has_value(); }

// y sums the heights of the rows above the index, less the offset. An index past the end gets a
// row-high rect just below the last row.
Rect ContextMenu::row_rect(std::size_t index) const {
  double y = m_frame.y + kPadY - m_offset;
  for (std::size_t i = 0; i < index && i < m_rows.size(); ++i)
    y += m_rows[i].kind == MenuRow::Kind::Separator ? kSeparatorHeight : m_row_height;
  const double h = index < m_rows.size() && m_rows[index].kind == MenuRow::Kind::Separator ? kSeparatorHeight
                                                                                         : m_row_height;
  return {m_frame.x + kInsetX, y, m_frame.width - 2 * kInsetX, h};
}

// Row spans are half-open, so a point on a border belongs to the lower row.
std::optional<std::size_t> ContextMenu::item_at(Point p) const {
  // Rows under a strip or scrolled out of the frame are not there to be clicked.
  if (!m_open || !visible_rows().contains(p)) return std::nullopt;
  for (std::size_t i = 0; i < m_rows.size(); ++i) {
    const Rect r = row_rect(i);
    if (p.y >= r.y && p.y < r.bottom()) {
      // The first row whose span holds the point decides; a separator or disabled row there yields
      // nothing.
      if (m_rows[i].selectable()) return i;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// At most n steps, so a menu with nothing selectable leaves the highlight as it is.
void ContextMenu::move_highlight(int direction) {
  const std::size_t n = m_rows.size();
  if (n == 0) return;
  // With no highlight, the start is the last row going down and the first going up, so the first
  // step wraps to row 0 or row n − 1. Home and End rely on this.
  std::size_t i = m_highlight ? *m_highlight : (direction > 0 ? n - 1 : 0);
  for (std::size_t step = 0; step < n; ++step) {
    i = direction > 0 ? (i + 1) % n : (i + n - 1) % n;
    if (m_rows[i].selectable()) {
      m_highlight = i;
      reveal(i);
      request_redraw();
      return;
    }
  }
}

// Invalid or unselectable rows are ignored; a valid choice is recorded and closes the menu.
void ContextMenu::choose(std::size_t index) {
  if (index >= m_rows.size() || !m_rows[index].selectable()) return;
  m_chosen = index;
  close();
}

// The menu takes no space in the layout and draws as an overlay. Each layout pass records the
// viewport used for placement and scrolling.
LayoutNode ContextMenu::build_layout(LayoutContext& ctx) {
  m_viewport = ctx.viewport;
  return LayoutNode::leaf(this, Length::fixed(0), Length::fixed(0));
}

// A closed menu ignores everything, so input reaches the widgets beneath.
EventResult ContextMenu::handle_event(const Event& event, EventContext& ctx) {
  if (!m_open) return EventResult::Ignored;
  if (const auto* p = std::get_if<PointerEvent>(&event)) {
    m_pointer = p->position;
    const auto row = item_at(p->position);
    // Releases do not touch the strip scroll, so a press held on a strip keeps scrolling.
    if (p->action != PointerAction::Release) track_strip(p->position, ctx.now);
    if (p->action == PointerAction::Move) {
      // Moving onto a row highlights it, and moving inside the frame off any row clears the
      // highlight. Outside the frame the highlight stays, keeping a keyboard highlight alive.
      if (row != m_highlight && (row || m_frame.contains(p->position))) {
        m_highlight = row;
        request_redraw();
      }
      return EventResult::Handled;
    }
    if (p->action == PointerAction::Press) {
      // A press outside closes the menu and is consumed, so it does not also act on what lies
      // beneath.
      if (!m_frame.contains(p->position)) {
        close();
        return EventResult::Handled;
      }
      m_press_inside = true;
      return EventResult::Handled;
    }
    if (p->action == PointerAction::Release) {
      // A release without a press inside (the release of the press that opened the menu)
      // chooses nothing.
      if (m_press_inside && row) choose(*row);
      // Cleared on every release, so only a press made inside during this opening can choose.
      m_press_inside = false;
      return EventResult::Handled;
    }
  }
  // Example: dy = 1 with rows of 30 moves the rows 30 px. Wheel events outside the frame are still
  // consumed.
  if (const auto* w = std::get_if<WheelEvent>(&event)) {
    if (m_frame.contains(w->position)) {
      m_pointer = w->position;
      const double before = m_offset;
      scroll_by(w->dy * m_row_height);
      // The highlight and strip state are refreshed only when the rows actually moved.
      if (m_offset != before) {
        rehover();
        track_strip(w->position, ctx.now);
      }
    }
    return EventResult::Handled;
  }
  // Forgetting the pointer stops strip scrolling. Ignored lets other widgets see the leave.
  if (std::holds_alternative<PointerLeaveEvent>(event)) {
    m_pointer.reset();
    if (m_strip_scroll) request_redraw();
    m_strip_scroll.reset();
    return EventResult::Ignored;
  }
  if (const auto* k = std::get_if<KeyEvent>(&event)) {
    // Key releases are swallowed too, so none leaks to widgets beneath.
    if (k->state != KeyState::Pressed) return EventResult::Handled;
    if (is_key(event, "Escape")) close();
    else if (is_key(event, "ArrowDown")) move_highlight(1);
    else if (is_key(event, "ArrowUp")) move_highlight(-1);
    else if (is_key(event, "Home")) {
      m_highlight.reset();
      move_highlight(1);
    } else if (is_key(event, "End")) {
      m_highlight.reset();
      move_highlight(-1);
    } else if ((is_key(event, "Enter") || is_key(event, " ")) && m_highlight) choose(*m_highlight);
    // Every pressed key is consumed while open, including unbound ones.
    return EventResult::Handled;
  }
  // Typed text is swallowed so it cannot reach a focused field beneath the menu.
  if (std::holds_alternative<TextInputEvent>(event)) return EventResult::Handled;
  return EventResult::Ignored;
}

void ContextMenu::draw_overlay(Painter& painter) {
  if (!m_open) return;
  const auto& theme = painter.theme();
  const auto& c = theme.colors;
  // A soft shadow below the card.
  painter.fill_rounded({m_frame.x - 1, m_frame.y + 1, m_frame.width + 2, m_frame.height + 3}, theme.radii.menu + 1,
                       Color{0, 0, 0, 0.18});
  // The card is drawn over the shadow, which extends 1 px to each side and 4 px below it.
  painter.fill_rounded(m_frame, theme.radii.menu, Colors::lift(c.surface, 0.2));
  painter.stroke_rounded(m_frame.inset(0.5, 0.5), theme.radii.menu, c.border, 1);
  const TextStyle style{.size = m_text_size};
  const double f = length_scale_for(m_text_size);
  const bool scrolls = max_scroll_offset() > 0;
  const Rect seen = visible_rows();
  // Only a scrolling menu clips, so partly hidden rows are cut at the strips.
  if (scrolls) painter.push_clip(seen);
  for (std::size_t i = 0; i < m_rows.size(); ++i) {
    const MenuRow& row = m_rows[i];
    const Rect r = row_rect(i);
    // Rows wholly outside the visible band are skipped.
    if (r.bottom() <= seen.y || r.y >= seen.bottom()) continue;
    if (row.kind == MenuRow::Kind::Separator) {
      painter.hairline_h(r.x + 4, r.right() - 4, r.y + r.height / 2, Colors::hairline_on(c.surface));
      continue;
    }
    // A highlighted disabled row gets no selection fill.
    const bool hot = m_highlight == i && row.enabled;
    if (hot) painter.fill_rounded(r, theme.radii.control, c.selection);
    const Color fg = !row.enabled ? c.secondary_text.faded(0.6) : hot ? c.selection_foreground : c.text;
    if (row.kind == MenuRow::Kind::Check && row.checked)
      icons::draw_icon(painter, icons::Icon::badge(icons::SyncBadge::Local), {r.x + 6 * f, r.y + (r.height - 12 * f) / 2}, f,
                       fg);
    const TextMetrics m = painter.measure_text(row.label, style);
    // The label's offset is measured from the frame edge, so the row inset is taken back. Example
    // at f = 1: frame.x + 5 + 34 − 5 = frame.x + 34.
    const double x = r.x + (kCheckColumn + kPadX) * f - kInsetX;
    painter.draw_text_clipped(row.label, {x, r.y + (r.height - m.height) / 2}, style, fg, r.right() - x - 4);
  }
  if (!scrolls) return;
  painter.pop_clip();
  // The strips: a chevron pointing where the hidden rows are, stronger while it scrolls.
  for (const Edge edge : {Edge::Top, Edge::Bottom}) {
    const auto strip = scroll_strip(edge);
    if (!strip) continue;
    const int direction = edge == Edge::Top ? -1 : 1;
    const bool active = m_strip_scroll && m_strip_scroll->direction == direction;
    const Color ink = active ? c.text : c.secondary_text;
    // The sign of h turns the chevron up for the top strip and down for the bottom one. Example: a
    // 16 high strip gives w 6.4, h ±4 and a line width of 1.6.
    const double w = strip->height * 0.4, h = strip->height * 0.25 * direction;
    const Point mid = strip->center();
    const double width = std::max(1.5, strip->height / 10);
    painter.stroke_line({mid.x - w, mid.y - h / 2}, {mid.x, mid.y + h / 2}, ink, width);
    painter.stroke_line({mid.x, mid.y + h / 2}, {mid.x + w, mid.y - h / 2}, ink, width);
  }
}

// Ids are "menu_item:" plus the row index, the form perform_semantic_action parses. Only
// selectable rows offer "default".
std::optional<AccessNode> ContextMenu::accessibility() const {
  if (!m_open) return std::nullopt;
  std::vector<AccessNode> items;
  for (std::size_t i = 0; i < m_rows.size(); ++i) {
    const MenuRow& row = m_rows[i];
    const AccessRole role = row.kind == MenuRow::Kind::Separator ? AccessRole::Separator
                            : row.kind == MenuRow::Kind::Check   ? AccessRole::MenuItemCheckbox
                                                                 : AccessRole::MenuItem;
    AccessNode node = AccessNode("menu_item:" + std::to_string(i), role, row.label)
                          .with_bounds(row_rect(i))
                          .with_state(AccessState::Checked, row.kind == MenuRow::Kind::Check && row.checked)
                          .with_state(AccessState::Disabled, !row.enabled && row.kind != MenuRow::Kind::Separator)
                          .with_state(AccessState::Selected, m_highlight == i);
    if (row.selectable()) node.actions.push_back("default");
    items.push_back(std::move(node));
  }
  return AccessNode("menu", AccessRole::Menu).with_bounds(m_frame).with_children(std::move(items));
}

// The remainder must equal an index's decimal form exactly, so "menu_item:01" matches no row. A
// separator or disabled row is refused.
bool ContextMenu::perform_semantic_action(std::string_view node_id, std::string_view action) {
  constexpr std::string_view kPrefix = "menu_item:";
  if (!m_open || node_id.substr(0, kPrefix.size()) != kPrefix || (action != "default" && action != "activate"))
    return false;
  const std::string rest(node_id.substr(kPrefix.size()));
  for (std::size_t i = 0; i < m_rows.size(); ++i)
    if (rest == std::to_string(i) && m_rows[i].selectable()) {
      choose(i);
      return true;
    }
  return false;
}

}  // namespace vemo_ui::widget::context_menu

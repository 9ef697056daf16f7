/*
 * Wraps a path-kind text field with a completion list drawn as an overlay below or above it. The
 * owner reads take_dirty and then feeds set_completions for the current text. The widget tracks
 * editing, whether the list is open, the highlighted row and the first visible row; list_open
 * combines the first two with a non-empty list. Keys are examined before the field sees them, so
 * arrows, Escape, Tab and Enter steer the list, and the field's focus changes afterwards open or
 * end editing. Geometry uses the viewport and text length scale recorded in build_layout.
 */
#include "platform/ui/widget/autocomplete.hpp"

#include <algorithm>

#include "platform/ui/painter.hpp"
#include "platform/ui/theme.hpp"

namespace vemo_ui::widget::autocomplete {
namespace {
// Inner padding of the list box and the gap between field and list, in logical pixels; neither
// grows with the text scale.
constexpr double kListPad = 4;
constexpr double kListGap = 4;
}  // namespace

Autocomplete::Autocomplete() { m_input.with_kind(text_input::InputKind::Path); }

Autocomplete& Autocomplete::with_id(std::string id) {
  m_input.with_id(std::move(id));
  return *this;
}

Autocomplete& Autocomplete::with_placeholder(std::string text) {
  m_input.with_placeholder(std::move(text));
  return *this;
}

// Selecting all lets the first typed character replace the whole text.
void Autocomplete::begin_edit(std::string text) {
  m_input.set_text(std::move(text));
  m_input.select_all();
  m_input.set_focus(true);
  m_editing = true;
  m_list_open = true;
  m_highlight.reset();
  request_redraw();
}

void Autocomplete::close() {
  m_editing = false;
  m_list_open = false;
  m_highlight.reset();
  m_input.set_focus(false);
  request_redraw();
}

void Autocomplete::set_completions(std::vector<Completion> completions) {
  // An equal list returns early, so feeding the same completions every frame keeps the highlight
  // and the scroll position. A different list resets both and reopens the list.
  if (completions == m_completions) return;
  m_completions = std::move(completions);
  m_highlight.reset();
  m_first_visible = 0;
  m_list_open = true;
  request_redraw();
}

void Autocomplete::choose(std::size_t index) {
  // An out-of-range index is ignored.
  if (index >= m_completions.size()) return;
  m_input.set_text(m_completions[index].replacement);
  // The owner sees the chosen text as an edit and offers completions for it.
  m_input.mark_changed();
  m_highlight.reset();
  // The list stays closed until the owner supplies a different list through set_completions.
  m_list_open = false;
  request_redraw();
}

void Autocomplete::move_highlight(int delta) {
  const std::size_t n = m_completions.size();
  if (n == 0) return;
  // No wrap-around. With no highlight, down selects row 0 and up stays on the text. Up from row 0
  // returns to the text, and down stops at the last row. With 3 rows: none→0→1→2→2, then up
  // 2→1→0→none.
  if (!m_highlight) {
    if (delta > 0) m_highlight = 0;
  } else if (delta < 0) {
    if (*m_highlight == 0) m_highlight.reset();
    else --*m_highlight;
  } else {
    m_highlight = std::min(*m_highlight + 1, n - 1);
  }
  ensure_visible();
  request_redraw();
}

void Autocomplete::ensure_visible() {
  if (!m_highlight) {
    m_first_visible = 0;
    return;
  }
  // Scrolls just enough to show the highlight. With 8 visible rows starting at 0, highlighting row
  // 9 sets the first row to 9+1-8=2, showing rows 2 to 9. No highlight scrolls back to the top.
  if (*m_highlight < m_first_visible) m_first_visible = *m_highlight;
  if (*m_highlight >= m_first_visible + kVisibleRows) m_first_visible = *m_highlight + 1 - kVisibleRows;
}

Rect Autocomplete::list_rect() const {
  // At most kVisibleRows rows. For example, 3 completions at scale 1 give 3*28+2*4=92 pixels.
  const std::size_t rows = std::min(m_completions.size(), kVisibleRows);
  const double h = static_cast<double>(rows) * row_height() + 2 * kListPad;
  const Rect field = m_input.bounds();
  double y = field.bottom() + kListGap;
  // The list moves above the field only when a viewport is known, the list would run past its
  // bottom, and there is room above. Otherwise it stays below even if clipped.
  if (m_viewport.height > 0 && y + h > m_viewport.height && field.y - kListGap - h >= 0) y = field.y - kListGap - h;
  return {field.x, y, field.width, h};
}

std::optional<std::size_t> Autocomplete::row_at(Point p) const {
  if (!list_open()) return std::nullopt;
  const Rect r = list_rect();
  if (!r.contains(p)) return std::nullopt;
  // The offset is measured past the top padding, so the padding band hits no row. Rows are shifted
  // by the scroll; an offset of 60 with 28-pixel rows is row m_first_visible+2.
  const double offset = p.y - r.y - kListPad;
  if (offset < 0) return std::nullopt;
  const std::size_t row = m_first_visible + static_cast<std::size_t>(offset / row_height());
  // Rejects the bottom padding and any space below the last shown row.
  if (row >= m_completions.size() || row >= m_first_visible + kVisibleRows) return std::nullopt;
  return row;
}

LayoutNode Autocomplete::build_layout(LayoutContext& ctx) {
  // The viewport and length scale are kept for list_rect, row_height and draw_overlay, which run
  // outside layout.
  m_viewport = ctx.viewport;
  m_length_scale = ctx.theme.text_length_scale();
  LayoutNode node =
      LayoutNode::row(this).with_width(Length::flex(1, 60)).with_height(Length::fixed(32 * m_length_scale));
  node.children.push_back(m_input.build_layout(ctx));
  return node;
}

// Only the field draws in the tree pass. The list is drawn in draw_overlay, after the whole tree.
void Autocomplete::draw(Painter& painter) { painter.draw_child(m_input); }

void Autocomplete::draw_overlay(Painter& painter) {
  if (!list_open()) return;
  const auto& theme = painter.theme();
  const auto& c = theme.colors;
  const Rect r = list_rect();
  painter.fill_rounded(r, theme.radii.menu, c.surface);
  // The half-pixel inset puts the 1-pixel stroke on whole pixels inside the fill.
  painter.stroke_rounded(r.inset(0.5, 0.5), theme.radii.menu, c.border, 1);
  const TextStyle style{.size = theme.body_size()};
  const std::size_t end = std::min(m_completions.size(), m_first_visible + kVisibleRows);
  for (std::size_t i = m_first_visible; i < end; ++i) {
    const Rect row{r.x + kListPad, r.y + kListPad + static_cast<double>(i - m_first_visible) * row_height(),
                   r.width - 2 * kListPad, row_height()};
    const bool hot = m_highlight == i;
    if (hot) painter.fill_rounded(row, theme.radii.control, c.selection);
    const Color fg = hot ? c.selection_foreground : c.text;
    double x = row.x + 8;
    if (const auto& icon = m_completions[i].icon) {
      const double side = 16 * m_length_scale;
      // Folder icons take the accent colour and other icons the secondary text colour. On the
      // highlighted row every icon takes the selection foreground.
      icons::draw_icon(painter, *icon, {x, row.y + (row.height - side) / 2}, side / icons::kGlyphUnits,
                       hot ? fg : (icon->kind == icons::Icon::Kind::Folder ? c.accent : c.secondary_text));
      x += side + 8;
    }
    const TextMetrics m = painter.measure_text(m_completions[i].label, style);
    // The label is centred vertically and clipped 6 pixels before the row's right edge.
    painter.draw_text_clipped(m_completions[i].label, {x, row.y + (row.height - m.height) / 2}, style, fg,
                              row.right() - x - 6);
  }
}

EventResult Autocomplete::handle_event(const Event& event, EventContext& ctx) {
  // A pointer event over a list row is consumed here and never reaches the field. Pointer events
  // elsewhere fall through to it.
  if (const auto* p = std::get_if<PointerEvent>(&event); p && list_open()) {
    if (auto row = row_at(p->position)) {
      if (p->action == PointerAction::Move && m_highlight != row) {
        m_highlight = row;
        request_redraw();
      }
      if (p->action == PointerAction::Press && p->button == PointerButton::Primary) choose(*row);
      return EventResult::Handled;
    }
  }
  // List keys are taken only on a press, while the field has focus and no input-method composition
  // is in progress, so keys meant for the composition reach the field.
  if (const auto* k = std::get_if<KeyEvent>(&event); k && m_input.has_focus() && k->state == KeyState::Pressed &&
                                                      m_input.composition().empty()) {
    if (list_open()) {
      if (is_key(event, "ArrowDown")) { move_highlight(1); return EventResult::Handled; }
      if (is_key(event, "ArrowUp")) { move_highlight(-1); return EventResult::Handled; }
      if (is_key(event, "Escape")) {
        m_list_open = false;
        m_highlight.reset();
        request_redraw();
        return EventResult::Handled;
      }
      // With no highlight, Tab and Enter fall through to the field.
      if ((is_key(event, "Enter") || is_key(event, "Tab")) && m_highlight) {
        choose(*m_highlight);
        return EventResult::Handled;
      }
      if (is_key(event, "Tab") && m_completions.size() == 1) {
        choose(0);
        return EventResult::Handled;
      }
    } else if (is_key(event, "ArrowDown") && !m_completions.empty()) {
      m_list_open = true;
      move_highlight(1);
      return EventResult::Handled;
    }
  }
  // The focus before the field handles the event, compared afterwards to detect a gain or loss.
  const bool had_focus = m_input.has_focus();
  const EventResult r = m_input.handle_event(event, ctx);
  if (!had_focus && m_input.has_focus()) {
    // Focused by a click: editing starts where the user clicked.
    m_editing = true;
    m_list_open = true;
    m_highlight.reset();
  }
  // Losing the focus ends editing altogether, not just the list.
  if (had_focus && !m_input.has_focus()) close();
  if (std::holds_alternative<TextInputEvent>(event) && r == EventResult::Handled) {
    // New text: the owner will offer new completions; show them.
    m_list_open = true;
    m_highlight.reset();
  }
  return r;
}

std::optional<AccessNode> Autocomplete::accessibility() const {
  // Builds on the field's own node. While the list shows, the node is marked expanded and gets a
  // List child with one ListItem for every completion, not only the visible rows. Ids are the
  // field's id plus ":completion:" and the index, and only the highlighted item is selected.
  auto node = m_input.accessibility();
  if (!node) return node;
  if (list_open()) {
    std::vector<AccessNode> rows;
    for (std::size_t i = 0; i < m_completions.size(); ++i)
      rows.push_back(AccessNode(std::string(m_input.id()) + ":completion:" + std::to_string(i), AccessRole::ListItem,
                                m_completions[i].label)
                         .with_state(AccessState::Selected, m_highlight == i));
    node->set_state(AccessState::Expanded, true);
    node->children.push_back(AccessNode(std::string(m_input.id()) + ":completions", AccessRole::List)
                                 .with_bounds(list_rect())
                                 .with_children(std::move(rows)));
  }
  return node;
}

}  // namespace vemo_ui::widget::autocomplete

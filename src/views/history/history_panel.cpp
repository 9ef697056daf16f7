/*
 * Runs the version history panel: the owner opens it with content and later replaces that content,
 * while the view turns pointer, key and accessibility input into reports queued for take_reports.
 * Hit testing, drawing and the accessible tree each recompute the same geometry from the window
 * size and text scale that build_layout records, so they agree. Pointer clicks pass through
 * m_pointer, which pairs a press with its release; keys move the selection or move the focus among
 * the buttons and the close control. Selecting a row only reports it; the highlighted row changes
 * when the owner calls update_content.
 */
#include "views/history/history_panel.hpp"

#include <algorithm>

#include "i18n/catalog.hpp"
#include "platform/ui/painter.hpp"
#include "platform/ui/theme.hpp"

namespace vemo::views {

using vemo_ui::EventResult;
using vemo_ui::Point;
using vemo_ui::Rect;

namespace {

// A timeline row's accessible id is this prefix followed by the version's id; perform strips the
// prefix to find the row again.
constexpr std::string_view kVersionPrefix = "files-history-version:";

}  // namespace

// Opening always puts the focus on the close control and forgets any press or hover left from an
// earlier time the panel was open.
void HistoryPanelView::open(HistoryPanelContent content) {
  m_content = std::move(content);
  m_focus = Control::Close;
  m_pointer.reset();
  request_redraw();
}

// Ignored while closed, so new content never opens the panel, and an equal content skips the
// redraw. If Restore had the focus and the new selection is a current version, the focus moves to
// Compare, because Restore is then no longer a focus stop.
void HistoryPanelView::update_content(HistoryPanelContent content) {
  if (!m_content || *m_content == content) return;
  m_content = std::move(content);
  if (m_focus == Control::Restore && !m_content->restorable()) m_focus = Control::Compare;
  request_redraw();
}

// Closes without a report, for the owner's own use; dismiss is the path that also reports Closed.
void HistoryPanelView::close() {
  if (!m_content) return;
  m_content.reset();
  m_pointer.reset();
  request_redraw();
}

std::optional<HistoryPanelView::Control> HistoryPanelView::focused_control() const {
  if (!m_content) return std::nullopt;
  return m_focus;
}

HistoryPanelGeometry HistoryPanelView::layout() const {
  // With no content the timeline is laid out for zero versions.
  return history_panel_geometry(m_window, m_content ? m_content->rows.size() : 0, m_scale);
}

std::optional<HistoryPanelGeometry> HistoryPanelView::geometry() const {
  if (!m_content) return std::nullopt;
  return layout();
}

// The user-facing close: it reports Closed so the owner learns of it, unlike a bare close.
void HistoryPanelView::dismiss() {
  if (!m_content) return;
  close();
  m_reports.push_back(history_report::Closed{});
}

// Out-of-range indices are dropped. Only a report is queued; content.selected stays as it is until
// the owner sends new content.
void HistoryPanelView::select(std::size_t index) {
  if (!m_content || index >= m_content->rows.size()) return;
  m_reports.push_back(history_report::Select{index});
}

// The control is pressed whatever has the focus; only Restore is refused when the selection is
// current.
void HistoryPanelView::press(Control control) {
  if (!m_content) return;
  switch (control) {
    case Control::ShowActivity: m_reports.push_back(history_report::ShowActivity{}); break;
    case Control::Compare: m_reports.push_back(history_report::ToggleCompare{}); break;
    case Control::Restore:
      // A current version is the file as it is: there is nothing to restore.
      if (m_content->restorable()) m_reports.push_back(history_report::Restore{});
      break;
    case Control::Close: dismiss(); break;
  }
}

// Example: "files-history-version:v7" selects the row whose id is "v7"; a prefixed id that matches
// no row returns false. The Restore node returns false while the selection is current. The close
// node is handled by perform_semantic_action, not here.
bool HistoryPanelView::perform(std::string_view node_id) {
  if (!m_content) return false;
  if (node_id.substr(0, kVersionPrefix.size()) == kVersionPrefix) {
    const std::string_view id = node_id.substr(kVersionPrefix.size());
    for (std::size_t i = 0; i < m_content->rows.size(); ++i)
      if (m_content->rows[i].id == id) {
        select(i);
        return true;
      }
    return false;
  }
  if (node_id == "files-history-show-activity") press(Control::ShowActivity);
  else if (node_id == "files-history-compare") press(Control::Compare);
  else if (node_id == "files-history-restore" && m_content->restorable()) press(Control::Restore);
  else return false;
  return true;
}

// The close zone is tested before the rows and buttons because it lies inside the card; only rows
// that were laid out can be hit, and any other point in the card is Card.
HistoryPanelView::Hit HistoryPanelView::hit_at(Point p) const {
  const HistoryPanelGeometry g = layout();
  if (!g.card.contains(p)) return {Zone::Outside};
  if (g.close.contains(p)) return {Zone::Close};
  for (std::size_t i = 0; i < g.rows.size(); ++i)
    if (g.rows[i].contains(p)) return {Zone::Row, i};
  if (g.show_activity.contains(p)) return {Zone::ShowActivity};
  if (g.compare.contains(p)) return {Zone::Compare};
  if (g.restore.contains(p)) return {Zone::Restore};
  return {Zone::Card};
}

vemo_ui::LayoutNode HistoryPanelView::build_layout(vemo_ui::LayoutContext& ctx) {
  // A changed viewport or text scale moves everything, so the whole panel must be redrawn.
  if (m_window != ctx.viewport || m_scale != ctx.theme.text_length_scale()) request_redraw();
  m_window = ctx.viewport;
  m_scale = ctx.theme.text_length_scale();
  // A zero-size leaf: the panel takes no room in the layout and paints itself over the window in
  // draw_overlay.
  return vemo_ui::LayoutNode::leaf(this, vemo_ui::Length::fixed(0), vemo_ui::Length::fixed(0));
}

EventResult HistoryPanelView::handle_event(const vemo_ui::Event& event, vemo_ui::EventContext& ctx) {
  using vemo_ui::PointerAction;
  if (!m_content) return EventResult::Ignored;
  // Before any layout pass has recorded a window, the event's viewport is used so that hit tests
  // have a card to test against.
  if (m_window.width <= 0 || m_window.height <= 0) m_window = ctx.viewport;

  if (const auto* p = std::get_if<vemo_ui::PointerEvent>(&event)) {
    const Hit hit = hit_at(p->position);
    // Card and Outside are passed as false, the same zones that keep the default cursor.
    const auto outcome = m_pointer.handle(*p, hit, hit.zone != Zone::Card && hit.zone != Zone::Outside);
    if (outcome.hover_changed) request_redraw();
    if (outcome.clicked) {
      switch (outcome.clicked->zone) {
        case Zone::Row: select(outcome.clicked->row); break;
        case Zone::ShowActivity: press(Control::ShowActivity); break;
        case Zone::Compare: press(Control::Compare); break;
        case Zone::Restore: press(Control::Restore); break;
        // A click outside the card closes the panel, as the close control does.
        case Zone::Close: case Zone::Outside: dismiss(); break;
        case Zone::Card: break;
      }
    }
    // Every pointer event is consumed while open, so nothing under the modal card receives it.
    return EventResult::Handled;
  }
  if (const auto* k = std::get_if<vemo_ui::KeyEvent>(&event)) {
    // Key releases are consumed too, but they do nothing.
    if (k->state != vemo_ui::KeyState::Pressed) return EventResult::Handled;
    const std::size_t count = m_content->rows.size();
    const std::size_t selected = m_content->selected;
    // The focus stops: the buttons (Restore only while it can be pressed) and the close control.
    std::vector<Control> stops{Control::ShowActivity, Control::Compare};
    if (m_content->restorable()) stops.push_back(Control::Restore);
    stops.push_back(Control::Close);
    const auto at = std::find(stops.begin(), stops.end(), m_focus);
    // If the focus is not a stop (Restore once the selection became current), the close control is
    // taken as the position. Example: stops {ShowActivity, Compare, Close} with focus on Restore
    // give index 2, so Tab wraps to ShowActivity.
    const std::size_t index = at == stops.end() ? stops.size() - 1 : static_cast<std::size_t>(at - stops.begin());
    if (vemo_ui::is_key(event, "Escape")) {
      dismiss();
    } else if (vemo_ui::is_key(event, "ArrowDown") && count > 0) {
      // Down clamps at the last row: with 5 rows and row 4 selected it reports 4 again.
      select(std::min(selected + 1, count - 1));
    } else if (vemo_ui::is_key(event, "ArrowUp") && count > 0) {
      select(selected == 0 ? 0 : selected - 1);
    } else if (vemo_ui::is_key(event, "Tab")) {
      // Example: four stops with Close focused (index 3) give (3 + 1) % 4 = 0, ShowActivity.
      m_focus = stops[(index + 1) % stops.size()];
      request_redraw();
    } else if (vemo_ui::is_key(event, "Tab", vemo_ui::Modifiers{.shift = true})) {
      // Adding the size before subtracting keeps the unsigned index from going below zero: index 0
      // of 4 gives (0 + 4 − 1) % 4 = 3.
      m_focus = stops[(index + stops.size() - 1) % stops.size()];
      request_redraw();
    } else if ((vemo_ui::is_key(event, "Enter") || vemo_ui::is_key(event, " ")) && !k->repeat) {
      press(m_focus);
    }
    return EventResult::Handled;
  }
  // Wheel and text events are swallowed while open, so the views under the panel neither scroll
  // nor receive typing.
  if (std::holds_alternative<vemo_ui::WheelEvent>(event) || std::holds_alternative<vemo_ui::TextInputEvent>(event) ||
      std::holds_alternative<vemo_ui::TextEditingEvent>(event))
    return EventResult::Handled;
  // Losing the pointer drops any hover; the event stays Ignored so other widgets can see it too.
  if (std::holds_alternative<vemo_ui::PointerLeaveEvent>(event) && m_pointer.leave()) request_redraw();
  return EventResult::Ignored;
}

// The hand cursor marks every zone that reacts to a click: rows, buttons and the close control.
vemo_ui::CursorShape HistoryPanelView::cursor_shape(Point position) const {
  if (!m_content) return vemo_ui::CursorShape::Default;
  const Zone zone = hit_at(position).zone;
  return zone == Zone::Card || zone == Zone::Outside ? vemo_ui::CursorShape::Default : vemo_ui::CursorShape::Pointer;
}

void HistoryPanelView::collect_damage(std::vector<Rect>& damage) const {
  // The whole window is damaged, because the faded backdrop covers all of it.
  if (m_needs_redraw) damage.push_back(Rect{0, 0, m_window.width, m_window.height});
}

void HistoryPanelView::draw_overlay(vemo_ui::Painter& painter) {
  if (!m_content) return;
  const auto& theme = painter.theme();
  const auto& c = theme.colors;
  const HistoryPanelContent& content = *m_content;
  const HistoryPanelGeometry g = layout();
  const double s = g.scale;

  // The backdrop dims the whole window behind the card.
  painter.fill_rect(Rect{0, 0, m_window.width, m_window.height}, c.backdrop.faded(0.72));
  painter.fill_rounded(g.card, theme.radii.sheet, c.surface);
  painter.stroke_rounded(g.card.inset(0.5, 0.5), theme.radii.sheet, c.border, 1);
  const vemo_ui::TextStyle title{theme.title_size(), vemo_ui::FontWeight::Medium};
  const vemo_ui::TextStyle body{theme.body_size()};
  const vemo_ui::TextStyle small{theme.body_size() * 0.9};
  const vemo_ui::TextStyle strong{theme.body_size(), vemo_ui::FontWeight::Medium};
  painter.draw_text_clipped(content.title, {g.title.x, g.title.y}, title, c.text, g.title.width);
  painter.draw_text_clipped(content.summary, {g.summary.x, g.summary.y}, body, c.secondary_text, g.summary.width);

  // The timeline.
  for (std::size_t i = 0; i < g.rows.size(); ++i) {
    const Rect row = g.rows[i];
    const HistoryTimelineRow& version = content.rows[i];
    // Corners are at most 8 and never more than half the row's shorter side.
    const double radius = std::min(std::min(row.width, row.height) / 2, 8.0);
    // The selection highlight wins over hover, so a hovered selected row looks selected.
    if (i == content.selected) {
      painter.fill_rounded(row, radius, c.accent.faded(0.16));
      painter.stroke_rounded(row, radius, c.accent, 1.25);
    } else if (m_pointer.hover() && m_pointer.hover()->zone == Zone::Row && m_pointer.hover()->row == i) {
      painter.fill_rounded(row, radius, vemo_ui::Colors::lift(c.surface, 0.5));
    }
    // The avatar's centre lies 10 plus its radius 12·s from the row's left edge and 24·s below its
    // top. Example: with s = 1 and a row at (100, 200) the centre is (122, 224).
    const Point avatar{row.x + 10 + 12 * s, row.y + 12 * s + 12 * s};
    painter.fill_circle(avatar, 12 * s, c.accent.faded(0.72));
    const auto letter = painter.measure_text(version.initial, strong);
    // The letter is centred on the circle by its measured size.
    painter.draw_text(version.initial, {avatar.x - letter.width / 2, avatar.y - letter.height / 2}, strong, c.text);
    const double text_x = row.x + 44 * s;
    // Text starts at 44·s, past the avatar, and stops 8·s before the row's right edge.
    const double room = row.width - 52 * s;
    painter.draw_text_clipped(version.first, {text_x, row.y + 6 * s}, body, c.text, room);
    painter.draw_text_clipped(version.second, {text_x, row.y + 27 * s}, small, c.secondary_text, room);
  }

  // The selected version, or its comparison with the current one.
  const double width = g.details_right - g.details_left;
  painter.draw_text_clipped(content.heading, {g.details_left, g.heading_top}, strong, c.text, width);
  for (std::size_t i = 0; i < content.lines.size(); ++i) {
    const double top = g.line_top(i);
    // Detail lines are taken as 20·s high; drawing stops at the first line that would come within
    // 10·s of the Show activity button.
    if (top + 20 * s > g.show_activity.y - 10 * s) break;
    painter.draw_text_clipped(content.lines[i], {g.details_left, top}, body, c.text, width);
  }
  if (content.compare) {
    // Only as many diff lines are drawn as fit below the detail lines; the accessible tree still
    // lists all of them.
    const std::size_t fit = std::min(g.diff_capacity(content.lines.size()), content.diff.size());
    for (std::size_t i = 0; i < fit; ++i) {
      const std::string& line = content.diff[i];
      // Lines beginning with "- " are drawn in the danger colour, those beginning with "+ " in the
      // accent colour, all others in secondary text.
      const auto tone = line.starts_with("- ") ? c.danger : line.starts_with("+ ") ? c.accent : c.secondary_text;
      painter.draw_text_clipped(line, {g.details_left, g.diff_line_top(content.lines.size(), i)}, small, tone, width);
    }
  }

  // The buttons.
  const auto button = [&](const Rect& b, const std::string& label, Control control, Zone zone, bool enabled) {
    const double radius = std::min(b.height / 2, 8.0);
    const auto tone = enabled ? c.accent : c.secondary_text;
    const bool hovered = enabled && m_pointer.hover() && m_pointer.hover()->zone == zone;
    // Fill opacity is 0.22 when hovered, 0.14 when enabled and 0.06 when disabled; a disabled
    // button never shows hover.
    painter.fill_rounded(b, radius, tone.faded(hovered ? 0.22 : enabled ? 0.14 : 0.06));
    painter.stroke_rounded(b, radius, tone, enabled ? 1.5 : 1);
    const auto size = painter.measure_text(label, strong);
    // The label is centred, with at least 8 of padding on each side, and clipped when it is wider.
    const double w = std::min(size.width, b.width - 16);
    painter.draw_text_clipped(label, {b.x + (b.width - w) / 2, b.y + (b.height - size.height) / 2}, strong, tone,
                              b.width - 16);
    // The focus ring lies 3.5 outside the button, with its radius grown by the same amount so the
    // curves stay parallel.
    if (m_focus == control) painter.stroke_rounded(b.inset(-3.5, -3.5), radius + 3.5, c.focus, 2);
  };
  button(g.show_activity, content.show_activity, Control::ShowActivity, Zone::ShowActivity, true);
  button(g.compare, content.compare_label, Control::Compare, Zone::Compare, true);
  // Restore is drawn greyed while the selected version is current.
  button(g.restore, content.restore_label, Control::Restore, Zone::Restore, content.restorable());

  // The cross's arms reach 5·s from the glyph's centre in each diagonal direction.
  const Rect glyph = g.close.inset(3, 4);
  if (m_pointer.hover() && m_pointer.hover()->zone == Zone::Close) painter.fill_rounded(glyph, theme.radii.control, vemo_ui::Colors::lift(c.surface, 0.5));
  const Point mid = glyph.center();
  const double arm = 5 * s;
  painter.stroke_line({mid.x - arm, mid.y - arm}, {mid.x + arm, mid.y + arm}, c.secondary_text, 1.5);
  painter.stroke_line({mid.x - arm, mid.y + arm}, {mid.x + arm, mid.y - arm}, c.secondary_text, 1.5);
  if (m_focus == Control::Close) painter.stroke_rounded(glyph, theme.radii.control, c.focus, 2);
}

std::optional<vemo_ui::AccessNode> HistoryPanelView::accessibility() const {
  using vemo_ui::AccessNode;
  using vemo_ui::AccessRole;
  using vemo_ui::AccessState;
  if (!m_content) return std::nullopt;
  const HistoryPanelContent& content = *m_content;
  const HistoryPanelGeometry g = layout();
  std::vector<AccessNode> versions;
  for (std::size_t i = 0; i < content.rows.size(); ++i) {
    AccessNode node(std::string(kVersionPrefix) + content.rows[i].id, AccessRole::ListItem, content.rows[i].spoken);
    // Every version gets a node, but only rows that were laid out get bounds; the others are
    // listed without a place on screen.
    if (i < g.rows.size()) node = std::move(node).with_bounds(g.rows[i]);
    versions.push_back(std::move(node).with_state(AccessState::Selected, i == content.selected).with_action("default"));
  }
  std::vector<AccessNode> children;
  children.push_back(AccessNode("files-history-timeline-a11y", AccessRole::List, i18n::tr("files-history-timeline-a11y"))
                         .with_bounds(g.timeline)
                         .with_children(std::move(versions)));
  // All detail lines and, in compare mode, all diff lines are exposed, including any that were cut
  // off when drawing.
  for (std::size_t i = 0; i < content.lines.size(); ++i)
    children.push_back(AccessNode("files.history.detail:" + std::to_string(i), AccessRole::Text, content.lines[i]));
  if (content.compare)
    for (std::size_t i = 0; i < content.diff.size(); ++i)
      children.push_back(AccessNode("files.history.diff:" + std::to_string(i), AccessRole::Text, content.diff[i]));
  // A disabled Restore is marked not focusable, matching its absence from the Tab stops.
  const auto button = [&](const char* id, const std::string& label, const Rect& bounds, Control control, bool enabled) {
    children.push_back(AccessNode(id, AccessRole::Button, label)
                           .with_bounds(bounds)
                           .with_state(AccessState::Focusable, enabled)
                           .with_state(AccessState::Focused, m_focus == control)
                           .with_action("default"));
  };
  button("files-history-show-activity", content.show_activity, g.show_activity, Control::ShowActivity, true);
  button("files-history-compare", content.compare_label, g.compare, Control::Compare, true);
  button("files-history-restore", content.restore_label, g.restore, Control::Restore, content.restorable());
  // The close control's id is the one handled by perform_semantic_action rather than by perform.
  button("files.history.close", i18n::tr("files-sheet-close"), g.close, Control::Close, true);
  return AccessNode("files.history", AccessRole::Dialog, content.title)
      .with_description(content.summary)
      .with_bounds(g.card)
      .with_children(std::move(children));
}

// The action name is ignored: every node takes only the default action.
bool HistoryPanelView::perform_semantic_action(std::string_view node_id, std::string_view) {
  if (node_id == "files.history.close") {
    dismiss();
    return true;
  }
  return perform(node_id);
}

}  // namespace vemo::views

/*
 * Draws and drives a sidebar with two headed sections of equal-height rows, favourites and system
 * places. It handles hover, highlights the shown location, keeps a keyboard cursor and lets
 * favourites be reordered by dragging. SidebarGeometry holds the bounds, row counts and scale;
 * set_places and apply_layout keep it in step, and both painting and hit testing go through it.
 * Rows share one index space: favourites first, then system places. Clicks, keys and actions
 * change no places themselves. They queue Navigate, Reorder and PlaceMenu reports for the
 * application.
 */
#include "views/places_sidebar/places_sidebar.hpp"

#include <algorithm>
#include <cmath>

#include "i18n/catalog.hpp"
#include "platform/text/lossy_utf8.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/painter.hpp"
#include "platform/ui/theme.hpp"

namespace vemo::views {

using vemo_ui::Point;
using vemo_ui::Rect;

namespace {
// Only a–z are raised. Other bytes, including multibyte UTF-8, stay as they are.
std::string upper_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::optional<std::size_t> row_at(Point p, const Rect& bounds, double top, std::size_t count, double pitch) {
  // The 12-unit insets match the row rectangles. A point above the rows' top hits nothing.
  if (p.x < bounds.x + 12 || p.x >= bounds.right() - 12 || p.y < top) return std::nullopt;
  // Example: top 40, pitch 30 and y 100 give floor(2) = row 2. Rows at or past count give nothing.
  const auto row = static_cast<std::size_t>(std::floor((p.y - top) / pitch));
  if (row >= count) return std::nullopt;
  return row;
}
}  // namespace

Rect SidebarGeometry::favourite_row(std::size_t i) const {
  // Row i spans from top + i·h to top + (i+1)·h, inset 12 from both side edges.
  return Rect::from_edges(bounds.x + 12, favourites_rows_top() + row_height() * static_cast<double>(i),
                          bounds.right() - 12, favourites_rows_top() + row_height() * static_cast<double>(i + 1));
}

Rect SidebarGeometry::system_row(std::size_t i) const {
  return Rect::from_edges(bounds.x + 12, system_rows_top() + row_height() * static_cast<double>(i), bounds.right() - 12,
                          system_rows_top() + row_height() * static_cast<double>(i + 1));
}

std::optional<std::size_t> SidebarGeometry::favourite_at(Point p) const {
  return row_at(p, bounds, favourites_rows_top(), favourites, row_height());
}

std::optional<std::size_t> SidebarGeometry::system_at(Point p) const {
  return row_at(p, bounds, system_rows_top(), system, row_height());
}

std::size_t reorder_target(std::size_t pressed, double pointer_y, double grab_offset, double rows_top,
                           std::size_t count, double pitch) {
  // Returns 0 for an empty list or a pitch that is zero, negative or NaN.
  if (count == 0 || !(pitch > 0)) return 0;
  // std::round halves away from zero.
  const double steps = std::round((pointer_y - grab_offset - rows_top - static_cast<double>(pressed) * pitch) / pitch);
  // Example: pressed 1, pitch 30, rows_top 40, grab 10, pointer 125 give 45/30 = 1.5 → 2 steps, so
  // target 3, clamped to count − 1.
  const double target = std::clamp(static_cast<double>(pressed) + steps, 0.0, static_cast<double>(count - 1));
  return static_cast<std::size_t>(target);
}

void PlacesSidebar::set_places(std::vector<Place> favourites, std::vector<Place> system, std::filesystem::path location) {
  // Unchanged input returns early, with no redraw or index resets.
  if (favourites == m_favourites && system == m_system && location == m_location) return;
  m_favourites = std::move(favourites);
  m_system = std::move(system);
  m_location = std::move(location);
  // The geometry counts follow the lists so that hit tests and row rectangles match.
  m_geometry.favourites = m_favourites.size();
  m_geometry.system = m_system.size();
  // Cursor, drag and hover indexes that no longer exist are dropped.
  if (m_cursor && *m_cursor >= row_count()) m_cursor.reset();
  if (m_reorder && m_reorder->pressed >= m_favourites.size()) m_reorder.reset();
  if (m_hover_favourite && *m_hover_favourite >= m_favourites.size()) m_hover_favourite.reset();
  if (m_hover_system && *m_hover_system >= m_system.size()) m_hover_system.reset();
  request_redraw();
}

const Place& PlacesSidebar::row(std::size_t i) const {
  // One index space: i below the favourite count is a favourite, and the rest are system places. i
  // must be below row_count.
  return i < m_favourites.size() ? m_favourites[i] : m_system[i - m_favourites.size()];
}

std::optional<std::size_t> PlacesSidebar::selected_row() const {
  // The first row whose path is the location wins, so a place in both lists selects the favourite.
  for (std::size_t i = 0; i < row_count(); ++i)
    if (row(i).path == m_location) return i;
  return std::nullopt;
}

void PlacesSidebar::open_row(std::size_t i) {
  // Out-of-range indexes queue nothing.
  if (i < row_count()) m_reports.push_back(sidebar_report::Navigate{row(i).path});
}

vemo_ui::LayoutNode PlacesSidebar::build_layout(vemo_ui::LayoutContext& ctx) {
  // The scale is captured here for row heights and icon size.
  m_geometry.scale = ctx.theme.text_length_scale();
  return vemo_ui::LayoutNode::leaf(this);
}

void PlacesSidebar::apply_layout(const vemo_ui::LayoutNode& node) {
  Widget::apply_layout(node);
  // The geometry's bounds are copied from the widget's after each layout.
  m_geometry.bounds = m_bounds;
}

void PlacesSidebar::draw_row(vemo_ui::Painter& painter, const Place& place, Rect r, bool hovered) {
  const auto& theme = painter.theme();
  const auto& colors = theme.colors;
  const bool selected = place.path == m_location;
  const Rect background = r.inset(0, 2);
  // A selected row is tinted with the accent. A hover background appears only on rows that are not
  // selected.
  if (selected) painter.fill_rounded(background, theme.radii.control, colors.accent.faded(0.88));
  else if (hovered) painter.fill_rounded(background, theme.radii.control, vemo_ui::Colors::lift(colors.surface, 0.72));
  const double icon = 17 * m_geometry.scale;
  vemo_ui::icons::draw_icon_in(painter, vemo_ui::icons::Icon::place(place.icon),
                               Rect{r.x + 10, r.y + (r.height - icon) / 2, icon, icon},
                               selected ? colors.selection_foreground : colors.secondary_text);
  const vemo_ui::TextStyle style{theme.body_size()};
  const double x = r.x + 10 + icon + 10;
  // The text is centred on the row, nudged up by a fifth of the font size, and clipped 6 before
  // the row's right edge.
  painter.draw_text_clipped(place.label, {x, r.y + (r.height - style.size) / 2 - 0.2 * style.size}, style,
                            selected ? colors.selection_foreground : colors.text, r.right() - 6 - x);
}

void PlacesSidebar::draw(vemo_ui::Painter& painter) {
  const auto& theme = painter.theme();
  const auto& colors = theme.colors;
  const vemo_ui::Color background = vemo_ui::Colors::lift(colors.surface, 0.35);
  painter.fill_rect(m_bounds, background);
  // The vertical hairline sits on the sidebar's right edge.
  painter.hairline_v(m_bounds.right() - 0.5, m_bounds.y, m_bounds.bottom(), vemo_ui::Colors::hairline_on(background));
  painter.push_clip(m_bounds);
  const vemo_ui::TextStyle header{theme.caption_size(), vemo_ui::FontWeight::Medium};
  const auto draw_header = [&](const char* id, double top) {
    const std::string text = upper_ascii(i18n::tr(id));
    const auto m = painter.measure_text(text, header);
    painter.draw_text(text, {m_bounds.x + 14, top + (m_geometry.header_height() - m.height) / 2}, header,
                      colors.secondary_text);
  };
  if (m_geometry.has_favourites()) {
    draw_header("files-place-favourites", m_geometry.favourites_header_top());
    // The drag is drawn only once the pointer has moved past the threshold. Until then the pressed
    // row stays in place.
    const bool dragging = m_reorder && m_reorder->moved;
    std::size_t slot = 0;
    for (std::size_t i = 0; i < m_favourites.size(); ++i) {
      if (dragging && i == m_reorder->pressed) continue;
      // The rows close up around the dragged one and open a gap at its target.
      std::size_t at = dragging ? slot : i;
      // Example: four favourites, pressed 0, target 2: rows 1, 2 and 3 land in slots 0, 1 and 3,
      // leaving slot 2 empty for the drop.
      if (dragging && slot >= m_reorder->target) at = slot + 1;
      ++slot;
      // Hover highlighting is off while dragging.
      draw_row(painter, m_favourites[i], m_geometry.favourite_row(at), !dragging && m_hover_favourite == i);
    }
    if (dragging) {
      // The floating copy follows the pointer, keeps the grab offset and is drawn after the other
      // rows so it lies on top.
      Rect r = m_geometry.favourite_row(0);
      r.y = m_pointer.y - m_reorder->grab_offset;
      painter.fill_rounded(r.inset(0, 2), theme.radii.control, vemo_ui::Colors::lift(colors.surface, 0.9));
      draw_row(painter, m_favourites[m_reorder->pressed], r, false);
    }
  }
  if (!m_system.empty()) {
    draw_header("files-place-system", m_geometry.system_header_top());
    for (std::size_t i = 0; i < m_system.size(); ++i)
      draw_row(painter, m_system[i], m_geometry.system_row(i), m_hover_system == i);
  }
  if (focus_ring_shown()) {
    // The cursor's unified index is mapped back to its section's row.
    const Rect r = *m_cursor < m_favourites.size() ? m_geometry.favourite_row(*m_cursor)
                                                   : m_geometry.system_row(*m_cursor - m_favourites.size());
    painter.stroke_rounded(r.inset(0, 2), theme.radii.control, colors.focus, 2);
  }
  painter.pop_clip();
}

void PlacesSidebar::show_focus_ring(bool shown) {
  if (shown != m_ring) request_redraw();
  m_ring = shown;
  // Focus that arrives by keyboard starts on the place being shown, else where it was.
  if (!shown || row_count() == 0) return;
  // Keyboard focus goes to the shown location's row if there is one. Otherwise it keeps a valid
  // cursor, or starts at 0.
  if (const auto current = selected_row()) m_cursor = current;
  else if (!m_cursor || *m_cursor >= row_count()) m_cursor = 0;
}

vemo_ui::EventResult PlacesSidebar::handle_event(const vemo_ui::Event& event, vemo_ui::EventContext&) {
  using vemo_ui::EventResult;
  using vemo_ui::PointerAction;
  using vemo_ui::PointerButton;
  if (std::holds_alternative<vemo_ui::PointerLeaveEvent>(event)) {
    // Hover is cleared when the pointer leaves, with a redraw only if something was hovered.
    if (m_hover_favourite || m_hover_system) request_redraw();
    m_hover_favourite.reset();
    m_hover_system.reset();
    return EventResult::Ignored;
  }
  if (const auto* p = std::get_if<vemo_ui::PointerEvent>(&event)) {
    // Stored for draw, which places the dragged row from it.
    m_pointer = p->position;
    if (p->action == PointerAction::Move) {
      const auto hf = m_geometry.favourite_at(p->position);
      const auto hs = m_geometry.system_at(p->position);
      if (hf != m_hover_favourite || hs != m_hover_system) request_redraw();
      m_hover_favourite = hf;
      m_hover_system = hs;
      // While a favourite is held, moving drag_threshold or more from the press point starts the
      // drag. After that, each move recomputes the target, and all moves are Handled.
      if (m_reorder) {
        if (!m_reorder->moved &&
            std::hypot(p->position.x - m_reorder->press.x, p->position.y - m_reorder->press.y) >= drag_threshold)
          m_reorder->moved = true;
        if (m_reorder->moved)
          m_reorder->target = reorder_target(m_reorder->pressed, p->position.y, m_reorder->grab_offset,
                                             m_geometry.favourites_rows_top(), m_favourites.size(),
                                             m_geometry.row_height());
        request_redraw();
        return EventResult::Handled;
      }
      return EventResult::Ignored;
    }
    // The drag state is cleared before reporting. A drag reports Reorder only when the target
    // differs from the start. A release without movement is a click and navigates unless that
    // place is already shown.
    if (p->action == PointerAction::Release && p->button == PointerButton::Primary && m_reorder) {
      const Reorder r = *m_reorder;
      m_reorder.reset();
      request_redraw();
      if (r.moved) {
        if (r.target != r.pressed) m_reports.push_back(sidebar_report::Reorder{r.pressed, r.target});
      } else if (m_favourites[r.pressed].path != m_location) {
        m_reports.push_back(sidebar_report::Navigate{m_favourites[r.pressed].path});
      }
      return EventResult::Handled;
    }
    // Presses outside the sidebar are ignored.
    if (p->action != PointerAction::Press || !m_bounds.contains(p->position)) return EventResult::Ignored;
    const auto favourite = m_geometry.favourite_at(p->position);
    const auto system = m_geometry.system_at(p->position);
    if (p->button == PointerButton::Secondary) {
      // The secondary press menu exists only for favourites and opens at the pointer.
      if (!favourite) return EventResult::Ignored;
      m_reports.push_back(sidebar_report::PlaceMenu{m_favourites[*favourite].path, p->position});
      return EventResult::Handled;
    }
    if (p->button != PointerButton::Primary) return EventResult::Ignored;
    // A pointer press on a row hides the keyboard focus ring.
    if (favourite || system) m_ring = false;
    if (favourite) {
      m_focused = true;
      m_cursor = *favourite;
      const Rect r = m_geometry.favourite_row(*favourite);
      // A press on a favourite does not navigate yet. The release decides between click and drag,
      // and grab_offset records where in the row it was held.
      m_reorder = Reorder{*favourite, *favourite, p->position, p->position.y - r.y, false};
      request_redraw();
      return EventResult::Handled;
    }
    if (system) {
      m_focused = true;
      // System rows navigate at once on press, with the cursor in the unified index.
      m_cursor = m_favourites.size() + *system;
      open_row(*m_cursor);
      request_redraw();
      return EventResult::Handled;
    }
    return EventResult::Ignored;
  }
  const auto* key = std::get_if<vemo_ui::KeyEvent>(&event);
  // Keys need focus and at least one row.
  if (!key || key->state != vemo_ui::KeyState::Pressed || !m_focused || row_count() == 0) return EventResult::Ignored;
  const std::size_t n = row_count();
  // Without a cursor, keys start from the selected row or row 0, clamped to the last row.
  const std::size_t c = std::min(m_cursor.value_or(selected_row().value_or(0)), n - 1);
  // Up and Down stop at the ends and do not wrap.
  if (key->key == "ArrowDown") m_cursor = std::min(c + 1, n - 1);
  else if (key->key == "ArrowUp") m_cursor = c == 0 ? 0 : c - 1;
  else if (key->key == "Home") m_cursor = 0;
  else if (key->key == "End") m_cursor = n - 1;
  else if (key->key == "Enter") open_row(c);
  else if (key->key == "ContextMenu") {
    // The context-menu key works only on favourites.
    if (c >= m_favourites.size()) return EventResult::Ignored;
    m_reports.push_back(menu_request(c));
  } else {
    return EventResult::Ignored;
  }
  // Any handled key shows the focus ring.
  m_ring = true;
  request_redraw();
  return EventResult::Handled;
}

sidebar_report::PlaceMenu PlacesSidebar::menu_request(std::size_t favourite) const {
  const vemo_ui::Rect row = m_geometry.favourite_row(favourite);
  // The menu is anchored 24 right and 24 down from the row's corner.
  return {m_favourites[favourite].path, {row.x + 24, row.y + 24}};
}

bool PlacesSidebar::perform_action(std::string_view action) {
  if (row_count() == 0) return false;
  // The cursor is chosen the same way as for keys. "default" opens the row, "show-menu" works on
  // favourites only, and other actions return false.
  const std::size_t c = std::min(m_cursor.value_or(selected_row().value_or(0)), row_count() - 1);
  if (action == "default") {
    open_row(c);
    return true;
  }
  if (action == "show-menu" && c < m_favourites.size()) {
    m_reports.push_back(menu_request(c));
    return true;
  }
  return false;
}

std::optional<vemo_ui::AccessNode> PlacesSidebar::accessibility() const {
  vemo_ui::AccessNode side("places_sidebar", vemo_ui::AccessRole::Navigation, i18n::tr("files-a11y-places"));
  side.bounds = m_bounds;
  side.set_state(vemo_ui::AccessState::Focused, m_focused);
  for (std::size_t i = 0; i < row_count(); ++i) {
    const Place& place = row(i);
    vemo_ui::AccessNode node("place:" + std::to_string(i), vemo_ui::AccessRole::ListItem, place.label);
    node.bounds = i < m_favourites.size() ? m_geometry.favourite_row(i) : m_geometry.system_row(i - m_favourites.size());
    node.set_state(vemo_ui::AccessState::Selected, place.path == m_location);
    // Each item is described by its section and its full path.
    node.description = i18n::tr_args(
        "files-a11y-place-description",
        {{"section", i18n::tr(place.system ? "files-a11y-system-location" : "files-a11y-favourite")},
         {"path", text::lossy_utf8(place.path.native())}});
    // An item is focused only when the sidebar has focus and the cursor is on it. The "default"
    // action it lists is carried out by perform_action.
    node.set_state(vemo_ui::AccessState::Focused, m_focused && m_cursor == i);
    node.actions.push_back("default");
    side.children.push_back(std::move(node));
  }
  return side;
}

}  // namespace vemo::views

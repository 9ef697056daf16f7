/*
 * Draws a folder's entries as fixed-height rows under a column header, scaled by the model's
 * item-size level, and turns pointer presses into queued messages. Layout asks for the full width
 * and a height of header plus one row per entry plus 8, so a scroll area around the list does the
 * scrolling. The owner passes the on-screen part through set_visible_band; draw then paints only
 * the rows inside it and pins the header to its top. handle_event only tracks the hovered row and
 * appends PressRow or PressOutside to the reports the owner takes; the selection it reads is a
 * const pointer and never changes here.
 */
#include "files_app/entry_list.hpp"

#include <algorithm>
#include <cmath>

#include "i18n/catalog.hpp"
#include "i18n/display_format.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/painter.hpp"
#include "platform/ui/theme.hpp"

namespace vemo::app {

using vemo_ui::Point;
using vemo_ui::Rect;

namespace {
// Fixed widths of the size and modified columns, laid out leftwards from the right edge; the name
// column gets whatever is left.
constexpr double size_column = 110;
constexpr double modified_column = 190;
}  // namespace

vemo_ui::LayoutNode EntryList::build_layout(vemo_ui::LayoutContext&) {
  return vemo_ui::LayoutNode::leaf(this, vemo_ui::Length::flex(), vemo_ui::Length::content());
}

// Level 0 gives 30-high rows and header, so 20 entries ask 30 + 600 + 8 = 638; level 2 scales by
// 1.3 to 39 + 780 + 8 = 827.
vemo_ui::Size EntryList::measure(vemo_ui::Size available, vemo_ui::LayoutContext&) {
  return {available.width, header_height() + row_height() * static_cast<double>(entries().size()) + 8};
}

Rect EntryList::row_rect(std::size_t row) const {
  return {m_bounds.x, m_bounds.y + header_height() + row_height() * static_cast<double>(row), m_bounds.width,
          row_height()};
}

// Points in the header or below the last row give none; at level 0 a point 75 below the top is 45
// into the rows, so row 1.
std::optional<std::size_t> EntryList::row_at(Point p) const {
  if (!m_bounds.contains(p)) return std::nullopt;
  const double y = p.y - m_bounds.y - header_height();
  if (y < 0) return std::nullopt;
  const auto row = static_cast<std::size_t>(std::floor(y / row_height()));
  if (row >= entries().size()) return std::nullopt;
  return row;
}

void EntryList::draw(vemo_ui::Painter& painter) {
  const auto& theme = painter.theme();
  const auto& colors = theme.colors;
  const double z = scale_for(*m_model.item_size_level);
  const vemo_ui::TextStyle body{theme.body_size() * z};
  const vemo_ui::TextStyle caption{theme.caption_size() * z};
  const double x0 = m_bounds.x + 10, x1 = m_bounds.right() - 10;
  const double modified_x = x1 - modified_column, size_x = modified_x - size_column;
  const Rect band = m_visible.empty() ? m_bounds : m_visible.intersect(m_bounds);

  // Only the rows that intersect the visible band.
  const double first_y = band.y - m_bounds.y - header_height();
  // Example at level 0: a band from 300 to 600 below the list's top gives first 9 and last
  // ceil(570 / 30) + 1 = 20, the extra row covering one cut at the bottom; last is capped at the
  // entry count.
  const std::size_t first = first_y <= 0 ? 0 : static_cast<std::size_t>(first_y / row_height());
  const std::size_t last = std::min(entries().size(), static_cast<std::size_t>(
                                                          std::ceil((band.bottom() - m_bounds.y - header_height()) / row_height())) + 1);
  for (std::size_t i = first; i < last; ++i) {
    const auto& entry = entries()[i];
    const Rect row = row_rect(i).inset(4, 1);
    const bool selected = m_model.selection->is_selected(i);
    // The selection colour wins over the hover colour; the cursor's ring is drawn over either.
    if (selected) painter.fill_rounded(row, theme.radii.control, colors.selection);
    else if (m_hovered == i) painter.fill_rounded(row, theme.radii.control, colors.surface);
    if (m_model.selection->cursor() == i) painter.stroke_rounded(row, theme.radii.control, colors.focus, 1.5);
    const vemo_ui::Color text = selected ? colors.selection_foreground : colors.text;
    const vemo_ui::Color secondary = selected ? colors.selection_foreground : colors.secondary_text;
    const double icon = 18 * z;
    const double cy = row.y + row.height / 2;
    vemo_ui::icons::draw_icon_in(painter, vemo_ui::icons::icon_for_path(entry.path.fs(), entry.is_dir),
                                 Rect{x0, cy - icon / 2, icon, icon}, entry.is_dir ? colors.accent : secondary);
    const auto name_metrics = painter.measure_text(entry.name, body);
    const double text_y = cy - name_metrics.height / 2;
    // The name is clipped 12 short of the size column so it never runs into it.
    painter.draw_text_clipped(entry.name, {x0 + icon + 10, text_y}, body, text, size_x - (x0 + icon + 10) - 12);
    painter.draw_text_clipped(i18n::entry_size_text(entry), {size_x, text_y}, body, secondary, size_column - 12);
    painter.draw_text_clipped(i18n::entry_modified_text(entry), {modified_x, text_y}, body, secondary,
                              modified_column);
  }

  // The header stays at the top of the visible band.
  const double header_y = std::max(m_bounds.y, band.y);
  // Painted after the rows, so a row scrolled beneath the header is covered by it.
  painter.fill_rect({m_bounds.x, header_y, m_bounds.width, header_height()}, colors.window_background);
  const double label_y = header_y + (header_height() - painter.measure_text("Ag", caption).height) / 2;
  // Lines up with the names, which start one icon width (18 × z) plus 10 after x0.
  painter.draw_text(i18n::tr("files-column-name"), {x0 + 18 * z + 10, label_y}, caption, colors.secondary_text);
  painter.draw_text(i18n::tr("files-column-size"), {size_x, label_y}, caption, colors.secondary_text);
  painter.draw_text(i18n::tr("files-column-modified"), {modified_x, label_y}, caption, colors.secondary_text);
  painter.hairline_h(x0, x1, header_y + header_height() - 1, vemo_ui::Colors::hairline_on(colors.window_background));

  if (entries().empty()) {
    // Centred in the whole visible area, not in the list's own (header-high) box.
    const Rect area = m_visible.empty() ? m_bounds : m_visible;
    // Without a text from the owner the generic empty-folder sentence is used.
    const std::string empty = m_empty_text.empty() ? i18n::tr("files-empty-folder") : m_empty_text;
    const auto metrics = painter.measure_text(empty, body);
    painter.draw_text(empty, {area.center().x - metrics.width / 2, area.center().y - metrics.height / 2}, body,
                      colors.secondary_text);
  }
}

vemo_ui::EventResult EntryList::handle_event(const vemo_ui::Event& event, vemo_ui::EventContext&) {
  const auto* pointer = std::get_if<vemo_ui::PointerEvent>(&event);
  if (pointer == nullptr) return vemo_ui::EventResult::Ignored;
  const auto row = row_at(pointer->position);
  if (pointer->action == vemo_ui::PointerAction::Move) {
    // Moves are never consumed; the hover follows the pointer, clearing when it leaves the rows,
    // and a redraw is asked only when it changes.
    if (row != m_hovered) {
      m_hovered = row;
      request_redraw();
    }
    return vemo_ui::EventResult::Ignored;
  }
  if (pointer->action != vemo_ui::PointerAction::Press || !m_bounds.contains(pointer->position))
    return vemo_ui::EventResult::Ignored;
  // A primary press on a row and a secondary press in the list off any row, header included, are
  // reported; anything else, a primary press below the rows too, is left to others.
  if (row && pointer->button == vemo_ui::PointerButton::Primary) {
    m_reports.emplace_back(msg::PressRow{*row});
    return vemo_ui::EventResult::Handled;
  }
  if (!row && pointer->button == vemo_ui::PointerButton::Secondary) {
    m_reports.emplace_back(msg::PressOutside{});
    return vemo_ui::EventResult::Handled;
  }
  return vemo_ui::EventResult::Ignored;
}

std::optional<vemo_ui::AccessNode> EntryList::accessibility() const {
  vemo_ui::AccessNode list("file_view", vemo_ui::AccessRole::List, i18n::tr("files-a11y-list"));
  list.bounds = m_bounds;
  // Every entry is exposed whether drawn or not; ids carry the row index, so they shift when the
  // listing changes.
  for (std::size_t i = 0; i < entries().size(); ++i) {
    const auto& entry = entries()[i];
    vemo_ui::AccessNode item("file_row:" + std::to_string(i), vemo_ui::AccessRole::ListItem, entry.name);
    item.description = entry.is_dir ? i18n::tr("files-a11y-folder")
                                    : i18n::tr_args("files-a11y-file", {{"size", i18n::entry_size_text(entry)}});
    item.bounds = row_rect(i);
    item.set_state(vemo_ui::AccessState::Selected, m_model.selection->is_selected(i));
    item.set_state(vemo_ui::AccessState::Focused, m_model.selection->cursor() == i);
    item.actions.push_back("activate");
    list.children.push_back(std::move(item));
  }
  return list;
}

}  // namespace vemo::app

/*
 * Lays out and paints a card in the lower-left of a content area that lists up to three file
 * operations, each with a title, a detail line, a progress track and an optional Cancel button.
 * operation_panel_geometry turns the rows and text scale into rectangles. draw_operation_panel
 * paints from that geometry together with the same rows, so both calls need the same row list and
 * text scale. The geometry's rows, cancel and bars vectors are filled together, one entry per
 * shown row, and drawing indexes all three by the row number.
 */
#include "views/operations/operation_panel.hpp"

#include <algorithm>

#include "platform/ui/painter.hpp"
#include "platform/ui/theme.hpp"

namespace vemo::views {

using vemo_ui::Rect;

namespace {
constexpr double margin = 14;
constexpr double pad = 12;
constexpr double row_height = 58;
constexpr double more_height = 22;
constexpr double button_width = 76;
constexpr double button_height = 24;
}  // namespace

OperationPanelGeometry operation_panel_geometry(Rect content, const std::vector<OperationPanelRow>& rows,
                                                std::optional<Rect> pill, double text_scale) {
  // Clamped to 1–3 here and again in draw_operation_panel, so the layout and the painted text
  // sizes agree.
  const double t = std::clamp(text_scale, 1.0, 3.0);
  OperationPanelGeometry g;
  // Rows past max_rows get no rectangles, and `more` records that some were left out.
  const std::size_t shown = std::min(rows.size(), OperationPanelGeometry::max_rows);
  const bool more = rows.size() > shown;
  // Never negative. Example: content width 300 at scale 1 gives min(400, 300 − 28) = 272.
  const double width = std::max(0.0, std::min(400 * t, content.width - 2 * margin));
  // Six units of padding above and below the rows. Example: three rows plus the more line at scale
  // 1 give 6 + 174 + 22 + 6 = 208.
  const double height = 6 + static_cast<double>(shown) * row_height * t + (more ? more_height * t : 0) + 6;
  double bottom = content.bottom() - margin;
  const double left = content.x + margin;
  // The card moves up only when its right edge would come within 8 of the pill's left edge. It
  // then ends 8 above the pill's top, or stays lower down if the content bottom is already higher.
  if (pill && left + width > pill->x - 8) bottom = std::min(bottom, pill->y - 8);
  g.card = Rect{left, bottom - height, width, height};
  double y = g.card.y + 6;
  for (std::size_t i = 0; i < shown; ++i) {
    // Rows span the full card width and stack downward from 6 below the card's top.
    const Rect row{g.card.x, y, width, row_height * t};
    g.rows.push_back(row);
    // A nullopt is pushed for a row without a button, so cancel[i] still lines up with rows[i].
    if (rows[i].can_cancel)
      g.cancel.push_back(Rect{row.right() - pad - button_width * t, row.y + 8, button_width * t, button_height * t});
    else
      g.cancel.push_back(std::nullopt);
    // The track is 4 high at any scale, inset by pad on both sides, with its top 12 above the
    // row's bottom.
    g.bars.push_back(Rect{row.x + pad, row.bottom() - 12, std::max(0.0, width - 2 * pad), 4});
    y += row_height * t;
  }
  // Placed directly under the last shown row.
  if (more) g.more = Rect{g.card.x + pad, y, std::max(0.0, width - 2 * pad), more_height * t};
  return g;
}

void draw_operation_panel(vemo_ui::Painter& painter, const OperationPanelGeometry& g,
                          const std::vector<OperationPanelRow>& rows, const std::string& more,
                          const std::string& cancel_label, std::optional<std::size_t> hovered_cancel,
                          double text_scale) {
  // Nothing is drawn when the card cannot hold its padded contents, for example when a tiny
  // content area left it 0 wide.
  if (g.card.width <= 2 * pad) return;
  const double t = std::clamp(text_scale, 1.0, 3.0);
  const auto& theme = painter.theme();
  const auto& c = theme.colors;
  painter.fill_rounded(g.card, 10, vemo_ui::Colors::lift(c.surface, 0.5));
  painter.stroke_rounded(g.card.inset(0.5, 0.5), 10, c.border, 1);
  const vemo_ui::TextStyle title_style{13 * t, vemo_ui::FontWeight::Medium};
  const vemo_ui::TextStyle detail_style{12 * t};
  const vemo_ui::TextStyle button_style{12 * t, vemo_ui::FontWeight::Medium};
  // Bounded by both lengths, so a rows list longer or shorter than the geometry never indexes past
  // either.
  for (std::size_t i = 0; i < g.rows.size() && i < rows.size(); ++i) {
    const Rect row = g.rows[i];
    // The title stops 8 before the Cancel button. The detail line below keeps the full padded
    // width.
    const double text_right = g.cancel[i] ? g.cancel[i]->x - 8 : row.right() - pad;
    const double text_width = std::max(0.0, text_right - (row.x + pad));
    painter.draw_text_clipped(rows[i].title, {row.x + pad, row.y + 9}, title_style, c.text, text_width);
    painter.draw_text_clipped(rows[i].detail, {row.x + pad, row.y + 9 + 19 * t}, detail_style, c.secondary_text,
                              row.right() - pad - (row.x + pad));
    const Rect bar = g.bars[i];
    painter.fill_rounded(bar, 2, vemo_ui::Colors::lift(c.surface, 1.2));
    if (rows[i].fraction) {
      // A fraction of 0 shows only the track. Any positive fraction fills at least 4 units: 0.005
      // of a 376-wide bar would be 1.88.
      const double f = std::clamp(*rows[i].fraction, 0.0, 1.0);
      if (f > 0) painter.fill_rounded(Rect{bar.x, bar.y, std::max(4.0, bar.width * f), bar.height}, 2, c.accent);
    }
    if (const auto& b = g.cancel[i]) {
      // An empty hovered_cancel never equals i, so no button is highlighted.
      const bool hovered = hovered_cancel == i;
      painter.fill_rounded(*b, theme.radii.control, vemo_ui::Colors::lift(c.surface, hovered ? 1.6 : 1.0));
      // The label is centred in the button. Its width is capped at the button width minus 8, so a
      // longer label starts 4 in and is clipped.
      const double w = std::min(painter.measure_text(cancel_label, button_style).width, b->width - 8);
      painter.draw_text_clipped(cancel_label, {b->x + (b->width - w) / 2, b->y + (b->height - 12 * t * 1.25) / 2},
                                button_style, c.text, b->width - 8);
    }
  }
  // Drawn only when the geometry made room for the line and the caller gave text for it.
  if (g.more && !more.empty())
    painter.draw_text_clipped(more, {g.more->x, g.more->y + 3}, detail_style, c.secondary_text, g.more->width);
}

}  // namespace vemo::views

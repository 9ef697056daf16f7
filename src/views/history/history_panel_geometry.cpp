/*
 * Lays out the history panel in one pass: the card is sized and centred in the window, and then
 * the title, summary, close control, timeline and details column are placed from its edges. The
 * wide case puts the timeline beside the details, while the narrow case puts it above them. The
 * line helpers then place detail and diff lines below first_line_top.
 */
#include "views/history/history_panel_geometry.hpp"

#include <algorithm>
#include <cmath>

namespace vemo::views {

using vemo_ui::Rect;

HistoryPanelGeometry history_panel_geometry(vemo_ui::Size window, std::size_t versions, double scale) {
  // Scales below 1 are treated as 1, so no length ever shrinks below its default size.
  const double s = std::max(scale, 1.0);
  HistoryPanelGeometry g;
  g.scale = s;
  // Example: a window 1000 wide at s = 1 gives max(968, 280) = 968, capped at 888. Below a window
  // of 312 the card stays 280 and overhangs both sides equally.
  const double width = std::min(std::max(window.width - 32, 280.0), 888.0 * s);
  const double height = std::min(std::max(window.height - 32, 360.0), 648.0 * s);
  g.card = Rect{(window.width - width) / 2, (window.height - height) / 2, width, height};
  const double x0 = g.card.x, y0 = g.card.y, x1 = g.card.right(), y1 = g.card.bottom();
  g.wide = width >= 620 * s;
  g.title = Rect::from_edges(x0 + 24, y0 + 23 * s, x1 - 80 * s, y0 + 53 * s);
  g.summary = Rect::from_edges(x0 + 24, y0 + 53 * s, x1 - 48 * s, y0 + 78 * s);
  g.close = Rect::from_edges(x1 - 8 - 38 * s, y0 + 6, x1 - 8, y0 + 6 + 40 * s);
  g.timeline = g.wide ? Rect::from_edges(x0 + 20, y0 + 88 * s, x0 + 0.44 * width, y1 - 22 * s)
                      : Rect::from_edges(x0 + 20, y0 + 78 * s, x1 - 20, std::min(y0 + 198 * s, y1 - 230 * s));
  for (std::size_t i = 0; i < versions; ++i) {
    const double top = g.timeline.y + HistoryPanelGeometry::row_pitch * s * static_cast<double>(i);
    const double bottom = top + HistoryPanelGeometry::row_height * s;
    // Example: a timeline 520 high at s = 1 holds row i while 58·i + 52 ≤ 520, that is rows 0 to
    // 8, nine in all.
    if (bottom > g.timeline.bottom()) break;
    g.rows.push_back(Rect::from_edges(g.timeline.x, top, g.timeline.right(), bottom));
  }
  g.details_left = g.wide ? x0 + 0.48 * width : x0 + 20;
  g.details_right = x1 - 20;
  g.heading_top = g.wide ? y0 + 92 * s : g.timeline.bottom() + 18 * s;
  g.first_line_top = g.wide ? y0 + 124 * s : g.timeline.bottom() + 46 * s;
  g.show_activity = Rect::from_edges(g.details_left, y1 - 142 * s, g.details_right, y1 - 106 * s);
  g.compare = Rect::from_edges(g.details_left, y1 - 98 * s, g.details_right, y1 - 62 * s);
  g.restore = Rect::from_edges(g.details_left, y1 - 54 * s, g.details_right, y1 - 18 * s);
  return g;
}

double HistoryPanelGeometry::line_top(std::size_t i) const {
  return first_line_top + line_pitch * scale * static_cast<double>(i);
}

double HistoryPanelGeometry::diff_line_top(std::size_t lines, std::size_t i) const {
  // 22 below the last detail line (its top, as lines are placed by their tops).
  const double start = (lines == 0 ? first_line_top : line_top(lines - 1)) + 22 * scale;
  return start + diff_pitch * scale * static_cast<double>(i);
}

std::size_t HistoryPanelGeometry::diff_capacity(std::size_t lines) const {
  const double limit = show_activity.y - 10 * scale;
  std::size_t n = 0;
  while (diff_line_top(lines, n) + diff_pitch * scale <= limit) ++n;
  return n;
}

}  // namespace vemo::views

/*
 * Draws a centred title over an optional detail line, both clipped to the given area, and exposes
 * them as one status node whose name is the title and whose description is the detail. The static
 * `paint` lets callers draw the same look without building a widget.
 */
#include "platform/ui/widget/empty_state.hpp"

#include "platform/ui/painter.hpp"
#include "platform/ui/theme.hpp"

namespace vemo_ui::widget::empty_state {

void EmptyState::paint(Painter& painter, Rect area, std::string_view title, std::string_view detail) {
  const auto& theme = painter.theme();
  const auto& c = theme.colors;
  const TextStyle title_style{.size = theme.title_size(), .weight = FontWeight::Bold};
  const TextStyle detail_style{.size = theme.body_size()};
  const TextMetrics tm = painter.measure_text(title, title_style);
  const TextMetrics dm = painter.measure_text(detail, detail_style);
  const Point center = area.center();
  // The title is lifted by its own measured height plus 2 above the centre, and the detail starts
  // 4 below it, so the pair straddles the centre with a 6-pixel gap.
  const double title_y = center.y - tm.height - 2;
  painter.push_clip(area);
  painter.draw_text(title, {center.x - tm.width / 2, title_y}, title_style, c.text);
  if (!detail.empty()) painter.draw_text(detail, {center.x - dm.width / 2, center.y + 4}, detail_style, c.secondary_text);
  painter.pop_clip();
}

std::optional<AccessNode> EmptyState::accessibility() const {
  return AccessNode({}, AccessRole::Status, m_title).with_description(m_detail).with_bounds(m_bounds);
}

}  // namespace vemo_ui::widget::empty_state

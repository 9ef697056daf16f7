/*
 * Renders one line of text whose box is its own measured size: build_layout asks for content
 * length on both axes, measure reports the rounded-up extent, and draw centres the text vertically
 * and clips it to the box width. The role picks the font size from the theme and the tone picks
 * the colour.
 */
#include "platform/ui/widget/text.hpp"

#include <cmath>

#include "platform/ui/painter.hpp"
#include "platform/ui/theme.hpp"

namespace vemo_ui::widget::text {

void Text::set_text(std::string text) {
  // Identical text leaves the widget as it is, so no redraw is requested.
  if (text == m_text) return;
  m_text = std::move(text);
  request_redraw();
}

TextStyle Text::style(const theme::Theme& theme) const {
  double size = theme.body_size();
  if (m_role == TextRole::Title) size = theme.title_size();
  if (m_role == TextRole::Caption) size = theme.caption_size();
  // Title is always bold; the weight set by with_weight only affects Body and Caption.
  return TextStyle{.size = size, .weight = m_role == TextRole::Title ? FontWeight::Bold : m_weight};
}

LayoutNode Text::build_layout(LayoutContext&) {
  return LayoutNode::leaf(this, Length::content(), Length::content());
}

Size Text::measure(Size, LayoutContext& ctx) {
  const TextMetrics m = ctx.text.measure(m_text, style(ctx.theme));
  // Rounding up keeps a width of 10.2 from becoming a 10 px box, which draw would clip.
  return {std::ceil(m.width), std::ceil(m.height)};
}

void Text::draw(Painter& painter) {
  const auto& c = painter.theme().colors;
  Color color = c.text;
  if (m_tone == TextTone::Secondary) color = c.secondary_text;
  if (m_tone == TextTone::Accent) color = c.accent;
  if (m_tone == TextTone::Danger) color = c.danger;
  const TextStyle s = style(painter.theme());
  const TextMetrics m = painter.measure_text(m_text, s);
  painter.draw_text_clipped(m_text, {m_bounds.x, m_bounds.y + (m_bounds.height - m.height) / 2}, s, color,
                            m_bounds.width);
}

std::optional<AccessNode> Text::accessibility() const {
  return AccessNode({}, AccessRole::Text, m_text).with_bounds(m_bounds);
}

}  // namespace vemo_ui::widget::text

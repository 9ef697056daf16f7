/*
 * Lays out and paints tooltip cards. break_lines wraps text to a width using the renderer's
 * measurements, place_tip positions a card near the pointer inside the viewport, and draw_tip
 * measures the lines, places the frame, paints card and text and returns the frame. Offsets into
 * text are UTF-8 byte offsets kept on character starts.
 */
#include "platform/ui/widget/tooltip.hpp"

#include <algorithm>

namespace vemo_ui::widget::tooltip {

namespace {

constexpr double pad_x = 8;
constexpr double pad_y = 5;
constexpr double line_gap = 2;

// The byte where the UTF-8 character holding `at` starts.
std::size_t character_start(std::string_view text, std::size_t at) {
  while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

// The offset just after the character that starts at at, never beyond the text end.
std::size_t next_character(std::string_view text, std::size_t at) {
  ++at;
  while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  return std::min(at, text.size());
}

}  // namespace

std::vector<std::string> break_lines(TextRenderer& text, std::string_view value, const TextStyle& style,
                                     double max_width) {
  std::vector<std::string> lines;
  std::string_view rest = value;
  while (!rest.empty()) {
    // Whatever still fits becomes the last line.
    if (text.measure(rest, style).width <= max_width) {
      lines.emplace_back(rest);
      break;
    }
    // The renderer's index for max_width is snapped back to a character start, then stepped back
    // while the text up to it still crosses the edge.
    std::size_t cut = character_start(rest, std::min(text.index_for_x(rest, style, max_width), rest.size()));
    // The character that crosses the edge goes to the next line, but a line is never empty.
    while (cut > 0 && text.x_for_index(rest, style, cut) > max_width) cut = character_start(rest, cut - 1);
    // A first character wider than max_width still forms a line of its own, so the loop always
    // advances.
    if (cut == 0) cut = next_character(rest, 0);
    const std::size_t soft = rest.substr(0, cut).find_last_of(" -_.");
    // Example: with cut 20 and a blank at 12, the cut becomes 13 and the blank ends the line; a
    // blank at 5 is too early and one at 19 changes nothing, so both are passed over.
    if (soft != std::string_view::npos && soft + 1 >= cut / 2 && soft + 1 < cut) cut = soft + 1;
    lines.emplace_back(rest.substr(0, cut));
    rest.remove_prefix(cut);
  }
  return lines;
}

Rect place_tip(Point pointer, Size size, Rect viewport) {
  double x = pointer.x + 12;
  double y = pointer.y + 20;
  // Flips above the pointer when the card would end within 4 px of the viewport bottom.
  if (y + size.height > viewport.bottom() - 4) y = pointer.y - 8 - size.height;
  // The max keeps the clamp's bounds ordered, so a card wider than the viewport is pinned at the
  // left margin.
  x = std::clamp(x, viewport.x + 4, std::max(viewport.x + 4, viewport.right() - 4 - size.width));
  y = std::clamp(y, viewport.y + 4, std::max(viewport.y + 4, viewport.bottom() - 4 - size.height));
  return Rect{x, y, size.width, size.height};
}

Rect draw_tip(Painter& painter, const std::vector<std::string>& lines, Point pointer, Rect viewport, double text_scale,
              double length_scale) {
  const Theme& theme = painter.theme();
  const TextStyle style{theme.text_sizes.caption * text_scale};
  double width = 0, height = 0;
  std::vector<double> heights;
  for (const std::string& line : lines) {
    const TextMetrics m = painter.measure_text(line, style);
    width = std::max(width, m.width);
    heights.push_back(m.height);
    height += m.height;
  }
  // n lines have n-1 gaps between them.
  if (!lines.empty()) height += line_gap * (static_cast<double>(lines.size()) - 1);
  const Size size{width + 2 * pad_x * length_scale, height + 2 * pad_y * length_scale};
  const Rect frame = place_tip(pointer, size, viewport);
  painter.fill_rounded(frame, 6, Colors::lift(theme.colors.surface, 0.85));
  painter.stroke_rounded(frame, 6, theme.colors.border, 1);
  double y = frame.y + pad_y * length_scale;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    painter.draw_text(lines[i], {frame.x + pad_x * length_scale, y}, style, theme.colors.text);
    y += heights[i] + line_gap;
  }
  return frame;
}

}  // namespace vemo_ui::widget::tooltip

/*
 * Times and draws a status pill. StatusBubble holds only the last poke instant and the hover flag,
 * and `alpha`, `needs_frame`, `is_fading` and `next_change` all derive from the instant passed in.
 * The owner calls `poke` when the text changes, `set_hover` as the pointer moves, and queries each
 * frame. The static `pill_size` and `draw_pill` ignore that state; the owner passes the alpha to
 * draw at.
 */
#include "platform/ui/status_bubble.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/ui/painter.hpp"
#include "platform/ui/theme.hpp"

namespace vemo_ui::status_bubble {
namespace {
// The horizontal and vertical padding on each side, in pixels, at a length scale of 1.
constexpr double kPadX = 14;
constexpr double kPadY = 7;
}  // namespace

void StatusBubble::poke(Instant now) { m_poked = now; }

// Checking `m_poked` keeps a leave before the first poke from making the pill appear.
void StatusBubble::set_hover(bool hovered, Instant now) {
  // Leaving the pill starts the hold again, so the text does not vanish under the reader.
  if (m_hovered && !hovered && m_poked) m_poked = now;
  m_hovered = hovered;
}

double StatusBubble::alpha(Instant now) const {
  if (!m_poked) return 0;
  if (m_hovered) return 1;
  // With a 2600 ms hold and a 450 ms fade, an age of 2825 ms is 225 ms into the fade, giving an
  // alpha of 1 − 225/450 = 0.5.
  const Duration age = now - *m_poked;
  if (age < kHold) return 1;
  const Duration into_fade = age - kHold;
  if (into_fade >= kFade) return 0;
  using Ms = std::chrono::duration<double, std::milli>;
  return std::clamp(1.0 - Ms(into_fade).count() / Ms(kFade).count(), 0.0, 1.0);
}

bool StatusBubble::needs_frame(Instant now) const { return !m_hovered && alpha(now) > 0; }

// This is false during the hold, while hovered and once the fade has ended.
bool StatusBubble::is_fading(Instant now) const {
  return m_poked && !m_hovered && now - *m_poked >= kHold && alpha(now) > 0;
}

// For a poke at t: at t+1 s this answers t+2600 ms, and at t+2.8 s it answers t+3050 ms.
std::optional<Instant> StatusBubble::next_change(Instant now) const {
  if (!m_poked || m_hovered) return std::nullopt;
  const Duration age = now - *m_poked;
  if (age < kHold) return *m_poked + kHold;
  if (age < kHold + kFade) return *m_poked + kHold + kFade;
  return std::nullopt;
}

Size StatusBubble::pill_size(TextRenderer& text, std::string_view label, double font_size, double length_scale) {
  const TextMetrics m = text.measure(label, TextStyle{.size = font_size});
  // Rounding up keeps the pill on whole pixels: text 40.3 wide with 14 px of padding per side
  // gives ceil(68.3) = 69.
  return {std::ceil(m.width + 2 * kPadX * length_scale), std::ceil(m.height + 2 * kPadY * length_scale)};
}

Rect StatusBubble::draw_pill(Painter& painter, std::string_view label, Point bottom_right, double alpha,
                             double font_size, double length_scale) {
  const Size size = pill_size(painter.text(), label, font_size, length_scale);
  const Rect pill{bottom_right.x - size.width, bottom_right.y - size.height, size.width, size.height};
  // The rectangle is returned even when nothing is drawn, so callers can still lay out and
  // hit-test the pill.
  if (alpha <= 0) return pill;
  const auto& c = painter.theme().colors;
  painter.push_opacity(alpha, pill);
  // A radius of half the height gives fully round ends. Insetting the 1 px border by half a pixel
  // puts its line on pixel centres, inside the fill.
  painter.fill_rounded(pill, pill.height / 2, Colors::lift(c.surface, 0.5));
  painter.stroke_rounded(pill.inset(0.5, 0.5), pill.height / 2, c.border, 1);
  painter.draw_text(label, {pill.x + kPadX * length_scale, pill.y + kPadY * length_scale}, TextStyle{.size = font_size},
                    c.text);
  painter.pop_opacity();
  return pill;
}

}  // namespace vemo_ui::status_bubble

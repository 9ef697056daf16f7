/*
 * Implements the shared colour arithmetic. mix interpolates all four components, while lift and
 * hairline_on pick white or black by whether luminance is below 0.5.
 */
#include "platform/ui/color.hpp"

#include <algorithm>

namespace vemo_ui {
namespace {
// How far `lift(…, 1.0)` moves a colour towards white or black.
constexpr double kLiftStep = 0.16;
}  // namespace

Color Colors::mix(Color a, Color b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}

Color Colors::lift(Color base, double amount) {
  // The target keeps the base's alpha, so lift never changes opacity. For example, grey 0.2 with
  // amount 1 gives t = 0.16, so each channel becomes 0.2 + 0.8·0.16 = 0.328.
  const Color toward = base.luminance() < 0.5 ? Color{1, 1, 1, base.a} : Color{0, 0, 0, base.a};
  return mix(base, toward, std::clamp(amount, 0.0, 1.0) * kLiftStep);
}

Color Colors::hairline_on(Color background) {
  return background.luminance() < 0.5 ? Color{1, 1, 1, 0.14} : Color{0, 0, 0, 0.13};
}

}  // namespace vemo_ui

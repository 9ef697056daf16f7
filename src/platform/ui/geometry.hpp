#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vemo_ui {

// Every length the toolkit hands to widgets is in logical pixels; the device scale is applied
// only when drawing.
struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

struct Insets {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  static constexpr Insets all(double v) { return {v, v, v, v}; }
  static constexpr Insets symmetric(double h, double v) { return {h, v, h, v}; }
  bool operator==(const Insets&) const = default;
};

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  static constexpr Rect from_edges(double x0, double y0, double x1, double y1) {
    return {x0, y0, x1 - x0, y1 - y0};
  }
  constexpr double right() const { return x + width; }
  constexpr double bottom() const { return y + height; }
  constexpr Point center() const { return {x + width / 2, y + height / 2}; }
  constexpr bool empty() const { return width <= 0 || height <= 0; }
  // Half-open: the right and bottom edges belong to the next rectangle.
  constexpr bool contains(Point p) const {
    return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height;
  }
  constexpr Rect inset(double dx, double dy) const {
    return {x + dx, y + dy, std::max(0.0, width - 2 * dx), std::max(0.0, height - 2 * dy)};
  }
  constexpr Rect inset(const Insets& in) const {
    return {x + in.left, y + in.top, std::max(0.0, width - in.left - in.right),
            std::max(0.0, height - in.top - in.bottom)};
  }
  Rect intersect(const Rect& o) const {
    double x0 = std::max(x, o.x), y0 = std::max(y, o.y);
    double x1 = std::min(right(), o.right()), y1 = std::min(bottom(), o.bottom());
    if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
    return from_edges(x0, y0, x1, y1);
  }
  Rect united(const Rect& o) const {
    if (empty()) return o;
    if (o.empty()) return *this;
    return from_edges(std::min(x, o.x), std::min(y, o.y), std::max(right(), o.right()),
                      std::max(bottom(), o.bottom()));
  }
  bool operator==(const Rect&) const = default;
};

// The toolkit's clock. Widgets never read the system clock themselves: the launcher, the
// offscreen renderer and tests hand them the current instant.
using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;
using Duration = Clock::duration;

}  // namespace vemo_ui

#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/ui/color.hpp"
#include "platform/ui/geometry.hpp"
#include "platform/ui/text_renderer.hpp"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_pattern cairo_pattern_t;

namespace vemo_ui {

class Widget;
namespace theme { struct Theme; }

// Drawing services on one cairo canvas in logical pixels (the device scale is set once here).
// Widgets draw only through this and the free drawing functions that take it.
//
// Resilience: a child drawn through `draw_child` that throws is reported once as a
// diagnostic line and skipped; the rest of the frame is drawn. A cairo context that went into
// an error state is replaced, with the clip stack restored, so one broken path does not blank
// everything after it.
// A picture of a whole frame or of the part of it drawn between two calls of a painter.
class Snapshot {
 public:
  explicit Snapshot(cairo_pattern_t* pattern, Size size, double scale) : m_pattern(pattern), m_size(size), m_scale(scale) {}
  ~Snapshot();
  Snapshot(const Snapshot&) = delete;
  Snapshot& operator=(const Snapshot&) = delete;
  // The canvas it was taken on, in logical pixels, and that canvas's scale.
  Size size() const { return m_size; }
  double scale() const { return m_scale; }
  cairo_pattern_t* pattern() const { return m_pattern; }

 private:
  cairo_pattern_t* m_pattern;
  Size m_size;
  double m_scale;
};

class Painter {
 public:
  Painter(cairo_surface_t* target, double scale, const theme::Theme& theme, TextRenderer& text,
          Instant now);
  ~Painter();
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  cairo_t* cairo() { return m_cr; }
  const theme::Theme& theme() const { return m_theme; }
  TextRenderer& text() { return m_text; }
  Instant now() const { return m_now; }
  double scale() const { return m_scale; }

  void fill_rect(Rect r, Color c);
  void fill_rounded(Rect r, double radius, Color c);
  // A line of `width` centred on the rounded rectangle's edge.
  void stroke_rounded(Rect r, double radius, Color c, double width);
  void fill_circle(Point center, double radius, Color c);
  void stroke_line(Point a, Point b, Color c, double width);
  // One device pixel wide, snapped to the pixel grid so that it stays crisp.
  void hairline_h(double x0, double x1, double y, Color c);
  void hairline_v(double x, double y0, double y1, Color c);

  TextMetrics draw_text(std::string_view text, Point top_left, const TextStyle& style, Color c);
  // Draws the text cut at `max_width` (clipped, not elided).
  TextMetrics draw_text_clipped(std::string_view text, Point top_left, const TextStyle& style,
                                Color c, double max_width);
  TextMetrics measure_text(std::string_view text, const TextStyle& style) {
    return m_text.measure(text, style);
  }

  // Clips are nested: each push intersects with the current clip.
  void push_clip(Rect r);
  void pop_clip();
  // Draws everything until the matching pop at `alpha` opacity as one layer. The layer is as
  // large as `area` when one is given (nothing outside it is drawn), else as the clip; at full
  // opacity no layer is made at all.
  void push_opacity(double alpha, std::optional<Rect> area = std::nullopt);
  void pop_opacity();

  // Draws everything until `end_snapshot` into an opaque picture as large as the canvas (on the
  // theme's window background, as every frame starts), then
  // paints it; the picture is returned so that later frames over an unchanged scene paint it
  // again (`paint_snapshot`, a plain copy) instead of drawing the scene. Not inside a clip or
  // an opacity layer. Nothing when the context failed meanwhile.
  void begin_snapshot();
  std::shared_ptr<const Snapshot> end_snapshot();
  void paint_snapshot(const Snapshot& snapshot);

  // Draws a child (its `draw_with_presence`) or its overlay, surviving a failure.
  void draw_child(Widget& child);
  void draw_child_overlay(Widget& child);
  // How many widget draws failed on this painter.
  int failures() const { return m_failures; }

 private:
  void make_context();
  void recover();
  template <typename Fn>
  void guarded(Widget& child, const char* phase, Fn&& fn);

  cairo_surface_t* m_target;
  cairo_t* m_cr = nullptr;
  double m_scale;
  const theme::Theme& m_theme;
  TextRenderer& m_text;
  Instant m_now;
  // Mirrors cairo's save stack: a clip rectangle, or nothing for a guard around a child.
  std::vector<std::optional<Rect>> m_stack;
  struct Layer {
    double alpha;
    bool group;    // a group was pushed
    bool clipped;  // a save and clip precede the group
  };
  std::vector<Layer> m_opacity;
  int m_failures = 0;
  cairo_t* m_snapshot_context = nullptr;  // the context a snapshot was begun on
};

// A rounded-rectangle path (radius clamped to half the smaller side); shared by the painter
// and widgets that need the path itself.
void rounded_rect_path(cairo_t* cr, Rect r, double radius);

}  // namespace vemo_ui

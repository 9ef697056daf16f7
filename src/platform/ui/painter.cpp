/*
 * Implements Painter on a Cairo context created on the target surface and scaled once, so widgets
 * draw in logical pixels. Two stacks hold the state: m_stack mirrors Cairo's save stack (clip
 * rectangles, and empty entries as guards around children), and m_opacity holds opacity layers.
 * guarded uses their depths to unwind what a failing child left pushed, and recover rebuilds the
 * save stack on a fresh context once Cairo's status has gone bad. Snapshots capture drawing into
 * an opaque group that later frames can paint again.
 */
#include "platform/ui/painter.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "platform/ui/diag.hpp"
#include "platform/ui/theme.hpp"
#include "platform/ui/widget.hpp"

namespace vemo_ui {

void rounded_rect_path(cairo_t* cr, Rect r, double radius) {
  // Example: a 40 × 20 rectangle with radius 15 gets radius 10. The new sub-path keeps the shape
  // from joining an earlier current point.
  radius = std::clamp(radius, 0.0, std::min(r.width, r.height) / 2);
  cairo_new_sub_path(cr);
  if (radius <= 0) {
    cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    return;
  }
  const double x0 = r.x, y0 = r.y, x1 = r.right(), y1 = r.bottom();
  cairo_arc(cr, x1 - radius, y0 + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, x1 - radius, y1 - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, x0 + radius, y1 - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, x0 + radius, y0 + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

namespace {
void set_color(cairo_t* cr, Color c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }
}  // namespace

Painter::Painter(cairo_surface_t* target, double scale, const theme::Theme& theme,
                 TextRenderer& text, Instant now)
    : m_target(target), m_scale(scale > 0 ? scale : 1.0), m_theme(theme), m_text(text), m_now(now) {
  make_context();
}

Painter::~Painter() {
  while (!m_opacity.empty()) pop_opacity();
  cairo_destroy(m_cr);
  cairo_surface_flush(m_target);
}

void Painter::make_context() {
  m_cr = cairo_create(m_target);
  cairo_scale(m_cr, m_scale, m_scale);
}

void Painter::recover() {
  // A Cairo context in an error state ignores all further drawing, so it is swapped for a new one.
  if (cairo_status(m_cr) == CAIRO_STATUS_SUCCESS) return;
  diag::write_line(std::string("drawing: replacing a failed canvas context: ") +
                   cairo_status_to_string(cairo_status(m_cr)));
  cairo_destroy(m_cr);
  // Cleared, not popped: the groups belonged to the destroyed context.
  m_opacity.clear();  // groups of the broken context are gone with it
  make_context();
  // Rebuild the save stack so that the pending restores of guards and clips still match.
  for (const auto& entry : m_stack) {
    cairo_save(m_cr);
    if (entry) {
      cairo_rectangle(m_cr, entry->x, entry->y, entry->width, entry->height);
      cairo_clip(m_cr);
    }
  }
}

void Painter::fill_rect(Rect r, Color c) {
  if (r.empty()) return;
  set_color(m_cr, c);
  cairo_rectangle(m_cr, r.x, r.y, r.width, r.height);
  cairo_fill(m_cr);
}

void Painter::fill_rounded(Rect r, double radius, Color c) {
  if (r.empty()) return;
  set_color(m_cr, c);
  rounded_rect_path(m_cr, r, radius);
  cairo_fill(m_cr);
}

void Painter::stroke_rounded(Rect r, double radius, Color c, double width) {
  if (r.empty() || width <= 0) return;
  set_color(m_cr, c);
  cairo_set_line_width(m_cr, width);
  rounded_rect_path(m_cr, r, radius);
  cairo_stroke(m_cr);
}

void Painter::fill_circle(Point center, double radius, Color c) {
  if (radius <= 0) return;
  set_color(m_cr, c);
  cairo_new_sub_path(m_cr);
  cairo_arc(m_cr, center.x, center.y, radius, 0, 2 * M_PI);
  cairo_fill(m_cr);
}

void Painter::stroke_line(Point a, Point b, Color c, double width) {
  set_color(m_cr, c);
  cairo_set_line_width(m_cr, width);
  cairo_move_to(m_cr, a.x, a.y);
  cairo_line_to(m_cr, b.x, b.y);
  cairo_stroke(m_cr);
}

void Painter::hairline_h(double x0, double x1, double y, Color c) {
  const double px = 1.0 / m_scale;
  // Snapped to a device pixel's centre: at scale 2, y 10.3 gives (20 + 0.5) / 2 = 10.25, and the
  // half-logical-pixel line covers device row 20 exactly.
  const double snapped = (std::floor(y * m_scale) + 0.5) / m_scale;
  set_color(m_cr, c);
  cairo_set_line_width(m_cr, px);
  cairo_move_to(m_cr, x0, snapped);
  cairo_line_to(m_cr, x1, snapped);
  cairo_stroke(m_cr);
}

void Painter::hairline_v(double x, double y0, double y1, Color c) {
  const double px = 1.0 / m_scale;
  const double snapped = (std::floor(x * m_scale) + 0.5) / m_scale;
  set_color(m_cr, c);
  cairo_set_line_width(m_cr, px);
  cairo_move_to(m_cr, snapped, y0);
  cairo_line_to(m_cr, snapped, y1);
  cairo_stroke(m_cr);
}

TextMetrics Painter::draw_text(std::string_view text, Point top_left, const TextStyle& style, Color c) {
  return m_text.draw_text(m_cr, text, top_left, style, c);
}

TextMetrics Painter::draw_text_clipped(std::string_view text, Point top_left, const TextStyle& style,
                                       Color c, double max_width) {
  // A non-positive width draws nothing; text that fits is drawn unclipped; otherwise the clip
  // spans max_width and from one line height above the origin to two below, so only the horizontal
  // cut shows. The full text's metrics come back in every case.
  if (max_width <= 0) return m_text.measure(text, style);
  const TextMetrics m = m_text.measure(text, style);
  if (m.width <= max_width) return draw_text(text, top_left, style, c);
  push_clip(Rect{top_left.x, top_left.y - m.height, max_width, m.height * 3});
  draw_text(text, top_left, style, c);
  pop_clip();
  return m;
}

void Painter::push_clip(Rect r) {
  cairo_save(m_cr);
  // Negative sizes become zero, which clips everything; the rectangle is kept for recover.
  cairo_rectangle(m_cr, r.x, r.y, std::max(0.0, r.width), std::max(0.0, r.height));
  cairo_clip(m_cr);
  m_stack.push_back(r);
}

void Painter::pop_clip() {
  // An empty stack or a guard entry on top makes this a no-op, so an extra pop inside a child
  // cannot undo its guard.
  if (m_stack.empty() || !m_stack.back()) return;
  m_stack.pop_back();
  cairo_restore(m_cr);
}

void Painter::push_opacity(double alpha, std::optional<Rect> area) {
  alpha = std::clamp(alpha, 0.0, 1.0);
  // Full opacity pushes a marker with no group so that pops still pair up.
  if (alpha >= 1) {
    m_opacity.push_back({alpha, false, false});
    return;
  }
  // A group is a surface as large as the clip: without an area that is the whole canvas,
  // cleared and composited again for a pill of a few hundred pixels.
  if (area) {
    cairo_save(m_cr);
    // The clip is grown by one logical pixel around the area before the group is pushed inside it.
    const Rect r = area->inset(-1, -1);
    cairo_rectangle(m_cr, r.x, r.y, r.width, r.height);
    cairo_clip(m_cr);
  }
  cairo_push_group(m_cr);
  m_opacity.push_back({alpha, true, area.has_value()});
}

void Painter::pop_opacity() {
  if (m_opacity.empty()) return;
  const Layer layer = m_opacity.back();
  m_opacity.pop_back();
  // A marker has nothing to composite; a clipped layer also restores the save made in
  // push_opacity.
  if (!layer.group) return;
  cairo_pop_group_to_source(m_cr);
  cairo_paint_with_alpha(m_cr, layer.alpha);
  if (layer.clipped) cairo_restore(m_cr);
}

Snapshot::~Snapshot() { cairo_pattern_destroy(m_pattern); }

void Painter::begin_snapshot() {
  // Opaque: painting it again is a copy, with no blending of two million pixels.
  cairo_push_group_with_content(m_cr, CAIRO_CONTENT_COLOR);
  // Recorded so that end_snapshot can tell the context was replaced meanwhile.
  m_snapshot_context = m_cr;
  // A new group starts black; the canvas beneath it starts as the window's background.
  const Color bg = m_theme.colors.window_background;
  cairo_set_source_rgb(m_cr, bg.r, bg.g, bg.b);
  cairo_paint(m_cr);
}

std::shared_ptr<const Snapshot> Painter::end_snapshot() {
  // A context replaced after a failure lost the group with it.
  if (m_snapshot_context != m_cr || cairo_status(m_cr) != CAIRO_STATUS_SUCCESS) {
    m_snapshot_context = nullptr;
    return nullptr;
  }
  m_snapshot_context = nullptr;
  cairo_pattern_t* pattern = cairo_pop_group(m_cr);
  // The snapshot covers the whole target, in logical pixels.
  const double w = cairo_image_surface_get_width(m_target) / m_scale;
  const double h = cairo_image_surface_get_height(m_target) / m_scale;
  auto snapshot = std::make_shared<const Snapshot>(pattern, Size{w, h}, m_scale);
  // Popping took the drawing off the canvas, so it is painted back now.
  paint_snapshot(*snapshot);
  return snapshot;
}

void Painter::paint_snapshot(const Snapshot& snapshot) {
  cairo_save(m_cr);
  cairo_set_source(m_cr, snapshot.pattern());
  // SOURCE copies the picture over everything inside the clip, with no blending.
  cairo_set_operator(m_cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(m_cr);
  cairo_restore(m_cr);
}

template <typename Fn>
void Painter::guarded(Widget& child, const char* phase, Fn&& fn) {
  const std::size_t depth = m_opacity.size();
  cairo_save(m_cr);
  m_stack.push_back(std::nullopt);
  const std::size_t guard = m_stack.size();
  try {
    fn();
  } catch (const std::exception& e) {
    ++m_failures;
    diag::write_line(std::string("drawing: ") + std::string(child.type_name()) + " failed in " + phase +
                     ": " + e.what());
  } catch (...) {
    ++m_failures;
    diag::write_line(std::string("drawing: ") + std::string(child.type_name()) + " failed in " + phase);
  }
  // Undo whatever the child left pushed, then the save above.
  while (m_opacity.size() > depth) pop_opacity();
  while (m_stack.size() > guard) {
    m_stack.pop_back();
    cairo_restore(m_cr);
  }
  if (cairo_status(m_cr) != CAIRO_STATUS_SUCCESS) {
    ++m_failures;
    recover();
  }
  m_stack.pop_back();
  cairo_restore(m_cr);
}

void Painter::draw_child(Widget& child) {
  guarded(child, "draw", [&] { child.draw_with_presence(*this); });
}

void Painter::draw_child_overlay(Widget& child) {
  guarded(child, "overlay", [&] { child.draw_overlay(*this); });
}

}  // namespace vemo_ui

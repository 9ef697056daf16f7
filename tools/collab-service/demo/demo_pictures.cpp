/*
 * Renders the demo's pictures and a small PDF with cairo, writing every byte into a std::string
 * through append_to_string instead of a file. draw_png makes an RGB24 image surface and lets one
 * of four scene painters fill it in proportion to its width and height. It then checks the
 * context's error state and streams the surface out as PNG. draw_pdf streams a PDF surface into a
 * string, dates it from the caller's clock and paints one A5 page per list of lines, finishing the
 * surface before the string is returned. Surface and Context are unique_ptrs whose deleters call
 * cairo's destroy functions, so every early return releases them.
 */
#include "demo_pictures.hpp"

#include <cairo-pdf.h>
#include <cairo.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <memory>

namespace vemo::demo {
namespace {

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

// This is the write callback for both the PNG and PDF streams. closure is the std::string passed
// alongside it, and each chunk cairo produces is appended in order.
cairo_status_t append_to_string(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Each stop is {offset, red, green, blue}, with offset 0 at y0 and 1 at y1, and the rectangle
// spans the full width between y0 and y1. The pattern is destroyed only after the fill has used
// it.
void vertical_gradient(cairo_t* cr, double y0, double y1, double w,
                       std::initializer_list<std::array<double, 4>> stops) {
  cairo_pattern_t* g = cairo_pattern_create_linear(0, y0, 0, y1);
  for (const auto& s : stops) cairo_pattern_add_color_stop_rgb(g, s[0], s[1], s[2], s[3]);
  cairo_rectangle(cr, 0, y0, w, y1 - y0);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
}

// Sky covers the top 60 percent and sea the rest, so the whole RGB24 surface is covered; the sun,
// its reflection and a boat are drawn on top in that order.
void harbour(cairo_t* cr, double w, double h) {
  vertical_gradient(cr, 0, h * 0.6, w, {{0, 0.98, 0.62, 0.42}, {1, 0.99, 0.85, 0.65}});
  cairo_arc(cr, w * 0.7, h * 0.55, h * 0.12, 0, 2 * M_PI);
  cairo_set_source_rgb(cr, 1.0, 0.93, 0.7);
  cairo_fill(cr);
  vertical_gradient(cr, h * 0.6, h, w, {{0, 0.16, 0.35, 0.55}, {1, 0.07, 0.16, 0.3}});
  cairo_set_source_rgba(cr, 1, 0.9, 0.7, 0.6);
  cairo_set_line_width(cr, h * 0.008);
  // Seven reflection lines run 0.05h apart from 0.64h down to 0.94h, each 0.03w wider on both
  // sides than the one above. Row 0 runs from 0.62w to 0.78w and row 6 from 0.44w to 0.96w; all
  // are collected into one path and stroked once.
  for (int i = 0; i < 7; ++i) {
    const double y = h * (0.64 + 0.05 * i);
    cairo_move_to(cr, w * (0.62 - 0.03 * i), y);
    cairo_line_to(cr, w * (0.78 + 0.03 * i), y);
  }
  cairo_stroke(cr);
  // A sailing boat.
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.15);
  // The hull is a trapezoid wider at the deck (0.2w to 0.36w) than at the keel, and the sail
  // follows as a triangle with its mast top at 0.4h.
  cairo_move_to(cr, w * 0.2, h * 0.68);
  cairo_line_to(cr, w * 0.36, h * 0.68);
  cairo_line_to(cr, w * 0.33, h * 0.72);
  cairo_line_to(cr, w * 0.23, h * 0.72);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_move_to(cr, w * 0.28, h * 0.67);
  cairo_line_to(cr, w * 0.28, h * 0.4);
  cairo_line_to(cr, w * 0.35, h * 0.66);
  cairo_close_path(cr);
  cairo_fill(cr);
}

// The night gradient covers the whole area; then the beam, the ground, the striped tower and the
// lamp are each painted over what came before.
void lighthouse(cairo_t* cr, double w, double h) {
  vertical_gradient(cr, 0, h, w, {{0, 0.05, 0.08, 0.2}, {1, 0.2, 0.25, 0.45}});
  // The beam is a translucent triangle from the lamp's centre at (0.5w, 0.25h) to the right edge;
  // the lamp drawn last covers its tip.
  cairo_set_source_rgba(cr, 1, 0.95, 0.6, 0.35);
  cairo_move_to(cr, w * 0.5, h * 0.25);
  cairo_line_to(cr, w, h * 0.05);
  cairo_line_to(cr, w, h * 0.35);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.25, 0.22, 0.2);
  cairo_rectangle(cr, 0, h * 0.8, w, h * 0.2);
  cairo_fill(cr);
  // Five bands run from 0.3h down to 0.8h, red on even bands and white on odd ones. Each band is
  // 0.006w wider on each side than the one above, so band 4 spans 0.426w to 0.574w and the tower
  // widens towards the ground.
  for (int band = 0; band < 5; ++band) {
    const double top = h * (0.3 + 0.1 * band);
    const double inset = w * 0.006 * band;
    band % 2 ? cairo_set_source_rgb(cr, 0.95, 0.95, 0.95) : cairo_set_source_rgb(cr, 0.8, 0.1, 0.1);
    cairo_rectangle(cr, w * 0.45 - inset, top, w * 0.1 + 2 * inset, h * 0.1);
    cairo_fill(cr);
  }
  cairo_set_source_rgb(cr, 1, 0.95, 0.6);
  cairo_rectangle(cr, w * 0.46, h * 0.22, w * 0.08, h * 0.08);
  cairo_fill(cr);
}

// The paper colour is painted over the whole surface first, then the contour rings, a dashed trail
// and a marker.
void trail_map(cairo_t* cr, double w, double h) {
  cairo_set_source_rgb(cr, 0.93, 0.91, 0.82);
  cairo_paint(cr);
  cairo_set_source_rgba(cr, 0.45, 0.6, 0.4, 0.5);
  cairo_set_line_width(cr, 1.5);
  // Each ring is a circle of radius 0.06h times its number, stretched 1.4 times horizontally about
  // (0.62w, 0.45h). The path is built under the scaled matrix but stroked after cairo_restore, so
  // the 1.5 line width stays even instead of stretching with the rings.
  for (int ring = 1; ring <= 6; ++ring) {
    cairo_save(cr);
    cairo_translate(cr, w * 0.62, h * 0.45);
    cairo_scale(cr, 1.4, 1.0);
    cairo_arc(cr, 0, 0, h * 0.06 * ring, 0, 2 * M_PI);
    cairo_restore(cr);
    cairo_stroke(cr);
  }
  cairo_set_source_rgb(cr, 0.75, 0.2, 0.15);
  cairo_set_line_width(cr, h * 0.02);
  // Dash and gap lengths scale with the height. The trail ends at the rings' centre, where the
  // marker sits, and the dash is cleared afterwards so it no longer applies to this context.
  const double dash[] = {h * 0.04, h * 0.025};
  cairo_set_dash(cr, dash, 2, 0);
  cairo_move_to(cr, w * 0.05, h * 0.9);
  cairo_curve_to(cr, w * 0.3, h * 0.7, w * 0.2, h * 0.3, w * 0.62, h * 0.45);
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);
  cairo_set_source_rgb(cr, 0.2, 0.35, 0.7);
  cairo_arc(cr, w * 0.62, h * 0.45, h * 0.035, 0, 2 * M_PI);
  cairo_fill(cr);
}

// A sky gradient covers the whole area, then three triangular ridges and a green band along the
// bottom 15 percent.
void mountains(cairo_t* cr, double w, double h) {
  vertical_gradient(cr, 0, h, w, {{0, 0.55, 0.75, 0.95}, {1, 0.85, 0.92, 1.0}});
  const double ridges[][4] = {{0.0, 0.55, 0.3, 0.25}, {0.25, 0.6, 0.6, 0.2}, {0.55, 0.5, 0.85, 0.3}};
  // For each ridge, r[0] places the base's left end at (r[0] - 0.2)w and sets the red tint, r[2]
  // and r[3] give the peak, and the base ends at (r[2] + 0.45)w. The first ridge thus peaks at
  // (0.3w, 0.25h) over a base from -0.2w to 0.75w, partly off the left edge.
  for (const auto& r : ridges) {
    cairo_set_source_rgb(cr, 0.3 + r[0] * 0.2, 0.4, 0.45);
    cairo_move_to(cr, w * (r[0] - 0.2), h);
    cairo_line_to(cr, w * r[2], h * r[3]);
    cairo_line_to(cr, w * (r[2] + 0.45), h);
    cairo_close_path(cr);
    cairo_fill(cr);
  }
  cairo_set_source_rgb(cr, 0.25, 0.5, 0.3);
  cairo_rectangle(cr, 0, h * 0.85, w, h * 0.15);
  cairo_fill(cr);
}

}  // namespace

// RGB24 has no alpha channel, so each scene painter begins by covering its full area.
tl::expected<std::string, std::string> draw_png(Scene scene, int width, int height) {
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
  Context cr(cairo_create(surface.get()));
  const double w = width, h = height;
  switch (scene) {
    case Scene::Harbour: harbour(cr.get(), w, h); break;
    case Scene::Lighthouse: lighthouse(cr.get(), w, h); break;
    case Scene::TrailMap: trail_map(cr.get(), w, h); break;
    case Scene::Mountains: mountains(cr.get(), w, h); break;
  }
  // cairo keeps the first failure on the context, so one check after the painter covers every
  // drawing call it made.
  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
    return tl::unexpected(std::string("drawing failed: ") + cairo_status_to_string(cairo_status(cr.get())));
  // Drawing is complete once the context is released; only the surface is needed for encoding.
  cr.reset();
  std::string png;
  const cairo_status_t status =
      cairo_surface_write_to_png_stream(surface.get(), append_to_string, &png);
  if (status != CAIRO_STATUS_SUCCESS)
    return tl::unexpected(std::string("PNG encoding failed: ") + cairo_status_to_string(status));
  return png;
}

tl::expected<std::string, std::string> draw_pdf(const std::vector<std::vector<std::string>>& pages,
                                                std::uint64_t created_ms) {
  // A5 is 148 by 210 mm, which in PDF points of 1/72 inch is about 420 by 595.
  constexpr double page_w = 420, page_h = 595;  // A5 in points
  std::string pdf;
  {
    // The surface lives in this inner block, so it is finished and destroyed, with all its output
    // appended to pdf, before pdf is returned.
    Surface surface(cairo_pdf_surface_create_for_stream(append_to_string, &pdf, page_w, page_h));
    // The document's date is the demo's clock, not the wall clock, so that it is reproducible.
    const std::time_t created = static_cast<std::time_t>(created_ms / 1000);
    std::tm utc{};
    // gmtime_r converts the seconds to UTC fields without shared static state, and strftime writes
    // an ISO 8601 UTC timestamp ending in Z into the 32-byte buffer.
    gmtime_r(&created, &utc);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", &utc);
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATE_DATE, date);
    // The title is the first page's heading, or empty when there are no pages or the first page
    // has no lines.
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, pages.empty() || pages[0].empty() ? "" : pages[0][0].c_str());
    Context cr(cairo_create(surface.get()));
    for (const auto& page : pages) {
      cairo_set_source_rgb(cr.get(), 1, 1, 1);
      cairo_paint(cr.get());
      cairo_set_source_rgb(cr.get(), 0.16, 0.35, 0.6);
      cairo_rectangle(cr.get(), 0, 0, page_w, 70);
      cairo_fill(cr.get());
      // The bold face is selected again on every page because the previous page's body switched
      // the context to the normal face.
      cairo_select_font_face(cr.get(), "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                             CAIRO_FONT_WEIGHT_BOLD);
      double y = 46;
      for (std::size_t i = 0; i < page.size(); ++i) {
        if (i == 0) {
          cairo_set_source_rgb(cr.get(), 1, 1, 1);
          cairo_set_font_size(cr.get(), 22);
        } else if (i == 1) {
          cairo_select_font_face(cr.get(), "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                                 CAIRO_FONT_WEIGHT_NORMAL);
          cairo_set_source_rgb(cr.get(), 0.15, 0.15, 0.15);
          cairo_set_font_size(cr.get(), 12);
          y = 110;
        }
        cairo_move_to(cr.get(), 32, y);
        cairo_show_text(cr.get(), page[i].c_str());
        y += i == 0 ? 0 : 20;
      }
      // A small bar chart so that the first page makes a recognisable thumbnail.
      const double bars[] = {0.45, 0.6, 0.52, 0.8};
      // The chart is drawn on every page: four 50-point-wide bars at x 60, 140, 220 and 300, with
      // bottoms at page_h - 60 = 535 and heights of 180 times the fractions, from 81 to 144
      // points.
      for (int b = 0; b < 4; ++b) {
        cairo_set_source_rgb(cr.get(), 0.25 + 0.15 * b, 0.55, 0.75 - 0.1 * b);
        const double bar_h = 180 * bars[b];
        cairo_rectangle(cr.get(), 60 + b * 80, page_h - 60 - bar_h, 50, bar_h);
        cairo_fill(cr.get());
      }
      // Emits the current page and starts a fresh one for the next element.
      cairo_show_page(cr.get());
    }
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
      return tl::unexpected(std::string("drawing failed: ") +
                            cairo_status_to_string(cairo_status(cr.get())));
    // The context goes first, then cairo_surface_finish writes the rest of the document through
    // the stream callback. Errors from that step show on the surface, not on the context.
    cr.reset();
    cairo_surface_finish(surface.get());
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
      return tl::unexpected(std::string("PDF writing failed: ") +
                            cairo_status_to_string(cairo_surface_status(surface.get())));
  }
  return pdf;
}

}  // namespace vemo::demo

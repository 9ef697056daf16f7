/*
 * Builds sample folders and files. A few scenes are painted with cairo and encoded as PNG or JPEG.
 * A one-page PDF is written directly, and an EPUB is packed as a ZIP built in memory through
 * minizip's file callbacks. Each fixture maker first recreates a private folder under a temporary
 * directory, then adds files and extended attributes that carry sync states, thumbnails and a
 * version history. Drawing functions place every shape as a fraction of the surface size, so any
 * size gives the same picture. After the folder exists, a file or attribute that cannot be made is
 * recorded in the fixture's failures while the rest are still created.
 */
#include "main/shot_fixtures.hpp"

#include <cairo.h>
#include <png.h>
#include <sys/stat.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <tuple>
#include <utility>

#include "platform/os/file_ops.hpp"
#include "platform/os/os_error.hpp"
#include "platform/os/tree.hpp"
#include "platform/os/xattr.hpp"
#include "platform/text/lossy_utf8.hpp"

// Last: minizip's ioapi.h defines large-file macros that must not reach the headers above.
#include <minizip/zip.h>
#include <zlib.h>

namespace vemo::app::fixtures {

namespace fs = std::filesystem;

namespace {

// Used as the end angle of full circles and as the step between flower petals.
constexpr double pi = std::numbers::pi;
// Caps each side of a canvas. A 4096 × 4096 RGB24 surface takes 4 bytes a pixel, 64 MiB in all.
constexpr int max_side = 4096;

// ---------------------------------------------------------------------------------------------
// Drawing

struct Rgb {
  // Channels run from 0 to 1, as cairo takes them.
  double r, g, b;
};

struct Stop {
  // Position along the gradient, from 0 at its start to 1 at its end.
  double at;
  Rgb colour;
};

using Colour = std::array<std::uint8_t, 3>;

struct Point {
  double x, y;
};

// A surface owned for one function.
struct SurfaceRelease {
  // Lets a Surface destroy its cairo surface when it leaves scope, on error returns as well.
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceRelease>;

struct ContextRelease {
  // The same for a drawing context, which holds a reference to its surface.
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using Context = std::unique_ptr<cairo_t, ContextRelease>;

// cairo_fill consumes the current path, so each shape starts with a fresh path.
void fill(cairo_t* cr, Rgb c, double alpha = 1.0) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
  cairo_fill(cr);
}

// A rectangle shaded from top to bottom through `stops`.
void vertical_band(cairo_t* cr, double x, double y, double w, double h, std::initializer_list<Stop> stops) {
  // The gradient runs from y to y + h, so offset 0 is the band's top and 1 its bottom, wherever
  // the band sits.
  cairo_pattern_t* shade = cairo_pattern_create_linear(0, y, 0, y + h);
  for (const auto& s : stops) cairo_pattern_add_color_stop_rgb(shade, s.at, s.colour.r, s.colour.g, s.colour.b);
  cairo_rectangle(cr, x, y, w, h);
  cairo_set_source(cr, shade);
  cairo_fill(cr);
  // The pattern can be released straight after filling, because cairo_set_source took its own
  // reference.
  cairo_pattern_destroy(shade);
}

// A soft round light fading out towards `radius`.
void glow(cairo_t* cr, Point centre, double radius, Rgb c, double alpha) {
  // The radial pattern goes from full `alpha` at the centre to transparent at `radius`, so the
  // edge of the disc is invisible.
  cairo_pattern_t* shade = cairo_pattern_create_radial(centre.x, centre.y, 0, centre.x, centre.y, radius);
  cairo_pattern_add_color_stop_rgba(shade, 0, c.r, c.g, c.b, alpha);
  cairo_pattern_add_color_stop_rgba(shade, 1, c.r, c.g, c.b, 0);
  cairo_arc(cr, centre.x, centre.y, radius, 0, 2 * pi);
  cairo_set_source(cr, shade);
  cairo_fill(cr);
  cairo_pattern_destroy(shade);
}

void rect(cairo_t* cr, double x, double y, double w, double h, Rgb c, double alpha = 1.0) {
  cairo_rectangle(cr, x, y, w, h);
  fill(cr, c, alpha);
}

void disc(cairo_t* cr, Point centre, double radius, Rgb c) {
  cairo_arc(cr, centre.x, centre.y, radius, 0, 2 * pi);
  fill(cr, c);
}

// An ellipse with half-axes rx and ry, turned by `angle` around its centre.
void ellipse(cairo_t* cr, Point centre, double rx, double ry, double angle, Rgb c) {
  // Only the path is built under the rotation and scale: cairo stores paths in device space, so
  // the ellipse keeps its shape after the restore. The transform does not carry over into later
  // drawing.
  cairo_save(cr);
  cairo_translate(cr, centre.x, centre.y);
  cairo_rotate(cr, angle);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0, 0, 1, 0, 2 * pi);
  cairo_restore(cr);
  fill(cr, c);
}

void polygon(cairo_t* cr, std::initializer_list<Point> points, Rgb c) {
  // The first point starts the path, the others extend it, and close_path joins the last point
  // back to the first.
  bool first = true;
  for (const auto& p : points) {
    if (first) cairo_move_to(cr, p.x, p.y);
    else cairo_line_to(cr, p.x, p.y);
    first = false;
  }
  cairo_close_path(cr);
  fill(cr, c);
}

// An evening sky over the sea, the sun half set and its light on the water.
void draw_sunset(cairo_t* cr, double w, double h) {
  // m, the shorter side, sizes the round shapes so they stay round in a wide or tall picture. The
  // horizon sits at 62% of the height.
  const double m = std::min(w, h), horizon = 0.62 * h;
  vertical_band(cr, 0, 0, w, horizon, {{0, {0.18, 0.11, 0.33}}, {0.55, {0.93, 0.42, 0.32}}, {1, {1.0, 0.76, 0.42}}});
  glow(cr, {0.5 * w, horizon}, 0.45 * m, {1.0, 0.85, 0.55}, 0.7);
  disc(cr, {0.5 * w, horizon}, 0.13 * m, {1.0, 0.90, 0.62});
  polygon(cr, {{0, horizon}, {0, 0.55 * h}, {0.12 * w, 0.51 * h}, {0.27 * w, 0.57 * h}, {0.33 * w, horizon}},
          {0.30, 0.15, 0.30});
  vertical_band(cr, 0, horizon, w, h - horizon, {{0, {0.38, 0.22, 0.38}}, {1, {0.08, 0.06, 0.18}}});
  // Six bars of reflected light below the horizon, each narrower and fainter than the last: i = 0
  // is 0.32w wide at alpha 0.8, and i = 5 is 0.12w wide at alpha 0.3.
  for (int i = 0; i < 6; ++i) {
    const double half = (0.16 - 0.02 * i) * w;
    rect(cr, 0.5 * w - half, horizon + (0.035 + 0.055 * i) * h, 2 * half, 0.014 * h, {1.0, 0.75, 0.45}, 0.8 - 0.1 * i);
  }
}

// Boats in a bay under a pale sky, hills behind and a pier at the side.
void draw_harbour(cairo_t* cr, double w, double h) {
  // Sky, sun, hills and sea are drawn back to front, so each layer covers the one before it.
  const double m = std::min(w, h), horizon = 0.55 * h;
  vertical_band(cr, 0, 0, w, horizon, {{0, {0.45, 0.70, 0.93}}, {1, {0.86, 0.93, 0.98}}});
  disc(cr, {0.85 * w, 0.16 * h}, 0.07 * m, {1.0, 0.97, 0.85});
  polygon(cr,
          {{0, horizon}, {0, 0.46 * h}, {0.2 * w, 0.40 * h}, {0.45 * w, 0.49 * h}, {0.7 * w, 0.38 * h},
           {w, 0.47 * h}, {w, horizon}},
          {0.33, 0.52, 0.45});
  vertical_band(cr, 0, horizon, w, h - horizon, {{0, {0.14, 0.45, 0.65}}, {1, {0.04, 0.20, 0.38}}});
  rect(cr, 0, 0.66 * h, 0.36 * w, 0.045 * h, {0.40, 0.29, 0.20});
  // Four piles under the pier, at 0.03w, 0.12w, 0.21w and 0.30w.
  for (int i = 0; i < 4; ++i) rect(cr, (0.03 + 0.09 * i) * w, 0.70 * h, 0.02 * w, 0.12 * h, {0.28, 0.20, 0.14});
  struct Boat {
    double x, y, s;
    Rgb hull;
  };
  // `s` scales each boat. The sail is drawn first and then the hull over its foot.
  for (const Boat& b : {Boat{0.47, 0.60, 0.6, {0.95, 0.75, 0.20}}, Boat{0.78, 0.64, 0.8, {0.96, 0.96, 0.96}},
                        Boat{0.58, 0.76, 1.0, {0.82, 0.22, 0.20}}}) {
    const double x = b.x * w, y = b.y * h;
    polygon(cr, {{x, y - 0.30 * h * b.s}, {x, y - 0.01 * h}, {x + 0.11 * w * b.s, y - 0.01 * h}}, {0.99, 0.97, 0.90});
    polygon(cr,
            {{x - 0.11 * w * b.s, y}, {x + 0.13 * w * b.s, y}, {x + 0.09 * w * b.s, y + 0.06 * h * b.s},
             {x - 0.08 * w * b.s, y + 0.06 * h * b.s}},
            b.hull);
  }
}

// A sandy path leading between dark trunks into a green wood.
void draw_forest_path(cairo_t* cr, double w, double h) {
  const double m = std::min(w, h);
  vertical_band(cr, 0, 0, w, h, {{0, {0.10, 0.28, 0.17}}, {0.5, {0.18, 0.40, 0.20}}, {1, {0.30, 0.52, 0.25}}});
  glow(cr, {0.5 * w, 0.40 * h}, 0.40 * m, {0.95, 0.97, 0.70}, 0.55);
  polygon(cr, {{0.15 * w, h}, {0.85 * w, h}, {0.54 * w, 0.42 * h}, {0.47 * w, 0.42 * h}}, {0.83, 0.71, 0.50});
  polygon(cr, {{0.40 * w, h}, {0.58 * w, h}, {0.51 * w, 0.42 * h}, {0.50 * w, 0.42 * h}}, {0.90, 0.80, 0.60});
  // Trunks near the edges (x below 0.25 or above 0.75) reach 0.92h; the inner ones stop at 0.55h,
  // further back along the path.
  for (const double x : {0.06, 0.20, 0.30, 0.68, 0.78, 0.92})
    rect(cr, (x - 0.025) * w, 0.08 * h, 0.05 * w, (x < 0.25 || x > 0.75 ? 0.92 : 0.55) * h, {0.30, 0.20, 0.13});
  // Dark canopy discs first, then lighter ones over them.
  for (const auto& [x, y, r] : {std::tuple{0.08, 0.10, 0.22}, {0.30, 0.04, 0.20}, {0.70, 0.06, 0.22}, {0.93, 0.12, 0.20}})
    disc(cr, {x * w, y * h}, r * m, {0.14, 0.38, 0.19});
  for (const auto& [x, y, r] : {std::tuple{0.18, 0.16, 0.14}, {0.50, 0.02, 0.16}, {0.84, 0.20, 0.13}})
    disc(cr, {x * w, y * h}, r * m, {0.24, 0.52, 0.26});
}

// One large pink flower with a yellow heart on a rose ground.
void draw_bloom(cairo_t* cr, double w, double h) {
  const double m = std::min(w, h);
  const Point centre{0.5 * w, 0.5 * h};
  // The ground fades from pale at the centre to deep rose at 0.75m from it, with the corners
  // included in the fill.
  cairo_pattern_t* ground = cairo_pattern_create_radial(centre.x, centre.y, 0, centre.x, centre.y, 0.75 * m);
  cairo_pattern_add_color_stop_rgb(ground, 0, 0.99, 0.88, 0.92);
  cairo_pattern_add_color_stop_rgb(ground, 1, 0.60, 0.20, 0.44);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_set_source(cr, ground);
  cairo_fill(cr);
  cairo_pattern_destroy(ground);
  ellipse(cr, {0.30 * w, 0.78 * h}, 0.20 * m, 0.07 * m, -0.5, {0.30, 0.58, 0.30});
  ellipse(cr, {0.72 * w, 0.80 * h}, 0.18 * m, 0.06 * m, 0.4, {0.26, 0.52, 0.28});
  // Eight outer petals every 45°, each centred 0.19m from the middle and turned along its own
  // direction.
  for (int i = 0; i < 8; ++i) {
    const double a = i * pi / 4;
    ellipse(cr, {centre.x + 0.19 * m * std::cos(a), centre.y + 0.19 * m * std::sin(a)}, 0.19 * m, 0.09 * m, a,
            {0.96, 0.50, 0.68});
  }
  // The inner ring is offset by half a step (22.5°), so its petals fall between the outer ones.
  for (int i = 0; i < 8; ++i) {
    const double a = (i + 0.5) * pi / 4;
    ellipse(cr, {centre.x + 0.12 * m * std::cos(a), centre.y + 0.12 * m * std::sin(a)}, 0.12 * m, 0.06 * m, a,
            {0.99, 0.70, 0.80});
  }
  disc(cr, centre, 0.09 * m, {0.98, 0.80, 0.28});
}

// A desk by a window: a shelf of books, a lamp and an open book.
void draw_study(cairo_t* cr, double w, double h) {
  // The wall goes down to the desk line at 68% of the height; the window, shelf, lamp and book are
  // drawn over it.
  const double m = std::min(w, h), desk = 0.68 * h;
  vertical_band(cr, 0, 0, w, desk, {{0, {0.95, 0.89, 0.78}}, {1, {0.86, 0.78, 0.64}}});
  rect(cr, 0.07 * w, 0.10 * h, 0.32 * w, 0.42 * h, {0.55, 0.42, 0.30});
  vertical_band(cr, 0.09 * w, 0.13 * h, 0.28 * w, 0.36 * h, {{0, {0.55, 0.75, 0.95}}, {1, {0.85, 0.92, 0.98}}});
  rect(cr, 0.225 * w, 0.13 * h, 0.01 * w, 0.36 * h, {0.55, 0.42, 0.30});
  rect(cr, 0.09 * w, 0.30 * h, 0.28 * w, 0.015 * h, {0.55, 0.42, 0.30});
  rect(cr, 0.55 * w, 0.34 * h, 0.38 * w, 0.025 * h, {0.48, 0.32, 0.20});
  const Rgb spines[] = {{0.75, 0.22, 0.20}, {0.20, 0.35, 0.62}, {0.28, 0.55, 0.35}, {0.85, 0.65, 0.22},
                        {0.45, 0.28, 0.50}, {0.20, 0.50, 0.55}, {0.80, 0.40, 0.25}};
  double x = 0.57 * w;
  // Heights follow (i·3) % 4 = 0, 3, 2, 1, 0, 3, 2, which gives 0.14h to 0.20h. Widths follow i %
  // 3. Each book stands on the shelf top at 0.34h and is drawn upward from it, and x then advances
  // by the width plus a 0.006w gap.
  for (int i = 0; i < 7; ++i) {
    const double tall = (0.14 + 0.02 * ((i * 3) % 4)) * h, wide = (0.035 + 0.006 * (i % 3)) * w;
    rect(cr, x, 0.34 * h - tall, wide, tall, spines[i]);
    x += wide + 0.006 * w;
  }
  glow(cr, {0.66 * w, 0.60 * h}, 0.38 * m, {1.0, 0.85, 0.50}, 0.6);
  vertical_band(cr, 0, desk, w, h - desk, {{0, {0.50, 0.33, 0.21}}, {1, {0.36, 0.23, 0.14}}});
  rect(cr, 0, desk, w, 0.02 * h, {0.62, 0.43, 0.28});
  rect(cr, 0.74 * w, 0.64 * h, 0.10 * w, 0.04 * h, {0.20, 0.22, 0.24});
  rect(cr, 0.785 * w, 0.44 * h, 0.012 * w, 0.20 * h, {0.20, 0.22, 0.24});
  polygon(cr, {{0.70 * w, 0.52 * h}, {0.76 * w, 0.40 * h}, {0.82 * w, 0.40 * h}, {0.86 * w, 0.52 * h}},
          {0.18, 0.45, 0.42});
  polygon(cr, {{0.20 * w, 0.86 * h}, {0.40 * w, 0.82 * h}, {0.40 * w, 0.74 * h}, {0.22 * w, 0.77 * h}},
          {0.97, 0.96, 0.92});
  polygon(cr, {{0.40 * w, 0.82 * h}, {0.60 * w, 0.86 * h}, {0.58 * w, 0.77 * h}, {0.40 * w, 0.74 * h}},
          {0.92, 0.91, 0.86});
}

// A night-blue cover with a lit lantern and the title above it.
void draw_cover(cairo_t* cr, double w, double h, std::string_view title) {
  const double m = std::min(w, h);
  vertical_band(cr, 0, 0, w, h, {{0, {0.06, 0.09, 0.22}}, {1, {0.18, 0.17, 0.38}}});
  for (const auto& [x, y] : {std::pair{0.12, 0.08}, {0.85, 0.12}, {0.22, 0.48}, {0.78, 0.44}, {0.64, 0.36},
                             {0.35, 0.38}, {0.90, 0.62}, {0.08, 0.66}})
    disc(cr, {x * w, y * h}, 0.008 * m, {0.95, 0.93, 0.80});
  const Point light{0.5 * w, 0.62 * h};
  glow(cr, light, 0.55 * m, {1.0, 0.78, 0.38}, 0.55);
  cairo_set_line_width(cr, 0.02 * m);
  cairo_set_source_rgb(cr, 0.15, 0.12, 0.10);
  // With y growing downward, the angles from π to 2π trace the upper half circle: the lantern's
  // handle.
  cairo_arc(cr, light.x, 0.46 * h, 0.08 * m, pi, 2 * pi);
  cairo_stroke(cr);
  polygon(cr, {{0.36 * w, 0.51 * h}, {0.64 * w, 0.51 * h}, {0.58 * w, 0.46 * h}, {0.42 * w, 0.46 * h}},
          {0.15, 0.12, 0.10});
  rect(cr, 0.39 * w, 0.51 * h, 0.22 * w, 0.22 * h, {1.0, 0.82, 0.45});
  disc(cr, light, 0.05 * m, {1.0, 0.95, 0.75});
  cairo_set_source_rgb(cr, 0.15, 0.12, 0.10);
  cairo_rectangle(cr, 0.39 * w, 0.51 * h, 0.22 * w, 0.22 * h);
  cairo_stroke(cr);
  rect(cr, 0.36 * w, 0.73 * h, 0.28 * w, 0.03 * h, {0.15, 0.12, 0.10});
  // The title, as large as fits the cover's width.
  const std::string text(title);
  // Starts at 0.1w, shrinking below only if the title is too wide.
  cairo_select_font_face(cr, "DejaVu Serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 0.1 * w);
  cairo_text_extents_t extents{};
  cairo_text_extents(cr, text.c_str(), &extents);
  // Text width scales with font size, so one rescale fits it. At w = 300 the start size is 30; a
  // title 400 wide becomes 30 · 252 / 400 = 18.9.
  if (extents.width > 0.84 * w) {
    cairo_set_font_size(cr, 0.1 * w * 0.84 * w / extents.width);
    cairo_text_extents(cr, text.c_str(), &extents);
  }
  // Low enough to stay in a square thumbnail cut from the middle of the cover.
  cairo_move_to(cr, 0.5 * w - extents.width / 2 - extents.x_bearing, 0.26 * h);
  cairo_set_source_rgb(cr, 0.98, 0.90, 0.70);
  cairo_show_text(cr, text.c_str());
  // A thin rule just under the title.
  rect(cr, 0.3 * w, 0.295 * h, 0.4 * w, 0.004 * h, {0.98, 0.90, 0.70});
}

// ---------------------------------------------------------------------------------------------
// Encoding

tl::expected<Surface, std::string> canvas(int width, int height) {
  // Sizes outside 1 … max_side are refused before cairo is asked.
  if (width < 1 || height < 1 || width > max_side || height > max_side)
    return tl::unexpected("a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                          " pixels cannot be made");
  // RGB24 has no alpha; each pixel is a 32-bit word whose top byte is unused.
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
  // cairo returns an error surface rather than null on failure, so only the status tells.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    return tl::unexpected(std::string(cairo_status_to_string(cairo_surface_status(surface.get()))));
  return surface;
}

// libpng's error handler must not return: it jumps back to the setjmp in write_png_rows, which
// then returns false.
void quiet_error(png_structp png, png_const_charp) { std::longjmp(png_jmpbuf(png), 1); }
// Warnings are dropped.
void quiet_warning(png_structp, png_const_charp) {}
void append_png(png_structp png, png_bytep data, std::size_t length) {
  // The io pointer is the output string given to png_set_write_fn, so the encoded bytes collect in
  // memory.
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}
// Nothing to flush: the output is already a string.
void flush_png(png_structp) {}

struct PngWrite {
  png_structp png = nullptr;
  png_infop info = nullptr;
  // Frees both structures on every way out of encode_png, including after a long jump.
  ~PngWrite() { png_destroy_write_struct(&png, &info); }
};

// The libpng calls, apart: libpng reports errors by a long jump back here, which must not
// cross anything with a destructor.
bool write_png_rows(PngWrite& s, int width, int height, const png_color* palette, int palette_size,
                    png_bytep rows, std::size_t row_bytes) {
  // setjmp returns nonzero only when quiet_error jumps back, so any libpng error below turns into
  // false.
  if (setjmp(png_jmpbuf(s.png))) return false;
  // Level 9 is zlib's strongest compression.
  png_set_compression_level(s.png, 9);
  png_set_IHDR(s.png, s.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // The palette is only set for the palette colour type chosen just above.
  if (palette) png_set_PLTE(s.png, s.info, palette, palette_size);
  png_write_info(s.png, s.info);
  for (int y = 0; y < height; ++y) png_write_row(s.png, rows + static_cast<std::size_t>(y) * row_bytes);
  png_write_end(s.png, s.info);
  return true;
}

// An opaque picture as PNG: with a palette when it has at most 256 colours, else 8-bit RGB.
tl::expected<std::string, std::string> encode_png(const std::vector<Colour>& pixels, int width, int height) {
  // Counts distinct colours and stops at the 257th, since one more already rules the palette out.
  std::map<Colour, std::uint8_t> index;
  for (const auto& c : pixels) {
    index.emplace(c, 0);
    if (index.size() > 256) break;
  }
  std::vector<png_color> palette;
  std::vector<png_byte> rows;
  std::size_t row_bytes = 0;
  // The map's order numbers the palette by colour value. Each pixel then becomes a one-byte index,
  // so a row is `width` bytes.
  if (index.size() <= 256) {
    for (auto& [c, i] : index) {
      i = static_cast<std::uint8_t>(palette.size());
      palette.push_back({c[0], c[1], c[2]});
    }
    row_bytes = static_cast<std::size_t>(width);
    for (const auto& c : pixels) rows.push_back(index[c]);
  } else {
    // Without a palette, each pixel is three bytes: red, green, blue.
    row_bytes = 3 * static_cast<std::size_t>(width);
    for (const auto& c : pixels) rows.insert(rows.end(), c.begin(), c.end());
  }
  std::string out;
  PngWrite s;
  s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
  if (s.png == nullptr) return tl::unexpected(std::string("the PNG encoder could not be started"));
  s.info = png_create_info_struct(s.png);
  if (s.info == nullptr) return tl::unexpected(std::string("the PNG encoder could not be started"));
  png_set_write_fn(s.png, &out, append_png, flush_png);
  // An empty palette means the RGB layout, signalled to write_png_rows by a null pointer.
  if (!write_png_rows(s, width, height, palette.empty() ? nullptr : palette.data(), static_cast<int>(palette.size()),
                      rows.data(), row_bytes))
    return tl::unexpected(std::string("the picture could not be encoded as PNG"));
  return out;
}

// The pixels of a drawn RGB24 surface, row by row; with `levels`, each channel rounded to one
// of that many evenly spaced values.
std::vector<Colour> colours_of(cairo_surface_t* surface, std::optional<int> levels) {
  // Flushing makes pending drawing visible in the pixel data before it is read.
  cairo_surface_flush(surface);
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  std::vector<Colour> out;
  out.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Cairo's pixels are 32-bit words 0xXXRRGGBB in the machine's byte order.
      std::uint32_t v = 0;
      // The stride can exceed 4 × width, so rows are located by stride. memcpy reads the word
      // without an aligned pointer cast.
      std::memcpy(&v, data + static_cast<std::size_t>(y) * stride + 4 * static_cast<std::size_t>(x), 4);
      Colour c{static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
      if (levels)
        for (auto& channel : c) {
          // With 32 levels the step is 255 / 31 ≈ 8.23, so channel 100 becomes round(12.16) = 12
          // steps, that is 98.7, stored as 99.
          const double step = 255.0 / (*levels - 1);
          channel = static_cast<std::uint8_t>(std::lround(std::round(channel / step) * step));
        }
      out.push_back(c);
    }
  return out;
}

tl::expected<std::string, std::string> encode_jpeg(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  tjhandle tj = tjInitCompress();
  if (tj == nullptr) return tl::unexpected(std::string("the JPEG encoder could not be started"));
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  // cairo's 0xXXRRGGBB word sits in memory as B, G, R, X on little-endian machines and X, R, G, B
  // on big-endian ones; turbojpeg is told which.
  const int layout = std::endian::native == std::endian::little ? TJPF_BGRX : TJPF_XRGB;
  // Quality 88 with 4:2:0 chroma subsampling. The stride is passed as the pitch, and turbojpeg
  // allocates the output buffer itself.
  const int compressed = tjCompress2(tj, cairo_image_surface_get_data(surface), w, cairo_image_surface_get_stride(surface),
                                     h, layout, &jpeg, &size, TJSAMP_420, 88, 0);
  std::optional<std::string> out;
  std::string error;
  // The bytes are copied into a string before the buffer is freed just below.
  if (compressed == 0) out.emplace(reinterpret_cast<const char*>(jpeg), size);
  else error = tjGetErrorStr2(tj);
  tjFree(jpeg);
  tjDestroy(tj);
  if (!out) return tl::unexpected("the picture could not be encoded as JPEG: " + error);
  return std::move(*out);
}

// Scene number `pattern` drawn at width × height.
tl::expected<Surface, std::string> drawn_scene(int pattern, int width, int height) {
  // A canvas refusal comes back as this function's error.
  auto surface = canvas(width, height);
  if (!surface) return tl::unexpected(surface.error());
  Context cr(cairo_create(surface->get()));
  const double w = width, h = height;
  // The double modulo maps any pattern, negative ones included, into 0 … scene_count − 1. With a
  // scene_count of 5, pattern −1 gives 4 and pattern 7 gives 2.
  switch (static_cast<Scene>(((pattern % scene_count) + scene_count) % scene_count)) {
    case Scene::Sunset: draw_sunset(cr.get(), w, h); break;
    case Scene::Harbour: draw_harbour(cr.get(), w, h); break;
    case Scene::ForestPath: draw_forest_path(cr.get(), w, h); break;
    case Scene::Bloom: draw_bloom(cr.get(), w, h); break;
    case Scene::Study: draw_study(cr.get(), w, h); break;
  }
  // cairo errors stick to the context, so one check after all drawing catches any of them.
  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
    return tl::unexpected(std::string(cairo_status_to_string(cairo_status(cr.get()))));
  return surface;
}

// ---------------------------------------------------------------------------------------------
// PDF

// A PDF literal string: backslash and parentheses escaped, bytes outside printable ASCII as
// octal escapes.
std::string pdf_string(std::string_view text) {
  // For example, "a(b)" becomes "(a\(b\))" and the byte 0xC3 becomes "\303".
  std::string out = "(";
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '\\' || c == '(' || c == ')') {
      out += '\\';
      out += c;
    } else if (b < 0x20 || b > 0x7E) {
      char escaped[5];
      // Five bytes hold the backslash, three octal digits and the terminating NUL.
      std::snprintf(escaped, sizeof escaped, "\\%03o", b);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + ")";
}

// ---------------------------------------------------------------------------------------------
// ZIP in memory (through minizip's file functions)

class MemoryZip {
 public:
  // The archive as written so far.
  std::string bytes;

  // The stream handle is this MemoryZip itself, passed as the "file name" to zipOpen2_64.
  static voidpf open(voidpf, const void* self, int) { return const_cast<void*>(self); }
  // Reads yield nothing; only writing is served.
  static uLong read(voidpf, voidpf, void*, uLong) { return 0; }
  static uLong write(voidpf, voidpf self, const void* data, uLong length) {
    auto& z = *static_cast<MemoryZip*>(self);
    // Writes go at the current position, growing the buffer when needed. When minizip seeks back
    // to patch a header it wrote earlier, the bytes are overwritten in place.
    if (z.bytes.size() < z.at + length) z.bytes.resize(z.at + length);
    std::memcpy(z.bytes.data() + z.at, data, length);
    z.at += length;
    return length;
  }
  static ZPOS64_T tell(voidpf, voidpf self) { return static_cast<MemoryZip*>(self)->at; }
  static long seek(voidpf, voidpf self, ZPOS64_T offset, int origin) {
    auto& z = *static_cast<MemoryZip*>(self);
    switch (origin) {
      case ZLIB_FILEFUNC_SEEK_SET: z.at = offset; break;
      case ZLIB_FILEFUNC_SEEK_CUR: z.at += offset; break;
      // Offsets are measured from the current end of the buffer.
      case ZLIB_FILEFUNC_SEEK_END: z.at = z.bytes.size() + offset; break;
      default: return -1;
    }
    return 0;
  }
  static int close(voidpf, voidpf) { return 0; }
  static int error(voidpf, voidpf) { return 0; }

 private:
  // Current position, moved by writes and seeks.
  std::size_t at = 0;
};

struct ZipEntry {
  const char* name;
  std::string_view content;
  // True stores the content uncompressed; false deflates it.
  bool stored;
};

// A ZIP of `entries` in order, with no extra fields and one fixed date, so that the same
// entries always give the same bytes.
tl::expected<std::string, std::string> zip_of(std::initializer_list<ZipEntry> entries) {
  MemoryZip memory;
  zlib_filefunc64_def functions{};
  functions.zopen64_file = MemoryZip::open;
  functions.zread_file = MemoryZip::read;
  functions.zwrite_file = MemoryZip::write;
  functions.ztell64_file = MemoryZip::tell;
  functions.zseek64_file = MemoryZip::seek;
  functions.zclose_file = MemoryZip::close;
  functions.zerror_file = MemoryZip::error;
  // Passing &memory as the name makes every callback receive this object as its stream.
  zipFile zip = zipOpen2_64(&memory, APPEND_STATUS_CREATE, nullptr, &functions);
  if (zip == nullptr) return tl::unexpected(std::string("the ZIP writer could not be started"));
  // A zeroed info gives every entry no attributes.
  zip_fileinfo info{};
  info.tmz_date = tm_zip{0, 0, 12, 1, 5, 2026};  // 1 June 2026, noon
  int status = ZIP_OK;
  for (const auto& entry : entries) {
    // Method 0 means stored.
    const int method = entry.stored ? 0 : Z_DEFLATED;
    // No extra fields, no comment, raw deflate (negative window bits), no password, 20 as the
    // version made by, no flag bits and no zip64 records. Stored entries get level 0.
    status = zipOpenNewFileInZip4_64(zip, entry.name, &info, nullptr, 0, nullptr, 0, nullptr, method,
                                     entry.stored ? 0 : Z_BEST_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                     Z_DEFAULT_STRATEGY, nullptr, 0, 20, 0, 0);
    if (status == ZIP_OK)
      status = zipWriteInFileInZip(zip, entry.content.data(), static_cast<unsigned>(entry.content.size()));
    if (status == ZIP_OK) status = zipCloseFileInZip(zip);
    // Stops at the first failing entry, but the writer is still closed below.
    if (status != ZIP_OK) break;
  }
  // zipClose runs in every case to free the writer. Its status only decides the result when
  // everything before it succeeded.
  const int closed = zipClose(zip, nullptr);
  if (status == ZIP_OK) status = closed;
  if (status != ZIP_OK) return tl::unexpected("the ZIP writer failed with error " + std::to_string(status));
  return std::move(memory.bytes);
}

// Escapes &, <, > and the double quote, so the text can go in element content and double-quoted
// attributes.
std::string xml_text(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Folders

std::string shown(const fs::path& path) { return vemo::text::lossy_utf8(path.native()); }

// Removes `name` in `temporary` with everything in it and makes it again as a folder that only
// this user can enter, checked after it was made.
tl::expected<fs::path, std::string> fresh_private_folder(const fs::path& temporary, const char* name) {
  // Works relative to a handle on `temporary`: remove `name` with all it holds, make it again with
  // mode 0700, then reopen it and check it.
  const fs::path folder = temporary / name;
  auto parent = os::folder_handle(temporary.c_str());
  if (!parent) return tl::unexpected(shown(temporary) + ": " + os::os_error_text(parent.error()));
  // A failure to remove stops here, before anything is made.
  if (auto removed = os::remove_tree_at(parent->get(), name, os::Removal::MakeRemovable); !removed)
    return tl::unexpected(os::describe(removed.error(), folder));
  if (auto made = os::make_folder_at(parent->get(), name, 0700); !made)
    return tl::unexpected(shown(folder) + ": " + os::os_error_text(made.error()));
  // The new folder is reopened by path, and what was actually opened is checked: it must be a
  // folder owned by the effective user.
  auto opened = os::open_folder(folder.c_str());
  if (!opened) return tl::unexpected(shown(folder) + ": " + os::os_error_text(opened.error()));
  auto st = os::status_of_fd(opened->get());
  if (!st) return tl::unexpected(shown(folder) + ": " + os::os_error_text(st.error()));
  if (!S_ISDIR(st->st_mode) || st->st_uid != ::geteuid())
    return tl::unexpected(shown(folder) + ": not a folder of this user's");
  // A restrictive umask may have taken the owner's own rights.
  if ((st->st_mode & 07777) != 0700) {
    // The mode is set through the open handle, on the same folder that was checked.
    if (auto set = os::set_mode(opened->get(), 0700); !set)
      return tl::unexpected(shown(folder) + ": " + os::os_error_text(set.error()));
  }
  return folder;
}

using Attributes = std::initializer_list<std::pair<const char*, tl::expected<std::string, std::string>>>;

// Adds a file with `content` and its attributes; what fails is noted and the rest still made.
void add_file(Fixture& fixture, const char* name, const tl::expected<std::string, std::string>& content,
              Attributes attributes = {}) {
  const fs::path path = fixture.folder / name;
  // A content that could not be produced is recorded, and no file is made.
  if (!content) {
    fixture.failures.push_back(shown(path) + ": " + content.error());
    return;
  }
  // Mode 0600 gives only the owner access.
  if (auto written = os::write_new_file(path.c_str(), *content, 0600); !written) {
    fixture.failures.push_back(shown(path) + ": " + os::os_error_text(written.error()));
    return;
  }
  // Attributes are set only once the file exists. Each failure is recorded on its own, so one bad
  // attribute does not stop the others.
  for (const auto& [attribute, value] : attributes) {
    if (!value) {
      fixture.failures.push_back(shown(path) + ": " + attribute + ": " + value.error());
      continue;
    }
    if (auto set = os::set_xattr(path.c_str(), attribute, *value); !set)
      fixture.failures.push_back(shown(path) + ": " + attribute + ": " + os::os_error_text(set.error()));
  }
}

void add_folder(Fixture& fixture, const char* name) {
  const fs::path path = fixture.folder / name;
  if (auto made = os::make_folder(path.c_str(), 0700); !made)
    fixture.failures.push_back(shown(path) + ": " + os::os_error_text(made.error()));
}

// Wraps fixed text as a success, so fixed and generated contents share one type.
tl::expected<std::string, std::string> literal(std::string_view value) { return std::string(value); }

// Attribute names in the "user." namespace, which unprivileged processes may set on regular files.
constexpr const char* sync_attribute = "user.vemo.sync";
constexpr const char* thumb_attribute = "user.vemo.thumb";

}  // namespace

// Draws the scene and encodes it as JPEG or as full-precision PNG. A drawing failure is returned
// as the error.
tl::expected<std::string, std::string> picture(int pattern, int width, int height, ImageFormat format) {
  auto surface = drawn_scene(pattern, width, height);
  if (!surface) return tl::unexpected(surface.error());
  if (format == ImageFormat::Jpeg) return encode_jpeg(surface->get());
  return encode_png(colours_of(surface->get(), std::nullopt), width, height);
}

// Drawn at the compact thumbnail size and quantized before encoding to PNG.
tl::expected<std::string, std::string> compact_thumbnail(int pattern) {
  auto surface = drawn_scene(pattern, compact_thumbnail_width, compact_thumbnail_height);
  if (!surface) return tl::unexpected(surface.error());
  // 32 values a channel look the same at this size and make runs that compress well.
  return encode_png(colours_of(surface->get(), 32), compact_thumbnail_width, compact_thumbnail_height);
}

// A one-page PDF, 300 × 400 points. The title goes through pdf_string, and the content stream's
// /Length is taken from page.size().
std::string pdf_document(std::string_view title) {
  // Drawn bottom-up in points; the band fills the top 60 points.
  std::string page =
      "0.97 0.98 0.99 rg 0 0 300 400 re f\n"
      "0.24 0.48 0.92 rg 0 340 300 60 re f\n"
      "BT /F1 22 Tf 1 1 1 rg 20 356 Td " +
      pdf_string(title) +
      " Tj ET\n"
      "BT /F1 11 Tf 0.45 0.48 0.52 rg 20 314 Td (A sample document page) Tj ET\n"
      "0.82 0.84 0.87 rg\n"
      "20 288 260 6 re f 20 276 244 6 re f 20 264 252 6 re f 20 252 170 6 re f\n"
      "0.55 0.75 0.58 rg 20 150 122 82 re f\n"
      "0.92 0.80 0.55 rg 158 150 122 82 re f\n"
      "0.82 0.84 0.87 rg\n"
      "20 120 260 6 re f 20 108 236 6 re f 20 96 250 6 re f 20 84 140 6 re f";
  // Object numbers are array index + 1, so the "N 0 R" references inside depend on this order.
  const std::string objects[] = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
      "<< /Length " + std::to_string(page.size()) + " >>\nstream\n" + page + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  };
  std::string out = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < std::size(objects); ++i) {
    // Each object's byte offset is noted before it is appended, for the cross-reference table.
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  // Each entry of the table is exactly 20 bytes, its line end included.
  out += "xref\n0 " + std::to_string(std::size(objects) + 1) + "\n0000000000 65535 f \n";
  // One in-use entry per object, in object order, after the free head entry on the line above.
  for (const std::size_t offset : offsets) {
    char entry[21];
    // A ten-digit offset, generation 00000 and "n", in 20 bytes; the buffer holds a 21st for the
    // NUL.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    out += entry;
  }
  // /Size counts the objects plus the free entry, which makes 6. startxref gives the byte offset
  // of the "xref" line.
  out += "trailer\n<< /Size " + std::to_string(std::size(objects) + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

tl::expected<std::string, std::string> epub_book(std::string_view title) {
  // The cover is painted on a 300 × 440 canvas.
  auto surface = canvas(300, 440);
  if (!surface) return tl::unexpected(surface.error());
  {
    Context cr(cairo_create(surface->get()));
    draw_cover(cr.get(), 300, 440, title);
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
      return tl::unexpected(std::string(cairo_status_to_string(cairo_status(cr.get()))));
  }
  const auto cover = encode_png(colours_of(surface->get(), std::nullopt), 300, 440);
  if (!cover) return tl::unexpected(cover.error());
  // Escaped once and used in both the package metadata and the chapter title.
  const std::string name = xml_text(title);
  const std::string container =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
      "  <rootfiles>\n"
      "    <rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>\n"
      "  </rootfiles>\n"
      "</container>\n";
  const std::string package =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" unique-identifier=\"book-id\">\n"
      "  <metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
      "    <dc:identifier id=\"book-id\">urn:uuid:5f0c8a3e-2b7d-4c1a-9e6f-3d8b1a7c4e20</dc:identifier>\n"
      "    <dc:title>" +
      name +
      "</dc:title>\n"
      "    <dc:language>en</dc:language>\n"
      "    <meta property=\"dcterms:modified\">2026-06-01T12:00:00Z</meta>\n"
      "  </metadata>\n"
      "  <manifest>\n"
      "    <item id=\"cover\" href=\"cover.png\" media-type=\"image/png\" properties=\"cover-image\"/>\n"
      "    <item id=\"ch1\" href=\"ch1.xhtml\" media-type=\"application/xhtml+xml\"/>\n"
      "  </manifest>\n"
      "  <spine>\n"
      "    <itemref idref=\"ch1\"/>\n"
      "  </spine>\n"
      "</package>\n";
  const std::string chapter =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE html>\n"
      "<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\" xml:lang=\"en\">\n"
      "  <head><title>" +
      name +
      "</title></head>\n"
      "  <body><p>Chapter one.</p></body>\n"
      "</html>\n";
  // Readers recognise the book by its first entry: "mimetype", stored, not compressed.
  return zip_of({
      {"mimetype", "application/epub+zip", true},
      {"META-INF/container.xml", container, false},
      {"OEBPS/content.opf", package, false},
      {"OEBPS/ch1.xhtml", chapter, false},
      {"OEBPS/cover.png", *cover, false},
  });
}

// Six empty files, each tagged with a sync state (two "local", two "projected", two
// "downloading"), and one folder.
tl::expected<Fixture, std::string> make_sync_fixture(const fs::path& temporary) {
  auto folder = fresh_private_folder(temporary, sync_folder);
  if (!folder) return tl::unexpected(folder.error());
  Fixture fixture{*folder, {}};
  for (const auto& [name, state] : {std::pair{"Design brief.md", "local"}, {"meeting-notes.txt", "local"},
                                    {"Q3 budget.ods", "projected"}, {"architecture.pdf", "projected"},
                                    {"launch-video.mp4", "downloading"}, {"dataset.parquet", "downloading"}})
    add_file(fixture, name, literal(""), {{sync_attribute, literal(state)}});
  add_folder(fixture, "shared-assets");
  return fixture;
}

// A folder, five drawn pictures in PNG and JPEG at different shapes, a PDF, an EPUB, and files of
// many types whose contents are empty or a few bytes.
tl::expected<Fixture, std::string> make_thumbnails_fixture(const fs::path& temporary) {
  auto folder = fresh_private_folder(temporary, thumbnails_folder);
  if (!folder) return tl::unexpected(folder.error());
  Fixture fixture{*folder, {}};
  add_folder(fixture, "Camera Roll");
  add_file(fixture, "sunset.png", picture(0, 640, 480, ImageFormat::Png));
  add_file(fixture, "harbour.jpg", picture(1, 640, 480, ImageFormat::Jpeg));
  add_file(fixture, "forest-path.png", picture(2, 480, 640, ImageFormat::Png));
  add_file(fixture, "bloom.jpg", picture(3, 600, 600, ImageFormat::Jpeg));
  add_file(fixture, "study.png", picture(4, 720, 480, ImageFormat::Png));
  add_file(fixture, "Field guide.pdf", pdf_document("Field Guide"));
  add_file(fixture, "The Lantern-Keeper.epub", epub_book("The Lantern-Keeper"));
  // An empty file.
  add_file(fixture, "launch-clip.mp4", literal(""));
  for (const auto& [name, content] :
       {std::pair<const char*, std::string_view>{"release.zip", std::string_view("PK\x03\x04", 4)},
        {"main.rs", "fn main() {}"}, {"README.md", "# Readme"}, {"theme.mp3", ""}, {"Report.docx", ""},
        {"Budget.xlsx", ""}, {"config.json", "{}"}, {"Inter.ttf", ""}})
    add_file(fixture, name, literal(content));
  return fixture;
}

// Empty files carrying a compact thumbnail and a sync state in attributes, plus two files with a
// sync state only. If a thumbnail cannot be made, that attribute is recorded as failed and the
// sync state is still set.
tl::expected<Fixture, std::string> make_thumbnails_fs_fixture(const fs::path& temporary) {
  auto folder = fresh_private_folder(temporary, thumbnails_fs_folder);
  if (!folder) return tl::unexpected(folder.error());
  Fixture fixture{*folder, {}};
  struct Published {
    const char* name;
    int pattern;
    const char* state;
  };
  for (const auto& p : {Published{"Sunset over bay.png", 0, "local"}, Published{"Harbour.jpg", 1, "projected"},
                        Published{"Trail map.pdf", 2, "projected"}, Published{"Cover art.png", 3, "downloading"},
                        Published{"Studio.jpg", 4, "local"}})
    add_file(fixture, p.name, literal(""),
             {{thumb_attribute, compact_thumbnail(p.pattern)},
              {sync_attribute, literal(p.state)}});
  add_file(fixture, "dataset.parquet", literal(""), {{sync_attribute, literal("projected")}});
  add_file(fixture, "notes.md", literal(""), {{sync_attribute, literal("local")}});
  return fixture;
}

namespace {

// A JSON array of 32 copies of `fill`: fill 1 gives "[1,1,…,1]".
std::string key_json(int fill) {
  std::string out = "[";
  for (int i = 0; i < 32; ++i) out += (i ? "," : "") + std::to_string(fill);
  return out + "]";
}

// The record's id must be a UUID for the history to be read at all.
constexpr const char* history_record = "5f0c2b7e-8d41-4a6e-9b13-7c2e4d9a1f60";

// A version whose actor's person and device keys and content and metadata hashes are 32 bytes
// of `first`, `first` + 1, `first` + 2 and `first` + 3.
std::string history_version_json(const char* id, const char* parents, const char* provenance, long long when,
                                 int first) {
  // Assembled by concatenation. `parents` is inserted as given and must already be a JSON array
  // text.
  return std::string("{\"id\":\"") + id + "\",\"record_id\":\"" + history_record + "\",\"parents\":" + parents +
         ",\"actor\":{\"person\":" + key_json(first) + ",\"device\":" + key_json(first + 1) +
         "},\"timestamp_ms\":" + std::to_string(when) + ",\"content_hash\":" + key_json(first + 2) +
         ",\"metadata_hash\":" + key_json(first + 3) + ",\"provenance\":\"" + provenance + "\"}";
}

}  // namespace

// A history of two versions. The first has no parents; the second names the first as its parent
// and is the only head. Their keys and hashes start at 1 and 5, so no two of the eight 32-byte
// values are equal.
tl::expected<Fixture, std::string> make_history_fixture(const fs::path& temporary) {
  auto folder = fresh_private_folder(temporary, history_folder);
  if (!folder) return tl::unexpected(folder.error());
  Fixture fixture{*folder, {}};
  constexpr const char* created = "11111111-1111-4111-8111-111111111111";
  constexpr const char* edited = "22222222-2222-4222-8222-222222222222";
  const std::string history = std::string("{\"schema_version\":1,\"record_id\":\"") + history_record +
                              "\",\"total_versions\":2,\"versions_truncated\":false,\"heads\":[\"" + edited +
                              "\"],\"versions\":[" + history_version_json(created, "[]", "Create", 1788300000000LL, 1) +
                              "," +
                              history_version_json(edited, (std::string("[\"") + created + "\"]").c_str(), "Edit",
                                                   1788386400000LL, 5) +
                              "],\"conflicts_truncated\":false,\"conflicts\":[]}";
  // The file gets both a sync state and the history JSON as attributes.
  add_file(fixture, "Launch brief.md", literal("# Launch brief\n\nCurrent plan\n"),
           {{sync_attribute, literal("local")}, {"user.vemo.history", literal(history)}});
  return fixture;
}

}  // namespace vemo::app::fixtures

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "platform/ui/color.hpp"
#include "platform/ui/geometry.hpp"

typedef struct _cairo_surface cairo_surface_t;

namespace vemo_ui {
class Widget;
class TextRenderer;
namespace theme { struct Theme; }
}

namespace vemo_ui::offscreen {

// Renders a widget tree into an image with exactly the drawing the window uses: the screenshot
// mode, headless runs and the render tests go through it.
class OffscreenRenderer {
 public:
  // A canvas of width × height device pixels; the tree is laid out at that size divided by
  // `scale`. Fails for an empty or absurd size.
  static tl::expected<OffscreenRenderer, std::string> create(int width, int height, double scale = 1.0);

  enum class Pass { Full, DrawOnly };
  struct Report {
    int layout_passes = 0;
    int failures = 0;  // widget draws that failed and were skipped
  };
  // Clears the canvas to the theme's window background, runs a frame (layout, then drawing
  // with the overlays) and keeps going past widgets that fail while drawing. With
  // Pass::DrawOnly the layout the caller ran last is drawn as it stands.
  Report render_resilient(Widget& root, const theme::Theme& theme, Instant now = Clock::now(),
                          Pass pass = Pass::Full);
  Report render_resilient(Widget& root, const theme::Theme& theme, TextRenderer& text, Instant now,
                          Pass pass);

  tl::expected<std::vector<std::uint8_t>, std::string> encode_png() const;

  int width() const;
  int height() const;
  double scale() const { return m_scale; }
  Size logical_size() const { return {width() / m_scale, height() / m_scale}; }
  // The colour of one device pixel (alpha un-premultiplied).
  Color pixel(int x, int y) const;
  cairo_surface_t* surface() const { return m_surface.get(); }

 private:
  struct Release {
    void operator()(cairo_surface_t* s) const;
  };
  OffscreenRenderer(cairo_surface_t* s, double scale) : m_surface(s, Release{}), m_scale(scale) {}
  std::unique_ptr<cairo_surface_t, Release> m_surface;
  double m_scale;
};

}  // namespace vemo_ui::offscreen

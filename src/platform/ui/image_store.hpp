#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include <tl/expected.hpp>

#include "platform/ui/geometry.hpp"

typedef struct _cairo_surface cairo_surface_t;

namespace vemo_ui {
class Painter;
}

namespace vemo_ui::image_store {

// A decoded picture, shared cheaply between the cache and the views that paint it.
class Image {
 public:
  // Decodes PNG bytes.
  static tl::expected<Image, std::string> from_png(std::span<const std::uint8_t> bytes);
  // Copies premultiplied native-endian ARGB32 pixels (cairo's layout), `stride` bytes a row.
  static tl::expected<Image, std::string> from_argb32(const std::uint8_t* pixels, int width,
                                                      int height, int stride);

  int width() const;
  int height() const;
  cairo_surface_t* surface() const { return m_surface.get(); }

 private:
  struct Release {
    void operator()(cairo_surface_t* s) const;
  };
  explicit Image(cairo_surface_t* s) : m_surface(s, Release{}) {}
  std::shared_ptr<cairo_surface_t> m_surface;
};

// Paints the image so that it covers `target` entirely, keeping its aspect ratio, centred and
// cropped, inside a rounded rectangle of `radius`.
void paint_image_cover(Painter& painter, const Image& image, Rect target, double radius);

}  // namespace vemo_ui::image_store

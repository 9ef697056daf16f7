/*
 * Turns PNG bytes or a raw ARGB32 pixel buffer into a cairo image surface held by Image, and
 * paints such an image so that it covers a rounded target. Both constructors check cairo's surface
 * status and destroy the surface on failure, so neither returns an Image whose surface reported an
 * error. paint_image_cover saves and restores the painter's cairo state around its clip and
 * transform.
 */
#include "platform/ui/image_store.hpp"

#include <cairo.h>

#include <algorithm>
#include <cstring>

#include "platform/ui/painter.hpp"

namespace vemo_ui::image_store {
namespace {

struct PngReader {
  std::span<const std::uint8_t> bytes;
  std::size_t offset = 0;
};

// Hands cairo exactly `length` bytes per call; a request past the span's end fails the read
// instead of returning fewer bytes, and offset never exceeds the size, so the subtraction cannot
// wrap.
cairo_status_t read_png(void* closure, unsigned char* data, unsigned int length) {
  auto* r = static_cast<PngReader*>(closure);
  if (r->bytes.size() - r->offset < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, r->bytes.data() + r->offset, length);
  r->offset += length;
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// Runs when the last Image sharing this surface is destroyed.
void Image::Release::operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }

tl::expected<Image, std::string> Image::from_png(std::span<const std::uint8_t> bytes) {
  PngReader reader{bytes};
  cairo_surface_t* s = cairo_image_surface_create_from_png_stream(read_png, &reader);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    std::string error = cairo_status_to_string(cairo_surface_status(s));
    cairo_surface_destroy(s);
    return tl::unexpected("cannot decode PNG: " + error);
  }
  return Image(s);
}

tl::expected<Image, std::string> Image::from_argb32(const std::uint8_t* pixels, int width, int height,
                                                    int stride) {
  // Each row needs width × 4 bytes, so width 10 needs a stride of at least 40; rows are copied one
  // at a time because cairo's own stride may differ.
  if (width <= 0 || height <= 0 || stride < width * 4) return tl::unexpected(std::string("bad image size"));
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return tl::unexpected(std::string("cannot allocate image"));
  }
  // Flush before writing the pixels directly and mark the surface dirty afterwards, as cairo asks
  // for direct access.
  cairo_surface_flush(s);
  unsigned char* dst = cairo_image_surface_get_data(s);
  const int dst_stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < height; ++y)
    std::memcpy(dst + static_cast<std::ptrdiff_t>(y) * dst_stride, pixels + static_cast<std::ptrdiff_t>(y) * stride,
                static_cast<std::size_t>(width) * 4);
  cairo_surface_mark_dirty(s);
  return Image(s);
}

int Image::width() const { return cairo_image_surface_get_width(m_surface.get()); }
int Image::height() const { return cairo_image_surface_get_height(m_surface.get()); }

void paint_image_cover(Painter& painter, const Image& image, Rect target, double radius) {
  if (target.empty() || image.width() <= 0 || image.height() <= 0) return;
  cairo_t* cr = painter.cairo();
  // The larger ratio makes both sides cover the target: a 200×100 image in a 100×100 target gets
  // scale max(0.5, 1) = 1, is 200 wide, shifts left by 50 and is cropped by the clip.
  const double scale = std::max(target.width / image.width(), target.height / image.height());
  const double w = image.width() * scale;
  const double h = image.height() * scale;
  cairo_save(cr);
  rounded_rect_path(cr, target, radius);
  cairo_clip(cr);
  cairo_translate(cr, target.x + (target.width - w) / 2, target.y + (target.height - h) / 2);
  cairo_scale(cr, scale, scale);
  cairo_set_source_surface(cr, image.surface(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  // Without padding, samples at the edges blend with transparency and the picture gets a
  // faded rim.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint(cr);
  cairo_restore(cr);
}

}  // namespace vemo_ui::image_store

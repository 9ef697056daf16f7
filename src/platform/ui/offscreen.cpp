/*
 * Owns a Cairo ARGB32 image surface and renders a widget tree into it. create checks the size and
 * scale and wraps the surface with a deleter. render_resilient clears the surface to the theme
 * background, lays the tree out at the logical size (device size divided by scale) unless told to
 * only draw, and draws through a Painter whose failure count it reports. encode_png and pixel read
 * the result back.
 */
#include "platform/ui/offscreen.hpp"

#include <cairo.h>

#include <cmath>
#include <cstring>

#include "platform/ui/frame.hpp"
#include "platform/ui/painter.hpp"
#include "platform/ui/text_renderer.hpp"
#include "platform/ui/theme.hpp"
#include "platform/ui/widget.hpp"

namespace vemo_ui::offscreen {
namespace {
// Cairo's own limit for image surfaces.
constexpr int kMaxSide = 32767;

// Cairo's PNG stream writer calls this once per chunk; each chunk is appended to the vector passed
// as closure, and success is always reported.
cairo_status_t append_png(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}
}  // namespace

void OffscreenRenderer::Release::operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }

tl::expected<OffscreenRenderer, std::string> OffscreenRenderer::create(int width, int height, double scale) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
    return tl::unexpected("canvas size " + std::to_string(width) + "x" + std::to_string(height) +
                          " is out of range");
  // Written as !(scale > 0) so that NaN is rejected too; isfinite rejects infinity.
  if (!(scale > 0) || !std::isfinite(scale)) return tl::unexpected(std::string("canvas scale must be positive"));
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  // Cairo hands back an error surface instead of null, so the status is read and that surface
  // destroyed.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    std::string error = cairo_status_to_string(cairo_surface_status(s));
    cairo_surface_destroy(s);
    return tl::unexpected("cannot create canvas: " + error);
  }
  return OffscreenRenderer(s, scale);
}

OffscreenRenderer::Report OffscreenRenderer::render_resilient(Widget& root, const theme::Theme& theme,
                                                              Instant now, Pass pass) {
  // Uses the shared text renderer.
  return render_resilient(root, theme, TextRenderer::shared(), now, pass);
}

OffscreenRenderer::Report OffscreenRenderer::render_resilient(Widget& root, const theme::Theme& theme,
                                                              TextRenderer& text, Instant now, Pass pass) {
  Report report;
  // With DrawOnly, layout_passes stays 0 and the frames from the caller's last layout are drawn.
  if (pass == Pass::Full) report.layout_passes = frame::layout(root, theme, text, logical_size(), now);
  {
    // The SOURCE operator replaces every pixel, alpha included, so a translucent background is not
    // blended over the previous frame.
    cairo_t* cr = cairo_create(m_surface.get());
    const Color bg = theme.colors.window_background;
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, bg.r, bg.g, bg.b, bg.a);
    cairo_paint(cr);
    cairo_destroy(cr);
  }
  // The painter's destructor runs at return and flushes the surface; failures are read before
  // that.
  Painter painter(m_surface.get(), m_scale, theme, text, now);
  frame::draw(root, painter);
  report.failures = painter.failures();
  return report;
}

tl::expected<std::vector<std::uint8_t>, std::string> OffscreenRenderer::encode_png() const {
  std::vector<std::uint8_t> out;
  // Flushes pending drawing so that Cairo reads finished pixels.
  cairo_surface_flush(m_surface.get());
  const cairo_status_t status = cairo_surface_write_to_png_stream(m_surface.get(), append_png, &out);
  if (status != CAIRO_STATUS_SUCCESS)
    return tl::unexpected(std::string("cannot encode PNG: ") + cairo_status_to_string(status));
  return out;
}

int OffscreenRenderer::width() const { return cairo_image_surface_get_width(m_surface.get()); }
int OffscreenRenderer::height() const { return cairo_image_surface_get_height(m_surface.get()); }

Color OffscreenRenderer::pixel(int x, int y) const {
  // Coordinates outside the canvas give a default Color.
  if (x < 0 || y < 0 || x >= width() || y >= height()) return {};
  cairo_surface_flush(m_surface.get());
  const unsigned char* data = cairo_image_surface_get_data(m_surface.get());
  const int stride = cairo_image_surface_get_stride(m_surface.get());
  std::uint32_t v;
  // ARGB32 keeps each pixel as a native-endian 32-bit word with alpha in the top byte; memcpy
  // reads it without assuming alignment.
  std::memcpy(&v, data + static_cast<std::ptrdiff_t>(y) * stride + x * 4, 4);
  const double a = ((v >> 24) & 0xff) / 255.0;
  if (a == 0) return {0, 0, 0, 0};
  // Channels are stored premultiplied, so each is divided by alpha: red 128 at alpha 128 reads
  // 0.502 / 0.502 = 1.0.
  return {((v >> 16) & 0xff) / 255.0 / a, ((v >> 8) & 0xff) / 255.0 / a, (v & 0xff) / 255.0 / a, a};
}

}  // namespace vemo_ui::offscreen

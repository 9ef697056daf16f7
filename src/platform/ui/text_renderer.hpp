#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/color.hpp"
#include "platform/ui/geometry.hpp"

typedef struct _cairo cairo_t;

namespace vemo_ui {

enum class FontWeight { Normal, Medium, Bold };

struct TextStyle {
  double size = 13;  // logical pixels
  FontWeight weight = FontWeight::Normal;
};

struct TextMetrics {
  double width = 0;     // logical advance of the whole text
  double height = 0;    // line height (one line)
  double baseline = 0;  // from the top of the line
};

// Single-line text on Pango. Layouts are shaped once and cached by text and style, so a
// view that draws the same labels every frame shapes them once. Hinting is off so that the
// same text measures the same at every device scale and on every canvas (window or
// offscreen), which keeps offscreen pictures identical to the window.
//
// Not thread-safe: one renderer per thread (the interface thread uses `shared()`).
class TextRenderer {
 public:
  TextRenderer();
  ~TextRenderer();
  TextRenderer(const TextRenderer&) = delete;
  TextRenderer& operator=(const TextRenderer&) = delete;

  // The calling thread's renderer.
  static TextRenderer& shared();

  TextMetrics measure(std::string_view text, const TextStyle& style);
  // Draws with the top of the line at `origin.y`; returns the metrics of what was drawn.
  TextMetrics draw_text(cairo_t* cr, std::string_view text, Point origin, const TextStyle& style,
                        Color color);

  // Caret geometry for text editing: the x offset of the byte index (a character boundary)
  // and the byte index nearest to an x offset.
  double x_for_index(std::string_view text, const TextStyle& style, std::size_t index);
  std::size_t index_for_x(std::string_view text, const TextStyle& style, double x);

  // The caret stop after / before a byte index: a whole user-perceived character (an emoji
  // sequence, a letter with its combining marks) lies between two stops.
  std::size_t next_cursor_stop(std::string_view text, std::size_t index);
  std::size_t prev_cursor_stop(std::string_view text, std::size_t index);

  std::size_t cached_layouts() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace vemo_ui

/*
 * Measures and draws single-line text with Pango on Cairo, and maps between byte offsets and x
 * positions. Every public call goes through `Impl::layout`, which shapes a string once for each
 * text, size and weight and keeps the PangoLayout in a two-generation cache. Font descriptions are
 * likewise made once for each size and weight. Each thread gets its own renderer through
 * `shared()`. The layouts belong to the cache, and each call uses its layout pointer only within
 * that call. Caret stops come from Pango's cursor-position attributes, not from individual bytes.
 */
#include "platform/ui/text_renderer.hpp"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <unordered_map>
#include <vector>

namespace vemo_ui {
namespace {

// A comma-separated family list, which Pango tries in order.
constexpr const char* kFontFamily = "Noto Sans,DejaVu Sans,sans-serif";
// A view draws a few hundred distinct strings at most. The cache keeps two generations: when
// the newer one is full the older is dropped, and a string found in the older moves to the
// newer, so the strings on screen survive a turnover instead of being shaped again at once.
constexpr std::size_t kCacheLimit = 2048;

// The size is kept in thousandths so that keys compare and hash exactly: 12.0 becomes 12000, and
// sizes closer than 0.0005 share one layout.
struct Key {
  std::string text;
  long size_milli;
  FontWeight weight;
  bool operator==(const Key&) const = default;
};

// Mixes the hashes of the text, size and weight, so the same string at two sizes lands in
// different buckets.
struct KeyHash {
  std::size_t operator()(const Key& k) const {
    std::size_t h = std::hash<std::string>{}(k.text);
    h ^= std::hash<long>{}(k.size_milli) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= static_cast<std::size_t>(k.weight) * 0x100000001b3ULL;
    return h;
  }
};

struct LayoutDeleter {
  void operator()(PangoLayout* l) const { g_object_unref(l); }
};

// Normal, and any value outside the enum, falls through to PANGO_WEIGHT_NORMAL.
PangoWeight pango_weight(FontWeight w) {
  switch (w) {
    case FontWeight::Medium: return PANGO_WEIGHT_MEDIUM;
    case FontWeight::Bold: return PANGO_WEIGHT_BOLD;
    case FontWeight::Normal: break;
  }
  return PANGO_WEIGHT_NORMAL;
}

}  // namespace

struct TextRenderer::Impl {
  PangoContext* context = nullptr;
  using Cache = std::unordered_map<Key, std::unique_ptr<PangoLayout, LayoutDeleter>, KeyHash>;
  Cache cache;
  Cache older;
  // Layouts of a dropped generation, released a few at a time: releasing two thousand at
  // once would cost one frame several milliseconds.
  std::vector<std::unique_ptr<PangoLayout, LayoutDeleter>> retired;

  // Gray antialiasing, no hinting and unrounded glyph positions keep measured widths fractional
  // and proportional to size, rather than snapped to the pixel grid.
  Impl() {
    PangoFontMap* map = pango_cairo_font_map_get_default();
    context = pango_font_map_create_context(map);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(context, FALSE);
  }
  // All layouts are released before the context they were made from.
  ~Impl() {
    cache.clear();
    older.clear();
    retired.clear();
    g_object_unref(context);
  }

  // One font description for each size and weight, made once.
  struct FontDeleter {
    void operator()(PangoFontDescription* f) const { pango_font_description_free(f); }
  };
  std::map<std::pair<long, FontWeight>, std::unique_ptr<PangoFontDescription, FontDeleter>> fonts;

  // The description is keyed by the rounded size but built from the first caller's `style.size`,
  // clamped to at least 0.5 px.
  const PangoFontDescription* font_for(long size_milli, const TextStyle& style) {
    auto& slot = fonts[{size_milli, style.weight}];
    if (!slot) {
      slot.reset(pango_font_description_from_string(kFontFamily));
      pango_font_description_set_absolute_size(slot.get(), std::max(style.size, 0.5) * PANGO_SCALE);
      pango_font_description_set_weight(slot.get(), pango_weight(style.weight));
    }
    return slot.get();
  }

  PangoLayout* layout(std::string_view text, const TextStyle& style) {
    // Negative sizes clamp to 0 in the key.
    Key key{std::string(text), std::lround(std::max(style.size, 0.0) * 1000.0), style.weight};
    if (auto it = cache.find(key); it != cache.end()) return it->second.get();
    // Turns over only when the newer generation is full. The older generation's layouts move to
    // `retired`, the newer one becomes the older, and a fresh map starts. At 2048 entries, one
    // more new string leaves 2048 in `older` and 1 in `cache`.
    const auto turn_over = [&] {
      if (cache.size() < kCacheLimit) return;
      retired.reserve(retired.size() + older.size());
      for (auto& [k, layout] : older) retired.push_back(std::move(layout));
      older = std::move(cache);
      cache = Cache();
    };
    // Two released for every layout made: the retired are gone long before the next turnover.
    for (int i = 0; i < 2 && !retired.empty(); ++i) retired.pop_back();
    // Moving the node keeps the shaped layout. The turnover runs first, so the moved node lands in
    // the current, possibly fresh, generation rather than in one about to be retired.
    if (auto node = older.extract(key)) {
      turn_over();
      return cache.insert(std::move(node)).position->second.get();
    }
    turn_over();
    PangoLayout* l = pango_layout_new(context);
    pango_layout_set_font_description(l, font_for(key.size_milli, style));
    // Single-paragraph mode keeps the text on one line even if it contains newlines.
    pango_layout_set_single_paragraph_mode(l, TRUE);
    // The length is passed explicitly, so Pango reads exactly the key's bytes.
    pango_layout_set_text(l, key.text.data(), static_cast<int>(key.text.size()));
    auto [pos, inserted] = cache.emplace(std::move(key), std::unique_ptr<PangoLayout, LayoutDeleter>(l));
    return pos->second.get();
  }

  // Logical extents and the baseline are in Pango units; dividing by PANGO_SCALE gives pixels. The
  // baseline is measured from the layout's top.
  static TextMetrics metrics(PangoLayout* l) {
    PangoRectangle logical;
    pango_layout_get_extents(l, nullptr, &logical);
    return TextMetrics{
        .width = static_cast<double>(logical.width) / PANGO_SCALE,
        .height = static_cast<double>(logical.height) / PANGO_SCALE,
        .baseline = static_cast<double>(pango_layout_get_baseline(l)) / PANGO_SCALE,
    };
  }
};

TextRenderer::TextRenderer() : m_impl(std::make_unique<Impl>()) {}
TextRenderer::~TextRenderer() = default;

TextRenderer& TextRenderer::shared() {
  // thread_local gives each thread its own context and cache, which the renderer does not share
  // between threads.
  thread_local TextRenderer renderer;
  return renderer;
}

TextMetrics TextRenderer::measure(std::string_view text, const TextStyle& style) {
  return Impl::metrics(m_impl->layout(text, style));
}

TextMetrics TextRenderer::draw_text(cairo_t* cr, std::string_view text, Point origin,
                                    const TextStyle& style, Color color) {
  PangoLayout* l = m_impl->layout(text, style);
  // Saving and restoring keeps the source colour and current point from leaking into the caller's
  // drawing.
  cairo_save(cr);
  cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
  cairo_move_to(cr, origin.x, origin.y);
  pango_cairo_show_layout(cr, l);
  cairo_restore(cr);
  return Impl::metrics(l);
}

double TextRenderer::x_for_index(std::string_view text, const TextStyle& style,
                                 std::size_t index) {
  PangoLayout* l = m_impl->layout(text, style);
  PangoRectangle pos;
  // The byte index is clamped to the text's end.
  pango_layout_index_to_pos(l, static_cast<int>(std::min(index, text.size())), &pos);
  return static_cast<double>(pos.x) / PANGO_SCALE;
}

std::size_t TextRenderer::index_for_x(std::string_view text, const TextStyle& style, double x) {
  PangoLayout* l = m_impl->layout(text, style);
  int index = 0;
  int trailing = 0;
  // The point is taken on the first line (y = 0), in Pango units. `trailing` is nonzero when x
  // falls in the right part of the hit character; the loop then steps past the character's UTF-8
  // continuation bytes. For "é" (C3 A9), index 0 with trailing 1 gives 2.
  pango_layout_xy_to_index(l, static_cast<int>(x * PANGO_SCALE), 0, &index, &trailing);
  std::size_t result = static_cast<std::size_t>(std::max(index, 0));
  // `trailing` counts characters past the one hit: step over the hit character.
  while (trailing-- > 0 && result < text.size()) {
    ++result;
    while (result < text.size() && (static_cast<unsigned char>(text[result]) & 0xc0) == 0x80)
      ++result;
  }
  return std::min(result, text.size());
}

namespace {

// Byte offsets of the caret stops of a text, in order, 0 and the end included.
std::vector<std::size_t> cursor_stops(PangoLayout* layout, std::string_view text) {
  // Pango gives one attribute per character plus one for the end. `p` advances one UTF-8 character
  // per attribute, so each stop is recorded as a byte offset.
  int count = 0;
  const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(layout, &count);
  std::vector<std::size_t> stops;
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < count; ++i) {
    if (attrs[i].is_cursor_position) stops.push_back(static_cast<std::size_t>(p - text.data()));
    if (p >= end) break;
    p = g_utf8_next_char(p);
    if (p > end) p = end;
  }
  // The end is always a stop, even if Pango's attributes omit it or the walk stops early.
  if (stops.empty() || stops.back() != text.size()) stops.push_back(text.size());
  return stops;
}

}  // namespace

// The default style only supplies a layout; the stops come from the text. For "aé", the stops are
// 0, 1 and 3, so the next stop after 1 is 3. Past the last stop, the answer is the text's size.
std::size_t TextRenderer::next_cursor_stop(std::string_view text, std::size_t index) {
  for (std::size_t stop : cursor_stops(m_impl->layout(text, TextStyle{}), text))
    if (stop > index) return stop;
  return text.size();
}

// For "aé", the stop before 3 is 1. With no stop before `index`, the answer is 0.
std::size_t TextRenderer::prev_cursor_stop(std::string_view text, std::size_t index) {
  std::size_t best = 0;
  for (std::size_t stop : cursor_stops(m_impl->layout(text, TextStyle{}), text)) {
    if (stop >= index) break;
    best = stop;
  }
  return best;
}

// Counts both generations but not the retired layouts still waiting to be released.
std::size_t TextRenderer::cached_layouts() const { return m_impl->cache.size() + m_impl->older.size(); }

}  // namespace vemo_ui

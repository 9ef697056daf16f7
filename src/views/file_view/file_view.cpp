/*
 * Lays out and paints a folder's entries as list rows or grid tiles, and turns pointer and key
 * input into selection changes and `file_view_event` signals. `configure` installs the state and
 * rebuilds the selection flags and geometry; `draw` then paints the visible range and refills the
 * per-frame records (shortened names, folder drop targets, rename box) that `cut_name_at` and the
 * owner read until the next draw. Names are shortened with an ellipsis by `fit`, which takes one
 * of two paths depending on text direction, and `draw_fitted` paints the result. A band
 * (rubber-band) selection runs from a press on empty space through moves, autoscroll steps and a
 * release or Escape; it recomputes the selection from the selection saved at the press each time.
 * `accessibility` describes every entry, not just the painted ones.
 */
#include "views/file_view/file_view.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <cairo.h>
#include <glib.h>

#include "i18n/catalog.hpp"
#include "i18n/display_format.hpp"
#include "model/workspace_roots.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/painter.hpp"
#include "platform/ui/theme.hpp"

namespace vemo::views {

using vemo_ui::Color;
using vemo_ui::Point;
using vemo_ui::Rect;
using vemo_ui::TextStyle;
namespace icons = vemo_ui::icons;

namespace {

// The one horizontal-ellipsis character appended to every shortened name; its measured width is
// reserved before any prefix is chosen.
constexpr std::string_view ellipsis = "\u2026";
// Pointer travel, in logical pixels and compared strictly with `std::hypot`, before a pressed item
// turns into a drag; the band starts at a smaller travel so a sweep over empty space reacts
// sooner.
constexpr double drag_threshold = 6;
constexpr double band_threshold = 4;
// Height of the strips inside the top and bottom of the visible area where a held band starts to
// scroll the view.
constexpr double autoscroll_zone = 24;

// Returned by `entries()` when the state carries no entries, so callers always get a valid
// reference to an empty list.
const std::vector<model::FileEntry> no_entries;

// Byte offsets of the starts of the UTF-8 characters of `text` (continuation bytes skipped).
std::vector<std::size_t> character_starts(std::string_view text) {
  // Example: "aé" is the bytes 61 C3 A9, giving {0, 1}. An empty text gives an empty vector, which
  // `fit` never reaches because an empty text always fits.
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  return starts;
}

// Half the shorter side, capped at 8: a 20-high row gets 8, a 10-high one gets 5, which makes its
// ends fully round.
double row_radius(const Rect& r) { return std::min(std::min(r.width, r.height) / 2, 8.0); }

// Availability data, when present, decides alone, and in this order: a transfer error, then
// downloading, then pinned, then resident, else projected. Only entries without it fall back to
// the simpler `sync` field; an entry with neither gets no badge.
std::optional<icons::SyncBadge> badge_for(const model::FileEntry& entry) {
  using icons::SyncBadge;
  if (const auto* a = entry.availability.get()) {
    if (a->transfer.last_error) return SyncBadge::Error;
    if (a->transfer.phase == model::TransferPhase::Downloading) return SyncBadge::Downloading;
    if (a->policy == model::AvailabilityPolicy::Pinned) return SyncBadge::Pinned;
    if (std::holds_alternative<model::Resident>(a->residency)) return SyncBadge::Local;
    return SyncBadge::Projected;
  }
  if (!entry.sync) return std::nullopt;
  switch (*entry.sync) {
    case model::SyncState::Local: return SyncBadge::Local;
    case model::SyncState::Projected: return SyncBadge::Projected;
    case model::SyncState::Downloading: return SyncBadge::Downloading;
  }
  // Reached only when `sync` holds a value outside the enumerators.
  return std::nullopt;
}

// Local uses a fixed colour rather than a palette entry; every other badge follows the theme.
Color badge_color(icons::SyncBadge badge, const vemo_ui::theme::Palette& colors) {
  switch (badge) {
    case icons::SyncBadge::Local: return Color::rgb(0.184, 0.639, 0.420);
    case icons::SyncBadge::Projected: return colors.secondary_text;
    case icons::SyncBadge::Downloading:
    case icons::SyncBadge::Pinned: return colors.accent;
    case icons::SyncBadge::Error: return colors.danger;
  }
  // Fallback for a value outside the enumerators.
  return colors.secondary_text;
}

// The badge on the lower-right corner of an icon square.
// A link to a folder: the folder's look with a small arrow in the lower left corner.
void draw_link_mark(vemo_ui::Painter& painter, const model::FileEntry& entry, const Rect& square, Color color) {
  // Drawn only for links to folders. A disc of the window background clears the icon under the
  // mark so the arrow reads on any icon underneath.
  if (!entry.link_to_folder) return;
  // The mark scales with the icon but never below 8: an 18-wide icon gives b = 9, centred 3.5
  // right of its left edge and 5.5 above its bottom.
  const double b = std::max(0.5 * square.width, 8.0);
  const Point corner{square.x + b / 2 - 1, square.bottom() - b / 2 + 1};
  painter.fill_circle(corner, 0.55 * b, painter.theme().colors.window_background);
  // `a` is half the arrow's diagonal run and `w` the stroke width, at least 1.2 so small icons
  // keep a visible arrow.
  const double a = 0.22 * b, w = std::max(1.2, b / 9);
  // Diagonal shaft from lower left to upper right; the next two strokes are the head's horizontal
  // and vertical arms meeting at the upper-right tip.
  painter.stroke_line({corner.x - a, corner.y + a}, {corner.x + a, corner.y - a}, color, w);
  painter.stroke_line({corner.x + a, corner.y - a}, {corner.x - a * 0.1, corner.y - a}, color, w);
  painter.stroke_line({corner.x + a, corner.y - a}, {corner.x + a, corner.y + a * 0.1}, color, w);
}

// The badge is centred on the square's lower-right corner, at least 9 wide, over a background disc
// slightly larger than the badge so it stands clear of the picture.
void draw_badge(vemo_ui::Painter& painter, const model::FileEntry& entry, const Rect& square) {
  const auto badge = badge_for(entry);
  if (!badge) return;
  const double b = std::max(0.62 * square.width, 9.0);
  const Point corner{square.right(), square.bottom()};
  painter.fill_circle(corner, 0.62 * b, painter.theme().colors.window_background);
  icons::draw_icon_in(painter, icons::Icon::badge(*badge), Rect{corner.x - b / 2, corner.y - b / 2, b, b},
                      badge_color(*badge, painter.theme().colors));
}

// Indexed by the value of `icons::category_for_name`; sized by the category count so each category
// has its own colour.
constexpr std::array<Color, icons::kFileCategoryCount> category_colors = {
    Color::rgb(0.231, 0.655, 0.463), Color::rgb(0.545, 0.361, 0.965), Color::rgb(0.878, 0.333, 0.604),
    Color::rgb(0.898, 0.282, 0.302), Color::rgb(0.816, 0.541, 0.180), Color::rgb(0.243, 0.482, 0.918),
    Color::rgb(0.184, 0.639, 0.420), Color::rgb(0.910, 0.439, 0.227), Color::rgb(0.690, 0.482, 0.243),
    Color::rgb(0.165, 0.627, 0.706), Color::rgb(0.478, 0.510, 0.565), Color::rgb(0.486, 0.424, 0.941),
    Color::rgb(0.541, 0.576, 0.627),
};

// The extension as a tile shows it: upper-cased ASCII, at most 4 characters.
std::string extension_label(const std::string& name) {
  // Examples: "photo.jpeg" gives "JPEG", "notes.markdown" gives "MARK", "a.tar.gz" gives "GZ";
  // ".bashrc" (dot first), "name." (dot last) and "README" (no dot) give no label.
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 >= name.size()) return {};
  std::string out;
  for (std::size_t i = dot + 1; i < name.size() && out.size() < 4; ++i) {
    const char c = name[i];
    if (static_cast<unsigned char>(c) >= 0x80) break;  // never cut a character in half
    out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  return out;
}

// A file without its picture: a tinted square with its type glyph and its extension.
// `text` is the text length scale: the glyph and the label grow with larger text.
void draw_fallback_tile(vemo_ui::Painter& painter, const model::FileEntry& entry, const Rect& square, double zoom,
                        double text, bool selected) {
  // Computed once and used only to pick the type glyph.
  const auto path = entry.path.fs();
  const auto category = icons::category_for_name(entry.name);
  // Selected tiles use white tints so they show on the selection fill; others use their category's
  // colour.
  const Color base = selected ? Color::rgb(1, 1, 1) : category_colors[static_cast<std::size_t>(category)];
  const double radius = 8 * zoom;
  // Background at 0.16 opacity with a stronger outline (0.5, or 0.7 when selected) around the same
  // rounded square.
  painter.fill_rounded(square, radius, base.faded(0.16));
  painter.stroke_rounded(square, radius, base.faded(selected ? 0.7 : 0.5), 1);
  const double h = square.height;
  // The glyph grows with zoom only above 1 and with the text scale, and is then capped at half the
  // tile's height.
  const double glyph = icons::kGlyphUnits * std::max(zoom, 1.0) * 1.5 * text;
  const double box = h / 2;
  const double side = std::min(glyph, box);
  // Centred horizontally and within a half-height box whose top sits 14% down the tile.
  const Rect icon_box{square.center().x - side / 2, square.y + 0.14 * h + (box - side) / 2, side, side};
  icons::draw_icon_in(painter, icons::icon_for_path(path, false), icon_box, base);
  const std::string label = extension_label(entry.name);
  if (label.empty()) return;
  // Label size is a fifth of the tile's height, bounded below by 8 and above by 13 times the text
  // scale.
  const TextStyle style{std::clamp(0.2 * h, 8.0, 13.0 * text), vemo_ui::FontWeight::Bold};
  const auto m = painter.measure_text(label, style);
  // Centred horizontally, its bottom 14% of the tile's height above the tile's bottom.
  painter.draw_text(label, {square.center().x - m.width / 2, square.bottom() - 0.14 * h - m.height}, style, base);
}

}  // namespace

namespace {

// True when no character of the text belongs to a right-to-left script (Hebrew, Arabic,
// Syriac, Thaana, N'Ko, Samaritan, Mandaic and their presentation forms, the historic
// right-to-left blocks), so that each character starts further right than the one before.
// Display names are valid UTF-8 (see text::lossy_utf8).
bool left_to_right(std::string_view text) {
  // Walks code points with GLib. The listed single code points are the right-to-left mark and the
  // embedding, override and isolate controls, so one such character sends the whole text to the
  // measured path of `fit`.
  const char* end = text.data() + text.size();
  for (const char* p = text.data(); p < end; p = g_utf8_next_char(p)) {
    const gunichar cp = g_utf8_get_char(p);
    if ((cp >= 0x0590 && cp <= 0x08FF) || (cp >= 0xFB1D && cp <= 0xFDFF) || (cp >= 0xFE70 && cp <= 0xFEFF) ||
        (cp >= 0x10800 && cp <= 0x10FFF) || (cp >= 0x1E800 && cp <= 0x1EFFF) || cp == 0x200F || cp == 0x202B ||
        cp == 0x202E || cp == 0x2067)
      return false;
  }
  return true;
}

}  // namespace

// Three outcomes: no room gives an empty result; a whole fit gives the full text; otherwise the
// longest prefix that fits with the ellipsis. A too-narrow room that cannot even hold the ellipsis
// gives an empty prefix with the ellipsis, wider than the room.
FittedText fit(vemo_ui::TextRenderer& text, std::string_view value, const TextStyle& style, double max_width) {
  if (max_width <= 0) return {};
  const double whole = text.measure(value, style).width;
  if (whole <= max_width) return {value.size(), false, whole, whole, false};
  const double ellipsis_width = text.measure(ellipsis, style).width;
  if (ellipsis_width > max_width) return {0, true, 0, ellipsis_width, false};
  const auto starts = character_starts(value);
  // In left-to-right text the x of a character's start equals the width of the prefix before it,
  // so positions in the whole text's layout can be searched without building strings.
  if (left_to_right(value)) {
    // The longest prefix that leaves room for the ellipsis; the whole text does not fit, so
    // that prefix is shorter than the text.
    std::size_t lo = 0, hi = starts.size() - 1;
    // Binary search over character indices with `lo` always fitting; index 0 (empty prefix) fits
    // because the ellipsis alone fit above.
    while (lo < hi) {
      // Rounded up so that `lo = mid` always moves: with lo 0 and hi 1, mid is 1, not 0.
      const std::size_t mid = (lo + hi + 1) / 2;
      if (text.x_for_index(value, style, starts[mid]) + ellipsis_width <= max_width) lo = mid;
      else hi = mid - 1;
    }
    const double prefix = text.x_for_index(value, style, starts[lo]);
    // Unshaped result: `draw_fitted` clips the whole text's layout at this prefix width instead of
    // shaping the cut string.
    return {starts[lo], true, prefix, prefix + ellipsis_width, false};
  }
  // Mixed or right-to-left text: a prefix's width is not a position in the whole layout, so each
  // candidate (first `k` characters plus the ellipsis) is shaped and measured on its own.
  const auto candidate = [&](std::size_t k) {
    std::string s(value.substr(0, k < starts.size() ? starts[k] : value.size()));
    s += ellipsis;
    return s;
  };
  const auto width_of = [&](std::size_t k) { return text.measure(candidate(k), style).width; };
  // Start from where the whole text crosses the room left beside the ellipsis, then step to
  // the longest prefix that fits.
  const std::size_t at = text.index_for_x(value, style, std::max(max_width - ellipsis_width, 0.0));
  // The number of characters starting at or before the byte `index_for_x` returned, used as a
  // first guess for `k`; the loops below then walk it down while too wide and up while the next
  // one still fits, measuring one string per step.
  std::size_t k = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin());
  // Keeps `k` a valid character index; `k == 0` (ellipsis alone) is known to fit, which bounds the
  // downward walk.
  k = std::min(k, starts.size() - 1);
  while (k > 0 && width_of(k) > max_width) --k;
  while (k + 1 < starts.size() && width_of(k + 1) <= max_width) ++k;
  // The prefix width is derived by subtracting the ellipsis, and the result is marked shaped so
  // `draw_fitted` draws the cut string as one run.
  const double width = width_of(k);
  return {starts[k], true, width - ellipsis_width, width, true};
}

// The string `fit` chose: the prefix, plus the ellipsis when shortened; empty when there is no
// room.
std::string fit_text(vemo_ui::TextRenderer& text, std::string_view value, const TextStyle& style, double max_width) {
  const FittedText f = fit(text, value, style, max_width);
  std::string out(value.substr(0, f.bytes));
  if (f.ellipsis) out += ellipsis;
  return out;
}

void draw_fitted(vemo_ui::Painter& painter, std::string_view value, const FittedText& f, Point origin,
                 const TextStyle& style, Color color) {
  // Not shortened: the prefix is the whole text; an empty result draws nothing.
  if (!f.ellipsis) {
    if (f.bytes > 0) painter.draw_text(value.substr(0, f.bytes), origin, style, color);
    return;
  }
  // Measured results and ellipsis-only results are drawn as one string, the same string `fit`
  // measured.
  if (f.shaped || f.bytes == 0) {
    std::string cut(value.substr(0, f.bytes));
    cut += ellipsis;
    painter.draw_text(cut, origin, style, color);
    return;
  }
  // The whole text's shaping, cut where the ellipsis begins.
  painter.draw_text_clipped(value, origin, style, color, f.prefix_width);
  // The ellipsis starts exactly where the clip of the whole text ended.
  painter.draw_text(ellipsis, {origin.x + f.prefix_width, origin.y}, style, color);
}

// The warning sign is part of the string that gets fitted, so a narrow column can shorten it away
// along with the end of the name.
std::string display_name(const model::FileEntry& entry) {
  if (model::has_open_conflict(entry)) return entry.name + "  \u26A0";
  return entry.name;
}

// Folders, links to folders and views without a thumbnail service or image cache get no picture. A
// picture the service does not have ready yields nothing now; each later draw asks again until one
// arrives and is cached.
std::optional<vemo_ui::image_store::Image> FileView::thumbnail_for(const model::FileEntry& entry) {
  if (entry.is_dir || entry.link_to_folder || !m_state.thumbnails || !m_state.images) return std::nullopt;
  auto& service = *m_state.thumbnails;
  const auto path = entry.path.fs();
  // Keyed by content hash when the entry has one, so equal contents share one picture; otherwise
  // by path, modification time and size, so an edited file gets a new key.
  thumbnail::ThumbKey key;
  if (entry.content_hash) {
    key = thumbnail::ThumbKey::of_content_hash(*entry.content_hash, service.size_px());
  } else {
    // Example: 12 s and 500,000,000 ns give 12,500 ms. A missing time or one before the epoch
    // gives 0.
    std::uint64_t modified_ms = 0;
    if (entry.modified && entry.modified->seconds >= 0)
      modified_ms = static_cast<std::uint64_t>(entry.modified->seconds) * 1000 + entry.modified->nanoseconds / 1'000'000;
    key = thumbnail::ThumbKey::of_path_meta(path, modified_ms, entry.size);
  }
  const std::string id = key.hex();
  // The cache maps the key's hex form to a decoded image, so each picture is converted from pixels
  // only once.
  if (auto it = m_state.images->find(id); it != m_state.images->end()) return it->second;
  // Files outside every workspace root are read directly as desktop files.
  auto sharing = thumbnail::Sharing::Desktop;
  auto content = thumbnail::Content::Local;
  if (m_state.roots && model::is_in_workspace(path, *m_state.roots)) {
    sharing = thumbnail::Sharing::Private;
    // Residency from availability data when present; otherwise only `SyncState::Local` counts as
    // local, so an entry without either is treated as remote.
    const bool local = entry.availability
                           ? std::holds_alternative<model::Resident>(entry.availability->residency)
                           : entry.sync == model::SyncState::Local;
    // Content stored elsewhere is not read (that would fetch it); the service's published
    // picture of it is.
    if (!local) content = thumbnail::Content::Remote;
  }
  // The category, path, sharing and content choice tell the service how to obtain the picture for
  // this key.
  const auto ready = service.request_file(key, thumbnail::category_for_path(path), path, sharing, content);
  // No answer, or an answer without pixels yet, shows the fallback instead.
  if (!ready || !*ready) return std::nullopt;
  const auto& pixels = **ready;
  // Converts the service's ARGB32 pixels; a failed conversion is not cached, so the next draw
  // tries again.
  auto image = vemo_ui::image_store::Image::from_argb32(pixels.data.data(), pixels.width, pixels.height, pixels.stride);
  if (!image) return std::nullopt;
  m_state.images->emplace(id, *image);
  return *image;
}

// Lets `m_tiles` own cairo surfaces through `unique_ptr`, destroying each when the cache is
// cleared or the view goes away.
void FileView::SurfaceRelease::operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }

void FileView::paint_fallback_tile(vemo_ui::Painter& painter, const model::FileEntry& entry, Rect square,
                                   bool selected) {
  // Tiles of one category, extension, size and state look alike: draw each look once into a
  // picture at the device scale and copy it after that. Drawing the glyph and the label every
  // frame costs many times more than the copy.
  const double scale = painter.scale();
  // The key has every input that changes the drawing: category, label, width and device scale in
  // hundredths, zoom, text scale and selection. The tile is square, so its width alone sizes it.
  const auto category = static_cast<int>(icons::category_for_name(entry.name));
  const std::string key = std::to_string(category) + '|' + extension_label(entry.name) + '|' +
                          std::to_string(std::lround(square.width * 100)) + '|' + std::to_string(std::lround(scale * 100)) +
                          '|' + std::to_string(std::lround(m_state.zoom * 100)) + '|' +
                          std::to_string(std::lround(text_length_scale() * 100)) + (selected ? "|s" : "|n");
  auto it = m_tiles.find(key);
  if (it == m_tiles.end()) {
    // Past 512 looks the whole cache is dropped rather than evicting one by one; the current look
    // is drawn again right after.
    if (m_tiles.size() > 512) m_tiles.clear();  // sizes changed many times: start again
    // Device-pixel side, rounded up: a 59.8-wide tile at scale 2 gives a 120-pixel surface.
    const int side = std::max(1, static_cast<int>(std::ceil(square.width * scale)));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
    {
      // The painter's scope ends before the surface gets its device scale and is used as a source
      // below.
      vemo_ui::Painter tile(surface, scale, painter.theme(), painter.text(), painter.now());
      draw_fallback_tile(tile, entry, Rect{0, 0, square.width, square.height}, m_state.zoom, text_length_scale(),
                         selected);
    }
    // With this device scale the surface's logical size matches the square, so it is placed in the
    // painter's logical units.
    cairo_surface_set_device_scale(surface, scale, scale);
    it = m_tiles.emplace(key, std::unique_ptr<cairo_surface_t, SurfaceRelease>(surface)).first;
  }
  // Copied at whole device pixels: a picture placed between pixels is filtered, pixel by
  // pixel, at several times the cost of a plain copy.
  const double x = std::round(square.x * scale) / scale;
  // Snaps both corners to whole device pixels; for example x 10.3 at scale 2 gives round(20.6) / 2
  // = 10.5.
  const double y = std::round(square.y * scale) / scale;
  cairo_t* cr = painter.cairo();
  // Save and restore keep this source and rectangle from reaching the painter's later drawing.
  cairo_save(cr);
  cairo_set_source_surface(cr, it->second.get(), x, y);
  // The logical side of the cached picture (120 pixels at scale 2 gives 60), which can be a
  // fraction larger than the square because of the rounding up.
  const double side = cairo_image_surface_get_width(it->second.get()) / scale;
  cairo_rectangle(cr, x, y, side, side);
  cairo_fill(cr);
  cairo_restore(cr);
}

// Every index-based method reads entries through here, so a missing list behaves as an empty one.
const std::vector<model::FileEntry>& FileView::entries() const {
  return m_state.entries ? *m_state.entries : no_entries;
}

void FileView::configure(FileViewState state) {
  state.zoom = std::clamp(state.zoom, 0.5, 3.0);
  // Another list, or the same list object with a different length, means hover indices may point
  // at other entries; the size is compared with the entries still installed.
  const bool other_entries =
      state.entries != m_state.entries || (state.entries && state.entries->size() != entries().size());
  // The band ends before the new state replaces the selection, so its end signal refers to the old
  // entries.
  if (other_entries) m_hover.reset();
  // A band over entries that changed under it stops where it is.
  if (other_entries && m_band) end_band(false);
  // From here on `entries()` returns the new list.
  m_state = std::move(state);
  // Rebuilt for the new selection and the new entry count.
  index_selection();
  // Guards against a hover index beyond a shorter list.
  if (m_hover && *m_hover >= entries().size()) m_hover.reset();
  // Geometry depends on layout, zoom, text scale and entry count, all of which may have changed.
  relayout(m_bounds);
  request_redraw();
}

// A flag per entry so `is_selected` is a lookup; selected indices beyond the entries are ignored.
void FileView::index_selection() {
  m_selected.assign(entries().size(), false);
  for (std::size_t i : m_state.selection.selected())
    if (i < m_selected.size()) m_selected[i] = true;
}

void FileView::relayout(Rect bounds) {
  // Bounds, layout, zoom, text scale and count fully determine the geometry.
  m_geometry = FileViewGeometry(m_state.layout, bounds, m_state.zoom, m_text_scale, entries().size());
}

// Text scale is kept at 0.5 or more; the view takes any width and asks for its content's height.
vemo_ui::LayoutNode FileView::build_layout(vemo_ui::LayoutContext& ctx) {
  m_text_scale = std::max(ctx.theme.text_scale, 0.5);
  return vemo_ui::LayoutNode::leaf(this, vemo_ui::Length::flex(), vemo_ui::Length::content());
}

// A width of zero, below zero or infinite counts as unknown and is left to the geometry; the
// height comes from a throwaway geometry at the chosen width.
vemo_ui::Size FileView::measure(vemo_ui::Size available, vemo_ui::LayoutContext& ctx) {
  m_text_scale = std::max(ctx.theme.text_scale, 0.5);
  const bool known = available.width > 0 && std::isfinite(available.width);
  const double width = FileViewGeometry::measure_width(known ? std::optional(available.width) : std::nullopt,
                                                       !known, available.width, m_state.zoom, m_text_scale);
  const FileViewGeometry g(m_state.layout, Rect{0, 0, width, 0}, m_state.zoom, m_text_scale, entries().size());
  return {width, g.content_height()};
}

// The base class stores the new bounds before the geometry is rebuilt for them.
void FileView::apply_layout(const vemo_ui::LayoutNode& node) {
  Widget::apply_layout(node);
  relayout(m_bounds);
}

// Answers from the list of names the last draw shortened, so it reflects what is on screen. Points
// outside the visible area match nothing, and in list layout only the name column counts.
std::optional<std::size_t> FileView::cut_name_at(vemo_ui::Point p) const {
  if (m_visible && !m_visible->contains(p)) return std::nullopt;
  const auto name_column = m_geometry.column(ListColumn::Name);
  for (const std::size_t i : m_cut_names) {
    if (i >= entries().size() || !m_geometry.item_rect(i).contains(p)) continue;
    // In list layout a point over the size or date cells of a shortened row does not count.
    if (m_state.layout == FileLayout::List && name_column && (p.x < name_column->x0 || p.x >= name_column->x1))
      continue;
    return i;
  }
  return std::nullopt;
}

// The per-frame records are emptied first and refilled while painting; a text-scale change since
// the last layout rebuilds the geometry before anything is placed.
void FileView::draw(vemo_ui::Painter& painter) {
  m_cut_names.clear();
  m_cells.drop_targets->clear();
  m_cells.rename_rect->reset();
  m_text_scale = std::max(painter.theme().text_scale, 0.5);
  if (m_geometry.text_scale() != m_text_scale) relayout(m_bounds);
  const auto range = m_geometry.visible_range(m_visible);
  const bool list = m_state.layout == FileLayout::List;
  for (std::size_t i = range.first; i < range.last; ++i) {
    const auto& entry = entries()[i];
    // The spare rows above and below the screen are in range so that their thumbnails are
    // on the way before they scroll in; painting them would be lost under the clip.
    const Rect item = m_geometry.item_rect(i);
    // Items of the range outside the visible area are not painted; only their thumbnails are
    // requested.
    if (m_visible && (item.bottom() <= m_visible->y || item.y >= m_visible->bottom())) {
      // Folders are skipped because `thumbnail_for` never has a picture for them.
      if (!entry.is_dir) (void)thumbnail_for(entry);
    } else if (list) {
      draw_row(painter, i);
    } else {
      draw_tile(painter, i);
    }
    // Folder drop targets are recorded for every folder in the range, including the spare rows off
    // screen.
    if (entry.is_dir) m_cells.drop_targets->push_back({entry.path.fs(), item});
  }
  // Focus ring and band are drawn over the items, and the header last so that it covers rows
  // scrolled under it.
  draw_focus_ring(painter);
  draw_band(painter);
  if (list) draw_header(painter);
}

// One list row: background, icon or thumbnail with its marks, the fitted name or the rename box,
// then the size and date cells.
void FileView::draw_row(vemo_ui::Painter& painter, std::size_t index) {
  const auto& theme = painter.theme();
  const auto& colors = theme.colors;
  const auto& entry = entries()[index];
  const double z = m_state.zoom;
  const Rect row = m_geometry.item_rect(index);
  const bool selected = is_selected(index);
  const Rect background = row.inset(6, 2);
  // Selection's fill takes precedence over hover's.
  if (selected) painter.fill_rounded(background, row_radius(background), colors.selection);
  else if (m_hover == index)
    painter.fill_rounded(background, row_radius(background), vemo_ui::Colors::lift(colors.surface, 0.72));

  // Dereferenced without a check: the list layout is expected to always have a name column.
  const auto name_column = *m_geometry.column(ListColumn::Name);
  const double icon_side = 18 * m_geometry.text_zoom();
  // An 18-unit icon scaled with the text, 4 in from the name column and centred vertically.
  const Rect icon{name_column.x0 + 4, row.y + (row.height - icon_side) / 2, icon_side, icon_side};
  const bool folder_like = entry.is_dir || entry.link_to_folder;
  // Selected rows use the selection foreground; otherwise folders and folder links use the accent
  // and files the secondary text colour.
  const Color icon_color = selected ? colors.selection_foreground : folder_like ? colors.accent : colors.secondary_text;
  // A thumbnail replaces the icon; the link mark and badge go on top of either.
  if (const auto thumb = thumbnail_for(entry)) {
    vemo_ui::image_store::paint_image_cover(painter, *thumb, icon, 4 * z);
    painter.stroke_rounded(icon, 4 * z, vemo_ui::Colors::lift(colors.surface, 0.72), 1);
  } else {
    icons::draw_icon_in(painter, icons::icon_for_path(entry.path.fs(), folder_like), icon, icon_color);
  }
  draw_link_mark(painter, entry, icon, icon_color);
  draw_badge(painter, entry, icon);

  const TextStyle body{theme.body_size() * z};
  const double name_x = icon.right() + 10;
  // While renaming, no name is drawn; the box from just past the icon to the column's end, inset 3
  // top and bottom, is recorded for the editor.
  if (m_state.renaming == index) {
    *m_cells.rename_rect = Rect::from_edges(icon.right() + 6, row.y + 3, name_column.x1 - 4, row.bottom() - 3);
  } else {
    const std::string name = display_name(entry);
    // Room runs from the name's start to 6 before the column's end; shortened names are recorded
    // for `cut_name_at`.
    const FittedText fitted = fit(painter.text(), name, body, name_column.x1 - 6 - name_x);
    if (fitted.ellipsis) m_cut_names.push_back(index);
    // Centred on the row from the full name's measured height, then raised by a fifth of the font
    // size.
    draw_fitted(painter, name, fitted, {name_x, row.center().y - painter.measure_text(name, body).height / 2 - 0.2 * body.size},
                body, selected ? colors.selection_foreground : colors.text);
  }
  const Color secondary = selected ? colors.selection_foreground : colors.secondary_text;
  // Cells of columns the geometry does not show are skipped.
  const auto draw_cell = [&](ListColumn c, const std::string& text) {
    const auto span = m_geometry.column(c);
    if (!span) return;
    const FittedText fitted = fit(painter.text(), text, body, span->x1 - span->x0);
    // Vertically placed like the name so all cells of a row share a line.
    draw_fitted(painter, text, fitted, {span->x0, row.center().y - painter.measure_text(text, body).height / 2 - 0.2 * body.size},
                body, secondary);
  };
  draw_cell(ListColumn::Size, i18n::entry_size_text(entry));
  // Checked first so the date text is only formatted when its column is shown.
  if (m_geometry.column(ListColumn::Modified)) draw_cell(ListColumn::Modified, i18n::entry_modified_text(entry));
}

// One grid tile: background, a square picture (folder icon, thumbnail or cached fallback) with its
// marks, then the fitted name or the rename box below it.
void FileView::draw_tile(vemo_ui::Painter& painter, std::size_t index) {
  const auto& theme = painter.theme();
  const auto& colors = theme.colors;
  const auto& entry = entries()[index];
  const double z = m_state.zoom;
  const Rect tile = m_geometry.item_rect(index);
  const bool selected = is_selected(index);
  if (selected) painter.fill_rounded(tile, 8 * z, colors.selection);
  else if (m_hover == index) painter.fill_rounded(tile, 8 * z, vemo_ui::Colors::lift(colors.surface, 0.72));

  const TextStyle body{theme.body_size() * z};
  // "Ag" gives the height of a line with both ascender and descender, used for the label's room.
  const double line = painter.measure_text("Ag", body).height;
  // File pictures are 1.3 times the folder icon's size.
  const double wanted = entry.is_dir ? 46 * m_geometry.text_zoom() : 46 * m_geometry.text_zoom() * 1.3;
  // What the tile's height leaves for the picture: top margin, one label line and bottom margin
  // removed.
  const double room = tile.height - 12 * z - line - 14 * z;
  // Never below 44, even when the tile is too short for it. Example: zoom 1, text zoom 1, a file
  // (wanted 59.8) in a 120-high tile with a 17-high line: room 77, side 59.8.
  const double side = room <= 44 ? 44 : std::min(wanted, room);
  const Rect square{tile.center().x - side / 2, tile.y + 12 * z, side, side};
  // Folders and links to folders always show the folder icon, never a thumbnail or fallback tile.
  if (entry.is_dir || entry.link_to_folder) {
    icons::draw_icon_in(painter, icons::Icon::folder(), square, selected ? colors.selection_foreground : colors.accent);
    draw_link_mark(painter, entry, square, selected ? colors.selection_foreground : colors.accent);
  } else if (const auto thumb = thumbnail_for(entry)) {
    vemo_ui::image_store::paint_image_cover(painter, *thumb, square, 8 * z);
    painter.stroke_rounded(square, 8 * z, vemo_ui::Colors::lift(colors.surface, 0.72), 1);
  } else {
    paint_fallback_tile(painter, entry, square, selected);
  }
  draw_badge(painter, entry, square);

  // The label starts 6 zoomed units below the square, whatever size the square took.
  const double label_top = square.bottom() + 6 * z;
  if (m_state.renaming == index) {
    *m_cells.rename_rect = Rect::from_edges(tile.x + 6, label_top - 4, tile.right() - 6, label_top + line + 6);
    return;
  }
  const std::string name = display_name(entry);
  // Fitted to the tile's width less 5 on each side, then centred by the fitted width.
  const FittedText label = fit(painter.text(), name, body, tile.width - 10);
  if (label.ellipsis) m_cut_names.push_back(index);
  draw_fitted(painter, name, label, {tile.center().x - label.width / 2, label_top}, body,
              selected ? colors.selection_foreground : colors.text);
}

// The header sits at the top of the visible area while the list is scrolled, so it stays on
// screen; its opaque band hides the rows under it.
void FileView::draw_header(vemo_ui::Painter& painter) {
  const auto& theme = painter.theme();
  const auto& colors = theme.colors;
  const double z = m_state.zoom;
  const double top = std::max(m_bounds.y, m_visible ? m_visible->y : m_bounds.y);
  const Rect band{m_bounds.x, top, m_bounds.width, m_geometry.header_height()};
  // Opaque so rows scrolled under the header do not show through.
  painter.fill_rect(band, colors.window_background);
  const TextStyle style{theme.caption_size() * z, vemo_ui::FontWeight::Medium};
  struct Label { ListColumn column; const char* id; model::SortKey key; };
  // Each label is clipped to its column; the active sort column gets a down arrow when descending
  // and an up arrow when ascending, placed after the label.
  for (const Label& l : {Label{ListColumn::Name, "files-column-name", model::SortKey::Name},
                         Label{ListColumn::Size, "files-column-size", model::SortKey::Size},
                         Label{ListColumn::Modified, "files-column-modified", model::SortKey::Modified}}) {
    const auto span = m_geometry.column(l.column);
    if (!span) continue;
    const std::string text = i18n::tr(l.id);
    const auto m = painter.measure_text(text, style);
    const double y = band.center().y - m.height / 2;
    painter.draw_text_clipped(text, {span->x0, y}, style, colors.secondary_text, span->x1 - span->x0);
    if (l.key == m_state.sort_key)
      painter.draw_text(m_state.descending ? "\u25BE" : "\u25B4", {span->x0 + m.width + 4, y}, style, colors.accent);
  }
  // Hairline under the header, inset 10 zoomed units at both ends and half a pixel up.
  painter.hairline_h(m_bounds.x + 10 * z, m_bounds.right() - 10 * z, band.bottom() - 0.5,
                     vemo_ui::Colors::hairline_on(colors.window_background));
}

// Only for a focused view with a cursor on an existing entry that is at least partly visible.
void FileView::draw_focus_ring(vemo_ui::Painter& painter) {
  const auto cursor = m_state.selection.cursor();
  if (!m_state.focused || !cursor || *cursor >= entries().size()) return;
  const Rect item = m_geometry.item_rect(*cursor);
  if (m_visible && item.bottom() <= m_visible->y) return;
  if (m_visible && item.y >= m_visible->bottom()) return;
  const auto& focus = painter.theme().colors.focus;
  // The ring follows the selection background's shape: the whole tile in grid layout, the inset
  // row in list layout.
  if (m_state.layout == FileLayout::Grid) {
    painter.stroke_rounded(item, 8 * m_state.zoom, focus, 2);
  } else {
    // Same inset and radius as the row background, so the ring outlines it exactly.
    const Rect r = item.inset(6, 2);
    painter.stroke_rounded(r, row_radius(r), focus, 2);
  }
}

// Returns Handled only when the view consumed the event; cursor moves, clicks, drags and band
// changes go to the owner as emitted events.
vemo_ui::EventResult FileView::handle_event(const vemo_ui::Event& event, vemo_ui::EventContext&) {
  using vemo_ui::EventResult;
  using vemo_ui::PointerAction;
  using vemo_ui::PointerButton;
  namespace ev = file_view_event;
  // Clears the hover but reports Ignored so other widgets also see the leave.
  if (std::holds_alternative<vemo_ui::PointerLeaveEvent>(event)) {
    if (m_hover) request_redraw();
    m_hover.reset();
    return EventResult::Ignored;
  }
  if (const auto* key = std::get_if<vemo_ui::KeyEvent>(&event)) {
    // Escape during a band puts back the selection from before it.
    if (key->state == vemo_ui::KeyState::Pressed && key->key == "Escape" && banding()) {
      cancel_band();
      return EventResult::Handled;
    }
    // Arrow keys are handled here only in grid layout, with focus and at least one entry.
    if (key->state != vemo_ui::KeyState::Pressed || m_state.layout != FileLayout::Grid || !m_state.focused ||
        entries().empty())
      return EventResult::Ignored;
    const std::size_t n = entries().size();
    // A missing cursor counts as the first entry; one past the end counts as the last.
    const std::size_t c = std::min(m_state.selection.cursor().value_or(0), n - 1);
    // Row length for up and down, at least 1 so arrows still step on a degenerate layout.
    const std::size_t k = std::max<std::size_t>(m_geometry.columns(), 1);
    std::size_t target = 0;
    // Example with 10 entries, 4 columns, cursor 7: down gives min(11, 9) = 9, up gives 3; from
    // cursor 2, up gives 0. Right at the last entry stays there.
    if (key->key == "ArrowDown") target = std::min(c + k, n - 1);
    else if (key->key == "ArrowUp") target = c < k ? 0 : c - k;
    else if (key->key == "ArrowRight") target = std::min(c + 1, n - 1);
    else if (key->key == "ArrowLeft") target = c == 0 ? 0 : c - 1;
    else return EventResult::Ignored;
    // The view does not move the cursor itself; the owner applies it, extending the selection when
    // Shift is down.
    emit(ev::CursorMoved{target, key->mods.shift});
    return EventResult::Handled;
  }
  const auto* pointer = std::get_if<vemo_ui::PointerEvent>(&event);
  if (pointer == nullptr) return EventResult::Ignored;
  const Point p = pointer->position;
  // Tested against the visible area so hidden parts of items are not hit.
  const auto hit = m_geometry.hit_test(p, m_visible);
  switch (pointer->action) {
    case PointerAction::Move: {
      m_pointer = p;
      // While a band exists, moves feed it and skip hover and drag handling.
      if (m_band) {
        m_band->pointer = content_point(p);
        if (!m_band->active) {
          // A pending band stays inert until the pointer travels more than 4 from the press; then
          // it becomes held, hover is cleared and the owner is told.
          if (std::hypot(m_band->pointer.x - m_band->anchor.x, m_band->pointer.y - m_band->anchor.y) <= band_threshold)
            return EventResult::Ignored;
          m_band->active = true;
          m_hover.reset();
          emit(ev::BandStarted{});
        }
        update_band();
        return EventResult::Handled;
      }
      // Redraws only when the hovered entry changes.
      if (hit != m_hover) {
        m_hover = hit;
        request_redraw();
      }
      // Once the press has moved more than 6, one DragStarted is emitted and the candidate dropped
      // so it is not emitted again.
      if (m_drag_candidate && std::hypot(p.x - m_drag_candidate->press.x, p.y - m_drag_candidate->press.y) > drag_threshold) {
        emit(ev::DragStarted{*m_drag_candidate, p});
        m_drag_candidate.reset();
      }
      return EventResult::Ignored;
    }
    case PointerAction::Release:
      // Only the primary button's release ends a drag candidate or a band.
      if (pointer->button != PointerButton::Primary) return EventResult::Ignored;
      m_drag_candidate.reset();
      if (m_band) {
        const bool held = m_band->active;
        // A released band keeps the selection it made.
        end_band(false);
        // A band that never became held leaves the release Ignored, like a plain click.
        if (held) return EventResult::Handled;
      }
      return EventResult::Ignored;
    case PointerAction::Press: break;
  }
  m_pointer = p;
  // A band whose release was never delivered is closed first, keeping its selection.
  if (m_band) end_band(false);  // its release never came
  const bool primary = pointer->button == PointerButton::Primary;
  const auto begin_band = [&] {
    // Shift adds to the selection and takes precedence over Control or Super, which toggle; no
    // modifier replaces it.
    const bool toggle = pointer->mods.control || pointer->mods.super;
    const BandMode mode = pointer->mods.shift ? BandMode::Add : toggle ? BandMode::Toggle : BandMode::Replace;
    // Anchor and pointer start at the press in content coordinates; the selection at the press is
    // kept so each band step and a cancel can start again from it.
    m_band = Band{content_point(p), content_point(p), mode, false, m_state.selection, std::nullopt};
  };
  // Presses outside the entries' bounds can still start a band in the visible area below them, and
  // are reported as Ignored.
  if (!m_bounds.contains(p)) {
    // Below the last entry, where the scroll area is taller than the entries.
    if (primary && m_visible && m_visible->contains(p)) begin_band();
    return EventResult::Ignored;
  }
  // A secondary press on an unselected entry selects only it; on an already selected entry the
  // selection is kept so the menu acts on all of it. A press on empty space asks for a menu with
  // no entry.
  if (pointer->button == PointerButton::Secondary) {
    if (hit && !is_selected(*hit)) {
      m_state.selection.select_only(*hit);
      index_selection();
    }
    emit(ev::ContextRequested{hit});
    request_redraw();
    return EventResult::Handled;
  }
  // Middle and other buttons are ignored.
  if (pointer->button != PointerButton::Primary) return EventResult::Ignored;
  if (m_state.layout == FileLayout::List) {
    // The header's zone, pinned to the top of the visible area as in `draw_header`.
    const double band_top = std::max(m_bounds.y, m_visible ? m_visible->y : m_bounds.y);
    if (p.y >= band_top && p.y < band_top + m_geometry.header_height()) {
      if (const auto column = m_geometry.column_at(p.x)) {
        // A press on a column label asks the owner to sort by it; anywhere on the header is
        // Handled so it never changes the selection.
        const model::SortKey key = *column == ListColumn::Name ? model::SortKey::Name
                                   : *column == ListColumn::Size ? model::SortKey::Size
                                                                 : model::SortKey::Modified;
        emit(ev::SortColumnClicked{key});
      }
      return EventResult::Handled;
    }
  }
  // A primary press on empty space starts a pending band, still reported as Ignored.
  if (!hit) {
    begin_band();
    return EventResult::Ignored;
  }
  const bool toggle = pointer->mods.control || pointer->mods.super;
  const bool range = pointer->mods.shift;
  // The modifiers are applied to the selection before the owner hears of the click.
  m_state.selection.apply_click(*hit, {toggle, range});
  index_selection();
  emit(ev::Clicked{*hit, toggle, range});
  // Only a plain click can start a drag; modified clicks only change the selection.
  if (!toggle && !range) {
    const auto& entry = entries()[*hit];
    m_drag_candidate = DragCandidate{entry.path.fs(), entry.is_dir, p};
    emit(ev::ItemPressed{entry.path.fs(), p, entry.is_dir});
  }
  request_redraw();
  return EventResult::Handled;
}

// Anchor and pointer are kept relative to the view's origin so autoscroll can move them with the
// content; adding the origin gives window coordinates, normalised for any drag direction.
std::optional<Rect> FileView::band_rect() const {
  if (!banding()) return std::nullopt;
  const Point a = m_band->anchor, b = m_band->pointer;
  return Rect::from_edges(std::min(a.x, b.x) + m_bounds.x, std::min(a.y, b.y) + m_bounds.y,
                          std::max(a.x, b.x) + m_bounds.x, std::max(a.y, b.y) + m_bounds.y);
}

double FileView::band_autoscroll() const {
  if (!banding() || !m_visible) return 0;
  // In list layout the header's height is added at the top, so scrolling starts below the header.
  const double header = m_state.layout == FileLayout::List ? m_geometry.header_height() : 0;
  const double top = m_visible->y + header + autoscroll_zone, bottom = m_visible->bottom() - autoscroll_zone;
  // From 120 a second at the zone's inner edge, about 10 rows a second at the window's edge,
  // up to about 2000 well beyond it.
  const auto speed = [](double depth) { return 120 + 12 * std::min(depth, 160.0); };
  // Signed speed, negative upward: depth 0 gives 120, depth 160 or more gives 120 + 12 × 160 =
  // 2040.
  if (m_pointer.y < top) return -speed(top - m_pointer.y);
  if (m_pointer.y > bottom) return speed(m_pointer.y - bottom);
  return 0;
}

// Moves the band's pointer end by the scrolled distance so the band keeps growing with the content
// under a still pointer.
void FileView::scroll_band(double dy) {
  if (!banding() || dy == 0) return;
  m_band->pointer.y += dy;
  update_band();
}

void FileView::cancel_band() {
  if (m_band) end_band(true);
}

// A cancel restores the selection from the band's start, but only for a held band; a pending band
// ends without any signal or redraw.
void FileView::end_band(bool cancelled) {
  if (!m_band) return;
  const bool held = m_band->active;
  if (held && cancelled) {
    m_state.selection = m_band->base;
    index_selection();
  }
  m_band.reset();
  if (held) {
    emit(file_view_event::BandEnded{cancelled});
    request_redraw();
  }
}

// Recomputes the selection only when the set of covered items changes.
void FileView::update_band() {
  request_redraw();
  const auto rect = band_rect();
  if (!rect) return;
  ItemBlock block = m_geometry.items_in(*rect);
  // Empty blocks are normalised to one form so that successive empty results compare equal and are
  // not reported twice.
  if (block.empty()) block = ItemBlock{0, 0, 0, 0, block.columns, block.count};
  if (m_band->reported == block) return;
  m_band->reported = block;
  // The cursor goes to the touched entry in the pointer's corner of the band.
  std::optional<std::size_t> cursor;
  // The cursor goes to the covered entry in the pointer's corner; last row and last column are
  // exclusive bounds, hence the minus one.
  if (!block.empty()) {
    const bool down = m_band->pointer.y >= m_band->anchor.y, right = m_band->pointer.x >= m_band->anchor.x;
    const std::size_t cols = block.columns;
    std::size_t row = down ? block.last_row - 1 : block.first_row;
    const std::size_t column = right ? block.last_column - 1 : block.first_column;
    // Past the end of a short last row: the row above, at the same column when it exists.
    while (row * cols + column >= block.count && row > block.first_row) --row;
    // Example with 4 columns and 10 entries, rows 1 to 2 and columns 2 to 3 covered, dragged down
    // and right: row 2, column 3 is index 11, past the end, so row 1 gives index 7.
    std::size_t index = row * cols + column;
    // Still past the end on the block's first row: the block's last index is used.
    if (index >= block.count) index = block.indices().back();
    cursor = index;
  }
  // Always rebuilt from the start selection, so pulling the band back unselects what it left.
  m_state.selection = band_selection(m_band->base, block, m_band->mode, cursor);
  index_selection();
  emit(file_view_event::BandChanged{block, m_band->mode, cursor});
}

// Translucent accent fill, with an outline only once the band is at least one pixel in each
// direction.
void FileView::draw_band(vemo_ui::Painter& painter) {
  const auto rect = band_rect();
  if (!rect) return;
  const Color accent = painter.theme().colors.accent;
  painter.fill_rect(*rect, accent.faded(0.18));
  if (rect->width >= 1 && rect->height >= 1) painter.stroke_rounded(rect->inset(0.5, 0.5), 0, accent, 1);
}

// Replace gives just the block; Add gives start plus block; Toggle flips the block's items.
// Example with start {1, 2} and block {2, 3}: Replace {2, 3}, Add {1, 2, 3}, Toggle {1, 3}. Start
// indices beyond the entry count are dropped.
vemo_ui::SelectionModel band_selection(const vemo_ui::SelectionModel& base, const ItemBlock& block, BandMode mode,
                                       std::optional<std::size_t> cursor) {
  std::vector<std::size_t> selected;
  std::vector<std::size_t> sorted_base;
  if (mode != BandMode::Replace) {
    // `sorted_base` holds every kept start index, so the block loop below skips items already
    // selected (Add) or just unselected (Toggle).
    for (const std::size_t i : base.selected()) {
      if (i >= block.count) continue;
      sorted_base.push_back(i);
      if (mode == BandMode::Toggle && block.contains(i)) continue;
      selected.push_back(i);
    }
    std::sort(sorted_base.begin(), sorted_base.end());
  }
  for (const std::size_t i : block.indices())
    if (!std::binary_search(sorted_base.begin(), sorted_base.end(), i)) selected.push_back(i);
  // Without a cursor from the band, Add and Toggle keep the start selection's cursor; Replace
  // leaves none.
  if (!cursor && mode != BandMode::Replace) cursor = base.cursor();
  vemo_ui::SelectionModel out;
  out.assign(std::move(selected), cursor);
  return out;
}

// A spoken description built from parts joined with ". ": kind and size, transfer or residency
// state, offline policy, replication, shares and conflicts.
std::string entry_description(const model::FileEntry& entry) {
  std::string out;
  // The first part has no separator before it.
  const auto add = [&out](const std::string& part) { out += (out.empty() ? "" : ". ") + part; };
  add(entry.is_dir || entry.link_to_folder ? i18n::tr("files-a11y-folder")
                   : i18n::tr_args("files-a11y-file", {{"size", i18n::entry_size_text(entry)}}));
  if (const auto* a = entry.availability.get()) {
    using model::TransferPhase;
    // A transfer error is reported instead of any phase.
    const char* state = nullptr;
    if (a->transfer.last_error) state = "files-a11y-transfer-failed";
    else switch (a->transfer.phase) {
        case TransferPhase::Queued: state = "files-a11y-transfer-queued"; break;
        case TransferPhase::Downloading: state = "files-a11y-downloading"; break;
        case TransferPhase::Uploading: state = "files-a11y-uploading"; break;
        case TransferPhase::Verifying: state = "files-a11y-verifying"; break;
        case TransferPhase::Idle:
          // With no transfer running, the residency decides between online only, partly offline
          // and available offline.
          state = std::holds_alternative<model::NotResident>(a->residency)         ? "files-a11y-online-only"
                  : std::holds_alternative<model::PartiallyResident>(a->residency) ? "files-a11y-partly-offline"
                                                                                   : "files-a11y-available-offline";
          break;
      }
    add(i18n::tr(state));
    // Pinned entries say whether the policy is their own or comes from a parent folder.
    if (a->policy == model::AvailabilityPolicy::Pinned)
      add(i18n::tr(a->policy_inherited ? "files-a11y-kept-offline-parent" : "files-a11y-kept-offline"));
    // Replication is described only when replica counts are known; any durable replica counts as
    // durably replicated.
    if (const auto* known = std::get_if<model::ReplicasKnown>(&a->replicas))
      add(i18n::tr(known->durable > 0 ? "files-a11y-durably-replicated" : "files-a11y-not-durably-replicated"));
    else add(i18n::tr("files-a11y-replica-unknown"));
  } else if (entry.sync) {
    // The simpler sync field is described only for entries without availability data.
    switch (*entry.sync) {
      case model::SyncState::Local: add(i18n::tr("files-a11y-available-offline")); break;
      case model::SyncState::Projected: add(i18n::tr("files-a11y-online-only")); break;
      case model::SyncState::Downloading: add(i18n::tr("files-a11y-downloading")); break;
    }
  }
  // Only active grants count; with none the part is left out.
  if (const std::size_t shared = model::active_share_grants(entry); shared > 0)
    add(i18n::tr_args("files-a11y-shared-recipients", {{"count", shared}}));
  if (model::has_open_conflict(entry)) add(i18n::tr("files-a11y-version-conflict"));
  return out;
}

std::optional<vemo_ui::AccessNode> FileView::accessibility() const {
  // The list's value is the cursor entry's name and its position is 1-based: cursor 2 of 5 entries
  // gives (3, 5).
  vemo_ui::AccessNode list("file_view", vemo_ui::AccessRole::List, i18n::tr("files-a11y-list"));
  list.bounds = m_bounds;
  list.set_state(vemo_ui::AccessState::Focused, m_state.focused);
  const auto cursor = m_state.selection.cursor();
  if (cursor && *cursor < entries().size()) {
    list.value = entries()[*cursor].name;
    list.position = {{*cursor + 1, entries().size()}};
  }
  for (std::size_t i = 0; i < entries().size(); ++i) {
    const auto& entry = entries()[i];
    // Every entry gets a child, with an id made from its index, whether or not it is on screen.
    vemo_ui::AccessNode item("file_row:" + std::to_string(i), vemo_ui::AccessRole::ListItem, entry.name);
    item.description = entry_description(entry);
    item.bounds = m_geometry.item_rect(i);
    item.set_state(vemo_ui::AccessState::Selected, is_selected(i));
    item.set_state(vemo_ui::AccessState::Focused, cursor == i);
    item.actions.push_back("activate");
    list.children.push_back(std::move(item));
  }
  return list;
}

}  // namespace vemo::views

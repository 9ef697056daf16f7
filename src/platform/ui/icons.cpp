/*
 * Draws the toolkit's vector icons with cairo and sorts files into categories by extension. Each
 * glyph is a path in a small square of glyph units, drawn through Pen, which pairs a cairo context
 * with one colour. draw_icon saves the cairo state, moves to the origin, scales glyph units to
 * pixels, picks one glyph function from the icon's kind and code, then restores the state.
 * draw_icon_in fits that square centred in a box. category_for_name looks up a lowercased
 * extension in a fixed table, which icon_for_path uses for anything that is not a directory.
 */
#include "platform/ui/icons.hpp"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <string>

#include "platform/ui/painter.hpp"

namespace vemo_ui::icons {
namespace {

// One lowercase extension, without its dot, and the category it selects.
struct ExtensionCategory {
  std::string_view ext;
  FileCategory category;
};

// Scanned in order and the first match wins; entries must be lowercase, because a lookup
// lowercases only the file name's side.
constexpr ExtensionCategory kExtensions[] = {
    {"png", FileCategory::Image}, {"jpg", FileCategory::Image}, {"jpeg", FileCategory::Image},
    {"gif", FileCategory::Image}, {"webp", FileCategory::Image}, {"svg", FileCategory::Image},
    {"bmp", FileCategory::Image}, {"tif", FileCategory::Image}, {"tiff", FileCategory::Image},
    {"heic", FileCategory::Image}, {"avif", FileCategory::Image}, {"ico", FileCategory::Image},
    {"mp3", FileCategory::Audio}, {"flac", FileCategory::Audio}, {"ogg", FileCategory::Audio},
    {"opus", FileCategory::Audio}, {"wav", FileCategory::Audio}, {"m4a", FileCategory::Audio},
    {"aac", FileCategory::Audio},
    {"mp4", FileCategory::Video}, {"mkv", FileCategory::Video}, {"webm", FileCategory::Video},
    {"mov", FileCategory::Video}, {"avi", FileCategory::Video}, {"m4v", FileCategory::Video},
    {"pdf", FileCategory::Pdf},
    {"zip", FileCategory::Archive}, {"tar", FileCategory::Archive}, {"gz", FileCategory::Archive},
    {"tgz", FileCategory::Archive}, {"xz", FileCategory::Archive}, {"bz2", FileCategory::Archive},
    {"zst", FileCategory::Archive}, {"7z", FileCategory::Archive}, {"rar", FileCategory::Archive},
    {"doc", FileCategory::Document}, {"docx", FileCategory::Document}, {"odt", FileCategory::Document},
    {"rtf", FileCategory::Document},
    {"xls", FileCategory::Spreadsheet}, {"xlsx", FileCategory::Spreadsheet},
    {"ods", FileCategory::Spreadsheet}, {"csv", FileCategory::Spreadsheet},
    {"tsv", FileCategory::Spreadsheet}, {"parquet", FileCategory::Spreadsheet},
    {"ppt", FileCategory::Presentation}, {"pptx", FileCategory::Presentation},
    {"odp", FileCategory::Presentation}, {"key", FileCategory::Presentation},
    {"ttf", FileCategory::Font}, {"otf", FileCategory::Font}, {"woff", FileCategory::Font},
    {"woff2", FileCategory::Font},
    {"c", FileCategory::Code}, {"h", FileCategory::Code}, {"cc", FileCategory::Code},
    {"cpp", FileCategory::Code}, {"hpp", FileCategory::Code}, {"rs", FileCategory::Code},
    {"py", FileCategory::Code}, {"js", FileCategory::Code}, {"ts", FileCategory::Code},
    {"go", FileCategory::Code}, {"java", FileCategory::Code}, {"sh", FileCategory::Code},
    {"json", FileCategory::Code}, {"toml", FileCategory::Code}, {"yaml", FileCategory::Code},
    {"yml", FileCategory::Code}, {"xml", FileCategory::Code}, {"html", FileCategory::Code},
    {"css", FileCategory::Code},
    {"txt", FileCategory::Text}, {"md", FileCategory::Text}, {"log", FileCategory::Text},
    {"ini", FileCategory::Text}, {"conf", FileCategory::Text},
    {"epub", FileCategory::Ebook}, {"mobi", FileCategory::Ebook}, {"azw3", FileCategory::Ebook},
};

// ---- glyph primitives, in glyph units ----------------------------------------------------

struct Pen {
  // Not owned; every helper adds to this context's current path and then uses it up by stroking or
  // filling.
  cairo_t* cr;
  // Passed to cairo component by component; fill and fill_preserve multiply its alpha by their own
  // argument.
  Color color;
  void source() const { cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a); }
  // Uses up the current path. The width is in glyph units, so it scales with the icon, and the
  // round cap and join stay set in the context until draw_icon restores it.
  void stroke(double width = 1.3) const {
    source();
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
  }
  void fill(double alpha = 1) const {
    cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a * alpha);
    cairo_fill(cr);
  }
  // Keeps the path so the same outline can be stroked next, as sheet does after tinting its page
  // at 0.16 alpha.
  void fill_preserve(double alpha) const {
    cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a * alpha);
    cairo_fill_preserve(cr);
  }
  void line(double x0, double y0, double x1, double y1, double width = 1.3) const {
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    stroke(width);
  }
  // Only adds the path; each caller fills or strokes it straight after.
  void rect(double x, double y, double w, double h, double radius) const {
    rounded_rect_path(cr, Rect{x, y, w, h}, radius);
  }
  // A new sub-path keeps the arc from being joined by a line to the previous current point; the
  // disc is filled at once.
  void disc(double cx, double cy, double r) const {
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    fill();
  }
  // Two segments through three points, stroked at 1.5 units; used for arrows, ticks and the code
  // brackets.
  void chevron(double x0, double y0, double x1, double y1, double x2, double y2) const {
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
    stroke(1.5);
  }
};

// The tab is filled at 0.75 alpha above a solid body, so one colour gives two tones;
// cairo_new_path drops any path left behind.
void folder_glyph(const Pen& p) {
  cairo_t* cr = p.cr;
  cairo_new_path(cr);
  cairo_move_to(cr, 1, 3);
  cairo_line_to(cr, 1, 2.2);
  cairo_curve_to(cr, 1, 1.6, 1.4, 1.2, 2, 1.2);
  cairo_line_to(cr, 4.6, 1.2);
  cairo_line_to(cr, 5.8, 2.6);
  cairo_line_to(cr, 10, 2.6);
  cairo_curve_to(cr, 10.6, 2.6, 11, 3, 11, 3.6);
  cairo_line_to(cr, 11, 3.8);
  cairo_close_path(cr);
  p.fill(0.75);
  p.rect(1, 3.6, 10, 7.2, 1.1);
  p.fill();
}

// The sheet of a file: a page with a folded corner, tinted inside and outlined.
void sheet(const Pen& p) {
  cairo_t* cr = p.cr;
  cairo_new_path(cr);
  cairo_move_to(cr, 2.5, 1);
  cairo_line_to(cr, 7.2, 1);
  cairo_line_to(cr, 10, 3.8);
  cairo_line_to(cr, 10, 11);
  cairo_line_to(cr, 2.5, 11);
  cairo_close_path(cr);
  p.fill_preserve(0.16);
  p.stroke(1.1);
  cairo_move_to(cr, 7.2, 1);
  cairo_line_to(cr, 7.2, 3.8);
  cairo_line_to(cr, 10, 3.8);
  p.stroke(1.0);
}

// Draws a head centred at (x, y + 5s), a stem rising from its right side to y, and a short flag. s
// scales all three, so s = 0.9 gives a head radius of 1.17 units.
void note(const Pen& p, double x, double y, double s) {
  p.disc(x, y + 5 * s, 1.3 * s);
  p.line(x + 1.2 * s, y + 5 * s, x + 1.2 * s, y, 1.1 * s);
  p.line(x + 1.2 * s, y, x + 3.4 * s, y + 1 * s, 1.1 * s);
}

// The main peak sits 35% across and 35% down from the top, and a lower peak sits 75% across at
// half height; the shape is filled down to the base at y + h.
void mountain(const Pen& p, double x, double y, double w, double h) {
  cairo_t* cr = p.cr;
  cairo_move_to(cr, x, y + h);
  cairo_line_to(cr, x + w * 0.35, y + h * 0.35);
  cairo_line_to(cr, x + w * 0.6, y + h * 0.7);
  cairo_line_to(cr, x + w * 0.75, y + h * 0.5);
  cairo_line_to(cr, x + w, y + h);
  cairo_close_path(cr);
  p.fill();
}

// A right-pointing triangle with its tip at (cx + r, cy) and its back edge at cx - 0.6r; the video
// sheet's (6.4, 7.2, 2.1) puts the back at x 5.14 and the tip at 8.5.
void play(const Pen& p, double cx, double cy, double r) {
  cairo_t* cr = p.cr;
  cairo_move_to(cr, cx - r * 0.6, cy - r);
  cairo_line_to(cr, cx + r, cy);
  cairo_line_to(cr, cx - r * 0.6, cy + r);
  cairo_close_path(cr);
  p.fill();
}

// Rows lie 1.8 units apart, and the last row stops at the midpoint of x0 and x1, so with count 1
// the only line is half as wide.
void text_lines(const Pen& p, double x0, double x1, double y, int count) {
  for (int i = 0; i < count; ++i) p.line(x0, y + i * 1.8, i == count - 1 ? (x0 + x1) / 2 : x1, y + i * 1.8, 0.9);
}

// Every file icon starts with the same sheet and adds a category mark inside it; Generic leaves
// the sheet bare.
void file_glyph(const Pen& p, FileCategory category) {
  sheet(p);
  switch (category) {
    case FileCategory::Image:
      mountain(p, 3.8, 6, 5, 3.8);
      p.disc(7.6, 5.6, 0.8);
      break;
    case FileCategory::Audio: note(p, 4.6, 4.8, 0.9); break;
    case FileCategory::Video: play(p, 6.4, 7.2, 2.1); break;
    case FileCategory::Pdf:
      p.rect(3.6, 5.4, 5.2, 2.6, 0.5);
      p.fill();
      text_lines(p, 3.8, 8.6, 9.4, 1);
      break;
    case FileCategory::Archive:
      // Four short dashes step 1.6 units down and shift 1.2 units right on odd rows (x 5.4–6.2,
      // then 6.6–7.4), above a filled block.
      for (int i = 0; i < 4; ++i) p.line(5.4 + (i % 2) * 1.2, 2 + i * 1.6, 6.2 + (i % 2) * 1.2, 2 + i * 1.6, 1.0);
      p.rect(5.1, 8.2, 2.4, 1.8, 0.4);
      p.fill();
      break;
    case FileCategory::Document: text_lines(p, 3.8, 8.7, 5.6, 4); break;
    case FileCategory::Spreadsheet:
      p.rect(3.8, 5.2, 4.8, 4.6, 0.3);
      p.stroke(0.9);
      p.line(6.2, 5.2, 6.2, 9.8, 0.8);
      p.line(3.8, 7.5, 8.6, 7.5, 0.8);
      break;
    case FileCategory::Presentation:
      p.rect(3.6, 5.2, 5.2, 3.4, 0.4);
      p.stroke(0.9);
      p.line(6.2, 8.6, 6.2, 10, 0.9);
      break;
    case FileCategory::Font:
      p.line(4.2, 9.8, 6.2, 4.8, 1.1);
      p.line(6.2, 4.8, 8.2, 9.8, 1.1);
      p.line(5, 8, 7.4, 8, 0.9);
      break;
    case FileCategory::Code:
      p.chevron(5.4, 5.4, 4, 7.3, 5.4, 9.2);
      p.chevron(7.2, 5.4, 8.6, 7.3, 7.2, 9.2);
      break;
    case FileCategory::Text: text_lines(p, 3.8, 8.7, 6, 3); break;
    case FileCategory::Ebook:
      p.rect(4, 5, 4.6, 5.2, 0.5);
      p.stroke(0.9);
      p.line(5.1, 5, 5.1, 10.2, 0.8);
      break;
    case FileCategory::Generic: break;
  }
}

// The roof and the open-topped walls are stroked as separate paths, so they do not join, and the
// door is filled last.
void house(const Pen& p) {
  cairo_t* cr = p.cr;
  cairo_move_to(cr, 1.2, 6);
  cairo_line_to(cr, 6, 1.6);
  cairo_line_to(cr, 10.8, 6);
  p.stroke(1.4);
  cairo_move_to(cr, 2.8, 5.2);
  cairo_line_to(cr, 2.8, 10.6);
  cairo_line_to(cr, 9.2, 10.6);
  cairo_line_to(cr, 9.2, 5.2);
  p.stroke(1.4);
  p.rect(5, 7.4, 2, 3.2, 0.3);
  p.fill();
}

// badge_glyph also calls this, with Remote, for Projected badges.
void place_glyph(const Pen& p, PlaceIcon place) {
  cairo_t* cr = p.cr;
  switch (place) {
    case PlaceIcon::Home: house(p); break;
    case PlaceIcon::Documents:
      p.rect(2.4, 1, 7.2, 10, 1);
      p.stroke(1.2);
      text_lines(p, 4, 8, 4, 3);
      break;
    case PlaceIcon::Downloads:
      p.line(6, 1.2, 6, 7.4, 1.4);
      p.chevron(3.4, 5, 6, 7.6, 8.6, 5);
      p.line(1.6, 10.4, 10.4, 10.4, 1.4);
      break;
    case PlaceIcon::Pictures:
      p.rect(1.2, 2, 9.6, 8, 1.2);
      p.stroke(1.2);
      mountain(p, 2.4, 5, 7.2, 4);
      p.disc(8, 4.4, 0.9);
      break;
    // At scale 1.45 the note fills most of the square, with its head centred at y 1.8 + 7.25 =
    // 9.05.
    case PlaceIcon::Music: note(p, 3.6, 1.8, 1.45); break;
    case PlaceIcon::Videos:
      p.rect(1.2, 2.4, 9.6, 7.2, 1.2);
      p.stroke(1.2);
      play(p, 6.2, 6, 2);
      break;
    case PlaceIcon::Folder: folder_glyph(p); break;
    case PlaceIcon::Disk:
      p.rect(1.2, 3, 9.6, 6, 1.4);
      p.stroke(1.2);
      p.disc(8.4, 6, 0.9);
      p.line(3, 6, 6, 6, 1.1);
      break;
    case PlaceIcon::Trash:
      p.line(1.6, 3, 10.4, 3, 1.3);
      p.line(4.6, 1.4, 7.4, 1.4, 1.3);
      cairo_move_to(cr, 2.8, 3);
      cairo_line_to(cr, 3.6, 10.8);
      cairo_line_to(cr, 8.4, 10.8);
      cairo_line_to(cr, 9.2, 3);
      p.stroke(1.3);
      p.line(5, 5, 5.2, 9, 1);
      p.line(7, 5, 6.8, 9, 1);
      break;
    case PlaceIcon::Remote:
      // Three arcs are chained into one closed outline; cairo joins each arc's start to the
      // previous arc's end with a straight line.
      cairo_new_sub_path(cr);
      cairo_arc(cr, 4.2, 6.8, 2.4, M_PI / 2, 3 * M_PI / 2);
      cairo_arc(cr, 6.6, 4.8, 2.9, M_PI, 2 * M_PI);
      cairo_arc(cr, 9, 7, 2.2, 3 * M_PI / 2, M_PI / 2);
      cairo_close_path(cr);
      p.stroke(1.3);
      break;
  }
}

void toolbar_glyph(const Pen& p, ToolbarIcon t) {
  cairo_t* cr = p.cr;
  switch (t) {
    case ToolbarIcon::Back: p.chevron(7.6, 2.4, 4, 6, 7.6, 9.6); break;
    case ToolbarIcon::Forward: p.chevron(4.4, 2.4, 8, 6, 4.4, 9.6); break;
    case ToolbarIcon::Up:
      p.chevron(2.6, 5.4, 6, 2, 9.4, 5.4);
      p.line(6, 2.4, 6, 10, 1.5);
      break;
    case ToolbarIcon::List:
      for (int i = 0; i < 3; ++i) {
        p.disc(2, 3 + i * 3, 0.8);
        p.line(4.2, 3 + i * 3, 10.6, 3 + i * 3, 1.3);
      }
      break;
    case ToolbarIcon::Grid:
      for (int i = 0; i < 4; ++i) {
        // i % 2 picks the column and i / 2 the row, giving squares that start at 1.4 and 6.4 on
        // each axis.
        p.rect(1.4 + (i % 2) * 5, 1.4 + (i / 2) * 5, 4.2, 4.2, 1);
        p.fill();
      }
      break;
    case ToolbarIcon::ViewOptions:
      for (int i = 0; i < 3; ++i) {
        p.line(1.6, 2.6 + i * 3.4, 10.4, 2.6 + i * 3.4, 1.2);
        // The middle row's knob sits at 7.6 while the other two sit at 4.2.
        p.disc(i == 1 ? 7.6 : 4.2, 2.6 + i * 3.4, 1.4);
      }
      break;
    case ToolbarIcon::Extract:
      cairo_move_to(cr, 1.4, 6.4);
      cairo_line_to(cr, 1.4, 10.6);
      cairo_line_to(cr, 10.6, 10.6);
      cairo_line_to(cr, 10.6, 6.4);
      p.stroke(1.3);
      p.line(6, 8.4, 6, 1.4, 1.4);
      p.chevron(3.4, 4, 6, 1.4, 8.6, 4);
      break;
  }
}

void badge_glyph(const Pen& p, SyncBadge b) {
  switch (b) {
    case SyncBadge::Local: p.chevron(2.4, 6.4, 5, 9, 9.8, 3.2); break;
    case SyncBadge::Projected: place_glyph(p, PlaceIcon::Remote); break;
    case SyncBadge::Downloading:
      p.line(6, 1.6, 6, 9, 1.5);
      p.chevron(2.8, 6, 6, 9.2, 9.2, 6);
      break;
    case SyncBadge::Pinned:
      // Pinned is a solid disc of radius 4.6 centred in the square.
      p.disc(6, 6, 4.6);
      break;
    case SyncBadge::Error:
      p.line(6, 1.8, 6, 7, 1.8);
      p.disc(6, 9.8, 1.1);
      break;
  }
}

}  // namespace

// Only the text after the last dot counts, so "a.tar.gz" is an Archive by "gz" and "Photo.JPG" is
// an Image once lowercased. No dot, a name whose only dot is its first character such as
// ".bashrc", or a trailing dot all give Generic.
FileCategory category_for_name(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return FileCategory::Generic;
  std::string ext;
  // The cast through unsigned char is needed because std::tolower is undefined for negative char
  // values, such as bytes above 0x7F.
  for (char c : name.substr(dot + 1)) ext.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  for (const auto& e : kExtensions)
    if (e.ext == ext) return e.category;
  return FileCategory::Generic;
}

// Directories get the folder icon whatever their name; for anything else only the final file name
// is classified, not the directory parts.
Icon icon_for_path(const std::filesystem::path& path, bool is_dir) {
  if (is_dir) return Icon::folder();
  return Icon::file(category_for_name(path.filename().native()));
}

void draw_icon(Painter& painter, Icon icon, Point origin, double scale, Color color) {
  // A zero or negative scale draws nothing and leaves the cairo state untouched.
  if (scale <= 0) return;
  cairo_t* cr = painter.cairo();
  // Saving and restoring keeps the caller's transform, source, line width, cap and join as they
  // were after the glyph is drawn.
  cairo_save(cr);
  cairo_translate(cr, origin.x, origin.y);
  cairo_scale(cr, scale, scale);
  // Clears any path the caller left, so it is not filled or stroked along with the glyph.
  cairo_new_path(cr);
  const Pen pen{cr, color};
  switch (icon.kind) {
    case Icon::Kind::Folder: folder_glyph(pen); break;
    case Icon::Kind::File:
      // Codes above kFileCategoryCount - 1 are capped there before the cast; the place, toolbar
      // and badge casts below cap at 9, 6 and 4 the same way.
      file_glyph(pen, static_cast<FileCategory>(std::min<int>(icon.code, kFileCategoryCount - 1)));
      break;
    case Icon::Kind::Place: place_glyph(pen, static_cast<PlaceIcon>(std::min<int>(icon.code, 9))); break;
    case Icon::Kind::Toolbar:
      toolbar_glyph(pen, static_cast<ToolbarIcon>(std::min<int>(icon.code, 6)));
      break;
    case Icon::Kind::Badge: badge_glyph(pen, static_cast<SyncBadge>(std::min<int>(icon.code, 4))); break;
  }
  cairo_restore(cr);
}

void draw_icon_in(Painter& painter, Icon icon, Rect box, Color color) {
  // The shorter side keeps the glyph square, and the glyph is centred along the longer axis: a
  // 40x24 box gives side 24, drawn 8 pixels in from x at scale 24 / kGlyphUnits.
  const double side = std::min(box.width, box.height);
  if (side <= 0) return;
  draw_icon(painter, icon, {box.x + (box.width - side) / 2, box.y + (box.height - side) / 2},
            side / kGlyphUnits, color);
}

}  // namespace vemo_ui::icons

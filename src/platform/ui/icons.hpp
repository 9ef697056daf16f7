#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/ui/color.hpp"
#include "platform/ui/geometry.hpp"

namespace vemo_ui {
class Painter;
}

namespace vemo_ui::icons {

// File categories by content kind; the numbers are stable (views index colour tables by
// them).
enum class FileCategory : std::uint8_t {
  Image = 0, Audio = 1, Video = 2, Pdf = 3, Archive = 4, Document = 5, Spreadsheet = 6,
  Presentation = 7, Font = 8, Code = 9, Text = 10, Ebook = 11, Generic = 12,
};
inline constexpr int kFileCategoryCount = 13;

// Place icon codes of the sidebar.
enum class PlaceIcon : std::uint8_t {
  Home = 0, Documents = 1, Downloads = 2, Pictures = 3, Music = 4, Videos = 5, Folder = 6,
  Disk = 7, Trash = 8, Remote = 9,
};

enum class ToolbarIcon : std::uint8_t { Back, Forward, Up, List, Grid, ViewOptions, Extract };

// Small marks on an entry's icon for what the sync service reports.
enum class SyncBadge : std::uint8_t { Local, Projected, Downloading, Pinned, Error };

struct Icon {
  enum class Kind : std::uint8_t { Folder, File, Place, Toolbar, Badge };
  Kind kind = Kind::File;
  std::uint8_t code = static_cast<std::uint8_t>(FileCategory::Generic);

  static constexpr Icon folder() { return {Kind::Folder, 0}; }
  static constexpr Icon file(FileCategory c) { return {Kind::File, static_cast<std::uint8_t>(c)}; }
  // Codes past the last place draw the plain folder.
  static constexpr Icon place(unsigned code) {
    return {Kind::Place, static_cast<std::uint8_t>(code <= 9 ? code : 6)};
  }
  static constexpr Icon place(PlaceIcon p) { return {Kind::Place, static_cast<std::uint8_t>(p)}; }
  static constexpr Icon toolbar(ToolbarIcon t) { return {Kind::Toolbar, static_cast<std::uint8_t>(t)}; }
  static constexpr Icon badge(SyncBadge b) { return {Kind::Badge, static_cast<std::uint8_t>(b)}; }
  bool operator==(const Icon&) const = default;
};

// Glyphs are designed on a square of this many units; `draw_icon` at scale s covers
// kGlyphUnits × s logical pixels.
inline constexpr double kGlyphUnits = 12;

// The category of a file name by its last extension (ASCII case-insensitive).
FileCategory category_for_name(std::string_view file_name);

// The type icon of a path: the folder glyph for folders, else the file glyph of its category.
// Reads nothing from the file system.
Icon icon_for_path(const std::filesystem::path& path, bool is_dir);

// Draws the glyph in the square at `origin` of side kGlyphUnits × scale, in one colour.
void draw_icon(Painter& painter, Icon icon, Point origin, double scale, Color color);

// Draws the glyph centred in `box`, as large as fits.
void draw_icon_in(Painter& painter, Icon icon, Rect box, Color color);

}  // namespace vemo_ui::icons

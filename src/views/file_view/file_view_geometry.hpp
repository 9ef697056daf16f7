#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

#include "platform/ui/geometry.hpp"

namespace vemo::views {

enum class FileLayout { List, Grid };

// The columns of the list layout, left to right.
enum class ListColumn { Name, Size, Modified };

// Where one list column lies horizontally (window coordinates).
struct ColumnSpan {
  double x0 = 0;
  double x1 = 0;
  bool operator==(const ColumnSpan&) const = default;
};

// The first and one-past-last index of the entries that may be on screen.
struct IndexRange {
  std::size_t first = 0;
  std::size_t last = 0;
  bool operator==(const IndexRange&) const = default;
};

// The entries a rectangle touches: rows [first_row, last_row) of columns
// [first_column, last_column) (the list has one column); the entry in row r, column c is
// r·columns + c, and only indices below `count` exist.
struct ItemBlock {
  std::size_t first_row = 0;
  std::size_t last_row = 0;
  std::size_t first_column = 0;
  std::size_t last_column = 0;
  std::size_t columns = 1;
  std::size_t count = 0;
  bool empty() const { return first_row >= last_row || first_column >= last_column || first_row * columns + first_column >= count; }
  bool contains(std::size_t index) const;
  // The indices in increasing order: as many as the block holds, never a pass over all entries.
  std::vector<std::size_t> indices() const;
  bool operator==(const ItemBlock&) const = default;
};

// How a rubber band made with the pointer combines with the selection it began on: without a
// modifier its entries replace it; with Shift they are added to it; with Ctrl or Super (and
// not Shift) each entry in the band flips, as Nautilus and Dolphin do.
enum class BandMode { Replace, Add, Toggle };

// The whole geometry of the file view for one layout pass: every length is a pure function of
// the bounds, the zoom factor Z, the text scale T, the layout and the number of entries, so
// hit testing, drawing and the application's scrolling all agree.
//
// List: a header band 30·Z·max(1, T) high, then rows 34·Z·max(1, T) high across the full width. Columns from the
// right (each followed by a gap of 10·Z): Modified 158·Z·T wide when the width exceeds
// 560·Z·T, Size 96·Z·T wide when it exceeds 340·Z·T; Name takes the rest from x0 + 10·Z.
//
// Grid: tiles in rows inside a margin of 10·Z with gaps of 16·Z·√T; a tile is 112·Z·T wide,
// or half the inner width when two nominal tiles do not fit but two half tiles of at least
// 132 do; a narrowed tile is at most 0.9 of its width high.
class FileViewGeometry {
 public:
  FileViewGeometry(FileLayout layout, vemo_ui::Rect bounds, double zoom, double text_scale, std::size_t count);

  FileLayout layout() const { return m_layout; }
  const vemo_ui::Rect& bounds() const { return m_bounds; }
  double zoom() const { return m_zoom; }
  double text_scale() const { return m_text_scale; }
  std::size_t count() const { return m_count; }

  // The zoom of lengths that hold a line of text (rows, the header band, the row icons):
  // Z·max(1, T), since they were chosen for text of the default size.
  double text_zoom() const { return m_zoom * std::max(m_text_scale, 1.0); }

  // List layout.
  double header_height() const { return 30 * text_zoom(); }
  double row_height() const { return 34 * text_zoom(); }
  std::optional<ColumnSpan> column(ListColumn c) const;
  // The column under x in the header band, left edge inclusive, right edge exclusive.
  std::optional<ListColumn> column_at(double x) const;

  // Grid layout.
  double gap() const { return m_gap; }
  double tile_width() const { return m_tile_width; }
  double tile_height() const { return m_tile_height; }
  std::size_t columns() const { return m_columns; }

  // The row (list) or tile (grid) of an index, whether or not the index exists.
  vemo_ui::Rect item_rect(std::size_t index) const;
  // Content height of the whole view.
  double content_height() const;

  // The entry under a point (window coordinates). `visible` is the part of the bounds that
  // the scroll area shows: when it starts below the bounds' top, the pinned header band at
  // its top hits nothing.
  std::optional<std::size_t> hit_test(vemo_ui::Point p, std::optional<vemo_ui::Rect> visible = {}) const;

  // The entries whose drawn rectangle (a row inset by 6 across and 2 down, as its highlight is
  // drawn; a whole tile) overlaps `r` (window coordinates) by more than an edge. Worked out from
  // the regular layout, whatever the number of entries.
  ItemBlock items_in(vemo_ui::Rect r) const;

  // The entries that may be on screen in `visible`, with one spare row on each side; every
  // entry without a visible rectangle.
  IndexRange visible_range(std::optional<vemo_ui::Rect> visible) const;

  // The grid width that `measure` should assume: the known width, else the nominal tile plus
  // its margins when asked for the minimum, else what is available.
  static double measure_width(std::optional<double> known, bool minimum, double available, double zoom,
                              double text_scale);

 private:
  FileLayout m_layout;
  vemo_ui::Rect m_bounds;
  double m_zoom;
  double m_text_scale;
  std::size_t m_count;
  double m_gap = 0;
  double m_tile_width = 0;
  double m_tile_height = 0;
  std::size_t m_columns = 1;
};

}  // namespace vemo::views

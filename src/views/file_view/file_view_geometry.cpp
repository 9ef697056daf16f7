/*
 * Works out where the file view's list rows, list columns and grid tiles sit inside the view's
 * bounds, and maps points and rectangles back to entry indices. The constructor fixes the tile
 * size, gap and column count from the layout, bounds, zoom, text scale and entry count; every
 * later query reads those fields, so the geometry has to be rebuilt when any of them changes. List
 * mode stacks full-width rows under a header, and grid mode lays tiles row-major inside a 10·zoom
 * margin. Hit tests, band blocks and visible ranges are computed from rows and columns by
 * arithmetic, without walking the entries.
 */
#include "views/file_view/file_view_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vemo::views {

using vemo_ui::Point;
using vemo_ui::Rect;

FileViewGeometry::FileViewGeometry(FileLayout layout, Rect bounds, double zoom, double text_scale, std::size_t count)
    : m_layout(layout), m_bounds(bounds), m_zoom(zoom), m_text_scale(text_scale), m_count(count) {
  const double z = zoom, t = text_scale;
  const double inner = std::max(bounds.width - 20 * z, 0.0);
  m_gap = 16 * z * std::sqrt(t);
  const double nominal = 112 * z * t;
  const double half = std::max((inner - m_gap) * 0.5, 0.0);
  // Two tiles stretch to fill the row when each would still be at least 132 wide but two nominal
  // tiles do not fit. With zoom 1, text scale 2 and width 400: inner 380, gap ≈22.6, nominal 224,
  // half ≈178.7, and 380 < 470.6, so tiles are ≈178.7 wide.
  m_tile_width = half >= 132 && inner < 2 * nominal + m_gap ? half : nominal;
  const double nominal_height = 104 * z + 36 * z * std::max(t - 1, 0.0);
  // A tile narrower than nominal is kept at most 0.9 of its width tall. In the example above the
  // height is min(140, ≈160.8) = 140.
  m_tile_height = m_tile_width < nominal ? std::min(nominal_height, 0.9 * m_tile_width) : nominal_height;
  const double pitch = m_tile_width + m_gap;
  // The inner width gets one extra gap because the last tile needs no gap after it: (380 + 22.6) /
  // 201.3 gives 2 columns. There is at least one column even when a tile is wider than the inner
  // width.
  m_columns = pitch <= 0 ? 1 : std::max<std::size_t>(1, static_cast<std::size_t>(std::floor((inner + m_gap) / pitch)));
}

// Columns are placed from the right, each dropped below its width threshold. With zoom and text
// scale 1, x 0 and width 600: Modified [432, 590], Size [326, 422], Name [10, 316].
std::optional<ColumnSpan> FileViewGeometry::column(ListColumn c) const {
  const double z = m_zoom, t = m_text_scale, w = m_bounds.width;
  const bool has_modified = w > 560 * z * t, has_size = w > 340 * z * t;
  double right = m_bounds.right() - 10 * z;
  std::optional<ColumnSpan> modified, size;
  if (has_modified) {
    modified = ColumnSpan{right - 158 * z * t, right};
    right = modified->x0 - 10 * z;
  }
  if (has_size) {
    size = ColumnSpan{right - 96 * z * t, right};
    right = size->x0 - 10 * z;
  }
  switch (c) {
    case ListColumn::Modified: return modified;
    case ListColumn::Size: return size;
    case ListColumn::Name:
      // `right` is the first present column's left edge less its gap, or x1 − 10·Z.
      return ColumnSpan{m_bounds.x + 10 * z, right};
  }
  return std::nullopt;
}

// Spans are half-open, so the 10·zoom gaps between columns and the outer margins hit no column.
std::optional<ListColumn> FileViewGeometry::column_at(double x) const {
  for (ListColumn c : {ListColumn::Name, ListColumn::Size, ListColumn::Modified}) {
    const auto span = column(c);
    if (span && x >= span->x0 && x < span->x1) return c;
  }
  return std::nullopt;
}

Rect FileViewGeometry::item_rect(std::size_t index) const {
  if (m_layout == FileLayout::List)
    return {m_bounds.x, m_bounds.y + header_height() + row_height() * static_cast<double>(index), m_bounds.width,
            row_height()};
  const std::size_t column = index % m_columns, row = index / m_columns;
  return {m_bounds.x + 10 * m_zoom + static_cast<double>(column) * (m_tile_width + m_gap),
          m_bounds.y + 10 * m_zoom + static_cast<double>(row) * (m_tile_height + m_gap), m_tile_width, m_tile_height};
}

double FileViewGeometry::content_height() const {
  if (m_layout == FileLayout::List) return header_height() + row_height() * static_cast<double>(m_count) + 6;
  // Rows are rounded up, and each row is counted with the gap below it.
  const std::size_t rows = (m_count + m_columns - 1) / m_columns;
  return 10 * m_zoom + static_cast<double>(rows) * (m_tile_height + m_gap);
}

std::optional<std::size_t> FileViewGeometry::hit_test(Point p, std::optional<Rect> visible) const {
  if (p.x < m_bounds.x || p.x >= m_bounds.right()) return std::nullopt;
  if (m_layout == FileLayout::List) {
    const double top = m_bounds.y;
    if (p.y < top + header_height()) return std::nullopt;
    // Once the view is scrolled past its top, the header is drawn pinned at the top of the visible
    // rectangle, so points under it hit no row.
    if (visible && visible->y > top && p.y >= visible->y && p.y < visible->y + header_height()) return std::nullopt;
    const double row = std::floor((p.y - top - header_height()) / row_height());
    if (row < 0 || row >= static_cast<double>(m_count)) return std::nullopt;
    return static_cast<std::size_t>(row);
  }
  const double x = p.x - (m_bounds.x + 10 * m_zoom), y = p.y - (m_bounds.y + 10 * m_zoom);
  if (x < 0 || y < 0) return std::nullopt;
  const double pitch_x = m_tile_width + m_gap, pitch_y = m_tile_height + m_gap;
  const double column = std::floor(x / pitch_x), row = std::floor(y / pitch_y);
  if (column >= static_cast<double>(m_columns)) return std::nullopt;
  // Points in the gap after a tile, or in the right margin past the last column, hit nothing.
  if (x - column * pitch_x >= m_tile_width || y - row * pitch_y >= m_tile_height) return std::nullopt;  // a gap
  const double index = column + static_cast<double>(m_columns) * row;
  // This catches the empty cells of a partly filled last row.
  if (index >= static_cast<double>(m_count)) return std::nullopt;
  return static_cast<std::size_t>(index);
}

namespace {

// The cells k ≥ 0 of a regular run, cell k spanning [origin + k·pitch, origin + k·pitch + size),
// that overlap the open interval (a, b); at most `limit` cells.
std::pair<std::size_t, std::size_t> cells_over(double a, double b, double origin, double pitch, double size,
                                               std::size_t limit) {
  // The result is the half-open cell range [first, last). It is empty for an inverted interval or
  // a run with no positive pitch or size.
  if (b < a || pitch <= 0 || size <= 0) return {0, 0};
  const double n = static_cast<double>(limit);
  // Cell k overlaps when origin + k·pitch < b and origin + k·pitch + size > a.
  const double first = std::clamp(std::floor((a - origin - size) / pitch) + 1, 0.0, n);
  // With origin 0, pitch 10, size 8, a 9 and b 21: first = floor(1/10) + 1 = 1, because cell 0
  // ends at 8; last = ceil(2.1) = 3, because cell 2 starts at 20 < 21.
  const double last = std::clamp(std::ceil((b - origin) / pitch), 0.0, n);
  if (last <= first) return {0, 0};
  return {static_cast<std::size_t>(first), static_cast<std::size_t>(last)};
}

}  // namespace

bool ItemBlock::contains(std::size_t index) const {
  if (index >= count || columns == 0) return false;
  const std::size_t row = index / columns, column = index % columns;
  return row >= first_row && row < last_row && column >= first_column && column < last_column;
}

std::vector<std::size_t> ItemBlock::indices() const {
  std::vector<std::size_t> out;
  if (empty()) return out;
  for (std::size_t r = first_row; r < last_row; ++r)
    for (std::size_t c = first_column; c < last_column; ++c) {
      const std::size_t i = r * columns + c;
      // Indices only grow from here, so the first one past the count ends the walk.
      if (i >= count) return out;
      out.push_back(i);
    }
  return out;
}

ItemBlock FileViewGeometry::items_in(Rect r) const {
  ItemBlock block;
  block.count = m_count;
  if (m_count == 0) return block;
  const double x0 = r.x, x1 = r.right(), y0 = r.y, y1 = r.bottom();
  if (m_layout == FileLayout::List) {
    // Rows are drawn 2 inside their band and 6 inside the view's sides.
    const auto rows = cells_over(y0, y1, m_bounds.y + header_height() + 2, row_height(), row_height() - 4, m_count);
    const bool across = x0 < m_bounds.right() - 6 && x1 > m_bounds.x + 6;
    if (!across) return block;
    block.first_row = rows.first;
    block.last_row = rows.second;
    block.first_column = 0;
    // A list block is a single column, so only its rows decide which entries it holds.
    block.last_column = 1;
    return block;
  }
  block.columns = m_columns;
  const std::size_t row_count = (m_count + m_columns - 1) / m_columns;
  const auto rows = cells_over(y0, y1, m_bounds.y + 10 * m_zoom, m_tile_height + m_gap, m_tile_height, row_count);
  const auto columns = cells_over(x0, x1, m_bounds.x + 10 * m_zoom, m_tile_width + m_gap, m_tile_width, m_columns);
  block.first_row = rows.first;
  block.last_row = rows.second;
  block.first_column = columns.first;
  block.last_column = columns.second;
  return block;
}

IndexRange FileViewGeometry::visible_range(std::optional<Rect> visible) const {
  if (!visible) return {0, m_count};
  const bool list = m_layout == FileLayout::List;
  const double pitch = list ? row_height() : m_tile_height + m_gap;
  const double header = list ? header_height() : 10 * m_zoom;
  const double per_row = list ? 1.0 : static_cast<double>(m_columns);
  const double top = m_bounds.y;
  // One extra row is taken above and below. With top 0, header 10, pitch 100 and visible y 250 to
  // 550, rows 1 to 7 are taken, which is entries [4, 28) with 4 columns, each end clamped to the
  // count.
  const double first_row = std::max(std::floor((visible->y - top - header) / pitch) - 1, 0.0);
  const double last_row = std::max(std::ceil((visible->bottom() - top - header) / pitch) + 1, 0.0);
  const double n = static_cast<double>(m_count);
  const auto first = static_cast<std::size_t>(std::min(first_row * per_row, n));
  const auto last = static_cast<std::size_t>(std::min(last_row * per_row, n));
  return {first, std::max(first, last)};
}

double FileViewGeometry::measure_width(std::optional<double> known, bool minimum, double available, double zoom,
                                       double text_scale) {
  if (known) return *known;
  // The minimum is one nominal tile plus both margins.
  if (minimum) return 112 * zoom * text_scale + 20 * zoom;
  return available;
}

}  // namespace vemo::views

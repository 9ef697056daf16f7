#include "views/file_view/file_view_geometry.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "platform/ui/text_renderer.hpp"

namespace vemo::views {
namespace {

using vemo_ui::Point;
using vemo_ui::Rect;

TEST(FileViewGeometry, GridTileWidthAndColumnsFollowTheWidth) {
  struct Case {
    double width, zoom, text_scale;
    double tile_width, tile_height;
    std::size_t columns;
  };
  const Case cases[] = {
      {300, 1, 1, 112, 104, 2},                   // two nominal tiles just fit
      {250, 1, 1, 112, 104, 1},                   // half width 107 is too small to narrow
      {320, 1.3, 1, 136.6, 0.9 * 136.6, 2},       // two narrowed tiles where nominal ones do not fit
      {1000, 1, 1, 112, 104, 7},                  // floor(996 / 128)
      {1000, 1, 1.5, 168, 104 + 18, 5},           // larger text: wider and taller tiles, wider gaps
      {0, 1, 1, 112, 104, 1},                     // no width: still one column
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " at Z " << c.zoom << " T " << c.text_scale);
    const FileViewGeometry g(FileLayout::Grid, Rect{0, 0, c.width, 500}, c.zoom, c.text_scale, 10);
    EXPECT_NEAR(g.tile_width(), c.tile_width, 1e-9);
    EXPECT_NEAR(g.tile_height(), c.tile_height, 1e-9);
    EXPECT_EQ(g.columns(), c.columns);
  }
}

// Rows, the header band and tiles hold their text at every text scale and item size: a row
// keeps a margin above and below its line, a tile keeps the smallest icon and the label line.
TEST(FileViewGeometry, RowsAndTilesHoldTheirTextAtEveryScale) {
  vemo_ui::TextRenderer text;
  for (const double t : {0.5, 1.0, 1.5, 2.0, 3.0, 4.0})
    for (const double z : {0.7, 1.0, 1.9}) {
      SCOPED_TRACE(testing::Message() << "T " << t << " Z " << z);
      const double body = text.measure("Ag", vemo_ui::TextStyle{13 * t * z}).height;
      const double caption = text.measure("Ag", vemo_ui::TextStyle{11 * t * z}).height;
      const FileViewGeometry list(FileLayout::List, Rect{0, 0, 900, 600}, z, t, 10);
      EXPECT_GE(list.row_height(), body + 2 * 6 * z);
      EXPECT_GE(list.header_height(), caption + 2 * 6 * z);
      const Rect row = list.item_rect(1);
      EXPECT_DOUBLE_EQ(row.y, list.header_height() + list.row_height());
      // At scale 1 and below the lengths stay those of the default text.
      if (t <= 1) EXPECT_DOUBLE_EQ(list.row_height(), 34 * z);
      // The smallest item size keeps its own tiles at the default text, a hair short of the
      // smallest icon and a line; from there on tiles grow faster than the text.
      if (z < 1 && t == 1) continue;
      for (const double width : {300.0, 1400.0}) {
        const FileViewGeometry grid(FileLayout::Grid, Rect{0, 0, width, 600}, z, t, 10);
        EXPECT_GE(grid.tile_height(), 12 * z + 44 + 14 * z + body) << "at width " << width;
      }
    }
}

TEST(FileViewGeometry, ListColumnsAppearAboveTheirThresholds) {
  struct Case {
    double width;
    bool size, modified;
  };
  for (const Case& c : {Case{340, false, false}, Case{341, true, false}, Case{560, true, false},
                        Case{561, true, true}}) {
    SCOPED_TRACE(c.width);
    const FileViewGeometry g(FileLayout::List, Rect{100, 0, c.width, 400}, 1, 1, 3);
    EXPECT_EQ(g.column(ListColumn::Size).has_value(), c.size);
    EXPECT_EQ(g.column(ListColumn::Modified).has_value(), c.modified);
  }
  // All three: Modified at the right edge, Size before it, Name up to Size less the gap.
  const FileViewGeometry wide(FileLayout::List, Rect{100, 0, 800, 400}, 1, 1, 3);
  EXPECT_EQ(*wide.column(ListColumn::Modified), (ColumnSpan{890 - 158, 890}));
  EXPECT_EQ(*wide.column(ListColumn::Size), (ColumnSpan{722 - 96, 722}));
  EXPECT_EQ(*wide.column(ListColumn::Name), (ColumnSpan{110, 616}));
  const FileViewGeometry narrow(FileLayout::List, Rect{0, 0, 300, 400}, 1, 1, 3);
  EXPECT_EQ(*narrow.column(ListColumn::Name), (ColumnSpan{10, 290}));
  // Header cells: left edge inclusive, right edge exclusive, nothing in the gaps.
  EXPECT_EQ(wide.column_at(626), ListColumn::Size);
  EXPECT_EQ(wide.column_at(722), std::nullopt);
  EXPECT_EQ(wide.column_at(110), ListColumn::Name);
  EXPECT_EQ(wide.column_at(105), std::nullopt);
}

TEST(FileViewGeometry, ListHitTestingRowsHeaderAndPinnedBand) {
  const FileViewGeometry g(FileLayout::List, Rect{0, 50, 600, 2000}, 1, 1, 3);
  EXPECT_EQ(g.hit_test({10, 50 + 29}), std::nullopt);  // header band
  EXPECT_EQ(g.hit_test({10, 50 + 30}), 0u);
  EXPECT_EQ(g.hit_test({10, 50 + 30 + 34}), 1u);
  EXPECT_EQ(g.hit_test({10, 50 + 30 + 3 * 34}), std::nullopt);  // past the last row
  EXPECT_EQ(g.hit_test({-1, 90}), std::nullopt);
  EXPECT_EQ(g.hit_test({600, 90}), std::nullopt);
  // Scrolled so that the visible area starts at y 100: its first 30 hold the pinned header.
  EXPECT_EQ(g.hit_test({10, 110}, Rect{0, 100, 600, 300}), std::nullopt);
  EXPECT_EQ(g.hit_test({10, 131}, Rect{0, 100, 600, 300}), 1u);
  // Not scrolled: the pinned band is the header itself, rows below it hit.
  EXPECT_EQ(g.hit_test({10, 85}, Rect{0, 50, 600, 300}), 0u);
  EXPECT_EQ(g.content_height(), 30 + 3 * 34 + 6);
  EXPECT_EQ(FileViewGeometry(FileLayout::List, Rect{0, 0, 600, 0}, 1, 1, 0).content_height(), 36);
}

TEST(FileViewGeometry, GridHitTestingSkipsGapsAndMissingTiles) {
  // 300 wide: two tiles of 112 with a gap of 16, starting at 10.
  const FileViewGeometry g(FileLayout::Grid, Rect{0, 0, 300, 1000}, 1, 1, 3);
  EXPECT_EQ(g.hit_test({10, 10}), 0u);
  EXPECT_EQ(g.hit_test({9, 10}), std::nullopt);         // margin
  EXPECT_EQ(g.hit_test({10 + 112, 10}), std::nullopt);  // the gap right of tile 0
  EXPECT_EQ(g.hit_test({10 + 128, 10}), 1u);
  EXPECT_EQ(g.hit_test({10, 10 + 104}), std::nullopt);  // the gap under tile 0
  EXPECT_EQ(g.hit_test({10, 10 + 120}), 2u);
  EXPECT_EQ(g.hit_test({10 + 128, 10 + 120}), std::nullopt);  // no fourth entry
  EXPECT_EQ(g.hit_test({10 + 256, 10}), std::nullopt);        // no third column
  EXPECT_EQ(g.item_rect(3), (Rect{10 + 128, 10 + 120, 112, 104}));
  EXPECT_EQ(g.content_height(), 10 + 2 * 120);
  EXPECT_EQ(FileViewGeometry(FileLayout::Grid, Rect{0, 0, 300, 0}, 1, 1, 0).content_height(), 10);
}

TEST(FileViewGeometry, VisibleRangeCoversTheScreenAndOneRowAround) {
  const FileViewGeometry list(FileLayout::List, Rect{0, 0, 600, 0}, 1, 1, 100000);
  EXPECT_EQ(list.visible_range(std::nullopt), (IndexRange{0, 100000}));
  EXPECT_EQ(list.visible_range(Rect{0, 0, 600, 340}), (IndexRange{0, 11}));   // rows 0 … 9 on screen
  EXPECT_EQ(list.visible_range(Rect{0, 30 + 34 * 500, 600, 340}), (IndexRange{499, 511}));
  EXPECT_EQ(list.visible_range(Rect{0, 30 + 34 * 99995, 600, 340}), (IndexRange{99994, 100000}));
  const FileViewGeometry grid(FileLayout::Grid, Rect{0, 0, 1000, 0}, 1, 1, 1000);  // 7 columns, pitch 120
  EXPECT_EQ(grid.visible_range(Rect{0, 10 + 120 * 10, 1000, 240}), (IndexRange{9 * 7, 13 * 7}));
  const FileViewGeometry empty(FileLayout::Grid, Rect{0, 0, 1000, 0}, 1, 1, 0);
  EXPECT_EQ(empty.visible_range(Rect{0, 0, 1000, 500}), (IndexRange{0, 0}));
}

// A rubber band touches the rows as their highlight is drawn (6 in from the sides, 2 in from
// the row's band) and whole tiles; an edge alone touches nothing.
TEST(FileViewGeometry, ABandTouchesTheEntriesItOverlaps) {
  struct Case {
    const char* what;
    FileLayout layout;
    Rect band;
    std::vector<std::size_t> touched;
  };
  // List: 700 wide, rows 34 high below a 30 header; row i drawn from 32 + 34·i to 62 + 34·i.
  // Grid: 1000 wide, 7 columns of 112 × 104 tiles 16 apart from (10, 10): 0 … 6, then 7 … 9.
  const Case cases[] = {
      {"list, two rows", FileLayout::List, {100, 40, 50, 60}, {0, 1}},
      {"list, ends on the next row's edge", FileLayout::List, {100, 61, 50, 39}, {0, 1}},
      {"list, wider than the view", FileLayout::List, {-50, 350, 900, 10}, {9}},
      {"list, above the first row", FileLayout::List, {100, 0, 50, 32}, {}},
      {"list, below the last row", FileLayout::List, {100, 371, 50, 200}, {}},
      {"list, in the side margin", FileLayout::List, {0, 40, 6, 200}, {}},
      {"list, zero size in a row", FileLayout::List, {100, 50, 0, 0}, {0}},
      {"list, zero size between rows", FileLayout::List, {100, 63, 0, 0}, {}},
      {"grid, two rows of three", FileLayout::Grid, {100, 50, 200, 100}, {0, 1, 2, 7, 8, 9}},
      {"grid, wider than a column, past the last", FileLayout::Grid, {300, 120, 600, 80}, {9}},
      {"grid, in a gap between columns", FileLayout::Grid, {123, 0, 14, 300}, {}},
      {"grid, above the first row", FileLayout::Grid, {0, 0, 1000, 10}, {}},
      {"grid, below the last row", FileLayout::Grid, {0, 240, 1000, 100}, {}},
      {"grid, zero size in a tile", FileLayout::Grid, {66, 62, 0, 0}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FileViewGeometry g(c.layout, Rect{0, 0, c.layout == FileLayout::List ? 700.0 : 1000.0, 500}, 1, 1, 10);
    const ItemBlock block = g.items_in(c.band);
    EXPECT_EQ(block.indices(), c.touched);
    EXPECT_EQ(block.empty(), c.touched.empty());
    for (std::size_t i = 0; i < 12; ++i)
      EXPECT_EQ(block.contains(i), std::find(c.touched.begin(), c.touched.end(), i) != c.touched.end()) << i;
  }
  // A hundred thousand entries: the block comes from the layout, whatever lies under it.
  const FileViewGeometry big(FileLayout::List, Rect{0, 0, 700, 0}, 1, 1, 100000);
  const ItemBlock all = big.items_in(Rect{10, 40 + 34 * 500, 100, 34.0 * 200000});
  EXPECT_EQ(all.first_row, 500u);
  EXPECT_EQ(all.last_row, 100000u);
}

}  // namespace
}  // namespace vemo::views

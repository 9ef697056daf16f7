#include "views/history/history_panel_geometry.hpp"

#include <gtest/gtest.h>

namespace vemo::views {
namespace {

using vemo_ui::Rect;

TEST(HistoryPanelGeometry, WideAndNarrowCards) {
  // A card 620 wide puts the timeline beside the details; 619 puts it above them.
  const auto wide = history_panel_geometry({652, 700}, 3);
  // 700 high: the card keeps to 648, from 26 to 674.
  EXPECT_EQ(wide.card, (Rect{16, 26, 620, 648}));
  EXPECT_TRUE(wide.wide);
  EXPECT_EQ(wide.timeline, Rect::from_edges(36, 26 + 88, 16 + 0.44 * 620, 674 - 22));
  EXPECT_DOUBLE_EQ(wide.details_left, 16 + 0.48 * 620);
  EXPECT_DOUBLE_EQ(wide.heading_top, 26 + 92);
  EXPECT_DOUBLE_EQ(wide.line_top(2), 26 + 124 + 48);
  EXPECT_EQ(wide.restore, Rect::from_edges(16 + 0.48 * 620, 674 - 54, 636 - 20, 674 - 18));
  EXPECT_EQ(wide.compare, Rect::from_edges(16 + 0.48 * 620, 674 - 98, 616, 674 - 62));
  EXPECT_EQ(wide.show_activity, Rect::from_edges(16 + 0.48 * 620, 674 - 142, 616, 674 - 106));

  const auto narrow = history_panel_geometry({651, 700}, 3);
  EXPECT_FALSE(narrow.wide);
  EXPECT_EQ(narrow.timeline, Rect::from_edges(36, 26 + 78, 635 - 20, 26 + 198));
  EXPECT_DOUBLE_EQ(narrow.details_left, 36);
  EXPECT_DOUBLE_EQ(narrow.heading_top, 26 + 198 + 18);
  EXPECT_DOUBLE_EQ(narrow.first_line_top, 26 + 198 + 46);
  // The card is limited to 888 × 648 and never smaller than 280 × 360.
  EXPECT_EQ(history_panel_geometry({1600, 1000}, 0).card, (Rect{356, 176, 888, 648}));
  EXPECT_EQ(history_panel_geometry({200, 300}, 0).card.width, 280);
  EXPECT_EQ(history_panel_geometry({200, 300}, 0).card.height, 360);
}

TEST(HistoryPanelGeometry, OnlyRowsThatFitAndDiffLinesAboveTheButtons) {
  // Twelve versions in a short window: the rows that end inside the timeline, no more.
  const auto g = history_panel_geometry({900, 420}, 12);
  const double room = g.timeline.height;
  EXPECT_EQ(g.rows.size(), static_cast<std::size_t>((room - 52) / 58) + 1);
  EXPECT_LT(g.rows.size(), 12u);
  for (std::size_t i = 0; i < g.rows.size(); ++i) {
    EXPECT_DOUBLE_EQ(g.rows[i].y, g.timeline.y + 58.0 * static_cast<double>(i));
    EXPECT_LE(g.rows[i].bottom(), g.timeline.bottom());
  }
  const auto tall = history_panel_geometry({1200, 900}, 12);
  EXPECT_EQ(tall.rows.size(), 9u);  // 538 high: 9 rows of 58, the last ending at 516
  // Diff lines begin 22 below the last detail line and end 10 above Show in Workspace Activity.
  EXPECT_DOUBLE_EQ(tall.diff_line_top(8, 0), tall.line_top(7) + 22);
  const std::size_t fit = tall.diff_capacity(8);
  EXPECT_LE(tall.diff_line_top(8, fit - 1) + 18, tall.show_activity.y - 10);
  EXPECT_GT(tall.diff_line_top(8, fit) + 18, tall.show_activity.y - 10);
}

}  // namespace
}  // namespace vemo::views

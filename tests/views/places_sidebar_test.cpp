#include "views/places_sidebar/places_sidebar.hpp"

#include <gtest/gtest.h>

#include "../platform/ui/ui_fixture.hpp"

namespace vemo::views {
namespace {

using vemo_ui::Point;
using vemo_ui::PointerAction;
using vemo_ui::PointerButton;
using vemo_ui::PointerEvent;
using vemo_ui::Rect;

TEST(PlacesSidebar, GeometryOfTheSections) {
  SidebarGeometry g{Rect{0, 100, 240, 600}, 3, 2};
  EXPECT_EQ(g.favourites_rows_top(), 136);
  EXPECT_EQ(g.system_header_top(), 136 + 3 * 34 + 10);
  EXPECT_EQ(g.system_rows_top(), 136 + 3 * 34 + 36);
  EXPECT_EQ(g.favourite_at({12, 136 + 34}), 1u);
  EXPECT_EQ(g.favourite_at({11, 136}), std::nullopt);   // left of the row span
  EXPECT_EQ(g.favourite_at({228, 136}), std::nullopt);  // right of it
  EXPECT_EQ(g.system_at({20, g.system_rows_top() + 35}), 1u);
  EXPECT_EQ(g.system_at({20, g.system_rows_top() + 68}), std::nullopt);
  const SidebarGeometry none{Rect{0, 100, 240, 600}, 0, 2};
  EXPECT_EQ(none.system_header_top(), 110);  // without favourites the System header is on top
}

// Laid out under a theme, rows and header bands hold their text at every text scale, the
// sections do not overlap, and a press on a row's centre and a drag by one row both agree
// with the drawn rows.
TEST(PlacesSidebar, RowsHoldTheirTextAtEveryTextScale) {
  for (const double t : {0.5, 1.0, 2.0, 3.0, 4.0}) {
    SCOPED_TRACE(testing::Message() << "text scale " << t);
    vemo_ui::testing::EventFixture ui;
    ui.theme = vemo_ui::Theme::dark().with_text_scale(t);
    PlacesSidebar sidebar;
    sidebar.set_places({{"Home", "/h", 0}, {"Documents", "/h/d", 6}}, {{"Root", "/", 7, true}}, "/h");
    ui.place(sidebar, Rect{0, 0, 240 * ui.theme.text_length_scale(), 2000});
    const SidebarGeometry& g = sidebar.geometry();
    const double body = ui.text.measure("Documents", vemo_ui::TextStyle{ui.theme.body_size()}).height;
    const double caption = ui.text.measure("FAVOURITES", vemo_ui::TextStyle{ui.theme.caption_size()}).height;
    EXPECT_GE(g.favourite_row(1).height, body + 2 * 6);
    EXPECT_GE(g.favourites_rows_top() - g.favourites_header_top(), caption + 2 * 4);
    EXPECT_GE(g.system_rows_top() - g.system_header_top(), caption + 2 * 4);
    EXPECT_GT(g.system_header_top(), g.favourite_row(1).bottom());
    EXPECT_EQ(g.favourite_at(g.favourite_row(1).center()), 1u);
    EXPECT_EQ(g.system_at(g.system_row(0).center()), 0u);
    EXPECT_EQ(reorder_target(0, g.favourites_rows_top() + g.row_height() + 10, 10, g.favourites_rows_top(), 2,
                             g.row_height()),
              1u);
  }
}

TEST(PlacesSidebar, ReorderTargetRoundsToTheNearestRowWithinTheList) {
  struct Case {
    std::size_t pressed;
    double y;
    std::size_t target;
  };
  // Rows from 0, grabbed 10 below a row's top.
  for (const Case& c : {Case{0, 10, 0}, Case{0, 10 + 16, 0}, Case{0, 10 + 17, 1}, Case{0, 10 + 34 * 9, 4},
                        Case{3, 10 + 34 * 3 - 17, 2}, Case{3, -500, 0}}) {
    SCOPED_TRACE(c.y);
    EXPECT_EQ(reorder_target(c.pressed, c.y, 10, 0, 5), c.target);
  }
}

class SidebarFixture : public ::testing::Test {
 protected:
  SidebarFixture() {
    sidebar.set_places({{"Home", "/h", 0}, {"A", "/h/a", 6}, {"B", "/h/b", 6}},
                       {{"Root", "/", 7, true}, {"Trash", "/t", 8, true}}, "/h");
    ui.place(sidebar, Rect{0, 0, 240, 500});
  }
  Point favourite(std::size_t i) const { return sidebar.geometry().favourite_row(i).center(); }
  void pointer(PointerAction action, Point p, PointerButton b = PointerButton::Primary) {
    ui.send(sidebar, PointerEvent{action, p, b, {}, 1});
  }
  PlacesSidebar sidebar;
  vemo_ui::testing::EventFixture ui;
};

TEST_F(SidebarFixture, FavouritesOpenOnReleaseAndMoveWhenDragged) {
  // The current location: a click does nothing.
  pointer(PointerAction::Press, favourite(0));
  pointer(PointerAction::Release, favourite(0));
  EXPECT_TRUE(sidebar.take_reports().empty());
  pointer(PointerAction::Press, favourite(1));
  EXPECT_TRUE(sidebar.take_reports().empty());  // nothing before the release
  pointer(PointerAction::Move, {favourite(1).x, favourite(1).y + 3});  // under the threshold
  pointer(PointerAction::Release, favourite(1));
  EXPECT_EQ(sidebar.take_reports(), (std::vector<SidebarReport>{sidebar_report::Navigate{"/h/a"}}));
  // Dragging the first below the last moves it to the end.
  pointer(PointerAction::Press, favourite(0));
  pointer(PointerAction::Move, {favourite(0).x, favourite(2).y + 60});
  pointer(PointerAction::Release, {favourite(0).x, favourite(2).y + 60});
  EXPECT_EQ(sidebar.take_reports(), (std::vector<SidebarReport>{sidebar_report::Reorder{0, 2}}));
  // A system place navigates on the press; a secondary press on a favourite asks for its menu.
  pointer(PointerAction::Press, sidebar.geometry().system_row(1).center());
  pointer(PointerAction::Press, favourite(2), PointerButton::Secondary);
  EXPECT_EQ(sidebar.take_reports(),
            (std::vector<SidebarReport>{sidebar_report::Navigate{"/t"}, sidebar_report::PlaceMenu{"/h/b", favourite(2)}}));
}

TEST_F(SidebarFixture, KeysWalkAllRowsAndStopAtTheEnds) {
  sidebar.set_focus(true);
  ui.key(sidebar, "ArrowUp");  // from the selected row (Home): stays on the first
  EXPECT_EQ(sidebar.cursor(), 0u);
  ui.key(sidebar, "End");
  ui.key(sidebar, "ArrowDown");
  EXPECT_EQ(sidebar.cursor(), 4u);
  ui.key(sidebar, "Enter");
  ui.key(sidebar, "Home");
  ui.key(sidebar, "ArrowDown");
  ui.key(sidebar, "ContextMenu");
  EXPECT_EQ(sidebar.take_reports(),
            (std::vector<SidebarReport>{sidebar_report::Navigate{"/t"}, sidebar_report::PlaceMenu{"/h/a", {sidebar.geometry().favourite_row(1).x + 24, sidebar.geometry().favourite_row(1).y + 24}}}));
  EXPECT_EQ(ui.key(sidebar, "a"), vemo_ui::EventResult::Ignored);
  // Read out: each place with its section and folder, the location selected.
  const auto node = sidebar.accessibility();
  ASSERT_TRUE(node);
  ASSERT_EQ(node->children.size(), 5u);
  EXPECT_EQ(node->children[0].description, "Favourite, /h");
  EXPECT_TRUE(node->children[0].has_state(vemo_ui::AccessState::Selected));
  EXPECT_EQ(node->children[4].description, "System location, /t");
}

}  // namespace
}  // namespace vemo::views

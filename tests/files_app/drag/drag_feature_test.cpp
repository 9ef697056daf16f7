#include "files_app/drag/drag_feature.hpp"

#include <gtest/gtest.h>

#include "files_app/fake_host.hpp"

namespace vemo::app {
namespace {

namespace fs = std::filesystem;
using vemo_ui::PointerAction;
using vemo_ui::PointerButton;
using vemo_ui::PointerEvent;

// A folder of four entries, "b" and "d" folders shown at known places in the view.
class DragFeatureTest : public ::testing::Test {
 protected:
  testing::FakeHost host;
  DragFeature feature{host};
  std::vector<views::DropTarget> folders{{"/w/b", {0, 40, 200, 20}}, {"/w/d", {0, 80, 200, 20}}};
  DropZones zones{{0, 0, 400, 300}, false, &folders, {500, 0, 30, 30}, vemo_ui::Rect{600, 0, 100, 300}};

  void SetUp() override {
    host.shown_location = "/w";
    for (const char* name : {"a", "b", "c", "d"}) {
      model::FileEntry entry;
      entry.path = os::RawPath(fs::path("/w") / name);
      entry.name = name;
      entry.is_dir = std::string(name) == "b" || std::string(name) == "d";
      host.listing.push_back(entry);
    }
  }
  void press_and_drag(std::vector<std::size_t> selected, const fs::path& from, bool is_folder) {
    host.selected.assign(std::move(selected), std::nullopt);
    feature.remember_selection();
    feature.apply(msg::PressItem{from, {10, 10}, is_folder});
    ASSERT_TRUE(feature.candidate());
    ASSERT_TRUE(feature.apply(msg::StartDrag{from, is_folder, {10, 30}}));
    ASSERT_TRUE(feature.drag());
  }
  std::optional<bool> pointer(PointerAction action, vemo_ui::Point at) {
    return feature.route_pointer(PointerEvent{action, at, PointerButton::Primary}, zones);
  }
};

TEST_F(DragFeatureTest, DraggedEntriesMoveIntoTheFolderUnderThePointerButNeverIntoThemselves) {
  press_and_drag({0, 1}, "/w/a", false);  // a drag from one of several selected carries them all
  EXPECT_EQ(feature.drag()->items, (std::vector<fs::path>{"/w/a", "/w/b"}));
  EXPECT_EQ(pointer(PointerAction::Move, {50, 45}), false);
  EXPECT_FALSE(feature.drag()->hover);  // "b" is dragged itself
  pointer(PointerAction::Move, {510, 10});
  EXPECT_EQ(feature.drag()->hover, fs::path("/"));  // Up: the parent
  pointer(PointerAction::Move, {50, 85});
  EXPECT_EQ(feature.drag()->hover, fs::path("/w/d"));
  EXPECT_EQ(pointer(PointerAction::Release, {50, 85}), true);
  EXPECT_FALSE(feature.drag());
  ASSERT_EQ(host.posted.size(), 1u);
  const auto& moved = std::get<msg::MoveToFolder>(host.posted[0]);
  EXPECT_EQ(moved.target, fs::path("/w/d"));
  EXPECT_EQ(moved.paths, (std::vector<fs::path>{"/w/a", "/w/b"}));
  EXPECT_EQ(pointer(PointerAction::Move, {50, 85}), std::nullopt);  // no drag: not its event

  // A folder alone dropped on the places becomes a favourite; covered folders take nothing.
  host.posted.clear();
  press_and_drag({}, "/w/d", true);
  zones.content_covered = true;
  pointer(PointerAction::Move, {50, 45});
  EXPECT_FALSE(feature.drag()->hover);
  pointer(PointerAction::Release, {650, 100});
  ASSERT_EQ(host.posted.size(), 1u);
  EXPECT_EQ(std::get<msg::AddFavorite>(host.posted[0]).path, fs::path("/w/d"));
}

TEST_F(DragFeatureTest, FilesFromOtherApplicationsGoIntoTheFolderUnderThemOrTheOneShown) {
  EXPECT_TRUE(feature.outside_drag_over(vemo_ui::Point{50, 45}, zones, false));
  EXPECT_EQ(feature.outside_hover(), fs::path("/w/b"));
  EXPECT_FALSE(feature.outside_drag_over(vemo_ui::Point{60, 45}, zones, false));  // the same folder
  EXPECT_TRUE(feature.outside_drag_over(vemo_ui::Point{50, 45}, zones, true));   // refused here
  EXPECT_FALSE(feature.outside_hover());
  feature.files_dropped({"/elsewhere/x"}, {50, 85}, true, zones);
  feature.files_dropped({"/elsewhere/y"}, {50, 200}, false, zones);
  ASSERT_EQ(host.posted.size(), 2u);
  const auto& into = std::get<msg::DropFiles>(host.posted[0]);
  EXPECT_EQ(into.into, fs::path("/w/d"));
  EXPECT_TRUE(into.move);
  EXPECT_FALSE(std::get<msg::DropFiles>(host.posted[1]).into);
}

TEST_F(DragFeatureTest, TheBandSelectsFromWhereItBeganAndACancelPutsThatBack) {
  host.selected.assign({0}, 0);
  feature.apply(msg::PressItem{"/w/a", {10, 10}, false});
  EXPECT_FALSE(feature.apply(msg::BeginBand{}));
  EXPECT_FALSE(feature.candidate());
  const views::ItemBlock rows{1, 3, 0, 1, 1, 4};  // "b" and "c"
  EXPECT_TRUE(feature.apply(msg::SelectBand{rows, views::BandMode::Add, 2}));
  EXPECT_EQ(host.selected.selected(), (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_FALSE(feature.apply(msg::SelectBand{rows, views::BandMode::Add, 2}));  // nothing new
  // A band over another listing (the folder was read again) selects nothing.
  EXPECT_FALSE(feature.apply(msg::SelectBand{{0, 1, 0, 1, 1, 9}, views::BandMode::Replace, 0}));
  EXPECT_TRUE(feature.apply(msg::EndBand{true}));
  EXPECT_EQ(host.selected.selected(), std::vector<std::size_t>{0});

  // The band scrolls only from its second frame, never more than a twentieth of a second's worth.
  const auto now = vemo_ui::Clock::now();
  EXPECT_EQ(feature.band_scroll_step(100, now), 0);
  EXPECT_DOUBLE_EQ(feature.band_scroll_step(100, now + std::chrono::milliseconds(10)), 1);
  EXPECT_DOUBLE_EQ(feature.band_scroll_step(100, now + std::chrono::seconds(2)), 5);
  EXPECT_EQ(feature.band_scroll_step(0, now + std::chrono::seconds(3)), 0);
}

}  // namespace
}  // namespace vemo::app

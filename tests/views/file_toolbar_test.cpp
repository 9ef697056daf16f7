#include "views/toolbar/file_toolbar.hpp"

#include <gtest/gtest.h>

#include "../platform/ui/ui_fixture.hpp"

namespace vemo::views {
namespace {

std::vector<std::string> control_ids(FileToolbar& toolbar) {
  std::vector<std::string> out;
  for (auto* w : toolbar.children_mut()) out.emplace_back(w->key());
  return out;
}

// Lays the toolbar out at a width the way the launcher does: a second pass when the structure
// changed.
void layout(FileToolbar& toolbar, vemo_ui::testing::EventFixture& ui, double width) {
  ui.place(toolbar, vemo_ui::Rect{0, 0, width, FileToolbar::height});
  if (toolbar.take_structure_dirty()) ui.place(toolbar, vemo_ui::Rect{0, 0, width, FileToolbar::height});
}

TEST(FileToolbar, CompactBelow760RebuildsOncePerCrossing) {
  vemo_ui::testing::EventFixture ui;
  FileToolbar toolbar;
  ToolbarState state;
  state.path = "/tmp";
  state.grid = true;
  toolbar.set_state(state);
  layout(toolbar, ui, 760);
  EXPECT_EQ(control_ids(toolbar), (std::vector<std::string>{"files.back", "files.forward", "files.up", "path_bar",
                                                             "files.view-mode", "files.sort_menu", "files.view_menu"}));
  const int before = toolbar.rebuilds();
  layout(toolbar, ui, 759);
  EXPECT_EQ(control_ids(toolbar), (std::vector<std::string>{"files.back", "files.up", "path_bar", "files.view_menu"}));
  layout(toolbar, ui, 500);
  layout(toolbar, ui, 700);
  EXPECT_EQ(toolbar.rebuilds(), before + 1);
  layout(toolbar, ui, 1200);
  EXPECT_EQ(toolbar.rebuilds(), before + 2);
  // The list has no Sort by; an archive has Extract in place of View options.
  state.grid = false;
  state.in_archive = true;
  toolbar.set_state(state);
  layout(toolbar, ui, 1200);
  EXPECT_EQ(control_ids(toolbar), (std::vector<std::string>{"files.back", "files.forward", "files.up", "path_bar",
                                                             "files.view-mode", "files.archive.extract"}));
}

}  // namespace
}  // namespace vemo::views

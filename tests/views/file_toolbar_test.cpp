/*
 * Checks how the file toolbar picks and lays out its controls. At a width of 760 or more it shows
 * the full set, and narrower widths get a compact set. Switching between the two rebuilds the
 * controls only when the width crosses that boundary, and the set also follows the state's grid
 * and archive flags. A second test sweeps text scales from 0.5 to 4. It checks that every control
 * stays inside the bar's scaled height and is at least as large as its measured text or icon.
 */
#include "views/toolbar/file_toolbar.hpp"

#include <gtest/gtest.h>

#include "../platform/ui/ui_fixture.hpp"
#include "i18n/catalog.hpp"

namespace vemo::views {
namespace {

// Collects each child's key in order, so one expectation checks both which controls exist and
// their order.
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
  // Counting starts after the layout at 760, so the checks below see only rebuilds caused by later
  // widths.
  const int before = toolbar.rebuilds();
  // 759 is one below the boundary: forward, the view-mode toggle and the sort menu drop out.
  layout(toolbar, ui, 759);
  EXPECT_EQ(control_ids(toolbar), (std::vector<std::string>{"files.back", "files.up", "path_bar", "files.view_menu"}));
  // 500 and 700 stay on the compact side, so after the drop to 759 they add no rebuild and the
  // total stays at one.
  layout(toolbar, ui, 500);
  layout(toolbar, ui, 700);
  EXPECT_EQ(toolbar.rebuilds(), before + 1);
  // 1200 crosses back to the full set, which is the second rebuild.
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

// At every text scale the bar holds its controls and their text: the path bar its crumbs, the
// view-mode segments their labels, the icon buttons their icons; and nothing leaves the bar.
TEST(FileToolbar, ControlsHoldTheirTextAtEveryTextScale) {
  for (const double t : {0.5, 1.0, 1.5, 2.0, 3.0, 4.0}) {
    SCOPED_TRACE(testing::Message() << "text scale " << t);
    vemo_ui::testing::EventFixture ui;
    ui.theme = vemo_ui::Theme::dark().with_text_scale(t);
    // Lengths grow by this factor rather than by t itself, so the bar height and the icon-button
    // minimum below are derived from it.
    const double f = ui.theme.text_length_scale();
    FileToolbar toolbar;
    ToolbarState state;
    state.path = "/home/ada/Documents";
    state.home = "/home/ada";
    toolbar.set_state(state);
    // 4000 keeps the bar far above 760 wide, so the full set is laid out, as the ASSERT confirms.
    ui.viewport = {4000, 1000};
    const double height = FileToolbar::height * f;
    ui.place(toolbar, vemo_ui::Rect{0, 0, 4000, height});
    if (toolbar.take_structure_dirty()) ui.place(toolbar, vemo_ui::Rect{0, 0, 4000, height});
    ASSERT_FALSE(toolbar.compact());

    const auto line = [&](const std::string& text, vemo_ui::FontWeight weight = vemo_ui::FontWeight::Normal) {
      return ui.text.measure(text, vemo_ui::TextStyle{.size = ui.theme.body_size(), .weight = weight});
    };
    for (auto* w : toolbar.children_mut()) {
      SCOPED_TRACE(std::string(w->key()));
      EXPECT_GE(w->bounds().y, 0);
      EXPECT_LE(w->bounds().bottom(), height);
    }
    const PathBar& bar = toolbar.path_bar();
    EXPECT_DOUBLE_EQ(bar.crumb_style().size, ui.theme.body_size());
    // The path bar must fit one line of body text plus 8.
    EXPECT_GE(bar.bounds().height, line("Documents").height + 8);

    vemo_ui::ToggleGroup* mode = nullptr;
    for (auto* w : toolbar.children_mut())
      if (w->key() == "files.view-mode") mode = dynamic_cast<vemo_ui::ToggleGroup*>(w);
    ASSERT_NE(mode, nullptr);
    const auto segments = mode->segment_rects();
    const std::string labels[] = {i18n::tr("files-view-list"), i18n::tr("files-view-grid")};
    ASSERT_EQ(segments.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      const auto m = line(labels[i], vemo_ui::FontWeight::Medium);
      // Labels are measured in medium weight; a segment needs 8 more than the label's width and 4
      // more than its height.
      EXPECT_GE(segments[i].width, m.width + 8) << labels[i];
      EXPECT_GE(segments[i].height, m.height + 4) << labels[i];
    }
    for (auto* w : toolbar.children_mut())
      if (w->key() == "files.back" || w->key() == "files.view_menu") {
        // At f 2, for example, this asks for 16 · 2 + 12 = 44 in each direction.
        EXPECT_GE(w->bounds().width, 16 * f + 12) << w->key();
        EXPECT_GE(w->bounds().height, 16 * f + 12) << w->key();
      }
  }
}

}  // namespace
}  // namespace vemo::views

/*
 * Tests the breadcrumb bar. build_crumbs turns a location into crumbs anchored at a workspace
 * root, the home folder or "/". place_crumbs lays them out and collapses a row that is too wide
 * into the first crumb, an ellipsis and a tail. A fixture places and draws one PathBar, then
 * drives it with pointer and key events, checking hover, Navigate and Open reports, path editing
 * and the accessibility tree. Each take_reports call is checked only against what happened since
 * the previous call.
 */
#include "views/path_bar/path_bar.hpp"

#include <gtest/gtest.h>

#include "../platform/ui/ui_fixture.hpp"
#include "platform/ui/offscreen.hpp"

namespace vemo::views {
namespace {

using vemo_ui::Point;
using vemo_ui::Rect;

// Collects only the labels, so a case compares the whole crumb sequence in one expectation.
std::vector<std::string> labels(const Crumbs& c) {
  std::vector<std::string> out;
  for (const auto& crumb : c.crumbs) out.push_back(crumb.label);
  return out;
}

TEST(PathBar, CrumbsStartAtTheWorkspaceRootHomeOrSlash) {
  const std::filesystem::path home = "/home/alex";
  struct Case {
    const char* path;
    std::vector<std::filesystem::path> roots;
    AnchorKind anchor;
    std::vector<std::string> labels;
  };
  // The root "/var/workspace/" has a trailing slash and still yields the label "workspace", so
  // roots are compared in normal form. The last case has a root inside home, and the root is
  // chosen as the anchor.
  const Case cases[] = {
      {"/home/alex/Documents", {}, AnchorKind::Folder, {"Home", "Documents"}},
      {"/home/alex", {}, AnchorKind::Folder, {"Home"}},
      {"/etc/ssh", {}, AnchorKind::FileSystemRoot, {"/", "etc", "ssh"}},
      {"/", {}, AnchorKind::FileSystemRoot, {"/"}},
      {"/var/workspace/team/plans", {"/var/workspace/"}, AnchorKind::WorkspaceRoot, {"workspace", "team", "plans"}},
      {"/home/alex/ws/a", {"/home/alex/ws"}, AnchorKind::WorkspaceRoot, {"ws", "a"}},  // the root wins over home
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Crumbs crumbs = build_crumbs(c.path, home, c.roots);
    EXPECT_EQ(crumbs.anchor, c.anchor);
    EXPECT_EQ(labels(crumbs), c.labels);
    // In every case the final crumb carries the location itself, after lexical normalisation.
    EXPECT_EQ(crumbs.crumbs.back().path, std::filesystem::path(c.path).lexically_normal());
  }
  // Intermediate crumbs carry the prefix path up to their label: crumb 1 of /etc/ssh is /etc.
  EXPECT_EQ(build_crumbs("/etc/ssh", home, {}).crumbs[1].path, "/etc");
}

TEST(PathBar, CollapseKeepsTheFirstAnEllipsisAndTheEnd) {
  // Crumbs 40 wide with a 10 wide separator: a pitch of 62.
  const std::vector<double> widths(6, 40);
  // With 1000 of room all six crumbs are placed. Each item starts one pitch of 62 after the
  // previous one (40 + 10 + 12). Only the last crumb is current, and the first has no separator
  // before it.
  const auto all = place_crumbs(widths, 10, 12, 0, 1000);
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(all[1].x, 62);
  EXPECT_TRUE(all[5].current);
  EXPECT_FALSE(all[0].separator_before);
  // 300 wide: first (62), "…" (34), then what fits of 300 − 62 − 34 = 204 from the end: 3 crumbs.
  const auto collapsed = place_crumbs(widths, 10, 12, 0, 300);
  // Each placed item names its crumb index; the ellipsis item has no index.
  std::vector<std::optional<std::size_t>> shown;
  for (const auto& item : collapsed) shown.push_back(item.crumb);
  EXPECT_EQ(shown, (std::vector<std::optional<std::size_t>>{0, std::nullopt, 3, 4, 5}));
  // However narrow, the current crumb stays.
  const auto narrow = place_crumbs(widths, 10, 12, 0, 50);
  EXPECT_EQ(narrow.back().crumb, 5u);
  EXPECT_TRUE(narrow.back().current);
  // Two crumbs never collapse.
  EXPECT_EQ(place_crumbs({40, 40}, 10, 12, 0, 50).size(), 2u);
}

// The location /home/alex/Documents/Letters under home /home/alex gives three crumbs: Home,
// Documents and Letters. The bar is placed at 600 × 32 and drawn once offscreen before any event
// is sent.
class PathBarFixture : public ::testing::Test {
 protected:
  PathBarFixture() {
    bar.set_location("/home/alex/Documents/Letters", std::filesystem::path("/home/alex"), {});
    ui.place(bar, Rect{0, 0, 600, 32});
    auto renderer = vemo_ui::offscreen::OffscreenRenderer::create(600, 32);
    renderer->render_resilient(bar, ui.theme, ui.text, ui.now, vemo_ui::offscreen::OffscreenRenderer::Pass::DrawOnly);
  }
  Point centre_of(std::size_t item) const {
    const auto& i = bar.items().at(item);
    // A height of 16 is the vertical middle of the 32-high bar.
    return {i.x + i.width / 2, 16};
  }
  void move(Point p) {
    ui.send(bar, vemo_ui::PointerEvent{vemo_ui::PointerAction::Move, p, vemo_ui::PointerButton::Primary, {}, 1});
  }
  PathBar bar;
  vemo_ui::testing::EventFixture ui;
};

TEST_F(PathBarFixture, ACrumbNavigatesTheCurrentOneStartsEditing) {
  move(centre_of(1));
  EXPECT_EQ(bar.hover(), 1u);
  ui.press(bar, centre_of(1));
  EXPECT_EQ(bar.take_reports(), (std::vector<PathBarReport>{path_bar_report::Navigate{"/home/alex/Documents"}}));
  move(centre_of(2));  // the current crumb is not clickable
  EXPECT_EQ(bar.hover(), std::nullopt);
  ui.press(bar, centre_of(2));
  EXPECT_TRUE(bar.take_reports().empty());
  EXPECT_TRUE(bar.editing());
  EXPECT_EQ(bar.input().text(), "~/Documents/Letters");
  // Escape ends editing without a message.
  ui.key(bar, "Escape");
  ui.key(bar, "Escape");
  EXPECT_FALSE(bar.editing());
  EXPECT_TRUE(bar.take_reports().empty());
}

TEST_F(PathBarFixture, SubmittedTextIsResolvedAgainstHomeAndTheCurrentFolder) {
  struct Case {
    const char* typed;
    const char* opened;
  };
  // "~" alone expands to home. "~docs" is not expanded, so it is joined to the current folder as a
  // relative name. An absolute path is opened as typed. Each Open report carries both the resolved
  // path and the typed text.
  for (const Case& c : {Case{"~", "/home/alex"}, Case{"~docs", "/home/alex/Documents/Letters/~docs"},
                        Case{"/etc", "/etc"}}) {
    SCOPED_TRACE(c.typed);
    bar.begin_edit();
    bar.input().begin_edit(c.typed);
    ui.key(bar, "Enter");
    EXPECT_FALSE(bar.editing());
    EXPECT_EQ(bar.take_reports(), (std::vector<PathBarReport>{path_bar_report::Open{c.opened, c.typed}}));
  }
}

TEST_F(PathBarFixture, KeysMoveAlongTheCrumbsWhileFocused) {
  // Read out: no value before the cursor moves; the current crumb offers editing.
  auto node = bar.accessibility();
  ASSERT_TRUE(node);
  EXPECT_EQ(node->name, "Breadcrumbs");
  EXPECT_FALSE(node->value);
  ASSERT_EQ(node->children.size(), 3u);
  EXPECT_EQ(node->children[1].description, "Open /home/alex/Documents");
  EXPECT_EQ(node->children[2].description,
            "Current folder, /home/alex/Documents/Letters. Press Enter to edit the path");
  bar.set_focus(true);
  // Three ArrowLeft presses leave the cursor at 0, since it stops at the first crumb. The node's
  // value then becomes that crumb's label. ArrowRight and Enter navigate to crumb 1, and End with
  // Enter on the current crumb starts editing.
  ui.key(bar, "ArrowLeft");
  ui.key(bar, "ArrowLeft");
  ui.key(bar, "ArrowLeft");  // not below the first
  EXPECT_EQ(bar.cursor(), 0u);
  EXPECT_EQ(bar.accessibility()->value, "Home");
  ui.key(bar, "ArrowRight");
  ui.key(bar, "Enter");
  EXPECT_EQ(bar.take_reports(), (std::vector<PathBarReport>{path_bar_report::Navigate{"/home/alex/Documents"}}));
  ui.key(bar, "End");
  ui.key(bar, "Enter");
  EXPECT_TRUE(bar.editing());
}

}  // namespace
}  // namespace vemo::views

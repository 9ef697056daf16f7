/*
 * Tests the modal sheet. sheet_geometry sizes and centres a card from the window size and content,
 * and places the title, summary, detail lines, an optional action button, a close control and
 * choice rows. The sheet_action_* lookups map each action kind to message ids and a danger flag.
 * SheetView, driven through the event fixture, takes every input while open. It queues Confirm,
 * Closed and Choose reports, which are read with take_reports, and it exposes an accessibility
 * tree with semantic actions. The second namespace block covers form sheets, whose choice rows
 * wrap and are chosen by keys or pointer.
 */
#include "views/sheet/sheet_view.hpp"

#include <gtest/gtest.h>

#include "../platform/ui/ui_fixture.hpp"
#include "i18n/catalog.hpp"
#include "platform/ui/offscreen.hpp"

namespace vemo::views {
namespace {

using vemo_ui::Point;
using vemo_ui::Rect;
using vemo_ui::Size;
using Reports = std::vector<SheetReport>;

SheetContent content_with(std::size_t lines, std::optional<SheetActionKind> action = std::nullopt) {
  SheetContent c{"Title", "Summary", {}, action};
  for (std::size_t i = 0; i < lines; ++i) c.details.push_back("Line " + std::to_string(i));
  return c;
}

TEST(SheetGeometry, CardSizeAndShownLines) {
  struct Case {
    const char* name;
    Size window;
    std::size_t lines;
    bool action;
    double width;
    double height;
    std::size_t shown;
  };
  // The expected heights follow 116 + 27 per line, plus 58 with a button, but never below 180. For
  // example, three lines with a button give 116 + 81 + 58 = 255. The width is capped at 648, and a
  // 300-wide window gives 288. A 400-high window limits the card to 368, and lines must start at
  // least 26 above the bottom: 88 + 27i ≤ 342 allows i up to 9, so 10 lines. With a button in a
  // 300-high window the card is 268, and line bottoms must stay above the button at 218: 88 + 27(i
  // + 1) ≤ 218 allows 4 lines.
  const Case cases[] = {
      {"no lines: 143 raised to the minimum", {800, 600}, 0, false, 648, 180, 0},
      {"no lines with a button", {800, 600}, 0, true, 648, 201, 0},
      {"three lines", {800, 600}, 3, false, 648, 116 + 27 * 3, 3},
      {"three lines with a button", {800, 600}, 3, true, 648, 116 + 27 * 3 + 58, 3},
      {"twenty lines show fourteen", {800, 900}, 20, false, 648, 116 + 27 * 14, 14},
      {"short window limits the height", {800, 400}, 20, false, 648, 368, 10},
      {"very short window: never below 180", {800, 150}, 5, false, 648, 180, 3},
      {"narrow window", {300, 600}, 2, false, 288, 180, 2},
      {"wide window", {1600, 600}, 2, false, 648, 180, 2},
      {"short window with a button keeps lines off it", {800, 300}, 10, true, 648, 268, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SheetGeometry g = sheet_geometry(c.window, content_with(c.lines, c.action ? std::optional(SheetActionKind::NearbyRetry)
                                                                                   : std::nullopt));
    // The card is centred. When the 180 minimum exceeds a 150-high window, its y is negative
    // (−15).
    EXPECT_EQ(g.card, (Rect{(c.window.width - c.width) / 2, (c.window.height - c.height) / 2, c.width, c.height}));
    ASSERT_EQ(g.lines.size(), c.shown);
    for (std::size_t i = 0; i < g.lines.size(); ++i) {
      // Each line is inset 24 on both sides, begins 88 below the card top, and is 27 tall.
      EXPECT_EQ(g.lines[i], (Rect{g.card.x + 24, g.card.y + 88 + 27.0 * static_cast<double>(i), c.width - 48, 27}));
      EXPECT_LE(g.lines[i].y, g.card.bottom() - 26);
      if (g.button) {
        EXPECT_LE(g.lines[i].bottom(), g.button->y);
      }
    }
    EXPECT_EQ(g.button.has_value(), c.action);
  }
}

TEST(SheetGeometry, ControlsAndTextBands) {
  const SheetGeometry g = sheet_geometry({800, 600}, content_with(3, SheetActionKind::PermanentDelete));
  const double x0 = g.card.x, y0 = g.card.y, x1 = g.card.right(), y1 = g.card.bottom();
  // The button is inset 24 at each side and runs from 50 to 14 above the bottom, so it is 36 high.
  // The close control is a 38 × 40 box near the top-right corner. The title stops 80 short of the
  // right edge to clear the close control; the summary stops 48 short.
  EXPECT_EQ(g.button, Rect::from_edges(x0 + 24, y1 - 50, x1 - 24, y1 - 14));
  EXPECT_EQ(g.close, Rect::from_edges(x1 - 46, y0 + 6, x1 - 8, y0 + 46));
  EXPECT_EQ((Point{g.title.x, g.title.y}), (Point{x0 + 24, y0 + 23}));
  EXPECT_EQ(g.title.right(), x1 - 80);
  EXPECT_EQ((Point{g.summary.x, g.summary.y}), (Point{x0 + 24, y0 + 53}));
  EXPECT_EQ(g.summary.right(), x1 - 48);
}

// At every text scale each band holds a line of its text, the controls hold theirs, and
// everything stays inside the card without overlapping.
TEST(SheetGeometry, BandsHoldTheirTextAtEveryTextScale) {
  // One renderer measures line heights under each scaled theme. The theme's text_length_scale is
  // passed to sheet_geometry so the bands can grow with it. The 2400-high window leaves room for
  // all three lines even at scale 4.
  vemo_ui::TextRenderer text;
  for (const double t : {0.5, 1.0, 1.5, 2.0, 3.0, 4.0}) {
    SCOPED_TRACE(testing::Message() << "text scale " << t);
    const vemo_ui::Theme theme = vemo_ui::Theme::dark().with_text_scale(t);
    const double title = text.measure("Delete permanently?", vemo_ui::TextStyle{theme.title_size()}).height;
    const double body = text.measure("Line 0", vemo_ui::TextStyle{theme.body_size()}).height;
    const SheetGeometry g =
        sheet_geometry({1280, 2400}, content_with(3, SheetActionKind::PermanentDelete), theme.text_length_scale());
    EXPECT_GE(g.title.height, title);
    EXPECT_GE(g.summary.height, body);
    ASSERT_EQ(g.lines.size(), 3u);
    for (const Rect& line : g.lines) {
      EXPECT_GE(line.height, body);
      EXPECT_LE(line.bottom(), g.button->y);
    }
    EXPECT_LE(g.summary.bottom(), g.lines.front().y);
    EXPECT_GE(g.button->height, body + 2 * 6);
    EXPECT_LE(g.button->bottom(), g.card.bottom());
    // The close control must hold a cross of 2 × 5 scaled units plus 4 of margin on each side. It
    // must also end no more than 4 scaled units below the title band.
    EXPECT_GE(g.close.height, 2 * 5 * theme.text_length_scale() + 2 * 4);  // the cross and its margins
    EXPECT_LE(g.close.bottom(), g.title.bottom() + 4 * theme.text_length_scale());
  }
}

TEST(SheetAction, KindsCarryTheirLabelsStylesAndDescriptions) {
  struct Case {
    SheetActionKind kind;
    const char* label;
    bool danger;
    const char* description;
  };
  // Four kinds are danger actions: eviction, permanent delete, empty trash and quitting while
  // cancelling operations. EmptyTrash shares its loss description with PermanentDelete.
  const Case cases[] = {
      {SheetActionKind::DestructiveEviction, "files-destructive-eviction-confirm", true, "files-destructive-eviction-loss"},
      {SheetActionKind::PermanentDelete, "files-permanent-delete-confirm", true, "files-permanent-delete-loss"},
      {SheetActionKind::EmptyTrash, "files-empty-trash-confirm", true, "files-permanent-delete-loss"},
      {SheetActionKind::MergeApplySafe, "files-merge-apply-safe", false, "files-merge-apply-safe-detail"},
      {SheetActionKind::NearbyChooseDestination, "files-nearby-choose-destination", false, "files-nearby-consent-detail"},
      {SheetActionKind::NearbyRetry, "files-nearby-retry", false, "files-nearby-retry-detail"},
      {SheetActionKind::CancelOperations, "files-operation-cancel-all", false, "files-operation-cancel-all-description"},
      {SheetActionKind::QuitCancellingOperations, "files-quit-cancel-and-quit", true, "files-quit-running-loss"},
      {SheetActionKind::Share, "files-share-composer-submit", false, "files-share-composer-submit-detail"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(sheet_action_label_id(c.kind), c.label);
    EXPECT_EQ(sheet_action_is_danger(c.kind), c.danger);
    EXPECT_EQ(sheet_action_description_id(c.kind), c.description);
  }
}

class SheetFixture : public ::testing::Test {
 protected:
  // The sheet is placed across the whole viewport, so points outside the card still reach it.
  void open(SheetContent content) {
    sheet.open(std::move(content));
    ui.place(sheet, Rect{0, 0, ui.viewport.width, ui.viewport.height});
  }
  // Dereferences the optional geometry, so it is only valid while the sheet is open.
  SheetGeometry geometry() const { return *sheet.geometry(); }
  SheetView sheet;
  vemo_ui::testing::EventFixture ui;
};

TEST_F(SheetFixture, PrimaryReleaseActsOnlyWhereItsPressBegan) {
  enum class Where { Button, Close, Card, Outside };
  struct Case {
    const char* name;
    std::optional<Where> press;  // nothing: the press happened before the sheet opened
    Where release;
    Reports reports;
    bool open_after;
  };
  const Reports confirm{sheet_report::Confirm{SheetActionKind::EmptyTrash}};
  const Reports closed{sheet_report::Closed{}};
  // A report comes only when the press and the release land on the same control. On the button the
  // report is Confirm; on the close control or outside the card it is Closed; on the card body
  // there is none. A missing press stands for a press made before the sheet opened. Every release
  // is still Handled, because the open sheet swallows it.
  const Case cases[] = {
      {"click on the button confirms", Where::Button, Where::Button, confirm, false},
      {"click outside dismisses without confirming", Where::Outside, Where::Outside, closed, false},
      {"click on the close control dismisses", Where::Close, Where::Close, closed, false},
      {"click elsewhere in the card does nothing", Where::Card, Where::Card, {}, true},
      {"release of the opening click does nothing", std::nullopt, Where::Button, {}, true},
      {"release outside of the opening click does nothing", std::nullopt, Where::Outside, {}, true},
      {"press dragged onto the button does not confirm", Where::Outside, Where::Button, {}, true},
      {"press on the button released outside does not dismiss", Where::Button, Where::Outside, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(content_with(2, SheetActionKind::EmptyTrash));
    const SheetGeometry g = geometry();
    const auto at = [&](Where w) {
      switch (w) {
        case Where::Button: return g.button->center();
        case Where::Close: return g.close.center();
        case Where::Card: return g.lines[0].center();
        // 5 to the left of the card's left edge, level with its top.
        case Where::Outside: return Point{g.card.x - 5, g.card.y};
      }
      return Point{};
    };
    if (c.press) {
      EXPECT_EQ(ui.press(sheet, at(*c.press)), vemo_ui::EventResult::Handled);
    }
    EXPECT_EQ(ui.release(sheet, at(c.release)), vemo_ui::EventResult::Handled);
    EXPECT_EQ(sheet.take_reports(), c.reports);
    EXPECT_EQ(sheet.is_open(), c.open_after);
    // Each case reopens the sheet fresh, so a sheet left open cannot carry into the next one.
    sheet.close();
  }
}

TEST_F(SheetFixture, KeyboardFocusStartsOnTheSafeControlOfDangerousKinds) {
  struct Case {
    std::optional<SheetActionKind> kind;
    SheetView::Control first;
  };
  // Dangerous kinds, and a sheet with no action, start on Close, so Enter alone never confirms a
  // destructive action.
  const Case cases[] = {
      {SheetActionKind::DestructiveEviction, SheetView::Control::Close},
      {SheetActionKind::PermanentDelete, SheetView::Control::Close},
      {SheetActionKind::EmptyTrash, SheetView::Control::Close},
      {SheetActionKind::MergeApplySafe, SheetView::Control::Button},
      {SheetActionKind::NearbyChooseDestination, SheetView::Control::Button},
      {SheetActionKind::NearbyRetry, SheetView::Control::Button},
      {std::nullopt, SheetView::Control::Close},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind ? static_cast<int>(*c.kind) : -1);
    const auto enter_reports = [&](SheetView::Control focus) {
      // Enter or Space activates the focused control: Confirm for the button, Closed for the close
      // control. Either one closes the sheet.
      return focus == SheetView::Control::Button ? Reports{sheet_report::Confirm{*c.kind}} : Reports{sheet_report::Closed{}};
    };
    open(content_with(1, c.kind));
    EXPECT_EQ(sheet.focused_control(), c.first);
    ui.key(sheet, "Enter");
    EXPECT_EQ(sheet.take_reports(), enter_reports(c.first));
    EXPECT_FALSE(sheet.is_open());

    // Tab and Shift+Tab move to the other control; without a button the focus stays put.
    open(content_with(1, c.kind));
    // Where focus starts on Close and there is a kind, the other control is the button. Otherwise
    // it is Close. Without a kind there is no button, so Tab leaves focus on Close.
    const SheetView::Control other = c.kind && c.first == SheetView::Control::Close ? SheetView::Control::Button
                                                                                     : SheetView::Control::Close;
    ui.key(sheet, "Tab");
    EXPECT_EQ(sheet.focused_control(), other);
    ui.key(sheet, "Tab", vemo_ui::testing::shift());
    EXPECT_EQ(sheet.focused_control(), c.first);
    ui.key(sheet, "Tab");
    ui.send(sheet, vemo_ui::KeyEvent{" ", {}, vemo_ui::KeyState::Pressed, true});  // an auto-repeat presses nothing
    EXPECT_TRUE(sheet.is_open());
    ui.key(sheet, " ");
    EXPECT_EQ(sheet.take_reports(), enter_reports(other));
    EXPECT_FALSE(sheet.is_open());
  }
}

TEST_F(SheetFixture, TakesAllInputWhileOpenAndEscapeDismisses) {
  // Before open every one of these events is Ignored. Once open the same events are Handled,
  // including the wheel, text input and a secondary press, and none of them queues a report.
  const vemo_ui::Event events[] = {
      vemo_ui::KeyEvent{"a"},
      vemo_ui::KeyEvent{"Delete"},
      vemo_ui::TextInputEvent{"x"},
      vemo_ui::WheelEvent{{10, 10}, 0, 3},
      vemo_ui::PointerEvent{vemo_ui::PointerAction::Press, {1, 1}, vemo_ui::PointerButton::Secondary},
      vemo_ui::PointerEvent{vemo_ui::PointerAction::Move, {1, 1}},
  };
  for (const auto& e : events) EXPECT_EQ(ui.send(sheet, e), vemo_ui::EventResult::Ignored);
  open(content_with(1, SheetActionKind::PermanentDelete));
  EXPECT_TRUE(sheet.wants_pointer_capture());
  for (const auto& e : events) EXPECT_EQ(ui.send(sheet, e), vemo_ui::EventResult::Handled);
  EXPECT_TRUE(sheet.take_reports().empty());
  ui.key(sheet, "Escape");
  EXPECT_EQ(sheet.take_reports(), Reports{sheet_report::Closed{}});
  EXPECT_FALSE(sheet.wants_pointer_capture());
  // Closing and replacing by the application itself is not a user's dismissal.
  open(content_with(1));
  open(content_with(2));
  EXPECT_EQ(sheet.content()->details.size(), 2u);
  sheet.close();
  EXPECT_TRUE(sheet.take_reports().empty());
}

TEST_F(SheetFixture, AccessibleTreeNamesTheDialogAndItsControls) {
  open(SheetContent{"Delete?", "Gone for good", {"A", "B"}, SheetActionKind::PermanentDelete});
  const auto tree = sheet.accessibility();
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->id, "files.sheet");
  EXPECT_EQ(tree->role, vemo_ui::AccessRole::Dialog);
  EXPECT_EQ(tree->name, "Delete?");
  // The description joins the title, summary and each detail line with ". ", and ends with the
  // Escape hint.
  EXPECT_EQ(tree->description, "Delete?. Gone for good. A. B. Press Escape to close");
  EXPECT_EQ(tree->bounds, geometry().card);
  std::vector<std::string> ids;
  for (const auto& child : tree->children) ids.push_back(child.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"files.sheet.title", "files.sheet.summary", "files.sheet.detail:0",
                                           "files.sheet.detail:1", "files.sheet.confirm", "files.sheet.close"}));
  const auto* confirm = tree->find("files.sheet.confirm");
  // The name and description are the catalog texts for PermanentDelete's label and description
  // ids.
  EXPECT_EQ(confirm->name, "Delete Permanently");
  EXPECT_EQ(confirm->description, "This cannot be undone.");
  EXPECT_FALSE(confirm->has_state(vemo_ui::AccessState::Focused));
  EXPECT_EQ(tree->find("files.sheet.close")->name, "Close");
  // Focus is on close, following the rule that a danger kind starts there.
  EXPECT_TRUE(tree->find("files.sheet.close")->has_state(vemo_ui::AccessState::Focused));

  // A semantic action confirms like a click and closes the sheet. Afterwards there is no tree, and
  // further actions fail.
  EXPECT_TRUE(sheet.perform_semantic_action("files.sheet.confirm", "default"));
  EXPECT_EQ(sheet.take_reports(), Reports{sheet_report::Confirm{SheetActionKind::PermanentDelete}});
  EXPECT_FALSE(sheet.accessibility());
  EXPECT_FALSE(sheet.perform_semantic_action("files.sheet.close", "default"));

  open(content_with(1));
  EXPECT_FALSE(sheet.perform_semantic_action("files.sheet.confirm", "default"));  // no button
  EXPECT_FALSE(sheet.accessibility()->find("files.sheet.confirm"));
  EXPECT_TRUE(sheet.perform_semantic_action("files.sheet.close", "default"));
  EXPECT_EQ(sheet.take_reports(), Reports{sheet_report::Closed{}});
}

TEST_F(SheetFixture, DrawnFrameShowsScrimCardAndButton) {
  auto renderer = vemo_ui::offscreen::OffscreenRenderer::create(800, 600);
  ASSERT_TRUE(renderer);
  sheet.open(content_with(2, SheetActionKind::PermanentDelete));
  renderer->render_resilient(sheet, ui.theme, ui.text, ui.now, vemo_ui::offscreen::OffscreenRenderer::Pass::Full);
  const SheetGeometry g = geometry();
  const auto& c = ui.theme.colors;
  // Blends the top colour, made opaque, over the under colour by the top colour's alpha. This
  // matches a translucent layer drawn over another.
  const auto over = [](vemo_ui::Color under, vemo_ui::Color top) { return vemo_ui::Colors::mix(under, top.with_alpha(1), top.a); };
  const auto expect_near = [&](Point p, vemo_ui::Color want) {
    const vemo_ui::Color got = renderer->pixel(static_cast<int>(p.x), static_cast<int>(p.y));
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
    EXPECT_NEAR(got.r, want.r, 0.02);
    EXPECT_NEAR(got.g, want.g, 0.02);
    EXPECT_NEAR(got.b, want.b, 0.02);
  };
  // A pixel outside the card shows the scrim over the window background.
  expect_near({5, 5}, over(c.window_background, c.backdrop.faded(0.72)));
  // 12 in from the left and 60 above the bottom lies above the button, which starts 50 above the
  // bottom, so it shows plain surface.
  expect_near({g.card.x + 12, g.card.bottom() - 60}, c.surface);
  expect_near({g.button->x + 6, g.button->center().y}, over(c.surface, c.danger.faded(0.14)));
}

}  // namespace
}  // namespace vemo::views

namespace vemo::views {
namespace {

SheetContent form() {
  SheetContent c{"Share", "Choose", {}, SheetActionKind::Share};
  // Each choice row holds a label, its options and the index of the chosen option: Link on the
  // first row, Edit on the second.
  c.choices = {{"Recipient", {"Link", "Ada", "Grace", "Alan", "Katherine"}, 0}, {"Access", {"View", "Edit"}, 1}};
  return c;
}

TEST(SheetGeometry, ChoiceRowsSitBelowTheLinesAndWrapTheirOptions) {
  const SheetGeometry g = sheet_geometry({800, 900}, form());
  ASSERT_EQ(g.choice_options.size(), 2u);
  // 648 wide: 130 for the label, the rest holds three options of about 150 to a line.
  ASSERT_EQ(g.choice_options[0].size(), 5u);
  EXPECT_EQ(g.choice_options[0][3].y, g.choice_options[0][0].y + 36);
  EXPECT_EQ(g.choice_options[0][3].x, g.choice_options[0][0].x);
  EXPECT_EQ(g.choice_labels[1].y, g.choice_labels[0].y + 44 + 36);
  // The card has no detail lines: 116, plus the first row at 44 + 36, plus the second row at 44,
  // plus 58 for the button, gives 298.
  EXPECT_EQ(g.card.height, 116 + 44 + 36 + 44 + 58);
  for (const auto& row : g.choice_options)
    for (const Rect& option : row) {
      EXPECT_LE(option.right(), g.card.right() - 24);
      EXPECT_LE(option.bottom(), g.button->y);
    }
  // A window too short for the wrapped rows: each row keeps to one line, clear of the button.
  const SheetGeometry short_window = sheet_geometry({800, 300}, form());
  // In the 300-high window option 4 shares a line with option 0 instead of wrapping.
  EXPECT_EQ(short_window.choice_options[0][4].y, short_window.choice_options[0][0].y);
  EXPECT_LE(short_window.choice_options[1][1].bottom(), short_window.button->y);
}

TEST_F(SheetFixture, AFormIsFilledByKeysAndPointerAndStaysOpenWhenConfirmed) {
  open(form());
  EXPECT_EQ(sheet.focused_control(), SheetView::Control::Choice);
  EXPECT_EQ(sheet.focused_choice(), 0u);
  // The view reports; the owner changes what is chosen.
  ui.key(sheet, "ArrowRight");
  ui.key(sheet, "End");
  ui.key(sheet, "ArrowLeft");  // the first option is chosen: nothing left of it
  EXPECT_EQ(sheet.take_reports(), (Reports{sheet_report::Choose{0, 1}, sheet_report::Choose{0, 4}}));
  ui.key(sheet, "Tab");
  EXPECT_EQ(sheet.focused_choice(), 1u);
  // Space on the second row, whose chosen option is 1, reports option 0.
  ui.key(sheet, " ");
  EXPECT_EQ(sheet.take_reports(), (Reports{sheet_report::Choose{1, 0}}));
  // Tab goes from the choice rows in order, then to the button, then to the close control, and
  // then round to row 0.
  ui.key(sheet, "Tab");
  EXPECT_EQ(sheet.focused_control(), SheetView::Control::Button);
  ui.key(sheet, "Tab");
  EXPECT_EQ(sheet.focused_control(), SheetView::Control::Close);
  ui.key(sheet, "Tab");
  EXPECT_EQ(sheet.focused_choice(), 0u) << "Tab goes round";
  ui.key(sheet, "Tab", vemo_ui::testing::shift());
  EXPECT_EQ(sheet.focused_control(), SheetView::Control::Close);

  // A click on an option reports it and moves focus to its row.
  const Rect grace = geometry().choice_options[0][2];
  ui.press(sheet, grace.center());
  ui.release(sheet, grace.center());
  EXPECT_EQ(sheet.take_reports(), (Reports{sheet_report::Choose{0, 2}}));
  EXPECT_EQ(sheet.focused_choice(), 0u);
  ui.key(sheet, "Enter");  // on a choice row Enter sends the form
  EXPECT_EQ(sheet.take_reports(), (Reports{sheet_report::Confirm{SheetActionKind::Share}}));
  EXPECT_TRUE(sheet.is_open());

  // A row that goes away takes the focus to the last one left.
  ui.key(sheet, "Tab");
  SheetContent fewer = form();
  fewer.choices.pop_back();
  fewer.alert = "Not like this";
  sheet.update_content(fewer);
  EXPECT_EQ(sheet.focused_choice(), 0u);
  const auto tree = sheet.accessibility();
  ASSERT_TRUE(tree);
  const auto found = std::find_if(tree->children.begin(), tree->children.end(),
                                  [](const auto& n) { return n.id == "files.sheet.alert"; });
  ASSERT_NE(found, tree->children.end());
  EXPECT_EQ(found->name, "Not like this");
  // Choice ids read row:option. Option 9 does not exist on row 0, so that action fails and queues
  // no report.
  EXPECT_TRUE(sheet.perform_semantic_action("files.sheet.choice:0:3", "default"));
  EXPECT_FALSE(sheet.perform_semantic_action("files.sheet.choice:0:9", "default"));
  EXPECT_EQ(sheet.take_reports(), (Reports{sheet_report::Choose{0, 3}}));
}

}  // namespace
}  // namespace vemo::views

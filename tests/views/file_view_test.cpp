/*
 * Drives the file view through a fixture that places it on an event fixture and gathers the events
 * it reports into its shared cells. take() drains those events between steps. The tests cover
 * presses with modifiers, the drag threshold, rubber-band selection with autoscroll and Escape
 * rollback, grid arrow keys, text fitting with an ellipsis, drawing of only the visible range,
 * thumbnail cache placement and accessibility descriptions. List coordinates follow the layout at
 * zoom 1: a 30 header, rows 34 high and a margin of 10. The grid has tiles of 112 × 104 with gaps
 * of 16.
 */
#include "views/file_view/file_view.hpp"

#include <cairo.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "../platform/ui/ui_fixture.hpp"
#include "i18n/display_format.hpp"
#include "platform/thumbnail/shared_thumbnails.hpp"
#include "platform/ui/offscreen.hpp"
#include "support/test_dir.hpp"

namespace vemo::views {
namespace {

using vemo_ui::Modifiers;
using vemo_ui::Point;
using vemo_ui::PointerAction;
using vemo_ui::PointerButton;
using vemo_ui::PointerEvent;
using vemo_ui::Rect;
namespace ev = file_view_event;

// The first two entries are folders without an extension and sizes grow by 1000 per index, so a
// test can tell folders from files by index alone.
std::vector<model::FileEntry> make_entries(std::size_t n) {
  std::vector<model::FileEntry> out;
  for (std::size_t i = 0; i < n; ++i) {
    model::FileEntry e;
    e.name = (i < 2 ? "folder " : "file ") + std::to_string(i) + (i < 2 ? "" : ".txt");
    e.path = os::RawPath("/tmp/view-test/" + e.name);
    e.is_dir = i < 2;
    e.size = 1000 * i;
    out.push_back(std::move(e));
  }
  return out;
}

// A view over n entries laid out in a rectangle, with the events it reported.
class ViewFixture {
 public:
  // Members are built in declaration order: entries and cells exist before the view is built from
  // cells. configure then reads entries through the state pointer.
  ViewFixture(std::size_t n, FileLayout layout, Rect bounds) : entries(make_entries(n)), view(cells) {
    // The state points at the fixture's own vector, so resizing entries and configuring again
    // changes what the view sees, as the accessibility test does.
    state.entries = &entries;
    state.layout = layout;
    view.configure(state);
    ui.place(view, bounds);
  }
  // Returns the events reported since the last call and leaves the list empty, so each expectation
  // sees only what one step produced.
  std::vector<FileViewEvent> take() { return std::exchange(*cells.events, {}); }
  // Sends a pointer move with the primary button; the drag and band tests continue a press with
  // it.
  void move(Point p) { ui.send(view, PointerEvent{PointerAction::Move, p, PointerButton::Primary, {}, 1}); }

  std::vector<model::FileEntry> entries;
  FileViewCells cells;
  FileViewState state;
  FileView view;
  vemo_ui::testing::EventFixture ui;
};

// Row i of a list laid out at the origin, at zoom 1.
Point row(std::size_t i) { return {50, 30 + 34 * static_cast<double>(i) + 17}; }

TEST(FileView, PressesChangeTheSelectionAndReportWhatHappened) {
  ViewFixture f(5, FileLayout::List, Rect{0, 0, 700, 400});
  EXPECT_EQ(f.ui.press(f.view, row(3)), vemo_ui::EventResult::Handled);
  // A plain press reports the click and also the pressed item with its path and point, which can
  // become a drag.
  EXPECT_EQ(f.take(), (std::vector<FileViewEvent>{ev::Clicked{3, false, false},
                                                  ev::ItemPressed{"/tmp/view-test/file 3.txt", row(3), false}}));
  f.ui.press(f.view, row(1), PointerButton::Primary, {.shift = true});
  EXPECT_EQ(f.take(), (std::vector<FileViewEvent>{ev::Clicked{1, false, true}}));  // no drag candidate
  // Shift extends from the cursor at 3 to row 1, and the selection lists the range from 3 down to
  // 1.
  EXPECT_EQ(f.view.selection().selected(), (std::vector<std::size_t>{3, 2, 1}));
  f.ui.press(f.view, row(2), PointerButton::Primary, {.control = true});
  EXPECT_EQ(f.take(), (std::vector<FileViewEvent>{ev::Clicked{2, true, false}}));
  // Control toggles row 2 out and leaves 3 and 1.
  EXPECT_EQ(f.view.selection().selected(), (std::vector<std::size_t>{3, 1}));
  // Secondary press: on a selected entry the selection stays, on another only it is selected.
  f.ui.press(f.view, row(1), PointerButton::Secondary);
  EXPECT_EQ(f.view.selection().selected(), (std::vector<std::size_t>{3, 1}));
  f.ui.press(f.view, row(4), PointerButton::Secondary);
  EXPECT_EQ(f.view.selection().selected(), (std::vector<std::size_t>{4}));
  // Row 7 lies past the fifth and last entry, so the context request that follows carries no
  // index.
  f.ui.press(f.view, row(7), PointerButton::Secondary);
  EXPECT_EQ(f.take(), (std::vector<FileViewEvent>{ev::ContextRequested{1}, ev::ContextRequested{4},
                                                  ev::ContextRequested{std::nullopt}}));
  // A primary press on empty space is not consumed and reports nothing.
  EXPECT_EQ(f.ui.press(f.view, row(7)), vemo_ui::EventResult::Ignored);
  EXPECT_TRUE(f.take().empty());
  // The header sorts by the column under the pointer.
  f.ui.press(f.view, {15, 10});
  // 700 − 10 − 158 − 10 is the right end of Size (margin, Modified, gap), so 50 less lands inside
  // the Size column.
  f.ui.press(f.view, {700 - 10 - 158 - 10 - 50, 10});
  // 20 in from the right edge lies inside Modified.
  f.ui.press(f.view, {700 - 20, 10});
  EXPECT_EQ(f.take(), (std::vector<FileViewEvent>{ev::SortColumnClicked{model::SortKey::Name},
                                                  ev::SortColumnClicked{model::SortKey::Size},
                                                  ev::SortColumnClicked{model::SortKey::Modified}}));
}

TEST(FileView, ADragStartsOnlyBeyondSixPixels) {
  ViewFixture f(3, FileLayout::List, Rect{0, 0, 700, 400});
  const Point press = row(0);
  f.ui.press(f.view, press);
  f.take();
  // A move of 5 stays within the threshold, so nothing is reported.
  f.move({press.x + 5, press.y});
  EXPECT_TRUE(f.take().empty());
  // At 7 the drag starts, carrying the candidate taken at the press (folder 0, a directory) and
  // the current point.
  f.move({press.x + 7, press.y});
  EXPECT_EQ(f.take(), (std::vector<FileViewEvent>{ev::DragStarted{
                          DragCandidate{"/tmp/view-test/folder 0", true, press}, {press.x + 7, press.y}}}));
  f.move({press.x + 30, press.y});  // once only
  EXPECT_TRUE(f.take().empty());
  // A release ends the candidate before any move.
  f.ui.press(f.view, press);
  f.ui.release(f.view, press);
  f.take();
  // After the release no candidate is left, so this move only hovers, and the hover stays on row 0
  // because y is unchanged.
  f.move({press.x + 30, press.y});
  EXPECT_TRUE(f.take().empty());
  EXPECT_EQ(f.view.hover(), 0u);
}

// A band from empty space, in list rows 0 … 4 (30 … 200) of a view 400 high.
TEST(FileView, ABandFromEmptySpaceSelectsWhatItTouchesUntilLetGo) {
  ViewFixture f(5, FileLayout::List, Rect{0, 0, 700, 400});
  const Point empty{300, 300};
  // (300, 300) lies below the five rows, which end at 200. The press is not consumed, but a later
  // move can still start a band from it.
  EXPECT_EQ(f.ui.press(f.view, empty), vemo_ui::EventResult::Ignored);
  f.move({303, 302});  // within the threshold: still a click
  EXPECT_TRUE(f.take().empty());
  EXPECT_FALSE(f.view.band_rect());
  // Reaching row 3 starts the band: it touches rows 3 and 4, replaces the selection and puts the
  // cursor on 3.
  f.move({300, row(3).y});
  const auto block = [](std::size_t first, std::size_t last) { return ItemBlock{first, last, 0, 1, 1, 5}; };
  EXPECT_EQ(f.take(), (std::vector<FileViewEvent>{ev::BandStarted{}, ev::BandChanged{block(3, 5), BandMode::Replace, 3}}));
  EXPECT_EQ(f.view.selection().selected(), (std::vector<std::size_t>{3, 4}));
  // x has not changed, so the band is zero wide; it still touches every row between its top and
  // bottom.
  EXPECT_EQ(f.view.band_rect(), Rect::from_edges(300, row(3).y, 300, 300));
  f.move({320, row(1).y});
  f.move({330, row(1).y + 3});  // the same rows: nothing new to report
  EXPECT_EQ(f.take(), (std::vector<FileViewEvent>{ev::BandChanged{block(1, 5), BandMode::Replace, 1}}));
  // The cursor follows the row under the band's moving end.
  EXPECT_EQ(f.view.selection().cursor(), 1u);
  EXPECT_EQ(f.ui.release(f.view, {330, row(1).y}), vemo_ui::EventResult::Handled);
  EXPECT_EQ(f.take(), (std::vector<FileViewEvent>{ev::BandEnded{false}}));
  EXPECT_FALSE(f.view.band_rect());
  EXPECT_EQ(f.view.selection().selected(), (std::vector<std::size_t>{1, 2, 3, 4}));

  // Below the entries, where the scroll area is taller than the view, Ctrl flips what the
  // band touches; Escape puts back the selection from before the press.
  f.view.set_visible_rect(Rect{0, 0, 700, 600});
  f.ui.press(f.view, {300, 500}, PointerButton::Primary, {.control = true});
  EXPECT_TRUE(f.view.wants_pointer_capture());
  f.move({300, row(3).y});
  EXPECT_EQ(f.take(), (std::vector<FileViewEvent>{ev::BandStarted{}, ev::BandChanged{block(3, 5), BandMode::Toggle, 3}}));
  // With Control the band toggles: rows 3 and 4 were selected and drop out, leaving 1 and 2.
  EXPECT_EQ(f.view.selection().selected(), (std::vector<std::size_t>{1, 2}));
  EXPECT_EQ(f.ui.key(f.view, "Escape"), vemo_ui::EventResult::Handled);
  EXPECT_EQ(f.take(), (std::vector<FileViewEvent>{ev::BandEnded{true}}));
  EXPECT_EQ(f.view.selection().selected(), (std::vector<std::size_t>{1, 2, 3, 4}));
  EXPECT_FALSE(f.view.wants_pointer_capture());

  // A click on empty space, without a move, reports nothing and leaves the selection.
  f.ui.press(f.view, empty);
  // With no band started, the release is not consumed.
  EXPECT_EQ(f.ui.release(f.view, empty), vemo_ui::EventResult::Ignored);
  EXPECT_TRUE(f.take().empty());
  EXPECT_EQ(f.view.selection().count(), 4u);
}

// Held near the top or the bottom of what the scroll area shows, the band asks to scroll; when
// the content moves under it, it keeps its start and reaches further. Grid of 7 columns, tiles
// 112 × 104 with gaps of 16 from (10, 10), scrolled by 1000.
TEST(FileView, ABandHeldNearAnEdgeAsksToScrollAndKeepsItsStartInTheContent) {
  // 100 entries in 7 columns make 15 tile rows of pitch 120, so 10 + 15 · 120 = 1810. Starting at
  // −1000 places the view as though scrolled by 1000.
  ViewFixture f(100, FileLayout::Grid, Rect{0, -1000, 1000, 1810});
  f.view.set_visible_rect(Rect{0, 0, 1000, 300});
  f.ui.press(f.view, {130, 150});  // the gap after column 0, in tile row 9
  f.move({400, 290});              // 14 into the bottom zone
  // In content terms the press is at y 1150 in tile row 9 and the pointer at 1290 in row 10. x 130
  // to 400 spans columns 1 to 3, giving 64 to 66 and 71 to 73.
  EXPECT_EQ(f.view.selection().selected(), (std::vector<std::size_t>{64, 65, 66, 71, 72, 73}));
  // The speed is 120 plus 12 for each unit into the zone, so 14 units give 288.
  EXPECT_DOUBLE_EQ(f.view.band_autoscroll(), 120 + 12 * 14);
  f.move({400, 10});
  // 10 from the top is as deep into the top zone, and the negative sign asks to scroll up.
  EXPECT_DOUBLE_EQ(f.view.band_autoscroll(), -(120 + 12 * 14));
  f.move({400, 200});
  // Midway no zone is reached, so no scroll is asked.
  EXPECT_EQ(f.view.band_autoscroll(), 0);
  f.move({400, 290});
  f.take();
  // The band's start stays at content y 1150 while the pointer now lies on 1410, in tile row 11,
  // which adds 78 to 80.
  f.view.scroll_band(120);  // one tile row
  EXPECT_EQ(f.view.selection().selected(), (std::vector<std::size_t>{64, 65, 66, 71, 72, 73, 78, 79, 80}));
  EXPECT_EQ(f.view.selection().cursor(), 80u);
  // The block reports tile rows 9 up to 12 and columns 1 up to 4 out of 7 columns and 100 entries.
  EXPECT_EQ(f.take(), (std::vector<FileViewEvent>{ev::BandChanged{ItemBlock{9, 12, 1, 4, 7, 100}, BandMode::Replace, 80}}));
  f.ui.release(f.view, {400, 290});
  // Letting go ends the autoscroll request.
  EXPECT_EQ(f.view.band_autoscroll(), 0);
}

TEST(FileView, GridArrowKeysMoveByTilesAndRows) {
  // 300 wide: two columns.
  ViewFixture f(5, FileLayout::Grid, Rect{0, 0, 300, 400});
  ASSERT_EQ(f.view.geometry().columns(), 2u);
  struct Case {
    std::optional<std::size_t> cursor;
    const char* key;
    std::size_t expected;
  };
  // With two columns, index i sits in tile row i / 2. Down from 3 or 2 would pass the fifth entry
  // and stops at 4. Right from 4 and Left from 0 stay where they are.
  for (const Case& c : {Case{std::nullopt, "ArrowRight", 1}, Case{1, "ArrowUp", 0}, Case{0, "ArrowLeft", 0},
                        Case{3, "ArrowDown", 4}, Case{4, "ArrowRight", 4}, Case{2, "ArrowDown", 4},
                        Case{3, "ArrowUp", 1}}) {
    SCOPED_TRACE(c.key);
    // Each case starts from a copy of the fixture state, so one case's cursor does not carry into
    // the next.
    FileViewState s = f.state;
    if (c.cursor) s.selection.select_only(*c.cursor);
    f.view.configure(s);
    EXPECT_EQ(f.ui.key(f.view, c.key, {.shift = true}), vemo_ui::EventResult::Handled);
    // Shift is held, so each move reports that it extends the selection.
    EXPECT_EQ(f.take(), (std::vector<FileViewEvent>{ev::CursorMoved{c.expected, true}}));
  }
  // The list leaves arrows to the application; an empty grid does nothing.
  ViewFixture list(5, FileLayout::List, Rect{0, 0, 300, 400});
  EXPECT_EQ(list.ui.key(list.view, "ArrowDown"), vemo_ui::EventResult::Ignored);
  ViewFixture empty(0, FileLayout::Grid, Rect{0, 0, 300, 400});
  EXPECT_EQ(empty.ui.key(empty.view, "ArrowDown"), vemo_ui::EventResult::Ignored);
  EXPECT_TRUE(empty.take().empty());
}

TEST(FileView, FitTextCutsWholeCharactersBeforeTheEllipsis) {
  vemo_ui::TextRenderer text;
  const vemo_ui::TextStyle style{13};
  const std::string name = "Überweisung März 2024 – endgültig.pdf";
  const double whole = text.measure(name, style).width;
  EXPECT_EQ(fit_text(text, name, style, whole), name);
  // A width of 0 fits nothing, not even the ellipsis.
  EXPECT_EQ(fit_text(text, name, style, 0), "");
  EXPECT_EQ(fit_text(text, name, style, 1), "\u2026");  // not even the ellipsis fits: it alone
  const std::string cut = fit_text(text, name, style, whole / 2);
  ASSERT_TRUE(cut.ends_with("\u2026"));
  // The ellipsis is three bytes in UTF-8, so dropping three bytes leaves the kept prefix.
  const std::string prefix = cut.substr(0, cut.size() - 3);
  EXPECT_TRUE(name.starts_with(prefix));
  EXPECT_LE(text.measure(cut, style).width, whole / 2);
  // One more character would not fit.
  std::size_t next = prefix.size() + 1;
  while (next < name.size() && (static_cast<unsigned char>(name[next]) & 0xC0) == 0x80) ++next;
  EXPECT_GT(text.measure(name.substr(0, next) + "\u2026", style).width, whole / 2);

  // Right-to-left names are cut as texts of their own; what shows still fits.
  const std::string hebrew = "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD \u05D0\u05E8\u05D5\u05DA.txt";
  const double hebrew_whole = text.measure(hebrew, style).width;
  // fit also reports whether an ellipsis was added, whether the text was shaped and how many bytes
  // were kept.
  const FittedText f = fit(text, hebrew, style, hebrew_whole / 2);
  EXPECT_TRUE(f.ellipsis && f.shaped);
  EXPECT_GT(f.bytes, 0u);
  EXPECT_LE(text.measure(fit_text(text, hebrew, style, hebrew_whole / 2), style).width, hebrew_whole / 2);
}

TEST(FileView, DrawsOnlyTheVisibleRangeAndPlacesTheRenameField) {
  // The placement is exactly the content height: a 30 header, 1000 rows of 34 and 6 below.
  ViewFixture f(1000, FileLayout::List, Rect{0, 0, 700, 30 + 34 * 1000 + 6});
  FileViewState s = f.state;
  s.renaming = 1;
  s.selection.select_only(1);
  f.view.configure(s);
  // Only the top 300 are visible, so only the rows there are drawn.
  f.view.set_visible_rect(Rect{0, 0, 700, 300});
  auto renderer = vemo_ui::offscreen::OffscreenRenderer::create(700, 300);
  ASSERT_TRUE(renderer);
  const auto& theme = f.ui.theme;
  renderer->render_resilient(f.view, theme, f.ui.text, f.ui.now, vemo_ui::offscreen::OffscreenRenderer::Pass::DrawOnly);
  // Folders 0 and 1 are drawn, so both are drop targets; nothing far below the screen is.
  ASSERT_EQ(f.cells.drop_targets->size(), 2u);
  EXPECT_EQ(f.cells.drop_targets->at(1).folder, "/tmp/view-test/folder 1");
  const Rect r1 = f.view.geometry().item_rect(1);
  ASSERT_TRUE(f.cells.rename_rect->has_value());
  // The left edge is 10 + 4 + 18 + 6 = 38. The right edge is 700 − 10 − 158 − 10 − 96 − 10 − 4 =
  // 412, the end of the Name column less 4. Top and bottom sit 3 inside the row.
  EXPECT_EQ(**f.cells.rename_rect, Rect::from_edges(10 + 4 + 18 + 6, r1.y + 3, 700 - 10 - 158 - 10 - 96 - 10 - 4,
                                                     r1.bottom() - 3));
  // The selected row shows the selection colour.
  const auto c = renderer->pixel(200, static_cast<int>(r1.center().y));
  EXPECT_NEAR(c.r, theme.colors.selection.r, 0.02);
  EXPECT_NEAR(c.b, theme.colors.selection.b, 0.02);
  // Renamed entry off screen: no field.
  s.renaming = 900;
  f.view.configure(s);
  renderer->render_resilient(f.view, theme, f.ui.text, f.ui.now, vemo_ui::offscreen::OffscreenRenderer::Pass::DrawOnly);
  EXPECT_FALSE(f.cells.rename_rect->has_value());
}

// Thumbnails of local files outside the workspace go to the desktop's shared cache, where other
// programs find them; those of workspace files stay in the service's own cache.
TEST(FileView, OnlyFilesOutsideTheWorkspaceShareTheirThumbnails) {
  vemo::testing::TestDir dir;
  std::filesystem::create_directory(dir / "workspace");
  cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 64, 64);
  std::vector<model::FileEntry> entries;
  for (const auto& path : {dir / "outside.png", dir / "workspace/inside.png"}) {
    cairo_surface_write_to_png(picture, path.c_str());
    model::FileEntry e;
    e.name = path.filename().native();
    e.path = os::RawPath(path);
    e.size = std::filesystem::file_size(path);
    e.modified = os::Timestamp{1'700'000'000, 0};
    // Only the entry inside the workspace root is marked as synced locally.
    if (path.parent_path() == dir / "workspace") e.sync = model::SyncState::Local;
    entries.push_back(std::move(e));
  }
  cairo_surface_destroy(picture);
  const std::vector<std::filesystem::path> roots = {dir / "workspace"};
  const auto cache = dir / "cache";
  auto service = std::make_shared<thumbnail::ThumbnailService>(thumbnail::CacheFolders::under(cache));

  FileViewCells cells;
  FileView view(cells);
  FileViewState state;
  state.entries = &entries;
  state.layout = FileLayout::Grid;
  state.thumbnails = service;
  state.images = std::make_shared<ImageCache>();
  state.roots = &roots;
  view.configure(state);
  vemo_ui::testing::EventFixture ui;
  ui.place(view, Rect{0, 0, 700, 400});
  auto renderer = vemo_ui::offscreen::OffscreenRenderer::create(700, 400);
  ASSERT_TRUE(renderer);
  renderer->render_resilient(view, ui.theme, ui.text, ui.now, vemo_ui::offscreen::OffscreenRenderer::Pass::DrawOnly);
  // Polls up to 400 times at 10 ms, about four seconds, for the service to finish the thumbnails
  // that drawing requested.
  for (int i = 0; i < 400 && service->pending() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(service->pending(), 0u);

  const auto names = [](const std::filesystem::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().native());
    return out;
  };
  const auto uri = thumbnail::file_uri(dir / "outside.png");
  ASSERT_TRUE(uri);
  // The outside file's thumbnail lies in the shared folder, under the name derived from its file
  // URI.
  EXPECT_EQ(names(cache / "thumbnails/large"), std::vector<std::string>{thumbnail::shared_thumbnail_name(*uri)});
  // The service's own folder holds a single file, the thumbnail of the workspace entry.
  EXPECT_EQ(names(cache / "vemo-file-explorer-thumbnails").size(), 1u);
}

}  // namespace
}  // namespace vemo::views

namespace vemo::views {
namespace {

TEST(FileView, DescribesEntriesForAssistiveTechnology) {
  using namespace model;
  const auto availability = [](Residency residency, TransferPhase phase, bool error, AvailabilityPolicy policy,
                               bool inherited, ReplicaEvidence replicas) {
    AvailabilityProjection a;
    a.residency = residency;
    a.transfer.phase = phase;
    // A recorded error, together with the Downloading phase, is what the failed case reads out as
    // "Transfer failed".
    if (error) a.transfer.last_error = "disk full";
    a.policy = policy;
    a.policy_inherited = inherited;
    a.replicas = replicas;
    return SharedRecord<AvailabilityProjection>(a);
  };
  FileEntry file;
  file.name = "notes.txt";
  file.size = 2048;
  const std::string file_text = "File, " + vemo::i18n::entry_size_text(file);
  FileEntry folder;
  folder.name = "Projects";
  folder.is_dir = true;

  struct Case {
    FileEntry entry;
    std::string expected;
  };
  std::vector<Case> cases;
  cases.push_back({file, file_text});  // outside any workspace: the kind and size alone
  FileEntry pinned = folder;
  pinned.availability = availability(Resident{}, TransferPhase::Idle, false, AvailabilityPolicy::Pinned, false,
                                     ReplicasUnknown{});
  pinned.sync = SyncState::Projected;  // the projection wins over the sync state
  cases.push_back({pinned, "Folder. Available offline. Kept offline. Replica status unknown"});
  FileEntry failed = file;
  failed.availability = availability(NotResident{}, TransferPhase::Downloading, true, AvailabilityPolicy::Pinned, true,
                                     ReplicasKnown{2, 0});
  // The inherited policy adds "by parent folder", and these replica counts read as not durably
  // replicated.
  cases.push_back({failed, file_text + ". Transfer failed. Kept offline by parent folder. Not durably replicated"});
  FileEntry partial = file;
  partial.availability = availability(PartiallyResident{}, TransferPhase::Idle, false, AvailabilityPolicy::Automatic,
                                      false, ReplicasKnown{3, 1});
  cases.push_back({partial, file_text + ". Partly available offline. Durably replicated"});
  FileEntry projected = file;
  projected.sync = SyncState::Projected;
  cases.push_back({projected, file_text + ". Online only"});
  FileEntry shared = file;
  ShareProjection share;
  // Two grants are active and one is revoked; only the active ones count toward the two
  // recipients.
  for (auto status : {ShareGrantStatus::Active, ShareGrantStatus::Revoked, ShareGrantStatus::Active}) {
    ShareGrantProjection grant;
    grant.status = status;
    share.grants.push_back(grant);
  }
  shared.share = share;
  HistoryProjection history;
  collab_types::FileConflictV1 conflict;
  conflict.status = collab_types::ConflictStatus::Resolved;
  history.conflicts.push_back(conflict);
  shared.history = history;
  cases.push_back({shared, file_text + ". Shared with 2 recipients"});  // a resolved conflict is not told
  // A default-built conflict is open, so the description now mentions it.
  history.conflicts.push_back(collab_types::FileConflictV1{});  // open
  shared.history = history;
  cases.push_back({shared, file_text + ". Shared with 2 recipients. Has a version conflict"});
  for (const Case& c : cases) EXPECT_EQ(entry_description(c.entry), c.expected) << c.expected;
  // An open conflict makes the display name gain two spaces and a warning sign.
  EXPECT_EQ(display_name(shared), "notes.txt  \u26A0");
}

TEST(FileView, ListNodeNamesTheEntryUnderTheCursorWhileItIsInTheList) {
  ViewFixture f(4, FileLayout::List, Rect{0, 0, 700, 400});
  FileViewState s = f.state;
  s.focused = true;
  s.selection.select_only(3);
  f.view.configure(s);
  auto node = f.view.accessibility();
  ASSERT_TRUE(node);
  EXPECT_EQ(node->value, "file 3.txt");
  // The cursor at index 3 is the fourth of four entries.
  EXPECT_EQ(node->position, (std::pair<std::size_t, std::size_t>{4, 4}));
  EXPECT_TRUE(node->has_state(vemo_ui::AccessState::Focused));
  ASSERT_EQ(node->children.size(), 4u);
  EXPECT_EQ(node->children[3].id, "file_row:3");
  EXPECT_TRUE(node->children[3].has_state(vemo_ui::AccessState::Selected));
  // The list shrank under the cursor: no value.
  f.entries.resize(2);
  f.view.configure(s);
  node = f.view.accessibility();
  EXPECT_FALSE(node->value);
  EXPECT_FALSE(node->position);
}

}  // namespace
}  // namespace vemo::views

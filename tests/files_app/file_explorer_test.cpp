#include "files_app/file_explorer.hpp"

#include <chrono>
#include <fstream>

#include <thread>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "command/resource_id.hpp"
#include "fileops/transfer.hpp"
#include "platform/ui/clipboard.hpp"
#include "platform/ui/offscreen.hpp"
#include "platform/ui/text_renderer.hpp"
#include "platform/ui/theme.hpp"
#include "support/test_dir.hpp"

namespace vemo::app {
namespace {

using namespace std::chrono_literals;
using vemo::testing::file;
using vemo::testing::folder;
using vemo::testing::TestDir;

// A window over a prepared folder tree with its own clock, driven the way the launcher does.
class Window {
 public:
  explicit Window(const TestDir& dir)
      : m_dir(dir), m_app(AppEnvironment{.home = dir.path(), .config_dir = dir / "config", .data_dir = dir / "data"}, m_now) {
    m_app.set_wait_for_background(true);
  }

  FileExplorerWidget& app() { return m_app; }
  void advance(vemo_ui::Duration d) { m_now += d; }
  void frame() {
    vemo_ui::FrameContext ctx{m_now, m_theme, {1000, 700}};
    m_app.sync(ctx);
  }
  vemo_ui::EventResult key(std::string key, vemo_ui::Modifiers mods = {}) {
    vemo_ui::EventContext ctx{m_now, m_theme, vemo_ui::TextRenderer::shared(), m_clipboard, {1000, 700}};
    return m_app.handle_event(vemo_ui::KeyEvent{std::move(key), mods}, ctx);
  }
  vemo_ui::EventResult send(const vemo_ui::Event& event) {
    vemo_ui::EventContext ctx{m_now, m_theme, vemo_ui::TextRenderer::shared(), m_clipboard, {1000, 700}};
    return m_app.handle_event(event, ctx);
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : m_app.entries()) out.push_back(e.name);
    return out;
  }
  std::filesystem::path at(const std::string& name) const { return m_dir / name; }

 private:
  const TestDir& m_dir;
  vemo_ui::Instant m_now = vemo_ui::Clock::now();
  vemo_ui::Theme m_theme = vemo_ui::Theme::dark();
  vemo_ui::MemoryClipboard m_clipboard;
  FileExplorerWidget m_app;
};

class FileExplorerTest : public ::testing::Test {
 protected:
  TestDir dir{{folder("A"), folder("A/B"), folder("A/B/C"), file("A/x.txt", "x"), file("A/.hidden"), folder("D")}};
  Window window{dir};
  FileExplorerWidget& app = window.app();

  // Lays the window out at 1000 × 700 and draws it, as a frame of the window does.
  void render() {
    if (!renderer) {
      auto created = vemo_ui::offscreen::OffscreenRenderer::create(1000, 700);
      ASSERT_TRUE(created) << created.error();
      renderer.emplace(std::move(*created));
    }
    renderer->render_resilient(app, vemo_ui::Theme::dark(), vemo_ui::Clock::now());
  }
  std::optional<vemo_ui::offscreen::OffscreenRenderer> renderer;

  // A frame at the time of the periodic re-read, then frames until its reading is taken.
  void refresh_frame() {
    window.frame();
    for (int i = 0; i < 1000 && app.rereading(); ++i) {
      std::this_thread::sleep_for(2ms);
      window.frame();
    }
  }
};

TEST_F(FileExplorerTest, HistoryBackAndForward) {
  app.navigate(dir / "A");
  app.navigate(dir / "A/B");
  app.navigate(dir / "A/B/C");
  EXPECT_TRUE(app.update(msg::Back{}));
  EXPECT_TRUE(app.update(msg::Back{}));
  EXPECT_TRUE(app.update(msg::Forward{}));
  EXPECT_EQ(app.location(), dir / "A/B");
  ASSERT_EQ(app.back_stack().size(), 2u);  // the start folder, then A
  EXPECT_EQ(app.back_stack().back(), dir / "A");
  EXPECT_EQ(app.forward_stack(), std::vector<std::filesystem::path>{dir / "A/B/C"});

  app.navigate(dir / "D");  // a new way forks the history
  EXPECT_TRUE(app.forward_stack().empty());
  const auto generation = app.load_generation();
  app.navigate(dir / "D");  // the current folder: reloaded, no history
  EXPECT_EQ(app.back_stack().back(), dir / "A/B");
  EXPECT_EQ(app.load_generation(), generation + 1);
}

TEST_F(FileExplorerTest, RequestsOfOtherProgramsAreTakenAtTheStartOfAFrame) {
  auto requests = std::make_shared<dbus::FileManagerQueue>();
  app.set_desktop_requests(requests);
  const auto start = app.location();
  // Of the items, only those of the first one's folder that it lists count, each once.
  requests->push({dbus::FileManagerMethod::ShowItems,
                  {dir / "A/x.txt", dir / "A/.hidden", dir / "D", dir / "A/gone", dir / "A/B", dir / "A/x.txt"},
                  ""});
  EXPECT_EQ(app.location(), start);
  window.frame();
  EXPECT_EQ(app.location(), dir / "A");
  ASSERT_EQ(window.names(), (std::vector<std::string>{"B", "x.txt"}));
  EXPECT_EQ(app.selection().selected(), (std::vector<std::size_t>{1, 0}));
  EXPECT_EQ(app.selection().cursor(), 1u);
  EXPECT_FALSE(app.sheet());

  requests->push({dbus::FileManagerMethod::ShowItemProperties, {dir / "A/B/C"}, ""});
  window.frame();
  EXPECT_EQ(app.location(), dir / "A/B");
  EXPECT_EQ(app.selection().selected(), std::vector<std::size_t>{0});
  ASSERT_TRUE(app.sheet());
  EXPECT_EQ(app.sheet()->content.title, "Properties — C");

  // The last of several requests decides; a folder that cannot be read selects nothing.
  requests->push({dbus::FileManagerMethod::ShowFolders, {dir / "D"}, ""});
  requests->push({dbus::FileManagerMethod::ShowItems, {dir / "missing/x.txt"}, ""});
  window.frame();
  EXPECT_EQ(app.location(), dir / "missing");
  EXPECT_TRUE(app.load_error());
  EXPECT_TRUE(app.selection().empty());
  EXPECT_FALSE(app.sheet());
  EXPECT_EQ(app.back_stack().back(), dir / "D");
}

TEST_F(FileExplorerTest, BackWithNothingBehindAndUpFromTheRootChangeNothing) {
  FileExplorerWidget fresh(AppEnvironment{.home = dir.path()}, vemo_ui::Clock::now());
  fresh.update(msg::SelectAll{});
  const auto selected = fresh.selection().selected();
  const auto start = fresh.location();
  EXPECT_FALSE(fresh.update(msg::Back{}));
  EXPECT_EQ(fresh.selection().selected(), selected);
  EXPECT_EQ(fresh.location(), start);
  fresh.navigate("/");
  EXPECT_FALSE(fresh.update(msg::Up{}));
  EXPECT_EQ(fresh.location(), "/");
}

TEST_F(FileExplorerTest, ListingIsFilteredAndSortedAndUpGoesToTheParent) {
  // A copy on its way into A: its staging is never an entry, hidden files shown or not.
  ASSERT_EQ(::mkdir((dir / "A" / ".vemo-transfer-0b7c3e8e-1111-4222-8333-444455556666").c_str(), 0700), 0);
  app.navigate(dir / "A");
  EXPECT_EQ(window.names(), (std::vector<std::string>{"B", "x.txt"}));
  app.update(msg::ToggleHidden{});
  EXPECT_EQ(window.names(), (std::vector<std::string>{"B", ".hidden", "x.txt"}));
  app.navigate(dir / "A/B/");
  EXPECT_TRUE(app.update(msg::Up{}));
  EXPECT_EQ(app.location(), dir / "A");
}

TEST_F(FileExplorerTest, UnreadableFolderShowsTheErrorAndRetryRecovers) {
  app.navigate(dir / "gone");
  EXPECT_TRUE(app.entries().empty());
  ASSERT_TRUE(app.load_error());
  EXPECT_EQ(*app.load_error(), "Could not open this folder: No such file or directory (os error 2)");
  EXPECT_EQ(app.location(), dir / "gone");
  std::filesystem::create_directory(dir / "gone");
  std::ofstream(dir / "gone" / "back.txt") << "!";
  ASSERT_TRUE(app.invoke_control("files.retry"));
  EXPECT_FALSE(app.load_error());
  EXPECT_EQ(window.names(), std::vector<std::string>{"back.txt"});
}

TEST_F(FileExplorerTest, PeriodicRefreshKeepsTheSelectionOnItsEntries) {
  app.navigate(dir / "A");
  window.key("End");  // x.txt
  ASSERT_EQ(app.selection().selected(), std::vector<std::size_t>{1});
  std::ofstream(dir / "A" / "a-new.txt") << "new";
  window.frame();  // not yet time
  EXPECT_EQ(app.entries().size(), 2u);
  window.advance(800ms);
  refresh_frame();
  EXPECT_EQ(window.names(), (std::vector<std::string>{"B", "a-new.txt", "x.txt"}));
  EXPECT_EQ(app.selection().selected(), std::vector<std::size_t>{2});
  EXPECT_EQ(app.selection().cursor(), 2u);
  // The same listing again changes nothing and asks for no rebuild.
  app.take_structure_dirty();
  window.advance(800ms);
  refresh_frame();
  EXPECT_FALSE(app.take_structure_dirty());
  // A selected entry deleted elsewhere leaves the selection.
  std::filesystem::remove(dir / "A" / "x.txt");
  window.advance(800ms);
  refresh_frame();
  EXPECT_TRUE(app.selection().selected().empty());
  EXPECT_FALSE(app.selection().cursor());
}

TEST_F(FileExplorerTest, ListingAFolderFinishesWhatACrashedCopyLeftThere) {
  // A copy into D whose program was killed after the copy was complete, before it was published.
  const auto staging = dir / "D" / ".vemo-transfer-0b7c3e8e-1111-4222-8333-444455556666";
  ASSERT_EQ(::mkdir(staging.c_str(), 0700), 0);
  std::ofstream(staging / "payload") << "x";
  fileops::TransferRecord record;
  record.mode = fileops::TransferMode::Copy;
  record.phase = fileops::RecordPhase::Copied;
  record.owner = fileops::RecordOwner::current();
  record.source = dir / "A" / "x.txt";
  record.destination = dir / "D";
  record.name = "x.txt";
  record.staging = staging;
  std::ofstream(staging / "intent") << fileops::encode_record(record);
  ::chmod((staging / "intent").c_str(), 0600);

  app.navigate(dir / "D");
  EXPECT_TRUE(window.names().empty());
  refresh_frame();  // the re-read finishes it on its worker, at once
  EXPECT_EQ(window.names(), std::vector<std::string>{"x.txt"});
  EXPECT_FALSE(std::filesystem::exists(staging));
}

TEST_F(FileExplorerTest, AReReadingThatNoLongerFitsIsDropped) {
  app.navigate(dir / "A");
  std::ofstream(dir / "A" / "late.txt") << "late";
  // The reading of A is on its way when the window moves on to D, or re-sorts A.
  window.advance(800ms);
  window.frame();
  app.navigate(dir / "D");
  refresh_frame();
  EXPECT_TRUE(app.entries().empty());
  app.navigate(dir / "A");
  ASSERT_EQ(app.entries().size(), 3u);
  std::ofstream(dir / "A" / "later.txt") << "later";
  window.advance(800ms);
  window.frame();
  app.update(msg::SetSortKey{model::SortKey::Size});  // sorts what is shown; the reading is in the old order
  refresh_frame();
  EXPECT_EQ(app.entries().size(), 3u);
  // The next re-read brings the new file.
  window.advance(800ms);
  refresh_frame();
  EXPECT_EQ(app.entries().size(), 4u);
}

TEST_F(FileExplorerTest, DoubleClickOpensOnlyOnTheSameRowWithinTheInterval) {
  app.navigate(dir / "A");
  app.update(msg::PressRow{1});
  app.update(msg::PressRow{0});  // another row: selects it
  EXPECT_EQ(app.selection().selected(), std::vector<std::size_t>{0});
  EXPECT_EQ(app.location(), dir / "A");
  app.update(msg::PressRow{0});  // second press on B within the interval opens it
  EXPECT_EQ(app.location(), dir / "A/B");
  app.update(msg::PressRow{0});  // after a load, never the second press of a double click
  EXPECT_EQ(app.location(), dir / "A/B");
  EXPECT_EQ(app.selection().selected(), std::vector<std::size_t>{0});
}

TEST_F(FileExplorerTest, KeyboardMovesTheCursor) {
  app.navigate(dir / "A");
  app.update(msg::ToggleHidden{});
  window.key("ArrowDown", {.shift = true});  // no cursor: from the first entry
  EXPECT_EQ(app.selection().selected(), std::vector<std::size_t>{0});
  window.key("ArrowDown", {.shift = true});
  EXPECT_EQ(app.selection().selected(), (std::vector<std::size_t>{0, 1}));
  window.key("End");
  window.key("ArrowDown");  // stays on the last
  EXPECT_EQ(app.selection().cursor(), 2u);
  window.key("Home");
  EXPECT_EQ(app.selection().cursor(), 0u);
  EXPECT_EQ(window.key("Escape"), vemo_ui::EventResult::Handled);
  EXPECT_TRUE(app.selection().selected().empty());
  EXPECT_EQ(window.key("Escape"), vemo_ui::EventResult::Ignored);  // nothing selected: not consumed
  window.key("Enter");  // no cursor: nothing
  EXPECT_EQ(app.location(), dir / "A");
  window.key("Home");
  window.key("Enter");
  EXPECT_EQ(app.location(), dir / "A/B");
  window.key("Backspace");
  EXPECT_EQ(app.location(), dir / "A");
  EXPECT_EQ(window.key("F1"), vemo_ui::EventResult::Handled);
  ASSERT_TRUE(app.sheet());
  EXPECT_EQ(app.sheet()->content.title, "Keyboard shortcuts");
}

TEST_F(FileExplorerTest, ItemSizeIsClampedAndKeptInTheZoomFile) {
  window.key("=", {.control = true});
  EXPECT_EQ(app.item_size_level(), 1);
  std::ifstream zoom(dir / "config" / "zoom");
  std::string text((std::istreambuf_iterator<char>(zoom)), {});
  EXPECT_EQ(text, "1");
  for (int i = 0; i < 10; ++i) window.key("+", {.control = true});
  EXPECT_EQ(app.item_size_level(), 6);
  EXPECT_FALSE(app.update(msg::SetItemSizeLevel{7}));
  window.key("0", {.super = true});
  EXPECT_EQ(app.item_size_level(), 0);
  Window again(dir);
  EXPECT_EQ(again.app().item_size_level(), 0);
}

TEST_F(FileExplorerTest, StatusIsClippedAndAsksForOneRebuild) {
  app.take_structure_dirty();
  app.set_status(std::string(600, 's'));
  EXPECT_EQ(app.status_text()->size(), 512u);
  EXPECT_TRUE(app.take_structure_dirty());
  EXPECT_FALSE(app.take_structure_dirty());
  app.navigate(dir / "A");
  EXPECT_FALSE(app.status_text());  // every load clears it
}

TEST_F(FileExplorerTest, ResourcesAndTheirInvocation) {
  app.navigate(dir / "A");
  const auto resources = app.resources();
  const std::string folder = "files.folder:" + command::local_resource_id((dir / "A").native());
  ASSERT_EQ(resources.front().address, folder);
  const auto of_kind = [&](const char* kind) {
    return std::count_if(resources.begin(), resources.end(), [&](const auto& r) { return r.kind == kind; });
  };
  EXPECT_EQ(of_kind("files.entry"), 2);
  // Every place of the sidebar can be opened: Home (the only favourite here), Root, Trash.
  EXPECT_EQ(of_kind("files.place"), 3);
  const std::string root = "files.place:" + command::local_resource_id("/");
  EXPECT_EQ(*app.invoke(root, "open", actions::ActionKind::View, {}), actions::InvokeOutcome::Handled);
  EXPECT_EQ(app.location(), "/");
  app.update(msg::Back{});
  EXPECT_EQ(app.invoke(folder, "back", actions::ActionKind::Effect, {}).error(),
            "file command has an invalid operation kind");
  EXPECT_EQ(*app.invoke(folder, "sort-ascending", actions::ActionKind::View, {}), actions::InvokeOutcome::Handled);
  EXPECT_FALSE(app.update(msg::SetSortDirection{model::SortDirection::Ascending}));
  EXPECT_EQ(*app.invoke(folder, "sort-descending", actions::ActionKind::View, {}), actions::InvokeOutcome::Handled);
  EXPECT_EQ(window.names(), (std::vector<std::string>{"B", "x.txt"}));  // folders first either way
  EXPECT_EQ(app.invoke(folder, "paste", actions::ActionKind::Effect, {}).error(), "Copy or cut files before pasting");
  const std::string b = "files.entry:" + command::local_resource_id((dir / "A/B").native());
  EXPECT_EQ(*app.invoke(b, "open", actions::ActionKind::View, {}), actions::InvokeOutcome::Handled);
  EXPECT_EQ(app.location(), dir / "A/B");
  EXPECT_FALSE(app.invoke("files.folder:nope", "refresh", actions::ActionKind::Effect, {}));
}

TEST_F(FileExplorerTest, ModifiedPressesSecondaryPressesAndTheSelectionADragCarries) {
  app.navigate(dir / "A");
  app.update(msg::ToggleHidden{});  // B, .hidden, x.txt
  app.update(msg::PressRow{0});
  app.update(msg::PressRow{2, false, true});  // Shift: the range from the anchor
  EXPECT_EQ(app.selection().selected(), (std::vector<std::size_t>{0, 1, 2}));
  app.update(msg::PressRow{1, true, false});  // Ctrl: toggles, and never opens
  app.update(msg::PressRow{1, true, false});
  EXPECT_EQ(app.selection().selected(), (std::vector<std::size_t>{0, 2, 1}));
  EXPECT_EQ(app.location(), dir / "A");
  // A plain press on one of several selected entries leaves it alone selected, but a drag
  // from that press carries what was selected before.
  app.update(msg::PressRow{2});
  EXPECT_EQ(app.selection().selected(), std::vector<std::size_t>{2});
  EXPECT_EQ(app.drag_selection(), (std::vector<std::filesystem::path>{dir / "A/B", dir / "A/x.txt", dir / "A/.hidden"}));
  // Secondary presses: a selected entry keeps the selection, another becomes the only one,
  // empty space clears it; none counts towards a double click.
  app.update(msg::PressRow{0, false, true});
  EXPECT_FALSE(app.update(msg::ContextOnRow{1}));
  EXPECT_EQ(app.selection().count(), 3u);
  app.update(msg::PressRow{1});
  EXPECT_TRUE(app.update(msg::ContextOnRow{0}));
  app.update(msg::PressRow{0});
  EXPECT_EQ(app.location(), dir / "A");
  app.update(msg::PressOutside{});
  EXPECT_TRUE(app.selection().empty());
}

// A rubber band drawn with the pointer from below the rows: without a modifier it replaces
// the selection, Shift adds to it, Ctrl or Super flip what it touches; Escape puts back the
// selection it began on; a click there without a move changes nothing.
TEST_F(FileExplorerTest, ARubberBandSelectsRowsAsItsModifiersSay) {
  for (const char* name : {"a", "b", "c", "d", "e", "f"}) std::ofstream(dir / "D" / name) << name;
  app.navigate(dir / "D");
  render();
  ASSERT_EQ(app.entries().size(), 6u);
  const auto& geometry = app.file_view()->geometry();
  const vemo_ui::Point below{500, geometry.item_rect(5).bottom() + 40}, on_row_3{480, geometry.item_rect(3).center().y};
  using vemo_ui::PointerAction;
  const auto pointer = [&](PointerAction action, vemo_ui::Point at, vemo_ui::Modifiers mods) {
    return window.send(vemo_ui::PointerEvent{action, at, vemo_ui::PointerButton::Primary, mods});
  };
  struct Case {
    const char* what;
    vemo_ui::Modifiers mods;
    bool escape;
    std::vector<std::size_t> selected;
    std::optional<std::size_t> cursor;
  };
  const Case cases[] = {
      {"plain replaces", {}, false, {3, 4, 5}, 3},
      {"Shift adds", {.shift = true}, false, {0, 4, 3, 5}, 3},
      {"Ctrl flips", {.control = true}, false, {0, 3, 5}, 3},
      {"Super flips", {.super = true}, false, {0, 3, 5}, 3},
      {"Escape cancels", {.shift = true}, true, {0, 4}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app.update(msg::ClearSelection{});
    app.update(msg::PressRow{0});
    app.update(msg::PressRow{4, true, false});
    render();
    pointer(PointerAction::Press, below, c.mods);
    pointer(PointerAction::Move, on_row_3, c.mods);
    render();
    if (c.escape) {
      EXPECT_EQ(window.key("Escape"), vemo_ui::EventResult::Handled);
    }
    EXPECT_EQ(pointer(PointerAction::Release, on_row_3, c.mods), c.escape ? vemo_ui::EventResult::Ignored
                                                                           : vemo_ui::EventResult::Handled);
    render();
    EXPECT_EQ(app.selection().selected(), c.selected);
    EXPECT_EQ(app.selection().cursor(), c.cursor);
    EXPECT_EQ(app.file_view()->selection(), app.selection()) << "the view shows what the window holds";
    EXPECT_EQ(app.location(), dir / "D") << "nothing opened";
  }
  pointer(PointerAction::Press, below, {});
  pointer(PointerAction::Release, below, {});
  EXPECT_EQ(app.selection().selected(), (std::vector<std::size_t>{0, 4}));
}

// Held at the bottom edge of a long grid, the band scrolls the view, frame after frame, and
// selects tiles that were below the window when it began; at rest nothing asks for frames.
TEST_F(FileExplorerTest, ARubberBandAtTheBottomEdgeScrollsAndSelectsBeyondTheScreen) {
  for (int i = 0; i < 400; ++i) std::ofstream(dir / "D" / ("f" + std::to_string(1000 + i)));
  app.navigate(dir / "D");
  app.update(msg::SetViewMode{ViewMode::Grid});
  render();
  ASSERT_EQ(app.entries().size(), 400u);
  const auto& geometry = app.file_view()->geometry();
  const vemo_ui::Rect first = geometry.item_rect(0);
  const vemo_ui::Point gap{first.right() + geometry.gap() / 2, first.center().y};
  const double top = app.file_view()->bounds().y;
  // The first tile of the second column that lies below the window.
  std::size_t beyond = 1;
  while (geometry.item_rect(beyond).y < 700) beyond += geometry.columns();
  // The thumbnail service looks at the new tiles on its own; the frames it asks for are not
  // the band's.
  const auto thumbnails_settle = [&] {
    for (int i = 0; i < 400 && app.thumbnails_pending() > 0; ++i) std::this_thread::sleep_for(5ms);
  };
  thumbnails_settle();
  EXPECT_FALSE(app.needs_animation_frame());
  window.send(vemo_ui::PointerEvent{vemo_ui::PointerAction::Press, gap});
  window.send(vemo_ui::PointerEvent{vemo_ui::PointerAction::Move, {gap.x + 200, 695}});
  EXPECT_TRUE(app.needs_animation_frame());
  for (int i = 0; i < 40; ++i) {
    window.advance(50ms);
    window.frame();
    render();
  }
  EXPECT_GT(top - app.file_view()->bounds().y, 300);
  // The band still begins at the press, in the content: the tile beside it is in it, and so
  // is one that lay below the window at the press.
  EXPECT_TRUE(app.selection().is_selected(1));
  EXPECT_TRUE(app.selection().is_selected(beyond)) << beyond;
  EXPECT_FALSE(app.selection().is_selected(0));
  // The wheel moves the content under the held band, and the band's end with it.
  window.send(vemo_ui::PointerEvent{vemo_ui::PointerAction::Move, {gap.x + 200, 400}});
  render();
  const std::size_t held = app.selection().count();
  EXPECT_EQ(window.send(vemo_ui::WheelEvent{{gap.x + 200, 400}, 0, -3}), vemo_ui::EventResult::Handled);
  render();
  EXPECT_LT(app.selection().count(), held);
  EXPECT_TRUE(app.selection().is_selected(1));
  const double scrolled = top - app.file_view()->bounds().y;
  window.send(vemo_ui::PointerEvent{vemo_ui::PointerAction::Release, {gap.x + 200, 400}});
  thumbnails_settle();
  EXPECT_FALSE(app.needs_animation_frame());
  window.advance(16ms);
  window.frame();
  render();
  EXPECT_DOUBLE_EQ(top - app.file_view()->bounds().y, scrolled) << "no scrolling once let go";
}

TEST_F(FileExplorerTest, ControlWithTheWheelStepsTheItemSizeWithinItsRange) {
  const auto wheel = [&](double dy, bool control) {
    return window.send(vemo_ui::WheelEvent{{300, 300}, 0, dy, {.control = control}});
  };
  EXPECT_EQ(wheel(-1, true), vemo_ui::EventResult::Handled);
  EXPECT_EQ(app.item_size_level(), 1);
  EXPECT_DOUBLE_EQ(app.zoom(), 1.15);
  for (int i = 0; i < 10; ++i) wheel(1, true);
  EXPECT_EQ(app.item_size_level(), -2);
  wheel(1, false);  // without Control the wheel scrolls
  EXPECT_EQ(app.item_size_level(), -2);
  window.key("=", {.control = true});
  window.key("0", {.control = true});
  EXPECT_EQ(app.item_size_level(), 0);
}

TEST_F(FileExplorerTest, FavouriteCommandsSaveTheListAndSaySo) {
  const auto file = dir / "config" / "favorites";
  app.navigate(dir / "A");
  EXPECT_TRUE(app.update(msg::AddFavorite{dir / "A/B"}));
  EXPECT_EQ(app.status_text(), "Added to Favourites");
  EXPECT_EQ(app.favorites().back().path, dir / "A/B");
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, dir.path().native() + "\n" + (dir / "A/B").native());  // home, then B
  // Adding it again changes nothing and says nothing.
  app.update(msg::ClearSelection{});
  window.advance(10s);
  app.navigate(dir / "A/B");
  EXPECT_FALSE(app.update(msg::AddFavorite{dir / "A/B"}));
  EXPECT_EQ(app.status_text(), std::nullopt);
  EXPECT_TRUE(app.update(msg::MoveFavorite{1, 0}));
  EXPECT_EQ(app.favorites().front().path, dir / "A/B");
  EXPECT_TRUE(app.update(msg::RemoveFavorite{dir / "A/B"}));
  EXPECT_EQ(app.status_text(), "Removed from Favourites");
  EXPECT_EQ(app.favorites().size(), 1u);
}

TEST_F(FileExplorerTest, EnteringTheTrashCreatesIt) {
  const auto trash = dir / "data" / "Trash" / "files";
  app.navigate(trash);
  EXPECT_TRUE(std::filesystem::is_directory(trash));
  EXPECT_FALSE(app.load_error());
  const auto folder = app.resources().front();
  EXPECT_TRUE(std::any_of(folder.actions.begin(), folder.actions.end(), [](const auto& a) { return a.id == "empty-trash"; }));
}

TEST(FileExplorerFind, TypedLettersFindTheNextNameIgnoringCaseAndAccents) {
  TestDir dir{{folder("F"), file("F/Apple"), file("F/apricot"), file("F/Banana"), file("F/Élan"), file("F/emu")}};
  Window window{dir};
  FileExplorerWidget& app = window.app();
  app.navigate(dir / "F");
  ASSERT_EQ(window.names(), (std::vector<std::string>{"Apple", "apricot", "Banana", "emu", "Élan"}));
  const auto type = [&](const char* text, std::chrono::milliseconds after = 100ms) {
    window.advance(after);
    window.send(vemo_ui::TextInputEvent{text});
    return app.selection().cursor().value_or(99);
  };
  EXPECT_EQ(type("E"), 3u);
  EXPECT_EQ(type("l"), 4u) << "\"el\" is found in \"Élan\"";
  EXPECT_EQ(app.selection().selected(), std::vector<std::size_t>{4});
  EXPECT_EQ(type("a", 1500ms), 0u) << "after a pause a new search begins";
  EXPECT_EQ(type("a"), 1u) << "the same letter again steps to the next";
  EXPECT_EQ(type("a"), 0u) << "and wraps around";
  EXPECT_EQ(type("A", 1500ms), 1u);
  EXPECT_EQ(type("P"), 1u) << "a longer prefix that still fits stays";
  EXPECT_EQ(type("z", 1500ms), 1u) << "nothing found: the cursor stays";
  EXPECT_EQ(type(" ", 1500ms), 1u);
}

TEST(FileExplorerIdentities, LoadedAtStartAndFollowTheFileAtEachRefresh) {
  TestDir dir{{folder("A")}};
  const auto people_file = dir / "people.json";
  // 0x58 then 31 × 0x66 is the encoding of the curve's base point: a valid key.
  std::string key = "[88";
  for (int i = 0; i < 31; ++i) key += ",102";
  key += "]";
  const auto write_people = [&](const std::string& name) {
    std::ofstream(people_file) << R"({"schema_version":1,"humans":[{"root_public_key":)" << key
                               << R"(,"display_name":")" << name << R"("}]})";
  };
  write_people("  Ana  ");
  vemo::testing::ScopedEnv env("VEMO_TRUSTED_IDENTITIES", people_file.string());
  Window window{dir};
  FileExplorerWidget& app = window.app();
  ASSERT_EQ(app.identities().humans.size(), 1u);
  EXPECT_EQ(app.identities().humans[0].display_name, "Ana");

  const auto refresh = [&] {
    window.advance(800ms);
    window.frame();
    for (int i = 0; i < 1000 && app.rereading(); ++i) {
      std::this_thread::sleep_for(2ms);
      window.frame();
    }
  };
  app.take_structure_dirty();
  refresh();
  EXPECT_FALSE(app.take_structure_dirty()) << "an unchanged directory asks for no rebuild";
  write_people("Bea");
  refresh();
  EXPECT_TRUE(app.take_structure_dirty());
  EXPECT_EQ(app.identities().humans.at(0).display_name, "Bea");
  // A broken or missing file is an empty directory, also in an archive view (not re-read).
  std::ofstream(people_file) << "{";
  refresh();
  EXPECT_TRUE(app.identities().humans.empty());
  write_people("Cy");
  std::filesystem::remove(people_file);
  refresh();
  EXPECT_TRUE(app.identities().humans.empty());
}

}  // namespace
}  // namespace vemo::app

namespace vemo::app {
namespace {

// Under an open menu the folder is painted from a picture kept between frames: a change of
// the folder beneath must still show in the next frame.
TEST_F(FileExplorerTest, AChangeBeneathAnOpenMenuShowsInTheNextFrame) {
  app.navigate(dir / "A");
  auto renderer = vemo_ui::offscreen::OffscreenRenderer::create(800, 500);
  ASSERT_TRUE(renderer);
  const vemo_ui::Theme theme = vemo_ui::Theme::dark();
  const auto now = vemo_ui::Clock::now();
  renderer->render_resilient(app, theme, now);
  const vemo_ui::Rect row = app.file_view()->geometry().item_rect(2);
  const vemo_ui::Color empty_space = renderer->pixel(static_cast<int>(row.x) + 20, 460);
  app.update(msg::OpenContextMenu{vemo_ui::Point{700, 60}});
  renderer->render_resilient(app, theme, now);
  EXPECT_EQ(renderer->pixel(static_cast<int>(row.x) + 20, 460), empty_space);
  // The third row, left of the menu, is empty so far.
  const auto row_pixels = [&] {
    std::vector<vemo_ui::Color> out;
    for (int x = static_cast<int>(row.x) + 20; x < static_cast<int>(row.x) + 200; x += 3)
      out.push_back(renderer->pixel(x, static_cast<int>(row.y + row.height / 2)));
    return out;
  };
  const auto before = row_pixels();
  renderer->render_resilient(app, theme, now);
  EXPECT_EQ(row_pixels(), before);  // painted again from the kept picture: the same
  std::ofstream(dir / "A/y.txt") << "y";
  app.rescan();
  renderer->render_resilient(app, theme, now);
  ASSERT_NE(app.open_menu(), nullptr);
  EXPECT_NE(row_pixels(), before);
}

TEST_F(FileExplorerTest, TabMovesTheKeysBetweenThePathBarThePlacesAndTheFiles) {
  using Area = FileExplorerWidget::FocusArea;
  app.navigate(dir / "A");
  render();
  const auto& sidebar = app.sidebar();
  EXPECT_EQ(app.focus_area(), Area::Content);
  EXPECT_TRUE(app.file_view()->focused());

  // Forward in the order on screen, and round; Shift+Tab goes back.
  const std::vector<std::pair<bool, Area>> steps = {
      {false, Area::PathBar}, {false, Area::Places}, {false, Area::Content},
      {false, Area::PathBar}, {true, Area::Content}, {true, Area::Places}};
  for (const auto& step : steps) {
    EXPECT_EQ(window.key("Tab", {.shift = step.first}), vemo_ui::EventResult::Handled);
    EXPECT_EQ(app.focus_area(), step.second);
    render();
    EXPECT_EQ(app.file_view()->focused(), step.second == Area::Content);
    EXPECT_EQ(app.toolbar().path_bar().has_focus(), step.second == Area::PathBar);
    EXPECT_EQ(sidebar.focus_ring_shown(), step.second == Area::Places);
  }

  // The places take the arrows and Enter; the files' cursor stays where it was.
  window.key("Home");
  EXPECT_EQ(sidebar.cursor(), 0u);  // Home, the first favourite
  window.key("Enter");
  EXPECT_EQ(app.location(), dir.path());
  EXPECT_TRUE(app.selection().empty());
  EXPECT_EQ(app.focus_area(), Area::Places);
  window.key("Escape");
  EXPECT_EQ(app.focus_area(), Area::Content);
  window.key("ArrowDown");
  EXPECT_EQ(app.selection().cursor(), 0u);

  // A press on a place focuses the places without a ring until a key is used there; a press
  // on the files gives them the focus back.
  render();
  const vemo_ui::Rect place = sidebar.geometry().favourite_row(0);
  const vemo_ui::Point on_place{place.x + 10, place.y + place.height / 2};
  window.send(vemo_ui::PointerEvent{vemo_ui::PointerAction::Press, on_place});
  window.send(vemo_ui::PointerEvent{vemo_ui::PointerAction::Release, on_place});
  EXPECT_EQ(app.focus_area(), Area::Places);
  EXPECT_FALSE(sidebar.focus_ring_shown());
  window.key("ArrowDown");
  EXPECT_TRUE(sidebar.focus_ring_shown());
  render();
  const vemo_ui::Rect row = app.file_view()->geometry().item_rect(0);
  const vemo_ui::Point on_row{row.x + 10, row.y + row.height / 2};
  window.send(vemo_ui::PointerEvent{vemo_ui::PointerAction::Press, on_row});
  EXPECT_EQ(app.focus_area(), Area::Content);
  EXPECT_FALSE(sidebar.has_focus());
  EXPECT_FALSE(sidebar.focus_ring_shown());
}

TEST_F(FileExplorerTest, ACutNameIsShownWholeOnceThePointerRestsOnIt) {
  const std::string long_name = "a rather long name of a holiday picture taken on the coast, in the evening, "
                                "after the rain had stopped and the light came back.jpg";
  std::ofstream(dir / "A" / long_name) << "x";
  app.navigate(dir / "A");
  app.update(msg::SetViewMode{ViewMode::Grid});
  render();
  std::size_t cut = 0, whole = 0;
  for (std::size_t i = 0; i < app.entries().size(); ++i) (app.entries()[i].name == long_name ? cut : whole) = i;
  const auto move_to = [&](std::size_t index) {
    const vemo_ui::Rect tile = app.file_view()->geometry().item_rect(index);
    window.send(vemo_ui::PointerEvent{vemo_ui::PointerAction::Move, tile.center()});
  };

  move_to(cut);
  window.frame();
  EXPECT_EQ(app.tooltip(), std::nullopt);  // not at once
  ASSERT_TRUE(app.next_wake_up());
  window.advance(700ms);
  window.frame();
  EXPECT_EQ(app.tooltip(), long_name);
  render();  // drawn over the files, in the window, without a fault
  const auto tree = app.accessibility();
  ASSERT_TRUE(tree);
  EXPECT_TRUE(std::any_of(tree->children.begin(), tree->children.end(),
                          [&](const auto& node) { return node.id == "files.tooltip" && node.name == long_name; }));

  // A name that fits has no tip; a press puts one away.
  move_to(whole);
  window.advance(700ms);
  window.frame();
  EXPECT_EQ(app.tooltip(), std::nullopt);
  move_to(cut);
  window.advance(700ms);
  window.frame();
  ASSERT_EQ(app.tooltip(), long_name);
  window.key("Shift");
  EXPECT_EQ(app.tooltip(), std::nullopt);
}

// At four times the text size the menu of a file is taller than a 1200 × 720 window: it stays
// inside the window and scrolls, so that its last row can be reached.
TEST_F(FileExplorerTest, AFileMenuTallerThanTheWindowScrollsToItsLastRow) {
  app.navigate(dir / "A");
  auto renderer = vemo_ui::offscreen::OffscreenRenderer::create(1200, 720);
  ASSERT_TRUE(renderer);
  const vemo_ui::Theme theme = vemo_ui::Theme::dark().with_text_scale(4);
  const auto now = vemo_ui::Clock::now();
  renderer->render_resilient(app, theme, now);
  app.update(msg::MoveCursorTo{0});
  app.update(msg::OpenContextMenu{vemo_ui::Point{540, 245}});
  renderer->render_resilient(app, theme, now);
  const auto* menu = app.open_menu_widget();
  ASSERT_NE(menu, nullptr);
  EXPECT_GE(menu->frame().y, 0);
  EXPECT_LE(menu->frame().bottom(), 720);
  EXPECT_GT(menu->max_scroll_offset(), 0);

  vemo_ui::MemoryClipboard clipboard;
  vemo_ui::EventContext ctx{now, theme, vemo_ui::TextRenderer::shared(), clipboard, {1200, 720}};
  app.handle_event(vemo_ui::KeyEvent{"End", {}}, ctx);
  std::size_t last = menu->rows().size() - 1;
  while (last > 0 && !menu->rows()[last].selectable()) --last;
  ASSERT_EQ(menu->highlighted(), last);
  EXPECT_GE(menu->row_bounds(last).y, menu->frame().y);
  EXPECT_LE(menu->row_bounds(last).bottom(), menu->frame().bottom());
}

// Entries dragged inside the window: what is carried, where it may go, and what a drop does.
class DragTest : public FileExplorerTest {
 protected:
  void SetUp() override {
    for (const char* name : {"y.txt", "z.txt"}) std::ofstream(dir / "A" / name) << name;
    std::filesystem::create_directory(dir / "A/E");
    app.navigate(dir / "A");  // B, E, x.txt, y.txt, z.txt
    render();
  }
  std::size_t row_of(const std::string& name) const {
    for (std::size_t i = 0; i < app.entries().size(); ++i)
      if (app.entries()[i].name == name) return i;
    ADD_FAILURE() << name;
    return 0;
  }
  vemo_ui::Point centre_of(const std::string& name) const {
    const vemo_ui::Rect r = app.file_view()->geometry().item_rect(row_of(name));
    return {r.x + 60, r.y + r.height / 2};
  }
  void pointer(vemo_ui::PointerAction action, vemo_ui::Point at, vemo_ui::Modifiers mods = {}) {
    window.send(vemo_ui::PointerEvent{action, at, vemo_ui::PointerButton::Primary, mods});
  }
  // Presses `from`, drags past the threshold and on to `to`; the button is still held.
  void drag(vemo_ui::Point from, vemo_ui::Point to) {
    pointer(vemo_ui::PointerAction::Press, from);
    pointer(vemo_ui::PointerAction::Move, {from.x + 10, from.y + 3});
    render();
    pointer(vemo_ui::PointerAction::Move, to);
  }
};

TEST_F(DragTest, AllThatWasSelectedIsCarriedIntoTheFolderUnderThePointer) {
  for (const char* name : {"x.txt", "y.txt", "z.txt"})
    app.update(msg::PressRow{row_of(name), true});
  render();
  drag(centre_of("y.txt"), centre_of("E"));
  ASSERT_TRUE(app.drag());
  EXPECT_EQ(app.drag()->items.size(), 3u);
  EXPECT_EQ(app.drag()->hover, dir / "A/E");
  render();  // the highlight and the chip are drawn without a fault
  pointer(vemo_ui::PointerAction::Release, centre_of("E"));
  EXPECT_FALSE(app.drag());
  EXPECT_EQ(app.status_text(), "Moved 3 items to \u201cE\u201d");
  for (const char* name : {"x.txt", "y.txt", "z.txt"}) EXPECT_TRUE(std::filesystem::exists(dir / "A/E" / name)) << name;
  EXPECT_EQ(window.names(), (std::vector<std::string>{"B", "E"}));
}

TEST_F(DragTest, WhereAnEntryMayBeDropped) {
  // A press on an entry outside the selection drags that entry alone; a folder is never its
  // own target.
  app.update(msg::PressRow{row_of("x.txt")});
  app.update(msg::PressRow{row_of("y.txt"), true});
  render();
  drag(centre_of("B"), centre_of("B"));
  ASSERT_TRUE(app.drag());
  EXPECT_EQ(app.drag()->items, std::vector<std::filesystem::path>{dir / "A/B"});
  EXPECT_EQ(app.drag()->hover, std::nullopt);
  // Up takes it into the parent folder.
  const vemo_ui::Rect up = app.toolbar().up_rect();
  pointer(vemo_ui::PointerAction::Move, up.center());
  EXPECT_EQ(app.drag()->hover, dir.path());
  // Released over nothing, nothing happens.
  pointer(vemo_ui::PointerAction::Move, {900, 650});
  pointer(vemo_ui::PointerAction::Release, {900, 650});
  EXPECT_FALSE(app.drag());
  EXPECT_TRUE(std::filesystem::is_directory(dir / "A/B"));

  drag(centre_of("x.txt"), up.center());
  pointer(vemo_ui::PointerAction::Release, up.center());
  EXPECT_TRUE(std::filesystem::exists(dir / "x.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir / "A/x.txt"));
}

TEST_F(DragTest, OneFolderDroppedOnThePlacesBecomesAFavourite) {
  const auto favourites = [&] {
    std::vector<std::filesystem::path> out;
    for (const auto& f : app.favorites()) out.push_back(f.path);
    return out;
  };
  const auto before = favourites();
  const vemo_ui::Rect places = app.sidebar().bounds();
  const vemo_ui::Point on_places{places.x + 40, places.bottom() - 40};
  // A file there, or two items, change nothing.
  drag(centre_of("y.txt"), on_places);
  pointer(vemo_ui::PointerAction::Release, on_places);
  app.update(msg::PressRow{row_of("B")});
  app.update(msg::PressRow{row_of("E"), true});
  render();
  drag(centre_of("E"), on_places);
  EXPECT_EQ(app.drag()->items.size(), 2u);
  pointer(vemo_ui::PointerAction::Release, on_places);
  EXPECT_EQ(favourites(), before);

  app.update(msg::ClearSelection{});
  render();
  drag(centre_of("E"), on_places);
  pointer(vemo_ui::PointerAction::Release, on_places);
  const auto after = favourites();
  ASSERT_EQ(after.size(), before.size() + 1);
  EXPECT_EQ(after.back(), dir / "A/E");
  EXPECT_TRUE(std::filesystem::exists(dir / "A/y.txt"));
}

TEST_F(DragTest, FilesDroppedFromAnotherProgramAreCopiedOrWithShiftMoved) {
  TestDir outside{{file("photo.jpg", "p"), file("list.txt", "l"), folder("album"), file("album/one.jpg", "1")}};
  const auto drop = [&](std::vector<std::string> paths, vemo_ui::Point at, bool shift) {
    window.send(vemo_ui::FilesDroppedEvent{std::move(paths), at, {.shift = shift}});
    render();
  };
  // On empty space: into the folder shown, copied; a name already there is numbered.
  std::ofstream(dir / "A/photo.jpg") << "mine";
  drop({(outside / "photo.jpg").native(), (outside / "album").native()}, {900, 650}, false);
  EXPECT_EQ(app.status_text(), "Pasted 2 items");
  const auto text_of = [](const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  EXPECT_EQ(text_of(dir / "A/photo.jpg"), "mine");
  EXPECT_EQ(text_of(dir / "A/photo 2.jpg"), "p");
  EXPECT_TRUE(std::filesystem::exists(dir / "A/album/one.jpg"));
  EXPECT_TRUE(std::filesystem::exists(outside / "photo.jpg"));
  // While another program's drag is over a folder, that folder is highlighted until it
  // leaves or drops; over a file or empty space nothing is.
  window.send(vemo_ui::DragOverEvent{centre_of("E")});
  EXPECT_EQ(app.outside_drag_hover(), dir / "A/E");
  window.send(vemo_ui::DragOverEvent{centre_of("y.txt")});
  EXPECT_FALSE(app.outside_drag_hover());
  window.send(vemo_ui::DragOverEvent{centre_of("E")});
  window.send(vemo_ui::DragOverEvent{std::nullopt});
  EXPECT_FALSE(app.outside_drag_hover());
  window.send(vemo_ui::DragOverEvent{centre_of("E")});
  // On a folder, with Shift: moved into it.
  drop({(outside / "list.txt").native()}, centre_of("E"), true);
  EXPECT_FALSE(app.outside_drag_hover());
  EXPECT_TRUE(std::filesystem::exists(dir / "A/E/list.txt"));
  EXPECT_FALSE(std::filesystem::exists(outside / "list.txt"));
}

}  // namespace
}  // namespace vemo::app

// The real program without a display, driven through its control socket as automation would.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "command/resource_id.hpp"
#include "platform/actions/control_server.hpp"
#include "support/line_client.hpp"
#include "support/test_dir.hpp"
#include "files_process.hpp"

namespace vemo::e2e {
namespace {

TEST(FilesHeadless, NavigatesBackAndForward) {
  TestDir dir({folder("A"), folder("A/B"), folder("A/B/C"), file("A/B/C/leaf.txt", "x")});
  FilesProcess files(dir, dir / "A");
  ASSERT_TRUE(files.started());
  EXPECT_EQ(files.state()["location"], (dir / "A").native());
  EXPECT_EQ(files.open(dir / "A/B")["result"], "handled");
  EXPECT_EQ(files.open(dir / "A/B/C")["result"], "handled");
  EXPECT_EQ(files.state()["entries"], json::array({"leaf.txt"}));
  files.request({{"op", "control"}, {"id", "files.back"}});
  files.request({{"op", "control"}, {"id", "files.back"}});
  files.request({{"op", "control"}, {"id", "files.forward"}});
  json state = files.state();
  EXPECT_EQ(state["location"], (dir / "A/B").native());
  EXPECT_EQ(state["back"].back(), (dir / "A").native());
  EXPECT_EQ(state["forward"], json::array({(dir / "A/B/C").native()}));
  files.request({{"op", "key"}, {"key", "Backspace"}});  // up to A: a new way, so nothing lies forward
  state = files.state();
  EXPECT_EQ(state["location"], (dir / "A").native());
  EXPECT_EQ(state["forward"], json::array());
}

TEST(FilesHeadless, SeesAFileCreatedBehindItsBackAndKeepsTheSelection) {
  TestDir dir({folder("F"), file("F/b.txt"), file("F/d.txt")});
  FilesProcess files(dir, dir / "F");
  ASSERT_TRUE(files.started());
  files.request({{"op", "key"}, {"key", "End"}});
  EXPECT_EQ(files.state()["selection"], json::array({1}));
  std::ofstream(dir / "F" / "a.txt") << "new";
  const json state = files.wait_for([](const json& s) { return s["entries"].size() == 3; });
  EXPECT_EQ(state["entries"], json::array({"a.txt", "b.txt", "d.txt"}));
  EXPECT_EQ(state["selection"], json::array({2}));
  EXPECT_EQ(state["pill"], "3 items  \u00b7  1 selected");
}

TEST(FilesHeadless, UnreadableFolderShowsTheErrorAndTryAgain) {
  TestDir dir({folder("G"), folder("G/H")});
  FilesProcess files(dir, dir / "G");
  ASSERT_TRUE(files.started());
  files.open(dir / "G/H");
  std::filesystem::remove(dir / "G/H");
  files.request({{"op", "key"}, {"key", "F5"}});
  json state = files.state();
  EXPECT_EQ(state["load_error"], "Could not open this folder: No such file or directory (os error 2)");
  EXPECT_EQ(state["entries"], json::array());
  // The error panel offers Try Again, also to assistive technology.
  const json tree = files.request({{"op", "a11y"}})["tree"];
  EXPECT_EQ(tree["name"], "Files activity");
  EXPECT_EQ(tree["description"], "Current folder: " + (dir / "G/H").native());
  EXPECT_EQ(tree["value"],
            "Could not load folder: Could not open this folder: No such file or directory (os error 2). Try Again is "
            "available");
  const auto retry = find_node(tree, "files-retry-folder");
  ASSERT_TRUE(retry);
  EXPECT_EQ((*retry)["name"], "Try Again");
  std::filesystem::create_directory(dir / "G/H");
  EXPECT_EQ(files.request({{"op", "control"}, {"id", "files.retry"}})["result"], "handled");
  EXPECT_TRUE(files.state()["load_error"].is_null());
  // A picture of the window can be taken at any time.
  const auto shot = dir / "shots" / "window.png";
  EXPECT_TRUE(files.request({{"op", "screenshot"}, {"path", shot.native()}})["ok"]);
  EXPECT_GT(std::filesystem::file_size(shot), 1000u);
}

// The file view in a 900 × 600 window: right of the 240 wide sidebar, under the 48 high
// toolbar; the list header is 30 high, rows 34.
TEST(FilesHeadless, PointerAndKeysOnTheListAndTheGrid) {
  TestDir dir({folder("V"), folder("V/inner"), file("V/a.txt"), file("V/b.txt"), file("V/c.txt")});
  FilesProcess files(dir, dir / "V");
  ASSERT_TRUE(files.started());
  const auto row_y = [](int i) { return 48 + 30 + 34 * i + 17; };
  const auto click = [&](double x, double y, json mods = json::array()) {
    files.request({{"op", "pointer"}, {"event", "press"}, {"x", x}, {"y", y}, {"button", "primary"}, {"mods", mods}});
    files.request({{"op", "pointer"}, {"event", "release"}, {"x", x}, {"y", y}, {"button", "primary"}});
  };
  click(340, row_y(1));
  click(340, row_y(3), json::array({"shift"}));
  EXPECT_EQ(files.state()["selection"], json::array({1, 2, 3}));
  click(340, row_y(2), json::array({"primary"}));
  files.request({{"op", "key"}, {"key", "ArrowUp"}, {"mods", json::array({"shift"})}});
  json state = files.state();
  EXPECT_EQ(state["selection"], json::array({2, 1}));  // Ctrl-click moved the anchor to 2
  // Clicking the Size header sorts by size; a secondary press on empty space clears the selection.
  click(900 - 10 - 158 - 10 - 50, 48 + 10);
  EXPECT_EQ(files.state()["sort"]["key"], "size");
  files.request({{"op", "pointer"}, {"event", "press"}, {"x", 340}, {"y", 500}, {"button", "secondary"}});
  EXPECT_EQ(files.state()["selection"], json::array());
  files.request({{"op", "key"}, {"key", "Escape"}});  // and puts away the menu it opened
  // The grid: arrows move by tiles and rows, Control with the wheel zooms.
  files.request({{"op", "control"}, {"id", "files.view-mode"}, {"argument", "grid"}});
  files.request({{"op", "key"}, {"key", "ArrowRight"}});
  files.request({{"op", "key"}, {"key", "ArrowRight"}});
  EXPECT_EQ(files.state()["cursor"], 2);
  files.request({{"op", "wheel"}, {"x", 500}, {"y", 300}, {"dy", -1}, {"mods", json::array({"primary"})}});
  EXPECT_EQ(files.state()["item_size_level"], 1);
  // A double click on the folder's tile enters it.
  const double z = 1.15;
  click(240 + 10 * z + 20, 48 + 10 * z + 20);
  click(240 + 10 * z + 20, 48 + 10 * z + 20);
  EXPECT_EQ(files.state()["location"], (dir / "V/inner").native());
}


// 2 000 entries in a 900 × 600 window. The scroll bar is found through the accessible tree
// and driven with the pointer as a person would: the thumb dragged down (past the bar's end,
// partly beside it) brings the last entries into view, the last row clear of the status pill.
TEST(FilesHeadless, DraggingTheScrollBarThumbShowsTheLastEntriesAboveThePill) {
  TestDir dir({folder("big")});
  for (int i = 0; i < 2000; ++i) std::ofstream(dir / "big" / ("f" + std::to_string(10000 + i) + ".txt"));
  FilesProcess files(dir, dir / "big");
  ASSERT_TRUE(files.started());
  ASSERT_EQ(files.wait_for([](const json& s) { return s["entries"].size() == 2000; })["entries"].size(), 2000u);
  // Edges x0, y0, x1, y1 of a node's bounds ([x, y, width, height]).
  const auto rect = [](const json& node) {
    const auto b = node["bounds"].get<std::array<double, 4>>();
    return std::array<double, 4>{b[0], b[1], b[0] + b[2], b[1] + b[3]};
  };
  const auto bar = find_node(files.request({{"op", "a11y"}})["tree"], "files.scrollbar");
  ASSERT_TRUE(bar);
  EXPECT_EQ((*bar)["role"], "scrollbar");
  const auto [x0, top, x1, bottom] = rect(*bar);
  const double x = (x0 + x1) / 2;
  const auto pointer = [&](const char* event, double px, double py) {
    files.request({{"op", "pointer"}, {"event", event}, {"x", px}, {"y", py}, {"button", "primary"}});
  };
  pointer("move", x, top + 10);
  pointer("press", x, top + 10);  // the thumb starts at the top of its track
  pointer("move", x - 300, (top + bottom) / 2);
  pointer("move", x, bottom + 100);
  pointer("release", x, bottom + 100);

  const json tree = files.request({{"op", "a11y"}})["tree"];
  EXPECT_EQ((*find_node(tree, "files.scrollbar"))["value"], "100");
  const auto last = rect(*find_node(tree, "file_row:1999"));
  EXPECT_GE(last[1], top);
  EXPECT_LE(last[3], bottom);
  EXPECT_LT(rect(*find_node(tree, "file_row:1980"))[3], top) << "the start is scrolled away";
  const auto pill = find_node(tree, "files.pill");
  ASSERT_TRUE(pill);
  EXPECT_LE(last[3], rect(*pill)[1]) << "the last row ends above the pill";
  EXPECT_EQ(files.state()["selection"], json::array()) << "no press reached a row under the bar";
}

// A rubber band pulled with the pointer from below the rows up over three of them selects
// those three; `state` shows the band while it is held.
TEST(FilesHeadless, ARubberBandDraggedOverThreeRowsSelectsThem) {
  TestDir dir({folder("F"), file("F/a.txt"), file("F/b.txt"), file("F/c.txt"), file("F/d.txt"), file("F/e.txt")});
  FilesProcess files(dir, dir / "F");
  ASSERT_TRUE(files.started());
  const json tree = files.request({{"op", "a11y"}})["tree"];
  const auto row = [&](int i) {
    const auto node = find_node(tree, "file_row:" + std::to_string(i));
    EXPECT_TRUE(node);
    return node ? (*node)["bounds"].get<std::array<double, 4>>() : std::array<double, 4>{};
  };
  const std::array<double, 4> last = row(4);  // x, y, width, height
  const double below = last[1] + last[3] + 30, on_row_2 = row(2)[1] + last[3] / 2, across = last[0] + last[2] / 2;
  const auto pointer = [&](const char* event, double py) {
    files.request({{"op", "pointer"}, {"event", event}, {"x", across}, {"y", py}, {"button", "primary"}});
  };
  pointer("move", below);
  pointer("press", below);
  pointer("move", (below + on_row_2) / 2);
  pointer("move", on_row_2);
  json state = files.state();
  EXPECT_EQ(state["selection"], json::array({2, 3, 4}));
  ASSERT_TRUE(state["rubber_band"].is_object()) << state["rubber_band"];
  EXPECT_DOUBLE_EQ(state["rubber_band"]["y"].get<double>(), on_row_2);
  EXPECT_DOUBLE_EQ(state["rubber_band"]["height"].get<double>(), below - on_row_2);
  pointer("release", on_row_2);
  state = files.state();
  EXPECT_EQ(state["selection"], json::array({2, 3, 4}));
  EXPECT_EQ(state["cursor"], 2);
  EXPECT_TRUE(state["rubber_band"].is_null());
}

TEST(FilesHeadless, BreadcrumbAndTypedPathWithCompletion) {
  TestDir dir({folder("P"), folder("P/Q"), folder("P/Q/R"), folder("P/inner"), folder("P/other")});
  FilesProcess files(dir, dir / "P/Q/R");
  ASSERT_TRUE(files.started());
  // The crumb of P, two before the current one.
  const json tree = files.request({{"op", "a11y"}})["tree"];
  const auto bar = find_node(tree, "path_bar");
  ASSERT_TRUE(bar);
  const auto crumbs = (*bar)["children"];
  ASSERT_GE(crumbs.size(), 3u);
  const json bounds = crumbs[crumbs.size() - 3]["bounds"];  // [x, y, width, height]
  const double x = bounds[0].get<double>() + bounds[2].get<double>() / 2;
  const double y = bounds[1].get<double>() + bounds[3].get<double>() / 2;
  files.request({{"op", "pointer"}, {"event", "move"}, {"x", x}, {"y", y}});
  files.request({{"op", "pointer"}, {"event", "press"}, {"x", x}, {"y", y}, {"button", "primary"}});
  files.request({{"op", "pointer"}, {"event", "release"}, {"x", x}, {"y", y}, {"button", "primary"}});
  EXPECT_EQ(files.state()["location"], (dir / "P").native());
  // Ctrl+L, a typed prefix, Tab takes the only completion, Enter opens it.
  files.request({{"op", "key"}, {"key", "l"}, {"mods", json::array({"primary"})}});
  files.request({{"op", "text"}, {"text", (dir / "P/inn").native()}});
  files.request({{"op", "key"}, {"key", "Tab"}});
  files.request({{"op", "key"}, {"key", "Enter"}});
  EXPECT_EQ(files.state()["location"], (dir / "P/inner").native());
  // Escape while editing leaves the location as it is.
  files.request({{"op", "key"}, {"key", "l"}, {"mods", json::array({"primary"})}});
  files.request({{"op", "text"}, {"text", "/"}});
  files.request({{"op", "key"}, {"key", "Escape"}});
  files.request({{"op", "key"}, {"key", "Escape"}});
  EXPECT_EQ(files.state()["location"], (dir / "P/inner").native());
  EXPECT_EQ(files.state()["title"], "inner — Files");

  // A path that leads nowhere keeps what was typed, to be corrected, and says so.
  files.request({{"op", "key"}, {"key", "l"}, {"mods", json::array({"primary"})}});
  files.request({{"op", "text"}, {"text", (dir / "P/nowhere").native()}});
  files.request({{"op", "key"}, {"key", "Enter"}});
  json state = files.state();
  EXPECT_EQ(state["location"], (dir / "P/inner").native());
  EXPECT_EQ(state["status"], "Nothing is at " + (dir / "P/nowhere").native());
  const auto input = find_node(files.request({{"op", "a11y"}})["tree"], "files.path_input");
  ASSERT_TRUE(input) << "the path is still being edited";
  EXPECT_EQ((*input)["value"], (dir / "P/nowhere").native());
  // A press on Grid ends the editing, and the view changes.
  const auto toggle = find_node(files.request({{"op", "a11y"}})["tree"], "files.view-mode");
  ASSERT_TRUE(toggle && (*toggle)["children"].size() == 2) << *toggle;
  const json grid = (*toggle)["children"][1]["bounds"];
  const double gx = grid[0].get<double>() + grid[2].get<double>() / 2, gy = grid[1].get<double>() + grid[3].get<double>() / 2;
  files.request({{"op", "pointer"}, {"event", "press"}, {"x", gx}, {"y", gy}, {"button", "primary"}});
  files.request({{"op", "pointer"}, {"event", "release"}, {"x", gx}, {"y", gy}, {"button", "primary"}});
  EXPECT_EQ(files.state()["view"], "grid");
  EXPECT_FALSE(find_node(files.request({{"op", "a11y"}})["tree"], "files.path_input"));
  // The completion never offers the folder that is open.
  files.request({{"op", "key"}, {"key", "l"}, {"mods", json::array({"primary"})}});
  files.request({{"op", "text"}, {"text", (dir / "P/inner").native()}});
  EXPECT_FALSE(find_node(files.request({{"op", "a11y"}})["tree"], "files.path_input:completions"));
}

TEST(FilesHeadless, DraggingAFavouriteRewritesTheFavouritesFile) {
  TestDir dir({folder("home"), folder("home/Documents"), folder("home/Music")});
  FilesProcess files(dir, dir / "home");
  ASSERT_TRUE(files.started());
  // Favourite rows start 36 below the sidebar's top (48), 34 apart: Home, Documents, Music.
  const auto row_y = [](int i) { return 48 + 36 + 34 * i + 17; };
  files.request({{"op", "pointer"}, {"event", "press"}, {"x", 100}, {"y", row_y(0)}, {"button", "primary"}});
  files.request({{"op", "pointer"}, {"event", "move"}, {"x", 100}, {"y", row_y(1)}});
  files.request({{"op", "pointer"}, {"event", "move"}, {"x", 100}, {"y", row_y(2) + 10}});
  files.request({{"op", "pointer"}, {"event", "release"}, {"x", 100}, {"y", row_y(2) + 10}, {"button", "primary"}});
  std::ifstream in(dir / "home/.config/vemo-files/favorites", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, (dir / "home/Documents").native() + "\n" + (dir / "home/Music").native() + "\n" +
                      (dir / "home").native());
  // A click on a favourite opens it.
  files.request({{"op", "pointer"}, {"event", "press"}, {"x", 100}, {"y", row_y(1)}, {"button", "primary"}});
  files.request({{"op", "pointer"}, {"event", "release"}, {"x", 100}, {"y", row_y(1)}, {"button", "primary"}});
  EXPECT_EQ(files.state()["location"], (dir / "home/Music").native());
}

TEST(FilesHeadless, AWholeDragThroughTheSocketMovesTheFileIntoTheFolder) {
  TestDir dir({folder("F"), folder("F/Inbox"), file("F/note.txt", "n")});
  FilesProcess files(dir, dir / "F");
  ASSERT_TRUE(files.started());
  const auto centre = [&](const std::string& id) {
    const auto node = find_node(files.request({{"op", "a11y"}})["tree"], id);
    EXPECT_TRUE(node) << id;
    const json& b = (*node)["bounds"];
    return std::pair<double, double>{b[0].get<double>() + 40, b[1].get<double>() + b[3].get<double>() / 2};
  };
  const auto [fx, fy] = centre("file_row:1");  // note.txt, after the folder
  const auto [tx, ty] = centre("file_row:0");  // Inbox
  const auto pointer = [&](const char* event, double x, double y) {
    files.request({{"op", "pointer"}, {"event", event}, {"x", x}, {"y", y}, {"button", "primary"}});
  };
  pointer("press", fx, fy);
  pointer("move", fx + 12, fy - 4);
  EXPECT_EQ(files.state()["drag"]["items"], json::array({(dir / "F/note.txt").native()}));
  pointer("move", tx, ty);
  EXPECT_EQ(files.state()["drag"]["hover"], (dir / "F/Inbox").native());
  pointer("release", tx, ty);
  const json state = files.state();
  EXPECT_TRUE(state["drag"].is_null());
  EXPECT_EQ(state["entries"], json::array({"Inbox"}));
  EXPECT_EQ(state["status"], "Moved 1 item to \u201cInbox\u201d");
  EXPECT_TRUE(std::filesystem::exists(dir / "F/Inbox/note.txt"));
}

// The left edge of the places in the window's accessible tree (0 once they are all in), or
// nothing while they are not on screen.
std::optional<double> places_left(const FilesProcess& files) {
  const json tree = files.request({{"op", "a11y"}})["tree"];
  for (const auto& child : tree["children"])
    if (child["id"] == "places_sidebar") return child["bounds"][0].get<double>();
  return std::nullopt;
}
bool places_in(const FilesProcess& files) { return places_left(files) == 0.0; }
bool places_shown(const FilesProcess& files) { return places_left(files).has_value(); }

TEST(FilesHeadless, NarrowWindowLaysThePlacesOverTheContent) {
  TestDir dir({folder("home"), folder("home/Documents"), folder("home/Music")});
  FilesProcess files(dir, dir / "home", "600x450");
  ASSERT_TRUE(files.started());
  EXPECT_FALSE(places_shown(files));
  // F9 slides them in; a place chosen there is opened and puts them away.
  files.request({{"op", "key"}, {"key", "F9"}});
  files.wait_for([&](const json&) { return places_in(files); });
  EXPECT_TRUE(places_shown(files));
  const auto row_y = [](int i) { return 48 + 36 + 34 * i + 17; };  // Home, Documents, Music
  files.request({{"op", "pointer"}, {"event", "press"}, {"x", 100}, {"y", row_y(1)}, {"button", "primary"}});
  files.request({{"op", "pointer"}, {"event", "release"}, {"x", 100}, {"y", row_y(1)}, {"button", "primary"}});
  EXPECT_EQ(files.state()["location"], (dir / "home/Documents").native());
  files.wait_for([&](const json&) { return !places_shown(files); });
  EXPECT_FALSE(places_shown(files));
  // Opened again, a press on the darkened content only closes them, and so does Escape.
  files.request({{"op", "key"}, {"key", "F9"}});
  files.wait_for([&](const json&) { return places_in(files); });
  files.request({{"op", "pointer"}, {"event", "press"}, {"x", 450}, {"y", 200}, {"button", "primary"}});
  files.request({{"op", "pointer"}, {"event", "release"}, {"x", 450}, {"y", 200}, {"button", "primary"}});
  files.wait_for([&](const json&) { return !places_shown(files); });
  EXPECT_FALSE(places_shown(files));
  EXPECT_EQ(files.state()["location"], (dir / "home/Documents").native());
  files.request({{"op", "key"}, {"key", "F9"}});
  files.wait_for([&](const json&) { return places_in(files); });
  files.request({{"op", "key"}, {"key", "Escape"}});
  files.wait_for([&](const json&) { return !places_shown(files); });
  EXPECT_FALSE(places_shown(files));
}

TEST(FilesHeadless, BadRequestsAreAnsweredAndTheConnectionStays) {
  TestDir dir({folder("E")});
  FilesProcess files(dir, dir / "E");
  ASSERT_TRUE(files.started());
  EXPECT_EQ(files.request({{"op", "nonsense"}})["ok"], false);
  EXPECT_EQ(files.request({{"op", "invoke"}, {"address", "x"}, {"action", "y"}, {"kind", "effect"}})["ok"], false);
  EXPECT_EQ(files.request({{"op", "control"}, {"id", "files.no-such-control"}})["result"], "not_handled");
  for (const json& bad : {json{{"op", "key"}, {"key", 5}}, json{{"op", 7}}, json{{"op", "pointer"}, {"x", "a"}, {"y", 1}},
                          json{{"op", "invoke"}, {"address", json::array()}, {"kind", "view"}},
                          json{{"op", "screenshot"}, {"path", nullptr}}})
    EXPECT_EQ(files.request(bad)["ok"], false) << bad.dump();
  // Refused for what it is, not dropped unanswered.
  EXPECT_TRUE(files.request({{"op", 7}})["error"].get<std::string>().starts_with("malformed request"));
  EXPECT_EQ(files.state()["ok"], true);  // still running

  // A key named twice is refused, at the top and inside "args", and the last one does not win.
  // The client shuts down its writing side after the last line and still gets every reply.
  LineClient client(files.socket());
  client.write(R"({"op":"state","op":"quit"})" "\n"
               R"({"op":"invoke","address":"x","action":"open","kind":"view","args":{"a":1,"a":2}})" "\n"
               R"({"op":"state"})" "\n");
  client.shut_down_writing();
  for (int i = 0; i < 2; ++i) {
    const auto line = client.read_line();
    ASSERT_TRUE(line);
    EXPECT_EQ(json::parse(*line), (json{{"ok", false}, {"error", "duplicate key in JSON request"}}));
  }
  const auto line = client.read_line();
  ASSERT_TRUE(line);
  EXPECT_EQ(json::parse(*line)["location"], (dir / "E").native());
  EXPECT_FALSE(client.read_line());
  EXPECT_EQ(files.state()["ok"], true);
}

// The window's memory once it has stopped growing for a second, or as soon as it passes `bound`.
std::size_t settled_memory(const FilesProcess& files, std::size_t bound) {
  std::size_t peak = files.resident_bytes();
  for (int quiet = 0, i = 0; quiet < 10 && i < 600 && peak < bound; ++i) {
    std::this_thread::sleep_for(100ms);
    const std::size_t now = files.resident_bytes();
    quiet = now > peak ? 0 : quiet + 1;
    peak = std::max(peak, now);
  }
  return peak;
}

TEST(FilesHeadless, AClientThatAsksWithoutReadingThenHangsUpCostsNoLastingMemory) {
  TestDir dir({folder("many")});
  const std::string stem(90, 'n');  // about 2 MB for each state reply
  for (int i = 0; i < 20000; ++i) std::ofstream(dir / "many" / (stem + std::to_string(i)));
  FilesProcess files(dir, dir / "many");
  ASSERT_TRUE(files.started());
  ASSERT_EQ(files.state()["entries"].size(), 20000u);
  const std::size_t before = files.resident_bytes();
  ASSERT_GT(before, 0u);
  const std::size_t bound = 2 * before + (std::size_t{200} << 20);
  std::string flood;
  for (int i = 0; i < 1000; ++i) flood += "{\"op\":\"state\"}\n";  // 2 GB of replies, were they all made
  {
    LineClient client(files.socket());
    ASSERT_TRUE(client.connected());
    client.write(flood);
    EXPECT_LT(settled_memory(files, bound), bound);
  }
  EXPECT_EQ(files.state()["entries"].size(), 20000u);  // a new client is served
  EXPECT_LT(settled_memory(files, bound), bound);
}

TEST(FilesHeadless, OpeningWhatCannotBeReadSaysWhy) {
  TestDir dir({folder("O"), folder("O/sub"), symlink("O/loop", "loop"), symlink("O/dangling", "gone"),
               symlink("O/to-sub", "sub")});
  FilesProcess files(dir, dir / "O");
  ASSERT_TRUE(files.started());
  const std::string loop = "Could not open \u201cloop\u201d: Too many levels of symbolic links (os error 40)";
  EXPECT_EQ(files.open(dir / "O/loop"), (json{{"ok", false}, {"error", loop}}));
  EXPECT_EQ(files.state()["status"], loop);
  // Enter on the dangling link.
  const json entries = files.state()["entries"];
  const auto at = std::find(entries.begin(), entries.end(), "dangling");
  ASSERT_NE(at, entries.end());
  files.request({{"op", "key"}, {"key", "Home"}});
  for (auto i = entries.begin(); i != at; ++i) files.request({{"op", "key"}, {"key", "ArrowDown"}});
  files.request({{"op", "key"}, {"key", "Enter"}});
  EXPECT_EQ(files.state()["status"], "Could not open \u201cdangling\u201d: No such file or directory (os error 2)");
  // A link to a folder opens the folder.
  EXPECT_EQ(files.open(dir / "O/to-sub")["result"], "handled");
  EXPECT_EQ(files.state()["location"], (dir / "O/to-sub").native());
}

}  // namespace

TEST(FilesHeadless, FileOperationsFromTheKeyboard) {
  TestDir dir({folder("W"), file("W/a.txt", "A"), file("W/b.txt", "B"), folder("W/sub")});
  const std::filesystem::path trash = dir / "home/.local/share/Trash/files";
  {
    FilesProcess files(dir, dir / "W");
    ASSERT_TRUE(files.started());
    const auto key = [&](const char* name, json mods = json::array()) {
      files.request({{"op", "key"}, {"key", name}, {"mods", mods}});
    };
    // Copy a.txt, paste it into sub.
    key("ArrowDown");
    key("ArrowDown");
    EXPECT_EQ(files.state()["selection"], json::array({1}));
    key("c", {"primary"});
    EXPECT_EQ(files.state()["status"], "Copied 1 item");
    files.open(dir / "W/sub");
    key("v", {"primary"});
    json state = files.state();
    EXPECT_EQ(state["status"], "Pasted 1 item");
    EXPECT_EQ(state["entries"], json::array({"a.txt"}));

    // New folder, renamed by typing; then the folder is moved to the Trash and back.
    key("n", {"primary", "shift"});
    state = files.state();
    EXPECT_EQ(state["entries"], json::array({"New Folder", "a.txt"}));
    EXPECT_EQ(state["renaming"], 0);
    files.request({{"op", "text"}, {"text", "Plans"}});
    // A press outside the rename field renames.
    files.request({{"op", "pointer"}, {"event", "press"}, {"x", 600}, {"y", 550}, {"button", "primary"}});
    files.request({{"op", "pointer"}, {"event", "release"}, {"x", 600}, {"y", 550}, {"button", "primary"}});
    state = files.state();
    EXPECT_EQ(state["status"], "Renamed");
    EXPECT_EQ(state["renaming"], nullptr);
    EXPECT_EQ(state["entries"], json::array({"Plans", "a.txt"}));
    key("Home");
    key("Delete");
    EXPECT_EQ(files.state()["status"], "Moved 1 item to Trash");
    EXPECT_TRUE(std::filesystem::is_directory(trash / "Plans"));
    key("z", {"primary"});
    state = files.state();
    EXPECT_EQ(state["status"], "Restored 1 item");
    EXPECT_EQ(state["entries"], json::array({"Plans", "a.txt"}));

    // Trash a.txt; in the Trash, Delete asks before anything is deleted.
    key("End");
    key("Delete");
    EXPECT_EQ(files.state()["entries"], json::array({"Plans"}));
  }
  FilesProcess files(dir, trash);
  ASSERT_TRUE(files.started());
  const auto key = [&](const char* name) { files.request({{"op", "key"}, {"key", name}}); };
  json state = files.state();
  EXPECT_EQ(state["entries"], json::array({"a.txt"}));
  key("Home");
  key("Delete");
  state = files.state();
  EXPECT_EQ(state["sheet"]["title"], "Permanently delete 1 item?");
  EXPECT_EQ(state["sheet"]["action"], "Delete Permanently");
  const json tree = files.request({{"op", "a11y"}})["tree"];
  EXPECT_TRUE(tree["description"].get<std::string>().ends_with("Press Escape to close")) << tree["description"];
  EXPECT_EQ(state["entries"], json::array({"a.txt"}));
}

}  // namespace vemo::e2e

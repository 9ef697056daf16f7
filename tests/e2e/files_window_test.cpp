// Files in a real window under Xvfb: a double click with the pointer enters a folder and
// Backspace leaves it; a right-click opens the context menu and a click chooses from it; the
// control socket sees all of it.

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "files_process.hpp"
#include "support/test_dir.hpp"
#include "x_session.hpp"

namespace vemo::e2e {
namespace {

TEST(FilesWindow, PointerAndKeysInARealWindow) {
  for (const char* tool : {"Xvfb", "xdotool"})
    if (!find_program(tool)) GTEST_SKIP() << tool << " is not installed";
  auto server = XServer::start();
  ASSERT_TRUE(server) << "Xvfb did not start";
  TestDir dir({folder("top"), folder("top/inner"), file("top/zz.txt"), folder("home")});
  const auto socket = dir / "files.sock";
  Child files(server->display(),
              sandbox_command(dir / "home",
                              {{"VEMO_FILES_CONTROL_SOCKET", socket.native()}, {"SDL_VIDEODRIVER", "x11"}},
                              {FILE_EXPLORER_PATH, (dir / "top").native()}),
              dir / "stdout");
  const auto found = run_command(server->display(), "timeout 30 xdotool search --sync --name 'Files$'");
  ASSERT_EQ(found.status, 0) << "the window did not appear";
  const std::string window = found.out.substr(0, found.out.find('\n'));
  for (int i = 0; i < 100 && !control_request(socket, {{"op", "state"}}).value("ok", false); ++i)
    std::this_thread::sleep_for(50ms);
  ASSERT_EQ(control_request(socket, {{"op", "state"}})["entries"], json::array({"inner", "zz.txt"}));

  // The first row ("inner") sits right of the sidebar (240), under the top bar (48) and the
  // column header (30).
  run_command(server->display(), "xdotool mousemove --window " + window + " 440 93 click --repeat 2 --delay 80 1");
  json state;
  for (int i = 0; i < 100; ++i) {
    state = control_request(socket, {{"op", "state"}});
    if (state["location"] == (dir / "top/inner").native()) break;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(state["location"], (dir / "top/inner").native());

  run_command(server->display(), "xdotool key --window " + window + " BackSpace");
  for (int i = 0; i < 100; ++i) {
    state = control_request(socket, {{"op", "state"}});
    if (state["location"] == (dir / "top").native()) break;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(state["location"], (dir / "top").native());

  // A right-click on zz.txt opens its menu; a click on Properties… opens the sheet; Escape
  // closes it; the Menu key opens the menu again and Escape puts it away.
  const auto wait_state = [&](auto done) {
    for (int i = 0; i < 100; ++i) {
      state = control_request(socket, {{"op", "state"}});
      if (done(state)) break;
      std::this_thread::sleep_for(50ms);
    }
    return state;
  };
  run_command(server->display(), "xdotool mousemove --window " + window + " 440 127 click 3");
  state = wait_state([](const json& s) { return s["menu"].is_array(); });
  ASSERT_TRUE(state["menu"].is_array());
  const json rows = state["menu"];
  const auto properties = std::find(rows.begin(), rows.end(), json("Properties…"));
  ASSERT_NE(properties, rows.end()) << rows;
  const auto item = find_node(control_request(socket, {{"op", "a11y"}})["tree"],
                              "menu_item:" + std::to_string(properties - rows.begin()));
  ASSERT_TRUE(item);
  const json b = (*item)["bounds"];
  const int x = static_cast<int>(b[0].get<double>() + b[2].get<double>() / 2);
  const int y = static_cast<int>(b[1].get<double>() + b[3].get<double>() / 2);
  run_command(server->display(), "xdotool mousemove --window " + window + " " + std::to_string(x) + " " +
                                     std::to_string(y) + " click 1");
  state = wait_state([](const json& s) { return s["sheet"].is_object(); });
  EXPECT_EQ(state["sheet"]["title"], "Properties — zz.txt");
  run_command(server->display(), "xdotool key --window " + window + " Escape");
  state = wait_state([](const json& s) { return s["sheet"].is_null(); });
  EXPECT_TRUE(state["sheet"].is_null());
  run_command(server->display(), "xdotool key --window " + window + " Menu");
  state = wait_state([](const json& s) { return s["menu"].is_array(); });
  EXPECT_TRUE(state["menu"].is_array());
  run_command(server->display(), "xdotool key --window " + window + " Escape");
  state = wait_state([](const json& s) { return s["menu"].is_null(); });
  EXPECT_TRUE(state["menu"].is_null());
  control_request(socket, {{"op", "quit"}});
  // Generous: the sanitizer build checks the whole heap for leaks on the way out.
  const auto ended = files.wait_exit(30s);
  EXPECT_TRUE(exited_cleanly(ended)) << "file-explorer " << describe_exit(ended);
}

// Two Files windows side by side: a file dragged out of one and dropped on a folder of the
// other is copied there. The first window is the X11 drag source, the second the target.
TEST(FilesWindow, DragBetweenTwoWindowsCopiesTheFile) {
  for (const char* tool : {"Xvfb", "xdotool"})
    if (!find_program(tool)) GTEST_SKIP() << tool << " is not installed";
  auto server = XServer::start();
  ASSERT_TRUE(server) << "Xvfb did not start";
  TestDir dir({folder("a"), file("a/report 1.txt", "quarterly\n"), folder("b"), folder("b/inbox"), file("b/zz.txt"),
               folder("home-a"), folder("home-b")});
  struct Side {
    std::string name;
    std::filesystem::path socket;
    int left = 0;
  };
  const std::vector<Side> sides{{"a", dir / "a.sock", 0}, {"b", dir / "b.sock", 640}};
  std::vector<std::unique_ptr<Child>> programs;
  for (const auto& side : sides)
    programs.push_back(std::make_unique<Child>(
        server->display(),
        sandbox_command(dir / ("home-" + side.name),
                        {{"VEMO_FILES_CONTROL_SOCKET", side.socket.native()},
                         {"SDL_VIDEODRIVER", "x11"},
                         {"VEMO_FILES_WINDOW_SIZE", "620x480"}},
                        {FILE_EXPLORER_PATH, (dir / side.name).native()}),
        dir / ("stdout-" + side.name)));
  // Each window to its own half of the screen, then the row under the pointer from each
  // window's accessible tree.
  std::vector<std::pair<int, int>> row_centres;
  for (std::size_t i = 0; i < sides.size(); ++i) {
    const auto found = run_command(
        server->display(), "timeout 30 xdotool search --sync --pid " + std::to_string(programs[i]->pid()));
    ASSERT_EQ(found.status, 0) << "window " << sides[i].name << " did not appear";
    const std::string window = found.out.substr(0, found.out.find('\n'));
    run_command(server->display(), "xdotool windowmove --sync " + window + " " + std::to_string(sides[i].left) + " 0");
    for (int k = 0; k < 100 && !control_request(sides[i].socket, {{"op", "state"}}).value("ok", false); ++k)
      std::this_thread::sleep_for(50ms);
    json row;
    const std::string first = i == 0 ? "report 1.txt" : "inbox";
    const std::function<void(const json&)> find = [&](const json& node) {
      if (node.value("name", "") == first && node.value("id", "").starts_with("file_row:")) row = node;
      for (const auto& child : node.value("children", json::array())) find(child);
    };
    find(control_request(sides[i].socket, {{"op", "a11y"}})["tree"]);
    ASSERT_TRUE(row.is_object()) << sides[i].name;
    const json b = row["bounds"];
    row_centres.emplace_back(sides[i].left + static_cast<int>(b[0].get<double>() + 40),
                             static_cast<int>(b[1].get<double>() + b[3].get<double>() / 2));
  }
  const auto [ax, ay] = row_centres[0];
  const auto [bx, by] = row_centres[1];
  const auto at = [](int x, int y) { return " mousemove --sync " + std::to_string(x) + " " + std::to_string(y); };
  // Past the drag threshold inside the first window, then across into the second, a few steps
  // over its folder, and let go.
  run_command(server->display(), "xdotool" + at(ax, ay) + " sleep 0.2 mousedown 1 sleep 0.1" + at(ax + 12, ay + 4) +
                                     " sleep 0.1" + at(ax + 40, ay + 8) + " sleep 0.1" + at(bx - 20, by) + " sleep 0.2" +
                                     at(bx, by) + " sleep 0.2" + at(bx + 4, by + 1) + " sleep 0.3 mouseup 1");
  const auto copied = dir / "b/inbox/report 1.txt";
  for (int k = 0; k < 100 && !std::filesystem::exists(copied); ++k) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(std::filesystem::exists(copied)) << "the drop did not copy the file";
  std::ifstream in(copied);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "quarterly\n");
  EXPECT_TRUE(std::filesystem::exists(dir / "a/report 1.txt")) << "a drop on another window copies";
  // The source window saw the release outside itself: nothing moved there, no drag left over.
  EXPECT_TRUE(control_request(sides[0].socket, {{"op", "state"}})["drag"].is_null());
  for (std::size_t i = 0; i < sides.size(); ++i) {
    control_request(sides[i].socket, {{"op", "quit"}});
    const auto ended = programs[i]->wait_exit(30s);
    EXPECT_TRUE(exited_cleanly(ended)) << "file-explorer " << sides[i].name << " " << describe_exit(ended);
  }
}

}  // namespace
}  // namespace vemo::e2e

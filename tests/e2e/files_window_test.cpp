// Files in a real window under Xvfb: a double click with the pointer enters a folder and
// Backspace leaves it; a right-click opens the context menu and a click chooses from it; the
// control socket sees all of it.

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/actions/control_server.hpp"
#include "support/test_dir.hpp"
#include "x_session.hpp"

namespace vemo::e2e {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

json ask(const std::filesystem::path& socket, const json& request) {
  const auto reply = vemo::control::send_request(socket, request.dump());
  if (!reply) return {{"ok", false}};
  return json::parse(*reply, nullptr, false);
}

TEST(FilesWindow, PointerAndKeysInARealWindow) {
  for (const char* tool : {"Xvfb", "xdotool"})
    if (!find_program(tool)) GTEST_SKIP() << tool << " is not installed";
  auto server = XServer::start();
  ASSERT_TRUE(server) << "Xvfb did not start";
  vemo::testing::TestDir dir({vemo::testing::folder("top"), vemo::testing::folder("top/inner"),
                              vemo::testing::file("top/zz.txt"), vemo::testing::folder("home")});
  const auto socket = dir / "files.sock";
  Child files(server->display(),
              {"/usr/bin/env", "VEMO_FILES_CONTROL_SOCKET=" + socket.native(), "HOME=" + (dir / "home").native(),
               "VEMO_WORKSPACE_ROOTS=", "SDL_VIDEODRIVER=x11", FILE_EXPLORER_PATH, (dir / "top").native()},
              dir / "stdout");
  const auto found = run_command(server->display(), "timeout 30 xdotool search --sync --name 'Files$'");
  ASSERT_EQ(found.status, 0) << "the window did not appear";
  const std::string window = found.out.substr(0, found.out.find('\n'));
  for (int i = 0; i < 100 && !ask(socket, {{"op", "state"}}).value("ok", false); ++i) std::this_thread::sleep_for(50ms);
  ASSERT_EQ(ask(socket, {{"op", "state"}})["entries"], json::array({"inner", "zz.txt"}));

  // The first row ("inner") sits right of the sidebar (240), under the top bar (48) and the
  // column header (30).
  run_command(server->display(), "xdotool mousemove --window " + window + " 440 93 click --repeat 2 --delay 80 1");
  json state;
  for (int i = 0; i < 100; ++i) {
    state = ask(socket, {{"op", "state"}});
    if (state["location"] == (dir / "top/inner").native()) break;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(state["location"], (dir / "top/inner").native());

  run_command(server->display(), "xdotool key --window " + window + " BackSpace");
  for (int i = 0; i < 100; ++i) {
    state = ask(socket, {{"op", "state"}});
    if (state["location"] == (dir / "top").native()) break;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(state["location"], (dir / "top").native());

  // A right-click on zz.txt opens its menu; a click on Properties… opens the sheet; Escape
  // closes it; the Menu key opens the menu again and Escape puts it away.
  const auto wait_state = [&](auto done) {
    for (int i = 0; i < 100; ++i) {
      state = ask(socket, {{"op", "state"}});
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
  json item;
  const std::string item_id = "menu_item:" + std::to_string(properties - rows.begin());
  const std::function<void(const json&)> find = [&](const json& node) {
    if (node.value("id", "") == item_id) item = node;
    for (const auto& child : node.value("children", json::array())) find(child);
  };
  find(ask(socket, {{"op", "a11y"}})["tree"]);
  ASSERT_TRUE(item.is_object());
  const json b = item["bounds"];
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
  ask(socket, {{"op", "quit"}});
  // Generous: the sanitizer build checks the whole heap for leaks on the way out.
  const auto ended = files.wait_exit(30s);
  EXPECT_TRUE(exited_cleanly(ended)) << "file-explorer " << describe_exit(ended);
}

}  // namespace
}  // namespace vemo::e2e

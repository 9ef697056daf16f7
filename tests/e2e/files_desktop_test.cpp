// Files as the desktop's file manager: other programs ask it over the session bus to show
// folders, items and their properties (org.freedesktop.FileManager1).

#include <chrono>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "files_process.hpp"
#include "support/private_bus.hpp"
#include "support/test_dir.hpp"

namespace vemo::e2e {
namespace {

std::string uri(const std::filesystem::path& path) { return "file://" + path.native(); }

// Calls until the running Files has taken the name (it asks for it as its window comes up).
std::optional<std::string> call_when_served(const PrivateBus& bus, const std::string& method,
                                            const std::vector<std::string>& uris) {
  std::optional<std::string> error;
  for (int i = 0; i < 200; ++i) {
    error = call_file_manager(bus.address(), method, uris, "test_TIME0");
    if (!error || !error->starts_with("org.freedesktop.DBus.Error.ServiceUnknown")) break;
    std::this_thread::sleep_for(25ms);
  }
  return error;
}

TEST(FilesDesktop, AnotherProgramHasFoldersItemsAndPropertiesShown) {
  PrivateBus bus;
  if (bus.unavailable()) GTEST_SKIP() << *bus.unavailable();
  TestDir dir({folder("start"), folder("Reports"), folder("Other"), file("Other/notes.txt", "n")});
  for (int i = 0; i < 80; ++i) dir.add(file("Reports/r" + std::to_string(100 + i) + ".txt"));
  FilesProcess files(dir, dir / "start", "900x600", {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}});
  ASSERT_TRUE(files.started());

  // Items far down the folder, one of another folder and one that does not exist: the folder of
  // the first is shown with its items selected, the first under the cursor and on screen.
  ASSERT_EQ(call_when_served(bus, "ShowItems",
                             {uri(dir / "Reports/r177.txt"), uri(dir / "Reports/r103.txt"), uri(dir / "Other/notes.txt"),
                              uri(dir / "Reports/gone.txt")}),
            std::nullopt);
  json state = files.wait_for([&](const json& s) { return !s["selection"].empty(); });
  EXPECT_EQ(state["location"], (dir / "Reports").native());
  EXPECT_EQ(state["selection"], json::array({77, 3}));
  EXPECT_EQ(state["cursor"], 77);
  EXPECT_EQ(state["sheet"], nullptr);
  const auto row = find_node(files.request({{"op", "a11y"}})["tree"], "file_row:77");
  ASSERT_TRUE(row.has_value()) << "the first item is not on screen";
  const json bounds = (*row)["bounds"];  // [x, y, width, height]
  EXPECT_GE(bounds[1].get<double>(), 0);
  EXPECT_LE(bounds[1].get<double>() + bounds[3].get<double>(), 600);

  // Properties: the item selected in its folder, its properties open.
  ASSERT_EQ(call_when_served(bus, "ShowItemProperties", {uri(dir / "Other/notes.txt")}), std::nullopt);
  state = files.wait_for([&](const json& s) { return !s["sheet"].is_null(); });
  EXPECT_EQ(state["location"], (dir / "Other").native());
  EXPECT_EQ(state["selection"], json::array({0}));
  EXPECT_EQ(state["sheet"]["title"], "Properties — notes.txt");

  // A folder: shown, the properties sheet of the last one put away.
  ASSERT_EQ(call_when_served(bus, "ShowFolders", {uri(dir / "start"), uri(dir / "Other")}), std::nullopt);
  state = files.wait_for([&](const json& s) { return s["location"] == (dir / "start").native(); });
  EXPECT_EQ(state["location"], (dir / "start").native());
  EXPECT_EQ(state["sheet"], nullptr);
  EXPECT_EQ(state["back"].back(), (dir / "Other").native());

  // What cannot be shown is refused to the caller and changes nothing.
  EXPECT_THAT(call_file_manager(bus.address(), "ShowFolders", {"https://example.com/"}).value_or(""),
              ::testing::StartsWith("org.freedesktop.DBus.Error.InvalidArgs"));
  EXPECT_EQ(files.state()["location"], (dir / "start").native());
}

}  // namespace

namespace {

// The menu entry starts Files with the URI of the folder to open.
TEST(FilesDesktop, StartsAtTheFolderOfAFileUri) {
  TestDir dir({folder("with space"), file("with space/a.txt")});
  FilesProcess files(dir, "file://" + dir.path().native() + "/with%20space");
  ASSERT_TRUE(files.started());
  EXPECT_EQ(files.state()["location"], (dir / "with space").native());
}

}  // namespace
}  // namespace vemo::e2e

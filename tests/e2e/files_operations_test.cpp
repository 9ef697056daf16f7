// Long operations in the real program: the window keeps answering while they run, their
// progress shows, Cancel stops them without losing or half-writing anything, they queue, and
// closing the window while one runs asks first.

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "files_process.hpp"
#include "operation_helpers.hpp"
#include "support/slow_mount.hpp"
#include "support/test_dir.hpp"

namespace vemo::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// A paste from the keyboard: its request comes back only when the paste has ended.
class PasteInBackground : public vemo::testing::RequestInBackground {
 public:
  explicit PasteInBackground(const FilesProcess& files)
      : RequestInBackground(files, {{"op", "key"}, {"key", "v"}, {"mods", {"primary"}}}) {}
};

// A copy of a 2 GiB file read through a slow view, pasted from the keyboard into
// `destination` (the folder "dst" beside the source when none is given) and under way: its
// first bytes are copied when the constructor returns. `why` says what stopped it.
struct CopyUnderWay {
  TestDir dir{{folder("src"), folder("dst")}};
  fs::path destination;
  std::optional<SlowMount> slow;
  std::unique_ptr<FilesProcess> files;
  std::unique_ptr<PasteInBackground> paste;
  std::string why;
  bool skipped = false;

  explicit CopyUnderWay(std::optional<fs::path> into = std::nullopt) : destination(into.value_or(dir / "dst")) {
    sparse_file(dir / "src" / "big.bin", 2 * gib, "big");
    slow = slow_view(dir / "src", why);
    if (!slow) {
      skipped = true;
      return;
    }
    files = std::make_unique<FilesProcess>(dir, slow->path());
    if (!files->started()) {
      why = "the program did not start";
      return;
    }
    key(*files, "a", {"primary"});
    key(*files, "c", {"primary"});
    go_to(*files, destination);
    if (files->state()["location"] != destination.native()) {
      why = "the destination did not open";
      return;
    }
    paste = std::make_unique<PasteInBackground>(*files);
    if (operation_when(*files, [](const json& op) { return op["bytes_done"].get<std::uint64_t>() > 0; }).is_null())
      why = "the copy did not start";
  }
  ~CopyUnderWay() { paste.reset(); }  // its request ends with the program
};

// The copy goes into a folder on ext4 (/tmp) and on tmpfs (/dev/shm).
class BigCopy : public ::testing::TestWithParam<Place> {};

TEST_P(BigCopy, KeepsTheWindowAnsweringShowsItsProgressAndCancelLeavesNothing) {
  TestDir destination(GetParam());
  CopyUnderWay copy(destination.path());
  if (copy.skipped) GTEST_SKIP() << copy.why;
  ASSERT_TRUE(copy.why.empty()) << copy.why;
  const FilesProcess& files = *copy.files;
  // Every state request is answered at once while the copy runs, and the bytes keep growing.
  std::uint64_t last = 0, grew = 0;
  Clock::duration slowest{};
  for (int i = 0; i < 15; ++i) {
    const auto asked = Clock::now();
    const json state = files.state();
    slowest = std::max(slowest, Clock::now() - asked);
    ASSERT_EQ(state["operations"].size(), 1u) << state["operations"];
    const json& op = state["operations"][0];
    EXPECT_EQ(op["kind"], "copy");
    EXPECT_EQ(op["state"], "running");
    EXPECT_EQ(op["bytes_total"], 2 * gib);
    EXPECT_EQ(op["current"], "big.bin");
    if (op["bytes_done"].get<std::uint64_t>() > last) ++grew;
    last = op["bytes_done"];
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_LT(slowest, 100ms);
  EXPECT_GE(grew, 3u);
  EXPECT_LT(last, 2 * gib) << "the copy ended before it could be watched";
  // From half a second on the window shows it, with its Cancel, which a click presses.
  const json cancel = shown_node(files, "files.operation.cancel:0");
  ASSERT_FALSE(cancel.is_null());
  const double x = cancel["bounds"][0].get<double>() + cancel["bounds"][2].get<double>() / 2;
  const double y = cancel["bounds"][1].get<double>() + cancel["bounds"][3].get<double>() / 2;
  files.request({{"op", "pointer"}, {"event", "move"}, {"x", x}, {"y", y}});
  files.request({{"op", "pointer"}, {"event", "press"}, {"x", x}, {"y", y}});
  files.request({{"op", "pointer"}, {"event", "release"}, {"x", x}, {"y", y}});
  EXPECT_EQ(copy.paste->join()["ok"], true);
  const json state = files.state();
  EXPECT_EQ(state["status"], "Copied 0 of 1 items; cancelled");
  EXPECT_EQ(state["operations"], json::array());
  EXPECT_TRUE(names_in(destination.path()).empty()) << "neither the item nor its staging stays";
}

INSTANTIATE_TEST_SUITE_P(FilesOperations, BigCopy, ::testing::Values(Place::Tmp, Place::Shm),
                         [](const auto& info) { return info.param == Place::Tmp ? "Ext4" : "Tmpfs"; });

TEST(FilesOperations, ACutAcrossFileSystemsCancelledHalfWayKeepsEveryItemWholeInOnePlace) {
  TestDir dir({folder("src")});
  TestDir shm(Place::Shm);
  constexpr int count = 96;
  constexpr std::uint64_t size = 24 << 20;
  for (int i = 0; i < count; ++i) sparse_file(dir / "src" / ("part" + std::to_string(i)), size, "part " + std::to_string(i));
  FilesProcess files(dir, dir / "src");
  ASSERT_TRUE(files.started());
  key(files, "a", {"primary"});
  key(files, "x", {"primary"});
  go_to(files, shm.path());

  PasteInBackground paste(files);
  ASSERT_FALSE(operation_when(files, [](const json& op) { return op["items_done"].get<int>() >= 8; }).is_null());
  files.request({{"op", "control"}, {"id", "files.operation.cancel"}, {"index", 0}});
  ASSERT_EQ(paste.join()["ok"], true);
  const std::string status = files.state()["status"];
  ASSERT_TRUE(status.ends_with(" of 96 items; cancelled")) << status;

  // Each item is either still at its source or complete at the destination, never both or neither.
  int moved = 0;
  for (int i = 0; i < count; ++i) {
    const std::string name = "part" + std::to_string(i);
    const bool at_source = fs::exists(dir / "src" / name), at_destination = fs::exists(shm / name);
    EXPECT_NE(at_source, at_destination) << name;
    const fs::path where = at_source ? dir / "src" / name : shm / name;
    EXPECT_EQ(fs::file_size(where), size) << where;
    const std::string header = "part " + std::to_string(i);
    EXPECT_EQ(header_of(where, header.size()), header) << where;
    moved += at_destination ? 1 : 0;
  }
  EXPECT_GT(moved, 0);
  EXPECT_LT(moved, count);
  EXPECT_EQ(status, "Moved " + std::to_string(moved) + " of 96 items; cancelled");
  for (const auto& name : names_in(shm.path())) EXPECT_FALSE(name.starts_with(".")) << name;
  for (const auto& name : names_in(dir / "src")) EXPECT_FALSE(name.starts_with(".")) << name;
  // What did not move is on the clipboard again: pasting moves the rest.
  ASSERT_EQ(files.request({{"op", "key"}, {"key", "v"}, {"mods", {"primary"}}})["ok"], true);
  EXPECT_EQ(files.state()["status"], "Pasted " + std::to_string(count - moved) + " items");
  EXPECT_TRUE(names_in(dir / "src").empty());
  EXPECT_EQ(names_in(shm.path()).size(), static_cast<std::size_t>(count));
}

TEST(FilesOperations, PastesQueueBehindEachOtherAndEachCanBeCancelled) {
  TestDir dir({folder("src"), folder("one"), folder("two"), file("src/small.txt", "small")});
  sparse_file(dir / "src" / "big.bin", 2 * gib, "big");
  std::string why;
  const auto slow = slow_view(dir / "src", why);
  if (!slow) GTEST_SKIP() << why;
  FilesProcess files(dir, slow->path());
  ASSERT_TRUE(files.started());
  key(files, "a", {"primary"});
  key(files, "c", {"primary"});
  go_to(files, dir / "one");
  PasteInBackground first(files);
  ASSERT_FALSE(operation_when(files, [](const json& op) { return op["bytes_done"].get<std::uint64_t>() > 0; }).is_null());

  // The window goes on working: another folder, another paste, which waits.
  go_to(files, dir / "two");
  PasteInBackground second(files);
  const json waiting = operation_when(files, [](const json& op) { return op["state"] == "queued"; }, 1);
  ASSERT_FALSE(waiting.is_null());
  EXPECT_EQ(waiting["kind"], "copy");
  EXPECT_EQ(waiting["items_done"], 0);
  EXPECT_EQ(files.state()["operations"][0]["state"], "running");

  // Cancel the waiting one first: the running one goes on; then that one.
  EXPECT_EQ(files.request({{"op", "control"}, {"id", "files.operation.cancel"}, {"index", 1}})["ok"], true);
  EXPECT_EQ(files.state()["operations"][1]["state"], "cancelling");
  EXPECT_EQ(files.state()["operations"][0]["state"], "running");
  EXPECT_EQ(files.request({{"op", "control"}, {"id", "files.operation.cancel"}, {"index", 5}})["ok"], false);
  // From the keyboard: Escape (nothing is selected) opens their sheet, whose button cancels all.
  ASSERT_FALSE(shown_node(files, "files.operation:0").is_null());
  key(files, "Escape");
  const json sheet = files.state()["sheet"];
  EXPECT_EQ(sheet["title"], "File operations");
  EXPECT_EQ(sheet["action"], "Cancel All");
  key(files, "Enter");
  first.join();
  second.join();
  EXPECT_TRUE(names_in(dir / "two").empty());
  EXPECT_EQ(files.state()["status"], "Copied 0 of 2 items; cancelled");
  EXPECT_EQ(files.state()["operations"], json::array());
  // small.txt sorts after big.bin: the first paste was stopped before it.
  EXPECT_TRUE(names_in(dir / "one").empty());
}

TEST(FilesOperations, ClosingTheWindowWhileACopyRunsAsksAndCancelsOnlyWhenTold) {
  CopyUnderWay copy;
  if (copy.skipped) GTEST_SKIP() << copy.why;
  ASSERT_TRUE(copy.why.empty()) << copy.why;
  FilesProcess& files = *copy.files;

  EXPECT_EQ(files.request({{"op", "close"}})["closing"], false);
  json state = files.state();
  EXPECT_EQ(state["sheet"]["title"], "A file operation is still running");
  EXPECT_EQ(state["sheet"]["action"], "Cancel and Quit");
  // Closing the question lets the copy go on.
  files.request({{"op", "control"}, {"id", "files.sheet.close"}});
  state = files.state();
  EXPECT_EQ(state["sheet"], nullptr);
  EXPECT_EQ(state["operations"][0]["state"], "running");
  // Asked again and confirmed, the window cancels and ends by itself.
  files.request({{"op", "close"}});
  files.request({{"op", "control"}, {"id", "files.sheet.confirm"}});
  EXPECT_TRUE(files.wait_for_exit(10s));
  EXPECT_TRUE(names_in(copy.destination).empty());
}

TEST(FilesOperations, AKilledCopyLeavesNothingUnderAFinalNameAndItsStagingGoesNextTime) {
  CopyUnderWay copy;
  if (copy.skipped) GTEST_SKIP() << copy.why;
  ASSERT_TRUE(copy.why.empty()) << copy.why;
  copy.files->kill_now();
  const TestDir& dir = copy.dir;
  const auto names = names_in(dir / "dst");
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(names[0].starts_with(".vemo-transfer-")) << names[0];
  FilesProcess again(dir, dir / "dst");
  ASSERT_TRUE(again.started());
  for (int i = 0; i < 200 && !names_in(dir / "dst").empty(); ++i) {
    again.request({{"op", "frame"}});
    std::this_thread::sleep_for(25ms);
  }
  EXPECT_TRUE(names_in(dir / "dst").empty());
}

TEST(FilesSlowFolders, AFolderSlowToReadShowsItsLoadingStateAndTheWindowKeepsAnswering) {
  TestDir dir({folder("here"), folder("far"), file("far/one.txt"), file("far/two.txt")});
  std::string why;
  if (!vemo::testing::fuse_available(&why)) GTEST_SKIP() << why;
  auto slow = SlowMount::start(dir / "far", {.readdir_delay = 1500ms});
  ASSERT_TRUE(slow) << slow.error();
  FilesProcess files(dir, dir / "here");
  ASSERT_TRUE(files.started());

  std::jthread open([&] { go_to(files, slow->path()); });
  json state = json::object();
  for (int i = 0; i < 200 && state.value("location", "") != slow->path().native(); ++i) {
    std::this_thread::sleep_for(5ms);
    state = files.state();
  }
  ASSERT_EQ(state["location"], slow->path().native());
  EXPECT_EQ(state["loading"], true);
  EXPECT_EQ(state["entries"], json::array());
  // The window goes on answering and taking input while the folder is read.
  const auto asked = Clock::now();
  EXPECT_EQ(files.request({{"op", "control"}, {"id", "files.view-mode"}, {"argument", "grid"}})["ok"], true);
  EXPECT_EQ(files.state()["view"], "grid");
  EXPECT_LT(Clock::now() - asked, 500ms);
  std::this_thread::sleep_for(200ms);
  const json tree = files.request({{"op", "a11y"}})["tree"];
  EXPECT_EQ(tree["value"], "Loading " + slow->path().native());
  open.join();  // the Enter's request comes back once the folder is shown
  state = files.state();
  EXPECT_EQ(state["loading"], false);
  EXPECT_EQ(state["entries"], json::array({"one.txt", "two.txt"}));
}

TEST(FilesSlowFolders, LeavingAFolderWhoseReadingHangsAbandonsIt) {
  TestDir dir({folder("here"), file("here/a.txt"), folder("far"), file("far/one.txt")});
  std::string why;
  if (!vemo::testing::fuse_available(&why)) GTEST_SKIP() << why;
  auto slow = SlowMount::start(dir / "far");
  ASSERT_TRUE(slow) << slow.error();
  FilesProcess files(dir, dir / "here");
  ASSERT_TRUE(files.started());
  slow->hang();
  std::jthread open([&] { go_to(files, slow->path()); });
  json state = json::object();
  for (int i = 0; i < 200 && state.value("location", "") != slow->path().native(); ++i) {
    std::this_thread::sleep_for(5ms);
    state = files.state();
  }
  EXPECT_EQ(state["loading"], true);
  files.request({{"op", "control"}, {"id", "files.back"}});
  state = files.state();
  EXPECT_EQ(state["location"], (dir / "here").native());
  EXPECT_EQ(state["entries"], json::array({"a.txt"}));
  EXPECT_EQ(state["loading"], false);
  slow->resume();
  open.join();
  // The abandoned reading, when it finally comes, changes nothing.
  files.request({{"op", "frame"}});
  EXPECT_EQ(files.state()["entries"], json::array({"a.txt"}));
}

}  // namespace
}  // namespace vemo::e2e

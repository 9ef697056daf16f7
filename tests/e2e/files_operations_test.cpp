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
#include "support/slow_mount.hpp"
#include "support/test_dir.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;
using vemo::testing::file;
using vemo::testing::FilesProcess;
using vemo::testing::folder;
using vemo::testing::Place;
using vemo::testing::SlowMount;
using vemo::testing::TestDir;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t gib = std::uint64_t{1} << 30;

// A file of `size` bytes that begins with `header` and is sparse after it: quick to make,
// and its copy is told apart from another by its first bytes.
void sparse_file(const fs::path& path, std::uint64_t size, const std::string& header) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::write(fd, header.data(), header.size()), static_cast<ssize_t>(header.size()));
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
  ::close(fd);
}

std::string header_of(const fs::path& path, std::size_t length) {
  std::ifstream in(path, std::ios::binary);
  std::string out(length, '\0');
  in.read(out.data(), static_cast<std::streamsize>(length));
  out.resize(static_cast<std::size_t>(in.gcount()));
  return out;
}

// `folder` seen through a file system whose every read of 128 KiB waits a millisecond: a copy
// of 2 GiB from it takes about 16 s, long enough to watch it and cancel it at any point.
std::optional<SlowMount> slow_view(const fs::path& folder, std::string& why) {
  if (!vemo::testing::fuse_available(&why)) return std::nullopt;
  auto mount = SlowMount::start(folder, {.read_delay = 1ms});
  if (!mount) {
    why = mount.error();
    return std::nullopt;
  }
  return std::move(*mount);
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Goes to `folder` the way a user types it into the path bar.
void go_to(const FilesProcess& files, const fs::path& folder) {
  files.request({{"op", "key"}, {"key", "l"}, {"mods", {"primary"}}});
  files.request({{"op", "key"}, {"key", "a"}, {"mods", {"primary"}}});
  files.request({{"op", "text"}, {"text", folder.native()}});
  files.request({{"op", "key"}, {"key", "Enter"}});
}

void key(const FilesProcess& files, const char* name, json mods = json::array()) {
  files.request({{"op", "key"}, {"key", name}, {"mods", std::move(mods)}});
}

// A paste from the keyboard: its request comes back only when the paste has ended, so it is
// sent from a thread of its own while the test goes on asking.
class PasteInBackground {
 public:
  explicit PasteInBackground(const FilesProcess& files)
      : m_thread([&files, this] {
          m_reply = files.request({{"op", "key"}, {"key", "v"}, {"mods", {"primary"}}});
          m_done = true;
        }) {}
  ~PasteInBackground() { join(); }
  const json& join() {
    if (m_thread.joinable()) m_thread.join();
    return m_reply;
  }
  bool done() const { return m_done; }

 private:
  json m_reply;
  std::atomic<bool> m_done{false};
  std::thread m_thread;
};

// The first operation in the state once `done` holds for it (polled), or null.
template <class Done>
json operation_when(const FilesProcess& files, Done done, std::size_t index = 0) {
  for (int i = 0; i < 2000; ++i) {
    const json operations = files.state()["operations"];
    if (operations.is_array() && operations.size() > index && done(operations[index])) return operations[index];
    std::this_thread::sleep_for(5ms);
  }
  return nullptr;
}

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

// The accessible node with this id, once the window shows it (polled for a few seconds), or null.
json shown_node(const FilesProcess& files, const std::string& id) {
  const auto find = [&](const json& node, const auto& self) -> json {
    if (node.value("id", "") == id) return node;
    for (const auto& child : node.value("children", json::array()))
      if (json found = self(child, self); !found.is_null()) return found;
    return nullptr;
  };
  for (int i = 0; i < 300; ++i) {
    files.request({{"op", "frame"}});
    if (json found = find(files.request({{"op", "a11y"}})["tree"], find); !found.is_null()) return found;
    std::this_thread::sleep_for(10ms);
  }
  return nullptr;
}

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

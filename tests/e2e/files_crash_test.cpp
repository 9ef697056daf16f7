// The real program killed in the middle of a paste, and started again.

#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "files_process.hpp"
#include "operation_helpers.hpp"
#include "support/test_dir.hpp"

namespace vemo::e2e {
namespace {

constexpr int photo_count = 3000;

std::string photo(int i) { return std::string(8192, static_cast<char>('a' + i % 26)) + std::to_string(i); }

void make_photos(const fs::path& folder) {
  fs::create_directories(folder);
  for (int i = 0; i < photo_count; ++i) std::ofstream(folder / ("img" + std::to_string(i) + ".jpg")) << photo(i);
}

bool photos_complete(const fs::path& folder) {
  std::error_code error;
  if (std::distance(fs::directory_iterator(folder, error), fs::directory_iterator()) != photo_count || error) return false;
  for (int i = 0; i < photo_count; ++i) {
    std::ifstream in(folder / ("img" + std::to_string(i) + ".jpg"));
    if (std::string(std::istreambuf_iterator<char>(in), {}) != photo(i)) return false;
  }
  return true;
}

// Whether `folder` holds an entry whose name begins with `prefix` (and, when given, does not end with `suffix`).
bool holds(const fs::path& folder, std::string_view prefix, std::string_view not_suffix = {}) {
  std::error_code error;
  for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator(); it.increment(error)) {
    const std::string name = it->path().filename();
    if (name.starts_with(prefix) && (not_suffix.empty() || !name.ends_with(not_suffix))) return true;
  }
  return false;
}

// Cuts `photos` in `source`, goes to `destination` and pastes; the program is killed as soon
// as `moment` holds (checked every millisecond while the paste runs).
template <class Moment>
bool kill_during_paste(const TestDir& dir, const fs::path& source, const fs::path& destination, Moment moment) {
  FilesProcess files(dir, source);
  if (!files.started()) return false;
  files.request({{"op", "key"}, {"key", "Home"}});
  files.request({{"op", "key"}, {"key", "x"}, {"mods", {"primary"}}});
  files.request({{"op", "key"}, {"key", "l"}, {"mods", {"primary"}}});
  files.request({{"op", "text"}, {"text", destination.native()}});
  files.request({{"op", "key"}, {"key", "Enter"}});
  if (files.state()["location"] != destination.native()) return false;
  // The paste runs inside this request, which only comes back when it is over.
  std::thread paste([&] { files.request({{"op", "key"}, {"key", "v"}, {"mods", {"primary"}}}); });
  bool seen = false;
  for (int i = 0; i < 20000 && !seen; ++i) {
    seen = moment();
    if (!seen) std::this_thread::sleep_for(1ms);
  }
  files.kill_now();
  paste.join();
  return seen;
}

// Starts the program again at `folder` and lets its re-reads run until `done` holds.
template <class Done>
void list_again(const TestDir& dir, const fs::path& folder, Done done) {
  FilesProcess files(dir, folder);
  ASSERT_TRUE(files.started());
  for (int i = 0; i < 200 && !done(); ++i) {
    files.request({{"op", "frame"}});
    std::this_thread::sleep_for(25ms);
  }
}

TEST(FilesCrash, AMoveKilledAfterItsOriginalWasSetAsideEndsCompleteAtTheDestination) {
  TestDir dir;
  TestDir shm(Place::Shm);
  fs::create_directories(dir / "source");
  make_photos(dir / "source" / "photos");
  ASSERT_TRUE(kill_during_paste(dir, dir / "source", shm.path(),
                                [&] { return holds(dir / "source", ".vemo-transfer-source-", ".intent"); }));
  // Listing the folder the photos came from finishes the move.
  list_again(dir, dir / "source", [&] { return !holds(dir / "source", ".vemo-transfer-"); });
  EXPECT_TRUE(names_in(dir / "source").empty());
  EXPECT_EQ(names_in(shm.path()), std::vector<std::string>{"photos"});
  EXPECT_TRUE(photos_complete(shm / "photos"));
}

TEST(FilesCrash, AMoveKilledWhileCopyingLeavesTheOriginalAndNoPartialCopy) {
  TestDir dir;
  TestDir shm(Place::Shm);
  fs::create_directories(dir / "source");
  make_photos(dir / "source" / "photos");
  ASSERT_TRUE(kill_during_paste(dir, dir / "source", shm.path(), [&] {
    // Some of the photos are in the staging folder's copy, not all.
    std::error_code error;
    for (auto it = fs::directory_iterator(shm.path(), error); !error && it != fs::directory_iterator(); ++it)
      if (it->path().filename().native().starts_with(".vemo-transfer-")) {
        const auto copied = std::distance(fs::directory_iterator(it->path() / "payload", error), fs::directory_iterator());
        return !error && copied > 10;
      }
    return false;
  }));
  list_again(dir, shm.path(), [&] { return !holds(shm.path(), ".vemo-transfer-"); });
  EXPECT_TRUE(names_in(shm.path()).empty());
  EXPECT_EQ(names_in(dir / "source"), std::vector<std::string>{"photos"});
  EXPECT_TRUE(photos_complete(dir / "source" / "photos"));
}

}  // namespace
}  // namespace vemo::e2e

#include "fileops/transfer_progress.hpp"

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fault_helpers.hpp"
#include "fileops/names.hpp"
#include "fileops/transfer.hpp"
#include "support/test_dir.hpp"

namespace vemo::fileops {
namespace {
namespace fs = std::filesystem;
using namespace test;

// Content that differs from chunk to chunk, so a copy that skipped or repeated one shows.
std::string pattern(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i / 4093 + i) % 26);
  return text;
}

const std::string big = pattern((std::size_t{5} << 19) + 7);  // two and a half chunks and a bit

struct Counted {
  const char* what;
  std::vector<testing::Item> items;  // the source is the first item
  Place from, to;
  TransferMode mode;
  std::uint64_t items_expected, bytes_expected;
};

TEST(TransferProgress, CompletedTransfersReportWhatWasCounted) {
  const std::vector<Counted> cases = {
      {"file", {testing::file("doc", "hello")}, Place::Tmp, Place::Tmp, TransferMode::Copy, 1, 5},
      {"tree",
       {testing::folder("tree"), testing::file("tree/a", "abc"), testing::folder("tree/sub"),
        testing::file("tree/sub/big", big), testing::folder("tree/empty")},
       Place::Tmp, Place::Tmp, TransferMode::Copy, 5, 3 + big.size()},
      // Neither link is followed: each is one item without bytes.
      {"tree with links",
       {testing::folder("tree"), testing::file("tree/a", "abc"), testing::symlink("tree/to-a", "a"),
        testing::symlink("tree/to-root", "/")},
       Place::Tmp, Place::Tmp, TransferMode::Copy, 4, 3},
      {"move by rename",
       {testing::folder("tree"), testing::file("tree/a", "abc"), testing::symlink("tree/to-root", "/")},
       Place::Tmp, Place::Tmp, TransferMode::Move, 3, 3},
      {"move across file systems",
       {testing::folder("tree"), testing::file("tree/big", big), testing::symlink("tree/link", "big")},
       Place::Tmp, Place::Shm, TransferMode::Move, 3, big.size()},
  };
  for (const Counted& c : cases) {
    SCOPED_TRACE(c.what);
    TestDir source(c.from);
    for (const auto& item : c.items) source.add(item);
    TestDir target(c.to);
    const fs::path item = source / c.items.front().name;

    TransferProgress progress;
    count_totals(item, progress);
    const auto totals = progress.snapshot();
    EXPECT_EQ(totals.items_total, c.items_expected);
    EXPECT_EQ(totals.bytes_total, c.bytes_expected);
    EXPECT_EQ(totals.items_done, 0u);

    const fs::path done = transfer(item, target.path(), c.mode, &progress).value();
    const auto after = progress.snapshot();
    EXPECT_EQ(after.items_done, after.items_total);
    EXPECT_EQ(after.bytes_done, after.bytes_total);
    EXPECT_EQ(after.items_total, c.items_expected);  // the transfer adds to done only
    EXPECT_FALSE(after.current.empty());
    EXPECT_EQ(names_in(target.path()), std::vector<std::string>{done.filename()});
    EXPECT_EQ(fs::exists(fs::symlink_status(item)), c.mode == TransferMode::Copy);
  }
}

// What is left after a cancelled transfer: nothing in the destination, the source unchanged.
void expect_nothing_happened(const TestDir& target, const fs::path& source, const std::string& content) {
  EXPECT_TRUE(names_in(target.path()).empty());  // no published item, no staging folder
  EXPECT_EQ(read_text(source), content);
}

struct Stopped {
  const char* what;
  Place to;
  TransferMode mode;
  std::uint64_t cancel_at_bytes;  // 0: cancel once the first item is announced
};

TEST(TransferProgress, CancelDuringTheCopyLeavesNothingBehind) {
  // Both byte paths: copy_file_range on one file system, reads and writes across two.
  const std::vector<Stopped> cases = {
      {"copy, first chunk", Place::Tmp, TransferMode::Copy, 1},
      {"copy, last chunk", Place::Tmp, TransferMode::Copy, big.size()},
      {"move across file systems, first chunk", Place::Shm, TransferMode::Move, 1},
      {"copy, before the first byte", Place::Shm, TransferMode::Copy, 0},
  };
  for (const Stopped& c : cases) {
    SCOPED_TRACE(c.what);
    TestDir source{testing::folder("tree"), testing::file("tree/a", "abc"), testing::file("tree/big", big)};
    TestDir target(c.to);
    // Cancels from inside the worker at a chosen point, so the stop lands there every run.
    TransferProgress* watched = nullptr;
    TransferProgress progress([&] {
      if (!watched || watched->cancelled()) return;
      const auto now = watched->snapshot();
      if (c.cancel_at_bytes == 0 ? !now.current.empty() : now.bytes_done >= c.cancel_at_bytes) watched->cancel();
    });
    count_totals(source / "tree", progress);
    watched = &progress;

    auto result = transfer(source / "tree", target.path(), c.mode, &progress);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "cancelled");
    EXPECT_TRUE(progress.cancelled());
    expect_nothing_happened(target, source / "tree" / "big", big);
    EXPECT_EQ(read_text(source / "tree" / "a"), "abc");
  }
}

TEST(TransferProgress, CancelFromAnotherThreadStopsTheCopyWithinAChunk) {
  TestDir source{testing::file("big", big)};
  TestDir target(Place::Shm);
  std::promise<void> copying, cancel_sent;
  auto sent = cancel_sent.get_future();
  std::atomic<bool> first{true};
  std::uint64_t held_at = 0;
  TransferProgress* watched = nullptr;
  // The worker holds still after its first chunk until the interface thread has cancelled, so
  // the cancel arrives mid-file every run.
  TransferProgress progress([&] {
    if (!watched) return;
    const std::uint64_t bytes = watched->snapshot().bytes_done;
    if (bytes == 0 || !first.exchange(false)) return;
    held_at = bytes;
    copying.set_value();
    sent.wait();
  });
  count_totals(source / "big", progress);
  watched = &progress;

  auto worker = std::async(std::launch::async,
                           [&] { return transfer(source / "big", target.path(), TransferMode::Move, &progress); });
  copying.get_future().wait();
  progress.cancel();
  cancel_sent.set_value();
  auto result = worker.get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "cancelled");
  EXPECT_EQ(progress.snapshot().bytes_done, held_at);  // not one chunk more
  EXPECT_LT(held_at, big.size());
  expect_nothing_happened(target, source / "big", big);
}

TEST(TransferProgress, CancelBeforeTheStartDoesNothing) {
  for (const TransferMode mode : {TransferMode::Copy, TransferMode::Move}) {
    TestDir source{testing::folder("tree"), testing::file("tree/a", "abc")};
    TestDir target;  // the same file system: a move would be a rename
    TransferProgress progress;
    progress.cancel();
    count_totals(source / "tree", progress);
    auto result = transfer(source / "tree", target.path(), mode, &progress);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "cancelled");
    const auto after = progress.snapshot();
    EXPECT_EQ(after.items_total, 0u);  // counting stops at once too
    EXPECT_EQ(after.items_done, 0u);
    expect_nothing_happened(target, source / "tree" / "a", "abc");
  }
}

TEST(TransferProgress, CountsWhatCanBeSeenAndNothingForAMissingItem) {
  TestDir dir{testing::folder("tree"), testing::file("tree/a", "abc"), testing::folder("tree/closed"),
              testing::file("tree/closed/hidden", "12345")};
  TransferProgress progress;
  count_totals(dir / "absent", progress);
  count_totals(dir.path() / "", progress);  // a name a transfer refuses
  EXPECT_EQ(progress.snapshot().items_total, 0u);

  ::chmod((dir / "tree" / "closed").c_str(), 0);
  count_totals(dir / "tree", progress);
  const bool root = ::geteuid() == 0;  // root reads the closed folder anyway
  EXPECT_EQ(progress.snapshot().items_total, root ? 4u : 3u);
  EXPECT_EQ(progress.snapshot().bytes_total, root ? 8u : 3u);
}

}  // namespace
}  // namespace vemo::fileops

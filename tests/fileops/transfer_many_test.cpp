#include <sys/stat.h>

#include <functional>
#include <string>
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

// Every entry under `root` as "path type mode content", sorted: two trees that print the same
// hold the same names, kinds, permission bits, bytes and link targets.
std::vector<std::string> tree_of(const fs::path& root) {
  std::vector<std::string> lines;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    struct stat st {};
    EXPECT_EQ(::lstat(it->path().c_str(), &st), 0);
    std::string line = it->path().lexically_relative(root).native() + " " + std::to_string(st.st_mode & 07777);
    if (S_ISREG(st.st_mode)) line += " file " + read_text(it->path());
    else if (S_ISLNK(st.st_mode)) line += " link " + fs::read_symlink(it->path()).native();
    else if (S_ISDIR(st.st_mode)) line += " folder";
    else line += " other";
    lines.push_back(std::move(line));
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// A source tree and a destination with a name already taken; the same pair is built twice so
// that a loop of `transfer` and one `transfer_many` can be run side by side.
struct Pair {
  TestDir src{testing::file("a.txt", "A"),
              testing::file("taken.txt", "new"),
              testing::folder("one"),
              testing::file("one/same.txt", "1"),
              testing::folder("two"),
              testing::file("two/same.txt", "2"),
              testing::folder("three"),
              testing::file("three/same.txt", "3"),
              testing::folder("tree"),
              testing::file("tree/f", "F"),
              testing::folder("tree/ro"),
              testing::file("tree/ro/g", "G"),
              testing::symlink("tree/up", ".."),
              testing::symlink("link", "a.txt"),
              testing::folder("bad"),
              testing::file("bad/ok", "ok")};
  TestDir dst;

  explicit Pair(Place to) : dst(to) {
    dst.add(testing::file("taken.txt", "old"));
    dst.add(testing::file("same 3.txt", "the user's own"));  // a gap in the numbers
    ::chmod((src / "a.txt").c_str(), 0640);
    ::chmod((src / "tree" / "ro").c_str(), 0555);
    EXPECT_EQ(::mkfifo((src / "bad" / "pipe").c_str(), 0644), 0);
  }

  // Published items, failures of every kind, sources of one name around a number taken by
  // the user, an item whose name is taken and the same source twice, in an order where each
  // depends on the ones before.
  std::vector<fs::path> sources() const {
    return {src / "a.txt",     src / "taken.txt",         src / "missing",      src / "one" / "same.txt",
            src / "bad",       src / "two" / "same.txt",  src / "tree",         src / "three" / "same.txt",
            src / "link",      dst.path(),                dst / "taken.txt",    src.path() / "",
            src / "a.txt",     src / "one" / "same.txt"};
  }

  // `text` with the fixture's folders named in place of their paths.
  std::string neutral(std::string text) const {
    for (const auto& [path, label] : {std::pair{src.path().native(), "<src>"}, {dst.path().native(), "<dst>"}})
      for (std::size_t at; (at = text.find(path)) != std::string::npos;) text.replace(at, path.size(), label);
    return text;
  }
  std::string neutral(const ItemOutcome& outcome) const {
    return neutral(outcome.source.native()) + " -> " +
           (outcome.result ? neutral(outcome.result->native()) : "error: " + neutral(outcome.result.error()));
  }
};

struct Route {
  const char* what;
  TransferMode mode;
  Place to;
};

const std::vector<Route> routes = {
    {"copy", TransferMode::Copy, Place::Tmp},
    {"copy to another file system", TransferMode::Copy, Place::Shm},
    {"move by rename", TransferMode::Move, Place::Tmp},
    {"move to another file system", TransferMode::Move, Place::Shm},
};

TEST(TransferMany, GivesEachItemInOrderWhatTransferWouldGiveIt) {
  for (const Route& route : routes) {
    SCOPED_TRACE(route.what);
    Pair one_by_one(route.to), batch(route.to);
    TransferProgress loop_progress, batch_progress;
    std::vector<std::string> expected, got;
    for (const fs::path& source : one_by_one.sources())
      expected.push_back(
          one_by_one.neutral(ItemOutcome{source, transfer(source, one_by_one.dst.path(), route.mode, &loop_progress)}));
    for (const ItemOutcome& outcome : transfer_many(batch.sources(), batch.dst.path(), route.mode, &batch_progress))
      got.push_back(batch.neutral(outcome));

    EXPECT_EQ(got, expected);
    EXPECT_EQ(tree_of(batch.dst.path()), tree_of(one_by_one.dst.path()));  // no staging or partial copy left
    EXPECT_EQ(tree_of(batch.src.path()), tree_of(one_by_one.src.path()));
    const auto loop = loop_progress.snapshot(), many = batch_progress.snapshot();
    EXPECT_EQ(many.items_done, loop.items_done);
    EXPECT_EQ(many.bytes_done, loop.bytes_done);
    EXPECT_EQ(many.current, loop.current);
    // The sanity of the comparison itself: some items went through, some failed.
    EXPECT_GE(std::count_if(got.begin(), got.end(), [](const auto& s) { return s.find("error") == s.npos; }), 6);
    EXPECT_GE(std::count_if(got.begin(), got.end(), [](const auto& s) { return s.find("error") != s.npos; }), 3);
  }
}

TEST(TransferMany, ProgressOfACompletedBatchAddsUpToWhatWasCounted) {
  const std::string big((std::size_t{3} << 19) + 5, 'b');  // more than one chunk
  for (const Route& route : routes) {
    SCOPED_TRACE(route.what);
    TestDir src{testing::file("a", "abc"), testing::file("big", big), testing::folder("tree"),
                testing::file("tree/x", "xy"), testing::symlink("tree/link", "x")};
    TestDir dst(route.to);
    const std::vector<fs::path> sources = {src / "a", src / "big", src / "tree"};
    TransferProgress progress;
    for (const fs::path& source : sources) count_totals(source, progress);
    for (const ItemOutcome& outcome : transfer_many(sources, dst.path(), route.mode, &progress))
      EXPECT_TRUE(outcome.result) << outcome.result.error();
    const auto after = progress.snapshot();
    EXPECT_EQ(after.items_total, 5u);
    EXPECT_EQ(after.bytes_total, 5 + big.size());
    EXPECT_EQ(after.items_done, after.items_total);
    EXPECT_EQ(after.bytes_done, after.bytes_total);
  }
}

struct Cancelled {
  const char* what;
  TransferMode mode;
  Place to;
  std::function<bool(const TransferProgress::Snapshot&)> cancel_when;  // asked after every change
  std::size_t published;  // how many of the first items went through before the cancel
};

TEST(TransferMany, CancelStopsTheCurrentItemAndLeavesTheRestUntouched) {
  const std::string big((std::size_t{5} << 19) + 7, 'z');  // two and a half chunks
  const auto in_big = [&](const TransferProgress::Snapshot& s) { return s.current == "big" && s.bytes_done > 3; };
  const auto first_done = [](const TransferProgress::Snapshot& s) { return s.items_done >= 1; };
  const auto at_c = [](const TransferProgress::Snapshot& s) { return s.current == "c"; };
  const std::vector<Cancelled> cases = {
      {"copy, in the middle of the second item", TransferMode::Copy, Place::Tmp, in_big, 1},
      {"move to another file system, in the middle of the second item", TransferMode::Move, Place::Shm, in_big, 1},
      {"move by rename, after the first item", TransferMode::Move, Place::Tmp, first_done, 1},
      {"copy, as the third item is announced", TransferMode::Copy, Place::Shm, at_c, 2},
      {"copy, before anything", TransferMode::Copy, Place::Tmp, [](const auto&) { return true; }, 0},
  };
  for (const Cancelled& c : cases) {
    SCOPED_TRACE(c.what);
    TestDir src{testing::file("a", "abc"), testing::file("big", big), testing::file("c", "C"),
                testing::folder("tree"), testing::file("tree/x", "x")};
    TestDir dst(c.to);
    const std::vector<fs::path> sources = {src / "a", src / "big", src / "c", src / "tree"};
    TransferProgress* watched = nullptr;
    TransferProgress progress([&] {
      if (watched && !watched->cancelled() && c.cancel_when(watched->snapshot())) watched->cancel();
    });
    watched = &progress;
    if (c.published == 0) progress.cancel();

    const auto outcomes = transfer_many(sources, dst.path(), c.mode, &progress);
    ASSERT_EQ(outcomes.size(), sources.size());
    std::vector<std::string> published;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
      EXPECT_EQ(outcomes[i].source, sources[i]);
      if (i < c.published) {
        ASSERT_TRUE(outcomes[i].result) << outcomes[i].result.error();
        published.push_back(outcomes[i].result->filename());
      } else {
        EXPECT_EQ(outcomes[i].result, tl::unexpected(std::string("cancelled"))) << i;
      }
    }
    EXPECT_EQ(names_in(dst.path()), published);  // nothing half-written, no staging left
    EXPECT_EQ(read_text(src / "big"), big);       // the interrupted and later items stay where they were
    EXPECT_EQ(read_text(src / "c"), "C");
    EXPECT_EQ(read_text(src / "tree" / "x"), "x");
  }
}

}  // namespace
}  // namespace vemo::fileops

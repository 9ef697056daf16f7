/*
 * Tests TransfersFeature against a real temporary directory and a FakeHost that records statuses,
 * started operations, folder reloads and automation replies. Each test sets the shown folder,
 * listing and selection on the host, then sends messages through apply or calls paste, and checks
 * both the files on disk and what the host recorded. Copy and Cut fill the feature's clipboard
 * from the host selection. Paste, MoveToFolder and DropFiles transfer into a folder, numbering a
 * taken name instead of replacing it.
 */
#include "files_app/transfers/transfers_feature.hpp"


#include <gtest/gtest.h>

#include "files_app/fake_host.hpp"
#include "support/read_file.hpp"
#include "support/test_dir.hpp"

namespace vemo::app {
namespace {

namespace fs = std::filesystem;
using vemo::testing::file;
using vemo::testing::folder;
using vemo::testing::read_file;
using vemo::testing::TestDir;

class TransfersFeatureTest : public ::testing::Test {
 protected:
  // other/a.txt shares its name with work/a.txt, so transfers into other must number the name.
  TestDir dir{folder("work"), file("work/a.txt", "A"), file("work/b.txt", "B"), folder("work/sub"), folder("other"),
              file("other/a.txt", "theirs")};
  testing::FakeHost host;
  TransfersFeature feature{host};
  fs::path work = dir / "work";
  fs::path other = dir / "other";

  // Each test starts in work with nothing selected, so the first Copy has nothing to take.
  void SetUp() override { show(work, {work / "a.txt", work / "b.txt", work / "sub"}); }
  void show(const fs::path& folder, const std::vector<fs::path>& listed, std::vector<std::size_t> select = {}) {
    host.shown_location = folder;
    host.list(listed, std::move(select));
  }
};

TEST_F(TransfersFeatureTest, CopyThenPasteNumbersATakenNameAndNeverReplaces) {
  EXPECT_FALSE(feature.apply(msg::Copy{}));  // nothing selected
  EXPECT_FALSE(feature.apply(msg::Paste{}));  // nothing to paste
  EXPECT_TRUE(host.statuses.empty());
  EXPECT_TRUE(host.operations.empty());

  // Selects the first listed entry, work/a.txt.
  host.selected.assign({0}, std::nullopt);
  EXPECT_TRUE(feature.apply(msg::Copy{}));
  EXPECT_EQ(host.status(), "Copied 1 item");
  show(other, {other / "a.txt"});
  EXPECT_TRUE(feature.apply(msg::Paste{}));
  // The second paste finds both a.txt and a 2.txt taken, so it writes a 3.txt, as the reload at
  // index 1 expects.
  EXPECT_TRUE(feature.apply(msg::Paste{}));
  EXPECT_EQ(host.operations, (std::vector<OperationKind>{OperationKind::Copy, OperationKind::Copy}));
  EXPECT_EQ(host.status(), "Pasted 1 item");
  EXPECT_EQ(read_file(other / "a.txt"), "theirs");
  EXPECT_EQ(read_file(other / "a 2.txt"), "A");
  EXPECT_EQ(read_file(work / "a.txt"), "A");
  // Each paste reloads the folder it went into with what it made selected.
  ASSERT_EQ(host.reloads.size(), 2u);
  EXPECT_EQ(host.reloads[1].folders, std::vector<fs::path>{other});
  EXPECT_EQ(host.reloads[1].select, std::vector<fs::path>{other / "a 3.txt"});
  // A copy stays on the clipboard as it was.
  EXPECT_EQ(feature.clipboard().paths, std::vector<fs::path>{work / "a.txt"});
  EXPECT_FALSE(feature.clipboard().cut);
  EXPECT_TRUE(host.replies.empty());
}

TEST_F(TransfersFeatureTest, ACutKeepsOnlyWhatFailedToMoveOnTheClipboard) {
  // The listing still shows an item that has gone since it was read.
  show(work, {work / "a.txt", work / "gone.txt", work / "b.txt"}, {0, 1});
  EXPECT_TRUE(feature.apply(msg::Cut{}));
  EXPECT_EQ(host.status(), "Cut 2 items");
  EXPECT_TRUE(feature.clipboard().cut);

  show(work / "sub", {});
  // paste returns the id of the operation it started; the first operation in this feature gets 1.
  const std::uint64_t id = feature.paste();
  EXPECT_EQ(id, 1u);
  EXPECT_EQ(host.operations, std::vector<OperationKind>{OperationKind::Move});
  // The status counts what moved and adds the number that failed in parentheses.
  EXPECT_EQ(host.status(), "Pasted 1 (1 failed)");
  EXPECT_TRUE(fs::exists(work / "sub" / "a.txt"));
  EXPECT_FALSE(fs::exists(work / "a.txt"));
  // Only the failed path stays on the clipboard, still marked as cut, so it can be pasted again.
  EXPECT_EQ(feature.clipboard().paths, std::vector<fs::path>{work / "gone.txt"});
  EXPECT_TRUE(feature.clipboard().cut);
  // Automation that started it hears which item failed.
  ASSERT_EQ(host.replies.size(), 1u);
  ASSERT_FALSE(host.replies[0]);
  // The error names the failed path after the paste failed prefix; the system reason after the
  // final colon is not checked.
  EXPECT_TRUE(host.replies[0].error().starts_with("paste failed: " + (work / "gone.txt").native() + ": "))
      << host.replies[0].error();

  // A new cut replaces what was left; once everything moved, the clipboard is empty.
  show(work, {work / "b.txt"}, {0});
  feature.apply(msg::Cut{});
  show(other, {other / "a.txt"});
  feature.apply(msg::Paste{});
  EXPECT_EQ(host.status(), "Pasted 1 item");
  EXPECT_TRUE(fs::exists(other / "b.txt"));
  // After every item moved, the clipboard is empty, so the next Paste returns false.
  EXPECT_TRUE(feature.clipboard().empty());
  EXPECT_FALSE(feature.apply(msg::Paste{}));
}

TEST_F(TransfersFeatureTest, MovesAndDropsWithNothingToDoStartNoOperation) {
  struct Case {
    const char* name;
    Message message;
    bool trash;
    bool applied;
    std::string status;  // empty: none
  };
  // A drop with no target goes into the shown folder, work. Moves whose source already sits in the
  // target, or that put a folder into itself, are applied with the status Nothing to move.
  // Relative or empty paths, and any drop while the Trash is shown, are refused with no status.
  const Case cases[] = {
      {"an item into the folder it is in", msg::MoveToFolder{{work / "a.txt"}, work}, false, true, "Nothing to move"},
      {"a folder into itself", msg::MoveToFolder{{work / "sub"}, work / "sub"}, false, true, "Nothing to move"},
      {"a dropped move of what is there already", msg::DropFiles{{work / "a.txt"}, std::nullopt, true}, false, true,
       "Nothing to move"},
      {"a dropped folder into itself", msg::DropFiles{{work / "sub"}, work / "sub", true}, false, true,
       "Nothing to move"},
      {"a drop of relative or empty paths", msg::DropFiles{{"a.txt", ""}, std::nullopt, false}, false, false, ""},
      {"a drop on the Trash", msg::DropFiles{{other / "a.txt"}, std::nullopt, false}, true, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host.statuses.clear();
    host.shown_trash = c.trash;
    // Message alternatives that have no apply overload count as not applied; every case here has
    // one.
    EXPECT_EQ(std::visit([&](const auto& m) {
      if constexpr (requires { feature.apply(m); }) return feature.apply(m);
      else return false;
    }, c.message), c.applied);
    EXPECT_EQ(host.status(), c.status);
    // None of these cases may start an operation, including those that report a status.
    EXPECT_TRUE(host.operations.empty());
  }
}

TEST_F(TransfersFeatureTest, MoveToFolderAndDropsTransferWhatIsLeft) {
  // The missing source fails on its own while the other two still move, giving Moved 2 and 1
  // failed.
  EXPECT_TRUE(feature.apply(msg::MoveToFolder{{work / "a.txt", work / "missing", work / "sub"}, other}));
  EXPECT_EQ(host.status(), "Moved 2 to “other” (1 failed)");
  EXPECT_EQ(read_file(other / "a.txt"), "theirs");  // never replaced: the name taken is numbered
  EXPECT_EQ(read_file(other / "a 2.txt"), "A");
  EXPECT_TRUE(fs::is_directory(other / "sub"));
  EXPECT_FALSE(fs::exists(work / "sub"));
  ASSERT_EQ(host.reloads.size(), 1u);
  // A move reloads both its source folder and its target folder.
  EXPECT_EQ(host.reloads[0].folders, (std::vector<fs::path>{work, other}));

  // A drop copies into the folder shown, unless it names one; with Shift it moves.
  EXPECT_TRUE(feature.apply(msg::DropFiles{{other / "a.txt"}, std::nullopt, false}));
  EXPECT_EQ(read_file(work / "a.txt"), "theirs");
  EXPECT_EQ(read_file(other / "a.txt"), "theirs");
  // The third field set to true makes this drop a move into the named folder.
  EXPECT_TRUE(feature.apply(msg::DropFiles{{work / "b.txt"}, other / "sub", true}));
  EXPECT_EQ(host.operations, (std::vector<OperationKind>{OperationKind::Move, OperationKind::Copy, OperationKind::Move}));
  EXPECT_FALSE(fs::exists(work / "b.txt"));
  EXPECT_EQ(read_file(other / "sub" / "b.txt"), "B");
  EXPECT_EQ(host.reloads.back().select, std::vector<fs::path>{other / "sub" / "b.txt"});
  // A drop is not a cut: the clipboard stays as it was.
  EXPECT_TRUE(feature.clipboard().empty());
}

}  // namespace
}  // namespace vemo::app

/*
 * Tests TrashFeature against a real temporary directory and a FakeHost. The feature is given a
 * data folder, and the tests expect trashed items under Trash/files inside it. Outside the Trash,
 * MoveToTrash moves the host selection there and keeps an undo record of the trashed paths, which
 * UndoTrash restores all at once. Inside the Trash, deleting opens a confirmation sheet, and
 * restoring or deleting permanently ends the undo. Each test sets the shown location, the trash
 * flag and the selection on the host, then checks the disk, statuses, operations, reloads and
 * sheets it recorded.
 */
#include "files_app/trash/trash_feature.hpp"

#include <algorithm>
#include <fstream>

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

// The undo record gives no fixed order, so both sides are sorted before comparing.
std::vector<fs::path> sorted(std::vector<fs::path> paths) {
  std::sort(paths.begin(), paths.end());
  return paths;
}

// The home Trash lies in the test's own data folder, on the same volume as the files it takes.
class TrashFeatureTest : public ::testing::Test {
 protected:
  TestDir dir{folder("work"), file("work/a.txt", "A"), file("work/b.txt", "B"), folder("work/sub"), folder("data")};
  testing::FakeHost host;
  // The data folder is the fixture's own, so trashed items stay on the same volume as work.
  TrashFeature feature{host, dir / "data"};
  fs::path work = dir / "work";
  // The place trashed items are expected to land, which undo records and Trash listings are
  // compared against.
  fs::path trash_files = dir / "data" / "Trash" / "files";

  void SetUp() override { show_work({}); }
  void show_work(std::vector<std::size_t> select) {
    host.shown_location = work;
    host.shown_trash = false;
    host.list({work / "a.txt", work / "b.txt", work / "sub"}, std::move(select));
  }
  // Shows the Trash listing `names` with the first one selected.
  void show_trash(const std::vector<std::string>& names) {
    host.shown_location = trash_files;
    host.shown_trash = true;
    std::vector<fs::path> paths;
    for (const auto& name : names) paths.push_back(trash_files / name);
    // Selection index 0 picks the first name given.
    host.list(paths, {0});
  }
};

TEST_F(TrashFeatureTest, TrashThenUndoBringsTheItemsBackSelected) {
  // SetUp selected nothing, so there is nothing to trash.
  EXPECT_FALSE(feature.apply(msg::MoveToTrash{}));  // nothing selected
  show_work({0, 1});
  EXPECT_TRUE(feature.apply(msg::MoveToTrash{}));
  EXPECT_EQ(host.operations, std::vector<OperationKind>{OperationKind::Trash});
  EXPECT_EQ(host.status(), "Moved 2 items to Trash");
  EXPECT_FALSE(fs::exists(work / "a.txt"));
  // The folder is read again with the cursor on the entry after those that went.
  ASSERT_EQ(host.reloads.size(), 1u);
  EXPECT_EQ(host.reloads[0].folders, std::vector<fs::path>{work});
  // With a.txt and b.txt gone, the cursor moves to the entry that followed them, sub.
  EXPECT_EQ(host.reloads[0].select, std::vector<fs::path>{work / "sub"});
  ASSERT_TRUE(feature.undo_record());
  EXPECT_EQ(sorted(*feature.undo_record()), (std::vector<fs::path>{trash_files / "a.txt", trash_files / "b.txt"}));

  EXPECT_TRUE(feature.apply(msg::UndoTrash{}));
  EXPECT_EQ(host.operations.back(), OperationKind::UndoTrash);
  EXPECT_EQ(host.status(), "Restored 2 items");
  EXPECT_EQ(read_file(work / "a.txt"), "A");
  EXPECT_EQ(read_file(work / "b.txt"), "B");
  // Undo selects the restored items in their old folder, and its reload also lists the Trash
  // folder first.
  EXPECT_EQ(sorted(host.reloads.back().select), (std::vector<fs::path>{work / "a.txt", work / "b.txt"}));
  EXPECT_EQ(host.reloads.back().folders.front(), trash_files);
  EXPECT_FALSE(feature.undo_record());

  // With no record, UndoTrash still returns true and reports the status, but starts no operation:
  // the count stays at 2.
  EXPECT_TRUE(feature.apply(msg::UndoTrash{}));  // nothing left to undo
  EXPECT_EQ(host.status(), "Undo is no longer available because Trash changed");
  EXPECT_EQ(host.operations.size(), 2u);
}

TEST_F(TrashFeatureTest, AFailureLeavesWhatWentBeforeItUndoable) {
  // The listing still shows an item that has gone since it was read.
  host.list({work / "a.txt", work / "gone.txt", work / "b.txt"}, {0, 1, 2});
  feature.apply(msg::MoveToTrash{});
  EXPECT_TRUE(host.status().starts_with("Delete failed: ")) << host.status();
  // Trashing stops at the first failure; only a.txt, which came before it, is in the undo record.
  EXPECT_TRUE(fs::exists(work / "b.txt")) << "nothing after the failure moves";
  ASSERT_EQ(host.reloads.size(), 1u);
  // After a failure, the reload selects nothing.
  EXPECT_TRUE(host.reloads[0].select.empty());
  ASSERT_TRUE(feature.undo_record());
  EXPECT_EQ(*feature.undo_record(), std::vector<fs::path>{trash_files / "a.txt"});

  feature.apply(msg::UndoTrash{});
  EXPECT_EQ(host.status(), "Restored 1 item");
  EXPECT_EQ(read_file(work / "a.txt"), "A");
}

TEST_F(TrashFeatureTest, UndoFailsWhileTheOriginalPlaceIsTakenAndEndsOnceTheTrashChanged) {
  show_work({0, 1});
  feature.apply(msg::MoveToTrash{});
  // Puts a new file at a.txt's original place so that restoring it must fail.
  std::ofstream(work / "a.txt") << "new";
  feature.apply(msg::UndoTrash{});
  EXPECT_TRUE(host.status().starts_with("Could not restore the trashed items: ")) << host.status();
  EXPECT_EQ(read_file(work / "a.txt"), "new");
  // Because restoring is all or nothing, b.txt stays in the Trash too, and the record is kept so
  // undo can be tried again.
  EXPECT_FALSE(fs::exists(work / "b.txt")) << "all or nothing comes back";
  ASSERT_TRUE(feature.undo_record()) << "kept for another try";

  // Removing an item from the Trash changes it, so the next undo drops the record and leaves the
  // new a.txt untouched.
  fs::remove(trash_files / "b.txt");
  feature.apply(msg::UndoTrash{});
  EXPECT_EQ(host.status(), "Undo is no longer available because Trash changed");
  EXPECT_FALSE(feature.undo_record());
  EXPECT_EQ(read_file(work / "a.txt"), "new");
}

TEST_F(TrashFeatureTest, InTheTrashDeletingAsksFirstAndRestoringEndsTheUndo) {
  show_work({0, 1});
  feature.apply(msg::MoveToTrash{});
  const std::size_t operations = host.operations.size();

  // Outside the Trash nothing is restored or deleted for good.
  show_work({2});
  EXPECT_FALSE(feature.apply(msg::RestoreFromTrash{}));
  EXPECT_FALSE(feature.apply(msg::RequestPermanentDelete{}));

  show_trash({"a.txt", "b.txt"});
  // Inside the Trash, MoveToTrash only opens a permanent-delete sheet for the selection (here the
  // first item); it starts no operation and keeps the undo record.
  EXPECT_TRUE(feature.apply(msg::MoveToTrash{}));  // asks; nothing moves
  EXPECT_EQ(host.operations.size(), operations);
  ASSERT_TRUE(host.sheet);
  EXPECT_EQ(host.sheet->content.title, "Permanently delete 1 item?");
  EXPECT_EQ(host.sheet->paths, std::vector<fs::path>{trash_files / "a.txt"});
  // The sheet also names the folder it was asked from.
  EXPECT_EQ(host.sheet->folder, trash_files);
  ASSERT_TRUE(feature.undo_record()) << "asking changes nothing";

  // Confirmed: what the sheet named goes for good, and there is no undo any more.
  EXPECT_TRUE(feature.apply(msg::DeletePermanently{host.sheet->paths}));
  EXPECT_EQ(host.operations.back(), OperationKind::Delete);
  EXPECT_EQ(host.status(), "Permanently deleted 1 item");
  EXPECT_FALSE(fs::exists(trash_files / "a.txt"));
  EXPECT_FALSE(feature.undo_record());
  // Deleting a path that has already gone reports it by its file name, without moving anything.
  feature.apply(msg::DeletePermanently{{trash_files / "a.txt"}});
  EXPECT_EQ(host.status(), "Delete failed: a.txt is no longer in the Trash");

  show_trash({"b.txt"});
  EXPECT_TRUE(feature.apply(msg::RestoreFromTrash{}));
  EXPECT_EQ(host.operations.back(), OperationKind::Restore);
  EXPECT_EQ(host.status(), "Restored 1 item");
  EXPECT_EQ(read_file(work / "b.txt"), "B");
  // Restoring reloads the Trash folder it came from.
  EXPECT_EQ(host.reloads.back().folders, std::vector<fs::path>{trash_files});
}

TEST_F(TrashFeatureTest, WithoutADataFolderEveryRequestSaysSoAndNothingMoves) {
  // Without a data folder, each request returns true and reports the same reason, or for undo the
  // Trash-changed text.
  TrashFeature without{host, std::nullopt};
  const std::string reason = "there is no data folder to hold the Trash";
  struct Case {
    Message message;
    bool in_trash;
    std::string status;
  };
  const Case cases[] = {
      {msg::MoveToTrash{}, false, "Delete failed: " + reason},
      {msg::UndoTrash{}, false, "Undo is no longer available because Trash changed"},
      {msg::RestoreFromTrash{}, true, "Restore failed: " + reason},
      {msg::DeletePermanently{{work / "a.txt"}}, true, "Delete failed: " + reason},
      {msg::EmptyTrash{}, true, "Empty Trash failed: " + reason},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    // Restore, permanent delete and empty only act while the Trash is shown, so those cases set
    // the flag.
    host.shown_trash = c.in_trash;
    host.selected.assign({0}, std::nullopt);
    EXPECT_TRUE(std::visit([&](const auto& m) {
      if constexpr (requires { without.apply(m); }) return without.apply(m);
      else return false;
    }, c.message));
    EXPECT_EQ(host.status(), c.status);
  }
  // No case started an operation, and the selected file is still in place.
  EXPECT_TRUE(host.operations.empty());
  EXPECT_TRUE(fs::exists(work / "a.txt"));
}

}  // namespace
}  // namespace vemo::app

/*
 * Drives the file explorer widget through its file operations: copy, cut and paste, moving into
 * folders, trashing and undoing, permanent deletion, emptying the Trash, restoring, renaming, and
 * creating folders and files from templates. Each test works on a FileExplorerWidget built over a
 * temporary tree. It acts through key and text events sent with an EventContext, through msg
 * updates, or through addressed actions run with invoke. It then checks the listing, the
 * selection, the status text, any sheet and the file system. The fixture makes the widget wait for
 * background work and keeps a clock that select moves forward. Tests that empty the Trash first
 * check that every trash holds only items from this test.
 */
#include <unistd.h>

#include <chrono>
#include <fstream>

#include <gtest/gtest.h>

#include "command/resources.hpp"
#include "fileops/fault_helpers.hpp"
#include "files_app/file_explorer.hpp"
#include "platform/trash/trash.hpp"
#include "platform/ui/clipboard.hpp"
#include "platform/ui/text_renderer.hpp"
#include "platform/ui/theme.hpp"
#include "support/test_dir.hpp"

namespace vemo::app {
namespace {

namespace fs = std::filesystem;
using vemo::testing::file;
using vemo::testing::folder;
using vemo::testing::TestDir;

// A window over a prepared tree whose data folder (and so home Trash) is inside the tree.
class FileOpsTest : public ::testing::Test {
 protected:
  // In the tree, work holds a.txt, b.txt and sub, other is an empty target, and data is the data
  // folder, so the home Trash is created at data/Trash inside the tree.
  TestDir dir{{folder("work"), file("work/a.txt", "A"), file("work/b.txt", "B"), folder("work/sub"),
               folder("other"), folder("data")}};
  // This clock value goes to the widget and into every event context; select moves it forward
  // between presses.
  vemo_ui::Instant now = vemo_ui::Clock::now();
  vemo_ui::Theme theme = vemo_ui::Theme::dark();
  vemo_ui::MemoryClipboard clipboard;
  // This member is declared after dir and now, so it is constructed after them and can read both.
  FileExplorerWidget app{AppEnvironment{.home = dir.path(), .config_dir = dir / "config", .data_dir = dir / "data"}, now};
  // Trashed items from the tree land in this folder, and the trash view is reached by navigating
  // to it.
  fs::path trash_files = dir / "data" / "Trash" / "files";

  void SetUp() override {
    // The widget waits for background work, so the checks after each step see that step's finished
    // result.
    app.set_wait_for_background(true);
    app.navigate(dir / "work");
  }

  // A fresh context is built for each event so it carries the current value of now; the viewport
  // is fixed at 1000 by 700.
  vemo_ui::EventContext context() { return {now, theme, vemo_ui::TextRenderer::shared(), clipboard, {1000, 700}}; }
  // `primary` sets the Control modifier, so key("c", true) is Control+C.
  void key(std::string name, bool primary = false, bool shift = false) {
    vemo_ui::Modifiers mods;
    mods.control = primary;
    mods.shift = shift;
    auto ctx = context();
    app.handle_event(vemo_ui::KeyEvent{std::move(name), mods}, ctx);
  }
  void type(std::string text) {
    auto ctx = context();
    app.handle_event(vemo_ui::TextInputEvent{std::move(text)}, ctx);
  }
  // The names come in listing order, and the tests expect folders first, e.g. "sub" before "a
  // 2.txt".
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : app.entries()) out.push_back(e.name);
    return out;
  }
  // Selects `count` rows from the one named `first` on, as Shift+Down does.
  void select(const std::string& first, std::size_t count = 1) {
    const auto& entries = app.entries();
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.name == first; });
    ASSERT_NE(it, entries.end()) << first;
    // PressRow takes the row index, so the name is first turned into its position in entries.
    app.update(msg::PressRow{static_cast<std::size_t>(it - entries.begin())});
    now += std::chrono::seconds(1);  // no double click
    // Each MoveCursor Next with extend set adds the following row, so select("a.txt", 2) selects
    // a.txt and b.txt.
    for (std::size_t i = 1; i < count; ++i) app.update(msg::MoveCursor{CursorMove::Next, true});
  }
  // Folder-level actions such as paste, new-folder and empty-trash are invoked at this address;
  // per-item actions use entry_address.
  std::string folder_address() const { return command::folder_address(app.location().native()); }
  std::string entry_address(const std::string& name) const {
    return command::entry_address((app.location() / name).native());
  }
  std::string status() const { return app.status_text().value_or("<none>"); }

  // Emptying the Trash empties the trashes of every volume: a test may only do it when they
  // hold nothing but what the test put there (`also` names a further folder of the test's).
  bool trashes_hold_only_ours(const std::optional<fs::path>& also = std::nullopt) const {
    // An item counts as ours if its trashed file lies inside the tree, or if `also` is given and
    // its original path lies inside that folder.
    const auto items = trash::Trash(dir / "data" / "Trash", ::getuid()).list().value();
    return std::all_of(items.begin(), items.end(), [&](const trash::TrashedItem& item) {
      return item.file.native().starts_with(dir.path().native()) ||
             (also && item.original_path.native().starts_with(also->native()));
    });
  }
};

// Pasting a copy into its own folder twice makes "a 2.txt" and then "a 3.txt" and leaves the
// clipboard as it was. Pasting a cut item into its own folder fails and keeps it on the clipboard.
// Pasting it elsewhere empties the clipboard.
TEST_F(FileOpsTest, CopyAndCutThenPasteFromTheKeyboard) {
  select("a.txt");
  key("c", true);
  EXPECT_EQ(status(), "Copied 1 item");
  key("v", true);  // into its own folder: a numbered copy, the clipboard unchanged
  key("v", true);
  EXPECT_EQ(names(), (std::vector<std::string>{"sub", "a 2.txt", "a 3.txt", "a.txt", "b.txt"}));
  EXPECT_EQ(status(), "Pasted 1 item");
  EXPECT_EQ(app.clipboard().paths, std::vector<fs::path>{dir / "work" / "a.txt"});

  select("b.txt");
  key("x", true);
  EXPECT_EQ(status(), "Cut 1 item");
  key("v", true);  // cut into its own folder fails and stays on the clipboard
  EXPECT_EQ(status(), "Pasted 0 (1 failed)");
  // The error from invoke names the source path and the reason the paste was refused.
  EXPECT_EQ(app.invoke(folder_address(), "paste", actions::ActionKind::Effect, {}).error(),
            "paste failed: " + (dir / "work" / "b.txt").native() + ": the item is already in this folder");
  app.navigate(dir / "other");
  key("v", true);
  EXPECT_EQ(status(), "Pasted 1 item");
  EXPECT_EQ(names(), std::vector<std::string>{"b.txt"});
  EXPECT_TRUE(app.clipboard().empty());
  EXPECT_EQ(app.invoke(folder_address(), "paste", actions::ActionKind::Effect, {}).error(),
            "Copy or cut files before pasting");
}

TEST_F(FileOpsTest, WhatAnOperationMadeIsSelectedAndTheCursorGoesOnAfterTheTrash) {
  const auto selected_names = [&] {
    std::vector<std::string> out;
    for (const std::size_t i : app.selection().selected()) out.push_back(app.entries().at(i).name);
    return out;
  };
  // This needs a cursor; value() throws if there is none.
  const auto cursor_name = [&] { return app.entries().at(app.selection().cursor().value()).name; };
  // After copying two items and pasting them into other, the pasted items are selected and the
  // cursor is on the first of them.
  select("a.txt", 2);
  key("c", true);
  app.navigate(dir / "other");
  key("v", true);
  EXPECT_EQ(selected_names(), (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(cursor_name(), "a.txt");

  app.navigate(dir / "work");
  select("a.txt");
  // F2 starts renaming. Typing "c" replaces the name before its extension, so Enter renames a.txt
  // to c.txt and selects it.
  key("F2");
  type("c");
  key("Enter");
  EXPECT_EQ(selected_names(), std::vector<std::string>{"c.txt"});

  // names: sub, b.txt, c.txt
  select("b.txt");
  // Trashing b.txt moves the selection to the next entry. Trashing the last entry then falls back
  // to the one before it, and Control+Z restores and selects the item it brought back.
  key("Delete");
  EXPECT_EQ(selected_names(), std::vector<std::string>{"c.txt"}) << "the next entry";
  select("c.txt");
  key("Delete");
  EXPECT_EQ(cursor_name(), "sub") << "at the end, the one before";
  key("z", true);
  EXPECT_EQ(selected_names(), std::vector<std::string>{"c.txt"}) << "what came back";
}

TEST_F(FileOpsTest, MoveToFolderSkipsWhatIsAlreadyThereOrWouldGoIntoItself) {
  const auto work = dir / "work";
  // The update still returns true even though nothing moves: a.txt and sub are already in work.
  EXPECT_TRUE(app.update(msg::MoveToFolder{{work / "a.txt", work / "sub"}, work}));
  EXPECT_EQ(status(), "Nothing to move");
  // sub cannot move into itself and is skipped, missing fails, and only a.txt moves, giving 1
  // moved and 1 failed.
  app.update(msg::MoveToFolder{{work / "a.txt", work / "sub", work / "missing"}, work / "sub"});
  EXPECT_EQ(status(), "Moved 1 to “sub” (1 failed)");
  app.update(msg::MoveToFolder{{work / "b.txt"}, dir / "other"});
  EXPECT_EQ(status(), "Moved 1 item to “other”");
  EXPECT_EQ(names(), std::vector<std::string>{"sub"});
}

// The undo record holds the whole batch of two items. Restoring it clears the record, so a second
// Control+Z only reports that undo is gone.
TEST_F(FileOpsTest, TrashAndUndoTwoItemsThenUndoIsGone) {
  select("a.txt", 2);
  key("Delete");
  EXPECT_EQ(status(), "Moved 2 items to Trash");
  EXPECT_EQ(names(), std::vector<std::string>{"sub"});
  ASSERT_TRUE(app.undo_trash());
  EXPECT_EQ(app.undo_trash()->size(), 2u);
  key("z", true);
  EXPECT_EQ(status(), "Restored 2 items");
  EXPECT_EQ(names(), (std::vector<std::string>{"sub", "a.txt", "b.txt"}));
  EXPECT_FALSE(app.undo_trash());
  key("z", true);
  EXPECT_EQ(status(), "Undo is no longer available because Trash changed");
}

TEST_F(FileOpsTest, UndoAfterTheOriginalPlaceWasTakenFailsUntilItIsFree) {
  select("a.txt");
  EXPECT_TRUE(app.invoke(entry_address("a.txt"), "trash", actions::ActionKind::Effect, {}));
  // A new a.txt now takes the original place. The restore fails, but the record stays, and once
  // the place is free the restore returns the original content "A".
  std::ofstream(dir / "work" / "a.txt") << "new";
  app.update(msg::UndoTrash{});
  EXPECT_EQ(status().rfind("Could not restore the trashed items: ", 0), 0u) << status();
  ASSERT_TRUE(app.undo_trash());  // kept for another try
  fs::remove(dir / "work" / "a.txt");
  app.update(msg::UndoTrash{});
  EXPECT_EQ(status(), "Restored 1 item");
  std::ifstream in(dir / "work" / "a.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "A");
}

TEST_F(FileOpsTest, EmptyingTheTrashEndsUndoAndDeleteInsideTheTrashAsksFirst) {
  select("a.txt", 2);
  app.update(msg::MoveToTrash{});
  // The Trash location is derived from the data folder alone.
  app.navigate(*AppEnvironment{.data_dir = dir / "data"}.trash_location());
  EXPECT_EQ(names(), (std::vector<std::string>{"a.txt", "b.txt"}));

  select("a.txt");
  // Inside the Trash, Delete opens a confirmation sheet instead of trashing. Escape closes it, and
  // the sheet's confirm control performs the permanent deletion.
  key("Delete");  // asks; nothing moves
  ASSERT_TRUE(app.sheet());
  EXPECT_EQ(app.sheet()->content.title, "Permanently delete 1 item?");
  EXPECT_EQ(names(), (std::vector<std::string>{"a.txt", "b.txt"}));
  // Entries in the Trash publish no Move to Trash action.
  EXPECT_EQ(app.invoke(entry_address("a.txt"), "trash", actions::ActionKind::Effect, {}),
            actions::InvokeOutcome::NotHandled);
  key("Escape");
  EXPECT_FALSE(app.sheet());
  key("Delete");
  EXPECT_EQ(*app.invoke_control("files.sheet.confirm"), actions::InvokeOutcome::Handled);  // its button
  EXPECT_EQ(status(), "Permanently deleted 1 item");
  EXPECT_EQ(*app.invoke_control("files.sheet.confirm"), actions::InvokeOutcome::NotHandled);  // no sheet now
  EXPECT_EQ(names(), std::vector<std::string>{"b.txt"});
  EXPECT_FALSE(app.undo_trash());  // permanent deletion ends the undo

  // Emptying reaches the trashes of every volume, so the test stops here unless they hold only its
  // own items.
  if (!trashes_hold_only_ours()) GTEST_SKIP() << "the trashes of this machine hold items of their own";
  EXPECT_TRUE(app.invoke(folder_address(), "empty-trash", actions::ActionKind::Effect, {}));
  ASSERT_TRUE(app.sheet());
  EXPECT_EQ(app.sheet()->content.summary, "1 item will be removed from Trash.");
  app.update(msg::ConfirmSheet{});
  EXPECT_EQ(status(), "Emptied Trash (1)");
  EXPECT_TRUE(names().empty());
  // Confirming an empty on an already empty Trash only reports that fact.
  app.update(msg::RequestEmptyTrash{});
  app.update(msg::ConfirmSheet{});
  EXPECT_EQ(status(), "Trash is already empty");
  app.update(msg::UndoTrash{});
  EXPECT_EQ(status(), "Undo is no longer available because Trash changed");
}

TEST_F(FileOpsTest, RestoreFromTheTrashView) {
  select("b.txt");
  app.update(msg::MoveToTrash{});
  // Navigating to the Trash files folder opens the trash view, and restoring from there sends
  // b.txt back to work.
  app.navigate(trash_files);
  select("b.txt");
  EXPECT_TRUE(app.invoke(entry_address("b.txt"), "restore", actions::ActionKind::Effect, {}));
  EXPECT_EQ(status(), "Restored 1 item");
  EXPECT_TRUE(fs::exists(dir / "work" / "b.txt"));
  EXPECT_TRUE(names().empty());
}

TEST_F(FileOpsTest, TrashOnAnotherVolumeOffersNoUndo) {
  // The Shm place is another volume, so the item goes to that volume's trash and no undo record is
  // kept.
  TestDir shm(vemo::testing::Place::Shm, {file("far.txt", "F")});
  app.navigate(shm.path());
  select("far.txt");
  key("Delete");
  EXPECT_EQ(status(), "Moved 1 item to Trash");
  EXPECT_FALSE(app.undo_trash());
  // Clean the volume's trash again.
  trash::Trash trash(dir / "data" / "Trash", ::getuid());
  std::vector<trash::TrashedItem> mine;
  // The home Trash listing also includes items in other volumes' trashes; the filter on original
  // parent picks out the one this test made.
  const auto listed = trash.list().value();
  for (auto& item : listed)
    if (item.original_parent() == shm.path()) mine.push_back(item);
  // purge returns how many items it removed, and exactly the one trashed file is expected.
  EXPECT_EQ(trash.purge(mine).value(), 1u);
}

TEST_F(FileOpsTest, TheTrashViewShowsEveryTrashAndEmptyingRemovesWhatItShowed) {
  TestDir shm(vemo::testing::Place::Shm, {file("far.txt", "F")});
  app.navigate(shm.path());
  select("far.txt");
  key("Delete");  // into the trash of that volume
  app.navigate(dir / "work");
  select("a.txt");
  key("Delete");
  // An item whose information says nothing, and one without any.
  std::ofstream(trash_files / "junk") << "j";
  std::ofstream(dir / "data" / "Trash" / "info" / "junk.trashinfo") << "\x89PNG\x01";
  std::ofstream(trash_files / "stray") << "s";

  // far.txt sits in the shm volume's trash outside the tree, so its original folder is passed as
  // `also`.
  if (!trashes_hold_only_ours(shm.path())) GTEST_SKIP() << "the trashes of this machine hold items of their own";
  app.navigate(trash_files);
  // The view merges both trashes into one sorted listing, including the two items without usable
  // information.
  EXPECT_EQ(names(), (std::vector<std::string>{"a.txt", "far.txt", "junk", "stray"}));
  select("junk");
  EXPECT_TRUE(app.invoke(entry_address("junk"), "restore", actions::ActionKind::Effect, {}));
  // junk cannot be restored because its info names no original path.
  EXPECT_EQ(status(), "Restore failed: cannot restore junk: its trash information names no original location");

  // What the confirmation counts is what the view shows and what emptying removes.
  app.update(msg::RequestEmptyTrash{});
  ASSERT_TRUE(app.sheet());
  // The count covers all four items the view shows, including junk and stray.
  EXPECT_EQ(app.sheet()->content.summary, "All 4 items will be removed from Trash.");
  app.update(msg::ConfirmSheet{});
  EXPECT_EQ(status(), "Emptied Trash (4)");
  EXPECT_TRUE(names().empty());
  EXPECT_TRUE(fs::is_empty(trash_files));
  EXPECT_TRUE(fs::is_empty(dir / "data" / "Trash" / "info"));
  // The copy in the shm volume's trash is removed as well.
  EXPECT_FALSE(fs::exists("/dev/shm/.Trash-" + std::to_string(::getuid()) + "/files/far.txt"));
}

TEST_F(FileOpsTest, RestoreToAFolderOnAnotherFileSystemMovesTheItemBack) {
  TestDir far(vemo::testing::Place::Shm, {folder("docs")});
  fs::create_directories(trash_files / "tree");
  std::ofstream(trash_files / "tree" / "x") << "X";
  fs::create_directories(dir / "data" / "Trash" / "info");
  // This is a hand-written info file whose Path lies on the shm volume, so restoring must cross
  // file systems.
  std::ofstream(dir / "data" / "Trash" / "info" / "tree.trashinfo")
      << "[Trash Info]\nPath=" << (far / "docs" / "tree").native() << "\nDeletionDate=2026-12-01T10:00:00\n";
  app.navigate(trash_files);
  select("tree");
  EXPECT_TRUE(app.invoke(entry_address("tree"), "restore", actions::ActionKind::Effect, {}));
  EXPECT_EQ(status(), "Restored 1 item");
  std::ifstream restored(far / "docs" / "tree" / "x");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(restored), {}), "X");
  // After the restore, docs holds only tree.
  EXPECT_EQ(std::distance(fs::directory_iterator(far / "docs"), {}), 1);  // nothing private left beside it
  EXPECT_TRUE(names().empty());
  EXPECT_TRUE(fs::is_empty(trash_files));
}

TEST_F(FileOpsTest, PasteErrorsNameTheFolderThatRefused) {
  // The helper marks other immutable for its lifetime. ok() reports whether the file system
  // supports the flag.
  fileops::test::Immutable closed(dir / "other");
  if (!closed.ok()) GTEST_SKIP() << "the file system has no immutable flag";
  select("a.txt");
  key("c", true);
  app.navigate(dir / "other");
  // The message names both the source item and the destination folder, followed by the OS error
  // text.
  EXPECT_EQ(app.invoke(folder_address(), "paste", actions::ActionKind::Effect, {}).error(),
            "paste failed: " + (dir / "work" / "a.txt").native() + ": " + (dir / "other").native() +
                ": Operation not permitted (os error 1)");
}

TEST_F(FileOpsTest, NewFolderStartsRenamingAndTheRenameCommits) {
  // Control+Shift+N creates "New Folder" and starts renaming it.
  key("n", true, true);
  EXPECT_EQ(status(), "Created folder");
  key("N", true, true);  // while renaming, keys belong to the rename field
  EXPECT_EQ(names(), (std::vector<std::string>{"New Folder", "sub", "a.txt", "b.txt"}));
  // Escape ends the rename and keeps the name "New Folder". The next Control+Shift+N makes "New
  // Folder 2" and fills the rename field with that name.
  key("Escape");
  key("N", true, true);
  ASSERT_TRUE(app.renaming());
  EXPECT_EQ(app.entries()[app.renaming()->row].name, "New Folder 2");
  EXPECT_EQ(app.renaming()->text, "New Folder 2");
  type("Plans");  // replaces the selected text
  key("Enter");
  EXPECT_FALSE(app.renaming());
  EXPECT_EQ(status(), "Renamed");
  EXPECT_EQ(names(), (std::vector<std::string>{"New Folder", "Plans", "sub", "a.txt", "b.txt"}));
  // Row 1 is Plans, which sorts after "New Folder" and before sub.
  ASSERT_EQ(app.selection().selected(), std::vector<std::size_t>{1});  // the new folder, named
  EXPECT_EQ(app.selection().cursor(), 1u);

  select("a.txt");
  key("F2");
  type("b");  // replaces the name without its extension
  EXPECT_EQ(app.renaming()->text, "b.txt");
  key("Enter");
  // Renaming to a name already in the folder fails, and the status names the name that was taken.
  EXPECT_EQ(status(), "Rename failed: “b.txt” already exists");
  select("a.txt");
  key("F2");
  type("zzz");
  key("Escape");
  EXPECT_FALSE(app.renaming());
  app.update(msg::Refresh{});
  select("a.txt");
  key("F2");
  key("Enter");  // unchanged name: nothing happens, no message
  EXPECT_EQ(status(), "<none>");
  EXPECT_TRUE(fs::exists(dir / "work" / "a.txt"));
  key("F2");
  type("gone");
  app.update(msg::Up{});  // leaving the folder abandons the rename
  EXPECT_FALSE(app.renaming());
  EXPECT_TRUE(fs::exists(dir / "work" / "a.txt"));
}

TEST_F(FileOpsTest, RenameAndNewFolderRequests) {
  // The spaces around the name are trimmed, so the file becomes notes.txt.
  nlohmann::json args{{"name", " notes.txt "}};
  EXPECT_TRUE(app.invoke(entry_address("a.txt"), "rename", actions::ActionKind::Effect, args));
  EXPECT_TRUE(fs::exists(dir / "work" / "notes.txt"));
  // Without a name argument the rename is rejected as empty.
  EXPECT_EQ(app.invoke(entry_address("b.txt"), "rename", actions::ActionKind::Effect, {}).error(),
            "Name cannot be empty");
  EXPECT_TRUE(app.invoke(folder_address(), "new-folder", actions::ActionKind::Effect, {{"name", "Docs"}}));
  EXPECT_TRUE(fs::is_directory(dir / "work" / "Docs"));
  EXPECT_EQ(app.invoke(folder_address(), "new-folder", actions::ActionKind::Effect, {{"name", ""}}).error(),
            "Folder name cannot be empty");
}

TEST_F(FileOpsTest, NewFileFromATemplate) {
  fs::create_directories(dir / "Templates");
  std::ofstream(dir / "Templates" / "Report.odt") << "template";
  ::unsetenv("XDG_TEMPLATES_DIR");
  // The first request creates Report.odt in work and starts renaming it. Cancelling keeps the
  // file, so the second request makes Report 2.odt.
  app.update(msg::NewFromTemplate{dir / "Templates" / "Report.odt"});
  app.update(msg::CancelRename{});
  app.update(msg::NewFromTemplate{dir / "Templates" / "Report.odt"});
  EXPECT_EQ(status(), "Created file");
  ASSERT_TRUE(app.renaming());
  EXPECT_EQ(app.renaming()->path, dir / "work" / "Report 2.odt");
  // A template that does not exist gives the OS error in the status.
  app.update(msg::NewFromTemplate{dir / "Templates" / "Gone.odt"});
  EXPECT_EQ(status(), "New file failed: No such file or directory (os error 2)");

  // Each template is published as a resource whose "create" action makes the file.
  const auto resources = app.resources();
  // Templates appear among the resources with kind "files.template", titled "New " plus the
  // template's stem.
  const auto offered = std::find_if(resources.begin(), resources.end(), [](const auto& r) { return r.kind == "files.template"; });
  ASSERT_NE(offered, resources.end());
  EXPECT_EQ(offered->title, "New Report");
  // Report.odt and Report 2.odt already exist, so create makes Report 3.odt.
  EXPECT_TRUE(app.invoke(offered->address, "create", actions::ActionKind::Effect, {}));
  EXPECT_TRUE(fs::exists(dir / "work" / "Report 3.odt"));
  fs::remove(dir / "Templates" / "Report.odt");
  // Once the template file is gone, its address no longer resolves to a resource.
  EXPECT_EQ(app.invoke(offered->address, "create", actions::ActionKind::Effect, {}).error(),
            "no such resource: " + offered->address);
}

}  // namespace
}  // namespace vemo::app

/*
 * Tests list_directory and list_location on real temporary folders: each entry's name, path, kind,
 * size, modification time and MIME type come from the item itself, not from a link's target.
 * Errors come back as the system's message text, and equal listings compare equal. Projected
 * attributes are read only when asked for, and by list_location only under the roots named by
 * VEMO_WORKSPACE_ROOTS.
 */
#include "model/listing.hpp"

#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

#include "support/test_dir.hpp"

namespace vemo::model {
namespace {

using namespace vemo::testing;

// Returns a pointer into entries, valid only while that vector lives; null when the name is
// absent.
const FileEntry* find(const std::vector<FileEntry>& entries, const std::string& name) {
  for (const auto& e : entries)
    if (e.name == name) return &e;
  return nullptr;
}

TEST(ListDirectory, EmptyFolderIsAnEmptyList) {
  TestDir dir;
  const auto entries = list_directory(dir.path(), ReadProjections::No);
  ASSERT_TRUE(entries);
  EXPECT_TRUE(entries->empty());
}

// Seven items: a file, a folder, a link to it, a dangling link and three files whose names test
// extension handling.
TEST(ListDirectory, ReadsEachItemsOwnStatus) {
  TestDir dir({
      {.name = "notes.TXT", .content = "hello", .mtime = 1700000000},
      folder("sub"),
      symlink("to-sub", "sub"),
      symlink("dangling", "nowhere/at/all"),
      file("Makefile"),
      file("photo.tar.gz"),
      file(".profile"),
  });
  const auto entries = list_directory(dir.path(), ReadProjections::No);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 7u);

  const FileEntry* notes = find(*entries, "notes.TXT");
  ASSERT_TRUE(notes);
  EXPECT_EQ(notes->path, dir / "notes.TXT");
  EXPECT_FALSE(notes->is_dir);
  EXPECT_EQ(notes->size, 5u);
  EXPECT_EQ(notes->modified, (os::Timestamp{1700000000, 0}));
  EXPECT_EQ(notes->mime, "text/plain");

  EXPECT_TRUE(find(*entries, "sub")->is_dir);
  const FileEntry* link = find(*entries, "to-sub");
  EXPECT_FALSE(link->is_dir);
  EXPECT_EQ(link->size, 3u);  // the link's own size: its target text
  EXPECT_TRUE(link->link_to_folder);
  // A dangling link is still listed, its size being the 14 bytes of its target text.
  EXPECT_EQ(find(*entries, "dangling")->size, 14u);
  // Only a link whose target is a folder sets link_to_folder; a dangling link or a real folder
  // does not.
  for (const char* name : {"dangling", "sub", "Makefile"}) EXPECT_FALSE(find(*entries, name)->link_to_folder) << name;
  EXPECT_EQ(find(*entries, "Makefile")->mime, "application/octet-stream");
  EXPECT_EQ(find(*entries, "photo.tar.gz")->mime, "application/gzip");  // only the last extension
  EXPECT_EQ(find(*entries, ".profile")->mime, "application/octet-stream");
  EXPECT_EQ(find(*entries, "sub")->mime, "application/octet-stream");
  for (const auto& e : *entries) EXPECT_FALSE(e.sync || e.availability || e.record_id);
}

// The shown name is made valid text while the path keeps the raw bytes, so the file can still be
// opened through it.
TEST(ListDirectory, InvalidUtf8NameIsShownLossilyButThePathOpensTheFile) {
  TestDir dir({file("caf\xE9.txt", "raw")});
  const auto entries = list_directory(dir.path(), ReadProjections::No);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].name, "caf\xEF\xBF\xBD.txt");
  EXPECT_EQ((*entries)[0].path.filename(), "caf\xE9.txt");
  EXPECT_EQ((*entries)[0].size, 3u);
  EXPECT_TRUE(std::filesystem::exists((*entries)[0].path.fs()));
}

// The message is the system's text for the error followed by its number in parentheses.
TEST(ListDirectory, FolderThatCannotBeOpenedGivesTheSystemsErrorText) {
  TestDir dir({file("plain")});
  EXPECT_EQ(list_directory(dir / "missing", ReadProjections::No).error(),
            "No such file or directory (os error 2)");
  EXPECT_EQ(list_directory(dir / "plain", ReadProjections::No).error(), "Not a directory (os error 20)");
}

TEST(ListDirectory, EqualListingsCompareEqual) {
  TestDir dir(Place::Shm, {{.name = "a", .xattrs = {{"user.vemo.sync", "local"}}}, folder("b")});
  const auto first = list_directory(dir.path(), ReadProjections::Yes);
  const auto second = list_directory(dir.path(), ReadProjections::Yes);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, *second);
  // Changing one attribute makes a fresh listing differ from the earlier one.
  dir.set_xattr(dir / "a", "user.vemo.sync", "projected");
  EXPECT_NE(*first, *list_directory(dir.path(), ReadProjections::Yes));
}


// Both folders hold a file with the same sync attribute, but only the one under the configured
// root reports it.
TEST(ListLocation, ReadsRecordsOnlyInsideWorkspaceRoots) {
  TestDir root(Place::Shm, {folder("inside"), {.name = "inside/f", .xattrs = {{"user.vemo.sync", "local"}}}});
  TestDir outside(Place::Shm, {{.name = "f", .xattrs = {{"user.vemo.sync", "local"}}}});
  ScopedEnv roots("VEMO_WORKSPACE_ROOTS", root.path().native());

  const auto in = list_location(root / "inside");
  ASSERT_TRUE(in);
  EXPECT_EQ((*in)[0].sync, SyncState::Local);
  const auto out = list_location(outside.path());
  ASSERT_TRUE(out);
  EXPECT_FALSE((*out)[0].sync);
}

}  // namespace
}  // namespace vemo::model

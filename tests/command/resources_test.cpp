/*
 * Checks folder_resource, which builds the folder's resource, its actions and each action's
 * availability from FolderFacts. Also checks entry_resources, which builds one resource for each
 * of the first 128 entries. An entry's actions depend on whether the folder is the Trash.
 */
#include "command/resources.hpp"

#include "command/resource_id.hpp"

#include <algorithm>

#include <gtest/gtest.h>

namespace vemo::command {
namespace {

std::vector<std::string> ids(const actions::Resource& r) {
  std::vector<std::string> out;
  for (const auto& a : r.actions) out.push_back(a.id);
  return out;
}

// Returns a pointer into r, valid only while r lives, or nullptr when no action has that id.
const actions::ActionSpec* find(const actions::Resource& r, const std::string& id) {
  for (const auto& a : r.actions)
    if (a.id == id) return &a;
  return nullptr;
}

TEST(FolderResource, ActionsAndAvailability) {
  FolderFacts facts{.location = "/home/ada"};
  const auto plain = folder_resource(facts);
  EXPECT_EQ(plain.address, "files.folder:" + local_resource_id("/home/ada"));
  // One refresh plus the sixteen standard commands plus three more, with refresh first.
  EXPECT_EQ(plain.actions.size(), 1u + 16u + 3u);
  EXPECT_EQ(ids(plain).front(), "refresh");
  EXPECT_TRUE(find(plain, "add-favorite"));
  EXPECT_FALSE(find(plain, "empty-trash"));
  EXPECT_FALSE(find(plain, "undo-trash"));
  EXPECT_EQ(find(plain, "paste")->unavailable->code, "clipboard_empty");
  EXPECT_FALSE(find(plain, "refresh")->unavailable);
  EXPECT_EQ(find(plain, "new-folder")->parameters.at(0).default_value, "New Folder");

  // Flipping every fact changes the result. A missing location makes actions unavailable with a
  // text and a code, and a favorite swaps add-favorite for remove-favorite. The Trash and an undo
  // record add empty-trash and undo-trash, and a filled clipboard makes paste available.
  facts.location_exists = false;
  facts.location_is_dir = false;
  facts.is_favorite = true;
  facts.is_trash = true;
  facts.has_undo_record = true;
  facts.clipboard_empty = false;
  const auto trash = folder_resource(facts);
  EXPECT_EQ(find(trash, "refresh")->unavailable->text, "The current folder no longer exists");
  EXPECT_EQ(find(trash, "remove-favorite")->unavailable->code, "location_unavailable");
  EXPECT_FALSE(find(trash, "add-favorite"));
  EXPECT_TRUE(find(trash, "empty-trash"));
  EXPECT_TRUE(find(trash, "undo-trash"));
  EXPECT_FALSE(find(trash, "paste")->unavailable);
}

TEST(EntryResources, FirstHundredTwentyEightWithTheirActions) {
  std::vector<model::FileEntry> entries(200);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    entries[i].name = "f" + std::to_string(i);
    entries[i].path = "/d/" + entries[i].name;
  }
  // Only the second entry has an archive name, so only it gets extract.
  entries[1].name = "a.tar.gz";
  entries[1].path = "/d/a.tar.gz";
  // Of 200 entries, only 128 get resources.
  const auto resources = entry_resources(entries, false);
  ASSERT_EQ(resources.size(), 128u);
  EXPECT_EQ(resources[0].address, "files.entry:" + local_resource_id("/d/f0"));
  EXPECT_TRUE(find(resources[0], "rename"));
  EXPECT_TRUE(find(resources[0], "trash")->destructive);
  EXPECT_FALSE(find(resources[0], "extract"));
  EXPECT_TRUE(find(resources[1], "extract"));
  EXPECT_EQ(find(resources[0], "compress")->payload, (std::vector<std::string>{"compress", "/d/f0"}));
  EXPECT_EQ(find(resources[0], "open")->kind, actions::ActionKind::View);

  // In the Trash, restore and delete-permanently replace rename and trash. The purge payload
  // carries the path as compress does.
  const auto in_trash = entry_resources(entries, true);
  EXPECT_TRUE(find(in_trash[0], "restore"));
  EXPECT_EQ(find(in_trash[0], "delete-permanently")->payload, (std::vector<std::string>{"purge", "/d/f0"}));
  EXPECT_FALSE(find(in_trash[0], "rename"));
  EXPECT_FALSE(find(in_trash[0], "trash"));
  // Nothing is extracted into or compressed from the Trash.
  EXPECT_FALSE(find(in_trash[1], "extract"));
  EXPECT_FALSE(find(in_trash[0], "compress"));
}

}  // namespace
}  // namespace vemo::command

/*
 * Tests the favorites list: loading it from a file in the config folder, the defaults built from
 * home and the user folders, the labels, and add, remove, move and save. The fixture builds a
 * temporary tree with home, home/Documents, home/Music and an empty config folder, and gives
 * UserDirs only the home folder. write() replaces the favorites file with the given text.
 */
#include "favorites/favorites.hpp"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "support/test_dir.hpp"

namespace vemo::favorites {
namespace {

using vemo::testing::folder;
using vemo::testing::TestDir;
using vemo_ui::sysdirs::UserDirs;

// Reads the whole file as bytes; a missing file gives an empty string.
std::string read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::filesystem::path> paths(const std::vector<Favorite>& list) {
  std::vector<std::filesystem::path> out;
  for (const auto& f : list) out.push_back(f.path);
  return out;
}

class FavoritesTest : public ::testing::Test {
 protected:
  TestDir dir{{folder("home"), folder("home/Documents"), folder("home/Music"), folder("config")}};
  std::filesystem::path home = dir / "home";
  std::filesystem::path config = dir / "config";
  UserDirs dirs = UserDirs::from_config(home, std::nullopt);
  void write(const std::string& text) { std::ofstream(favorites_file(config), std::ios::binary) << text; }
};

TEST_F(FavoritesTest, FileRoundTripTrimsSkipsBlanksAndWritesNoFinalLineFeed) {
  // The text holds an empty line and a path padded with spaces; loading must skip the first and
  // trim the second.
  write("/data\n\n   " + (home / "Projects").native() + "  \n");
  auto list = load_favorites(config, home, dirs);
  EXPECT_EQ(paths(list), (std::vector<std::filesystem::path>{"/data", home / "Projects"}));
  EXPECT_EQ(list[1].label, "Projects");
  EXPECT_EQ(list[1].icon, 6);
  // Moving entry 0 to 1 swaps the two entries, so the saved file lists Projects first, joined by
  // one LF with no final one.
  ASSERT_TRUE(move_favorite(list, 0, 1));
  EXPECT_EQ(save_favorites(config, list), std::nullopt);
  EXPECT_EQ(read(favorites_file(config)), (home / "Projects").native() + "\n/data");
  // Saving creates the folder when it is missing.
  EXPECT_EQ(save_favorites(dir / "new/config", list), std::nullopt);
  EXPECT_EQ(read(dir / "new/config/favorites"), (home / "Projects").native() + "\n/data");
}

TEST_F(FavoritesTest, DefaultsWhenNothingUsableIsStored) {
  // The defaults are home, Documents and Music, in that order. They apply with no file, with a
  // whitespace-only file and with no config folder, while having no home gives an empty list.
  const std::vector<std::filesystem::path> defaults = {home, home / "Documents", home / "Music"};
  EXPECT_EQ(paths(load_favorites(config, home, dirs)), defaults);  // no file
  write(" \n\t\n\n");
  EXPECT_EQ(paths(load_favorites(config, home, dirs)), defaults);
  EXPECT_EQ(paths(load_favorites(std::nullopt, home, dirs)), defaults);
  EXPECT_TRUE(load_favorites(config, std::nullopt, dirs).empty());
  const auto list = load_favorites(config, home, dirs);
  EXPECT_EQ(list[0].label, "Home");
  EXPECT_TRUE(list[0].is_home);
  EXPECT_EQ(list[1].icon, 1);  // Documents
  EXPECT_EQ(list[2].icon, 4);  // Music
}

TEST_F(FavoritesTest, HomeInTheFileIsLabelledHome) {
  write((home / "Music").native() + "\n" + home.native());
  const auto list = load_favorites(config, home, dirs);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].label, "Music");
  EXPECT_EQ(list[1].label, "Home");
  EXPECT_TRUE(list[1].is_home);
}

TEST_F(FavoritesTest, AddRemoveAndMoveChangeOnlyWhatTheySay) {
  std::vector<Favorite> list = default_favorites(home, dirs);
  // Music is already among the defaults, so adding it again is refused.
  EXPECT_FALSE(add_favorite(list, home / "Music", home, dirs));
  EXPECT_TRUE(add_favorite(list, "/srv", home, dirs));
  EXPECT_EQ(list.back().label, "srv");
  EXPECT_TRUE(add_favorite(list, "/", home, dirs));
  EXPECT_EQ(list.back().label, "/");  // no final component: the whole path
  const auto before = list;
  // A move is refused onto the same index, to an index past the end, and from an index past the
  // end. The comparison with before confirms that the list stayed untouched.
  EXPECT_FALSE(move_favorite(list, 1, 1));
  EXPECT_FALSE(move_favorite(list, 1, list.size()));
  EXPECT_FALSE(move_favorite(list, list.size(), 0));
  EXPECT_EQ(list, before);
  // Moving the first entry (home) to the last position.
  EXPECT_TRUE(move_favorite(list, 0, list.size() - 1));
  EXPECT_EQ(list.back().path, home);
  EXPECT_TRUE(remove_favorite(list, "/srv"));
  // The second removal fails because the path is no longer in the list.
  EXPECT_FALSE(remove_favorite(list, "/srv"));
}

}  // namespace
}  // namespace vemo::favorites

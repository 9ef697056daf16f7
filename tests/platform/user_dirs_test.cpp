/*
 * Tests how the user's standard folders are found and recognised. from_config reads the text of a
 * user-dirs file against an optional home and falls back to default names when there is no file;
 * from_system finds both the home and the file itself. classify maps a path to a PlaceKind, and
 * content_places lists the folders that exist on disk in a fixed order.
 */
#include "platform/sysdirs/user_dirs.hpp"

#include <gtest/gtest.h>

#include "platform/sysdirs/home.hpp"
#include "support/test_dir.hpp"

namespace vemo_ui::sysdirs {
namespace {

using vemo::testing::folder;
using vemo::testing::TestDir;

TEST(UserDirs, ReadsTheUserDirsFileTheWayXdgWritesIt) {
  // Line by line: $HOME is replaced by the given home and absolute paths are kept. A folder equal
  // to home counts as switched off, and relative or unquoted values are dropped. Escaped quotes
  // inside a value are unescaped, and blanks around a line and non-ASCII names are accepted.
  const std::string config =
      "# This file is written by xdg-user-dirs-update\n"
      "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
      "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
      "XDG_DOCUMENTS_DIR=\"/data/docs\"\n"
      "XDG_MUSIC_DIR=\"$HOME\"\n"              // switched off
      "XDG_PICTURES_DIR=\"relative/pics\"\n"   // not a valid value
      "XDG_VIDEOS_DIR=$HOME/Videos\n"          // unquoted: not a valid line
      "XDG_TEMPLATES_DIR=\"$HOME/Vorlagen \\\"neu\\\"\"\n"
      "  XDG_PUBLICSHARE_DIR=\"$HOME/Öffentlich\"  \n";
  const UserDirs d = UserDirs::from_config("/home/u", config);
  EXPECT_EQ(d.desktop, std::filesystem::path("/home/u/Schreibtisch"));
  EXPECT_EQ(d.downloads, std::filesystem::path("/home/u/Downloads"));
  EXPECT_EQ(d.documents, std::filesystem::path("/data/docs"));
  EXPECT_EQ(d.music, std::nullopt);
  EXPECT_EQ(d.pictures, std::nullopt);
  EXPECT_EQ(d.videos, std::nullopt);
  EXPECT_EQ(d.templates, std::filesystem::path("/home/u/Vorlagen \"neu\""));
  EXPECT_EQ(d.public_share, std::filesystem::path("/home/u/Öffentlich"));

  // With no file, every folder gets its default name under home, such as Music.
  const UserDirs defaults = UserDirs::from_config("/home/u", std::nullopt);
  EXPECT_EQ(defaults.music, std::filesystem::path("/home/u/Music"));
  // Without a home, entries built on $HOME vanish while absolute ones stay.
  const UserDirs homeless = UserDirs::from_config(std::nullopt, config);
  EXPECT_EQ(homeless.desktop, std::nullopt);
  EXPECT_EQ(homeless.documents, std::filesystem::path("/data/docs"));
}

TEST(UserDirs, ClassifiesPathsWhoseKindOrdinalsAreStable) {
  UserDirs d = UserDirs::from_config("/home/u", std::nullopt);
  // The account home is kept apart from home, so each is classified separately.
  d.account_home = "/home/real";
  struct Case {
    const char* path;
    std::optional<PlaceKind> kind;
    int ordinal;
  };
  // A trailing slash and ".." segments are resolved before matching. Templates, and folders below
  // a known one, are not classified. The ordinals are pinned here from 0 to 7.
  const Case cases[] = {
      {"/home/u", PlaceKind::Home, 0},          {"/home/u/", PlaceKind::Home, 0},
      {"/home/u/Desktop", PlaceKind::Desktop, 1}, {"/home/u/Documents", PlaceKind::Documents, 2},
      {"/home/u/Downloads", PlaceKind::Downloads, 3}, {"/home/u/Music", PlaceKind::Music, 4},
      {"/home/u/x/../Pictures", PlaceKind::Pictures, 5}, {"/home/u/Videos", PlaceKind::Videos, 6},
      {"/home/real", PlaceKind::AccountHome, 7}, {"/home/u/Templates", std::nullopt, -1},
      {"/home/u/Documents/Work", std::nullopt, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify(d, c.path), c.kind) << c.path;
    if (c.kind) {
      EXPECT_EQ(static_cast<int>(*c.kind), c.ordinal);
    }
  }
}

TEST(UserDirs, ContentPlacesAreTheExistingFoldersInSidebarOrder) {
  // Music is a file, not a folder, so it is left out, and the result comes in Documents, Pictures,
  // Videos order whatever order the folders were made in.
  TestDir home({folder("Videos"), folder("Documents"), folder("Pictures"), vemo::testing::file("Music")});
  const UserDirs d = UserDirs::from_config(home.path(), std::nullopt);
  const auto places = content_places(d);
  ASSERT_EQ(places.size(), 3u);
  EXPECT_EQ(places[0].kind, PlaceKind::Documents);
  EXPECT_EQ(places[1].kind, PlaceKind::Pictures);
  EXPECT_EQ(places[2].kind, PlaceKind::Videos);
  EXPECT_EQ(places[0].label, "Documents");
  EXPECT_EQ(places[2].path, home.path() / "Videos");
}

TEST(UserDirs, FromSystemUsesTheHomeOverrideAndTheConfigFolder) {
  TestDir home({folder(".config"), vemo::testing::file(".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n")});
  set_user_home_override(home.path());
  // The variable is saved and cleared so the config folder falls back to home's .config. Both
  // overrides are restored before any check, so a failing expectation cannot leave them set for
  // other tests.
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  const std::string saved_value = saved ? saved : "";
  unsetenv("XDG_CONFIG_HOME");
  const UserDirs d = UserDirs::from_system();
  set_user_home_override(std::nullopt);
  if (saved) setenv("XDG_CONFIG_HOME", saved_value.c_str(), 1);
  EXPECT_EQ(d.home, home.path());
  EXPECT_EQ(d.documents, home.path() / "Docs");
  // Once the file exists, folders it does not name are absent rather than given defaults.
  EXPECT_EQ(d.downloads, std::nullopt) << "a present file lists what exists";
  EXPECT_EQ(classify(d, home.path()), PlaceKind::Home);
}

}  // namespace
}  // namespace vemo_ui::sysdirs

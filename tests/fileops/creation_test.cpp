/*
 * Checks folder creation, the templates folder and the files it offers, and renaming in
 * vemo::fileops against entries set up in a TestDir, including the error text for each refusal.
 */
#include "fileops/creation.hpp"

#include <sys/stat.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "fault_helpers.hpp"
#include "support/test_dir.hpp"

namespace vemo::fileops {
namespace {
namespace fs = std::filesystem;
using namespace test;

TEST(CreateFolder, NumbersTakenNamesAndReportsBadNames) {
  TestDir dir;
  EXPECT_EQ(create_folder(dir.path(), "New Folder").value(), dir / "New Folder");
  // Spaces around the name are trimmed, so it collides with the first folder and gets number 2.
  EXPECT_EQ(create_folder(dir.path(), " New Folder ").value(), dir / "New Folder 2");
  EXPECT_TRUE(fs::is_directory(dir / "New Folder 2"));
  EXPECT_EQ(create_folder(dir.path(), "  ").error(), "Folder name cannot be empty");
  // ".." is refused with the same message as a slash.
  EXPECT_EQ(create_folder(dir.path(), "..").error(), "Name cannot contain '/'");
  EXPECT_EQ(create_folder(dir / "missing", "x").error(), "No such file or directory (os error 2)");
}

TEST(Templates, FolderFromEnvironmentAndTheFilesOffered) {
  TestDir home{testing::folder("Templates"), testing::file("Templates/Report.odt"), testing::file("Templates/.letter"),
               testing::file("Templates/notes"), testing::folder("Templates/sub"),
               testing::symlink("Templates/link.txt", "notes")};
  ::unsetenv("XDG_TEMPLATES_DIR");
  // With the variable unset, the folder is Templates under the home. With no home there is none.
  EXPECT_EQ(templates_folder(home.path()), home / "Templates");
  EXPECT_EQ(templates_folder(std::nullopt), std::nullopt);
  ::setenv("XDG_TEMPLATES_DIR", "  ~/Tpl \t", 1);
  // Blanks around the value are trimmed, and ~ is kept as written, not expanded.
  EXPECT_EQ(templates_folder(home.path()), fs::path("~/Tpl"));
  ::setenv("XDG_TEMPLATES_DIR", "   ", 1);
  EXPECT_EQ(templates_folder(home.path()), home / "Templates");
  ::unsetenv("XDG_TEMPLATES_DIR");

  const auto list = template_list(home / "Templates");
  // The hidden file, the folder and the symbolic link are left out, and the rest come in byte
  // order.
  EXPECT_EQ(list, (std::vector<fs::path>{home / "Templates" / "Report.odt", home / "Templates" / "notes"}));
  // The label drops the extension and puts "New" in front.
  EXPECT_EQ(template_label(list[0]), "New Report");
  EXPECT_EQ(template_label(list[1]), "New notes");
  EXPECT_TRUE(template_list(home / "absent").empty());
}

TEST(RenameItem, RenamesWithoutEverReplacing) {
  TestDir dir{testing::file("readme", "r"), testing::file("README", "R"), testing::symlink("dangling", "nowhere"),
              testing::file("plain")};
  // Names that differ only in case are separate files here, and an exact match is refused. A
  // dangling link also counts as taken.
  EXPECT_EQ(rename_item(dir / "readme", "README").error(), "“README” already exists");
  EXPECT_EQ(rename_item(dir / "plain", "dangling").error(), "“dangling” already exists");
  EXPECT_EQ(rename_item(dir / "plain", "a/b").error(), "Name cannot contain '/'");
  EXPECT_EQ(rename_item(dir / "plain", "").error(), "Name cannot be empty");
  EXPECT_EQ(rename_item(fs::path("plain"), "x").error(), "No parent directory");
  // A name equal to the current one after trimming gives back the path unchanged.
  EXPECT_EQ(rename_item(dir / "plain", " plain ").value(), dir / "plain");
  EXPECT_EQ(rename_item(dir / "plain", "renamed").value(), dir / "renamed");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"README", "dangling", "readme", "renamed"}));

  // A hard link is another name of the same file, yet renaming onto it would drop a name.
  ASSERT_EQ(::link((dir / "renamed").c_str(), (dir / "second").c_str()), 0);
  EXPECT_EQ(rename_item(dir / "renamed", "second").error(), "“second” already exists");
}

}  // namespace
}  // namespace vemo::fileops

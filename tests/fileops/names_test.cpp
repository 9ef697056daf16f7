/*
 * Checks the name helpers against fixed cases and small trees built by TestDir. They cover
 * trimming typed names, numbering a taken name, choosing the first rename selection, finding a
 * free destination, renaming without replacing, removing without following links and making an
 * owner-only folder.
 */
#include "fileops/names.hpp"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "support/test_dir.hpp"

namespace vemo::fileops {
namespace {
namespace fs = std::filesystem;
using testing::TestDir;

TEST(ValidateName, TrimsAndRefusesWhatIsNotOneComponent) {
  struct Case {
    std::string typed;
    std::string expected;  // the name, or the error text
  };
  const Case cases[] = {
      {"  notes.txt \t", "notes.txt"},
      {"\u00a0\u2003report\u3000", "report"},  // Unicode blanks, not only ASCII
      {"...", "..."},
      {".hidden", ".hidden"},
      {"", "Name cannot be empty"},
      {" \u2003 ", "Name cannot be empty"},
      {"a/b", "Name cannot contain '/'"},
      {".", "Name cannot contain '/'"},
      {" .. ", "Name cannot contain '/'"},
  };
  for (const Case& c : cases) {
    auto result = validate_name(c.typed);
    // validate_name gives either the name or an error text, so one expected column covers both
    // outcomes; the streamed input names the case that failed.
    EXPECT_EQ(result ? *result : result.error(), c.expected) << c.typed;
  }
}

// Number 1 keeps the name as it is. A higher number goes before the last dot only, so
// "archive.tar.gz" with 3 gives "archive.tar 3.gz". A leading dot, as in ".bashrc", is not an
// extension, so the number goes at the end.
TEST(CandidateName, NumbersBeforeTheLastExtension) {
  EXPECT_EQ(candidate_name("report.pdf", 1), "report.pdf");
  EXPECT_EQ(candidate_name("report.pdf", 2), "report 2.pdf");
  EXPECT_EQ(candidate_name("archive.tar.gz", 3), "archive.tar 3.gz");
  EXPECT_EQ(candidate_name("New Folder", 2), "New Folder 2");
  EXPECT_EQ(candidate_name(".bashrc", 9999), ".bashrc 9999");
}

TEST(RenameStem, ExtensionsStayOutOfTheFirstSelection) {
  const struct {
    const char* name;
    bool is_dir;
    std::size_t length;
  } cases[] = {
      {"report.pdf", false, 6}, {"photos.tar.gz", false, 6}, {"a.b.c", false, 3}, {".bashrc", false, 7},
      {".config.old", false, 7}, {"README", false, 6}, {"archive.tar", false, 7}, {"v1.2 notes", true, 10},
      {"ünïcödé.txt", false, 11}, {".tar.gz", false, 4},
  };
  // Lengths count bytes: "ünïcödé" is seven letters, four of them two bytes each in UTF-8, so 11.
  // A folder selects its whole name, and a leading dot starts the stem, so ".tar.gz" selects
  // ".tar", length 4.
  for (const auto& c : cases) EXPECT_EQ(rename_stem_length(c.name, c.is_dir), c.length) << c.name;
}

TEST(UniqueDestination, SkipsTakenNamesIncludingDanglingLinks) {
  TestDir dir{testing::file("report.pdf"), testing::file("report 2.pdf"),
              testing::symlink("New Folder", "/nonexistent/target")};
  EXPECT_EQ(unique_destination(dir.path(), "report.pdf").value(), dir / "report 3.pdf");
  // The link "New Folder" points nowhere yet still holds its name, so the free name is "New Folder
  // 2".
  EXPECT_EQ(unique_destination(dir.path(), "New Folder").value(), dir / "New Folder 2");
  EXPECT_EQ(is_destination_free(dir / "New Folder").value(), Destination::Taken);
}

TEST(UniqueDestination, InspectionErrorsAndExhaustionAreReported) {
  TestDir dir{testing::file("plain")};
  // A path through a file fails with "Not a directory", which is not "not found".
  auto through_file = unique_destination(dir / "plain", "x");
  ASSERT_FALSE(through_file);
  EXPECT_EQ(through_file.error(),
            "Cannot check “" + (dir / "plain" / "x").native() + "”: Not a directory (os error 20)");

  std::ofstream(dir / "a");
  // With "a" and "a 2" through "a max_name_attempts" present, every candidate is taken and the
  // search ends in an error.
  for (int n = 2; n <= max_name_attempts; ++n) std::ofstream(dir / ("a " + std::to_string(n)));
  auto exhausted = unique_destination(dir.path(), "a");
  ASSERT_FALSE(exhausted);
  EXPECT_EQ(exhausted.error(),
            "Too many files named “a” in “" + dir.path().native() + "”. Choose another name or folder.");
}

TEST(RenameNoReplace, NeverReplacesAndRefusesNulBytes) {
  TestDir dir{testing::file("a", "A"), testing::file("b", "B")};
  auto taken = rename_no_replace(dir / "a", dir / "b");
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error(), EEXIST);
  std::ifstream in(dir / "b");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "B");

  // The four-byte tail holds an embedded NUL; the rename is refused with EINVAL, and nothing named
  // "c" appears.
  auto nul = rename_no_replace(dir / "a", fs::path(dir.path().native() + std::string("/c\0d", 4)));
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error(), EINVAL);
  EXPECT_FALSE(fs::exists(dir / "c"));
}

TEST(RemovePath, RemovesFoldersButNeverFollowsLinks) {
  TestDir outside{testing::file("keep", "x")};
  TestDir dir{testing::folder("tree"), testing::file("tree/f"), testing::symlink("tree/out", outside.path().native()),
              testing::symlink("link", outside.path().native())};
  EXPECT_TRUE(remove_path(dir / "link"));
  EXPECT_TRUE(remove_path(dir / "tree"));
  // A path that does not exist counts as removed.
  EXPECT_TRUE(remove_path(dir / "absent"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "tree")));
  // The link inside the tree was removed as a link, so the folder it points to keeps its file.
  EXPECT_TRUE(fs::exists(outside / "keep"));
}

TEST(CreatePrivateFolder, OwnerOnlyWithUuidName) {
  TestDir dir;
  auto folder = create_private_folder(dir.path(), staging_prefix);
  ASSERT_TRUE(folder) << folder.error();
  const std::string name = folder->filename().native();
  ASSERT_EQ(name.size(), staging_prefix.size() + 36);
  EXPECT_EQ(name.substr(0, staging_prefix.size()), staging_prefix);
  // A UUID is 36 characters; index 14, the first digit of its third group, holds the version.
  EXPECT_EQ(name[staging_prefix.size() + 14], '4');  // version 4
  struct stat st {};
  ASSERT_EQ(::stat(folder->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace vemo::fileops

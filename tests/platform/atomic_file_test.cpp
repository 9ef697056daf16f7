/*
 * Tests atomic_file::write_creating_parent: it creates missing parent folders, replaces an earlier
 * output whole, leaves no other file beside the target, and on failure changes nothing and returns
 * an error that names the blocking path.
 */
#include "platform/atomic_file/atomic_file.hpp"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "support/test_dir.hpp"

namespace {

using vemo::testing::TestDir;

std::string read(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST(AtomicFile, CreatesParentsAndReplacesAnEarlierOutputWhole) {
  TestDir dir;
  const auto target = dir / "a" / "b" / "shot.png";
  ASSERT_TRUE(atomic_file::write_creating_parent(target, "first"));
  EXPECT_EQ(read(target), "first");
  ASSERT_TRUE(atomic_file::write_creating_parent(target, std::string(100000, 'x')));
  EXPECT_EQ(read(target).size(), 100000u);
  // Only the target remains in its folder after two writes, so no temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(target.parent_path()), {}), 1);
}

TEST(AtomicFile, FailureLeavesNothingBehind) {
  TestDir dir({vemo::testing::file("plain", "keep")});
  // "plain" is a regular file standing where a parent folder is needed, so creating the parents
  // must fail.
  const auto result = atomic_file::write_creating_parent(dir / "plain" / "shot.png", "x");
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("plain"), std::string::npos);
  EXPECT_EQ(read(dir / "plain"), "keep");
  // A folder in the way of the output is never replaced.
  std::filesystem::create_directory(dir / "taken");
  EXPECT_FALSE(atomic_file::write_creating_parent(dir / "taken", "x"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "taken"));
  // Only "plain" and "taken" remain, so the failed writes left no temporary files.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

}  // namespace

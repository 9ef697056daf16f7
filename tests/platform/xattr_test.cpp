/*
 * Tests thin wrappers over extended attributes, along with OS error text and log level parsing.
 * Each xattr call returns a result whose error() is the errno, so failures are checked by number.
 * TestDir creates the files with their attributes already set.
 */
#include "platform/os/xattr.hpp"

#include <cerrno>

#include <gtest/gtest.h>

#include "platform/logging/logging.hpp"
#include "platform/os/os_error.hpp"
#include "support/test_dir.hpp"

namespace vemo::os {
namespace {

using vemo::testing::Place;
using vemo::testing::TestDir;

// A limit equal to the value's length reads it whole; one byte less fails with E2BIG, and a name
// the file lacks gives ENODATA.
TEST(Xattr, ReadsUpToTheLimitAndRefusesLongerValuesUnread) {
  TestDir dir(Place::Shm);
  const auto path = dir.add({.name = "f", .xattrs = {{"user.a", std::string(100, 'x')}}});
  std::string value;
  ASSERT_TRUE(get_xattr(path.c_str(), "user.a", 100, value));
  EXPECT_EQ(value.size(), 100u);
  EXPECT_EQ(get_xattr(path.c_str(), "user.a", 99, value).error(), E2BIG);
  EXPECT_EQ(get_xattr(path.c_str(), "user.missing", 99, value).error(), ENODATA);
}

TEST(Xattr, ListsNamesOfTheItemItselfNotOfALinkTarget) {
  TestDir dir(Place::Shm);
  std::string many;
  for (int i = 0; i < 40; ++i) many += "x";
  dir.add({.name = "target", .xattrs = {{"user.one", "1"}, {"user." + many + "-two", "2"}}});
  const auto link = dir.add(vemo::testing::symlink("link", "target"));

  std::string names;
  ASSERT_TRUE(list_xattr_names((dir / "target").c_str(), names));
  std::vector<std::string> seen;
  for_each_xattr_name(names, [&](std::string_view n) { seen.emplace_back(n); });
  EXPECT_EQ(seen.size(), 2u);

  // Listing through the link reads the link's own names, not the target's. Only user. names are
  // counted, so any others the link carries do not matter, and reading user.one through the link
  // fails.
  ASSERT_TRUE(list_xattr_names(link.c_str(), names));
  seen.clear();
  for_each_xattr_name(names, [&](std::string_view n) {
    if (n.starts_with("user.")) seen.emplace_back(n);
  });
  EXPECT_TRUE(seen.empty());
  std::string value;
  EXPECT_FALSE(get_xattr(link.c_str(), "user.one", 10, value));
}

TEST(Xattr, CreateOnlyNeverReplaces) {
  TestDir dir(Place::Shm);
  const auto path = dir.add({.name = "f", .xattrs = {{"user.a", "old"}}});
  // CreateOnly fails with EEXIST and leaves "old" in place; a second remove reports ENODATA.
  EXPECT_EQ(set_xattr(path.c_str(), "user.a", "new", SetMode::CreateOnly).error(), EEXIST);
  std::string value;
  ASSERT_TRUE(get_xattr(path.c_str(), "user.a", 10, value));
  EXPECT_EQ(value, "old");
  EXPECT_TRUE(remove_xattr(path.c_str(), "user.a"));
  EXPECT_EQ(remove_xattr(path.c_str(), "user.a").error(), ENODATA);
}

TEST(OsError, DescriptionFollowedByNumber) {
  // The system message is followed by the errno number in parentheses.
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(EACCES), "Permission denied (os error 13)");
}

TEST(Logging, LevelNames) {
  // Names are accepted in lower case only, "error" maps to spdlog's err, and an unknown or empty
  // name gives no level.
  EXPECT_EQ(logging::parse_level("debug"), spdlog::level::debug);
  EXPECT_EQ(logging::parse_level("error"), spdlog::level::err);
  EXPECT_EQ(logging::parse_level("off"), spdlog::level::off);
  EXPECT_FALSE(logging::parse_level("DEBUG"));
  EXPECT_FALSE(logging::parse_level(""));
}

}  // namespace
}  // namespace vemo::os

/*
 * Checks local_resource_id against fixed digests, and the item size level: parsing text into a
 * clamped level and storing it in a zoom file under a configuration folder.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "command/item_size.hpp"
#include "command/resource_id.hpp"
#include "support/test_dir.hpp"

namespace vemo::command {
namespace {

using vemo::testing::TestDir;

TEST(LocalResourceId, DomainSeparatedDigestOfThePathBytes) {
  // Reference values computed independently from the definition (Python hashlib).
  EXPECT_EQ(local_resource_id("/home/ada"), "38d9f18a331123480abfe2774ad33a1b");
  // An empty path still yields a digest, and the next case passes a byte that is not valid UTF-8.
  EXPECT_EQ(local_resource_id(""), "32aacce4edd6cf96fdc405f050b04710");
  EXPECT_EQ(local_resource_id("/tmp/caf\xE9"), "334578b730d79f93fabc7cfa90560cbd");
  EXPECT_EQ(local_resource_id("/home/ada").size(), 32u);
}

TEST(ItemSize, ParseClampsAndFallsBack) {
  const struct {
    const char* text;
    int level;
  } cases[] = {{"3", 3},  {"7", 6},     {"-9", -2},  {"-2", -2}, {"abc", 0}, {"", 0},
               {"1\n", 1}, {"+2", 2},    {"2.5", 0},  {"99999999999999999999", 6},
               {"-99999999999999999999", -2}, {"0x3", 0}};
  for (const auto& c : cases) EXPECT_EQ(parse_item_size_level(c.text), c.level) << c.text;
}

TEST(ItemSize, WrittenAsBareDigitsAndReadBack) {
  TestDir dir;
  const auto config = dir / "config" / "vemo-files";
  // A folder with no zoom file reads as 0, as does no folder at all at the end.
  EXPECT_EQ(read_item_size_level(config), 0);
  write_item_size_level(config, -1);
  std::ifstream file(config / "zoom");
  std::string text((std::istreambuf_iterator<char>(file)), {});
  EXPECT_EQ(text, "-1");
  EXPECT_EQ(read_item_size_level(config), -1);
  write_item_size_level(config, 5);
  EXPECT_EQ(read_item_size_level(config), 5);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(config), {}), 1);  // no partial file left
  EXPECT_EQ(read_item_size_level(std::nullopt), 0);
}

}  // namespace
}  // namespace vemo::command

/*
 * Checks that Uuid::parse accepts the common spellings of a UUID, refuses near misses and writes
 * the value back in lowercase.
 */
#include "platform/uuid/uuid.hpp"

#include <gtest/gtest.h>

namespace vemo {
namespace {

TEST(Uuid, ParsesTheUsualTextFormsAndWritesLowercaseHyphenated) {
  const std::string canonical = "67e55044-10b1-426f-9247-bb680e5fe0c8";
  // Upper case, no hyphens, braces and the urn:uuid: prefix all give the same value, written back
  // hyphenated or plain.
  for (const std::string& text : {canonical, std::string("67E55044-10B1-426F-9247-BB680E5FE0C8"),
                                 std::string("67e5504410b1426f9247bb680e5fe0c8"),
                                 "{" + canonical + "}", "urn:uuid:" + canonical}) {
    const auto uuid = Uuid::parse(text);
    ASSERT_TRUE(uuid) << text;
    EXPECT_EQ(uuid->to_string(), canonical);
    EXPECT_EQ(uuid->to_simple_string(), "67e5504410b1426f9247bb680e5fe0c8");
  }
}

TEST(Uuid, RejectsMalformedText) {
  // Refused: empty text, one digit short, a trailing hyphen, other separators, a non-hex digit,
  // hyphens in the wrong places and a leading blank.
  for (const char* text : {"", "67e55044-10b1-426f-9247-bb680e5fe0c", "67e55044-10b1-426f-9247-bb680e5fe0c8-",
                           "67e55044_10b1_426f_9247_bb680e5fe0c8", "g7e55044-10b1-426f-9247-bb680e5fe0c8",
                           "67e5504-410b1-426f-9247-bb680e5fe0c8", " 67e55044-10b1-426f-9247-bb680e5fe0c8"})
    EXPECT_FALSE(Uuid::parse(text)) << text;
}

TEST(Uuid, NilIsAllZero) {
  EXPECT_TRUE(Uuid::parse("00000000-0000-0000-0000-000000000000")->is_nil());
  EXPECT_FALSE(Uuid::parse("00000000-0000-0000-0000-000000000001")->is_nil());
}

}  // namespace
}  // namespace vemo

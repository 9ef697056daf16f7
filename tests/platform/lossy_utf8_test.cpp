/*
 * Checks that lossy_utf8 replaces each maximal ill-formed byte run with the replacement sequence
 * r, and that is_valid_utf8 agrees on which inputs need no change.
 */
#include "platform/text/lossy_utf8.hpp"

#include <gtest/gtest.h>

namespace vemo::text {
namespace {

TEST(LossyUtf8, ReplacesEachMaximalIllFormedSubsequence) {
  const std::string r = "\xEF\xBF\xBD";
  const struct {
    std::string in, out;
    bool valid;
  } cases[] = {
      {"plain.txt", "plain.txt", true},
      {"\xC3\xA4rger \xE2\x82\xAC \xF0\x9F\x98\x80", "\xC3\xA4rger \xE2\x82\xAC \xF0\x9F\x98\x80", true},
      {"a\xFF" "b", "a" + r + "b", false},
      {"\xE2\x82", r, false},                    // truncated sequence: one replacement
      {"\xE2\x82x", r + "x", false},
      {"\xC0\xAF", r + r, false},                // overlong form
      {"\xED\xA0\x80", r + r + r, false},        // surrogate
      {"\xF4\x90\x80\x80", r + r + r + r, false}, // beyond U+10FFFF
      {"", "", true},
  };
  // The number of r copies in each expected output is the number of maximal ill-formed runs in
  // that input.
  for (const auto& c : cases) {
    EXPECT_EQ(lossy_utf8(c.in), c.out) << c.in;
    EXPECT_EQ(is_valid_utf8(c.in), c.valid) << c.in;
  }
}

}  // namespace
}  // namespace vemo::text

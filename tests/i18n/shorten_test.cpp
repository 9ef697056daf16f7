#include "i18n/shorten.hpp"

#include <gtest/gtest.h>

namespace vemo::i18n {
namespace {

TEST(ShortenPath, KeepsTheEndInExactlyMaxCharacters) {
  const std::string forty = "/home/user/Documents/Projects/2024/a.txt";
  ASSERT_EQ(forty.size(), 40u);
  EXPECT_EQ(shorten_path(forty, 36), "…" + forty.substr(5));
  EXPECT_EQ(shorten_path(forty, 40), forty);
  EXPECT_EQ(shorten_path(forty, 1), "…");
  EXPECT_EQ(shorten_path("", 0), "");
  // Characters, not bytes: "äöü" is three characters in six bytes.
  EXPECT_EQ(shorten_path("/Ordner/äöü", 11), "/Ordner/äöü");
  EXPECT_EQ(shorten_path("/Ordner/äöü", 4), "…äöü");
  EXPECT_EQ(shorten_path("/a/\xF0\x9F\x93\x81x", 3), "…\xF0\x9F\x93\x81x");
  // A broken byte counts as one replacement character and is never split.
  EXPECT_EQ(shorten_path("/tmp/\xFFz", 3), "…\xEF\xBF\xBDz");
}

TEST(ShortenText, KeepsTheBeginning) {
  const std::string twenty_seven = "Permission denied (os 13)!!";
  ASSERT_EQ(twenty_seven.size(), 27u);
  EXPECT_EQ(shorten_text(twenty_seven, 26), twenty_seven.substr(0, 25) + "…");
  EXPECT_EQ(shorten_text(twenty_seven.substr(0, 26), 26), twenty_seven.substr(0, 26));
  EXPECT_EQ(shorten_text("Größenänderung", 5), "Größ…");
}

}  // namespace
}  // namespace vemo::i18n

/*
 * Checks clip_status, which cuts status text to 512 characters and rewrites invalid bytes, and
 * pill_text, which shows either the item count or a given message, followed by the selection count
 * when it is above zero.
 */
#include "files_app/status.hpp"

#include <gtest/gtest.h>

namespace vemo::app {
namespace {

TEST(Status, ClippedToFiveHundredTwelveCharacters) {
  EXPECT_EQ(clip_status(std::string(600, 'a')), std::string(512, 'a'));
  std::string umlauts;
  for (int i = 0; i < 600; ++i) umlauts += "\xC3\xA4";
  // Each appended piece is two bytes, so a clipped size of 1024 shows that the 512 limit counts
  // characters, not bytes.
  EXPECT_EQ(clip_status(umlauts).size(), 512u * 2);
  EXPECT_EQ(clip_status("short"), "short");
  EXPECT_EQ(clip_status("bad \xFF"), "bad \xEF\xBF\xBD");
}

TEST(Status, PillText) {
  // Runs in the process locale; the test environment leaves it English (C).
  EXPECT_EQ(pill_text(std::nullopt, 12, 2), "12 items  \xC2\xB7  2 selected");
  EXPECT_EQ(pill_text(std::nullopt, 1, 0), "1 item");
  // With a message, the item count is dropped and the message alone is shown.
  EXPECT_EQ(pill_text(std::string("Copied 3 items"), 12, 0), "Copied 3 items");
  EXPECT_EQ(pill_text(std::string("Copied 3 items"), 12, 1), "Copied 3 items  \xC2\xB7  1 selected");
}

}  // namespace
}  // namespace vemo::app

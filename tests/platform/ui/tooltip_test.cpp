#include "platform/ui/widget/tooltip.hpp"

#include <gtest/gtest.h>

namespace vemo_ui::widget::tooltip {
namespace {

std::size_t characters(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

TEST(TooltipLines, BreakWithinTheWidthKeepingEveryByte) {
  TextRenderer& text = TextRenderer::shared();
  const TextStyle style{12};
  struct Case {
    const char* label;
    std::string value;
    double width;
    std::size_t lines;  // 0: more than one, any number
  };
  const std::vector<Case> cases = {
      {"fits", "short name.txt", 400, 1},
      {"long, with blanks", "a rather long name of a holiday picture taken on the coast in the evening.jpg", 120, 0},
      {"long, without blanks", std::string(200, 'x'), 100, 0},
      {"wide characters", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe5\x90\x8d\xe5\x89\x8d\xe3\x81\xae\xe3\x83\x95"
                          "\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab.txt", 40, 0},
      {"narrower than one character", "WWW", 1, 3},
      {"empty", "", 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto lines = break_lines(text, c.value, style, c.width);
    std::string joined;
    for (const auto& line : lines) {
      joined += line;
      EXPECT_FALSE(line.empty());
      // A line is over the width only when it is a single character.
      if (text.measure(line, style).width > c.width) EXPECT_EQ(characters(line), 1u) << line;
    }
    EXPECT_EQ(joined, c.value);
    if (c.lines > 0) EXPECT_EQ(lines.size(), c.lines);
    else if (!c.value.empty()) EXPECT_GT(lines.size(), 1u);
  }
  // A break goes after a blank where one is near the end of the line.
  const auto words = break_lines(text, "holiday picture taken on the coast", style,
                                 text.measure("holiday picture tak", style).width);
  ASSERT_GE(words.size(), 2u);
  EXPECT_EQ(words.front(), "holiday picture ");
}

TEST(TooltipPlacement, BelowTheRightOfThePointerAndInsideTheWindow) {
  const Rect window{0, 0, 800, 600};
  EXPECT_EQ(place_tip({100, 100}, {200, 30}, window), (Rect{112, 120, 200, 30}));
  EXPECT_EQ(place_tip({780, 100}, {200, 30}, window), (Rect{596, 120, 200, 30}));  // kept in on the right
  EXPECT_EQ(place_tip({100, 590}, {200, 30}, window), (Rect{112, 552, 200, 30}));  // above near the bottom
  EXPECT_EQ(place_tip({10, 10}, {900, 30}, window).x, 4);  // wider than the window: from its left
}

}  // namespace
}  // namespace vemo_ui::widget::tooltip

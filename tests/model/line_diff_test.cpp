#include "model/line_diff.hpp"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vemo::model {
namespace {

std::vector<std::string> shown(std::string_view older, std::string_view newer) {
  std::vector<std::string> out;
  for (const auto& line : line_diff(older, newer)) out.push_back(diff_line_text(line));
  return out;
}

TEST(LineDiff, TextPairs) {
  struct Case {
    const char* name;
    const char* older;
    const char* newer;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases{
      {"both empty", "", "", {}},
      {"identical", "a\nb\n", "a\nb\n", {"  a", "  b"}},
      {"current empty", "a\nb", "", {"- a", "- b"}},
      {"all changed", "a\nb\n", "c\nd\n", {"- a", "- b", "+ c", "+ d"}},
      {"one line edited", "a\nb\nc\n", "a\nB\nc\n", {"  a", "- b", "+ B", "  c"}},
      {"a line moved", "a\nb\nc\n", "b\nc\na\n", {"- a", "  b", "  c", "+ a"}},
      {"no final newline is the same lines", "a\nb", "a\nb\n", {"  a", "  b"}},
      {"an empty line added at the end", "a\n", "a\n\n", {"  a", "+ "}},
      {"line endings changed", "a\r\nb\r\n", "a\nb\n", {"- a\r", "- b\r", "+ a", "+ b"}},
      {"insert in the middle", "a\nc\n", "a\nb\nc\n", {"  a", "+ b", "  c"}},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(c.older, c.newer), c.expected) << c.name;
}

// The diff reproduces both texts and keeps as many lines as the longest common
// subsequence has, on random small texts over a small alphabet (many repeated lines).
TEST(LineDiff, IsAShortestDiffOnRandomTexts) {
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    const auto make = [&] {
      std::string text;
      const int lines = static_cast<int>(random() % 14);
      for (int i = 0; i < lines; ++i) text += std::string(1, static_cast<char>('a' + random() % 4)) + "\n";
      return text;
    };
    const std::string older = make(), newer = make();
    const auto a = split_lines(older), b = split_lines(newer);
    std::vector<std::vector<int>> lcs(a.size() + 1, std::vector<int>(b.size() + 1, 0));
    for (std::size_t i = a.size(); i-- > 0;)
      for (std::size_t j = b.size(); j-- > 0;)
        lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    std::vector<std::string_view> from_older, from_newer;
    int same = 0;
    for (const auto& line : line_diff(older, newer)) {
      if (line.mark != DiffMark::Added) from_older.push_back(line.text);
      if (line.mark != DiffMark::Removed) from_newer.push_back(line.text);
      same += line.mark == DiffMark::Same;
    }
    ASSERT_EQ(from_older, a) << older << "|" << newer;
    ASSERT_EQ(from_newer, b) << older << "|" << newer;
    ASSERT_EQ(same, lcs[0][0]) << older << "|" << newer;
  }
}

// Heavy but ordinary editing of a preview of 48 KiB (every third of 1 200 lines rewritten, a
// line dropped and one added every 50) stays a shortest diff within the bounded work: every
// line the two texts share is kept.
TEST(LineDiff, AHeavilyEditedPreviewKeepsEveryUnchangedLine) {
  std::string older, newer;
  std::size_t unchanged = 0;
  for (int i = 0; i < 1200; ++i) {
    const std::string line = "line " + std::to_string(i) + " of the weekly minutes, as first written\n";
    older += line;
    if (i % 50 == 17) continue;
    if (i % 50 == 31) newer += "a line added in review " + std::to_string(i) + "\n";
    if (i % 3 == 0) {
      newer += "line " + std::to_string(i) + " rewritten\n";
    } else {
      newer += line;
      ++unchanged;
    }
  }
  ASSERT_GT(older.size(), 48u * 1024);
  std::size_t same = 0;
  for (const auto& line : line_diff(older, newer)) same += line.mark == DiffMark::Same;
  EXPECT_EQ(same, unchanged);
}

// A pair built to be expensive (thousands of short lines, the second reversed) still comes
// out as a correct diff, within the bounded work.
TEST(LineDiff, AnExpensivePairStaysCorrect) {
  std::string older, newer;
  for (int i = 0; i < 12000; ++i) older += std::to_string(i) + "\n";
  for (int i = 12000; i-- > 0;) newer += std::to_string(i) + "\n";
  std::size_t removed = 0, added = 0, same = 0;
  for (const auto& line : line_diff(older, newer)) {
    removed += line.mark == DiffMark::Removed;
    added += line.mark == DiffMark::Added;
    same += line.mark == DiffMark::Same;
  }
  EXPECT_EQ(removed + same, 12000u);
  EXPECT_EQ(added + same, 12000u);
}

}  // namespace
}  // namespace vemo::model

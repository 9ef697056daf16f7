#include "i18n/fluent_parser.hpp"

#include <gtest/gtest.h>

#include "i18n/bundle.hpp"

namespace vemo::i18n {
namespace {

// Formats every message of `source` for en-US with `args`, after checking it parsed cleanly.
std::string format_one(std::string_view source, std::initializer_list<Arg> args = {}) {
  const Bundle bundle(source, english_us());
  EXPECT_TRUE(bundle.errors().empty()) << bundle.errors().front().message;
  const fluent::Message* message = bundle.find("m");
  if (message == nullptr) return "<missing>";
  std::string out;
  bundle.format(*message, std::span<const Arg>(args.begin(), args.size()), Placeholders::Values, out);
  return out;
}

TEST(FluentParser, TextRules) {
  struct Case {
    const char* source;
    const char* expected;
  };
  const Case cases[] = {
      {"m = plain text", "plain text"},
      {"m =    leading blanks go, trailing too   \n", "leading blanks go, trailing too"},
      {"m = inner  spacing · kept", "inner  spacing · kept"},
      // A value may start on the next line; the common indentation is removed.
      {"m =\n    first\n    second\n", "first\nsecond"},
      {"m = first\n      deeper\n    shallow\n", "first\n  deeper\nshallow"},
      // Blank lines inside a value are kept, blank lines after it are not.
      {"m = one\n\n    two\n\n\n", "one\n\ntwo"},
      // Brackets, stars and dots are plain text inside a line.
      {"m = [x] *y* .z", "[x] *y* .z"},
      {"m = a\r\n  b\r\n", "a\nb"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_one(c.source), c.expected) << c.source;
}

TEST(FluentParser, PlaceablesAndSelects) {
  EXPECT_EQ(format_one("m = Hi { $name }, {$name}!", {{"name", "Ada"}}), "Hi Ada, Ada!");
  const char* select =
      "m = { $n ->\n"
      "    [0] none\n"
      "    [one] one { $n }\n"
      "   *[other]\n"
      "        many: { $n }\n"
      "}\n";
  EXPECT_EQ(format_one(select, {{"n", 0}}), "none");
  EXPECT_EQ(format_one(select, {{"n", 1}}), "one 1");
  EXPECT_EQ(format_one(select, {{"n", 2}}), "many: 2");
  // Text selectors match identifier keys literally; no selector value means the default.
  EXPECT_EQ(format_one(select, {{"n", "one"}}), "one one");
  EXPECT_EQ(format_one(select), "many: {$n}");
  // Text after the select continues on its closing line.
  EXPECT_EQ(format_one("m = Moved { $n ->\n  [one] item\n *[other] items\n} away", {{"n", 3}}), "Moved items away");
}

TEST(FluentParser, CommentsNameSectionsAndAreNotMessages) {
  const fluent::Resource resource = fluent::parse(
      "### resource\n# note\na = A\n\n## First part\nb = B\n#\n##  Second\n\nc = C\n");
  ASSERT_TRUE(resource.errors.empty());
  ASSERT_EQ(resource.messages.size(), 3u);
  EXPECT_EQ(resource.messages[0].section, "");
  EXPECT_EQ(resource.messages[1].section, "First part");
  EXPECT_EQ(resource.messages[2].section, " Second");
}

TEST(FluentParser, ABrokenEntryIsDroppedAndTheRestKept) {
  const char* broken[] = {
      "bad = unbalanced } brace",
      "bad = { -term }",
      "bad = { $n ->\n   [one] x\n}",  // no default variant
      "bad = { $n ->\n  *[one] x\n  *[other] y\n}",
      "bad = { $n }  { $n",
      "bad =",
      "bad\n",
      "#bad comment",
  };
  for (const char* entry : broken) {
    const std::string source = std::string("before = B\n") + entry + "\nafter = A\n";
    const fluent::Resource resource = fluent::parse(source);
    ASSERT_EQ(resource.errors.size(), 1u) << entry;
    EXPECT_EQ(resource.errors[0].line, 2u) << entry;
    ASSERT_EQ(resource.messages.size(), 2u) << entry;
    EXPECT_EQ(resource.messages[0].id, "before");
    EXPECT_EQ(resource.messages[1].id, "after");
  }
}

}  // namespace
}  // namespace vemo::i18n

/*
 * Checks the strict JSON layer from text to typed values. Document::parse must take exactly one
 * UTF-8 JSON value and keep nesting within max_depth. decode turns a parsed root into integers,
 * fixed 32-byte arrays or a whole nlohmann::json tree. ObjectReader applies presence rules and an
 * unknown-key policy, with finish called last, and read_record caps the input size. The helpers
 * decode_text and read_sample show the order the calls need: parse into a Document first, then
 * hand its root to decode or ObjectReader::open.
 */
#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/strict_json/decode.hpp"
#include "platform/strict_json/object_reader.hpp"

namespace vemo::strict_json {
namespace {

TEST(StrictJsonDocument, AcceptsExactlyOneValueOfUtf8Json) {
  const struct {
    std::string text;
    bool ok;
  } cases[] = {
      {"{}", true},
      {" \n\t{\"a\": [1, 2.5, null, true, \"\xC3\xA4\"]}\r\n ", true},
      {"1", true},
      {"", false},
      {"   ", false},
      {"{} {}", false},
      {"{}x", false},
      {"\xEF\xBB\xBF{}", false},               // byte-order mark
      {"{\"a\": \"\xFF\"}", false},            // invalid UTF-8 inside a string
      {"{\"a\": \"\\ud800\"}", false},         // lone surrogate escape
      {"{'a': 1}", false},
      {"{\"a\": 1,}", false},
      {"[1 2]", false},
      {"/* c */ {}", false},
  };
  // One Document serves every case, so no verdict may depend on what an earlier parse left behind.
  Document doc;
  for (const auto& c : cases) EXPECT_EQ(doc.parse(c.text), c.ok) << c.text;
}

TEST(StrictJsonDocument, BoundsNesting) {
  Document doc;
  // nested(n) is n opening brackets followed by n closing ones; for example nested(2) is "[[]]",
  // and nested(max_depth) is the deepest text that is accepted.
  const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(doc.parse(nested(Document::max_depth)));
  EXPECT_FALSE(doc.parse(nested(Document::max_depth + 1)));
  // A far deeper text must fail as well, not only the one just past the limit.
  EXPECT_FALSE(doc.parse(nested(100000)));
}

// Parses and decodes in one step and returns nothing when either step fails, so a test cannot tell
// which of the two refused the text.
template <class T>
std::optional<T> decode_text(const std::string& text) {
  Document doc;
  if (!doc.parse(text)) return std::nullopt;
  T out{};
  if (!decode(doc.root(), out)) return std::nullopt;
  return out;
}

// Each width is tried at its extreme and one past it: 65535 fits uint16_t but 65536 does not. A
// number written as 1.0 or 1e3 is refused even though it equals an integer, and so are strings,
// booleans and null.
TEST(StrictJsonDecode, IntegersMustBePlainAndFitWidthAndSign) {
  EXPECT_EQ(decode_text<std::uint16_t>("65535"), 65535);
  EXPECT_EQ(decode_text<std::uint64_t>("18446744073709551615"), UINT64_MAX);
  EXPECT_EQ(decode_text<std::int64_t>("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(decode_text<std::uint32_t>("0"), 0u);
  for (const char* bad : {"65536", "-1", "1.0", "1e3", "\"1\"", "true", "null", "1.5"})
    EXPECT_FALSE(decode_text<std::uint16_t>(bad)) << bad;
  EXPECT_FALSE(decode_text<std::uint64_t>("18446744073709551616"));
  EXPECT_FALSE(decode_text<std::uint32_t>("4294967296"));
  EXPECT_FALSE(decode_text<std::int64_t>("9223372036854775808"));
  EXPECT_FALSE(decode_text<std::int64_t>("-9223372036854775809"));
}

TEST(StrictJsonDecode, KeysAreArraysOfExactlyThirtyTwoBytes) {
  std::string ok = "[";
  // Builds "[0,8,16,...,248]": element i is i*8, a comma follows every element but the last, and
  // the bracket closes after element 31, whose value 248 is checked below.
  for (int i = 0; i < 32; ++i) ok += std::to_string(i * 8) + (i < 31 ? "," : "]");
  const auto key = decode_text<std::array<std::uint8_t, 32>>(ok);
  ASSERT_TRUE(key);
  EXPECT_EQ((*key)[31], 248);
  EXPECT_FALSE((decode_text<std::array<std::uint8_t, 32>>("[1,2,3]")));
  std::string long_one = ok;
  // Inserting "0," right after the bracket gives 33 elements, one too many.
  long_one.insert(1, "0,");
  EXPECT_FALSE((decode_text<std::array<std::uint8_t, 32>>(long_one)));
  std::string big = ok;
  // Replaces the leading 0 with 256, so the first element no longer fits in a byte.
  big.replace(1, 1, "256");
  EXPECT_FALSE((decode_text<std::array<std::uint8_t, 32>>(big)));
}

struct Sample {
  std::uint32_t count = 0;
  std::optional<std::string> note;
  bool flag = false;
  // An optional target read with required: the key must be present but may hold null, which leaves
  // the optional empty.
  std::optional<std::uint64_t> nullable;
};

// required count, optional note, flag false when absent, nullable required.
std::optional<Sample> read_sample(const std::string& text, UnknownKeys unknown = UnknownKeys::Reject) {
  Document doc;
  if (!doc.parse(text)) return std::nullopt;
  auto r = ObjectReader::open(doc.root(), unknown);
  Sample s;
  // The || chain stops at the first failing call, so finish runs only after every field has been
  // read.
  if (!r || !r->required("count", s.count) || !r->optional("note", s.note) ||
      !r->false_when_absent("flag", s.flag) || !r->required("nullable", s.nullable) || !r->finish())
    return std::nullopt;
  return s;
}

TEST(StrictJsonObjectReader, PresenceRules) {
  const struct {
    std::string text;
    bool ok;
  } cases[] = {
      {R"({"count": 1, "nullable": null})", true},
      {R"({"count": 1, "nullable": 5, "note": "n", "flag": true})", true},
      {R"({"count": 1, "nullable": 5, "note": null})", true},
      {R"({"nullable": 5})", false},                               // required absent
      {R"({"count": null, "nullable": 5})", false},                // required null
      {R"({"count": 1})", false},                                  // nullable but required
      {R"({"count": 1, "nullable": 5, "flag": null})", false},     // false-when-absent is not nullable
      {R"({"count": 1, "nullable": 5, "extra": 0})", false},       // unknown key
      {R"({"count": 1, "count": 1, "nullable": 5})", false},       // duplicate key
      {R"({"Count": 1, "nullable": 5})", false},                   // keys are case-sensitive
      {R"([1, 5])", false},
  };
  for (const auto& c : cases) EXPECT_EQ(read_sample(c.text).has_value(), c.ok) << c.text;
  // With count 7 and nullable null, the absent note stays empty, the absent flag reads false, and
  // null leaves nullable empty instead of failing.
  const auto s = read_sample(R"({"count": 7, "nullable": null})");
  EXPECT_EQ(s->count, 7u);
  EXPECT_FALSE(s->note);
  EXPECT_FALSE(s->flag);
  EXPECT_FALSE(s->nullable);
}

TEST(StrictJsonObjectReader, TolerantObjectsSkipUnknownKeysButNotDuplicates) {
  // Skip passes over an unknown key whatever its value holds, here a nested object with an array.
  EXPECT_TRUE(read_sample(R"({"count": 1, "nullable": 5, "extra": {"x": [1]}})", UnknownKeys::Skip));
  // Duplicates are refused even among keys the reader does not know.
  EXPECT_FALSE(read_sample(R"({"count": 1, "nullable": 5, "x": 1, "x": 2})", UnknownKeys::Skip));
  std::string many = R"({"count": 1, "nullable": 5)";
  for (int i = 0; i < 100; ++i) many += ",\"k" + std::to_string(i) + "\": " + std::to_string(i);
  EXPECT_TRUE(read_sample(many + "}", UnknownKeys::Skip));
  // k42 is already among the hundred, so repeating it at the end must be caught across a hundred
  // other keys.
  EXPECT_FALSE(read_sample(many + ",\"k42\": 0}", UnknownKeys::Skip));
  EXPECT_FALSE(read_sample(many + "}", UnknownKeys::Reject));
}

TEST(StrictJsonDecode, AnyValueKeepsTheTreeAndRefusesDuplicateKeysInside) {
  const auto v = decode_text<nlohmann::json>(R"({"Restore": {"from": [1, -2, 0.5, "s", null]}})");
  ASSERT_TRUE(v);
  EXPECT_EQ((*v)["Restore"]["from"][1], -2);
  // Duplicate keys are refused at any depth, not only at the top level.
  EXPECT_FALSE(decode_text<nlohmann::json>(R"({"a": {"b": 1, "b": 2}})"));
}

TEST(StrictJsonReadRecord, LimitIsCheckedBeforeParsing) {
  const auto read = [](Value v, std::uint32_t& out) { return decode(v, out); };
  // "  42" is exactly 4 bytes and passes a limit of 4. One more leading space makes 5 bytes and
  // fails although the JSON is just as valid, so blanks count toward the limit.
  EXPECT_EQ(read_record<std::uint32_t>("  42", 4, read), 42u);
  EXPECT_FALSE(read_record<std::uint32_t>("   42", 4, read));
}

}  // namespace
}  // namespace vemo::strict_json

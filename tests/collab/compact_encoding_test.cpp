/*
 * Checks the compact binary encoding by writing values with `CompactWriter` and reading them back
 * with `CompactReader`. Integers are varints of seven bits per byte, low group first, with the top
 * bit marking that another byte follows; strings and ids carry a varint length before their bytes.
 * Readers reject overlong, overflowing and truncated input. `finish` on a reader fails while bytes
 * remain, and on a writer it fails if any earlier write was invalid.
 */
#include "collab/compact_encoding.hpp"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vemo::collab {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Encoded output is a std::string, so the expected byte lists are turned into one for comparison.
std::string str(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Encodes with `write`, checks the bytes, and checks that reading them back with `read`
// gives the value and uses every byte.
template <class Write, class Read, class T>
void expect_round_trip(Write write, Read read, const T& value, const Bytes& bytes) {
  CompactWriter writer;
  write(writer, value);
  // A writer's errors only appear here, so every round trip checks finish before comparing bytes.
  auto encoded = std::move(writer).finish();
  ASSERT_TRUE(encoded) << encoded.error();
  EXPECT_EQ(*encoded, str(bytes));
  CompactReader reader(*encoded);
  auto decoded = read(reader);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(*decoded, value);
  EXPECT_TRUE(reader.finish());
}

struct VarintCase {
  std::uint64_t value;
  Bytes bytes;
};

// Worked example: 300 = 2 × 128 + 44; 44 with the continuation bit is 0xac, and the remaining 2 is
// 0x02. The narrower widths must produce the same bytes.
TEST(CompactEncoding, VarintsAtTheirLimits) {
  const std::vector<VarintCase> cases = {
      {0, {0x00}},
      {1, {0x01}},
      {127, {0x7f}},
      {128, {0x80, 0x01}},
      {300, {0xac, 0x02}},
      {0xffff, {0xff, 0xff, 0x03}},
      {0x10000, {0x80, 0x80, 0x04}},
      {0xffffffff, {0xff, 0xff, 0xff, 0xff, 0x0f}},
      {std::numeric_limits<std::uint64_t>::max(),
       {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    expect_round_trip([](CompactWriter& w, std::uint64_t v) { w.u64(v); },
                      [](CompactReader& r) { return r.u64(); }, c.value, c.bytes);
    // The encoding does not depend on the width, so each narrower writer and reader is tried on
    // every value it can hold.
    if (c.value <= 0xffffffff) {
      expect_round_trip([](CompactWriter& w, std::uint32_t v) { w.u32(v); },
                        [](CompactReader& r) { return r.u32(); },
                        static_cast<std::uint32_t>(c.value), c.bytes);
    }
    if (c.value <= 0xffff) {
      expect_round_trip([](CompactWriter& w, std::uint16_t v) { w.u16(v); },
                        [](CompactReader& r) { return r.u16(); },
                        static_cast<std::uint16_t>(c.value), c.bytes);
    }
  }
}

enum class Width { U16, U32, U64 };

// Widens every read to uint64 so the rejection cases can share one table.
tl::expected<std::uint64_t, std::string> read_width(CompactReader& reader, Width width) {
  switch (width) {
    case Width::U16: return reader.u16().map([](auto v) { return std::uint64_t{v}; });
    case Width::U32: return reader.u32().map([](auto v) { return std::uint64_t{v}; });
    case Width::U64: return reader.u64();
  }
  return tl::unexpected(std::string("unreachable"));
}

// Each width has a byte limit (3 for 16 bits, 5 for 32, 10 for 64) and a value limit. 0x80 0x80
// 0x04 is 4 × 2^14 = 2^16, one past the 16-bit range, though it fits in three bytes; a zero padded
// out with 0x80 bytes still breaks the byte limit.
TEST(CompactEncoding, RejectsVarintsThatAreTooLongOverflowOrStopEarly) {
  struct Case {
    Width width;
    Bytes bytes;
    const char* why;
  };
  const std::vector<Case> cases = {
      {Width::U16, {0x80, 0x80, 0x80, 0x00}, "a fourth byte for 16 bits"},
      {Width::U16, {0x80, 0x80, 0x04}, "2^16"},
      {Width::U16, {0xff, 0xff, 0x7f}, "high bits of the last byte"},
      {Width::U32, {0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, "a sixth byte for 32 bits"},
      {Width::U32, {0x80, 0x80, 0x80, 0x80, 0x10}, "2^32"},
      {Width::U64, {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00},
       "an eleventh byte for 64 bits"},
      {Width::U64, {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x02}, "2^64"},
      {Width::U16, {}, "no byte"},
      {Width::U32, {0x80}, "a continuation without its byte"},
      {Width::U64, {0xff, 0xff, 0xff}, "three continuations"},
  };
  for (const auto& c : cases) {
    CompactReader reader(c.bytes);
    EXPECT_FALSE(read_width(reader, c.width)) << c.why;
  }
}

TEST(CompactEncoding, BytesBooleansAndOptionalTags) {
  CompactWriter writer;
  writer.byte(0xfe);
  writer.boolean(true);
  writer.boolean(false);
  writer.optional_tag(false);
  writer.optional_tag(true);
  writer.u16(7);
  EXPECT_EQ(std::move(writer).finish().value(), str({0xfe, 0x01, 0x00, 0x00, 0x01, 0x07}));

  const Bytes input = {0xfe, 0x01, 0x00, 0x00, 0x01, 0x07};
  CompactReader reader(input);
  EXPECT_EQ(reader.byte().value(), 0xfe);
  EXPECT_TRUE(reader.boolean().value());
  EXPECT_FALSE(reader.boolean().value());
  EXPECT_FALSE(reader.optional_tag().value());
  EXPECT_TRUE(reader.optional_tag().value());
  EXPECT_EQ(reader.u16().value(), 7);
  EXPECT_TRUE(reader.finish());

  // Only 0 and 1 are accepted for booleans and optional tags; any other byte fails rather than
  // being read as true.
  for (std::uint8_t bad : {0x02, 0x80, 0xff}) {
    const Bytes one = {bad};
    EXPECT_FALSE(CompactReader(one).boolean()) << int(bad);
    EXPECT_FALSE(CompactReader(one).optional_tag()) << int(bad);
  }
  EXPECT_FALSE(CompactReader(Bytes{}).byte());
  EXPECT_FALSE(CompactReader(Bytes{}).boolean());
}

// 200 = 128 + 72, so the index is written as 0xc8 (72 with the continuation bit) and then 0x01.
TEST(CompactEncoding, ChoiceIsTheVariantIndexAsVarint) {
  expect_round_trip([](CompactWriter& w, std::uint32_t v) { w.choice(v); },
                    [](CompactReader& r) { return r.choice(); }, std::uint32_t{2}, {0x02});
  expect_round_trip([](CompactWriter& w, std::uint32_t v) { w.choice(v); },
                    [](CompactReader& r) { return r.choice(); }, std::uint32_t{200}, {0xc8, 0x01});
}

TEST(CompactEncoding, TextAndByteStrings) {
  auto write_text = [](CompactWriter& w, const std::string& v) { w.text(v); };
  auto read_text = [](CompactReader& r) { return r.text(); };
  expect_round_trip(write_text, read_text, std::string(), {0x00});
  // The length counts bytes, not characters: é takes two bytes in UTF-8, so "hé" has length 3. A
  // 200-byte text needs the two-byte length 0xc8 0x01.
  expect_round_trip(write_text, read_text, std::string("hé"), {0x03, 'h', 0xc3, 0xa9});
  const std::string long_text(200, 'x');
  Bytes long_bytes(2 + long_text.size(), 'x');
  long_bytes[0] = 0xc8;
  long_bytes[1] = 0x01;
  expect_round_trip(write_text, read_text, long_text, long_bytes);

  // Byte strings carry anything, text only UTF-8.
  const Bytes raw = {0x02, 0xff, 0x00};
  EXPECT_EQ(CompactReader(raw).byte_string().value(), str({0xff, 0x00}));
  EXPECT_FALSE(CompactReader(raw).text());

  // Invalid text makes the whole writer fail at finish, even though a valid write follows it.
  CompactWriter writer;
  writer.text("\xff");
  writer.u16(1);
  EXPECT_FALSE(std::move(writer).finish());
}

TEST(CompactEncoding, RejectsLengthsBeyondTheInput) {
  // Lengths 1 and 3 promise more bytes than follow; the last is the largest 64-bit varint from the
  // table above.
  for (const Bytes& bytes : {Bytes{0x01}, Bytes{0x03, 'a', 'b'},
                             Bytes{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}}) {
    EXPECT_FALSE(CompactReader(bytes).text());
    EXPECT_FALSE(CompactReader(bytes).byte_string());
  }
}

TEST(CompactEncoding, UuidIsAByteStringOfSixteen) {
  const Uuid id = *Uuid::parse("67e55044-10b1-426f-9247-bb680e5fe0c8");
  // A Uuid is written as the length 16 (0x10) followed by its sixteen bytes.
  Bytes bytes = {0x10};
  bytes.insert(bytes.end(), id.bytes.begin(), id.bytes.end());
  expect_round_trip([](CompactWriter& w, const Uuid& v) { w.uuid(v); },
                    [](CompactReader& r) { return r.uuid(); }, id, bytes);

  // Any length other than 16 is refused even when the bytes match it, and so is a correct length
  // with one byte missing.
  Bytes fifteen = {0x0f};
  fifteen.insert(fifteen.end(), id.bytes.begin(), id.bytes.end() - 1);
  EXPECT_FALSE(CompactReader(fifteen).uuid());
  Bytes seventeen = bytes;
  seventeen[0] = 0x11;
  seventeen.push_back(0);
  EXPECT_FALSE(CompactReader(seventeen).uuid());
  EXPECT_FALSE(CompactReader(Bytes(bytes.begin(), bytes.end() - 1)).uuid());
}

TEST(CompactEncoding, Fixed32IsRawWithoutLength) {
  std::array<std::uint8_t, 32> value{};
  for (std::size_t i = 0; i < value.size(); ++i) value[i] = static_cast<std::uint8_t>(i * 7);
  expect_round_trip([](CompactWriter& w, const std::array<std::uint8_t, 32>& v) { w.fixed32(v); },
                    [](CompactReader& r) { return r.fixed32(); }, value,
                    Bytes(value.begin(), value.end()));
  // No length is read, so 31 bytes are simply too few.
  EXPECT_FALSE(CompactReader(Bytes(31, 0)).fixed32());
}

TEST(CompactEncoding, ListCountIsBoundedByTheRemainingBytes) {
  CompactWriter writer;
  writer.list_count(2);
  writer.u16(1);
  writer.u16(300);
  const std::string encoded = std::move(writer).finish().value();
  EXPECT_EQ(encoded, str({0x02, 0x01, 0xac, 0x02}));
  CompactReader reader(encoded);
  EXPECT_EQ(reader.list_count().value(), 2u);

  // Three elements of at least one byte cannot fit in two bytes; nor two 16-byte records in 17.
  EXPECT_FALSE(CompactReader(Bytes{0x03, 0x00, 0x00}).list_count());
  // Two elements fit exactly in the two bytes that follow the count.
  EXPECT_TRUE(CompactReader(Bytes{0x02, 0x00, 0x00}).list_count());
  EXPECT_FALSE(CompactReader(Bytes(18, 0x02)).list_count(17));
  const Bytes huge = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01};
  // The largest 64-bit count is refused as well.
  EXPECT_FALSE(CompactReader(huge).list_count());
}

TEST(CompactEncoding, FinishRefusesTrailingBytes) {
  const Bytes bytes = {0x05, 0x00};
  CompactReader reader(bytes);
  EXPECT_EQ(reader.u32().value(), 5u);
  // finish only checks and consumes nothing, so the trailing byte can still be read, after which
  // finish succeeds.
  EXPECT_FALSE(reader.finish());
  EXPECT_TRUE(reader.byte());
  EXPECT_TRUE(reader.finish());
}

}  // namespace
}  // namespace vemo::collab

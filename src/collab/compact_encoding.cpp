/*
 * Implements the compact body encoding laid out in the header. CompactWriter appends fields to a
 * byte string and keeps only the first error. CompactReader consumes a borrowed span from the
 * front, and each read returns either the value or a description of why the input is malformed.
 * Integers use base-128 with a continuation bit, while text, byte strings and UUIDs are preceded
 * by a varint length. The reader's span shrinks with each successful read, and finish() checks
 * that nothing is left over.
 */
#include "collab/compact_encoding.hpp"

#include <algorithm>
#include <cstring>

#include "platform/text/lossy_utf8.hpp"

namespace vemo::collab {

namespace {

constexpr std::size_t uuid_length = 16;

}  // namespace

void CompactWriter::raw(const void* data, std::size_t size) {
  // Once an error is recorded nothing more is appended, including by byte, varint and fixed32,
  // which do not check the error themselves.
  if (m_error) return;
  m_bytes.append(static_cast<const char*>(data), size);
}

void CompactWriter::byte(std::uint8_t value) { raw(&value, 1); }

// Seven bits per byte, lowest group first, with the high bit set while more groups follow: 300 is
// 0b1_0010_1100, which gives 0xAC then 0x02. Ten bytes are enough for 64 bits.
void CompactWriter::varint(std::uint64_t value) {
  std::uint8_t out[10];
  std::size_t size = 0;
  do {
    std::uint8_t low = value & 0x7f;
    value >>= 7;
    if (value != 0) low |= 0x80;
    out[size++] = low;
  } while (value != 0);
  raw(out, size);
}

void CompactWriter::text(std::string_view value) {
  if (m_error) return;
  // The check comes before the length prefix, so invalid text adds no bytes at all. The error then
  // silences every later write.
  if (!text::is_valid_utf8(value)) {
    m_error = "text is not valid UTF-8";
    return;
  }
  varint(value.size());
  raw(value.data(), value.size());
}

void CompactWriter::byte_string(std::span<const std::uint8_t> value) {
  // No UTF-8 check is made here; any bytes are accepted.
  varint(value.size());
  raw(value.data(), value.size());
}

// The 16 UUID bytes are written as a byte string, so the length 0x10 comes first, as the reader's
// uuid() requires.
void CompactWriter::uuid(const Uuid& value) { byte_string(value.bytes); }

// No length prefix is written; the reader has to know the size.
void CompactWriter::fixed32(const std::array<std::uint8_t, 32>& value) {
  raw(value.data(), value.size());
}

// Rvalue-qualified: finishing moves the bytes or the error out, so the call is
// std::move(writer).finish().
tl::expected<std::string, std::string> CompactWriter::finish() && {
  if (m_error) return tl::unexpected(std::move(*m_error));
  return std::move(m_bytes);
}

// Reads at most max_bytes bytes, each adding seven bits at its shift, and a byte without the
// continuation bit ends the value. Running out of input, bits beyond width_bits and a continuation
// bit on the last allowed byte are each an error.
tl::expected<std::uint64_t, std::string> CompactReader::varint(unsigned width_bits,
                                                               unsigned max_bytes) {
  std::uint64_t value = 0;
  for (unsigned index = 0; index < max_bytes; ++index) {
    if (m_rest.empty()) return tl::unexpected(std::string("truncated integer"));
    const std::uint8_t byte = m_rest.front();
    m_rest = m_rest.subspan(1);
    const unsigned shift = 7 * index;
    // For u16 the third byte has shift 14 and only two bits left, so its payload may be at most 3;
    // a third byte of 0x04 is refused.
    const std::uint64_t bits = byte & 0x7f;
    // The last byte a width allows may only carry the bits the width has left.
    if (width_bits - shift < 7 && (bits >> (width_bits - shift)) != 0) {
      return tl::unexpected(std::string("integer exceeds its width"));
    }
    value |= bits << shift;
    if ((byte & 0x80) == 0) return value;
  }
  return tl::unexpected(std::string("integer encoding is too long"));
}

tl::expected<std::uint16_t, std::string> CompactReader::u16() {
  // The width check in varint keeps this narrowing cast lossless.
  return varint(16, 3).map([](std::uint64_t v) { return static_cast<std::uint16_t>(v); });
}

tl::expected<std::uint32_t, std::string> CompactReader::u32() {
  return varint(32, 5).map([](std::uint64_t v) { return static_cast<std::uint32_t>(v); });
}

tl::expected<std::uint64_t, std::string> CompactReader::u64() { return varint(64, 10); }

tl::expected<std::uint8_t, std::string> CompactReader::byte() {
  if (m_rest.empty()) return tl::unexpected(std::string("truncated byte"));
  const std::uint8_t value = m_rest.front();
  m_rest = m_rest.subspan(1);
  return value;
}

// Any byte above 1 is refused rather than read as true, so each bool has exactly one encoding.
tl::expected<bool, std::string> CompactReader::boolean() {
  auto value = byte();
  if (!value) return tl::unexpected(value.error());
  if (*value > 1) return tl::unexpected(std::string("boolean is neither 0 nor 1"));
  return *value == 1;
}

tl::expected<bool, std::string> CompactReader::optional_tag() {
  auto value = byte();
  if (!value) return tl::unexpected(value.error());
  if (*value > 1) return tl::unexpected(std::string("optional tag is neither 0 nor 1"));
  return *value == 1;
}

tl::expected<std::span<const std::uint8_t>, std::string> CompactReader::length_prefixed() {
  auto length = u64();
  if (!length) return tl::unexpected(length.error());
  // The 64-bit length is compared with the remaining bytes before the narrowing cast. On success
  // the span points into the caller's buffer, and the reader moves past it.
  if (*length > m_rest.size()) return tl::unexpected(std::string("length exceeds the input"));
  const auto bytes = m_rest.first(static_cast<std::size_t>(*length));
  m_rest = m_rest.subspan(bytes.size());
  return bytes;
}

tl::expected<std::string, std::string> CompactReader::text() {
  auto bytes = length_prefixed();
  if (!bytes) return tl::unexpected(bytes.error());
  std::string value(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (!text::is_valid_utf8(value)) return tl::unexpected(std::string("text is not valid UTF-8"));
  return value;
}

tl::expected<std::string, std::string> CompactReader::byte_string() {
  auto bytes = length_prefixed();
  if (!bytes) return tl::unexpected(bytes.error());
  return std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

tl::expected<Uuid, std::string> CompactReader::uuid() {
  auto bytes = length_prefixed();
  if (!bytes) return tl::unexpected(bytes.error());
  // The length prefix must be exactly 16; the bytes are then copied out of the input into the
  // UUID.
  if (bytes->size() != uuid_length) return tl::unexpected(std::string("UUID is not 16 bytes"));
  Uuid value;
  std::copy(bytes->begin(), bytes->end(), value.bytes.begin());
  return value;
}

// Needs 32 remaining bytes, and no length is read.
tl::expected<std::array<std::uint8_t, 32>, std::string> CompactReader::fixed32() {
  std::array<std::uint8_t, 32> value{};
  if (m_rest.size() < value.size()) return tl::unexpected(std::string("truncated 32-byte array"));
  std::copy_n(m_rest.begin(), value.size(), value.begin());
  m_rest = m_rest.subspan(value.size());
  return value;
}

// A count n is refused when n elements of the minimum size could not fit in the remaining bytes:
// with 10 bytes left and a minimum of 4, a count of 2 passes and 3 fails. A minimum of 0 is
// treated as 1.
tl::expected<std::size_t, std::string> CompactReader::list_count(std::size_t min_element_size) {
  auto count = u64();
  if (!count) return tl::unexpected(count.error());
  const std::size_t per_element = std::max<std::size_t>(min_element_size, 1);
  if (*count > m_rest.size() / per_element) {
    return tl::unexpected(std::string("list count exceeds the input"));
  }
  return static_cast<std::size_t>(*count);
}

// Consumes nothing, so it can be called more than once.
tl::expected<void, std::string> CompactReader::finish() const {
  if (!m_rest.empty()) return tl::unexpected(std::string("unused bytes after the value"));
  return {};
}

}  // namespace vemo::collab

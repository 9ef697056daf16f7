#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "platform/uuid/uuid.hpp"

namespace vemo::collab {

// The byte encoding of every service-socket body. Fields follow each other in declaration
// order with no names, tags or padding:
//   unsigned 16/32/64-bit   little-endian base-128, at most 3/5/10 bytes
//   byte                    one raw byte
//   bool                    one byte, 0 or 1
//   optional                a byte 0 (absent) or 1 followed by the value
//   choice                  the variant index as a varint, then the variant's fields
//   text, byte string       the length as a varint, then the bytes (text is UTF-8)
//   UUID                    a byte string of exactly 16 bytes (0x10, then the bytes)
//   32-byte array           32 raw bytes, no length
//   list                    the element count as a varint, then the elements

// Builds one body. Errors are sticky: after the first, further writes are ignored and
// finish() reports it, so a record encoder can write all its fields and check once.
class CompactWriter {
 public:
  void u16(std::uint16_t value) { varint(value); }
  void u32(std::uint32_t value) { varint(value); }
  void u64(std::uint64_t value) { varint(value); }
  void byte(std::uint8_t value);
  void boolean(bool value) { byte(value ? 1 : 0); }
  // The tag of an optional value; the value follows when `present`.
  void optional_tag(bool present) { byte(present ? 1 : 0); }
  void choice(std::uint32_t variant_index) { varint(variant_index); }
  // Text that is not valid UTF-8 is an encoding error.
  void text(std::string_view value);
  void byte_string(std::span<const std::uint8_t> value);
  void uuid(const Uuid& value);
  void fixed32(const std::array<std::uint8_t, 32>& value);
  // The count of a list; the caller writes the elements after it.
  void list_count(std::size_t count) { varint(count); }

  // The encoded body, or the description of the first error.
  tl::expected<std::string, std::string> finish() &&;

 private:
  void varint(std::uint64_t value);
  void raw(const void* data, std::size_t size);

  std::string m_bytes;
  std::optional<std::string> m_error;
};

// Reads one body from a borrowed buffer. Every read checks the remaining length first, so
// no input can make it read out of bounds or allocate more than the input could describe.
// A body is only valid when finish() succeeds: unused trailing bytes are an error.
class CompactReader {
 public:
  explicit CompactReader(std::span<const std::uint8_t> bytes) : m_rest(bytes) {}
  explicit CompactReader(std::string_view bytes)
      : m_rest(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()) {}

  tl::expected<std::uint16_t, std::string> u16();
  tl::expected<std::uint32_t, std::string> u32();
  tl::expected<std::uint64_t, std::string> u64();
  tl::expected<std::uint8_t, std::string> byte();
  tl::expected<bool, std::string> boolean();
  // True when an optional value follows.
  tl::expected<bool, std::string> optional_tag();
  tl::expected<std::uint32_t, std::string> choice() { return u32(); }
  tl::expected<std::string, std::string> text();
  tl::expected<std::string, std::string> byte_string();
  tl::expected<Uuid, std::string> uuid();
  tl::expected<std::array<std::uint8_t, 32>, std::string> fixed32();
  // The element count of a list whose elements take at least `min_element_size` bytes each;
  // a count the remaining bytes cannot hold is refused here, before anyone reserves for it.
  tl::expected<std::size_t, std::string> list_count(std::size_t min_element_size = 1);

  std::size_t remaining() const { return m_rest.size(); }
  tl::expected<void, std::string> finish() const;

 private:
  tl::expected<std::uint64_t, std::string> varint(unsigned width_bits, unsigned max_bytes);
  // A length prefix followed by that many bytes, taken from the input.
  tl::expected<std::span<const std::uint8_t>, std::string> length_prefixed();

  std::span<const std::uint8_t> m_rest;
};

}  // namespace vemo::collab

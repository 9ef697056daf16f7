/*
 * Parses a UUID written as 32 hex digits, as 8-4-4-4-12 with hyphens, or in braces or behind
 * "urn:uuid:", and writes it back as lowercase hex. It keeps the 16 bytes in order and compares
 * them bytewise.
 */
#include "platform/uuid/uuid.hpp"

namespace vemo {
namespace {

// The value of one hex digit in either case, or -1 for any other character.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Takes two hex digits per byte. When hyphenated, a hyphen must sit at exactly 8, 13, 18 and 23;
// stepping by two from 0 always lands on those offsets.
std::optional<Uuid> parse_hex(std::string_view text, bool hyphenated) {
  Uuid uuid;
  std::size_t byte = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (hyphenated && (i == 8 || i == 13 || i == 18 || i == 23)) {
      if (text[i] != '-') return std::nullopt;
      ++i;
      continue;
    }
    // Rejects a lone trailing digit or a seventeenth byte.
    if (i + 1 >= text.size() || byte >= 16) return std::nullopt;
    const int hi = hex_value(text[i]), lo = hex_value(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    uuid.bytes[byte++] = static_cast<std::uint8_t>(hi << 4 | lo);
    i += 2;
  }
  if (byte != 16) return std::nullopt;
  return uuid;
}

}  // namespace

// The form is chosen by length alone: 32, 36, 38 in braces, or 45 starting with "urn:uuid:".
std::optional<Uuid> Uuid::parse(std::string_view text) {
  if (text.size() == 32) return parse_hex(text, false);
  if (text.size() == 36) return parse_hex(text, true);
  if (text.size() == 38 && text.front() == '{' && text.back() == '}')
    return parse_hex(text.substr(1, 36), true);
  constexpr std::string_view urn = "urn:uuid:";
  if (text.size() == urn.size() + 36 && text.substr(0, urn.size()) == urn)
    return parse_hex(text.substr(urn.size()), true);
  return std::nullopt;
}

bool Uuid::is_nil() const {
  for (const auto b : bytes)
    if (b != 0) return false;
  return true;
}

std::string Uuid::to_simple_string() const {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(32);
  for (const auto b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

std::string Uuid::to_string() const {
  std::string simple = to_simple_string();
  // Inserted from the right end, so earlier insertions don't move later offsets: 20, 16, 12 and 8
  // in the 32-digit string become the 8-4-4-4-12 layout.
  for (const std::size_t at : {20u, 16u, 12u, 8u}) simple.insert(at, 1, '-');
  return simple;
}

}  // namespace vemo

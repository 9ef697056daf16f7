/*
 * Checks and repairs UTF-8 by walking the bytes one sequence at a time through sequence_at, which
 * both public functions share. lossy_utf8 copies each well-formed sequence and writes one
 * replacement character for each ill-formed stretch that sequence_at reports.
 */
#include "platform/text/lossy_utf8.hpp"

#include <cstddef>
#include <cstdint>

namespace vemo::text {
namespace {

// Length of the well-formed sequence starting at bytes[i], or, when it is ill-formed,
// minus the length of its maximal subpart (at least 1).
std::ptrdiff_t sequence_at(std::string_view bytes, std::size_t i) {
  const auto b0 = static_cast<std::uint8_t>(bytes[i]);
  if (b0 < 0x80) return 1;
  std::size_t need = 0;
  std::uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    // The narrowed second-byte ranges reject overlong forms after E0 and F0, and code points above
    // U+10FFFF after F4.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    // Bare continuation bytes 80–BF, the overlong leads C0 and C1, and F5–FF are each a one-byte
    // error.
    return -1;
  }
  std::size_t k = 1;
  for (; k <= need; ++k) {
    // Running out of input is an error covering the bytes seen so far; for example, "E2 82" at the
    // end returns -2.
    if (i + k >= bytes.size()) return -static_cast<std::ptrdiff_t>(k);
    const auto b = static_cast<std::uint8_t>(bytes[i + k]);
    const std::uint8_t l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    if (b < l || b > h) return -static_cast<std::ptrdiff_t>(k);
  }
  return static_cast<std::ptrdiff_t>(k);
}

bool all_ascii(std::string_view bytes) {
  for (const char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  // ASCII-only input skips the sequence walk entirely.
  if (all_ascii(bytes)) return true;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::ptrdiff_t n = sequence_at(bytes, i);
    if (n < 0) return false;
    i += static_cast<std::size_t>(n);
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  for (std::size_t i = 0; i < bytes.size();) {
    const std::ptrdiff_t n = sequence_at(bytes, i);
    if (n > 0) {
      out.append(bytes.substr(i, static_cast<std::size_t>(n)));
      i += static_cast<std::size_t>(n);
    } else {
      out.append("\xEF\xBF\xBD");
      i += static_cast<std::size_t>(-n);
    }
  }
  return out;
}

}  // namespace vemo::text

/*
 * Cuts text down to a given number of characters. The text is first repaired to valid UTF-8, then
 * the byte offset where each character begins is listed, so every cut falls on a character
 * boundary. Paths keep their end behind an ellipsis; other texts keep their start before one.
 */
#include "i18n/shorten.hpp"

#include <vector>

#include "platform/text/lossy_utf8.hpp"

namespace vemo::i18n {
namespace {

constexpr std::string_view ellipsis = "…";

// A byte of the form 10xxxxxx continues a multi-byte character; every other byte starts one.
bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Byte offsets at which the characters of valid UTF-8 text begin.
std::vector<std::size_t> character_starts(std::string_view text) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!is_continuation_byte(text[i])) starts.push_back(i);
  }
  return starts;
}

}  // namespace

std::string shorten_path(std::string_view text, std::size_t max) {
  const std::string valid = text::lossy_utf8(text);
  const std::vector<std::size_t> starts = character_starts(valid);
  // `starts.size()` is the number of characters, so a text that is exactly `max` long is kept
  // whole.
  if (starts.size() <= max) return valid;
  if (max == 0) return {};
  const std::size_t keep = max - 1;
  if (keep == 0) return std::string(ellipsis);
  // For "abcdef" with max 4: keep is 3 and starts[6 − 3] is 3, so the result is "…def".
  return std::string(ellipsis) + valid.substr(starts[starts.size() - keep]);
}

std::string shorten_text(std::string_view text, std::size_t max) {
  const std::string valid = text::lossy_utf8(text);
  const std::vector<std::size_t> starts = character_starts(valid);
  if (starts.size() <= max) return valid;
  if (max == 0) return {};
  // For "abcdef" with max 4: starts[3] is 3, so the result is "abc…".
  return valid.substr(0, starts[max - 1]) + std::string(ellipsis);
}

}  // namespace vemo::i18n

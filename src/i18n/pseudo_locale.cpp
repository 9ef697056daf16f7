/*
 * Produces pseudo-localized text for layout checks and handles markers that carry an argument
 * index through text. pseudo_localize brackets the text and swaps a fixed set of ASCII letters for
 * accented forms. argument_marker writes an index between the private-use characters U+E000 and
 * U+E001, and replace_argument_markers replaces each well-formed marker with the text the callback
 * returns for its index.
 */
#include "i18n/pseudo_locale.hpp"

namespace vemo::i18n {
namespace {

// A marker's bytes are non-ASCII or digits, so pseudo_localize leaves it unchanged.
constexpr std::string_view marker_open = "\xEE\x80\x80";   // U+E000
constexpr std::string_view marker_close = "\xEE\x80\x81";  // U+E001

std::string_view accented(char c) {
  switch (c) {
    case 'A': return "Á";
    case 'C': return "Ç";
    case 'E': return "É";
    case 'I': return "Í";
    case 'N': return "Ñ";
    case 'O': return "Ó";
    case 'U': return "Ú";
    case 'a': return "á";
    case 'c': return "ç";
    case 'e': return "é";
    case 'i': return "í";
    case 'n': return "ñ";
    case 'o': return "ó";
    case 'u': return "ú";
    default: return {};
  }
}

}  // namespace

std::string pseudo_localize(std::string_view text) {
  std::string out = "[";
  // Each accented letter takes two bytes in UTF-8, so the output is at most twice the input plus
  // the five bytes of "[" and " !!]"; "Open" gives "[Ópéñ !!]".
  out.reserve(text.size() * 2 + 5);
  // Only ASCII letters are replaced, and the bytes of a multi-byte UTF-8 sequence are never
  // ASCII, so working byte by byte keeps every other character intact.
  for (const char c : text) {
    const std::string_view replacement = accented(c);
    if (replacement.empty()) {
      out += c;
    } else {
      out += replacement;
    }
  }
  out += " !!]";
  return out;
}

std::string argument_marker(std::size_t index) {
  std::string marker(marker_open);
  // Index 3 gives U+E000, "3", U+E001.
  marker += std::to_string(index);
  marker += marker_close;
  return marker;
}

std::string replace_argument_markers(std::string_view text,
                                     const std::function<std::string(std::size_t)>& value_of) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Text between markers is copied unchanged.
    const std::size_t open = text.find(marker_open, pos);
    if (open == std::string_view::npos) break;
    std::size_t digits_end = open + marker_open.size();
    std::size_t index = 0;
    while (digits_end < text.size() && text[digits_end] >= '0' && text[digits_end] <= '9') {
      index = index * 10 + static_cast<std::size_t>(text[digits_end] - '0');
      ++digits_end;
    }
    // A marker needs at least one digit and the closing character right after its digits.
    const bool well_formed = digits_end > open + marker_open.size() &&
                             text.substr(digits_end, marker_close.size()) == marker_close;
    if (!well_formed) {
      // Not one of ours: keep the character and go on after it.
      out.append(text.substr(pos, open + marker_open.size() - pos));
      pos = open + marker_open.size();
      continue;
    }
    out.append(text.substr(pos, open - pos));
    // With value_of(3) returning "x", "a" U+E000 "3" U+E001 "b" becomes "axb".
    out += value_of(index);
    pos = digits_end + marker_close.size();
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace vemo::i18n

#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vemo::i18n {

// Both count characters as Unicode scalar values; invalid UTF-8 is first made valid (each bad
// sequence one U+FFFD), so a cut never splits a character.

// A text of more than `max` characters becomes "…" and its last `max` − 1 characters, exactly
// `max` characters in all; a shorter one is unchanged. For paths, whose end says most.
std::string shorten_path(std::string_view text, std::size_t max);

// A text of more than `max` characters becomes its first `max` − 1 characters and "…"; a
// shorter one is unchanged. For error texts, whose beginning says most.
std::string shorten_text(std::string_view text, std::size_t max);

}  // namespace vemo::i18n

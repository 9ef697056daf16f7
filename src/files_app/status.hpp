#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vemo::app {

inline constexpr std::size_t max_status_chars = 512;

// The first 512 characters (Unicode scalar values) of a status text; invalid UTF-8 becomes
// U+FFFD first, so a cut never splits a character.
std::string clip_status(std::string_view text);

// What the status pill reads: the status when there is one, else the item count; with a
// selection, followed by the number selected ("12 items  ·  2 selected").
std::string pill_text(const std::optional<std::string>& status, std::size_t entry_count, std::size_t selected_count);

}  // namespace vemo::app

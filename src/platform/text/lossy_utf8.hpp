#pragma once

#include <string>
#include <string_view>

namespace vemo::text {

// Display text from raw bytes: valid UTF-8 is kept as it is; every maximal ill-formed
// subsequence becomes one U+FFFD. The only way raw names and paths turn into text.
std::string lossy_utf8(std::string_view bytes);

// True when the bytes are well-formed UTF-8 (no surrogates, no overlong forms).
bool is_valid_utf8(std::string_view bytes);

}  // namespace vemo::text

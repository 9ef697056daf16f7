#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace vemo::i18n {

// "[", the text with the vowels and C and N of the Latin alphabet accented (A→Á, C→Ç, E→É, I→Í,
// N→Ñ, O→Ó, U→Ú and their lower-case forms), then " !!]". Longer, obviously foreign text that
// shows layouts which cut or hard-code strings.
std::string pseudo_localize(std::string_view text);

// The stand-in for argument `index` while a message is pseudo-localized: U+E000, the index in
// decimal, U+E001. Private-use characters and digits pass pseudo-localization untouched.
std::string argument_marker(std::size_t index);

// Replaces every argument marker in `text` by `value_of(index)`. The replacement texts are not
// scanned again.
std::string replace_argument_markers(std::string_view text,
                                     const std::function<std::string(std::size_t)>& value_of);

}  // namespace vemo::i18n

#pragma once

#include <string_view>

#include "i18n/fluent_ast.hpp"

namespace vemo::i18n::fluent {

// Parses Fluent source: comments ("#", "##" section, "###" resource), messages with single- or
// multi-line values, placeables with variable references and select expressions whose keys
// are identifiers or numbers, one of them marked `*` as default. Multi-line values follow
// Fluent's rules: continuation lines are indented, the common indentation is removed, lines
// beginning with "[", "*", "." or "}" end the value, and trailing blanks are dropped.
// Everything else (terms, attributes, functions, literals in placeables) is an error that drops
// the entry it occurs in.
Resource parse(std::string_view source);

}  // namespace vemo::i18n::fluent

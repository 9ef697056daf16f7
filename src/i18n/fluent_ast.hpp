#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vemo::i18n::fluent {

// The part of Fluent syntax the catalogs use: messages whose value is a pattern of text,
// variable references `{ $name }` and select expressions on a variable.

struct Element;
using Pattern = std::vector<Element>;

struct Variant {
  std::string key;                // identifier (a plural category) or the number as written
  std::optional<double> number;   // set when the key is a number literal
  Pattern value;
};

enum class ElementKind { Text, Variable, Select };

struct Element {
  ElementKind kind = ElementKind::Text;
  std::string text;               // Text: the text; Variable and Select: the variable name
  std::vector<Variant> variants;  // Select only
  std::size_t default_variant = 0;
};

struct Message {
  std::string id;
  Pattern value;
  std::string section;  // text of the last "##" comment above the message; empty before any
};

struct ParseError {
  std::size_t line = 0;  // 1-based line where the broken entry starts
  std::string message;
};

// A parsed catalog. Entries that fail to parse are skipped whole (up to the next line that can
// start an entry) and reported in `errors`; everything else is kept.
struct Resource {
  std::vector<Message> messages;  // in file order
  std::vector<ParseError> errors;
};

}  // namespace vemo::i18n::fluent

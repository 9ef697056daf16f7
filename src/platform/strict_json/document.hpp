#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vemo::strict_json {

enum class TokenKind : std::uint8_t {
  Null,
  False,
  True,
  Unsigned,  // a non-negative integer written without fraction or exponent
  Negative,  // a negative integer written without fraction or exponent
  Float,     // any number with a fraction or exponent, or too large for 64 bits
  String,
  Key,
  BeginObject,
  BeginArray,
};

// One parsed JSON value laid out flat: every value is one token, an object is followed by
// its key and value tokens, an array by its element tokens. `end` of a Begin token is the
// index just past its last child, so a whole value can be skipped in one step.
struct Token {
  TokenKind kind = TokenKind::Null;
  std::uint32_t end = 0;
  std::uint64_t number = 0;  // Unsigned value, or the two's-complement bits of a Negative one
  double real = 0;           // Float value
  std::string text;          // String and Key, always well-formed UTF-8
};

class Value;

// A strictly parsed JSON text. Parsing is done by nlohmann::json's SAX reader: exactly one
// value, surrounding white space allowed, UTF-8 checked; a byte-order mark is refused and
// nesting is bounded. A Document may be reused: its storage is kept between parses, which
// makes reading many small records nearly allocation-free.
class Document {
 public:
  static constexpr std::size_t max_depth = 512;

  bool parse(std::string_view bytes);

  // Only valid after a successful parse.
  Value root() const;

  const Token& token(std::uint32_t index) const { return m_tokens[index]; }
  std::uint32_t size() const { return m_count; }

 private:
  friend class SaxBuilder;
  Token& push(TokenKind kind);

  std::vector<Token> m_tokens;
  std::uint32_t m_count = 0;
};

// A view of one value of a Document.
class Value {
 public:
  Value(const Document& document, std::uint32_t index) : m_document(&document), m_index(index) {}

  TokenKind kind() const { return token().kind; }
  bool is_null() const { return kind() == TokenKind::Null; }
  const Token& token() const { return m_document->token(m_index); }
  const Document& document() const { return *m_document; }
  std::uint32_t index() const { return m_index; }
  // Index just past this value and everything nested in it.
  std::uint32_t end() const;

  // Calls visit(Value) for each element of an array value.
  template <class Visit>
  void for_each_element(Visit&& visit) const {
    for (std::uint32_t i = m_index + 1; i < token().end;) {
      const Value element(*m_document, i);
      visit(element);
      i = element.end();
    }
  }
  std::size_t element_count() const;

 private:
  const Document* m_document;
  std::uint32_t m_index;
};

}  // namespace vemo::strict_json

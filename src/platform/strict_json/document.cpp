/*
 * Builds the flat token array of a Document from nlohmann::json's SAX events. Each event appends
 * one token through Document::push, and a container token gets its `end` filled in when the
 * matching close event arrives. SaxBuilder keeps a stack of the indices of still-open containers,
 * which also bounds nesting at Document::max_depth. Document::parse resets the count, runs the
 * reader in strict mode and turns any refusal, error or exception into false with an empty
 * document. Value::end and element_count then walk this layout without recursion.
 */
#include "platform/strict_json/document.hpp"

#include <exception>
#include <vector>

#include <nlohmann/json.hpp>

namespace vemo::strict_json {

class SaxBuilder {
 public:
  using json = nlohmann::json;
  explicit SaxBuilder(Document& document) : m_document(document) {}

  bool null() { return scalar(TokenKind::Null); }
  bool boolean(bool value) { return scalar(value ? TokenKind::True : TokenKind::False); }
  bool number_integer(json::number_integer_t value) {
    // The reader reports non-negative integers as unsigned; this is only ever negative.
    Token& t = m_document.push(value < 0 ? TokenKind::Negative : TokenKind::Unsigned);
    // The cast keeps the two's-complement bits, which decode turns back into the signed value.
    t.number = static_cast<std::uint64_t>(value);
    return true;
  }
  bool number_unsigned(json::number_unsigned_t value) {
    m_document.push(TokenKind::Unsigned).number = value;
    return true;
  }
  bool number_float(json::number_float_t value, const json::string_t&) {
    m_document.push(TokenKind::Float).real = value;
    return true;
  }
  bool string(json::string_t& value) {
    m_document.push(TokenKind::String).text.assign(value);
    return true;
  }
  // Refusing binary values stops the parse.
  bool binary(json::binary_t&) { return false; }
  bool key(json::string_t& value) {
    m_document.push(TokenKind::Key).text.assign(value);
    return true;
  }
  bool start_object(std::size_t) { return open(TokenKind::BeginObject); }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(TokenKind::BeginArray); }
  bool end_array() { return close(); }
  // Returning false makes sax_parse report failure for the whole text.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

 private:
  bool scalar(TokenKind kind) {
    m_document.push(kind);
    return true;
  }
  bool open(TokenKind kind) {
    // The depth is checked before pushing, so at most max_depth containers are open at once; one
    // more fails the parse.
    if (m_open.size() >= Document::max_depth) return false;
    // m_count is the index the Begin token is about to receive.
    m_open.push_back(m_document.m_count);
    m_document.push(kind);
    return true;
  }
  bool close() {
    // At the close every child has been pushed, so m_count is just past the last one; for example,
    // [1,2] at index 0 gets end 3.
    m_document.m_tokens[m_open.back()].end = m_document.m_count;
    m_open.pop_back();
    return true;
  }

  Document& m_document;
  std::vector<std::uint32_t> m_open;
};

Token& Document::push(TokenKind kind) {
  // Tokens past m_count are kept from earlier parses and reused, so every field is reset below.
  if (m_count == m_tokens.size()) m_tokens.emplace_back();
  Token& t = m_tokens[m_count++];
  t.kind = kind;
  t.end = m_count;
  t.number = 0;
  t.real = 0;
  t.text.clear();
  return t;
}

bool Document::parse(std::string_view bytes) {
  m_count = 0;
  // A UTF-8 byte-order mark is refused even when the rest would parse.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return false;
  SaxBuilder builder(*this);
  bool ok = false;
  try {
    ok = nlohmann::json::sax_parse(bytes.begin(), bytes.end(), &builder,
                                   nlohmann::json::input_format_t::json, /*strict=*/true);
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok || m_count == 0) {
    m_count = 0;
    return false;
  }
  return true;
}

Value Document::root() const { return Value(*this, 0); }

std::uint32_t Value::end() const {
  const Token& t = token();
  if (t.kind == TokenKind::BeginObject || t.kind == TokenKind::BeginArray) return t.end;
  return m_index + 1;
}

std::size_t Value::element_count() const {
  std::size_t n = 0;
  for_each_element([&](Value) { ++n; });
  return n;
}

}  // namespace vemo::strict_json

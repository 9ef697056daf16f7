/*
 * Turns Fluent catalog text into a Resource in one pass over a string_view, tracking a single byte
 * offset. run hands each entry that starts a line to the comment or message parser. A message
 * value goes through the pattern parser, which calls the placeable parser for "{ … }", and that
 * parses each variant value as a nested pattern. Each step returns false after keeping only the
 * first error text; run then records the entry's line and resumes at the next line that can begin
 * an entry. The text of the last "##" comment seen is copied into every later message.
 */
#include "i18n/fluent_parser.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <utility>

namespace vemo::i18n::fluent {
namespace {

bool is_identifier_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_identifier_char(char c) {
  return is_identifier_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One piece of a pattern before dedenting: text, a placeable, or the line break and
// indentation that start a continuation line.
struct Piece {
  // An Indent piece holds the line breaks passed (blank lines included) followed by the next
  // line's indentation, so dedenting trims spaces only from its end.
  enum class Kind { Text, Indent, Placeable } kind;
  std::string text;
  Element placeable;
};

class Parser {
 public:
  explicit Parser(std::string_view source) : m_source(source) {}

  Resource run() {
    while (m_pos < m_source.size()) {
      // Errors are reported at the line where the entry began, even when the failure lies further
      // down a multi-line value.
      const std::size_t entry_start = m_pos;
      const std::size_t after_blank = skip_blank_inline(m_pos);
      if (after_blank >= m_source.size()) break;
      if (is_eol(after_blank)) {
        m_pos = skip_eol(after_blank);
        continue;
      }
      // fail keeps only the first message, so clearing here lets each entry report its own first
      // error rather than an earlier entry's.
      m_error.clear();
      // Dispatch looks at m_pos, the line start, not at after_blank: an entry must begin in the
      // first column, so an indented line with content is an error.
      const bool parsed = m_source[m_pos] == '#'               ? parse_comment()
                          : is_identifier_start(m_source[m_pos]) ? parse_message()
                                                                  : fail("expected a message or a comment");
      if (!parsed) {
        m_resource.errors.push_back(ParseError{line_of(entry_start), m_error});
        skip_to_next_entry(entry_start);
      }
    }
    // The collected resource is moved out, so a Parser serves a single run.
    return std::move(m_resource);
  }

 private:
  std::string_view m_source;
  std::size_t m_pos = 0;
  // Text of the latest "##" comment; it carries over to every following message until the next
  // one.
  std::string m_section;
  std::string m_error;
  Resource m_resource;

  bool at_end(std::size_t p) const { return p >= m_source.size(); }
  char at(std::size_t p) const { return at_end(p) ? '\0' : m_source[p]; }

  // A lone '\r' is not a line end and stays part of the text.
  bool is_eol(std::size_t p) const {
    return at(p) == '\n' || (at(p) == '\r' && at(p + 1) == '\n');
  }
  // Callers check is_eol first, so a '\r' here always begins "\r\n".
  std::size_t skip_eol(std::size_t p) const { return at(p) == '\r' ? p + 2 : p + 1; }

  std::size_t skip_blank_inline(std::size_t p) const {
    while (at(p) == ' ') ++p;
    return p;
  }

  // Blank in a placeable: spaces and line ends.
  std::size_t skip_blank(std::size_t p) const {
    while (true) {
      if (at(p) == ' ') {
        ++p;
      } else if (is_eol(p)) {
        p = skip_eol(p);
      } else {
        return p;
      }
    }
  }

  // Skips blank lines starting at `p` (which is at a line end or a blank line). Returns the
  // start of the first line with content and the number of line ends passed.
  std::pair<std::size_t, std::size_t> skip_blank_block(std::size_t p) const {
    std::size_t line_ends = 0;
    while (true) {
      const std::size_t q = skip_blank_inline(p);
      // Returns p, not q: the indentation of the line with content is left for the caller to
      // measure.
      if (!is_eol(q)) return {p, line_ends};
      p = skip_eol(q);
      ++line_ends;
    }
  }

  // Whether the line starting at `p` continues a pattern: it is indented and does not begin
  // with a character that starts a variant, an attribute or closes a placeable; or it begins
  // with a placeable.
  bool is_continuation(std::size_t p) const {
    const std::size_t q = skip_blank_inline(p);
    if (at_end(q) || is_eol(q)) return false;
    const char c = m_source[q];
    if (c == '{') return true;
    // A line in the first column continues only with "{"; an indented "[one]" ends the value while
    // an indented "one" continues it.
    if (q == p) return false;
    return c != '[' && c != '*' && c != '.' && c != '}';
  }

  bool fail(std::string message) {
    if (m_error.empty()) m_error = std::move(message);
    return false;
  }

  std::size_t line_of(std::size_t offset) const {
    return 1 + static_cast<std::size_t>(
                   std::count(m_source.begin(), m_source.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
  }

  // After a broken entry: continue at the next line that can start an entry.
  void skip_to_next_entry(std::size_t entry_start) {
    // Searching from the entry's own start skips at least one line, so parsing always advances,
    // and indented lines of the broken entry are passed over because they begin with a space. A
    // line starting with "-" stops the skip but then fails dispatch as its own entry.
    std::size_t p = entry_start;
    while (true) {
      const std::size_t eol = m_source.find('\n', p);
      if (eol == std::string_view::npos) {
        m_pos = m_source.size();
        return;
      }
      p = eol + 1;
      const char c = at(p);
      if (is_identifier_start(c) || c == '#' || c == '-') {
        m_pos = p;
        return;
      }
    }
  }

  std::string_view rest_of_line(std::size_t p) const {
    std::size_t end = p;
    while (!at_end(end) && !is_eol(end)) ++end;
    return m_source.substr(p, end - p);
  }

  bool expect_line_end() {
    if (at_end(m_pos)) return true;
    if (!is_eol(m_pos)) return fail("expected the end of the line");
    m_pos = skip_eol(m_pos);
    return true;
  }

  bool parse_comment() {
    std::size_t level = 0;
    // At most three marks count; a fourth '#' then fails as not followed by a space.
    while (at(m_pos) == '#' && level < 3) {
      ++m_pos;
      ++level;
    }
    std::string_view content;
    if (at(m_pos) == ' ') {
      content = rest_of_line(m_pos + 1);
      m_pos += 1 + content.size();
    } else if (!at_end(m_pos) && !is_eol(m_pos)) {
      return fail("a comment mark must be followed by a space or the end of the line");
    }
    // A bare "##" with nothing after it resets the section to empty.
    if (level == 2) m_section = std::string(content);
    return expect_line_end();
  }

  std::string parse_identifier() {
    const std::size_t start = m_pos;
    // Empty when no identifier starts here; callers treat that as an error.
    if (!is_identifier_start(at(m_pos))) return {};
    while (is_identifier_char(at(m_pos))) ++m_pos;
    return std::string(m_source.substr(start, m_pos - start));
  }

  bool parse_message() {
    Message message;
    message.id = parse_identifier();
    message.section = m_section;
    m_pos = skip_blank_inline(m_pos);
    if (at(m_pos) != '=') return fail("expected \"=\" after the message id " + message.id);
    ++m_pos;
    std::optional<Pattern> value;
    if (!parse_optional_pattern(value)) return false;
    if (!value) return fail("message " + message.id + " has no value");
    // The pattern stops at its final line end without consuming it; this takes that line end.
    if (!expect_line_end()) return false;
    message.value = std::move(*value);
    m_resource.messages.push_back(std::move(message));
    return true;
  }

  // A pattern that may start on this line or, indented, on a following one.
  bool parse_optional_pattern(std::optional<Pattern>& out) {
    const std::size_t inline_start = skip_blank_inline(m_pos);
    if (!at_end(inline_start) && !is_eol(inline_start)) {
      m_pos = inline_start;
      out.emplace();
      return parse_pattern(*out, false);
    }
    // At the end of the source there is no following line, so the value is absent.
    if (at_end(inline_start)) return true;
    const auto [line_start, line_ends] = skip_blank_block(inline_start);
    // Blank lines between "=" or "]" and an indented value add nothing to it; when no continuation
    // follows, the value is absent and m_pos stays at the line end.
    if (!is_continuation(line_start)) return true;
    m_pos = line_start;
    out.emplace();
    return parse_pattern(*out, true);
  }

  bool parse_pattern(Pattern& out, bool block) {
    std::vector<Piece> pieces;
    // Stays at the maximum for a value that starts inline until a continuation line lowers it, so
    // the first inline line never counts toward the common indentation.
    std::size_t common_indent = std::numeric_limits<std::size_t>::max();
    // A block value's first indentation becomes an Indent piece without a line break, so
    // indentation beyond the common amount is kept: "msg =", then "a" indented 6 and "b" indented
    // 4, gives common 4 and "  a\nb".
    if (block) {
      const std::size_t indented = skip_blank_inline(m_pos);
      common_indent = indented - m_pos;
      pieces.push_back(Piece{Piece::Kind::Indent, std::string(common_indent, ' '), {}});
      m_pos = indented;
    }
    while (!at_end(m_pos)) {
      const char c = m_source[m_pos];
      if (is_eol(m_pos)) {
        const auto [line_start, line_ends] = skip_blank_block(m_pos);
        if (!is_continuation(line_start)) break;
        const std::size_t indented = skip_blank_inline(line_start);
        const std::size_t indent = indented - line_start;
        // "msg = Hello", then "world" indented 4 and "again" indented 2, gives common 2 and the
        // value "Hello\n  world\nagain".
        common_indent = std::min(common_indent, indent);
        pieces.push_back(
            Piece{Piece::Kind::Indent, std::string(line_ends, '\n') + std::string(indent, ' '), {}});
        m_pos = indented;
      } else if (c == '{') {
        ++m_pos;
        Element placeable;
        if (!parse_placeable(placeable)) return false;
        pieces.push_back(Piece{Piece::Kind::Placeable, {}, std::move(placeable)});
      } else if (c == '}') {
        return fail("unbalanced closing brace");
      } else {
        const std::size_t start = m_pos;
        while (!at_end(m_pos) && m_source[m_pos] != '{' && m_source[m_pos] != '}' && !is_eol(m_pos)) {
          ++m_pos;
        }
        pieces.push_back(Piece{Piece::Kind::Text, std::string(m_source.substr(start, m_pos - start)), {}});
      }
    }

    // Remove the common indentation and join neighbouring text.
    for (Piece& piece : pieces) {
      if (piece.kind == Piece::Kind::Placeable) {
        out.push_back(std::move(piece.placeable));
        continue;
      }
      // Indentation sits at the end of each Indent piece, after its line breaks, so the cut
      // removes spaces only; common_indent never exceeds any measured indent, and a value with no
      // continuation line has no Indent piece to cut.
      if (piece.kind == Piece::Kind::Indent) piece.text.resize(piece.text.size() - common_indent);
      if (piece.text.empty()) continue;
      if (!out.empty() && out.back().kind == ElementKind::Text) {
        out.back().text += piece.text;
      } else {
        out.push_back(Element{ElementKind::Text, std::move(piece.text), {}, 0});
      }
    }
    // Only the last element is trimmed, so a value ending in a placeable keeps everything before
    // it; a final text left empty is removed.
    if (!out.empty() && out.back().kind == ElementKind::Text) {
      std::string& text = out.back().text;
      const std::size_t end = text.find_last_not_of(" \n\r");
      text.resize(end == std::string::npos ? 0 : end + 1);
      if (text.empty()) out.pop_back();
    }
    return true;
  }

  // After "{": a variable reference, optionally the selector of a select expression.
  bool parse_placeable(Element& out) {
    // skip_blank lets "{", the variable and "}" sit on separate lines.
    m_pos = skip_blank(m_pos);
    if (at(m_pos) != '$') return fail("a placeable must hold a variable reference");
    ++m_pos;
    out.text = parse_identifier();
    if (out.text.empty()) return fail("expected a variable name after \"$\"");
    m_pos = skip_blank(m_pos);
    if (at(m_pos) == '}') {
      ++m_pos;
      out.kind = ElementKind::Variable;
      return true;
    }
    // Anything else after the name, such as a function call or a literal, fails the entry.
    if (m_source.substr(m_pos, 2) != "->") return fail("expected \"}\" or \"->\" after $" + out.text);
    m_pos = skip_blank_inline(m_pos + 2);
    if (!is_eol(m_pos)) return fail("the variants of a select expression start on a new line");
    out.kind = ElementKind::Select;
    std::size_t defaults = 0;
    // Each pass reads an optional "*", a bracketed key and the variant's value; the loop ends at
    // the first non-blank character that does not start a variant, which must be the closing
    // brace.
    while (true) {
      m_pos = skip_blank(m_pos);
      const bool is_default = at(m_pos) == '*';
      if (is_default) ++m_pos;
      if (at(m_pos) != '[') {
        if (is_default) return fail("expected \"[\" after \"*\"");
        break;
      }
      m_pos = skip_blank(m_pos + 1);
      Variant variant;
      if (!parse_variant_key(variant)) return false;
      m_pos = skip_blank(m_pos);
      if (at(m_pos) != ']') return fail("expected \"]\" after a variant key");
      ++m_pos;
      std::optional<Pattern> value;
      if (!parse_optional_pattern(value)) return false;
      if (!value) return fail("variant [" + variant.key + "] has no value");
      variant.value = std::move(*value);
      if (is_default) {
        // Stars are counted so that none or several fail the check below.
        ++defaults;
        out.default_variant = out.variants.size();
      }
      out.variants.push_back(std::move(variant));
    }
    if (out.variants.empty()) return fail("a select expression needs variants");
    if (defaults != 1) return fail("a select expression needs exactly one default variant");
    if (at(m_pos) != '}') return fail("expected \"}\" after the variants");
    ++m_pos;
    return true;
  }

  bool parse_variant_key(Variant& variant) {
    const std::size_t start = m_pos;
    // Identifier keys such as "one" or "other" leave number unset.
    if (is_identifier_start(at(m_pos))) {
      variant.key = parse_identifier();
      return true;
    }
    // Numeric keys are an optional minus, digits and an optional fraction, with no exponent:
    // "-1.5" gives key "-1.5" and number -1.5.
    if (at(m_pos) == '-') ++m_pos;
    if (!is_digit(at(m_pos))) return fail("a variant key is an identifier or a number");
    while (is_digit(at(m_pos))) ++m_pos;
    if (at(m_pos) == '.') {
      ++m_pos;
      if (!is_digit(at(m_pos))) return fail("expected digits after the decimal point");
      while (is_digit(at(m_pos))) ++m_pos;
    }
    variant.key = std::string(m_source.substr(start, m_pos - start));
    double number = 0;
    const auto [end, error] = std::from_chars(variant.key.data(), variant.key.data() + variant.key.size(), number);
    // from_chars fails for a value outside the range of double, which drops the entry.
    if (error != std::errc() || end != variant.key.data() + variant.key.size()) {
      return fail("variant key " + variant.key + " is not a usable number");
    }
    variant.number = number;
    return true;
  }
};

}  // namespace

// Each call uses a fresh Parser, so no state carries between sources.
Resource parse(std::string_view source) { return Parser(source).run(); }

}  // namespace vemo::i18n::fluent

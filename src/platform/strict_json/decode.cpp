/*
 * Implements the non-template decode overloads: each checks the token kind first and writes `out`
 * only when the kind matches, returning false otherwise. The nlohmann::json overload rebuilds any
 * subtree by recursing over the flat token array, using Value::end to jump from one member to the
 * next.
 */
#include "platform/strict_json/decode.hpp"

namespace vemo::strict_json {

bool decode(Value value, bool& out) {
  if (value.kind() == TokenKind::True) {
    out = true;
    return true;
  }
  if (value.kind() == TokenKind::False) {
    out = false;
    return true;
  }
  return false;
}

bool decode(Value value, std::string& out) {
  if (value.kind() != TokenKind::String) return false;
  out = value.token().text;
  return true;
}

bool decode(Value value, Uuid& out) {
  if (value.kind() != TokenKind::String) return false;
  const auto parsed = Uuid::parse(value.token().text);
  if (!parsed) return false;
  out = *parsed;
  return true;
}

bool decode(Value value, nlohmann::json& out) {
  const Token& t = value.token();
  switch (t.kind) {
    case TokenKind::Null: out = nullptr; return true;
    case TokenKind::False: out = false; return true;
    case TokenKind::True: out = true; return true;
    case TokenKind::Unsigned: out = t.number; return true;
    // The token stores the two's-complement bits, so the cast restores the value; for example, the
    // bits of 2^64 - 5 come back as -5.
    case TokenKind::Negative: out = static_cast<std::int64_t>(t.number); return true;
    case TokenKind::Float: out = t.real; return true;
    case TokenKind::String: out = t.text; return true;
    // Keys are only reached through their object below, never as a value of their own.
    case TokenKind::Key: return false;
    case TokenKind::BeginArray: {
      out = nlohmann::json::array();
      bool ok = true;
      value.for_each_element([&](Value element) {
        nlohmann::json child;
        // After the first failure, decode is skipped for the remaining elements, but each is still
        // appended as null.
        ok = ok && decode(element, child);
        out.push_back(std::move(child));
      });
      return ok;
    }
    case TokenKind::BeginObject: {
      out = nlohmann::json::object();
      const Document& doc = value.document();
      for (std::uint32_t i = value.index() + 1; i < t.end;) {
        nlohmann::json child;
        // The key sits at i and its value at i + 1; a key named twice fails the whole object
        // instead of keeping either value.
        if (out.contains(doc.token(i).text) || !decode(Value(doc, i + 1), child)) return false;
        out[doc.token(i).text] = std::move(child);
        i = Value(doc, i + 1).end();
      }
      return true;
    }
  }
  return false;
}

}  // namespace vemo::strict_json

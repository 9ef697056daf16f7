#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/strict_json/document.hpp"
#include "platform/uuid/uuid.hpp"

namespace vemo::strict_json {

// decode(value, out) → whether the value has exactly the expected JSON shape. Integers must
// be written without fraction or exponent and fit the target's width and sign; nothing is
// converted between kinds (a number in quotes is a string, 1.0 is not an integer).

bool decode(Value value, bool& out);
bool decode(Value value, std::string& out);
// A UUID in one of the text forms Uuid::parse accepts.
bool decode(Value value, Uuid& out);
// Any JSON value at all, kept as a tree.
bool decode(Value value, nlohmann::json& out);

template <std::unsigned_integral T>
  requires(!std::same_as<T, bool>)
bool decode(Value value, T& out) {
  if (value.kind() != TokenKind::Unsigned) return false;
  const std::uint64_t n = value.token().number;
  if (n > std::numeric_limits<T>::max()) return false;
  out = static_cast<T>(n);
  return true;
}

template <std::signed_integral T>
bool decode(Value value, T& out) {
  const Token& t = value.token();
  if (t.kind == TokenKind::Unsigned) {
    if (t.number > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return false;
    out = static_cast<T>(t.number);
    return true;
  }
  if (t.kind == TokenKind::Negative) {
    const auto n = static_cast<std::int64_t>(t.number);
    if (n < std::numeric_limits<T>::min()) return false;
    out = static_cast<T>(n);
    return true;
  }
  return false;
}

// A JSON array of exactly N integers 0–255 (keys and hashes).
template <std::size_t N>
bool decode(Value value, std::array<std::uint8_t, N>& out) {
  if (value.kind() != TokenKind::BeginArray) return false;
  std::size_t i = 0;
  bool ok = true;
  value.for_each_element([&](Value element) {
    if (!ok) return;
    if (i >= N || !decode(element, out[i])) ok = false;
    ++i;
  });
  return ok && i == N;
}

// null gives nothing; anything else must decode as T.
template <class T>
bool decode(Value value, std::optional<T>& out) {
  if (value.is_null()) {
    out.reset();
    return true;
  }
  T decoded{};
  if (!decode(value, decoded)) return false;
  out = std::move(decoded);
  return true;
}

template <class T>
bool decode(Value value, std::vector<T>& out) {
  out.clear();
  if (value.kind() != TokenKind::BeginArray) return false;
  bool ok = true;
  value.for_each_element([&](Value element) {
    if (!ok) return;
    T decoded{};
    if (!decode(element, decoded)) {
      ok = false;
      return;
    }
    out.push_back(std::move(decoded));
  });
  return ok;
}

// A string that must be one of the listed words (case-sensitive).
template <class E, std::size_t N>
bool decode_word(Value value, const std::pair<std::string_view, E> (&words)[N], E& out) {
  if (value.kind() != TokenKind::String) return false;
  for (const auto& [word, e] : words)
    if (value.token().text == word) {
      out = e;
      return true;
    }
  return false;
}

// Parses `bytes` as one record: returns nothing when the text is longer than `limit`, is not
// strict JSON, or `read(root, record)` rejects it. The document is reused per thread.
template <class T, class Read>
std::optional<T> read_record(std::string_view bytes, std::size_t limit, Read&& read) {
  if (bytes.size() > limit) return std::nullopt;
  thread_local Document document;
  if (!document.parse(bytes)) return std::nullopt;
  T record{};
  if (!read(document.root(), record)) return std::nullopt;
  return record;
}

}  // namespace vemo::strict_json

#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/strict_json/decode.hpp"
#include "platform/strict_json/document.hpp"

namespace vemo::strict_json {

enum class UnknownKeys { Reject, Skip };

// Reads the members of one JSON object by key. Opening fails when the value is not an object
// or names a key twice. Each key should be asked for once; `finish` then tells whether every
// member was asked for (or the object skips unknown keys).
//
//   presence rule          absent    null       value
//   required               invalid   decoded*   decoded
//   optional               nothing   nothing    decoded
//   false_when_absent      false     invalid    decoded
//   (* null is valid only for targets that accept it, such as std::optional<T>)
class ObjectReader {
 public:
  static std::optional<ObjectReader> open(Value value, UnknownKeys unknown = UnknownKeys::Reject);

  std::optional<Value> find(std::string_view key);

  template <class T>
  bool required(std::string_view key, T& out) {
    const auto value = find(key);
    return value && decode(*value, out);
  }

  template <class T>
  bool optional(std::string_view key, std::optional<T>& out) {
    out.reset();
    const auto value = find(key);
    if (!value || value->is_null()) return true;
    T decoded{};
    if (!decode(*value, decoded)) return false;
    out = std::move(decoded);
    return true;
  }

  bool false_when_absent(std::string_view key, bool& out);

  // True when the object has no member but `key` (a tagged kind without fields of its own).
  bool has_only(std::string_view key) const;

  bool finish() const;

 private:
  ObjectReader(Value object, UnknownKeys unknown) : m_object(object), m_unknown(unknown) {}

  Value m_object;
  UnknownKeys m_unknown;
  std::uint32_t m_members = 0;
  std::uint64_t m_consumed = 0;  // bit i: member i was asked for (members past 64 never are)
};

}  // namespace vemo::strict_json

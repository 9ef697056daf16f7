/*
 * Implements ObjectReader over the flat tokens. Members are walked as key/value pairs: each key
 * sits at index i and its value at i + 1, and the next key is found at that value's end. Opening
 * counts the members and rejects duplicate keys once, so later lookups can stop at the first
 * match. Each successful find marks its member's number in a 64-bit mask, which finish compares
 * against the member count.
 */
#include "platform/strict_json/object_reader.hpp"

#include <algorithm>
#include <bit>
#include <vector>

namespace vemo::strict_json {
namespace {

// Calls visit(member_number, key_token_index) for each member of an object token.
template <class Visit>
void for_each_member(Value object, Visit&& visit) {
  const Document& doc = object.document();
  std::uint32_t number = 0;
  // In {"a":[1],"b":2} the keys sit at 1 and 4: the array at 2 ends at 4, and the value at 5 ends
  // at 6, which is the object's end.
  for (std::uint32_t i = object.index() + 1; i < object.token().end; ++number) {
    if (!visit(number, i)) return;
    i = Value(doc, i + 1).end();
  }
}

bool has_duplicate_keys(Value object, std::uint32_t members) {
  const Document& doc = object.document();
  // Small objects compare every pair of keys in a stack array; larger ones sort views of the keys
  // so that equal keys become neighbours.
  if (members <= 32) {
    std::uint32_t keys[32];
    std::uint32_t n = 0;
    bool duplicate = false;
    for_each_member(object, [&](std::uint32_t, std::uint32_t key) {
      for (std::uint32_t j = 0; j < n; ++j)
        if (doc.token(keys[j]).text == doc.token(key).text) {
          duplicate = true;
          return false;
        }
      keys[n++] = key;
      return true;
    });
    return duplicate;
  }
  std::vector<std::string_view> keys;
  keys.reserve(members);
  for_each_member(object, [&](std::uint32_t, std::uint32_t key) {
    keys.emplace_back(doc.token(key).text);
    return true;
  });
  std::sort(keys.begin(), keys.end());
  return std::adjacent_find(keys.begin(), keys.end()) != keys.end();
}

}  // namespace

std::optional<ObjectReader> ObjectReader::open(Value value, UnknownKeys unknown) {
  if (value.kind() != TokenKind::BeginObject) return std::nullopt;
  ObjectReader reader(value, unknown);
  for_each_member(value, [&](std::uint32_t, std::uint32_t) {
    ++reader.m_members;
    return true;
  });
  if (has_duplicate_keys(value, reader.m_members)) return std::nullopt;
  return reader;
}

std::optional<Value> ObjectReader::find(std::string_view key) {
  std::optional<Value> found;
  const Document& doc = m_object.document();
  for_each_member(m_object, [&](std::uint32_t number, std::uint32_t key_index) {
    if (doc.token(key_index).text != key) return true;
    // Members numbered 64 and above are found but not marked, so under Reject an object with that
    // many members never finishes.
    if (number < 64) m_consumed |= std::uint64_t{1} << number;
    found = Value(doc, key_index + 1);
    return false;
  });
  return found;
}

bool ObjectReader::false_when_absent(std::string_view key, bool& out) {
  const auto value = find(key);
  if (!value) {
    out = false;
    return true;
  }
  return decode(*value, out);
}

bool ObjectReader::has_only(std::string_view key) const {
  // The first token after the object is its first key, and the count of one rules out any other
  // member.
  return m_members == 1 && m_object.document().token(m_object.index() + 1).text == key;
}

bool ObjectReader::finish() const {
  if (m_unknown == UnknownKeys::Skip) return true;
  return static_cast<std::uint32_t>(std::popcount(m_consumed)) == m_members;
}

}  // namespace vemo::strict_json

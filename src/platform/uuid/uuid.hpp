#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vemo {

struct Uuid {
  std::array<std::uint8_t, 16> bytes{};

  // Accepts the hyphenated form (8-4-4-4-12), 32 hex digits without hyphens, the hyphenated
  // form in braces, and "urn:uuid:" followed by the hyphenated form; hex digits in either case.
  static std::optional<Uuid> parse(std::string_view text);

  bool is_nil() const;
  // Lowercase and hyphenated.
  std::string to_string() const;
  // Lowercase hex without hyphens.
  std::string to_simple_string() const;

  auto operator<=>(const Uuid&) const = default;
  bool operator==(const Uuid&) const = default;
};

}  // namespace vemo

#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <variant>

namespace vemo::i18n {

// The value of a message argument: finished text, or a number that the catalog formats with
// the locale's digits and uses to pick plural forms. Counts and byte counts are numbers;
// paths, names, error texts and already formatted sizes and times are text.
class ArgValue {
 public:
  ArgValue(std::string text) : m_value(std::move(text)) {}
  ArgValue(std::string_view text) : m_value(std::string(text)) {}
  ArgValue(const char* text) : m_value(std::string(text)) {}

  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
  ArgValue(T number) {
    if constexpr (std::unsigned_integral<T>) {
      if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        m_value = static_cast<double>(number);
        return;
      }
    }
    m_value = static_cast<std::int64_t>(number);
  }

  ArgValue(double number) : m_value(number) {}

  bool is_text() const { return std::holds_alternative<std::string>(m_value); }
  const std::string* text() const { return std::get_if<std::string>(&m_value); }
  const std::int64_t* integer() const { return std::get_if<std::int64_t>(&m_value); }
  const double* real() const { return std::get_if<double>(&m_value); }

 private:
  std::variant<std::string, std::int64_t, double> m_value;
};

// One named argument of a message, e.g. {"count", 3}.
struct Arg {
  std::string_view name;
  ArgValue value;
};

}  // namespace vemo::i18n

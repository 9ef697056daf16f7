#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "i18n/fluent_ast.hpp"
#include "i18n/language_id.hpp"
#include "i18n/message_args.hpp"

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class PluralRules;
namespace number {
class LocalizedNumberFormatter;
}
U_NAMESPACE_END

namespace vemo::i18n {

// How a variable reference is written into the formatted text.
enum class Placeholders {
  Values,   // the argument's text, or its number formatted for the locale
  Markers,  // U+E000, the argument's position in decimal, U+E001 (selectors still see values)
};

// The messages of one catalog source, formatted for one locale: plural categories and the
// digits of numeric arguments follow that locale whatever language the texts are in.
class Bundle {
 public:
  Bundle(std::string_view source, const LanguageId& locale);
  ~Bundle();
  Bundle(Bundle&&) noexcept;
  Bundle& operator=(Bundle&&) noexcept;

  const fluent::Message* find(std::string_view id) const;

  // Appends the message's text to `out`. Never fails: a missing argument is written as
  // "{$name}" and a select expression without a matching variant uses its default.
  void format(const fluent::Message& message, std::span<const Arg> args, Placeholders placeholders,
              std::string& out) const;

  // The text an argument stands for in a formatted message.
  std::string value_text(const ArgValue& value) const;

  // Errors of the catalog source; the entries concerned were left out.
  const std::vector<fluent::ParseError>& errors() const { return m_errors; }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };

  void format_pattern(const fluent::Pattern& pattern, std::span<const Arg> args,
                      Placeholders placeholders, std::string& out) const;
  const fluent::Variant& choose_variant(const fluent::Element& select, std::span<const Arg> args) const;

  std::unordered_map<std::string, fluent::Message, Hash, std::equal_to<>> m_messages;
  std::vector<fluent::ParseError> m_errors;
  std::unique_ptr<icu::PluralRules> m_plural_rules;
  std::unique_ptr<icu::number::LocalizedNumberFormatter> m_numbers;
};

}  // namespace vemo::i18n

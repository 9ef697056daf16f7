/*
 * Formats Fluent messages from one catalog source for one locale. The constructor parses the
 * source, keeps the first definition of each id, and records parse errors and duplicate ids. It
 * also builds the locale's plural rules and number formatter. `format` walks a message's pattern
 * element by element: text is copied, a variable becomes its argument's value or a position
 * marker, and a select expression recurses into the variant that `choose_variant` picks.
 * `value_text` turns one argument into text with the locale's digits.
 */
#include "i18n/bundle.hpp"

#include <unicode/numberformatter.h>
#include <unicode/plurrule.h>

#include <algorithm>
#include <cstdio>

#include "i18n/fluent_parser.hpp"
#include "i18n/icu_support.hpp"
#include "i18n/pseudo_locale.hpp"

namespace vemo::i18n {
namespace {

const Arg* find_arg(std::span<const Arg> args, std::string_view name) {
  // When several arguments share a name, the first one is used.
  const auto it = std::ranges::find(args, name, &Arg::name);
  return it == args.end() ? nullptr : &*it;
}

std::string plain_number(const ArgValue& value) {
  if (const auto* integer = value.integer()) return std::to_string(*integer);
  char buffer[64];
  // This runs only when ICU could not format the value. `%g` writes 0.5 as "0.5" and 1e20 as
  // "1e+20".
  std::snprintf(buffer, sizeof buffer, "%g", *value.real());
  return buffer;
}

}  // namespace

Bundle::Bundle(std::string_view source, const LanguageId& locale) {
  fluent::Resource resource = fluent::parse(source);
  m_errors = std::move(resource.errors);
  for (fluent::Message& message : resource.messages) {
    // The id is copied first because the message itself is moved into the map on the next line.
    const std::string id = message.id;
    // The first definition of an id wins; a later one is a catalog error.
    if (!m_messages.try_emplace(id, std::move(message)).second) {
      // A duplicate id has no position in the source, so its error is recorded at offset 0.
      m_errors.push_back(fluent::ParseError{0, "message " + id + " is defined twice"});
    }
  }

  const icu::Locale icu_locale = icu_locale_for(locale);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(icu_locale, status));
  // Without plural rules the category stays empty, so a numeric select then matches only exact
  // number keys or falls back to its default variant.
  if (U_SUCCESS(status)) m_plural_rules = std::move(rules);
  m_numbers = std::make_unique<icu::number::LocalizedNumberFormatter>(
      icu::number::NumberFormatter::withLocale(icu_locale));
}

Bundle::~Bundle() = default;
Bundle::Bundle(Bundle&&) noexcept = default;
Bundle& Bundle::operator=(Bundle&&) noexcept = default;

const fluent::Message* Bundle::find(std::string_view id) const {
  const auto it = m_messages.find(id);
  return it == m_messages.end() ? nullptr : &it->second;
}

void Bundle::format(const fluent::Message& message, std::span<const Arg> args,
                    Placeholders placeholders, std::string& out) const {
  format_pattern(message.value, args, placeholders, out);
}

std::string Bundle::value_text(const ArgValue& value) const {
  if (const auto* text = value.text()) return *text;
  UErrorCode status = U_ZERO_ERROR;
  // An integer goes through formatInt and anything else through formatDouble; a text argument was
  // already returned above.
  icu::number::FormattedNumber formatted =
      value.integer() ? m_numbers->formatInt(*value.integer(), status) : m_numbers->formatDouble(*value.real(), status);
  icu::UnicodeString digits = formatted.toString(status);
  if (U_FAILURE(status)) return plain_number(value);
  return to_utf8(digits);
}

void Bundle::format_pattern(const fluent::Pattern& pattern, std::span<const Arg> args,
                            Placeholders placeholders, std::string& out) const {
  for (const fluent::Element& element : pattern) {
    switch (element.kind) {
      case fluent::ElementKind::Text:
        out += element.text;
        break;
      case fluent::ElementKind::Variable: {
        const Arg* arg = find_arg(args, element.text);
        if (arg == nullptr) {
          // A missing argument is written as its own reference, so the gap shows in the text
          // rather than vanishing.
          out += "{$" + element.text + "}";
        } else if (placeholders == Placeholders::Markers) {
          // The marker holds the argument's index in `args`, so the caller can put the value back
          // after the text has been changed around it.
          out += argument_marker(static_cast<std::size_t>(arg - args.data()));
        } else if (const auto* text = arg->value.text()) {
          out += *text;
        } else {
          out += value_text(arg->value);
        }
        break;
      }
      case fluent::ElementKind::Select:
        // The chosen variant's pattern is formatted with the same arguments and mode, so selects
        // nested inside a variant work too.
        format_pattern(choose_variant(element, args).value, args, placeholders, out);
        break;
    }
  }
}

const fluent::Variant& Bundle::choose_variant(const fluent::Element& select,
                                              std::span<const Arg> args) const {
  const fluent::Variant& fallback = select.variants[select.default_variant];
  const Arg* arg = find_arg(args, select.text);
  if (arg == nullptr) return fallback;

  if (const auto* text = arg->value.text()) {
    // A text argument is compared only with non-numeric keys, so "1" as text never matches a [1]
    // variant.
    for (const fluent::Variant& variant : select.variants) {
      if (!variant.number && variant.key == *text) return variant;
    }
    return fallback;
  }

  const double number = arg->value.integer() ? static_cast<double>(*arg->value.integer()) : *arg->value.real();
  std::string category;
  if (m_plural_rules) to_utf8(m_plural_rules->select(number)).swap(category);
  for (const fluent::Variant& variant : select.variants) {
    // Variants are tried in order, and the first exact number or plural category match wins. In
    // English, with variants [0], one and other, a count of 0 takes [0], a count of 1 takes one
    // and a count of 5 takes other.
    if (variant.number ? *variant.number == number : variant.key == category) return variant;
  }
  return fallback;
}

}  // namespace vemo::i18n

#pragma once

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "i18n/bundle.hpp"
#include "i18n/language_id.hpp"
#include "i18n/message_args.hpp"

namespace vemo::i18n {

// The messages for one locale: the German texts first when the language is German, the
// English texts for everything else and for any id German lacks. Both are formatted for the
// locale itself, so a French user reads English texts with French plural rules and digits.
// For the pseudo-locale "qps" the English texts are accented, arguments excepted.
class Catalog {
 public:
  explicit Catalog(const LanguageId& locale);

  const LanguageId& locale() const { return m_locale; }

  // The finished text of message `id`; the id itself when no catalog has it. Never fails.
  std::string format(std::string_view id, std::span<const Arg> args = {}) const;

 private:
  LanguageId m_locale;
  std::optional<Bundle> m_primary;
  Bundle m_fallback;
};

// The message `id` without arguments, for the process locale.
std::string tr(std::string_view id);

// The message `id` with named arguments, for the process locale:
//   tr_args("files-item-count", {{"count", entries.size()}})
// Each thread keeps its own catalog, built on first use, so lookups take no lock.
std::string tr_args(std::string_view id, std::span<const Arg> args);
std::string tr_args(std::string_view id, std::initializer_list<Arg> args);

}  // namespace vemo::i18n

/*
 * Maps a LanguageId to the ICU locale that formats it, with the pseudo-locale going to en-US, and
 * converts ICU strings to UTF-8.
 */
#include "i18n/icu_support.hpp"

namespace vemo::i18n {

bool is_pseudo_locale(const LanguageId& locale) { return locale.language == "qps"; }

icu::Locale icu_locale_for(const LanguageId& locale) {
  const std::string tag = is_pseudo_locale(locale) ? english_us().to_string() : locale.to_string();
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale result = icu::Locale::forLanguageTag(tag, status);
  // A tag ICU cannot parse also falls back to en-US.
  if (U_FAILURE(status)) return icu::Locale("en", "US");
  return result;
}

std::string to_utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace vemo::i18n

#pragma once

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <string>

#include "i18n/language_id.hpp"

namespace vemo::i18n {

// The ICU locale whose data formats numbers, plural categories and times for `locale`. The
// pseudo-locale "qps" formats as en-US.
icu::Locale icu_locale_for(const LanguageId& locale);

// Whether `locale` is the pseudo-locale that accents texts for layout checks.
bool is_pseudo_locale(const LanguageId& locale);

std::string to_utf8(const icu::UnicodeString& text);

}  // namespace vemo::i18n

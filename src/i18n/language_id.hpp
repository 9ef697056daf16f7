#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vemo::i18n {

// A language identifier: language, optional script, optional region, variants. Subtags are
// kept in their canonical case (language and variants lower, script title, region upper).
struct LanguageId {
  std::string language;  // "und" when the identifier names no language
  std::string script;
  std::string region;
  std::vector<std::string> variants;

  // The BCP 47 form, e.g. "de-AT" or "sr-Latn-RS".
  std::string to_string() const;

  bool operator==(const LanguageId&) const = default;
};

// The identifier "en-US", used whenever the environment names no usable locale.
LanguageId english_us();

// Parses a BCP 47 language identifier ("-" separated; extensions and private use are not part
// of a language identifier and are refused). ICU decides what is well-formed.
std::optional<LanguageId> parse_language_id(std::string_view tag);

// The locale-related environment, as the process saw it. A variable that is not set is
// nullopt; its value is raw bytes.
struct LocaleEnvironment {
  std::optional<std::string> lc_all;
  std::optional<std::string> language;
  std::optional<std::string> lang;
};

// Reads LC_ALL, LANGUAGE and LANG from the process environment.
LocaleEnvironment process_locale_environment();

// The locale the environment asks for. LC_ALL, LANGUAGE and LANG are tried in this order; a
// variable that is unset, not valid UTF-8 or blank is skipped. Of a value only the part before
// the first ":" counts, trimmed and cut at the first "." or "@". "C" and "POSIX" mean en-US;
// anything else must parse as a language identifier (with "_" read as "-"), or the next
// variable is tried. Without any usable variable the locale is en-US.
LanguageId select_locale(const LocaleEnvironment& environment);

// The process locale: chosen from the environment on first use, under a lock, and never
// changed afterwards.
const LanguageId& current_locale();

}  // namespace vemo::i18n

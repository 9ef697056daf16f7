#include "i18n/language_id.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/text/lossy_utf8.hpp"

namespace vemo::i18n {
namespace {

std::string lower_ascii(std::string text) {
  std::ranges::transform(text, text.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Trims Unicode white space (as ICU defines it) from both ends of valid UTF-8 text.
std::string_view trim_white_space(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t begin = 0;
  while (begin < length) {
    std::int32_t next = begin;
    UChar32 c = 0;
    U8_NEXT(bytes, next, length, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    begin = next;
  }
  std::int32_t end = length;
  while (end > begin) {
    std::int32_t previous = end;
    UChar32 c = 0;
    U8_PREV(bytes, 0, previous, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = previous;
  }
  return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

std::optional<std::string> read_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// What one environment value says: a locale, or nothing (go on to the next variable).
std::optional<LanguageId> locale_from_value(std::string_view value) {
  if (!text::is_valid_utf8(value)) return std::nullopt;
  std::string_view part = trim_white_space(value);
  if (part.empty()) return std::nullopt;
  part = trim_white_space(part.substr(0, part.find(':')));
  part = part.substr(0, part.find_first_of(".@"));
  if (part.empty()) return std::nullopt;
  if (part == "C" || part == "POSIX") return english_us();
  std::string tag(part);
  std::ranges::replace(tag, '_', '-');
  return parse_language_id(tag);
}

}  // namespace

std::string LanguageId::to_string() const {
  std::string tag = language;
  for (const std::string* subtag : {&script, &region}) {
    if (!subtag->empty()) tag += '-' + *subtag;
  }
  for (const std::string& variant : variants) tag += '-' + variant;
  return tag;
}

LanguageId english_us() { return LanguageId{"en", "", "US", {}}; }

std::optional<LanguageId> parse_language_id(std::string_view tag) {
  if (tag.empty()) return std::nullopt;
  // Extensions ("-u-…", "-t-…") and private use ("-x-…") are singletons: a subtag of one
  // character. A language identifier has none, and no legacy tag either.
  std::size_t start = 0;
  while (start <= tag.size()) {
    const std::size_t end = std::min(tag.find('-', start), tag.size());
    if (end - start <= 1) return std::nullopt;
    start = end + 1;
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale =
      icu::Locale::forLanguageTag(icu::StringPiece(tag.data(), static_cast<std::int32_t>(tag.size())), status);
  if (U_FAILURE(status) || locale.isBogus()) return std::nullopt;
  // ICU keeps extensions as keywords; a language identifier has none.
  if (std::string_view(locale.getName()).find('@') != std::string_view::npos) return std::nullopt;

  LanguageId id;
  id.language = locale.getLanguage();
  if (id.language.empty()) id.language = "und";
  id.script = locale.getScript();
  id.region = locale.getCountry();
  std::string_view variants = locale.getVariant();
  while (!variants.empty()) {
    const std::size_t end = variants.find('_');
    id.variants.push_back(lower_ascii(std::string(variants.substr(0, end))));
    variants = end == std::string_view::npos ? std::string_view() : variants.substr(end + 1);
  }
  return id;
}

LocaleEnvironment process_locale_environment() {
  return LocaleEnvironment{read_env("LC_ALL"), read_env("LANGUAGE"), read_env("LANG")};
}

LanguageId select_locale(const LocaleEnvironment& environment) {
  for (const auto* variable : {&environment.lc_all, &environment.language, &environment.lang}) {
    if (!variable->has_value()) continue;
    if (auto locale = locale_from_value(**variable)) return *std::move(locale);
  }
  return english_us();
}

const LanguageId& current_locale() {
  // A function-local static is initialised exactly once, under the compiler's own lock.
  static const LanguageId locale = select_locale(process_locale_environment());
  return locale;
}

}  // namespace vemo::i18n

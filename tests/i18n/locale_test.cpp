#include "i18n/language_id.hpp"

#include <gtest/gtest.h>

namespace vemo::i18n {
namespace {

constexpr std::nullopt_t unset = std::nullopt;

TEST(SelectLocale, FromTheEnvironment) {
  struct Case {
    std::optional<std::string> lc_all, language, lang;
    const char* expected;
  };
  const Case cases[] = {
      {unset, unset, unset, "en-US"},
      // LANGUAGE counts before LANG; only its first entry is read.
      {unset, "de_AT:en", "en_US.UTF-8", "de-AT"},
      // C and POSIX (with or without an encoding) mean en-US and end the search.
      {"C", unset, "de_DE.UTF-8", "en-US"},
      {"C.UTF-8", "de", unset, "en-US"},
      {unset, unset, "POSIX", "en-US"},
      // Unusable values are skipped: no language identifier, blank, not UTF-8, nothing before ":".
      {"no locale at all", unset, "de_DE.UTF-8@euro", "de-DE"},
      {"", "  \t", "de_CH", "de-CH"},
      {"\xC3\x28", unset, "de", "de"},
      {unset, ":de", "fr_FR.UTF-8", "fr-FR"},
      {"de-DE-u-co-phonebk", unset, "it_IT", "it-IT"},
      // Surrounding white space (Unicode's, not only ASCII) is trimmed.
      {"\xE2\x80\x83 pt_BR.UTF-8 \n", unset, unset, "pt-BR"},
      // Scripts, variants and case are read as BCP 47 has them.
      {unset, unset, "sr_Latn_RS", "sr-Latn-RS"},
      {unset, unset, "DE_de", "de-DE"},
      {unset, unset, "de_DE_1901", "de-DE-1901"},
      {unset, unset, "qps_PLOC", "qps-Ploc"},
  };
  for (const Case& c : cases) {
    const LanguageId locale = select_locale(LocaleEnvironment{c.lc_all, c.language, c.lang});
    EXPECT_EQ(locale.to_string(), c.expected)
        << c.lc_all.value_or("-") << " | " << c.language.value_or("-") << " | " << c.lang.value_or("-");
  }
}

TEST(ParseLanguageId, SplitsSubtags) {
  const auto id = parse_language_id("sr-latn-rs-ekavsk");
  ASSERT_TRUE(id);
  EXPECT_EQ(*id, (LanguageId{"sr", "Latn", "RS", {"ekavsk"}}));
  for (const char* refused : {"", "de_DE", "e", "de-", "de--DE", "en-US-x-private", "en-u-ca-buddhist", "toolonglanguage"}) {
    EXPECT_FALSE(parse_language_id(refused)) << refused;
  }
}

TEST(CurrentLocale, IsFixedOnFirstUse) {
  const LanguageId& first = current_locale();
  EXPECT_EQ(&current_locale(), &first);
  EXPECT_EQ(first, select_locale(process_locale_environment()));
}

}  // namespace
}  // namespace vemo::i18n

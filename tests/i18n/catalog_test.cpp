/*
 * Tests the message catalog. Each Catalog is built for one parsed language id. Its format looks up
 * a message id, picks a plural variant from the numeric arguments and writes numbers with that
 * locale's grouping and decimal marks. Cases cover inserting arguments, unknown ids returned
 * unchanged, and the pseudo locale, which accents message text but leaves arguments and numbers in
 * en-US style. They also cover the marker helpers behind it and the tr and tr_args functions,
 * which use the process locale on any thread.
 */
#include "i18n/catalog.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "i18n/pseudo_locale.hpp"

namespace vemo::i18n {
namespace {

// Dereferences the parse result without a check, so every tag passed here must be one that
// parse_language_id accepts.
LanguageId locale(const char* tag) { return *parse_language_id(tag); }

// Turns an initializer list into the span the catalog takes; the span points into the list, which
// lives until format returns.
std::string format(const Catalog& catalog, std::string_view id, std::initializer_list<Arg> args = {}) {
  return catalog.format(id, std::span<const Arg>(args.begin(), args.size()));
}

TEST(Catalog, PluralFormsAndNumbersFollowTheLocale) {
  struct Case {
    const char* locale;
    ArgValue count;
    const char* expected;
  };
  // Built from an escape because the narrow no-break space cannot be told apart from a plain space
  // in a literal; only the check after the loop uses it.
  const std::string narrow_nbsp = "\u202F";  // French digit grouping
  const Case cases[] = {
      {"en-US", 1, "1 item"},
      {"en-US", 0, "0 items"},
      {"en-US", 1234567, "1,234,567 items"},
      {"en-US", 1.5, "1.5 items"},
      {"de-DE", 1, "1 Element"},
      {"de-DE", 0, "0 Elemente"},
      {"de-AT", 1234, "1\u00A0234 Elemente"},  // Austrian German groups with a space
      {"de-DE", 1234.5, "1.234,5 Elemente"},
      // French: English texts with French rules, where 0 and 1.5 are singular.
      {"fr-FR", 0, "0 item"},
      {"fr-FR", 1.5, "1,5 item"},
      {"fr-FR", 2, "2 items"},
  };
  for (const Case& c : cases) {
    // A fresh catalog for each row, so every row uses its own locale's plural rules and number
    // format; the locale is streamed on failure to name the failing row.
    const Catalog catalog(locale(c.locale));
    EXPECT_EQ(format(catalog, "files-item-count", {{"count", c.count}}), c.expected) << c.locale;
  }
  // French groups thousands with the narrow no-break space: 12345 becomes "12", that space, "345".
  EXPECT_EQ(format(Catalog(locale("fr-FR")), "files-item-count", {{"count", 12345}}), "12" + narrow_nbsp + "345 items");
}

TEST(Catalog, FormatsMessagesWithTheirArguments) {
  const Catalog english(english_us());
  const Catalog german(locale("de-DE"));
  // The formatted count becomes the text argument "base" of the next message, so composed output
  // is inserted verbatim into another message.
  const std::string base = format(english, "files-item-count", {{"count", 12}});
  EXPECT_EQ(format(english, "files-selected-count", {{"base", base}, {"count", 3}}), "12 items  ·  3 selected");
  EXPECT_EQ(format(english, "files-empty-trash-summary", {{"count", 1}}), "1 item will be removed from Trash.");
  EXPECT_EQ(format(english, "files-empty-trash-summary", {{"count", 7}}), "All 7 items will be removed from Trash.");
  EXPECT_EQ(format(english, "files-undo-trash-restored", {{"count", 1}}), "Restored 1 item");
  EXPECT_EQ(format(english, "files-history-summary", {{"versions", 1}, {"heads", 2}}), "1 version, 2 current heads");
  // The German quote marks belong to the message text; the destination argument is inserted
  // unchanged between them.
  EXPECT_EQ(format(german, "files-moved-to-folder", {{"count", 2}, {"destination", "Bilder"}}),
            "2 Elemente nach „Bilder“ verschoben");
  // Text arguments are inserted as they are, even when they look like numbers or Fluent.
  EXPECT_EQ(format(english, "files-rename-failed", {{"error", "{ $count } 1,000"}}), "Rename failed: { $count } 1,000");
  // Missing arguments do not break the message.
  EXPECT_EQ(format(english, "files-item-count"), "{$count} items");
}

TEST(Catalog, UnknownIdsComeBackAsTheId) {
  // The unknown id comes back as itself in every locale and with any arguments.
  EXPECT_EQ(format(Catalog(english_us()), "files-no-such-message"), "files-no-such-message");
  EXPECT_EQ(format(Catalog(locale("de-DE")), "files-no-such-message", {{"count", 1}}), "files-no-such-message");
  // Even the pseudo locale returns the bare id, with no brackets or accents.
  EXPECT_EQ(format(Catalog(locale("qps-PLOC")), "files-no-such-message"), "files-no-such-message");
}

TEST(Catalog, PseudoLocaleAccentsTextButNotArguments) {
  const Catalog pseudo(locale("qps-PLOC"));
  // Pseudo text is wrapped in brackets, ends in " !!" and has its letters accented.
  EXPECT_EQ(format(pseudo, "files-back"), "[Báçk !!]");
  // The path argument keeps its plain letters while the message text around it is accented.
  EXPECT_EQ(format(pseudo, "files-loading-folder", {{"path", "/a"}}), "[Lóádíñg /a !!]");
  EXPECT_EQ(format(pseudo, "files-loading-folder", {{"path", "/Documents/Music"}}), "[Lóádíñg /Documents/Music !!]");
  // Selectors still see the numbers, which are written as in en-US.
  EXPECT_EQ(format(pseudo, "files-item-count", {{"count", 1}}), "[1 ítém !!]");
  // 1200 is grouped with a comma as in en-US, the quote marks come from the message, and both
  // arguments stay unaccented.
  EXPECT_EQ(format(pseudo, "files-moved-with-failures", {{"moved", 1200}, {"destination", "Ice"}, {"failed", 2}}),
            "[Móvéd 1,200 tó “Ice” (2 fáíléd) !!]");
}

TEST(PseudoLocale, MarkersOnlyReplaceWellFormedMarkers) {
  const auto value_of = [](std::size_t index) { return "<" + std::to_string(index) + ">"; };
  // Markers made by argument_marker are swapped for value_of(index); two markers side by side, one
  // with a two-digit index, both resolve.
  EXPECT_EQ(replace_argument_markers("a" + argument_marker(0) + argument_marker(12) + "b", value_of), "a<0><12>b");
  const std::string stray = "\xEE\x80\x80x\xEE\x80\x81";
  // A byte run that is not a well-formed marker is returned as it is and never passed to value_of.
  EXPECT_EQ(replace_argument_markers(stray, value_of), stray);
  // Letters that already carry accents stay as they are; capitals get accents too.
  EXPECT_EQ(pseudo_localize("Ünïcode ÄCE"), "[Üñïçódé ÄÇÉ !!]");
}

TEST(Tr, UsesTheProcessLocaleOnEveryThread) {
  // The expected text comes from current_locale, so the test holds whatever locale the process
  // environment selects.
  const Catalog expected(current_locale());
  std::string on_thread;
  // The worker writes through the captured reference; join happens before the read, so the write
  // is complete when it is compared.
  std::thread worker([&] { on_thread = tr_args("files-item-count", {{"count", 3}}); });
  worker.join();
  EXPECT_EQ(on_thread, format(expected, "files-item-count", {{"count", 3}}));
  EXPECT_EQ(tr("files-back"), format(expected, "files-back"));
  // tr falls back to the id for an unknown message, as Catalog::format does.
  EXPECT_EQ(tr("files-no-such-message"), "files-no-such-message");
}

}  // namespace
}  // namespace vemo::i18n

/*
 * Checks the display formatters. format_size picks a decimal unit from the byte count and rounds
 * to tenths. format_local_time and format_timestamp_ms render an instant in a named zone with the
 * locale's date and time pattern. The entry column helpers turn a file entry into size and
 * modified text. Edge cases are the unit boundaries, the largest 64-bit values, negative instants,
 * instants past what the calendar holds, and the localized unknown-time text.
 */
#include "i18n/display_format.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace vemo::i18n {
namespace {

// Dereferences the parse result unchecked, so only accepted tags may be passed.
LanguageId locale(const char* tag) { return *parse_language_id(tag); }

// Numbers and units are joined by a no-break space, and French digit groups by the narrow one;
// both are kept as escapes because they look like spaces.
const std::string nbsp = "\u00A0";
const std::string narrow_nbsp = "\u202F";

TEST(FormatSize, DecimalUnitsRoundedHalfUpToTenths) {
  struct Case {
    std::uint64_t bytes;
    std::string expected;
  };
  // Worked: 1049 bytes is 1.049 kB, which rounds to 1.0 and prints as "1" with no trailing zero;
  // 1050 is 1.05, which rounds half up to 1.1.
  const Case cases[] = {
      {0, "0" + nbsp + "B"},
      {999, "999" + nbsp + "B"},
      {1000, "1" + nbsp + "kB"},
      {1049, "1" + nbsp + "kB"},
      {1050, "1.1" + nbsp + "kB"},
      {999'949, "999.9" + nbsp + "kB"},
      // Rounds up to 1000 kB but stays in the unit chosen by the byte count.
      {999'950, "1,000" + nbsp + "kB"},
      {1'500'000, "1.5" + nbsp + "MB"},
      {999'999'999'999'999'999, "1,000" + nbsp + "PB"},
      {1'000'000'000'000'000'000, "1" + nbsp + "EB"},
      {std::numeric_limits<std::uint64_t>::max(), "18.4" + nbsp + "EB"},
  };
  // All rows use en-US; the byte count is streamed on failure to name the row.
  for (const Case& c : cases) EXPECT_EQ(format_size(c.bytes, english_us()), c.expected) << c.bytes;
}

TEST(FormatSize, UsesTheLocalesDigits) {
  EXPECT_EQ(format_size(1'500'000, locale("de-DE")), "1,5" + nbsp + "MB");
  EXPECT_EQ(format_size(999'950, locale("de-DE")), "1.000" + nbsp + "kB");
  EXPECT_EQ(format_size(999'950, locale("fr-FR")), "1" + narrow_nbsp + "000" + nbsp + "kB");
  // The pseudo locale writes numbers as en-US does.
  EXPECT_EQ(format_size(1'500'000, locale("qps-PLOC")), "1.5" + nbsp + "MB");
}

TEST(FormatLocalTime, DateAndTimeInTheZone) {
  // 2023-11-14 22:13:20 UTC, in winter; 2023-07-22 04:26:40 UTC, in summer.
  const os::Timestamp november{1'700'000'000, 999'000'000};
  const os::Timestamp july{1'690'000'000, 0};
  EXPECT_EQ(format_local_time(november, english_us(), "UTC"), "Nov 14, 2023, 10:13" + narrow_nbsp + "PM");
  EXPECT_EQ(format_local_time(november, locale("de-DE"), "UTC"), "14.11.2023, 22:13");
  // The zone offset depends on the instant: Berlin is one hour ahead of UTC in November and two
  // hours ahead in July.
  EXPECT_EQ(format_local_time(november, locale("de-DE"), "Europe/Berlin"), "14.11.2023, 23:13");
  EXPECT_EQ(format_local_time(july, locale("de-DE"), "Europe/Berlin"), "22.07.2023, 06:26");
  EXPECT_EQ(format_local_time(november, locale("qps-PLOC"), "UTC"), format_local_time(november, english_us(), "UTC"));
  // One second before the epoch falls on the previous day, so negative seconds are floored, not
  // cut toward zero.
  EXPECT_EQ(format_local_time(os::Timestamp{-1, 0}, locale("de-DE"), "UTC"), "31.12.1969, 23:59");
}

TEST(FormatLocalTime, FallbackPatternAndInstantsBeyondTheCalendar) {
  // The fallback uses a fixed year-month-day hour:minute pattern that ignores the locale but still
  // applies the zone.
  EXPECT_EQ(detail::fallback_local_time({1'700'000'000, 0}, "Europe/Berlin"), "2023-11-14 23:13");
  EXPECT_EQ(detail::fallback_local_time({1'690'000'000, 0}, "Europe/Berlin"), "2023-07-22 06:26");
  // At the largest second count even the fallback yields an empty string; format_local_time then
  // shows the localized unknown-time text, as the last check here shows.
  EXPECT_EQ(detail::fallback_local_time({std::numeric_limits<std::int64_t>::max(), 0}, "UTC"), "");
  // Past the calendar's range the date formatter would pin the date; the fallback takes over.
  EXPECT_EQ(format_local_time({200'000'000'000'000, 0}, english_us(), "UTC"), "6339717-09-13 19:33");
  EXPECT_EQ(format_local_time({std::numeric_limits<std::int64_t>::max(), 0}, english_us(), "UTC"), "unknown time");
}

TEST(FormatTimestampMs, OutOfRangeIsUnknownTime) {
  // The largest millisecond count these cases treat as inside the accepted range; one past it and
  // the two extremes of int64 all print unknown time.
  const std::int64_t latest = 0x292F57CE8ACCBFF;
  for (const std::int64_t ms : {std::int64_t{-1}, latest + 1, std::numeric_limits<std::int64_t>::min(),
                                std::numeric_limits<std::int64_t>::max(),
                                // within the range, but beyond the days the calendar can hold
                                latest}) {
    EXPECT_EQ(format_timestamp_ms(ms, english_us(), "UTC"), "unknown time") << ms;
    // The unknown-time text is translated like any message: German gives "unbekannte Zeit".
    EXPECT_EQ(format_timestamp_ms(ms, locale("de-DE"), "UTC"), "unbekannte Zeit") << ms;
  }
  EXPECT_EQ(format_timestamp_ms(0, locale("de-DE"), "UTC"), "01.01.1970, 00:00");
  // The 999 extra milliseconds are dropped, so the shown minute is the same as for the whole
  // second.
  EXPECT_EQ(format_timestamp_ms(1'700'000'000'999, locale("de-DE"), "UTC"), "14.11.2023, 22:13");
}

TEST(EntryColumns, FoldersAndMissingTimesShowADash) {
  model::FileEntry folder;
  folder.is_dir = true;
  folder.size = 4096;
  model::FileEntry file;
  file.size = 0;
  // A folder shows a dash even though its size is 4096, while a zero-byte file still shows "0 B".
  EXPECT_EQ(entry_size_text(folder, english_us()), "—");
  EXPECT_EQ(entry_size_text(file, english_us()), "0" + nbsp + "B");
  // With no modified time set the column shows a dash; once it is set, it formats like
  // format_local_time.
  EXPECT_EQ(entry_modified_text(file, english_us(), "UTC"), "—");
  file.modified = os::Timestamp{1'700'000'000, 0};
  EXPECT_EQ(entry_modified_text(file, locale("de-DE"), "UTC"), "14.11.2023, 22:13");
}

}  // namespace
}  // namespace vemo::i18n

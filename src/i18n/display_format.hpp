#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "i18n/language_id.hpp"
#include "model/file_entry.hpp"
#include "platform/os/timestamp.hpp"

namespace vemo::i18n {

// Display texts of sizes and times. The overloads without a locale use the process locale
// (`current_locale`) and the local time zone; the others exist for callers that must pin
// them. The pseudo-locale formats as en-US.

// A byte count in decimal units (B, kB, MB, GB, TB, PB, EB; 1 kB = 1000 B): below 1000 the
// whole number of bytes, otherwise the largest unit not above the count, rounded half up to
// tenths and written without a zero tenth; the number in the locale's digits, then a no-break
// space and the unit. 1050 → "1.1 kB", 999 950 → "1,000 kB" (en-US), 1 500 000 → "1,5 MB" (de).
std::string format_size(std::uint64_t bytes);
std::string format_size(std::uint64_t bytes, const LanguageId& locale);

// Date and time of day in the given time zone ("" for the local zone), with the locale's
// medium date and short time; when the locale has no formatter, "%Y-%m-%d %H:%M".
std::string format_local_time(os::Timestamp instant);
std::string format_local_time(os::Timestamp instant, const LanguageId& locale, std::string_view time_zone);

// Milliseconds since 1970-01-01T00:00:00Z as `format_local_time`; the text of
// `files-time-unknown` when negative, above 185 480 451 503 999 999, or beyond the calendar.
std::string format_timestamp_ms(std::int64_t ms);
std::string format_timestamp_ms(std::int64_t ms, const LanguageId& locale, std::string_view time_zone);

// The size and modified columns of the file view: "—" for a folder's size and for an entry
// without a modification time.
std::string entry_size_text(const model::FileEntry& entry);
std::string entry_size_text(const model::FileEntry& entry, const LanguageId& locale);
std::string entry_modified_text(const model::FileEntry& entry);
std::string entry_modified_text(const model::FileEntry& entry, const LanguageId& locale,
                                std::string_view time_zone);

namespace detail {
// The pattern used when the locale's date formatter is unavailable: "%Y-%m-%d %H:%M" in the
// given zone ("" for local). Empty when the instant is beyond what the C library can convert.
std::string fallback_local_time(os::Timestamp instant, std::string_view time_zone);
}  // namespace detail

}  // namespace vemo::i18n

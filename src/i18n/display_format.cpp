/*
 * Turns sizes and times into display text for a locale. Number and date formatters are created
 * once per thread and locale in `Formatters`, with one date formatter per time zone. `format_size`
 * scales bytes to decimal units, rounded to tenths, and then lets ICU localize the digits. Time
 * formatting first checks that the non-lenient calendar accepts the instant. It then falls back to
 * a plain "YYYY-MM-DD HH:MM" built from the zone offset, and finally to the catalog's unknown-time
 * text.
 */
#include "i18n/display_format.hpp"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/numberformatter.h>
#include <unicode/timezone.h>

#include <array>
#include <ctime>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "i18n/catalog.hpp"
#include "i18n/icu_support.hpp"

namespace vemo::i18n {
namespace {

// Wide enough for bytes × 10 at the top of the 64-bit range.
__extension__ using uint128 = unsigned __int128;

constexpr std::string_view no_break_space = "\u00A0";
constexpr std::string_view em_dash = "—";

// The latest millisecond timestamp that is shown as a time.
constexpr std::int64_t latest_timestamp_ms = 0x292F57CE8ACCBFF;

std::unique_ptr<icu::TimeZone> make_time_zone(std::string_view time_zone) {
  // An empty zone name means the default time zone.
  if (time_zone.empty()) return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createDefault());
  return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(
      icu::UnicodeString::fromUTF8(icu::StringPiece(time_zone.data(), static_cast<std::int32_t>(time_zone.size())))));
}

// ICU objects for one locale, kept per thread: creating them costs far more than using them,
// and the views format sizes and times for every visible row of every frame.
class Formatters {
 public:
  explicit Formatters(const LanguageId& locale)
      : m_locale(locale),
        m_icu_locale(icu_locale_for(locale)),
        m_numbers(icu::number::NumberFormatter::withLocale(m_icu_locale)) {}

  const LanguageId& locale() const { return m_locale; }
  const icu::number::LocalizedNumberFormatter& numbers() const { return m_numbers; }

  // The date-time formatter for a zone; null when ICU cannot make one for the locale.
  icu::DateFormat* dates(std::string_view time_zone) {
    for (auto& [zone, format] : m_dates) {
      // Zones are searched linearly; a thread usually uses only one or two.
      if (zone == time_zone) return format.get();
    }
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, m_icu_locale));
    if (format) format->adoptTimeZone(make_time_zone(time_zone).release());
    // A null formatter is stored as well, so a failed creation is not tried again for the same
    // zone.
    m_dates.emplace_back(std::string(time_zone), std::move(format));
    return m_dates.back().second.get();
  }

 private:
  LanguageId m_locale;
  icu::Locale m_icu_locale;
  icu::number::LocalizedNumberFormatter m_numbers;
  std::vector<std::pair<std::string, std::unique_ptr<icu::DateFormat>>> m_dates;
};

Formatters& formatters_for(const LanguageId& locale) {
  thread_local std::optional<Formatters> cache;
  // Only one locale is cached per thread, so switching locales drops the cached date formatters
  // too.
  if (!cache || cache->locale() != locale) cache.emplace(locale);
  return *cache;
}

std::string unknown_time(const LanguageId& locale) {
  if (locale == current_locale()) return tr("files-time-unknown");
  // For a locale other than the process one, a temporary Catalog is built so the text matches the
  // requested locale.
  return Catalog(locale).format("files-time-unknown");
}

UDate to_udate(os::Timestamp instant) {
  // ICU dates are milliseconds; the nanoseconds are cut to whole milliseconds, not rounded.
  return static_cast<double>(instant.seconds) * 1000.0 + static_cast<double>(instant.nanoseconds / 1000000);
}

// Whether the calendar can hold the instant. ICU's calendar covers roughly ±5.8 million years
// and, when lenient, silently pins anything beyond to its last day.
bool calendar_can_represent(UDate date) {
  thread_local const std::unique_ptr<icu::Calendar> calendar = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> made(icu::Calendar::createInstance(icu::TimeZone::getGMT()->clone(), status));
    if (U_FAILURE(status)) return std::unique_ptr<icu::Calendar>();
    // Non-lenient, so `setTime` fails on an out-of-range instant instead of pinning it to the last
    // day.
    made->setLenient(false);
    return made;
  }();
  // Without a calendar every instant is treated as out of range, and the plain fallback is used.
  if (!calendar) return false;
  UErrorCode status = U_ZERO_ERROR;
  calendar->setTime(date, status);
  return U_SUCCESS(status);
}

}  // namespace

std::string format_size(std::uint64_t bytes) { return format_size(bytes, current_locale()); }

std::string format_size(std::uint64_t bytes, const LanguageId& locale) {
  static constexpr std::array<std::string_view, 7> units = {"B", "kB", "MB", "GB", "TB", "PB", "EB"};
  std::string number;
  std::size_t unit = 0;
  if (bytes < 1000) {
    number = std::to_string(bytes);
  } else {
    std::uint64_t unit_size = 1000;
    unit = 1;
    // Each step checks whether the value is at least a thousand of the current unit, and EB is the
    // cap. For 1 234 567 bytes: 1234 ≥ 1000 moves to MB, then 1234 < 1 000 000 stops there.
    while (unit + 1 < units.size() && bytes / 1000 >= unit_size) {
      unit_size *= 1000;
      ++unit;
    }
    // Tenths of the unit, rounded half up.
    const uint128 tenths = (static_cast<uint128>(bytes) * 10 + unit_size / 2) / unit_size;
    // For 1 234 567 bytes, tenths = (12 345 670 + 500 000) / 1 000 000 = 12, which gives whole 1
    // and fraction 2, so "1.2 MB".
    const auto whole = static_cast<std::uint64_t>(tenths / 10);
    const auto fraction = static_cast<unsigned>(tenths % 10);
    number = std::to_string(whole);
    // A zero tenth is left off, so 2 000 000 bytes shows as "2 MB".
    if (fraction != 0) number += "." + std::to_string(fraction);
  }

  std::string text = number;
  UErrorCode status = U_ZERO_ERROR;
  const icu::number::FormattedNumber formatted =
      formatters_for(locale).numbers().formatDecimal(icu::StringPiece(number), status);
  const icu::UnicodeString localized = formatted.toString(status);
  if (U_SUCCESS(status)) text = to_utf8(localized);
  // A no-break space keeps the number and its unit on one line.
  text += no_break_space;
  text += units[unit];
  return text;
}

std::string format_local_time(os::Timestamp instant) { return format_local_time(instant, current_locale(), {}); }

std::string format_local_time(os::Timestamp instant, const LanguageId& locale, std::string_view time_zone) {
  const UDate date = to_udate(instant);
  if (calendar_can_represent(date)) {
    if (icu::DateFormat* format = formatters_for(locale).dates(time_zone)) {
      icu::UnicodeString text;
      format->format(date, text);
      // An empty result from ICU counts as failure and falls through to the plain fallback.
      if (!text.isEmpty()) return to_utf8(text);
    }
  }
  std::string fallback = detail::fallback_local_time(instant, time_zone);
  // The plain fallback returns empty when it cannot build a time, which leads to the localized
  // unknown-time text.
  if (fallback.empty()) return unknown_time(locale);
  return fallback;
}

std::string format_timestamp_ms(std::int64_t ms) { return format_timestamp_ms(ms, current_locale(), {}); }

std::string format_timestamp_ms(std::int64_t ms, const LanguageId& locale, std::string_view time_zone) {
  // Negative values and anything after `latest_timestamp_ms` are never formatted.
  if (ms < 0 || ms > latest_timestamp_ms) return unknown_time(locale);
  // The milliseconds are split into seconds and nanoseconds: 1500 ms becomes 1 s and 500 000 000
  // ns.
  const os::Timestamp instant{ms / 1000, static_cast<std::uint32_t>(ms % 1000) * 1000000u};
  if (!calendar_can_represent(to_udate(instant))) return unknown_time(locale);
  return format_local_time(instant, locale, time_zone);
}

std::string entry_size_text(const model::FileEntry& entry) { return entry_size_text(entry, current_locale()); }

std::string entry_size_text(const model::FileEntry& entry, const LanguageId& locale) {
  // Folders and links to folders show a dash, since their size field is not shown as a size.
  if (entry.is_dir || entry.link_to_folder) return std::string(em_dash);
  return format_size(entry.size, locale);
}

std::string entry_modified_text(const model::FileEntry& entry) {
  return entry_modified_text(entry, current_locale(), {});
}

std::string entry_modified_text(const model::FileEntry& entry, const LanguageId& locale,
                                std::string_view time_zone) {
  // An entry with no modification time shows a dash.
  if (!entry.modified) return std::string(em_dash);
  return format_local_time(*entry.modified, locale, time_zone);
}

namespace detail {

std::string fallback_local_time(os::Timestamp instant, std::string_view time_zone) {
  const std::unique_ptr<icu::TimeZone> zone = make_time_zone(time_zone);
  std::int32_t raw_offset = 0;
  std::int32_t dst_offset = 0;
  UErrorCode status = U_ZERO_ERROR;
  zone->getOffset(to_udate(instant), false, raw_offset, dst_offset, status);
  // When ICU cannot give the offsets, the time is shown as UTC.
  if (U_FAILURE(status)) raw_offset = dst_offset = 0;

  std::int64_t local_seconds = 0;
  // Both offsets are in milliseconds and are applied as whole seconds; an overflowing sum gives up
  // with an empty string.
  if (__builtin_add_overflow(instant.seconds, (raw_offset + dst_offset) / 1000, &local_seconds)) return {};
  const auto as_time_t = static_cast<std::time_t>(local_seconds);
  std::tm fields{};
  // The seconds are already shifted to local time, so reading them as UTC yields the local
  // wall-clock fields.
  if (gmtime_r(&as_time_t, &fields) == nullptr) return {};
  char text[64];
  if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &fields) == 0) return {};
  return text;
}

}  // namespace detail

}  // namespace vemo::i18n

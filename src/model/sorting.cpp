/*
 * Filters hidden names, sorts directory entries by a chosen key and folds names for matching typed
 * text. sort_entries builds one small Item per entry holding its original index and folder flag
 * (plus a lower-cased name for the Name key), stable-sorts those items, then moves the entries
 * into the new order in a single pass. fold_lower lower-cases pure ASCII inline and hands other
 * text to an ICU case map kept per thread; fold_for_find decomposes, drops combining marks and
 * case-folds, falling back to fold_lower when ICU fails.
 */
#include "model/sorting.hpp"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ucasemap.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace vemo::model {

bool is_visible_entry(const FileEntry& entry) { return !entry.name.starts_with('.'); }

void remove_hidden_entries(std::vector<FileEntry>& entries) {
  std::erase_if(entries, [](const FileEntry& e) { return !is_visible_entry(e); });
}

std::string fold_lower(std::string_view text) {
  std::string out(text);
  bool ascii = true;
  for (char& c : out) {
    // Stops at the first non-ASCII byte; letters already lowered before it do no harm because the
    // ICU path below overwrites the whole buffer.
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (ascii) return out;

  struct Close {
    void operator()(UCaseMap* m) const { ucasemap_close(m); }
  };
  // Opened once per thread with the root locale and closed when the thread ends; if opening
  // failed, every later call on that thread returns the text unchanged.
  thread_local std::unique_ptr<UCaseMap, Close> map = [] {
    UErrorCode status = U_ZERO_ERROR;
    return std::unique_ptr<UCaseMap, Close>(ucasemap_open("", 0, &status));
  }();
  if (!map) return std::string(text);
  // Lower-casing can grow UTF-8 text (İ becomes i̇); retry once with the size ICU asks for.
  out.resize(text.size() * 2 + 4);
  // The first attempt uses 2n+4 bytes (a 2-byte "Ä" gets 8); on overflow ICU reports the length it
  // needs in n, the buffer is resized to it and the second attempt fits.
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()),
                                           text.data(), static_cast<int32_t>(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(static_cast<std::size_t>(n));
      continue;
    }
    // Any other ICU failure gives back the input as it was rather than a partial result.
    if (U_FAILURE(status)) return std::string(text);
    out.resize(static_cast<std::size_t>(n));
    return out;
  }
  return std::string(text);
}

namespace {

// Sorting these small records instead of the entries keeps each move cheap; index points back into
// the unsorted vector.
struct Item {
  std::string lowered;  // Name key only
  std::uint32_t index;
  bool is_dir;
};

template <class Compare>
void sort_items(std::vector<Item>& items, SortDirection direction, Compare&& compare) {
  const bool descending = direction == SortDirection::Descending;
  std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
    // A folder sorts before a non-folder in either direction; only two entries of the same kind
    // reach the key comparison.
    if (a.is_dir != b.is_dir) return a.is_dir;
    const int c = compare(a, b);
    // Direction flips only the key result; equal keys answer false both ways, so stable_sort keeps
    // their input order.
    return descending ? c > 0 : c < 0;
  });
}

template <class T>
int three_way(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

void sort_entries(SortKey key, SortDirection direction, std::vector<FileEntry>& entries) {
  if (entries.size() < 2) return;
  std::vector<Item> items(entries.size());
  for (std::uint32_t i = 0; i < items.size(); ++i) {
    items[i].index = i;
    items[i].is_dir = entries[i].is_dir;
    // The folded name is only worked out when the Name key needs it, once per entry rather than
    // once per comparison.
    if (key == SortKey::Name) items[i].lowered = fold_lower(entries[i].name);
  }
  const auto entry = [&](const Item& item) -> const FileEntry& { return entries[item.index]; };
  switch (key) {
    case SortKey::Name:
      sort_items(items, direction, [](const Item& a, const Item& b) { return a.lowered.compare(b.lowered); });
      break;
    case SortKey::Size:
      sort_items(items, direction, [&](const Item& a, const Item& b) { return three_way(entry(a).size, entry(b).size); });
      break;
    case SortKey::Modified:
      // std::optional orders an absent value before every present one.
      sort_items(items, direction, [&](const Item& a, const Item& b) { return three_way(entry(a).modified, entry(b).modified); });
      break;
    case SortKey::Type:
      sort_items(items, direction, [&](const Item& a, const Item& b) { return entry(a).mime.compare(entry(b).mime); });
      break;
  }
  std::vector<FileEntry> sorted;
  sorted.reserve(entries.size());
  // items is a permutation of the indices, so each entry is moved out exactly once.
  for (const Item& item : items) sorted.push_back(std::move(entries[item.index]));
  entries = std::move(sorted);
}

std::string fold_for_find(std::string_view text) {
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status) || nfd == nullptr) return fold_lower(text);
  const icu::UnicodeString decomposed =
      nfd->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))), status);
  if (U_FAILURE(status)) return fold_lower(text);
  icu::UnicodeString folded;
  // "É" decomposes to "E" plus U+0301; the mark is skipped and "E" folds to "e", so "Élan" becomes
  // "elan".
  for (int32_t i = 0; i < decomposed.length();) {
    const UChar32 c = decomposed.char32At(i);
    i += U16_LENGTH(c);
    if (u_charType(c) == U_NON_SPACING_MARK) continue;
    folded.append(u_foldCase(c, U_FOLD_CASE_DEFAULT));
  }
  std::string out;
  folded.toUTF8String(out);
  return out;
}

}  // namespace vemo::model

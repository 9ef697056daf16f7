#include "model/collab_attributes.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstring>
#include <string>
#include <unordered_map>

#include "platform/os/xattr.hpp"
#include "platform/text/lossy_utf8.hpp"

namespace vemo::model {

std::optional<SyncState> parse_sync_state(std::string_view bytes) {
  if (!text::is_valid_utf8(bytes)) return std::nullopt;
  const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::int32_t begin = 0, end = static_cast<std::int32_t>(bytes.size());
  while (begin < end) {
    std::int32_t next = begin;
    UChar32 c;
    U8_NEXT(s, next, end, c);
    if (!u_isUWhiteSpace(c)) break;
    begin = next;
  }
  while (end > begin) {
    std::int32_t prev = end;
    UChar32 c;
    U8_PREV(s, begin, prev, c);
    if (!u_isUWhiteSpace(c)) break;
    end = prev;
  }
  const std::string_view word = bytes.substr(static_cast<std::size_t>(begin),
                                             static_cast<std::size_t>(end - begin));
  if (word == "local") return SyncState::Local;
  if (word == "projected") return SyncState::Projected;
  if (word == "downloading") return SyncState::Downloading;
  return std::nullopt;
}

namespace {

// Longest sync value worth reading: the words are short, padding around them is not.
constexpr std::size_t sync_limit = 4096;

template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> exact_bytes(std::string_view value) {
  if (value.size() != N) return std::nullopt;
  std::array<std::uint8_t, N> out{};
  std::memcpy(out.data(), value.data(), N);
  return out;
}

// Parsed records by their exact attribute bytes. A folder is re-read every few seconds while
// it is shown, and its records rarely change between two reads: with this cache an
// unchanged record is not parsed again, and the entry gets the very same record object, which
// also makes comparing the old and new listing cheap. Invalid values are remembered too.
template <class T>
class RecordCache {
 public:
  using Read = std::optional<T> (*)(std::string_view);

  explicit RecordCache(Read read) : m_read(read) {}

  void clear() {
    m_records.clear();
    m_bytes = 0;
  }

  SharedRecord<T> get(std::string_view bytes) {
    if (const auto it = m_records.find(bytes); it != m_records.end()) return it->second;
    SharedRecord<T> record;
    if (auto parsed = m_read(bytes)) record = std::move(*parsed);
    if (m_bytes + bytes.size() > max_bytes) clear();
    m_bytes += bytes.size();
    m_records.emplace(std::string(bytes), record);
    return record;
  }

 private:
  static constexpr std::size_t max_bytes = std::size_t{4} << 20;

  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  Read m_read;
  std::unordered_map<std::string, SharedRecord<T>, Hash, std::equal_to<>> m_records;
  std::size_t m_bytes = 0;
};

thread_local RecordCache<AvailabilityProjection> availability_cache(read_availability);
thread_local RecordCache<MetadataProjection> metadata_cache(read_metadata);
thread_local RecordCache<ShareProjection> share_cache(read_share);
thread_local RecordCache<HistoryProjection> history_cache(read_history);

}  // namespace

void forget_parsed_records() {
  availability_cache.clear();
  metadata_cache.clear();
  share_cache.clear();
  history_cache.clear();
}

void read_collab_attributes(FileEntry& entry) {
  // Large enough for the longest accepted value and one byte more to detect longer ones.
  thread_local std::array<char, ShareProjection::max_bytes + 1> storage;
  thread_local std::string names;
  static_assert(HistoryProjection::max_bytes == ShareProjection::max_bytes && sync_limit < ShareProjection::max_bytes);
  const char* path = entry.path.c_str();
  if (!os::list_xattr_names(path, names)) return;
  const bool is_file = !entry.is_dir;

  // Only attributes that are present are fetched: most entries carry few of the seven.
  std::string_view value;
  os::for_each_xattr_name(names, [&](std::string_view name) {
    if (name.substr(0, 10) != "user.vemo.") return;
    const std::string_view suffix = name.substr(10);
    const auto fetch = [&](const char* full_name, std::size_t limit) {
      const auto n = os::get_xattr_into(path, full_name, std::span<char>(storage.data(), limit + 1));
      value = n ? std::string_view(storage.data(), *n) : std::string_view();
      return n.has_value();
    };
    if (suffix == "sync") {
      if (is_file && fetch(attr::sync, sync_limit)) entry.sync = parse_sync_state(value);
    } else if (suffix == "content-hash") {
      if (is_file && fetch(attr::content_hash, 32)) entry.content_hash = exact_bytes<32>(value);
    } else if (suffix == "record-id") {
      if (fetch(attr::record_id, 16)) entry.record_id = exact_bytes<16>(value);
    } else if (suffix == "availability") {
      if (fetch(attr::availability, AvailabilityProjection::max_bytes)) entry.availability = availability_cache.get(value);
    } else if (suffix == "metadata") {
      if (is_file && fetch(attr::metadata, MetadataProjection::max_bytes)) entry.metadata = metadata_cache.get(value);
    } else if (suffix == "share") {
      if (fetch(attr::share, ShareProjection::max_bytes)) entry.share = share_cache.get(value);
    } else if (suffix == "history") {
      if (fetch(attr::history, HistoryProjection::max_bytes)) entry.history = history_cache.get(value);
    }
  });
}

}  // namespace vemo::model

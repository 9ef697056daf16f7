#include "model/collab_attributes.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstring>
#include <string>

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

}  // namespace

void read_collab_attributes(FileEntry& entry) {
  thread_local std::string names;
  thread_local std::string value;
  const char* path = entry.path.c_str();
  if (!os::list_xattr_names(path, names)) return;
  const bool is_file = !entry.is_dir;

  // Only attributes that are present are fetched: most entries carry few of the seven.
  os::for_each_xattr_name(names, [&](std::string_view name) {
    if (name.substr(0, 10) != "user.vemo.") return;
    const std::string_view suffix = name.substr(10);
    const auto fetch = [&](const char* full_name, std::size_t limit) {
      return os::get_xattr(path, full_name, limit, value).has_value();
    };
    if (suffix == "sync") {
      if (is_file && fetch(attr::sync, sync_limit)) entry.sync = parse_sync_state(value);
    } else if (suffix == "content-hash") {
      if (is_file && fetch(attr::content_hash, 32)) entry.content_hash = exact_bytes<32>(value);
    } else if (suffix == "record-id") {
      if (fetch(attr::record_id, 16)) entry.record_id = exact_bytes<16>(value);
    } else if (suffix == "availability") {
      if (fetch(attr::availability, AvailabilityProjection::max_bytes))
        if (auto record = read_availability(value)) entry.availability = std::move(*record);
    } else if (suffix == "metadata") {
      if (is_file && fetch(attr::metadata, MetadataProjection::max_bytes))
        if (auto record = read_metadata(value)) entry.metadata = std::move(*record);
    } else if (suffix == "share") {
      if (fetch(attr::share, ShareProjection::max_bytes))
        if (auto record = read_share(value)) entry.share = std::move(*record);
    } else if (suffix == "history") {
      if (fetch(attr::history, HistoryProjection::max_bytes))
        if (auto record = read_history(value)) entry.history = std::move(*record);
    }
  });
}

}  // namespace vemo::model

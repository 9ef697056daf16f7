#pragma once

#include <optional>
#include <string_view>

#include "model/file_entry.hpp"

namespace vemo::model {

// Attribute names under which the collaboration service publishes per-item records.
namespace attr {
inline constexpr const char* sync = "user.vemo.sync";
inline constexpr const char* content_hash = "user.vemo.content-hash";
inline constexpr const char* record_id = "user.vemo.record-id";
inline constexpr const char* availability = "user.vemo.availability";
inline constexpr const char* metadata = "user.vemo.metadata";
inline constexpr const char* share = "user.vemo.share";
inline constexpr const char* history = "user.vemo.history";
}  // namespace attr

// "local", "projected" or "downloading" after trimming Unicode white space; anything else,
// including text that is not UTF-8, is no state.
std::optional<SyncState> parse_sync_state(std::string_view bytes);

// Fills the collaboration fields of `entry` from the attributes of entry.path itself (links
// are not followed). Folders get record_id, availability, share and history only. Absent,
// unreadable, oversized or invalid attributes leave their field empty and touch nothing else.
// Parsed records are remembered per thread by their exact bytes (a few MiB at most), so an
// unchanged record is parsed once however often its folder is re-read.
void read_collab_attributes(FileEntry& entry);

// Drops the records remembered on this thread.
void forget_parsed_records();

}  // namespace vemo::model

#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "model/availability_projection.hpp"
#include "model/history_projection.hpp"
#include "model/metadata_projection.hpp"
#include "model/share_projection.hpp"
#include "model/shared_record.hpp"
#include "platform/os/raw_path.hpp"
#include "platform/os/timestamp.hpp"

namespace vemo::model {

enum class SyncState { Local, Projected, Downloading };

using ContentHash = std::array<std::uint8_t, 32>;
using RecordId = std::array<std::uint8_t, 16>;

// One item of a listed folder.
struct FileEntry {
  // Display text of the raw name (invalid UTF-8 shown as U+FFFD): for showing, sorting and
  // the hidden-file rule only. Operations use `path`.
  std::string name;
  os::RawPath path;            // raw bytes: the folder joined with the raw name
  bool is_dir = false;         // the entry itself; a link to a folder is not a folder
  bool link_to_folder = false; // a symbolic link whose target is a folder (shown and opened as one)
  std::uint64_t size = 0;      // the entry's own size; 0 without status
  std::optional<os::Timestamp> modified;
  std::string mime;

  // What the collaboration service published about the item; read only inside workspace
  // roots. Folders never carry sync, content_hash or metadata.
  std::optional<SyncState> sync;
  std::optional<ContentHash> content_hash;
  std::optional<RecordId> record_id;
  SharedRecord<AvailabilityProjection> availability;
  SharedRecord<ShareProjection> share;
  SharedRecord<HistoryProjection> history;
  SharedRecord<MetadataProjection> metadata;

  bool operator==(const FileEntry&) const = default;
};

// True when the item's history holds a conflict that is still open.
inline bool has_open_conflict(const FileEntry& entry) {
  if (!entry.history) return false;
  for (const auto& conflict : entry.history->conflicts)
    if (conflict.status == collab_types::ConflictStatus::Open) return true;
  return false;
}

// How many of the item's sharing grants are active.
inline std::size_t active_share_grants(const FileEntry& entry) {
  if (!entry.share) return 0;
  std::size_t count = 0;
  for (const auto& grant : entry.share->grants) count += grant.status == ShareGrantStatus::Active ? 1 : 0;
  return count;
}

}  // namespace vemo::model

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/file_entry.hpp"
#include "platform/uuid/uuid.hpp"

namespace vemo::model {

// What the context menu can offer for one open conflict of a file: keep the version that is
// on disk, use the other one, keep both, or review a merge of them.
struct ConflictChoice {
  Uuid conflict_id;
  std::string label;  // the conflict's first 8 hex digits
  Uuid current_version;
  Uuid other_version;
  std::string device;  // the other version's device: the first 6 bytes of its key, in hex
  bool reviewable = false;  // a text whose merge can be reviewed (.txt, .kwel)
  bool operator==(const ConflictChoice&) const = default;
};

struct HistoryOffer {
  // The most recent listed version that is not current, has content and a UUID.
  std::optional<Uuid> previous_version;
  std::vector<ConflictChoice> conflicts;
  bool operator==(const HistoryOffer&) const = default;
};

// Nothing when the entry carries no history. Conflicts are offered only when the entry's
// own content hash is known and exactly one of a conflict's versions has it.
std::optional<HistoryOffer> history_offer(const FileEntry& entry);

// The catalog id naming what a version did, from its provenance.
std::string_view history_action_label_id(const nlohmann::json& provenance);

// Lowercase hex of the first `bytes` bytes of a key.
std::string key_hex(const collab_types::Key32& key, std::size_t bytes);

}  // namespace vemo::model

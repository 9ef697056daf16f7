/*
 * Builds what the history view can offer for an entry from its parsed history record. That offer
 * is the newest version outside the heads that has content to go back to, and, for each open
 * conflict, a choice between the version matching the local content and one other version. key_hex
 * formats device keys as short lowercase hex. history_action_label_id maps a version's provenance
 * to a message id.
 */
#include "model/history_offer.hpp"

#include <algorithm>
#include <cctype>

namespace vemo::model {

namespace {

bool is_head(const HistoryProjection& history, const std::string& id) {
  return std::find(history.heads.begin(), history.heads.end(), id) != history.heads.end();
}

// The extension loses its dot and is lowercased byte by byte before comparison. A name with no
// extension is never reviewable.
bool reviewable_name(const std::filesystem::path& path) {
  std::string extension = path.extension().native();
  if (extension.empty()) return false;
  extension.erase(0, 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == "txt" || extension == "kwel";
}

}  // namespace

// Each byte becomes two digits, high nibble first, and at most key.size() bytes are used: 0xA3
// gives "a3", and bytes = 6 yields 12 characters.
std::string key_hex(const collab_types::Key32& key, std::size_t bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < std::min(bytes, key.size()); ++i) {
    out += digits[key[i] >> 4];
    out += digits[key[i] & 0xf];
  }
  return out;
}

std::optional<HistoryOffer> history_offer(const FileEntry& entry) {
  if (!entry.history) return std::nullopt;
  const HistoryProjection& history = *entry.history;
  HistoryOffer offer;
  // Scans from the last version toward the first and keeps the first one that is not a head, has a
  // content hash and has an id that parses as a Uuid. If none qualifies, previous_version stays
  // unset.
  for (auto it = history.versions.rbegin(); it != history.versions.rend(); ++it) {
    if (is_head(history, it->id) || !it->content_hash) continue;
    if (const auto id = Uuid::parse(it->id)) {
      offer.previous_version = *id;
      break;
    }
  }
  // Without a local content hash no version can be recognised as the current one, so only
  // previous_version is offered.
  if (!entry.content_hash) return offer;
  for (const auto& conflict : history.conflicts) {
    if (conflict.status != collab_types::ConflictStatus::Open) continue;
    std::vector<std::pair<Uuid, const HistoryVersion*>> found;
    // Each wanted id is paired with the first version whose parsed id equals it, and ids with no
    // such version are dropped from found.
    for (const Uuid& wanted : conflict.versions)
      for (const auto& version : history.versions)
        if (const auto id = Uuid::parse(version.id); id && *id == wanted) {
          found.emplace_back(*id, &version);
          break;
        }
    const auto is_current = [&](const HistoryVersion& v) { return v.content_hash && *v.content_hash == *entry.content_hash; };
    const auto current_count = std::count_if(found.begin(), found.end(), [&](const auto& f) { return is_current(*f.second); });
    // A conflict is offered only when exactly one of its found versions carries the entry's
    // content hash, so two matches or none skip it.
    if (current_count != 1) continue;
    const auto current = std::find_if(found.begin(), found.end(), [&](const auto& f) { return is_current(*f.second); });
    // The first found version without the local hash becomes the alternative. If every found
    // version is the current one, there is nothing to choose and the conflict is skipped.
    const auto other = std::find_if(found.begin(), found.end(), [&](const auto& f) { return !is_current(*f.second); });
    if (other == found.end()) continue;
    // The label is the first 8 characters of the conflict id's simple form, and the device is the
    // other version's first 6 key bytes as 12 hex digits.
    offer.conflicts.push_back(ConflictChoice{
        .conflict_id = conflict.id,
        .label = conflict.id.to_simple_string().substr(0, 8),
        .current_version = current->first,
        .other_version = other->first,
        .device = key_hex(other->second->actor.device, 6),
        .reviewable = reviewable_name(entry.path.fs()),
    });
  }
  return offer;
}

// A string provenance is mapped by its exact name, and an object counts as a restore when it has a
// "Restore" key. Any other value or unknown name falls back to the generic changed label.
std::string_view history_action_label_id(const nlohmann::json& provenance) {
  if (provenance.is_string()) {
    const auto& text = provenance.get_ref<const std::string&>();
    if (text == "Create") return "files-history-action-created";
    if (text == "Edit") return "files-history-action-edited";
    if (text == "Rename") return "files-history-action-renamed";
    if (text == "Move") return "files-history-action-moved";
    if (text == "Delete") return "files-history-action-deleted";
    if (text == "ConflictResolution") return "files-history-action-conflict-resolved";
    return "files-history-action-changed";
  }
  if (provenance.is_object() && provenance.contains("Restore")) return "files-history-action-restored";
  return "files-history-action-changed";
}

}  // namespace vemo::model

/*
 * Decodes the JSON form of a file conflict and its parts, and checks the result. Each decode fills
 * a struct field by field through an ObjectReader and reports only whether the shape matched.
 * validate() then applies the rules that span several fields. Enum values are read from exact word
 * tables.
 */
#include "platform/collab_types/file_conflict.hpp"

#include <algorithm>

#include "platform/strict_json/object_reader.hpp"

namespace collab_types {

using vemo::strict_json::decode;
using vemo::strict_json::ObjectReader;
using vemo::strict_json::Value;

tl::expected<void, std::string> FileConflictV1::validate() const {
  if (id.is_nil()) return tl::unexpected(std::string("conflict id is nil"));
  if (record_id.is_nil()) return tl::unexpected(std::string("record id is nil"));
  if (versions.size() < 2) return tl::unexpected(std::string("a conflict needs two versions"));
  // Sorting a copy puts equal ids next to each other, so adjacent_find finds duplicates without
  // reordering the stored versions; for {a, b, a} the sorted copy holds a twice in a row.
  std::vector<vemo::Uuid> sorted = versions;
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
    return tl::unexpected(std::string("a version is listed twice"));
  // Status and resolution must agree in both directions: Resolved needs a resolution, and Open
  // must have none.
  if (status == ConflictStatus::Resolved && !resolution)
    return tl::unexpected(std::string("resolved conflict without resolution"));
  if (status == ConflictStatus::Open && resolution)
    return tl::unexpected(std::string("open conflict with a resolution"));
  return {};
}

bool decode(Value value, FileActor& out) {
  auto r = ObjectReader::open(value);
  return r && r->required("person", out.person) && r->required("device", out.device) &&
         r->finish();
}

// Only these four exact spellings are accepted; decode_word matches the value against the table.
bool decode(Value value, ConflictStrategy& out) {
  static constexpr std::pair<std::string_view, ConflictStrategy> words[] = {
      {"KeepCurrent", ConflictStrategy::KeepCurrent},
      {"UseOther", ConflictStrategy::UseOther},
      {"KeepBoth", ConflictStrategy::KeepBoth},
      {"Merge", ConflictStrategy::Merge},
  };
  return vemo::strict_json::decode_word(value, words, out);
}

bool decode(Value value, ConflictResolution& out) {
  auto r = ObjectReader::open(value);
  return r && r->required("strategy", out.strategy) && r->required("result", out.result) &&
         r->required("actor", out.actor) && r->required("timestamp_ms", out.timestamp_ms) &&
         r->finish();
}

namespace {
// Kept local because no public decode exists for ConflictStatus; it accepts only "Open" and
// "Resolved".
bool decode_status(Value value, ConflictStatus& out) {
  static constexpr std::pair<std::string_view, ConflictStatus> words[] = {
      {"Open", ConflictStatus::Open},
      {"Resolved", ConflictStatus::Resolved},
  };
  return vemo::strict_json::decode_word(value, words, out);
}
}  // namespace

bool decode(Value value, FileConflictV1& out) {
  auto r = ObjectReader::open(value);
  if (!r) return false;
  // The status is looked up separately and read with decode_status; when the key is absent,
  // `status` is empty and the whole decode fails.
  const auto status = r->find("status");
  return r->required("id", out.id) && r->required("record_id", out.record_id) &&
         r->required("versions", out.versions) && status && decode_status(*status, out.status) &&
         r->required("resolution", out.resolution) && r->finish();
}

}  // namespace collab_types

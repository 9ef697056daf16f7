/*
 * Decodes a history record from raw bytes into a HistoryProjection. read_history hands the bytes
 * and the max_bytes cap to strict_json::read_record, which calls decode_history on the top value.
 * decode_history reads the fields in a fixed chain, and each array's element count is checked
 * against its cap before any element is decoded. is_valid then checks the rules that tie fields
 * together. A false from any step fails the decode.
 */
#include "model/history_projection.hpp"

#include <algorithm>

#include "platform/strict_json/object_reader.hpp"
#include "platform/uuid/uuid.hpp"

namespace vemo::model {

using strict_json::ObjectReader;
using strict_json::TokenKind;
using strict_json::Value;

static bool decode(Value value, HistoryVersion& out);

// Every field is required, and finish runs after all of them, so a version object missing any key
// fails as a whole.
static bool decode(Value value, HistoryVersion& out) {
  auto r = ObjectReader::open(value);
  return r && r->required("id", out.id) && r->required("record_id", out.record_id) &&
         r->required("parents", out.parents) && r->required("actor", out.actor) &&
         r->required("timestamp_ms", out.timestamp_ms) &&
         r->required("content_hash", out.content_hash) &&
         r->required("metadata_hash", out.metadata_hash) &&
         r->required("provenance", out.provenance) && r->finish();
}

// An array with at most `limit` elements, counted before anything in it is decoded.
template <class T>
static bool bounded(std::optional<Value> value, std::size_t limit, std::vector<T>& out) {
  // An absent key, a value that is not an array, or too many elements fail before decode runs, so
  // an oversized array costs only its count. For example, 13 versions against max_versions 12 fail
  // here.
  return value && value->kind() == TokenKind::BeginArray && value->element_count() <= limit &&
         decode(*value, out);
}

// Checks what decoding alone cannot: schema 1 only, and a record_id that parses as a UUID.
// total_versions must be at least the number listed, so 12 listed with a total of 40 passes, but
// 12 with a total of 5 fails. Each version must belong to this record, have at most max_parents
// parents and never list itself as a parent. Each conflict must name the same record and pass its
// own validate.
static bool is_valid(const HistoryProjection& h) {
  if (h.schema_version != 1) return false;
  const auto record_uuid = Uuid::parse(h.record_id);
  if (!record_uuid) return false;
  if (h.total_versions < h.versions.size()) return false;
  for (const HistoryVersion& v : h.versions) {
    if (v.record_id != h.record_id || v.parents.size() > HistoryProjection::max_parents) return false;
    if (std::find(v.parents.begin(), v.parents.end(), v.id) != v.parents.end()) return false;
  }
  for (const collab_types::FileConflictV1& c : h.conflicts)
    if (c.record_id != *record_uuid || !c.validate()) return false;
  return true;
}

// is_valid runs last, on the fully decoded object, so the cross-field checks see every array
// already filled.
static bool decode_history(Value value, HistoryProjection& out) {
  auto r = ObjectReader::open(value);
  return r && r->required("schema_version", out.schema_version) &&
         r->required("record_id", out.record_id) &&
         r->required("total_versions", out.total_versions) &&
         r->required("versions_truncated", out.versions_truncated) &&
         bounded(r->find("heads"), HistoryProjection::max_heads, out.heads) &&
         bounded(r->find("versions"), HistoryProjection::max_versions, out.versions) &&
         r->required("conflicts_truncated", out.conflicts_truncated) &&
         bounded(r->find("conflicts"), HistoryProjection::max_conflicts, out.conflicts) &&
         r->finish() && is_valid(out);
}

std::optional<HistoryProjection> read_history(std::string_view bytes) {
  return strict_json::read_record<HistoryProjection>(bytes, HistoryProjection::max_bytes,
                                                     decode_history);
}

}  // namespace vemo::model

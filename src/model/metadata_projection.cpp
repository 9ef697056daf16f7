/*
 * Decodes a metadata record: read_metadata passes the bytes and the max_bytes cap to read_record,
 * with decode_metadata as the decoder.
 */
#include "model/metadata_projection.hpp"

#include "platform/strict_json/object_reader.hpp"

namespace vemo::model {

// After finish, the record must be schema 1, have a non-nil record id, and have properties that
// pass their own validate.
static bool decode_metadata(strict_json::Value value, MetadataProjection& out) {
  auto r = strict_json::ObjectReader::open(value);
  return r && r->required("schema_version", out.schema_version) &&
         r->required("record_id", out.record_id) && r->required("properties", out.properties) &&
         r->finish() && out.schema_version == 1 && !out.record_id.is_nil() &&
         out.properties.validate().has_value();
}

std::optional<MetadataProjection> read_metadata(std::string_view bytes) {
  return strict_json::read_record<MetadataProjection>(bytes, MetadataProjection::max_bytes,
                                                      decode_metadata);
}

}  // namespace vemo::model

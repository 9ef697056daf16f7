/*
 * Decodes and checks the media properties record: decode fills the optional fields from JSON, and
 * validate() applies the rules for each field afterwards.
 */
#include "platform/collab_types/file_properties.hpp"

#include "platform/strict_json/object_reader.hpp"

namespace collab_types {

tl::expected<void, std::string> FilePropertiesV1::validate() const {
  if (schema_version != 1) return tl::unexpected(std::string("unsupported schema version"));
  // Width and height form a pair: a width of 640 with no height is refused, and so is a height
  // alone.
  if (image_width.has_value() != image_height.has_value())
    return tl::unexpected(std::string("image width and height must be given together"));
  if ((image_width && *image_width == 0) || (image_height && *image_height == 0))
    return tl::unexpected(std::string("image dimensions must not be zero"));
  if (page_count && *page_count == 0) return tl::unexpected(std::string("page count is zero"));
  // Looping over pointers to both optional names applies one rule to each: an empty name or one of
  // 129 bytes is refused, while 128 bytes is allowed.
  for (const auto* name : {&codec, &container})
    if (*name && ((*name)->empty() || (*name)->size() > max_name_bytes))
      return tl::unexpected(std::string("codec or container name is empty or too long"));
  return {};
}

bool decode(vemo::strict_json::Value value, FilePropertiesV1& out) {
  auto r = vemo::strict_json::ObjectReader::open(value);
  return r && r->required("schema_version", out.schema_version) &&
         r->optional("image_width", out.image_width) &&
         r->optional("image_height", out.image_height) &&
         r->optional("duration_ms", out.duration_ms) &&
         r->optional("page_count", out.page_count) && r->optional("codec", out.codec) &&
         r->optional("container", out.container) && r->finish();
}

}  // namespace collab_types

#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/collab_types/file_properties.hpp"
#include "platform/uuid/uuid.hpp"

namespace vemo::model {

// Media properties of a file (user.vemo.metadata).
struct MetadataProjection {
  static constexpr std::size_t max_bytes = 2048;

  std::uint16_t schema_version = 0;
  Uuid record_id;  // never the nil UUID
  collab_types::FilePropertiesV1 properties;

  bool operator==(const MetadataProjection&) const = default;
};

std::optional<MetadataProjection> read_metadata(std::string_view bytes);

}  // namespace vemo::model

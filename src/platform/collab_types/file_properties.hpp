#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "platform/strict_json/document.hpp"

namespace collab_types {

// Media properties of a file as the collaboration service extracted them.
struct FilePropertiesV1 {
  std::uint16_t schema_version = 0;
  std::optional<std::uint32_t> image_width;
  std::optional<std::uint32_t> image_height;
  std::optional<std::uint64_t> duration_ms;
  std::optional<std::uint32_t> page_count;
  std::optional<std::string> codec;
  std::optional<std::string> container;

  static constexpr std::size_t max_name_bytes = 128;

  // Version 1; width and height given together and non-zero; a page count, when given, is
  // at least one; codec and container names, when given, are non-empty and short.
  tl::expected<void, std::string> validate() const;

  bool operator==(const FilePropertiesV1&) const = default;
};

// Shape only; validate() is a separate step.
bool decode(vemo::strict_json::Value value, FilePropertiesV1& out);

}  // namespace collab_types

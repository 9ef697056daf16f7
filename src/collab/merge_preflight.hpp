#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/uuid/uuid.hpp"

namespace vemo::collab {

// The service's verdict on merging the two revisions of one conflict.
struct MergePreflightProjectionV1 {
  static constexpr std::size_t max_bytes = 4096;
  static constexpr std::size_t max_explanation_bytes = 512;
  static constexpr std::size_t max_diff_summary_bytes = 1024;

  std::uint32_t schema_version = 1;
  Uuid conflict_id;
  bool safe = false;          // both revisions merge without overlapping changes
  std::string explanation;    // 1 to 512 bytes
  std::string diff_summary;   // at most 1024 bytes

  bool operator==(const MergePreflightProjectionV1&) const = default;
};

// The record for `conflict_id`, or nothing when the bytes are longer than max_bytes, are not
// strict JSON of exactly this shape (unknown keys included), or fail the record's checks:
// schema version 1, the conflict asked about (never the nil UUID), and the text bounds.
std::optional<MergePreflightProjectionV1> parse_merge_preflight(std::string_view bytes,
                                                                const Uuid& conflict_id);

}  // namespace vemo::collab

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/collab_types/file_conflict.hpp"

namespace vemo::model {

// A bounded window of an item's version history and its conflicts (user.vemo.history).

using HistoryActor = collab_types::FileActor;

struct HistoryVersion {
  std::string id;  // a UUID for versions that can be restored or resolved
  std::string record_id;
  std::vector<std::string> parents;
  HistoryActor actor;
  std::uint64_t timestamp_ms = 0;
  std::optional<collab_types::Key32> content_hash;  // none when the version has no content
  collab_types::Key32 metadata_hash{};
  nlohmann::json provenance;

  bool operator==(const HistoryVersion&) const = default;
};

struct HistoryProjection {
  static constexpr std::size_t max_bytes = 16384;
  static constexpr std::size_t max_versions = 12;
  static constexpr std::size_t max_conflicts = 8;
  static constexpr std::size_t max_heads = 8;
  static constexpr std::size_t max_parents = 8;

  std::uint16_t schema_version = 0;
  std::string record_id;  // parses as a UUID
  std::uint64_t total_versions = 0;
  bool versions_truncated = false;
  std::vector<std::string> heads;
  std::vector<HistoryVersion> versions;
  bool conflicts_truncated = false;
  std::vector<collab_types::FileConflictV1> conflicts;

  bool operator==(const HistoryProjection&) const = default;
};

std::optional<HistoryProjection> read_history(std::string_view bytes);

}  // namespace vemo::model

#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "platform/strict_json/document.hpp"
#include "platform/uuid/uuid.hpp"

namespace collab_types {

// A 32-byte public key or hash; in JSON an array of 32 integers 0–255.
using Key32 = std::array<std::uint8_t, 32>;

// Who made a change: the person's key and the key of the device it was made on.
struct FileActor {
  Key32 person{};
  Key32 device{};
  bool operator==(const FileActor&) const = default;
};

enum class ConflictStrategy { KeepCurrent, UseOther, KeepBoth, Merge };
enum class ConflictStatus { Open, Resolved };

struct ConflictResolution {
  ConflictStrategy strategy = ConflictStrategy::KeepCurrent;
  vemo::Uuid result;
  FileActor actor;
  std::uint64_t timestamp_ms = 0;
  bool operator==(const ConflictResolution&) const = default;
};

// Two or more versions of one record that were changed concurrently.
struct FileConflictV1 {
  vemo::Uuid id;
  vemo::Uuid record_id;
  std::vector<vemo::Uuid> versions;
  ConflictStatus status = ConflictStatus::Open;
  std::optional<ConflictResolution> resolution;  // present exactly when resolved

  // A conflict names at least two distinct versions, has a non-nil id and record id, and
  // carries a resolution exactly when it is resolved.
  tl::expected<void, std::string> validate() const;

  bool operator==(const FileConflictV1&) const = default;
};

bool decode(vemo::strict_json::Value value, FileActor& out);
bool decode(vemo::strict_json::Value value, ConflictStrategy& out);
bool decode(vemo::strict_json::Value value, ConflictResolution& out);
// Shape only; validate() is a separate step.
bool decode(vemo::strict_json::Value value, FileConflictV1& out);

}  // namespace collab_types

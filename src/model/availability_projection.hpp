#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vemo::model {

// Where an item's content lives, its transfer, its offline policy and what is known of other
// copies, as the collaboration service publishes it in user.vemo.availability.

struct NotResident {
  bool operator==(const NotResident&) const = default;
};
struct PartiallyResident {
  std::uint64_t resident_bytes = 0;
  bool operator==(const PartiallyResident&) const = default;
};
struct Resident {
  std::uint64_t bytes = 0;
  bool operator==(const Resident&) const = default;
};
using Residency = std::variant<NotResident, PartiallyResident, Resident>;

enum class TransferPhase { Idle, Queued, Downloading, Uploading, Verifying };

struct TransferProgress {
  std::uint64_t completed_bytes = 0;
  std::optional<std::uint64_t> total_bytes;
  bool operator==(const TransferProgress&) const = default;
};

struct ProjectedTransfer {
  TransferPhase phase = TransferPhase::Idle;
  std::optional<TransferProgress> progress;
  std::optional<std::string> last_error;
  std::optional<std::uint64_t> last_error_at_ms;
  bool error_truncated = false;
  bool operator==(const ProjectedTransfer&) const = default;
};

enum class AvailabilityPolicy { Automatic, Pinned };

struct ReplicasUnknown {
  bool operator==(const ReplicasUnknown&) const = default;
};
struct ReplicasKnown {
  std::uint32_t reachable = 0;
  std::uint32_t durable = 0;
  bool operator==(const ReplicasKnown&) const = default;
};
using ReplicaEvidence = std::variant<ReplicasUnknown, ReplicasKnown>;

struct AvailabilityFreshness {
  std::optional<std::uint64_t> metadata_observed_at_ms;
  std::optional<std::uint64_t> local_verified_at_ms;
  std::optional<std::uint64_t> replicas_observed_at_ms;
  bool operator==(const AvailabilityFreshness&) const = default;
};

struct AvailabilityProjection {
  static constexpr std::size_t max_bytes = 2048;

  std::uint16_t schema_version = 0;
  std::string record_id;
  std::optional<std::string> current_version;
  Residency residency;
  ProjectedTransfer transfer;
  AvailabilityPolicy policy = AvailabilityPolicy::Automatic;
  bool policy_inherited = false;
  ReplicaEvidence replicas;
  AvailabilityFreshness freshness;

  bool operator==(const AvailabilityProjection&) const = default;
};

// The record in `bytes`, or nothing when the value is over the limit, not strict JSON of this
// shape, or fails the record's checks.
std::optional<AvailabilityProjection> read_availability(std::string_view bytes);

}  // namespace vemo::model

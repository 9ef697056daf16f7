/*
 * Parses an item's availability record from strict JSON into AvailabilityProjection.
 * read_availability hands the bytes and the size limit to strict_json::read_record, which runs
 * decode_availability, and the object reader then calls the decode overload that matches each
 * field's type. Tagged variants open their object with unknown keys skipped, choose the kind by
 * "state" and read only that kind's keys. Once the shape is read, decode_availability applies
 * checks that span fields: the schema version, the paired error fields and the progress bounds.
 */
#include "model/availability_projection.hpp"

#include "platform/strict_json/object_reader.hpp"

namespace vemo::model {

using strict_json::ObjectReader;
using strict_json::UnknownKeys;
using strict_json::Value;

// Decoders are found by argument-dependent lookup from the generic readers, so they live in
// this namespace (with internal linkage) rather than in an unnamed one.
static bool decode(Value value, Residency& out);
static bool decode(Value value, TransferPhase& out);
static bool decode(Value value, TransferProgress& out);
static bool decode(Value value, ProjectedTransfer& out);
static bool decode(Value value, AvailabilityPolicy& out);
static bool decode(Value value, ReplicaEvidence& out);
static bool decode(Value value, AvailabilityFreshness& out);

// Residency and replica evidence are tagged by "state"; the other keys belong to the kind.
static bool decode(Value value, Residency& out) {
  // Skip lets the kind-specific keys get past the reader. not_resident then rejects any extra key
  // through has_only, while partial and resident never check for keys beyond their own.
  auto probe = ObjectReader::open(value, UnknownKeys::Skip);
  std::string state;
  if (!probe || !probe->required("state", state)) return false;
  if (state == "not_resident") {
    out = NotResident{};
    return probe->has_only("state");
  }
  if (state == "partial") {
    PartiallyResident partial;
    if (!probe->required("resident_bytes", partial.resident_bytes)) return false;
    out = partial;
    return true;
  }
  if (state == "resident") {
    Resident resident;
    if (!probe->required("bytes", resident.bytes)) return false;
    out = resident;
    return true;
  }
  // A state word other than the three kinds fails the value, and so the whole record.
  return false;
}

static bool decode(Value value, ReplicaEvidence& out) {
  auto probe = ObjectReader::open(value, UnknownKeys::Skip);
  std::string state;
  if (!probe || !probe->required("state", state)) return false;
  if (state == "unknown") {
    out = ReplicasUnknown{};
    return probe->has_only("state");
  }
  if (state == "known") {
    ReplicasKnown known;
    // Both counts must be present, and nothing compares durable with reachable.
    if (!probe->required("reachable", known.reachable) ||
        !probe->required("durable", known.durable))
      return false;
    out = known;
    return true;
  }
  return false;
}

static bool decode(Value value, TransferPhase& out) {
  // This table is the whole set of words decode_word accepts for a phase.
  static constexpr std::pair<std::string_view, TransferPhase> words[] = {
      {"idle", TransferPhase::Idle},           {"queued", TransferPhase::Queued},
      {"downloading", TransferPhase::Downloading}, {"uploading", TransferPhase::Uploading},
      {"verifying", TransferPhase::Verifying},
  };
  return strict_json::decode_word(value, words, out);
}

static bool decode(Value value, TransferProgress& out) {
  // Unlike the transfer object around it, progress skips unknown keys. total_bytes may be absent,
  // and its bound against completed_bytes is checked later in decode_availability.
  auto r = ObjectReader::open(value, UnknownKeys::Skip);
  return r && r->required("completed_bytes", out.completed_bytes) &&
         r->optional("total_bytes", out.total_bytes);
}

static bool decode(Value value, ProjectedTransfer& out) {
  // This object is opened without Skip and closed with finish, so an unknown key in transfer fails
  // the record. error_truncated is required even when no error is present.
  auto r = ObjectReader::open(value);
  return r && r->required("phase", out.phase) && r->optional("progress", out.progress) &&
         r->optional("last_error", out.last_error) &&
         r->optional("last_error_at_ms", out.last_error_at_ms) &&
         r->required("error_truncated", out.error_truncated) && r->finish();
}

static bool decode(Value value, AvailabilityPolicy& out) {
  static constexpr std::pair<std::string_view, AvailabilityPolicy> words[] = {
      {"automatic", AvailabilityPolicy::Automatic},
      {"pinned", AvailabilityPolicy::Pinned},
  };
  return strict_json::decode_word(value, words, out);
}

static bool decode(Value value, AvailabilityFreshness& out) {
  // Every timestamp here may be absent, but the object itself is required, and an unknown key in
  // it fails the record.
  auto r = ObjectReader::open(value);
  return r && r->optional("metadata_observed_at_ms", out.metadata_observed_at_ms) &&
         r->optional("local_verified_at_ms", out.local_verified_at_ms) &&
         r->optional("replicas_observed_at_ms", out.replicas_observed_at_ms) && r->finish();
}

// policy_inherited is the only field that reads as false when absent. Every other required field
// must be present, and finish rejects any leftover key.
static bool decode_availability(Value value, AvailabilityProjection& out) {
  auto r = ObjectReader::open(value);
  if (!r || !r->required("schema_version", out.schema_version) ||
      !r->required("record_id", out.record_id) ||
      !r->optional("current_version", out.current_version) ||
      !r->required("residency", out.residency) || !r->required("transfer", out.transfer) ||
      !r->required("policy", out.policy) ||
      !r->false_when_absent("policy_inherited", out.policy_inherited) ||
      !r->required("replicas", out.replicas) || !r->required("freshness", out.freshness) ||
      !r->finish())
    return false;
  // The record's own checks.
  if (out.schema_version != 1) return false;
  const ProjectedTransfer& t = out.transfer;
  // An error message and its time come as a pair: a last_error without last_error_at_ms fails the
  // record, and so does the reverse.
  if (t.last_error.has_value() != t.last_error_at_ms.has_value()) return false;
  // When the total is known, completed may not exceed it: 500 of 400 bytes fails and 400 of 400
  // passes. Without total_bytes any completed count is accepted.
  if (t.progress && t.progress->total_bytes &&
      t.progress->completed_bytes > *t.progress->total_bytes)
    return false;
  return true;
}

std::optional<AvailabilityProjection> read_availability(std::string_view bytes) {
  return strict_json::read_record<AvailabilityProjection>(bytes, AvailabilityProjection::max_bytes,
                                                          decode_availability);
}

}  // namespace vemo::model

/*
 * Decides which availability actions apply to an entry and maps each action to the control
 * attribute and value that ask the service for it. Eligibility reads only the entry's availability
 * record, while the request pair depends on the action alone.
 */
#include "collab/availability.hpp"

#include <variant>

namespace vemo::collab {

using namespace model;

// KeepOffline applies to any automatic entry. UseAutomatic applies only to a pin set on the entry
// itself, not to an inherited one. FreeLocalSpace needs a file whose own policy is automatic, with
// no transfer running and some content stored locally. RetryDownload needs incomplete content and
// an idle transfer.
bool availability_eligible(const FileEntry& entry, AvailabilityAction action) {
  if (!entry.availability) return false;
  const AvailabilityProjection& a = *entry.availability;
  const bool automatic = a.policy == AvailabilityPolicy::Automatic;
  const bool idle = a.transfer.phase == TransferPhase::Idle;
  switch (action) {
    case AvailabilityAction::KeepOffline: return automatic;
    case AvailabilityAction::UseAutomatic: return !automatic && !a.policy_inherited;
    case AvailabilityAction::FreeLocalSpace:
      return !entry.is_dir && automatic && !a.policy_inherited && idle &&
             !std::holds_alternative<NotResident>(a.residency);
    case AvailabilityAction::RetryDownload: return !std::holds_alternative<Resident>(a.residency) && idle;
  }
  // Reached only for a value outside the enumerators.
  return false;
}

AvailabilityRequest availability_request(AvailabilityAction action) {
  switch (action) {
    case AvailabilityAction::KeepOffline: return {"user.vemo.pin", "pinned"};
    case AvailabilityAction::UseAutomatic: return {"user.vemo.pin", "automatic"};
    case AvailabilityAction::FreeLocalSpace: return {"user.vemo.availability-control", "evict"};
    case AvailabilityAction::RetryDownload: return {"user.vemo.availability-control", "retry"};
  }
  // An action outside the enumerators falls back to the pin request.
  return {"user.vemo.pin", "pinned"};
}

bool pinned_by_parent(const FileEntry& entry) {
  return entry.availability && entry.availability->policy == AvailabilityPolicy::Pinned &&
         entry.availability->policy_inherited;
}

}  // namespace vemo::collab

#pragma once

#include <string_view>

#include "model/file_entry.hpp"

namespace vemo::collab {

// What a user can ask the collaboration service to do with where an item's content lives. The
// service decides; Files only writes the request into a control attribute of the item.
enum class AvailabilityAction { KeepOffline, UseAutomatic, FreeLocalSpace, RetryDownload };

// Whether the action applies to the entry, judged from what the service published about it
// alone: an entry without an availability record is never eligible.
bool availability_eligible(const model::FileEntry& entry, AvailabilityAction action);

// The control attribute and value that ask for the action.
struct AvailabilityRequest {
  std::string_view attribute;
  std::string_view value;
};
AvailabilityRequest availability_request(AvailabilityAction action);

// The value that asks for the local copy to go although no other safe copy was confirmed.
inline constexpr AvailabilityRequest destructive_eviction_request{"user.vemo.availability-control",
                                                                  "evict-destructive"};

// Whether the entry's offline pin comes from a folder above it.
bool pinned_by_parent(const model::FileEntry& entry);

}  // namespace vemo::collab

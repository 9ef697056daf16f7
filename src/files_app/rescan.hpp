#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "model/file_entry.hpp"

namespace vemo::app {

// Which entry is which across two readings of one folder: its collaborative record id when it
// has one, otherwise its path.
std::string entry_identity(const model::FileEntry& entry);

struct SelectionState {
  std::vector<std::size_t> selected;  // in selection order
  std::optional<std::size_t> cursor;  // also the range anchor after a re-read
  bool operator==(const SelectionState&) const = default;
};

// The identities of the selected entries (in selection order) and of the cursor's entry.
struct RememberedSelection {
  std::vector<std::string> selected;
  std::optional<std::string> cursor;
};
RememberedSelection remember_selection(const std::vector<model::FileEntry>& entries, const SelectionState& selection);

// The selection over a new list of the same folder: the selected entries still present, at their
// new positions and in their old selection order; the cursor on the old cursor entry when it is
// still present and selected, else on the first selected entry in list order, else nowhere.
SelectionState restore_selection(const RememberedSelection& remembered, const std::vector<model::FileEntry>& after);

// Both steps at once, for a list that was replaced by another.
SelectionState carry_selection(const std::vector<model::FileEntry>& before, const SelectionState& selection,
                               const std::vector<model::FileEntry>& after);

// How long until the next periodic re-read of a folder showing `entry_count` entries.
std::chrono::milliseconds refresh_interval(std::size_t entry_count);

}  // namespace vemo::app

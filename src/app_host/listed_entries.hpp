#pragma once

#include <filesystem>
#include <vector>

#include "collab/availability.hpp"
#include "model/file_entry.hpp"
#include "platform/ui/selection_model.hpp"

namespace vemo::app {

// Questions several features ask of the shown listing and its selection.

// The listed entry for `path`; none when the folder does not list it.
const model::FileEntry* find_listed(const std::vector<model::FileEntry>& entries, const std::filesystem::path& path);

// The paths of the selected entries, in selection order.
std::vector<std::filesystem::path> selected_paths(const std::vector<model::FileEntry>& entries,
                                                  const vemo_ui::SelectionModel& selection);

// The selected entries the availability action applies to, in selection order.
std::vector<const model::FileEntry*> eligible_selection(const std::vector<model::FileEntry>& entries,
                                                        const vemo_ui::SelectionModel& selection,
                                                        collab::AvailabilityAction action);

}  // namespace vemo::app

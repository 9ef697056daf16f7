/*
 * Answers lookups over the shown listing: a path to its entry, and the selected rows to paths or
 * to entries an availability action applies to. Rows that lie past the end of `entries` are
 * skipped.
 */
#include "app_host/listed_entries.hpp"

#include <algorithm>

namespace vemo::app {

// Linear search by path, so the first match wins if paths repeat. The pointer points into
// `entries`.
const model::FileEntry* find_listed(const std::vector<model::FileEntry>& entries, const std::filesystem::path& path) {
  const auto entry = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.path == path; });
  return entry == entries.end() ? nullptr : &*entry;
}

std::vector<std::filesystem::path> selected_paths(const std::vector<model::FileEntry>& entries,
                                                  const vemo_ui::SelectionModel& selection) {
  std::vector<std::filesystem::path> paths;
  for (const std::size_t row : selection.selected())
    if (row < entries.size()) paths.push_back(entries[row].path.fs());
  return paths;
}

// The pointers point into `entries` and go stale once that vector is replaced or resized.
std::vector<const model::FileEntry*> eligible_selection(const std::vector<model::FileEntry>& entries,
                                                        const vemo_ui::SelectionModel& selection,
                                                        collab::AvailabilityAction action) {
  std::vector<const model::FileEntry*> out;
  for (const std::size_t row : selection.selected())
    if (row < entries.size() && collab::availability_eligible(entries[row], action)) out.push_back(&entries[row]);
  return out;
}

}  // namespace vemo::app

#include "files_app/rescan.hpp"

#include <algorithm>
#include <unordered_map>

namespace vemo::app {

std::string entry_identity(const model::FileEntry& entry) {
  if (entry.record_id) return "r:" + std::string(entry.record_id->begin(), entry.record_id->end());
  return "p:" + entry.path.native();
}

SelectionState carry_selection(const std::vector<model::FileEntry>& before, const SelectionState& selection,
                               const std::vector<model::FileEntry>& after) {
  std::unordered_map<std::string, std::size_t> position;
  position.reserve(after.size());
  for (std::size_t i = 0; i < after.size(); ++i) position.emplace(entry_identity(after[i]), i);
  const auto find = [&](std::size_t old_index) -> std::optional<std::size_t> {
    if (old_index >= before.size()) return std::nullopt;
    const auto it = position.find(entry_identity(before[old_index]));
    return it == position.end() ? std::nullopt : std::optional(it->second);
  };

  SelectionState carried;
  for (const std::size_t old_index : selection.selected)
    if (const auto now = find(old_index);
        now && std::find(carried.selected.begin(), carried.selected.end(), *now) == carried.selected.end())
      carried.selected.push_back(*now);
  if (carried.selected.empty()) return carried;

  const auto cursor = selection.cursor ? find(*selection.cursor) : std::nullopt;
  if (cursor && std::find(carried.selected.begin(), carried.selected.end(), *cursor) != carried.selected.end())
    carried.cursor = cursor;
  else
    carried.cursor = *std::min_element(carried.selected.begin(), carried.selected.end());
  return carried;
}

std::chrono::milliseconds refresh_interval(std::size_t entry_count) {
  using std::chrono::milliseconds;
  if (entry_count < 512) return milliseconds(750);
  if (entry_count < 4096) return milliseconds(3000);
  if (entry_count < 20000) return milliseconds(12000);
  return milliseconds(30000);
}

}  // namespace vemo::app

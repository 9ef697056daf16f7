/*
 * Carries a selection across a re-read of a folder. remember_selection turns indices into identity
 * strings, and restore_selection maps them back through a hash index of the new list;
 * carry_selection chains the two. refresh_interval spaces periodic re-reads further apart as a
 * folder grows.
 */
#include "files_app/rescan.hpp"

#include <algorithm>
#include <unordered_map>

namespace vemo::app {

std::string entry_identity(const model::FileEntry& entry) {
  // The "r:" and "p:" prefixes keep a record id and a path from ever producing the same identity.
  if (entry.record_id) return "r:" + std::string(entry.record_id->begin(), entry.record_id->end());
  return "p:" + entry.path.native();
}

RememberedSelection remember_selection(const std::vector<model::FileEntry>& entries, const SelectionState& selection) {
  RememberedSelection remembered;
  for (const std::size_t index : selection.selected)
    if (index < entries.size()) remembered.selected.push_back(entry_identity(entries[index]));
  if (selection.cursor && *selection.cursor < entries.size()) remembered.cursor = entry_identity(entries[*selection.cursor]);
  return remembered;
}

SelectionState restore_selection(const RememberedSelection& remembered, const std::vector<model::FileEntry>& after) {
  if (remembered.selected.empty()) return {};  // nothing to look for in a folder of any size
  std::unordered_map<std::string, std::size_t> position;
  position.reserve(after.size());
  // emplace keeps the first index when two entries share an identity.
  for (std::size_t i = 0; i < after.size(); ++i) position.emplace(entry_identity(after[i]), i);
  const auto find = [&](const std::string& identity) -> std::optional<std::size_t> {
    const auto it = position.find(identity);
    return it == position.end() ? std::nullopt : std::optional(it->second);
  };

  SelectionState restored;
  for (const std::string& identity : remembered.selected)
    if (const auto now = find(identity);
        now && std::find(restored.selected.begin(), restored.selected.end(), *now) == restored.selected.end())
      restored.selected.push_back(*now);
  if (restored.selected.empty()) return restored;

  const auto cursor = remembered.cursor ? find(*remembered.cursor) : std::nullopt;
  if (cursor && std::find(restored.selected.begin(), restored.selected.end(), *cursor) != restored.selected.end())
    restored.cursor = cursor;
  else
    restored.cursor = *std::min_element(restored.selected.begin(), restored.selected.end());
  return restored;
}

SelectionState carry_selection(const std::vector<model::FileEntry>& before, const SelectionState& selection,
                               const std::vector<model::FileEntry>& after) {
  return restore_selection(remember_selection(before, selection), after);
}

std::chrono::milliseconds refresh_interval(std::size_t entry_count) {
  using std::chrono::milliseconds;
  // For example, 600 entries wait 3000 ms, and exactly 20000 entries wait 30000 ms.
  if (entry_count < 512) return milliseconds(750);
  if (entry_count < 4096) return milliseconds(3000);
  if (entry_count < 20000) return milliseconds(12000);
  return milliseconds(30000);
}

}  // namespace vemo::app

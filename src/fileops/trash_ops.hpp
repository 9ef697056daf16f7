#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "platform/trash/trash.hpp"

namespace vemo::fileops {

// The paths directly inside the home Trash's "files" folder (none when it does not exist
// yet); nothing when there is no Trash location or it cannot be read.
std::optional<std::vector<std::filesystem::path>> trash_snapshot(const std::optional<std::filesystem::path>& location);

// What a Move to Trash of `moved` items may undo: the entries of `after` that are not in
// `before`, when both snapshots exist and exactly `moved` entries appeared. Anything else
// (items that went to another volume's trash, another program changing the Trash at the same
// moment) is not safely undoable.
std::optional<std::vector<std::filesystem::path>> undo_record_from(
    const std::optional<std::vector<std::filesystem::path>>& before,
    const std::optional<std::vector<std::filesystem::path>>& after, std::size_t moved);

// The trashed items whose file in the trash is one of `paths`, matched by exact path.
std::vector<trash::TrashedItem> items_at(const std::vector<trash::TrashedItem>& items,
                                         const std::vector<std::filesystem::path>& paths);

}  // namespace vemo::fileops

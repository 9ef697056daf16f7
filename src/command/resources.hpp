#pragma once

#include <string>
#include <vector>

#include "model/file_entry.hpp"
#include "platform/actions/resource.hpp"

namespace vemo::command {

// What the folder resource depends on, gathered by the application from its state.
struct FolderFacts {
  std::string location;  // raw bytes
  bool location_exists = true;
  bool location_is_dir = true;
  bool can_hold_new_entries = true;
  bool is_favorite = false;
  bool is_trash = false;
  bool clipboard_empty = true;
  bool has_undo_record = false;
};

inline constexpr std::size_t max_entry_resources = 128;

std::string folder_address(const std::string& location);
std::string entry_address(const std::string& path);
std::string place_address(const std::string& path);

// The resource of the current folder: refresh, the sixteen folder commands, the favourite
// command that applies, new folder, paste, and undo and empty-Trash while they apply. Actions
// that cannot run now are published unavailable with their reason.
actions::Resource folder_resource(const FolderFacts& facts);

// A place of the sidebar, which can be opened.
actions::Resource place_resource(const std::string& path, const std::string& label);

// One resource for each of the first 128 entries, with the actions that apply to it.
// `sharing_available`: the folder's share service is known, so its collaborative files offer
// a one-time link.
std::vector<actions::Resource> entry_resources(const std::vector<model::FileEntry>& entries, bool in_trash,
                                              bool sharing_available = false);

}  // namespace vemo::command

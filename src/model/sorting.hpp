#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/file_entry.hpp"

namespace vemo::model {

enum class SortKey { Name = 0, Size = 1, Modified = 2, Type = 3 };
enum class SortDirection { Ascending, Descending };

// False for names beginning with "." (the only hidden names).
bool is_visible_entry(const FileEntry& entry);

// Drops the hidden entries, keeping the order of the others.
void remove_hidden_entries(std::vector<FileEntry>& entries);

// Stable sort: by the key (Name: full Unicode lower-case, then bytes; Size: number;
// Modified: time, absent earliest; Type: MIME bytes), reversed when descending, and folders
// ahead of everything else in both directions. Equal entries keep their order.
void sort_entries(SortKey key, SortDirection direction, std::vector<FileEntry>& entries);

// The full Unicode lower-case mapping of UTF-8 text (not locale-tailored).
std::string fold_lower(std::string_view text);

// UTF-8 text folded for finding a name by what was typed: case folded and accents removed
// ("Élan" and "elan" match).
std::string fold_for_find(std::string_view text);

}  // namespace vemo::model

#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "model/file_entry.hpp"

namespace vemo::model {

enum class ReadProjections { No, Yes };

// Reads a folder in one pass into entries, in the order the system yields them (unsorted,
// unfiltered). Status is read without following links; an item that vanishes between the
// read and its status stays listed without status. With ReadProjections::Yes each entry also
// carries the collaboration service's records. When the folder cannot be opened the result
// is the system's error text ("Permission denied (os error 13)").
tl::expected<std::vector<FileEntry>, std::string> list_directory(const std::filesystem::path& folder,
                                                                 ReadProjections read);

// One entry for the item at `path`, read as list_directory reads each of its entries.
FileEntry entry_at(const std::filesystem::path& path, ReadProjections read);

// Lists a location the way the application does: the collaboration records are read exactly
// when the folder lies inside a workspace root, with the roots computed afresh each time.
tl::expected<std::vector<FileEntry>, std::string> list_location(const std::filesystem::path& folder);

}  // namespace vemo::model

#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "fileops/archive.hpp"
#include "model/file_entry.hpp"

namespace vemo::app {

enum class Recover { No, Yes };

struct Listing {
  std::vector<model::FileEntry> entries;  // unsorted, hidden entries included
  bool leftovers = false;                 // what crashed transfers left here waits to be finished
  std::optional<fileops::ArchiveLocation> archive;  // the location lies in this archive
};

// What the window shows at `location`. The Trash location (the files folder of the home trash
// under `data_dir`) shows the items of every trash folder, the home trash and those of other
// volumes, each at its file inside its trash, so that what is shown, counted, emptied and
// restored are the same items. A location that is an archive file or lies inside one lists
// the archive's entries there. With Recover::Yes what crashed transfers left in the folder
// (or in the trash folders) is finished first, which may copy or delete whole trees: only on
// a worker.
tl::expected<Listing, std::string> list_for_view(const std::filesystem::path& location,
                                                 const std::optional<std::filesystem::path>& data_dir,
                                                 Recover recover);

}  // namespace vemo::app

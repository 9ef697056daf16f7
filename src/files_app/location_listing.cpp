/*
 * Builds the entries a window shows for a location by picking one of three sources: the trash
 * folders, a folder inside an archive, or a plain folder. For the trash and plain folders,
 * Recover::Yes first finishes what interrupted transfers left behind. A plain folder is listed,
 * checked for leftover names, recovered if asked, and listed again only when recovery acted on
 * something. Leftover transfer and archive names are then erased from a plain folder's entries.
 * Listing::leftovers reports leftovers that were found but not recovered.
 */
#include "files_app/location_listing.hpp"

#include <unistd.h>

#include <algorithm>

#include "fileops/transfer.hpp"
#include "model/listing.hpp"
#include "model/workspace_roots.hpp"
#include "platform/trash/trash.hpp"

namespace vemo::app {

namespace fs = std::filesystem;

namespace {

// Checks transfer leftover names only; archive leftover names do not count here, so they never
// trigger recovery.
bool has_leftovers(const std::vector<model::FileEntry>& entries) {
  return std::any_of(entries.begin(), entries.end(), [](const model::FileEntry& entry) {
    return fileops::is_transfer_leftover_name(entry.path.filename());
  });
}

// Recovery runs over every trash folder's "files" subfolder before listing, so the items reflect
// the finished recovery. A failed trash.list yields an empty listing, not an error, with leftovers
// false. Each entry is built at the item's own file, without reading projections.
Listing list_trash(const trash::Trash& trash, Recover recover) {
  Listing listing;
  const auto folders = trash.folders();
  for (const fs::path& folder : folders) {
    // A restore to another file system sets the trashed item aside in its trash folder.
    if (recover == Recover::Yes) fileops::recover_transfers(folder / "files");
  }
  auto items = trash.list(trash::Trash::Detail::Files);
  if (!items) return listing;
  listing.entries.reserve(items->size());
  for (const trash::TrashedItem& item : *items)
    listing.entries.push_back(model::entry_at(item.file, model::ReadProjections::No));
  return listing;
}

}  // namespace

namespace {

// A transfer's private folders and records, a half-extracted archive and a ZIP being written
// are their own business, also while hidden files are shown: a half-made item never appears
// as an entry.
void drop_transfer_folders(std::vector<model::FileEntry>& entries) {
  std::erase_if(entries, [](const model::FileEntry& entry) {
    const std::string_view name = entry.path.filename();
    return fileops::is_transfer_leftover_name(name) || fileops::is_archive_leftover_name(name);
  });
}

// Example: Recover::No with a leftover present gives leftovers true and the first entries.
// Recover::Yes where recover_transfers returns 0 gives leftovers false and the same entries. A
// nonzero return relists the folder. If that relist fails, its error is returned even though the
// first listing succeeded.
tl::expected<Listing, std::string> list_folder(const fs::path& location, Recover recover) {
  auto listed = model::list_location(location);
  if (!listed) return tl::unexpected(listed.error());
  Listing listing{std::move(*listed), false};
  if (!has_leftovers(listing.entries)) return listing;
  if (recover == Recover::No || fileops::recover_transfers(location) == 0) {
    listing.leftovers = recover == Recover::No;
    return listing;
  }
  // Relisting is needed because recovery may have created, moved or removed entries in the folder.
  listed = model::list_location(location);
  if (!listed) return tl::unexpected(listed.error());
  listing.entries = std::move(*listed);
  return listing;
}

}  // namespace

tl::expected<Listing, std::string> list_for_view(const fs::path& location, const std::optional<fs::path>& data_dir,
                                                 Recover recover) {
  // The test compares path components, so only data_dir/Trash/files matches. The trash is opened
  // at data_dir/Trash for the calling process's user id.
  if (data_dir && model::same_components(location, *data_dir / "Trash" / "files"))
    return list_trash(trash::Trash(*data_dir / "Trash", ::getuid()), recover);
  // Archive locations skip recovery and leftover filtering, and the archive location moves into
  // the returned Listing.
  if (auto inside = fileops::archive_of(location)) {
    auto entries = fileops::list_archive_folder(inside->archive, inside->inner);
    if (!entries) return tl::unexpected(entries.error());
    return Listing{std::move(*entries), false, std::move(inside)};
  }
  auto listing = list_folder(location, recover);
  // Filtering comes after list_folder so that has_leftovers could still see the leftover names. On
  // error nothing is filtered.
  if (listing) drop_transfer_folders(listing->entries);
  return listing;
}

}  // namespace vemo::app

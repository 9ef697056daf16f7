#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "fileops/transfer_progress.hpp"
#include "model/file_entry.hpp"

namespace vemo::fileops {

// Reading archives: browsing them like folders and extracting them. The codecs are
// libarchive's; what is done with the entries (which are taken, where they go, how much of
// them is accepted) is decided here, defensively, since archives come from anywhere.

// Limits applied while the entries are read in order, before each counted entry (links are
// skipped and not counted).
inline constexpr std::uint64_t max_archive_entries = 100'000;
inline constexpr std::uint64_t max_expanded_bytes = 17'179'869'184;  // 16 GiB, allowed exactly

// Those limits, fed with each counted entry in the order the archive yields them.
class EntryLimits {
 public:
  // Takes one more entry that declares `declared` bytes, or says why it may not be taken:
  // "archive has too many entries", "archive size overflow" (the running sum would wrap) or
  // "archive expands beyond the safety limit".
  tl::expected<void, std::string> admit(std::uint64_t declared);

 private:
  std::uint64_t m_entries = 0;
  std::uint64_t m_bytes = 0;
};

// Where a path lies in an archive: the archive file and the path inside it (empty for the
// archive's top level).
struct ArchiveLocation {
  std::filesystem::path archive;
  std::filesystem::path inner;
  bool operator==(const ArchiveLocation&) const = default;
};

// The longest of `path` and its ancestors that is an existing regular file and an archive by
// its name (model::archive_kind), with the rest of `path` relative to it; none when there is
// no such ancestor. Only components named like archives are looked at on disk.
std::optional<ArchiveLocation> archive_of(const std::filesystem::path& path);

// An entry's stored name as a relative path that stays inside the folder it is extracted to:
// "." components are dropped, "/" and "\" both separate components; a root, "..", or nothing
// left fails ("archive entry escapes its destination", "empty archive entry"). Names that are
// not UTF-8 stay as their bytes.
tl::expected<std::filesystem::path, std::string> confine_entry_path(std::string_view stored_name);

// The direct children of `inner` (confined like an entry name; empty for the top level) in the
// archive, as the file view shows them: each entry below `inner` gives its first component
// below it, a folder when the entry has more components or is a folder itself; duplicates
// collapse to one. `path` of each is archive / inner / name. The same kinds, limits and link
// skipping as extraction; any error fails the whole listing.
tl::expected<std::vector<model::FileEntry>, std::string> list_archive_folder(const std::filesystem::path& archive,
                                                                            const std::filesystem::path& inner);

// The folder an archive is extracted to: its name without trailing ".gz" (as often as it
// occurs), then ".tar", then ".zip" (exact, case-sensitive), next to the archive (in
// `current_folder` when the archive path has no parent); "name n" for n = 2, 3, … when taken.
tl::expected<std::filesystem::path, std::string> extraction_destination(const std::filesystem::path& archive,
                                                                        const std::filesystem::path& current_folder);

// Extracts `archive` into `destination`, which must not exist yet: everything is written into
// a private hidden folder beside the destination, which is renamed to the destination in one
// step once complete, or removed with everything in it on any error or Cancel. Returns the
// regular files written, under their final paths. Links are never created; permissions, owners
// and times in the archive are not applied. With `progress`: the archive's bytes read and the
// files written; Cancel stops at the next entry or chunk with the error `cancelled_error`.
// Leftovers of extractions into the same folder cut short by a crash are removed first.
tl::expected<std::vector<std::filesystem::path>, std::string> extract_archive(const std::filesystem::path& archive,
                                                                             const std::filesystem::path& destination,
                                                                             TransferProgress* progress = nullptr);

// Removes from `folder` the hidden temporary folders of extractions, and the partial files of
// ZIP creations, whose owner process is gone. Returns how many were removed.
std::size_t remove_archive_leftovers(const std::filesystem::path& folder);

// Held while a temporary item that remove_archive_leftovers would take for a leftover (an
// extraction folder, the part file of a ZIP creation) is created and locked, and while a
// leftover of this process is judged by its lock: in between, a running one looks like one
// that ended.
std::mutex& archive_leftover_mutex();

// Whether `name` is one of the names extraction and compression give their temporary items.
bool is_archive_leftover_name(std::string_view name);

}  // namespace vemo::fileops

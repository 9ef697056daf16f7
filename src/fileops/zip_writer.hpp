#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "fileops/transfer_progress.hpp"

namespace vemo::fileops {

// Writes a new ZIP archive of `sources` (in order) and publishes it at `target`, or, when
// something took that name in the meantime, at the next free numbered name ("Archive 2.zip");
// never replaces anything. Each source is entered under its final component: a folder (a link
// to one is followed at this top level) as a folder entry followed by its contents in the order
// the folder yields them (files, and subfolders recursively; links and special files skipped),
// a regular file with its bytes; anything else is skipped. Files are stored with DEFLATE;
// permissions and times of the sources are not taken. The archive is written into a private
// unnamed (or hidden owner-only) temporary file that is never a user's file, flushed to disk,
// and published in one no-replace step; on any error or Cancel nothing stays behind. Entries
// are compressed on both cores and written in order; ZIP64 where sizes need it.
//
// With `progress`: totals (the sources' bytes and items) counted first, then bytes and items as
// they are compressed; Cancel stops at the next chunk with the error `cancelled_error`.
// Returns the published path.
tl::expected<std::filesystem::path, std::string> create_zip(const std::vector<std::filesystem::path>& sources,
                                                            const std::filesystem::path& target,
                                                            TransferProgress* progress = nullptr);

}  // namespace vemo::fileops

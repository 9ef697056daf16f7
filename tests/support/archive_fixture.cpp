/*
 * Writes test archives through libarchive, either as zip or as pax tar with an optional gzip
 * filter. Items become entries in the given order. Each gets a header, and non-empty files get
 * their content after it.
 */
#include "support/archive_fixture.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <gtest/gtest.h>

namespace vemo::testing {

void write_archive(const std::filesystem::path& path, ArchiveFormat format, const std::vector<ArchiveItem>& items) {
  struct archive* out = archive_write_new();
  if (format == ArchiveFormat::Zip) {
    archive_write_set_format_zip(out);
  } else {
    archive_write_set_format_pax_restricted(out);
    if (format == ArchiveFormat::TarGz) archive_write_add_filter_gzip(out);
  }
  ASSERT_EQ(archive_write_open_filename(out, path.c_str()), ARCHIVE_OK) << archive_error_string(out);
  for (const ArchiveItem& item : items) {
    struct archive_entry* entry = archive_entry_new();
    // A trailing slash marks a folder, written as a directory with mode 0755 and size 0; files get
    // mode 0644 and the size of their content.
    const bool is_folder = !item.name.empty() && item.name.back() == '/';
    archive_entry_set_pathname(entry, item.name.c_str());
    archive_entry_set_filetype(entry, is_folder ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(entry, is_folder ? 0755 : 0644);
    archive_entry_set_size(entry, is_folder ? 0 : static_cast<la_int64_t>(item.content.size()));
    EXPECT_EQ(archive_write_header(out, entry), ARCHIVE_OK) << archive_error_string(out);
    // An empty file needs only its header, so no data call is made.
    if (!is_folder && !item.content.empty()) {
      EXPECT_EQ(archive_write_data(out, item.content.data(), item.content.size()),
                static_cast<la_ssize_t>(item.content.size()));
    }
    archive_entry_free(entry);
  }
  // Closing writes out the end of the archive before the handle is freed.
  EXPECT_EQ(archive_write_close(out), ARCHIVE_OK) << archive_error_string(out);
  archive_write_free(out);
}

}  // namespace vemo::testing

#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vemo::testing {

// One entry of an archive a test writes: a folder when the name ends in "/", else a file with
// `content`.
struct ArchiveItem {
  std::string name;
  std::string content;
};

enum class ArchiveFormat { Zip, Tar, TarGz };

// Writes a well-formed archive of `items`, in order, with libarchive (another writer than the
// program's own). Fails the test when it cannot.
void write_archive(const std::filesystem::path& path, ArchiveFormat format, const std::vector<ArchiveItem>& items);

}  // namespace vemo::testing

#pragma once

#include <filesystem>
#include <optional>

namespace vemo::model {

enum class ArchiveKind { Zip, Tar, TarGz };

// The archive kind of a path by its final component's name, ignoring ASCII case: .zip, .tar,
// .tgz, or .gz on a stem that itself ends in .tar. A name that is not UTF-8 is no archive.
std::optional<ArchiveKind> archive_kind(const std::filesystem::path& path);

inline bool is_archive(const std::filesystem::path& path) { return archive_kind(path).has_value(); }

}  // namespace vemo::model

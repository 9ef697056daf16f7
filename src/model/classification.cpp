/*
 * Classifies a path as an archive by the extension of its file name, comparing with an ASCII-only
 * case fold so that any other bytes must match exactly.
 */
#include "model/classification.hpp"

#include <string>

#include "model/mime.hpp"
#include "platform/text/lossy_utf8.hpp"

namespace vemo::model {
namespace {

bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    // Only A to Z are folded, so the result never depends on the locale.
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::optional<ArchiveKind> archive_kind(const std::filesystem::path& path) {
  const std::string name = path.filename().native();
  if (!text::is_valid_utf8(name)) return std::nullopt;
  const auto extension = name_extension(name);
  if (!extension) return std::nullopt;
  if (equals_ascii_nocase(*extension, "zip")) return ArchiveKind::Zip;
  if (equals_ascii_nocase(*extension, "tar")) return ArchiveKind::Tar;
  if (equals_ascii_nocase(*extension, "tgz")) return ArchiveKind::TarGz;
  if (equals_ascii_nocase(*extension, "gz")) {
    // For "backup.tar.gz" the extension "gz" is 2 bytes, so 3 bytes including the dot are dropped
    // to leave "backup.tar", whose own extension "tar" makes it TarGz. "notes.gz" has no inner tar
    // and is no archive.
    const auto stem = std::string_view(name).substr(0, name.size() - extension->size() - 1);
    const auto inner = name_extension(stem);
    if (inner && equals_ascii_nocase(*inner, "tar")) return ArchiveKind::TarGz;
  }
  return std::nullopt;
}

}  // namespace vemo::model

/*
 * Checks, case by case, how a file's final name is classified: which archive kind its ending
 * gives, what text follows its last dot, and which MIME type that extension maps to, with the
 * generic binary type as the fallback for unknown, non-ASCII or missing extensions.
 */
#include "model/classification.hpp"

#include <gtest/gtest.h>

#include "model/mime.hpp"

namespace vemo::model {
namespace {

// Only the final path component counts, so a folder named like an archive gives nothing, and a
// double ending is recognised only as the tar-and-gzip pair.
TEST(ArchiveKind, ByTheFinalNameIgnoringAsciiCase) {
  const struct {
    const char* path;
    std::optional<ArchiveKind> kind;
  } cases[] = {
      {"/a/photos.zip", ArchiveKind::Zip},     {"/a/Photos.ZIP", ArchiveKind::Zip},
      {"b.tar", ArchiveKind::Tar},             {"b.TGZ", ArchiveKind::TarGz},
      {"b.tar.gz", ArchiveKind::TarGz},        {"b.TAR.Gz", ArchiveKind::TarGz},
      {"b.gz", std::nullopt},                  {"b.zip.gz", std::nullopt},
      {"zip", std::nullopt},                   {"/a.zip/readme", std::nullopt},
      {"b.rar", std::nullopt},                 {"caf\xE9.zip", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(archive_kind(c.path), c.kind) << c.path;
}

TEST(NameExtension, TextAfterTheLastDot) {
  EXPECT_EQ(name_extension("a.tar.gz"), "gz");
  EXPECT_EQ(name_extension("Makefile"), std::nullopt);
  EXPECT_EQ(name_extension(".profile"), std::nullopt);
  EXPECT_EQ(name_extension("trailing."), std::nullopt);
  EXPECT_EQ(name_extension("..x"), "x");
}

TEST(MimeForName, FirstGuessOfTheTableOrTheGenericType) {
  EXPECT_EQ(mime_for_name("notes.TXT"), "text/plain");
  EXPECT_EQ(mime_for_name("photo.png"), "image/png");
  EXPECT_EQ(mime_for_name("doc.pdf"), "application/pdf");
  EXPECT_EQ(mime_for_name("file.no-such-extension"), "application/octet-stream");
  EXPECT_EQ(mime_for_name("file.t\xE9xt"), "application/octet-stream");
  EXPECT_EQ(mime_for_name("Makefile"), "application/octet-stream");
}

}  // namespace
}  // namespace vemo::model

/*
 * Tests the fixture makers that build folders for screenshots: each Maker creates its named folder
 * under a given root and returns a Fixture or an error text. snapshot reads a folder back as kind,
 * permission bits, regular-file bytes and extended attributes, so folders can be compared as
 * values. decoded and rgb turn stored pictures into pixels for size and colour checks. Further
 * tests check that the generated pictures differ, the PDF's cross-reference table and the EPUB's
 * layout. The last test checks that remaking a fixture drops leftovers and replaces a symlink
 * without following it.
 */
#include "main/shot_fixtures.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/file_ops.hpp"
#include "platform/os/xattr.hpp"
#include "platform/thumbnail/thumbnail_service.hpp"
#include "support/test_dir.hpp"

namespace vemo::app::fixtures {
namespace {

namespace fs = std::filesystem;
using testing::TestDir;

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// What a folder holds, as far as a picture can show it: names, kinds, modes, contents and
// extended attributes.
struct Item {
  bool folder = false;
  unsigned mode = 0;
  std::string content;
  std::map<std::string, std::string> attributes;
  bool operator==(const Item&) const = default;
};
using Snapshot = std::map<std::string, Item>;

// Keyed by file name, so the order of the directory listing does not matter. Entries are examined
// without following links, and one that cannot be examined is recorded as a failure and skipped.
// Each attribute value is read up to 1 MiB.
Snapshot snapshot(const fs::path& folder) {
  Snapshot out;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const auto st = os::status_no_follow(entry.path().c_str());
    if (!st) {
      ADD_FAILURE() << entry.path();
      continue;
    }
    Item item;
    item.folder = S_ISDIR(st->st_mode);
    // Only the permission bits are kept; the file type is captured by folder.
    item.mode = st->st_mode & 07777;
    if (S_ISREG(st->st_mode)) item.content = read_bytes(entry.path());
    std::string names;
    EXPECT_TRUE(os::list_xattr_names(entry.path().c_str(), names));
    os::for_each_xattr_name(names, [&](std::string_view name) {
      std::string value;
      EXPECT_TRUE(os::get_xattr(entry.path().c_str(), std::string(name).c_str(), 1 << 20, value));
      item.attributes.emplace(name, value);
    });
    out.emplace(entry.path().filename().native(), std::move(item));
  }
  return out;
}

using Maker = tl::expected<Fixture, std::string> (*)(const fs::path&);

// The three makers with the folder each one creates, used in this order by two tests.
const struct {
  const char* folder;
  Maker make;
} makers[] = {
    {sync_folder, make_sync_fixture},
    {thumbnails_folder, make_thumbnails_fixture},
    {thumbnails_fs_folder, make_thumbnails_fs_fixture},
};

// On a failed decode the failure is recorded and an empty Pixels is returned, so the callers' size
// checks fail instead of reading bad data.
thumbnail::Pixels decoded(const std::string& bytes, bool jpeg) {
  auto pixels = jpeg ? thumbnail::decode_jpeg(bytes, 4096) : thumbnail::decode_png(bytes, 4096);
  EXPECT_TRUE(pixels);
  return pixels ? *pixels : thumbnail::Pixels{};
}

// Red, green and blue of one pixel of a decoded (opaque) picture.
std::array<int, 3> rgb(const thumbnail::Pixels& p, int x, int y) {
  std::uint32_t v = 0;
  // memcpy avoids an unaligned or type-punned read; the word holds red in bits 16–23, green in
  // 8–15 and blue in 0–7, and alpha is ignored because the pictures are opaque.
  std::memcpy(&v, p.data.data() + static_cast<std::size_t>(y) * p.stride + 4 * static_cast<std::size_t>(x), 4);
  return {static_cast<int>((v >> 16) & 0xff), static_cast<int>((v >> 8) & 0xff), static_cast<int>(v & 0xff)};
}

TEST(ShotFixtures, FoldersHoldExactlyTheNamedFilesWithTheirAttributes) {
  TestDir dir;
  struct Expected {
    std::string name;
    // An empty string still requires a file of zero bytes; only an unset content skips the check.
    std::optional<std::string> content;  // unset: generated, checked below
    std::optional<std::string> sync;
    std::optional<int> thumb;  // the pattern of the published thumbnail
    bool folder = false;
  };
  const auto empty = std::string();
  // The full list for each folder; together with the size check below, this means no file may be
  // missing or extra.
  const std::map<std::string, std::vector<Expected>> expected = {
      {sync_folder,
       {{"Design brief.md", empty, "local"},
        {"meeting-notes.txt", empty, "local"},
        {"Q3 budget.ods", empty, "projected"},
        {"architecture.pdf", empty, "projected"},
        {"launch-video.mp4", empty, "downloading"},
        {"dataset.parquet", empty, "downloading"},
        {"shared-assets", {}, {}, {}, true}}},
      {thumbnails_folder,
       {{"Camera Roll", {}, {}, {}, true},
        {"sunset.png", {}},
        {"harbour.jpg", {}},
        {"forest-path.png", {}},
        {"bloom.jpg", {}},
        {"study.png", {}},
        {"Field guide.pdf", pdf_document("Field Guide")},
        {"The Lantern-Keeper.epub", {}},
        {"launch-clip.mp4", empty},
        {"release.zip", std::string("PK\x03\x04", 4)},
        {"main.rs", "fn main() {}"},
        {"README.md", "# Readme"},
        {"theme.mp3", empty},
        {"Report.docx", empty},
        {"Budget.xlsx", empty},
        {"config.json", "{}"},
        {"Inter.ttf", empty}}},
      {thumbnails_fs_folder,
       {{"Sunset over bay.png", empty, "local", 0},
        {"Harbour.jpg", empty, "projected", 1},
        {"Trail map.pdf", empty, "projected", 2},
        {"Cover art.png", empty, "downloading", 3},
        {"Studio.jpg", empty, "local", 4},
        {"dataset.parquet", empty, "projected"},
        {"notes.md", empty, "local"}}},
  };
  for (const auto& maker : makers) {
    SCOPED_TRACE(maker.folder);
    const auto made = maker.make(dir.path());
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(made->folder, dir / maker.folder);
    EXPECT_TRUE(made->failures.empty()) << made->failures.front();  // /tmp keeps only ~4 KiB of attributes
    const auto st = os::status_no_follow(made->folder.c_str());
    ASSERT_TRUE(st);
    // The fixture folder itself must be private to its owner.
    EXPECT_EQ(st->st_mode & 07777, 0700u);
    const Snapshot got = snapshot(made->folder);
    const auto& wanted = expected.at(maker.folder);
    // Equal sizes plus finding every expected name means the folder holds nothing else.
    ASSERT_EQ(got.size(), wanted.size());
    for (const auto& e : wanted) {
      SCOPED_TRACE(e.name);
      const auto it = got.find(e.name);
      ASSERT_NE(it, got.end());
      const Item& item = it->second;
      EXPECT_EQ(item.folder, e.folder);
      // Folders are 0700 and files 0600.
      EXPECT_EQ(item.mode, e.folder ? 0700u : 0600u);
      if (e.content) {
        EXPECT_EQ(item.content, *e.content);
      }
      // A copy, so the operator[] lookups below may insert empty values without changing item.
      std::map<std::string, std::string> attributes = item.attributes;
      if (e.sync) {
        EXPECT_EQ(attributes["user.vemo.sync"], *e.sync);
      }
      if (e.thumb) {
        const auto thumb = decoded(attributes["user.vemo.thumb"], false);
        EXPECT_EQ(thumb.width, 112);
        EXPECT_EQ(thumb.height, 84);
        // Beyond its 112×84 size, the stored thumbnail must equal compact_thumbnail of its pattern
        // byte for byte.
        EXPECT_EQ(attributes["user.vemo.thumb"], compact_thumbnail(*e.thumb).value());
      }
      // An entry may carry only the sync and thumb attributes it was given.
      EXPECT_EQ(attributes.size(), (e.sync ? 1u : 0u) + (e.thumb ? 1u : 0u));
    }
  }
  // The pictures: their formats, sizes and scenes.
  const struct {
    const char* name;
    int pattern, width, height;
    ImageFormat format;
  } pictures[] = {
      {"sunset.png", 0, 640, 480, ImageFormat::Png},   {"harbour.jpg", 1, 640, 480, ImageFormat::Jpeg},
      {"forest-path.png", 2, 480, 640, ImageFormat::Png}, {"bloom.jpg", 3, 600, 600, ImageFormat::Jpeg},
      {"study.png", 4, 720, 480, ImageFormat::Png},
  };
  for (const auto& p : pictures) {
    SCOPED_TRACE(p.name);
    const std::string bytes = read_bytes(dir / thumbnails_folder / p.name);
    const auto pixels = decoded(bytes, p.format == ImageFormat::Jpeg);
    EXPECT_EQ(pixels.width, p.width);
    EXPECT_EQ(pixels.height, p.height);
    // Byte equality with a fresh picture() call means the generated pictures are deterministic.
    EXPECT_EQ(bytes, picture(p.pattern, p.width, p.height, p.format).value());
  }
}

TEST(ShotFixtures, EachPatternLooksDifferent) {
  std::vector<thumbnail::Pixels> scenes;
  for (int pattern = 0; pattern < scene_count; ++pattern)
    scenes.push_back(decoded(picture(pattern, 112, 84, ImageFormat::Png).value(), false));
  // Compared on a coarse grid: the average difference of a colour channel, out of 255.
  for (int a = 0; a < scene_count; ++a)
    for (int b = a + 1; b < scene_count; ++b) {
      double difference = 0;
      int samples = 0;
      // The grid starts at 2 with steps of 8: 11 rows (2 to 82) by 14 columns (2 to 106) gives 154
      // samples for each pair.
      for (int y = 2; y < 84; y += 8)
        for (int x = 2; x < 112; x += 8, ++samples) {
          const auto pa = rgb(scenes[a], x, y), pb = rgb(scenes[b], x, y);
          for (int c = 0; c < 3; ++c) difference += std::abs(pa[c] - pb[c]);
        }
      // The mean absolute channel difference must exceed 25, so no two patterns look alike.
      EXPECT_GT(difference / (3 * samples), 25) << "patterns " << a << " and " << b;
    }
  // Other sizes and numbers: a picture at the size asked, pattern numbers wrapping around.
  EXPECT_EQ(picture(7, 30, 20, ImageFormat::Png).value(), picture(2, 30, 20, ImageFormat::Png).value());
  EXPECT_EQ(picture(-1, 30, 20, ImageFormat::Png).value(), picture(4, 30, 20, ImageFormat::Png).value());
  // A zero width fails, and so does a height of 100000.
  EXPECT_FALSE(picture(0, 0, 20, ImageFormat::Jpeg));
  EXPECT_FALSE(picture(0, 20, 100000, ImageFormat::Png));
}

TEST(ShotFixtures, PdfHasItsPageAndACrossReferenceTablePointingAtEachObject) {
  // The title carries parentheses and a backslash to check that PDF string escaping puts a
  // backslash before each of them.
  const std::string pdf = pdf_document("Field (Guide)\\");
  ASSERT_TRUE(pdf.starts_with("%PDF-1.4\n"));
  ASSERT_TRUE(pdf.ends_with("%%EOF\n"));
  EXPECT_NE(pdf.find("(Field \\(Guide\\)\\\\) Tj"), std::string::npos);
  // startxref names where the table starts; the table one free entry and five objects.
  const std::size_t start = pdf.rfind("startxref\n");
  ASSERT_NE(start, std::string::npos);
  // Adding 10 skips "startxref\n"; stoul reads the offset digits and stops at the newline.
  const std::size_t xref = std::stoul(pdf.substr(start + 10));
  // The first 9 bytes are "xref\n0 6\n", then the free entry; each entry is 20 bytes, so object
  // k's entry starts at xref + 9 + 20k.
  ASSERT_EQ(pdf.compare(xref, 29, "xref\n0 6\n0000000000 65535 f \n"), 0);
  for (int object = 1; object <= 5; ++object) {
    // An entry is a 10-digit byte offset followed by " 00000 n \n", which makes 20 bytes.
    const std::string entry = pdf.substr(xref + 9 + 20 * object, 20);
    ASSERT_EQ(entry.substr(10), " 00000 n \n") << entry;
    const std::size_t offset = std::stoul(entry.substr(0, 10));
    // Each offset must point exactly at "k 0 obj\n" for object k.
    EXPECT_EQ(pdf.compare(offset, 8, std::to_string(object) + " 0 obj\n"), 0) << object;
  }
  EXPECT_NE(pdf.find("trailer\n<< /Size 6 /Root 1 0 R >>"), std::string::npos);
  // The stream's length is what lies between "stream" and the line end before "endstream".
  const std::size_t length_at = pdf.find("/Length ") + 8;
  const std::size_t data = pdf.find("stream\n", length_at) + 7;
  // The data start plus the declared length must land on the newline before "endstream".
  EXPECT_EQ(pdf.compare(data + std::stoul(pdf.substr(length_at)), 10, "\nendstream"), 0);

  // The real one opens and shows its page, 300 × 400, with the blue band at the top.
  TestDir dir;
  const auto made = make_thumbnails_fixture(dir.path());
  ASSERT_TRUE(made);
  // The real fixture file is rendered, not the string above, so the check covers what was written
  // to disk.
  const auto page = thumbnail::render_pdf_first_page(made->folder / "Field guide.pdf", 400);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->width, 300);
  EXPECT_EQ(page->height, 400);
  // The sample near the top right must be strongly blue, and the one near the bottom right near
  // white.
  const auto band = rgb(*page, 280, 50), paper = rgb(*page, 290, 390);
  EXPECT_LT(band[0], 100);
  EXPECT_GT(band[2], 200);
  EXPECT_GT(paper[0], 240);
  EXPECT_GT(paper[2], 240);
}

TEST(ShotFixtures, EpubStartsWithItsStoredMediaTypeAndNamesItsPackageAndCover) {
  const std::string epub = epub_book("The Lantern-Keeper").value();
  // The first local header: "mimetype", stored (method 0), without extra field, then its text.
  const auto le16 = [&](std::size_t at) {
    // Reads a little-endian 16-bit value; each byte is cast to unsigned char first, so high bytes
    // cannot sign-extend.
    return static_cast<unsigned>(static_cast<unsigned char>(epub[at]) | static_cast<unsigned char>(epub[at + 1]) << 8);
  };
  // 58 bytes are the 30-byte local header, the 8-byte name "mimetype" and its 20-byte text.
  ASSERT_GT(epub.size(), 58u);
  EXPECT_EQ(epub.substr(0, 4), "PK\x03\x04");
  // The compression method at offset 8 must be 0 (stored), the name length at 26 must be 8 and the
  // extra-field length at 28 must be 0, so the name starts at offset 30.
  EXPECT_EQ(le16(8), 0u);
  EXPECT_EQ(le16(26), 8u);
  EXPECT_EQ(le16(28), 0u);
  EXPECT_EQ(epub.substr(30, 28), "mimetypeapplication/epub+zip");

  std::vector<std::string> names;
  std::map<std::string, std::string> contents;
  struct archive* zip = archive_read_new();
  archive_read_support_format_zip(zip);
  ASSERT_EQ(archive_read_open_memory(zip, epub.data(), epub.size()), ARCHIVE_OK);
  struct archive_entry* entry = nullptr;
  // Entries are read in archive order; the inner loop ends at 0 at the end of an entry or at a
  // negative number on error, which the check after it catches.
  while (archive_read_next_header(zip, &entry) == ARCHIVE_OK) {
    names.emplace_back(archive_entry_pathname(entry));
    std::string& content = contents[names.back()];
    char buffer[8192];
    la_ssize_t n = 0;
    while ((n = archive_read_data(zip, buffer, sizeof buffer)) > 0) content.append(buffer, static_cast<std::size_t>(n));
    EXPECT_EQ(n, 0) << names.back();
  }
  archive_read_free(zip);
  // The order matters as well as the names: mimetype must come first.
  EXPECT_EQ(names, (std::vector<std::string>{"mimetype", "META-INF/container.xml", "OEBPS/content.opf",
                                             "OEBPS/ch1.xhtml", "OEBPS/cover.png"}));
  EXPECT_NE(contents["META-INF/container.xml"].find(
                "<rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>"),
            std::string::npos);
  const std::string& package = contents["OEBPS/content.opf"];
  for (const char* part : {"version=\"3.0\"", "<dc:title>The Lantern-Keeper</dc:title>",
                           "href=\"cover.png\" media-type=\"image/png\" properties=\"cover-image\"",
                           "<item id=\"ch1\" href=\"ch1.xhtml\"", "<itemref idref=\"ch1\"/>"})
    EXPECT_NE(package.find(part), std::string::npos) << part;
  EXPECT_NE(contents["OEBPS/ch1.xhtml"].find("<p>Chapter one.</p>"), std::string::npos);
  const auto cover = decoded(contents["OEBPS/cover.png"], false);
  EXPECT_EQ(cover.width, 300);
  EXPECT_EQ(cover.height, 440);
}

TEST(ShotFixtures, MadeAgainTheFolderIsTheSameAndWhatWasLeftInItOrInItsPlaceIsGone) {
  for (const auto& maker : makers) {
    SCOPED_TRACE(maker.folder);
    // Outside the fixture, "elsewhere" holds a file that a symlink will point at later.
    TestDir dir({testing::folder("elsewhere"), testing::file("elsewhere/keep.txt", "mine")});
    const auto first = maker.make(dir.path());
    ASSERT_TRUE(first);
    // The first result is the reference that every later remake must match.
    const Snapshot before = snapshot(first->folder);
    dir.add(testing::file(std::string(maker.folder) + "/stale.txt", "old"));
    ASSERT_TRUE(maker.make(dir.path()));
    // The stale file added inside must be gone after remaking, while everything else stays the
    // same.
    EXPECT_EQ(snapshot(dir / maker.folder), before);
    // A link in the folder's place is removed, never followed.
    fs::remove_all(dir / maker.folder);
    // The fixture's folder is replaced by a link to "elsewhere"; remaking must put a real folder
    // there and leave keep.txt with its text.
    fs::create_directory_symlink(dir / "elsewhere", dir / maker.folder);
    ASSERT_TRUE(maker.make(dir.path()));
    EXPECT_EQ(snapshot(dir / maker.folder), before);
    EXPECT_EQ(read_bytes(dir / "elsewhere" / "keep.txt"), "mine");
  }
}

}  // namespace
}  // namespace vemo::app::fixtures

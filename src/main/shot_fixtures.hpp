#pragma once

// Demo files for the pictures of the interface: generated pictures, a one-page PDF, an EPUB
// book, and the folders the screenshot scenarios browse. Everything is generated the same way
// every time, so a folder made twice holds the same bytes.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace vemo::app::fixtures {

enum class ImageFormat { Png, Jpeg };

// The scenes `picture` draws; any other number wraps around to one of them.
enum class Scene { Sunset = 0, Harbour = 1, ForestPath = 2, Bloom = 3, Study = 4 };
inline constexpr int scene_count = 5;

// Scene number `pattern` drawn at width × height pixels (1 … 4096 each) and encoded.
tl::expected<std::string, std::string> picture(int pattern, int width, int height, ImageFormat format);

// The thumbnail the collaboration service publishes in an attribute: scene `pattern` as a
// 112 × 84 PNG with the colours slightly reduced, about 2 KiB, so that it fits where a file
// system keeps only a few KiB of attributes a file.
inline constexpr int compact_thumbnail_width = 112;
inline constexpr int compact_thumbnail_height = 84;
tl::expected<std::string, std::string> compact_thumbnail(int pattern);

// A one-page PDF 1.4 document, 300 × 400 points: a blue band with `title` in white, a grey
// subtitle, grey bars standing for lines of text, a green and an orange block. `title` is
// shown in Helvetica (Latin-1 text shows as written; other bytes as whatever the font has).
std::string pdf_document(std::string_view title);

// An EPUB 3 book titled `title`: "mimetype" first and stored, the container, the package
// document, one chapter and a generated 300 × 440 cover marked as the cover image.
tl::expected<std::string, std::string> epub_book(std::string_view title);

// A fixture folder made anew: where it is, and what of it could not be made (each failure
// leaves that item out or without its attribute; the rest is still made).
struct Fixture {
  std::filesystem::path folder;
  std::vector<std::string> failures;
};

// The folders' names.
inline constexpr const char* sync_folder = "vemo-files-sync-demo";
inline constexpr const char* thumbnails_folder = "vemo-files-thumbnails-demo";
inline constexpr const char* thumbnails_fs_folder = "vemo-files-thumbnails-fs-demo";
inline constexpr const char* history_folder = "vemo-files-history-demo";

// Each removes the folder of its name inside `temporary` with everything in it, makes it again
// private to this user (0700, files 0600, checked before anything goes in) and fills it. The
// error when the folder itself cannot be removed or made.
//
// sync_folder: six empty files with sync states and the subfolder "shared-assets".
tl::expected<Fixture, std::string> make_sync_fixture(const std::filesystem::path& temporary);
// thumbnails_folder: pictures, a PDF, an EPUB, a few small files of other kinds and
// the subfolder "Camera Roll".
tl::expected<Fixture, std::string> make_thumbnails_fixture(const std::filesystem::path& temporary);
// thumbnails_fs_folder: empty files whose thumbnails and sync states come from the
// collaboration service's attributes alone.
tl::expected<Fixture, std::string> make_thumbnails_fs_fixture(const std::filesystem::path& temporary);
// history_folder: "Launch brief.md", kept locally, with a history of two versions (the
// second current).
tl::expected<Fixture, std::string> make_history_fixture(const std::filesystem::path& temporary);

}  // namespace vemo::app::fixtures

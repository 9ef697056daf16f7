/*
 * Tests the thumbnail service and its decoders on generated files. The inputs are PNGs drawn
 * offscreen, uniform JPEGs from turbojpeg, hand-built and cairo-made PDFs, a zipped EPUB, named
 * pipes, and pictures published in a user.vemo.thumb extended attribute. The decoders are called
 * directly and must shrink a picture until its longer side fits the given size, never enlarging
 * it. The service is asked through request_file, which answers nothing at first and works on its
 * workers. It answers from memory or from its disk cache once settle has waited for pending() to
 * reach zero. ThumbKey and category_for_path decide which requests share an answer and which
 * decoder is tried.
 */
#include "platform/thumbnail/thumbnail_service.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <sys/stat.h>
#include <turbojpeg.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/os/xattr.hpp"
#include "platform/ui/offscreen.hpp"
#include "platform/ui/theme.hpp"
#include "platform/ui/widget.hpp"
#include "support/test_dir.hpp"

namespace thumbnail {
namespace {

using namespace std::chrono_literals;
using vemo::testing::TestDir;

// A picture of the given size as PNG bytes (an empty window drawn offscreen).
std::string png_bytes(int width, int height) {
  // Only the picture's size matters here, not its content.
  auto renderer = vemo_ui::offscreen::OffscreenRenderer::create(width, height);
  vemo_ui::Widget empty;
  renderer->render_resilient(empty, vemo_ui::Theme::light());
  const auto png = renderer->encode_png();
  return {png->begin(), png->end()};
}

std::string jpeg_bytes(int width, int height) {
  // Every byte is 200, a uniform grey; a pitch of 0 tells turbojpeg the rows are packed at width*3
  // bytes.
  std::vector<unsigned char> rgb(static_cast<std::size_t>(width * height * 3), 200);
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  tjCompress2(tj, rgb.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_420, 80, 0);
  // The output buffer belongs to turbojpeg, so it is copied first and then freed with tjFree.
  std::string bytes(reinterpret_cast<char*>(out), size);
  tjFree(out);
  tjDestroy(tj);
  return bytes;
}

// A one-page PDF of 200 × 280 points.
std::string pdf_bytes() {
  // The page's content stream fills one rectangle; its /Length is measured from this text.
  const std::string stream = "0.2 0.4 0.9 rg 20 200 160 60 re f";
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 280] /Contents 4 0 R >>",
      "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream"};
  std::string out = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // Each offset is recorded before its object is appended, so it is the byte position where "N 0
    // obj" starts.
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  // Declares 5 entries: the free object 0, then the four objects in order.
  out += "xref\n0 5\n0000000000 65535 f \n";
  for (auto o : offsets) {
    char line[32];
    // Each xref line must be exactly 20 bytes: 10 digits, a space, a 5-digit generation, a space,
    // n, a space and a newline.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    out += line;
  }
  // startxref gives the byte where the word xref begins.
  out += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

void write_epub(const std::filesystem::path& path, const std::string& cover_jpeg) {
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  archive_write_open_filename(a, path.c_str());
  const auto add = [&](const char* name, const std::string& data) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name);
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
    archive_write_header(a, e);
    archive_write_data(a, data.data(), data.size());
    archive_entry_free(e);
  };
  // mimetype is stored first, as an EPUB container expects.
  add("mimetype", "application/epub+zip");
  // An ordinary picture comes before the cover, so picking the first picture would give the wrong
  // answer.
  add("OEBPS/images/figure.png", png_bytes(10, 10));
  add("OEBPS/images/Cover.jpg", cover_jpeg);
  archive_write_close(a);
  archive_write_free(a);
}

void write(const std::filesystem::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

void settle(const ThumbnailService& service) {
  for (int i = 0; i < 400 && service.pending() > 0; ++i) std::this_thread::sleep_for(10ms);
}

TEST(Thumbnail, DecodersFitThePictureIntoTheSize) {
  TestDir dir;
  // 600×300 fitted into 256 gives 256×128, keeping the 2:1 ratio.
  const auto png = decode_png(png_bytes(600, 300), 256);
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width, 256);
  EXPECT_EQ(png->height, 128);
  const auto small = decode_png(png_bytes(40, 30), 256);  // never enlarged
  ASSERT_TRUE(small);
  EXPECT_EQ(small->width, 40);
  const auto jpeg = decode_jpeg(jpeg_bytes(1024, 512), 256);
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(jpeg->width, 256);
  EXPECT_EQ(jpeg->height, 128);
  write(dir / "doc.pdf", pdf_bytes());
  const auto pdf = render_pdf_first_page(dir / "doc.pdf", 256);
  ASSERT_TRUE(pdf);
  // The page is 200×280 points and taller than wide, so its height takes 256 and its width comes
  // out near 256*200/280 ≈ 182.9; the expected 182 is the integer quotient, and a difference of 1
  // is allowed.
  EXPECT_EQ(pdf->height, 256);
  EXPECT_NEAR(pdf->width, 256 * 200 / 280, 1);
  write_epub(dir / "book.epub", jpeg_bytes(300, 400));
  const auto cover = epub_cover(dir / "book.epub", 256);
  ASSERT_TRUE(cover);
  // The 300×400 cover fitted into 256 is 192×256.
  EXPECT_EQ(cover->width, 192);  // the cover, not the first picture
  // A PNG that claims 9 000 × 9 000 pixels is refused before its picture is allocated.
  std::string bomb = png_bytes(4, 4);
  const unsigned char huge[8] = {0, 0, 0x23, 0x28, 0, 0, 0x23, 0x28};
  // Bytes 16–23 are the IHDR width and height, big-endian, after the 8-byte signature and the
  // chunk's length and type.
  bomb.replace(16, 8, reinterpret_cast<const char*>(huge), 8);
  // With a valid checksum, so that only the size can stop it.
  std::uint32_t crc = 0xffffffffu;
  // Bitwise CRC-32 over bytes 12–28, the chunk type and its 13 data bytes, as PNG computes chunk
  // checksums; 0u - (crc & 1u) is all ones when the low bit is set, which selects the polynomial.
  for (std::size_t i = 12; i < 12 + 4 + 13; ++i) {
    crc ^= static_cast<unsigned char>(bomb[i]);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  crc ^= 0xffffffffu;
  // Stores the checksum right after the data in bytes 29–32, most significant byte first.
  for (int k = 0; k < 4; ++k) bomb[29 + k] = static_cast<char>(crc >> (24 - 8 * k));
  EXPECT_FALSE(decode_png(bomb, 256));
  // Garbage is no picture.
  EXPECT_FALSE(decode_png("not a png", 256));
  EXPECT_FALSE(decode_jpeg("not a jpeg", 256));
  write(dir / "bad.pdf", "%PDF-nothing");
  EXPECT_FALSE(render_pdf_first_page(dir / "bad.pdf", 256));
}

// A scanned page: one picture covering the page, as a scanner's PDF holds it. Its quarters
// have their own colours so that a blank, shifted or flipped rendering shows.
TEST(Thumbnail, AScannedPdfPageShowsItsPicture) {
  TestDir dir;
  struct Quarter {
    double x, y;  // centre, as a fraction of the page
    int r, g, b;
  };
  const std::vector<Quarter> quarters = {
      {0.25, 0.25, 200, 30, 30}, {0.75, 0.25, 30, 160, 40}, {0.25, 0.75, 30, 40, 200}, {0.75, 0.75, 240, 200, 20}};
  const int scan_w = 1240, scan_h = 1754;  // A4 at 150 dpi
  // The scan is four rectangles, one per quarter, each half the scan wide and high.
  cairo_surface_t* scan = cairo_image_surface_create(CAIRO_FORMAT_RGB24, scan_w, scan_h);
  cairo_t* cr = cairo_create(scan);
  for (const auto& q : quarters) {
    cairo_set_source_rgb(cr, q.r / 255.0, q.g / 255.0, q.b / 255.0);
    cairo_rectangle(cr, (q.x - 0.25) * scan_w, (q.y - 0.25) * scan_h, scan_w / 2.0, scan_h / 2.0);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  const double page_w = 595, page_h = 842;
  cairo_surface_t* pdf = cairo_pdf_surface_create((dir / "scan.pdf").c_str(), page_w, page_h);
  cr = cairo_create(pdf);
  // Scales the whole scan onto the page's 595×842 points.
  cairo_scale(cr, page_w / scan_w, page_h / scan_h);
  cairo_set_source_surface(cr, scan, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  // Finishing writes the PDF file, and the status is checked before the file is used.
  cairo_surface_finish(pdf);
  ASSERT_EQ(cairo_surface_status(pdf), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(pdf);
  cairo_surface_destroy(scan);

  const auto page = render_pdf_first_page(dir / "scan.pdf", 256);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->height, 256);
  // 256 * 595 / 842 ≈ 180.9.
  EXPECT_NEAR(page->width, 256 * page_w / page_h, 1);
  for (const auto& q : quarters) {
    // Samples each quarter's centre, far from the edges where neighbouring colours blend.
    const int x = static_cast<int>(q.x * page->width), y = static_cast<int>(q.y * page->height);
    std::uint32_t argb = 0;
    std::memcpy(&argb, page->data.data() + static_cast<std::size_t>(y) * page->stride + 4 * x, 4);
    SCOPED_TRACE(testing::Message() << "at " << x << "," << y);
    // Each channel may differ by 4 to allow for rendering and compression, and alpha must be fully
    // opaque.
    EXPECT_NEAR(static_cast<int>((argb >> 16) & 255), q.r, 4);
    EXPECT_NEAR(static_cast<int>((argb >> 8) & 255), q.g, 4);
    EXPECT_NEAR(static_cast<int>(argb & 255), q.b, 4);
    EXPECT_EQ(argb >> 24, 255u);
  }
}

// A named pipe with a picture's or a document's name is no file to read: reading it would
// wait for a writer forever, holding a worker and the shutdown that joins it.
TEST(Thumbnail, ANamedPipeIsNoPicture) {
  TestDir dir;
  ThumbnailService service(CacheFolders{});
  std::vector<ThumbKey> keys;
  for (const char* name : {"pipe.png", "pipe.jpg", "pipe.pdf", "pipe.epub"}) {
    // A FIFO exists without a writer; opening it for reading would wait for one.
    ASSERT_EQ(::mkfifo((dir / name).c_str(), 0600), 0);
    keys.push_back(ThumbKey::of_path_meta(dir / name, 1, 0));
    // Each pipe gets the category its name implies, so every decoder's way in is tried.
    service.request_file(keys.back(), category_for_path(dir / name), dir / name, Sharing::Desktop);
  }
  // settle gives up after about 4 seconds, so a worker stuck on a pipe would leave pending() above
  // zero.
  settle(service);
  EXPECT_EQ(service.pending(), 0u);
  for (const auto& key : keys) EXPECT_FALSE(service.request_file(key, 0, std::nullopt, Sharing::Desktop));
}

TEST(Thumbnail, KeysFollowPathTimeSizeAndContent) {
  const auto a = ThumbKey::of_path_meta("/a/b.png", 1000, 5);
  EXPECT_EQ(a, ThumbKey::of_path_meta("/a/b.png", 1000, 5));
  EXPECT_NE(a, ThumbKey::of_path_meta("/a/b.png", 1001, 5));
  EXPECT_NE(a, ThumbKey::of_path_meta("/a/b.png", 1000, 6));
  EXPECT_NE(a, ThumbKey::of_path_meta("/a/c.png", 1000, 5));
  std::array<std::uint8_t, 32> hash{};
  // Keys from the same hash differ when the size differs.
  EXPECT_NE(ThumbKey::of_content_hash(hash, 256), ThumbKey::of_content_hash(hash, 128));
  EXPECT_EQ(a.hex().size(), 64u);
  // The extension is matched whatever its case, and a name without an extension gets another
  // category.
  EXPECT_EQ(category_for_path("/x/Photo.JPG"), 0);
  EXPECT_EQ(category_for_path("/x/README"), 12);
}

TEST(Thumbnail, ServiceAnswersLaterFromItsWorkersAndItsCaches) {
  TestDir dir;
  write(dir / "pic.png", png_bytes(300, 300));
  write(dir / "broken.png", "broken");
  write(dir / "note.txt", "text");
  // The note carries a 64×32 PNG in its user.vemo.thumb attribute, and that published picture is
  // what the service must show for it.
  ASSERT_TRUE(vemo::os::set_xattr((dir / "note.txt").c_str(), "user.vemo.thumb", png_bytes(64, 32),
                                  vemo::os::SetMode::CreateOrReplace));
  const auto cache = dir / "cache";
  const auto key = ThumbKey::of_path_meta(dir / "pic.png", 1, 2);
  const auto note = ThumbKey::of_path_meta(dir / "note.txt", 1, 2);
  const auto broken = ThumbKey::of_path_meta(dir / "broken.png", 1, 2);
  // Only the private cache folder, with no shared folder.
  const CacheFolders folders{cache, std::nullopt};
  {
    ThumbnailService service(folders);
    EXPECT_FALSE(service.request_file(key, 0, dir / "pic.png", Sharing::Private));  // never at once
    EXPECT_FALSE(service.request_file(note, category_for_path(dir / "note.txt"), dir / "note.txt", Sharing::Private));
    EXPECT_FALSE(service.request_file(broken, 0, dir / "broken.png", Sharing::Private));
    settle(service);
    const auto thumb = service.request_file(key, 0, dir / "pic.png", Sharing::Private);
    ASSERT_TRUE(thumb);
    EXPECT_EQ((*thumb)->width, 256);
    // The answer is the published picture, 64 pixels wide.
    const auto published = service.request_file(note, 10, dir / "note.txt", Sharing::Private);
    ASSERT_TRUE(published);
    EXPECT_EQ((*published)->width, 64);
    // A failure is remembered, not tried again.
    EXPECT_FALSE(service.request_file(broken, 0, dir / "broken.png", Sharing::Private));
    EXPECT_EQ(service.pending(), 0u);
    // Six calls were made in this block, three first requests and three repeats, counted whether
    // or not they were answered.
    EXPECT_EQ(service.requests(), 6u);
  }
  // A request without a path reads no file: only the disk cache can answer it.
  ThumbnailService later(folders);
  // Time 99 gives a key that nothing was ever stored under.
  const auto unknown = ThumbKey::of_path_meta(dir / "pic.png", 99, 2);
  EXPECT_FALSE(later.request_file(unknown, 0, std::nullopt, Sharing::Private));
  // Even a key that is on disk is not answered at once; the disk read also waits for a worker.
  EXPECT_FALSE(later.request_file(key, 0, std::nullopt, Sharing::Private));
  settle(later);
  EXPECT_FALSE(later.request_file(unknown, 0, std::nullopt, Sharing::Private));
  // Answered from the disk entry the first service wrote, because no path was given.
  EXPECT_TRUE(later.request_file(key, 0, std::nullopt, Sharing::Private));
}

TEST(Thumbnail, ContentStoredElsewhereIsNeverReadButItsPublishedPictureIs) {
  TestDir dir;
  write(dir / "remote.png", png_bytes(300, 300));  // what a read would fetch
  write(dir / "published.png", png_bytes(300, 300));
  ASSERT_TRUE(vemo::os::set_xattr((dir / "published.png").c_str(), "user.vemo.thumb", png_bytes(64, 32),
                                  vemo::os::SetMode::CreateOrReplace));
  // With no cache folders, answers live only in this service's memory.
  ThumbnailService service(CacheFolders{std::nullopt, std::nullopt});
  const auto remote = ThumbKey::of_path_meta(dir / "remote.png", 1, 2);
  const auto published = ThumbKey::of_path_meta(dir / "published.png", 1, 2);
  // Content::Remote: the file's bytes must not be read.
  service.request_file(remote, 0, dir / "remote.png", Sharing::Private, Content::Remote);
  service.request_file(published, 0, dir / "published.png", Sharing::Private, Content::Remote);
  settle(service);
  // Still nothing after the workers finished, so the remote file was never read.
  EXPECT_FALSE(service.request_file(remote, 0, dir / "remote.png", Sharing::Private, Content::Remote));
  // Downloaded (its time and size unchanged), it is made from its content after all.
  service.request_file(remote, 0, dir / "remote.png", Sharing::Private);
  settle(service);
  EXPECT_TRUE(service.request_file(remote, 0, dir / "remote.png", Sharing::Private));
  const auto thumb = service.request_file(published, 0, dir / "published.png", Sharing::Private, Content::Remote);
  ASSERT_TRUE(thumb);
  // 64 wide is the attribute's picture, not the 300-pixel file scaled down to 256.
  EXPECT_EQ((*thumb)->width, 64);
}

}  // namespace
}  // namespace thumbnail

/*
 * Tests the thumbnail caches on disk: the program's own private folder and the desktop's shared
 * "thumbnails" folders under one cache home. Each test builds a Home, which is a picture with an
 * empty cache home beside it, and points a ThumbnailService at it through CacheFolders::under. It
 * then asks through Home::request, which calls request_file, waits with settle until pending()
 * reaches zero, and asks again for the finished answer. PNGs are written and read with libpng
 * directly, so the cache files look like another desktop program's files. The colours tell where
 * an answer came from: blue is made from the picture itself, and planted red comes from a cache
 * entry.
 */
#include <cairo.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csetjmp>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "platform/thumbnail/shared_thumbnails.hpp"
#include "platform/thumbnail/thumbnail_service.hpp"
#include "support/test_dir.hpp"

namespace thumbnail {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vemo::testing::TestDir;

using Rgb = std::array<int, 3>;
constexpr Rgb blue{20, 40, 220};
constexpr Rgb planted{230, 20, 20};
// The picture's modification time as TestDir sets it. The key gets this value times 1000, while
// shared entries carry it unchanged as Thumb::MTime text.
constexpr std::int64_t mtime = 1'700'000'000;
constexpr uid_t nobody = 65534;

// A picture of one colour as PNG bytes, written with libpng directly as another program of
// the desktop would write it, with text chunks.
std::string foreign_png(int width, int height, Rgb rgb, const std::map<std::string, std::string>& text) {
  std::string out;
  // One row holds three bytes per pixel and is reused for every row, because the picture has a
  // single colour.
  std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
  for (int x = 0; x < width; ++x)
    for (int c = 0; c < 3; ++c) row[static_cast<std::size_t>(3 * x + c)] = static_cast<png_byte>(rgb[c]);
  std::vector<png_text> chunks;
  for (const auto& [key, value] : text)
    chunks.push_back(png_text{PNG_TEXT_COMPRESSION_NONE, const_cast<char*>(key.c_str()),
                              const_cast<char*>(value.c_str()), value.size(), 0, nullptr, nullptr});
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by longjmp back to this point; the structs are freed and an empty string
  // is returned.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  // The write callback appends every byte libpng emits to out; no flush callback is given.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, std::size_t n) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(data), n);
      },
      nullptr);
  // Uses 8-bit RGB without interlacing, so each row is width*3 bytes, which matches row.
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // The text chunks are set before png_write_info, so they are written with the header ahead of
  // the picture data.
  png_set_text(png, info, chunks.data(), static_cast<int>(chunks.size()));
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) png_write_row(png, row.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

struct ReadPng {
  int width = 0;
  int height = 0;
  std::map<std::string, std::string> text;
};

// Reads a PNG with libpng as another program would; nothing when libpng refuses it.
std::optional<ReadPng> read_png(const std::string& bytes) {
  // Input tracks how far into bytes libpng has read.
  struct Input {
    const std::string* bytes;
    std::size_t at = 0;
  } input{&bytes};
  ReadPng out;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // Any libpng error, including the short read below, jumps back here and yields nothing.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return std::nullopt;
  }
  png_set_read_fn(png, &input, [](png_structp p, png_bytep data, std::size_t n) {
    auto* in = static_cast<Input*>(png_get_io_ptr(p));
    // When fewer than n bytes remain, png_error ends the read instead of copying past the end, so
    // a truncated file reads as nothing.
    if (in->bytes->size() - in->at < n) png_error(p, "short");
    std::memcpy(data, in->bytes->data() + in->at, n);
    in->at += n;
  });
  // PNG_TRANSFORM_IDENTITY decodes the whole picture unchanged, so damaged picture data fails here
  // as well as a damaged header.
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  out.width = static_cast<int>(png_get_image_width(png, info));
  out.height = static_cast<int>(png_get_image_height(png, info));
  png_textp texts = nullptr;
  const int count = png_get_text(png, info, &texts, nullptr);
  // A key that appears twice keeps its last text.
  for (int i = 0; i < count; ++i) out.text[texts[i].key] = texts[i].text;
  png_destroy_read_struct(&png, &info, nullptr);
  return out;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  // A missing file reads as an empty string.
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_file(const fs::path& p, const std::string& bytes, mode_t mode = 0600) {
  // The temporary stream closes at the end of this statement, so the bytes are on disk before
  // chmod sets the exact mode, whatever the umask is.
  std::ofstream(p, std::ios::binary) << bytes;
  ::chmod(p.c_str(), mode);
}

// Makes the folder and its missing parents private, as a careful program would.
void make_folder(const fs::path& p, mode_t mode = 0700) {
  // Missing parents are made first, each with mode 0700, and only p gets mode. mkdir's mode is
  // narrowed by the umask, so chmod then sets it exactly.
  if (!fs::exists(p.parent_path())) make_folder(p.parent_path());
  ::mkdir(p.c_str(), 0700);
  ::chmod(p.c_str(), mode);
}

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 07777;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code error;
  // The error_code form turns a missing folder into an empty list instead of an exception; sorting
  // makes listings comparable whatever order the directory gives.
  for (const auto& e : fs::directory_iterator(folder, error)) out.push_back(e.path().filename().native());
  std::sort(out.begin(), out.end());
  return out;
}

void settle(const ThumbnailService& service) {
  // Polls every 10 ms for at most 400 rounds, about 4 seconds, and returns either way; work still
  // pending after that shows up as a miss.
  for (int i = 0; i < 400 && service.pending() > 0; ++i) std::this_thread::sleep_for(10ms);
}

Rgb centre(const Pixels& p) {
  // Byte offset of the middle pixel: row height/2 times stride, plus 4 bytes per pixel across; for
  // a 256×256 thumbnail that is row 128, column 128.
  const std::uint8_t* px = p.data.data() + static_cast<std::size_t>(p.height / 2) * p.stride + 4 * (p.width / 2);
  std::uint32_t argb = 0;
  // The pixel is read as one native-endian 32-bit word with red in bits 16–23, green in bits 8–15
  // and blue in bits 0–7; alpha is dropped.
  std::memcpy(&argb, px, 4);
  return {static_cast<int>((argb >> 16) & 255), static_cast<int>((argb >> 8) & 255), static_cast<int>(argb & 255)};
}

// A user's picture (blue, 300 × 300, a fixed modification time) and a cache home beside it.
struct Home {
  TestDir dir;
  fs::path picture = dir / "good.png";
  fs::path cache = dir / "cache";
  ThumbKey key = ThumbKey::of_path_meta(picture, mtime * 1000, 0);
  std::string uri = *file_uri(picture);
  // The shared cache's file name for this picture's URI, used both to plant entries and to find
  // them.
  std::string shared_name = shared_thumbnail_name(uri);

  Home() {
    dir.add(vemo::testing::Item{.name = "good.png", .content = foreign_png(300, 300, blue, {}), .mtime = mtime});
  }
  // A 100×100 entry whose URI and time text match the picture, so the shared cache would count it
  // as current.
  std::string current_shared(Rgb rgb) const {
    return foreign_png(100, 100, rgb, {{"Thumb::URI", uri}, {"Thumb::MTime", std::to_string(mtime)}});
  }
  // Asks until the service has answered; the thumbnail's colour or nothing. Without the
  // picture's path only the caches can answer.
  enum class Path { Given, Withheld };
  std::optional<Rgb> request(ThumbnailService& service, Sharing sharing, Path given = Path::Given) const {
    const auto path = given == Path::Given ? std::optional(picture) : std::nullopt;
    // The first call only starts the work and its answer is dropped; the second call, made after
    // settle, returns what was made or found.
    service.request_file(key, 0, path, sharing);
    settle(service);
    const auto thumb = service.request_file(key, 0, path, sharing);
    if (!thumb) return std::nullopt;
    return centre(**thumb);
  }
};

TEST(ThumbnailCache, NamesFollowTheFileUri) {
  EXPECT_EQ(shared_thumbnail_name("file:///home/jens/photos/me.png"), "c6ee772d9e49320e97ec29a7eb5b1697.png");
  // Space, non-ASCII bytes, '#', '?' and '%' are percent-encoded in upper-case hex: "a b" becomes
  // "a%20b", and the two UTF-8 bytes of ü become %C3%BC.
  EXPECT_EQ(file_uri("/home/a b/\xc3\xbc#?%.png"), "file:///home/a%20b/%C3%BC%23%3F%25.png");
  EXPECT_FALSE(file_uri("relative/name.png"));
}

// Another user who reaches a cache folder could read what it holds or plant pictures in it.
// Such a folder is never read or written: the thumbnail is made from the file and kept in
// memory.
TEST(ThumbnailCache, FoldersOthersCanReachAreRefusedAndWhatWasPlantedIsNeverShown) {
  // spoil runs after both baits are written, so the folder already holds valid-looking entries
  // when it becomes reachable by others.
  struct Case {
    const char* name;
    const char* folder;  // relative to the cache home; holds the planted picture
    std::function<void(const fs::path& folder)> spoil;
  };
  const std::vector<Case> cases = {
      {"own folder made 0777 first", "vemo-file-explorer-thumbnails", [](const fs::path& f) { ::chmod(f.c_str(), 0777); }},
      {"own folder owned by another user", "vemo-file-explorer-thumbnails",
       [](const fs::path& f) { ASSERT_EQ(::chown(f.c_str(), nobody, nobody), 0); }},
      {"own folder readable by the group", "vemo-file-explorer-thumbnails", [](const fs::path& f) { ::chmod(f.c_str(), 0750); }},
      {"own folder a link to a private folder", "vemo-file-explorer-thumbnails",
       [](const fs::path& f) {
         // The folder moves to "elsewhere", which stays 0700 and owned by the user, and a symlink
         // takes its name; the link alone must make the service refuse it.
         fs::rename(f, f.parent_path() / "elsewhere");
         fs::create_symlink(f.parent_path() / "elsewhere", f);
       }},
      {"shared folder made 0777 first", "thumbnails/large", [](const fs::path& f) { ::chmod(f.c_str(), 0777); }},
      {"shared folder owned by another user", "thumbnails/large",
       [](const fs::path& f) { ASSERT_EQ(::chown(f.c_str(), nobody, nobody), 0); }},
      {"shared root owned by another user", "thumbnails/large",
       [](const fs::path& f) { ASSERT_EQ(::chown(f.parent_path().c_str(), nobody, nobody), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Home home;
    const fs::path folder = home.cache / c.folder;
    make_folder(folder);
    // A picture that would be a valid cache entry for good.png in either cache.
    const std::string bait = home.current_shared(planted);
    // The bait is planted under both naming schemes, the key's hex name and the shared name, so
    // whichever scheme a folder uses, an entry is waiting there.
    write_file(folder / (home.key.hex() + ".png"), bait);
    write_file(folder / home.shared_name, bait);
    c.spoil(folder);
    // Listed before the service runs, so the test can prove afterwards that nothing was added or
    // removed.
    const auto before = names_in(folder);

    ThumbnailService service(CacheFolders::under(home.cache));
    // Blue proves the thumbnail was made from the picture and not taken from the red bait.
    EXPECT_EQ(home.request(service, Sharing::Desktop), blue);
    EXPECT_EQ(names_in(folder), before);  // nothing written there
    EXPECT_EQ(read_file(folder / home.shared_name), bait);
    // Without a path only the caches could answer: the refused one is not asked.
    if (std::string(c.folder).starts_with("vemo")) {
      ThumbnailService later(CacheFolders::under(home.cache));
      EXPECT_FALSE(home.request(later, Sharing::Private, Home::Path::Withheld));
    }
  }
}

TEST(ThumbnailCache, FoldersAndFilesArePrivateAndFilesArePublishedWhole) {
  Home home;
  const fs::path cache = home.dir / "new home/.cache";  // nothing of it exists yet
  const fs::path other = home.dir / "other.png";
  write_file(other, foreign_png(40, 30, blue, {}), 0644);
  {
    const mode_t umask = ::umask(0);  // a umask that would let others in changes nothing
    ThumbnailService service(CacheFolders::under(cache));
    EXPECT_EQ(home.request(service, Sharing::Desktop), blue);
    // A key for other.png with time 5 and size 5, separate from the Home picture's key.
    const auto private_key = ThumbKey::of_path_meta(other, 5, 5);
    service.request_file(private_key, 0, other, Sharing::Private);
    settle(service);
    ::umask(umask);
    // Every folder the service created, from the missing "new home" down, must be 0700 even under
    // a zero umask.
    for (const auto& folder : {home.dir / "new home", cache, cache / "vemo-file-explorer-thumbnails",
                               cache / "thumbnails", cache / "thumbnails/large"}) {
      SCOPED_TRACE(folder);
      EXPECT_EQ(mode_of(folder), 0700u);
    }
    // The Desktop request wrote only the shared large entry, and the Private request wrote only
    // the private entry named by its key.
    EXPECT_EQ(names_in(cache / "thumbnails/large"), std::vector<std::string>{home.shared_name});
    EXPECT_EQ(names_in(cache / "vemo-file-explorer-thumbnails"), std::vector<std::string>{private_key.hex() + ".png"});
    EXPECT_EQ(mode_of(cache / "thumbnails/large" / home.shared_name), 0600u);
    EXPECT_EQ(mode_of(cache / "vemo-file-explorer-thumbnails" / (private_key.hex() + ".png")), 0600u);
  }
  // A file cut short (a crash while writing) or a picture larger than any thumbnail is a miss.
  const fs::path own = cache / "vemo-file-explorer-thumbnails";
  // Both damaged texts are built before the loop writes anything: the first 60 bytes of the real
  // entry, then a 2000×4 picture that overwrites it on the second pass.
  for (const std::string& damaged : {read_file(own / (ThumbKey::of_path_meta(other, 5, 5).hex() + ".png")).substr(0, 60),
                                     foreign_png(2000, 4, planted, {})}) {
    const auto key = ThumbKey::of_path_meta(other, 5, 5);
    write_file(own / (key.hex() + ".png"), damaged);
    // A fresh service given no path can answer only from the damaged file, so a miss shows that
    // the file was rejected and not served.
    ThumbnailService later(CacheFolders::under(cache));
    later.request_file(key, 0, std::nullopt, Sharing::Private);
    settle(later);
    EXPECT_FALSE(later.request_file(key, 0, std::nullopt, Sharing::Private));
  }
}

// The desktop's shared cache: a thumbnail counts only for its file's URI and its current
// modification time; one that does not is made again and replaced.
TEST(ThumbnailCache, SharedThumbnailsAreReusedOnlyWhileCurrent) {
  struct Case {
    const char* name;
    const char* folder;
    // Builds the planted entry's bytes; reused says whether that entry must be served instead of a
    // new thumbnail.
    std::function<std::string(const Home&)> thumbnail;
    bool reused;
  };
  const std::vector<Case> cases = {
      {"current, large", "large", [](const Home& h) { return h.current_shared(planted); }, true},
      {"current, normal only", "normal", [](const Home& h) { return h.current_shared(planted); }, true},
      {"stale time", "large",
       [](const Home& h) {
         // One second older than the picture.
         return foreign_png(100, 100, planted, {{"Thumb::URI", h.uri}, {"Thumb::MTime", std::to_string(mtime - 1)}});
       },
       false},
      {"time not a number", "large",
       [](const Home& h) {
         // The trailing "x" makes the time text no number, although its digits match.
         return foreign_png(100, 100, planted, {{"Thumb::URI", h.uri}, {"Thumb::MTime", std::to_string(mtime) + "x"}});
       },
       false},
      {"another file's URI", "large",
       [](const Home& h) {
         return foreign_png(100, 100, planted, {{"Thumb::URI", h.uri + "x"}, {"Thumb::MTime", std::to_string(mtime)}});
       },
       false},
      {"no time", "large", [](const Home& h) { return foreign_png(100, 100, planted, {{"Thumb::URI", h.uri}}); }, false},
      {"cut short", "large", [](const Home& h) { return h.current_shared(planted).substr(0, 120); }, false},
      {"larger than any thumbnail", "large",
       [](const Home& h) {
         // The text marks it current, so only its size can get it refused.
         return foreign_png(3000, 2, planted, {{"Thumb::URI", h.uri}, {"Thumb::MTime", std::to_string(mtime)}});
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Home home;
    const fs::path folder = home.cache / "thumbnails" / c.folder;
    make_folder(folder);
    const fs::path file = folder / home.shared_name;
    write_file(file, c.thumbnail(home));

    ThumbnailService service(CacheFolders::under(home.cache));
    // Reused entries show red; every other case makes blue from the picture.
    EXPECT_EQ(home.request(service, Sharing::Desktop), c.reused ? planted : blue);
    const fs::path large = home.cache / "thumbnails/large" / home.shared_name;
    if (c.reused) {
      // An entry reused from normal leaves large empty, so a reused entry is neither copied nor
      // made again.
      EXPECT_EQ(std::string(c.folder) == "large", fs::exists(large));  // nothing made, nothing written
    } else {
      // Otherwise the service wrote a new large entry in place of the planted one, and its text
      // must name the current URI and time.
      auto written = read_png(read_file(large));
      ASSERT_TRUE(written);
      EXPECT_EQ(written->text.at("Thumb::URI"), home.uri);
      EXPECT_EQ(written->text.at("Thumb::MTime"), std::to_string(mtime));
    }
  }
}

TEST(ThumbnailCache, OursServeOtherProgramsAndWorkspaceFilesStayPrivate) {
  Home home;
  ThumbnailService service(CacheFolders::under(home.cache));
  EXPECT_EQ(home.request(service, Sharing::Desktop), blue);
  const fs::path large = home.cache / "thumbnails/large" / home.shared_name;
  auto written = read_png(read_file(large));
  ASSERT_TRUE(written);
  // The 300×300 picture becomes a 256×256 shared entry.
  EXPECT_EQ(written->width, 256);
  EXPECT_EQ(written->height, 256);
  EXPECT_EQ(written->text.at("Thumb::URI"), "file://" + home.picture.native());
  EXPECT_EQ(written->text.at("Thumb::MTime"), std::to_string(mtime));
  EXPECT_EQ(written->text.at("Thumb::Size"), std::to_string(fs::file_size(home.picture)));
  // A Desktop request leaves the private folder empty.
  EXPECT_TRUE(names_in(home.cache / "vemo-file-explorer-thumbnails").empty());

  // A workspace file is known by its key only.
  const fs::path workspace_file = home.dir / "shared.png";
  write_file(workspace_file, foreign_png(50, 50, blue, {}));
  const auto key = ThumbKey::of_path_meta(workspace_file, 1, 1);
  service.request_file(key, 0, workspace_file, Sharing::Private);
  settle(service);
  EXPECT_TRUE(service.request_file(key, 0, workspace_file, Sharing::Private));
  EXPECT_EQ(names_in(home.cache / "thumbnails/large"), std::vector<std::string>{home.shared_name});
  EXPECT_EQ(names_in(home.cache / "vemo-file-explorer-thumbnails"), std::vector<std::string>{key.hex() + ".png"});

  // Pictures inside the caches get no cached thumbnails: each would add a file to the folder
  // being shown.
  const auto cached_key = ThumbKey::of_path_meta(large, 1, 1);
  service.request_file(cached_key, 0, large, Sharing::Desktop);
  settle(service);
  // It is still answered, yet neither folder grows: each keeps its single entry.
  EXPECT_TRUE(service.request_file(cached_key, 0, large, Sharing::Desktop));
  EXPECT_EQ(names_in(home.cache / "thumbnails/large").size(), 1u);
  EXPECT_EQ(names_in(home.cache / "vemo-file-explorer-thumbnails").size(), 1u);
}

}  // namespace
}  // namespace thumbnail

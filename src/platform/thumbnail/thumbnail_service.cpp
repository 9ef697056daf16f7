#include "platform/thumbnail/thumbnail_service.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <cairo.h>
#include <fcntl.h>
#include <glib.h>
#include <poppler.h>
#include <sodium.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/os/file_ops.hpp"
#include "platform/os/xattr.hpp"
#include "platform/thumbnail/cache_folder.hpp"
#include "platform/thumbnail/png_text.hpp"
#include "platform/thumbnail/shared_thumbnails.hpp"
#include "platform/ui/icons.hpp"

namespace thumbnail {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t max_file_bytes = 64 * 1024 * 1024;  // larger pictures are not decoded
constexpr std::size_t max_cover_bytes = 16 * 1024 * 1024;
// A small file can claim an enormous picture; more pixels than this are not decoded.
constexpr std::uint64_t max_pixels = 64ull * 1024 * 1024;

// The size a PNG claims in its header, before anything is decoded.
std::optional<std::pair<std::uint32_t, std::uint32_t>> png_dimensions(const std::string& bytes) {
  static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (bytes.size() < 24 || std::memcmp(bytes.data(), signature, 8) != 0 || bytes.compare(12, 4, "IHDR") != 0)
    return std::nullopt;
  const auto be32 = [&](std::size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
  };
  return std::make_pair(be32(16), be32(20));
}

std::string lower_extension(const fs::path& path) {
  std::string ext = path.extension().native();
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext;
}

// Opens a file to read its content, following links as the listing does. Anything but a
// regular file is refused before a read could wait on it forever (a named pipe called
// "picture.png" would otherwise hold a worker, and the shutdown that joins it).
std::optional<vemo::os::Fd> open_regular(const fs::path& path) {
  vemo::os::Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid()) return std::nullopt;
  const auto st = vemo::os::status_of_fd(fd.get());
  if (!st || !S_ISREG(st->st_mode)) return std::nullopt;
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return std::nullopt;
  return fd;
}

std::optional<std::string> read_bounded(const fs::path& path, std::size_t limit) {
  const auto fd = open_regular(path);
  if (!fd) return std::nullopt;
  return vemo::os::read_at_most(fd->get(), limit);
}

// Copies a cairo surface scaled down to fit `size_px` (never up).
std::optional<Pixels> fit(cairo_surface_t* source, unsigned size_px) {
  if (cairo_surface_status(source) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  const int w = cairo_image_surface_get_width(source), h = cairo_image_surface_get_height(source);
  if (w <= 0 || h <= 0) return std::nullopt;
  const double scale = std::min(1.0, static_cast<double>(size_px) / std::max(w, h));
  const int tw = std::max(1, static_cast<int>(w * scale)), th = std::max(1, static_cast<int>(h * scale));
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, tw, th);
  cairo_t* cr = cairo_create(target);
  cairo_scale(cr, static_cast<double>(tw) / w, static_cast<double>(th) / h);
  cairo_set_source_surface(cr, source, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(target);
  Pixels out;
  out.width = tw;
  out.height = th;
  out.stride = cairo_image_surface_get_stride(target);
  const auto* data = cairo_image_surface_get_data(target);
  out.data.assign(data, data + static_cast<std::size_t>(out.stride) * static_cast<std::size_t>(th));
  cairo_surface_destroy(target);
  return out;
}

struct Reader {
  const std::string* bytes;
  std::size_t at = 0;
};

cairo_status_t read_chunk(void* closure, unsigned char* data, unsigned int length) {
  auto* r = static_cast<Reader*>(closure);
  if (r->bytes->size() - r->at < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, r->bytes->data() + r->at, length);
  r->at += length;
  return CAIRO_STATUS_SUCCESS;
}

// A thumbnail read back from a cache folder: anyone who could write there may have made it.
std::optional<Pixels> decode_cached(const std::string& bytes, unsigned size_px) {
  const auto dims = png_dimensions(bytes);
  if (!dims || dims->first > ThumbnailService::max_cached_side || dims->second > ThumbnailService::max_cached_side)
    return std::nullopt;
  return decode_png(bytes, size_px);
}

}  // namespace

std::uint8_t category_for_path(const fs::path& path) {
  return static_cast<std::uint8_t>(vemo_ui::icons::category_for_name(path.filename().native()));
}

ThumbKey ThumbKey::of_path_meta(const fs::path& path, std::uint64_t modified_ms, std::uint64_t size) {
  ThumbKey key;
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  const std::string& raw = path.native();
  crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(raw.data()), raw.size() + 1);  // with NUL
  unsigned char meta[16];
  for (int i = 0; i < 8; ++i) {
    meta[i] = static_cast<unsigned char>(modified_ms >> (8 * i));
    meta[8 + i] = static_cast<unsigned char>(size >> (8 * i));
  }
  crypto_hash_sha256_update(&state, meta, sizeof meta);
  crypto_hash_sha256_final(&state, key.digest.data());
  return key;
}

ThumbKey ThumbKey::of_content_hash(const std::array<std::uint8_t, 32>& hash, unsigned size_px) {
  ThumbKey key;
  unsigned char input[36];
  std::memcpy(input, hash.data(), 32);
  for (int i = 0; i < 4; ++i) input[32 + i] = static_cast<unsigned char>(size_px >> (8 * i));
  crypto_hash_sha256(key.digest.data(), input, sizeof input);
  return key;
}

std::string ThumbKey::hex() const {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (auto b : digest) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::optional<Pixels> decode_png(const std::string& bytes, unsigned size_px) {
  const auto dims = png_dimensions(bytes);
  if (!dims || std::uint64_t{dims->first} * dims->second > max_pixels) return std::nullopt;
  Reader reader{&bytes};
  cairo_surface_t* s = cairo_image_surface_create_from_png_stream(read_chunk, &reader);
  auto out = fit(s, size_px);
  cairo_surface_destroy(s);
  return out;
}

std::optional<Pixels> decode_jpeg(const std::string& bytes, unsigned size_px) {
  tjhandle tj = tjInitDecompress();
  if (tj == nullptr) return std::nullopt;
  int w = 0, h = 0, subsampling = 0, colorspace = 0;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto length = static_cast<unsigned long>(bytes.size());
  if (tjDecompressHeader3(tj, data, length, &w, &h, &subsampling, &colorspace) != 0 || w <= 0 || h <= 0) {
    tjDestroy(tj);
    return std::nullopt;
  }
  if (static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) > 64 * max_pixels) {  // too large even at 1/8
    tjDestroy(tj);
    return std::nullopt;
  }
  // The smallest scaling the decoder offers that still covers the thumbnail.
  int count = 0;
  const tjscalingfactor* factors = tjGetScalingFactors(&count);
  int sw = w, sh = h;
  for (int i = 0; i < count; ++i) {
    const int fw = TJSCALED(w, factors[i]), fh = TJSCALED(h, factors[i]);
    if (std::max(fw, fh) >= static_cast<int>(size_px) && fw * fh < sw * sh) sw = fw, sh = fh;
  }
  if (static_cast<std::uint64_t>(sw) * static_cast<std::uint64_t>(sh) > max_pixels) {
    tjDestroy(tj);
    return std::nullopt;
  }
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, sw, sh);
  cairo_surface_flush(s);
  const int stride = cairo_image_surface_get_stride(s);
  const int ok = tjDecompress2(tj, data, length, cairo_image_surface_get_data(s), sw, stride, sh, TJPF_BGRX, 0);
  tjDestroy(tj);
  cairo_surface_mark_dirty(s);
  std::optional<Pixels> out;
  if (ok == 0) out = fit(s, size_px);
  cairo_surface_destroy(s);
  return out;
}

// Poppler sets up its global state (font configuration among it) with the first open
// document and tears it down again with the last one: every thumbnail made on its own would
// pay for the whole set-up, many times the cost of the page. A small document kept open for
// the life of the process keeps that state.
void keep_pdf_state() {
  static PopplerDocument* const keeper = [] {
    static const char pdf[] =
        "%PDF-1.1\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
        "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
        "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 3 3]>>endobj\n"
        "trailer<</Root 1 0 R>>\n%%EOF\n";
    GBytes* bytes = g_bytes_new_static(pdf, sizeof pdf - 1);
    PopplerDocument* doc = poppler_document_new_from_bytes(bytes, nullptr, nullptr);
    g_bytes_unref(bytes);
    return doc;
  }();
  (void)keeper;
}

std::optional<Pixels> render_pdf_first_page(const fs::path& path, unsigned size_px) {
  keep_pdf_state();
  auto fd = open_regular(path);
  if (!fd) return std::nullopt;
  PopplerDocument* doc = poppler_document_new_from_fd(fd->release(), nullptr, nullptr);  // takes the descriptor
  if (doc == nullptr) return std::nullopt;
  std::optional<Pixels> out;
  if (PopplerPage* page = poppler_document_get_page(doc, 0)) {
    double w = 0, h = 0;
    poppler_page_get_size(page, &w, &h);
    if (w > 0 && h > 0) {
      const double scale = static_cast<double>(size_px) / std::max(w, h);
      cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, static_cast<int>(w * scale)),
                                                      std::max(1, static_cast<int>(h * scale)));
      cairo_t* cr = cairo_create(s);
      cairo_set_source_rgb(cr, 1, 1, 1);  // pages are paper
      cairo_paint(cr);
      cairo_scale(cr, scale, scale);
      poppler_page_render(page, cr);
      cairo_destroy(cr);
      out = fit(s, size_px);
      cairo_surface_destroy(s);
    }
    g_object_unref(page);
  }
  g_object_unref(doc);
  return out;
}

std::optional<Pixels> epub_cover(const fs::path& path, unsigned size_px) {
  // The first picture whose name says "cover", else the first picture at all.
  const auto find = [&](bool cover_only) -> std::optional<std::pair<std::string, std::string>> {
    const auto fd = open_regular(path);
    if (!fd) return std::nullopt;
    archive* a = archive_read_new();
    archive_read_support_format_zip(a);
    std::optional<std::pair<std::string, std::string>> found;
    if (archive_read_open_fd(a, fd->get(), 65536) == ARCHIVE_OK) {
      archive_entry* entry = nullptr;
      while (!found && archive_read_next_header(a, &entry) == ARCHIVE_OK) {
        std::string name = archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "";
        std::string lower = name;
        for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        const std::string ext = lower_extension(lower);
        if (ext != ".jpg" && ext != ".jpeg" && ext != ".png") continue;
        if (cover_only && lower.find("cover") == std::string::npos) continue;
        if (archive_entry_size_is_set(entry) && static_cast<std::size_t>(archive_entry_size(entry)) > max_cover_bytes)
          continue;
        std::string bytes;
        char buffer[65536];
        la_ssize_t n = 0;
        while ((n = archive_read_data(a, buffer, sizeof buffer)) > 0 && bytes.size() <= max_cover_bytes)
          bytes.append(buffer, static_cast<std::size_t>(n));
        if (n < 0 || bytes.size() > max_cover_bytes) continue;
        found = std::make_pair(ext, std::move(bytes));
      }
    }
    archive_read_free(a);
    return found;
  };
  auto image = find(true);
  if (!image) image = find(false);
  if (!image) return std::nullopt;
  return image->first == ".png" ? decode_png(image->second, size_px) : decode_jpeg(image->second, size_px);
}

CacheFolders CacheFolders::under(const fs::path& cache_home) {
  return {cache_home / "vemo-file-explorer-thumbnails", cache_home / "thumbnails"};
}

// The cache folders as opened by the first job. A folder that is absent here was refused or
// could not be made: it is not used at all.
struct ThumbnailService::Disk {
  std::optional<CacheFolder> own;
  std::optional<CacheFolder> shared;        // the shared folder for our size: read and written
  std::optional<CacheFolder> shared_other;  // the other size: read when up to date, never written
  std::vector<fs::path> roots;              // where thumbnails of files are never kept

  bool holds(const fs::path& path) const {
    for (const auto& root : roots) {
      const auto relative = path.lexically_normal().lexically_relative(root);
      if (!relative.empty() && *relative.begin() != "..") return true;
    }
    return false;
  }
};

ThumbnailService::ThumbnailService(CacheFolders folders, unsigned workers, unsigned size_px)
    : m_folders(std::move(folders)), m_size(size_px) {
  if (sodium_init() < 0) workers = 0;  // no keys without the hash: nothing is made
  for (unsigned i = 0; i < workers; ++i) m_threads.emplace_back([this] { work(); });
}

ThumbnailService::~ThumbnailService() {
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_wake.notify_all();
  for (auto& t : m_threads) t.join();
}

std::optional<Thumb> ThumbnailService::request_file(const ThumbKey& key, std::uint8_t category,
                                                    const std::optional<fs::path>& path, Sharing sharing,
                                                    Content content) {
  const std::string id = key.hex();
  std::lock_guard lock(m_mutex);
  ++m_requests;
  if (auto it = m_ready.find(id); it != m_ready.end()) return it->second;
  // What could not be made without the content is tried again once the content is here.
  const std::string state_id = content == Content::Remote ? id + ":remote" : id;
  if (m_states.contains(state_id)) return std::nullopt;
  m_states[state_id] = State::Queued;
  m_queue.push_front(Job{key, category, path, sharing, content});
  m_wake.notify_one();
  return std::nullopt;
}

std::uint64_t ThumbnailService::requests() const {
  std::lock_guard lock(m_mutex);
  return m_requests;
}

std::uint64_t ThumbnailService::generation() const {
  std::lock_guard lock(m_mutex);
  return m_generation;
}

std::size_t ThumbnailService::pending() const {
  std::lock_guard lock(m_mutex);
  return m_queue.size() + m_running;
}

void ThumbnailService::work() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(m_mutex);
      m_wake.wait(lock, [&] { return m_stop || !m_queue.empty(); });
      if (m_stop) return;
      job = std::move(m_queue.front());
      m_queue.pop_front();
      ++m_running;
    }
    auto made = make(job);
    std::lock_guard lock(m_mutex);
    --m_running;
    const std::string id = job.key.hex();
    const std::string state_id = job.content == Content::Remote ? id + ":remote" : id;
    if (made) {
      m_ready[id] = std::make_shared<const Pixels>(std::move(*made));
      m_states.erase(state_id);
      ++m_generation;
    } else {
      m_states[state_id] = State::Failed;
    }
  }
}

const ThumbnailService::Disk& ThumbnailService::disk() {
  std::call_once(m_disk_opened, [this] {
    auto disk = std::make_unique<Disk>();
    const auto refused = [](const CacheFolderError& e) {
      spdlog::warn("thumbnail cache folder neither read nor written: {}", e.text);
    };
    if (m_folders.own) {
      disk->roots.push_back(m_folders.own->lexically_normal());
      auto own = CacheFolder::open(*m_folders.own, Missing::Create);
      if (own) disk->own = std::move(*own);
      else refused(own.error());
    }
    const auto size_folder = shared_size_folder(m_size);
    if (m_folders.shared && size_folder) {
      disk->roots.push_back(m_folders.shared->lexically_normal());
      auto root = CacheFolder::open(*m_folders.shared, Missing::Create);
      if (root) {
        auto ours = root->child(*size_folder, Missing::Create);
        if (ours) disk->shared = std::move(*ours);
        else refused(ours.error());
        auto other = root->child(*size_folder == "large" ? "normal" : "large", Missing::Absent);
        if (other) disk->shared_other = std::move(*other);
        else if (other.error().kind != CacheFolderError::Kind::Absent) refused(other.error());
      } else {
        refused(root.error());
      }
    }
    m_disk = std::move(disk);
  });
  return *m_disk;
}

std::optional<Pixels> ThumbnailService::make(const Job& job) {
  const Disk& disk = this->disk();
  // Thumbnails of cached thumbnails would add files to the folder being shown, each of which
  // would then get a thumbnail of its own.
  const bool cacheable = !job.path || !disk.holds(*job.path);

  // The shared cache knows a file by its URI and holds a thumbnail valid for one modification
  // time. The time is read before the file itself: a change after that point leaves a stale
  // thumbnail, never a current-looking one of older content.
  struct Shared {
    std::string uri;
    std::string name;
    struct stat st;
  };
  std::optional<Shared> shared;
  if (cacheable && job.sharing == Sharing::Desktop && job.path && (disk.shared || disk.shared_other)) {
    struct stat st {};
    if (const auto uri = file_uri(*job.path); uri && ::stat(job.path->c_str(), &st) == 0 && S_ISREG(st.st_mode))
      shared = Shared{*uri, shared_thumbnail_name(*uri), st};
  }
  if (shared)
    for (const auto* folder : {&disk.shared, &disk.shared_other})
      if (*folder)
        if (auto bytes = (*folder)->read(shared->name, max_cached_bytes))
          if (is_current_thumbnail(*bytes, shared->uri, shared->st.st_mtim.tv_sec))
            if (auto pixels = decode_cached(*bytes, m_size)) return pixels;

  const std::string own_name = job.key.hex() + ".png";
  if (cacheable && disk.own)
    if (auto bytes = disk.own->read(own_name, max_cached_bytes))
      if (auto pixels = decode_cached(*bytes, m_size)) return pixels;

  if (!job.path) return std::nullopt;
  auto made = make_from_file(job);
  if (!made || !cacheable) return made;
  // A thumbnail that cannot be kept is made again next time.
  if (shared && disk.shared) {
    if (auto png = encode_shared_thumbnail(*made, shared->uri, shared->st.st_mtim.tv_sec,
                                           static_cast<std::uint64_t>(shared->st.st_size)))
      (void)disk.shared->write(shared->name, *png);
  } else if (disk.own) {
    if (auto png = encode_png(*made, {})) (void)disk.own->write(own_name, *png);
  }
  return made;
}

std::optional<Pixels> ThumbnailService::make_from_file(const Job& job) const {
  std::optional<Pixels> made;
  std::string attribute;
  if (vemo::os::get_xattr(job.path->c_str(), "user.vemo.thumb", max_attribute_bytes, attribute))
    made = decode_png(attribute, m_size);
  if (job.content == Content::Remote) return made;
  const std::string ext = lower_extension(*job.path);
  using vemo_ui::icons::FileCategory;
  if (!made && job.category == static_cast<std::uint8_t>(FileCategory::Image)) {
    if (ext == ".png" || ext == ".jpg" || ext == ".jpeg")
      if (auto bytes = read_bounded(*job.path, max_file_bytes))
        made = ext == ".png" ? decode_png(*bytes, m_size) : decode_jpeg(*bytes, m_size);
  } else if (!made && job.category == static_cast<std::uint8_t>(FileCategory::Pdf)) {
    made = render_pdf_first_page(*job.path, m_size);
  } else if (!made && ext == ".epub") {
    made = epub_cover(*job.path, m_size);
  }
  return made;
}

}  // namespace thumbnail

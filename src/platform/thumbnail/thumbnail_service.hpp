#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace thumbnail {

// The display category of a path by its name (0 … 12; 12 is "other"). Reads nothing.
std::uint8_t category_for_path(const std::filesystem::path& path);

// What a thumbnail is cached under: the content's hash, or the path with its modification time
// and size, so that a changed file gets a new thumbnail.
struct ThumbKey {
  std::array<std::uint8_t, 32> digest{};

  static ThumbKey of_path_meta(const std::filesystem::path& path, std::uint64_t modified_ms, std::uint64_t size);
  static ThumbKey of_content_hash(const std::array<std::uint8_t, 32>& hash, unsigned size_px);
  std::string hex() const;
  bool operator==(const ThumbKey&) const = default;
};

// A decoded thumbnail: premultiplied native-endian ARGB32, `stride` bytes a row.
struct Pixels {
  int width = 0;
  int height = 0;
  int stride = 0;
  std::vector<std::uint8_t> data;
};
using Thumb = std::shared_ptr<const Pixels>;

// Where thumbnails are kept on disk. Both are optional: without either the service keeps
// thumbnails in memory only.
struct CacheFolders {
  // The service's own private cache, thumbnails by key.
  std::optional<std::filesystem::path> own;
  // The desktop's shared thumbnail cache (holding "normal" and "large"), for local files
  // outside the workspace.
  std::optional<std::filesystem::path> shared;

  // Both in the user's cache folder (`$XDG_CACHE_HOME`, else `~/.cache`).
  static CacheFolders under(const std::filesystem::path& cache_home);
};

// Which disk caches a file's thumbnail may live in.
enum class Sharing {
  // The service's own cache only. For workspace content: it may not be on this device, and
  // its key may be a content hash that says nothing to other programs.
  Private,
  // For a local file outside the workspace: the desktop's shared cache, read when its
  // thumbnail is up to date and written when one is made; the own cache stands in where the
  // shared one cannot be used.
  Desktop,
};

// Whether a file's own data is on this device.
enum class Content {
  Local,
  // Stored elsewhere by the collaboration service: only its published thumbnail is read.
  Remote,
};

// Thumbnails made on worker threads of its own and kept in memory and in the cache folders.
// Pictures (PNG, JPEG), the first page of PDF documents, EPUB covers, and the picture the
// collaboration service publishes in `user.vemo.thumb` are understood.
//
// `request_file` never blocks: it answers a finished thumbnail, or nothing while the work is
// queued, running, or failed (a failure is remembered and not tried again). Without a path
// the request can only be answered from the caches: no file is read.
//
// The cache folders are opened by the first job and checked before any use (see CacheFolder):
// a folder that is not this user's private folder is refused for the life of the service,
// with one warning in the log, and never read or written. Cached files are untrusted input:
// bounded in size and dimensions, and a file that does not decode is a miss. Pictures inside
// the cache folders themselves get thumbnails in memory only.
class ThumbnailService {
 public:
  static constexpr unsigned default_size = 256;
  static constexpr std::size_t max_attribute_bytes = 256 * 1024;
  // Bounds for a thumbnail read back from a cache folder.
  static constexpr std::size_t max_cached_bytes = 4 * 1024 * 1024;
  static constexpr std::uint32_t max_cached_side = 1024;

  explicit ThumbnailService(CacheFolders folders, unsigned workers = 2, unsigned size_px = default_size);
  ~ThumbnailService();
  ThumbnailService(const ThumbnailService&) = delete;
  ThumbnailService& operator=(const ThumbnailService&) = delete;

  // `content` says whether the file's data may be read: a file whose content is not on this
  // device is never read (that would fetch it); only the picture published beside it is.
  std::optional<Thumb> request_file(const ThumbKey& key, std::uint8_t category,
                                    const std::optional<std::filesystem::path>& path, Sharing sharing,
                                    Content content = Content::Local);

  unsigned size_px() const { return m_size; }
  // How many requests were made (every call counts), for measurements.
  std::uint64_t requests() const;
  // Changes whenever a thumbnail is finished; a view redraws when it moved.
  std::uint64_t generation() const;
  // Work queued or running.
  std::size_t pending() const;

 private:
  struct Job {
    ThumbKey key;
    std::uint8_t category = 0;
    std::optional<std::filesystem::path> path;
    Sharing sharing = Sharing::Private;
    Content content = Content::Local;
  };
  struct Disk;
  enum class State { Queued, Failed };
  void work();
  const Disk& disk();
  std::optional<Pixels> make(const Job& job);
  std::optional<Pixels> make_from_file(const Job& job) const;

  CacheFolders m_folders;
  unsigned m_size;
  std::once_flag m_disk_opened;
  std::unique_ptr<Disk> m_disk;  // set once by the first job, read-only after that
  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<Job> m_queue;  // newest first: what is on screen now wins
  std::unordered_map<std::string, Thumb> m_ready;
  std::unordered_map<std::string, State> m_states;
  std::size_t m_running = 0;
  std::uint64_t m_requests = 0;
  std::uint64_t m_generation = 0;
  bool m_stop = false;
  std::vector<std::thread> m_threads;
};

// Decoders, also for tests. Each answers a picture no larger than `size_px` on its longer side,
// or nothing when the input is not understood.
std::optional<Pixels> decode_png(const std::string& bytes, unsigned size_px);
std::optional<Pixels> decode_jpeg(const std::string& bytes, unsigned size_px);
std::optional<Pixels> render_pdf_first_page(const std::filesystem::path& path, unsigned size_px);
std::optional<Pixels> epub_cover(const std::filesystem::path& path, unsigned size_px);

}  // namespace thumbnail

#include "fileops/zip_writer.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <exception>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include <libdeflate.h>

#include "fileops/archive.hpp"
#include "fileops/names.hpp"
#include "fileops/transfer.hpp"
#include "i18n/catalog.hpp"
#include "platform/os/directory.hpp"
#include "platform/os/file_ops.hpp"
#include "platform/os/os_error.hpp"
#include "platform/text/lossy_utf8.hpp"

// Last: minizip's ioapi.h defines large-file macros that must not reach the headers above.
#include <minizip/zip.h>
#include <zlib.h>

namespace vemo::fileops {
namespace fs = std::filesystem;

namespace {

// Files up to this size are read and compressed whole by libdeflate, which is faster and
// compresses better than zlib; larger ones go in blocks so that no file is held in memory whole.
constexpr std::size_t whole_file_limit = std::size_t{16} << 20;
// A block of a large file. Each block is primed with the 32 KiB before it, so blocks cost
// almost nothing in ratio; larger blocks would only hold more memory per worker.
constexpr std::size_t block_size = std::size_t{2} << 20;
constexpr std::size_t window_size = std::size_t{32} << 10;
// Memory of read and compressed data not yet written to the archive. The reader waits while
// this much is in flight, so a fast disk cannot fill memory ahead of the compressors.
constexpr std::size_t memory_budget = std::size_t{96} << 20;
// Entries waiting to be written (folders and empty files take no memory budget, yet a tree of
// millions of them must not be queued whole).
constexpr std::size_t max_pending_records = 4096;
// Bytes of the archive gathered before each write: minizip writes in pieces of 64 KiB and
// less (headers field by field).
constexpr std::size_t sink_buffer_size = std::size_t{4} << 20;
// How many folders at the bottom of a walk keep their descriptors open.
constexpr std::size_t open_levels = 6;
// ZIP fields that hold a length.
constexpr std::size_t max_entry_name = 0xFFFF;
// A file this large gets room for 64-bit sizes in its local header: its compressed size may
// exceed 4 GiB even when the file does not quite (stored blocks add a few bytes per block).
constexpr std::uint64_t zip64_threshold = 0xFF000000;
constexpr int compression_level = 6;
// MS-DOS attributes with no bits but "folder": extractors then apply their own defaults,
// as none of the sources' permissions are taken.
constexpr uLong dos_folder_attribute = 0x10;
// Entry names are always UTF-8 (lossy where the raw name was not): general purpose bit 11.
constexpr uLong utf8_names_flag = 1u << 11;
constexpr uLong version_made_by = 20;  // MS-DOS, ZIP 2.0; minizip raises it where ZIP64 is used
constexpr std::string_view part_infix = ".zip-part-";

std::string os_text(int error) { return os::os_error_text(error); }
std::string at(const fs::path& where, int error) { return display(where) + ": " + os_text(error); }
std::string exception_text(const std::exception& e) {
  return dynamic_cast<const std::bad_alloc*>(&e) ? os_text(ENOMEM) : std::string(e.what());
}

using os::Identity;
using os::identity_of;

// A source split into the folder that holds it and its final component, the way a path reads:
// trailing separators and "." components are not names ("docs/" and "docs/." are "docs").
struct SourceName {
  fs::path parent;  // as given; empty for a bare name
  std::string name;
};

tl::expected<SourceName, std::string> split_source(const fs::path& source) {
  std::string text = source.native();
  for (;;) {
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    if (text == ".") text.clear();
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "/.") == 0) {
      text.resize(text.size() - 2);
      if (text.empty()) text = "/";
      continue;
    }
    break;
  }
  const fs::path trimmed(text);
  std::string name = trimmed.filename().native();
  if (name.empty() || name == "." || name == "..") return tl::unexpected(std::string("path has no file name"));
  return SourceName{trimmed.parent_path(), std::move(name)};
}

// What the walk hands on: a folder, or a regular file still to be opened as `name` in `dir`.
struct Found {
  bool folder = false;
  const fs::path& parent;   // the folder holding the source, as given (empty for a bare name)
  const std::string& path;  // raw, from the source's final component down: "Photos/2020/a.jpg"
  int dir = -1;
  const char* name = nullptr;
  const struct stat& status;
};

// Walks one source in archive order: the source itself, then, for a folder, every entry in the
// order the folder yields it, subfolders depth first. Takes folders and regular files; links
// (except a link to a folder given as the source) and special files are passed over. Only the
// deepest folders keep descriptors: one far above is closed and found again through "..",
// checked by device and inode, so any depth works within a few descriptors.
//
// `strict` turns what cannot be read into the error; otherwise it is passed over (counting
// for progress is best effort). `visit` returns an error text to stop the walk with.
template <class Visit>
tl::expected<void, std::string> walk_source(const fs::path& source, bool strict, const Visit& visit) {
  auto split = split_source(source);
  if (!split) return tl::unexpected(split.error());
  const fs::path& parent_path = split->parent;
  const auto full = [&](const std::string& path) { return display(parent_path / path); };
  const auto failed = [&](const std::string& path, int error) -> tl::expected<void, std::string> {
    if (!strict) return {};
    return tl::unexpected(full(path) + ": " + os_text(error));
  };

  auto parent = os::folder_handle(parent_path.empty() ? "." : parent_path.c_str());
  if (!parent) return failed(split->name, parent.error());
  struct stat top {};
  if (::fstatat(parent->get(), split->name.c_str(), &top, AT_SYMLINK_NOFOLLOW) != 0) return failed(split->name, errno);
  bool follow = false;
  if (S_ISLNK(top.st_mode)) {
    // Given as the source, a link to a folder stands for the folder; a link to anything else
    // is passed over like any link.
    if (::fstatat(parent->get(), split->name.c_str(), &top, 0) != 0 || !S_ISDIR(top.st_mode)) return {};
    follow = true;
  }
  if (S_ISREG(top.st_mode)) return visit(Found{false, parent_path, split->name, parent->get(), split->name.c_str(), top});
  if (!S_ISDIR(top.st_mode)) return {};
  if (auto visited = visit(Found{true, parent_path, split->name, parent->get(), split->name.c_str(), top}); !visited)
    return visited;

  struct Level {
    std::string path;
    Identity id;
    os::Fd fd;
    std::vector<std::string> names;
    std::size_t next = 0;
  };
  std::vector<Level> stack;
  // Opens the folder `name` of `dir` as the deepest level; false when it cannot be read.
  const auto enter = [&](int dir, const char* name, std::string path, int flags) -> tl::expected<bool, std::string> {
    const int fd = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags);
    if (fd < 0) {
      const int error = errno;
      if (auto result = failed(path, error); !result) return tl::unexpected(result.error());
      return false;
    }
    os::Fd folder(fd);
    auto status = os::status_of_fd(folder.get());
    if (!status) {
      if (auto result = failed(path, status.error()); !result) return tl::unexpected(result.error());
      return false;
    }
    auto names = os::read_names(folder.get());
    if (!names) {
      if (auto result = failed(path, names.error()); !result) return tl::unexpected(result.error());
      return false;
    }
    stack.push_back(Level{std::move(path), identity_of(*status), std::move(folder), std::move(*names), 0});
    if (stack.size() > open_levels) stack[stack.size() - 1 - open_levels].fd = os::Fd();
    return true;
  };

  if (auto entered = enter(parent->get(), split->name.c_str(), split->name, follow ? 0 : O_NOFOLLOW); !entered)
    return tl::unexpected(entered.error());
  parent = os::Fd();

  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next < level.names.size()) {
      const std::string child = std::move(level.names[level.next++]);
      const std::string path = level.path + '/' + child;
      struct stat status {};
      if (::fstatat(level.fd.get(), child.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) continue;  // removed since the folder was listed: nothing to take
        if (auto result = failed(path, errno); !result) return result;
        continue;
      }
      if (S_ISREG(status.st_mode)) {
        if (auto visited = visit(Found{false, parent_path, path, level.fd.get(), child.c_str(), status}); !visited) return visited;
      } else if (S_ISDIR(status.st_mode)) {
        if (auto visited = visit(Found{true, parent_path, path, level.fd.get(), child.c_str(), status}); !visited) return visited;
        const int dir = level.fd.get();
        if (auto entered = enter(dir, child.c_str(), path, O_NOFOLLOW); !entered) return tl::unexpected(entered.error());
      }
      continue;
    }
    if (stack.size() > 1) {
      Level& above = stack[stack.size() - 2];
      if (!above.fd.valid()) {
        const int fd = ::openat(level.fd.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        os::Fd reopened(fd);
        auto status = fd >= 0 ? os::status_of_fd(fd) : tl::expected<struct stat, int>(tl::unexpected(errno));
        if (!status || identity_of(*status) != above.id) {
          if (!strict) return {};
          return tl::unexpected(full(above.path) + ": a folder was moved away during the operation");
        }
        above.fd = std::move(reopened);
      }
    }
    stack.pop_back();
  }
  return {};
}

// ---------------------------------------------------------------------------------------------
// The work between the threads.

struct Buffer {
  std::unique_ptr<std::uint8_t[]> data;
  std::size_t size = 0;
  std::size_t capacity = 0;

  static Buffer with_capacity(std::size_t capacity) {
    return Buffer{std::make_unique_for_overwrite<std::uint8_t[]>(std::max<std::size_t>(capacity, 1)), 0, capacity};
  }
  void reset() { *this = Buffer{}; }
};

enum class Codec {
  Whole,      // a whole file, compressed by libdeflate into one complete stream
  Block,      // a block of a large file that others follow: ends on a byte boundary, not final
  LastBlock,  // the last block of a large file: ends the stream
};

// One piece of compression: read by the reader, compressed by a worker, written by the writer.
struct Job {
  Codec codec = Codec::Whole;
  Buffer input;                 // the window that primes a block, then the data
  std::size_t dictionary = 0;   // leading bytes of `input` that only prime the window
  std::uint64_t length = 0;     // data bytes
  Buffer output;
  std::uint32_t crc = 0;        // of the data
  std::size_t reserved = 0;     // memory counted against the budget
  bool done = false;
};

// What the writer takes in order: an entry, or the next piece of the last file entry.
struct Record {
  enum class Kind { Folder, File, Data } kind = Kind::Folder;
  std::string name;      // stored name, for Folder and File
  std::string display;   // shown as the current item
  bool zip64 = false;
  std::shared_ptr<Job> job;  // Data
};

// The state the reader, the workers and the writer share. Every wait also ends once the
// pipeline is stopped, so that the first error or a Cancel ends every thread promptly.
class Pipeline {
 public:
  explicit Pipeline(TransferProgress* progress) : m_progress(progress) {}

  // Records the first error and stops everything.
  void fail(std::string error) {
    std::lock_guard lock(m_mutex);
    if (!m_error) m_error = std::move(error);
    m_stopped = true;
    m_changed.notify_all();
  }
  bool cancelled() const { return m_progress && m_progress->cancelled(); }
  std::optional<std::string> error() const {
    std::lock_guard lock(m_mutex);
    return m_error;
  }

  // Reader: waits until `bytes` more fit into the budget (anything fits when nothing is in
  // flight: the writer needs this job before it can free anything) and reserves them. False
  // when stopped.
  bool reserve(std::size_t bytes) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] {
      return m_stopped ||
             ((m_in_flight == 0 || m_in_flight + bytes <= memory_budget) && m_records.size() < max_pending_records);
    });
    if (m_stopped) return false;
    m_in_flight += bytes;
    return true;
  }
  // Reader: an entry, or a job (queued for compression too).
  bool push(Record record) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_stopped || m_records.size() < max_pending_records; });
    if (m_stopped) return false;
    if (record.job) m_jobs.push_back(record.job);
    m_records.push_back(std::move(record));
    m_changed.notify_all();
    return true;
  }
  void reading_done() {
    std::lock_guard lock(m_mutex);
    m_reading_done = true;
    m_changed.notify_all();
  }

  // Worker: the next job to compress; none once everything is read and taken, or when stopped.
  std::shared_ptr<Job> take_job() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_stopped || !m_jobs.empty() || m_reading_done; });
    if (m_stopped || m_jobs.empty()) return nullptr;
    auto job = std::move(m_jobs.front());
    m_jobs.pop_front();
    return job;
  }
  // Worker: `job` is compressed; its input is gone and only its output still counts.
  void compressed(Job& job) {
    std::lock_guard lock(m_mutex);
    const std::size_t kept = std::min(job.reserved, job.output.capacity);
    m_in_flight -= job.reserved - kept;
    job.reserved = kept;
    job.done = true;
    m_changed.notify_all();
  }

  // Writer: the next record in archive order; none at the end or when stopped.
  std::optional<Record> take_record() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_stopped || !m_records.empty() || m_reading_done; });
    if (m_stopped || m_records.empty()) return std::nullopt;
    Record record = std::move(m_records.front());
    m_records.pop_front();
    m_changed.notify_all();
    return record;
  }
  // Writer: waits for `job` to be compressed; false when stopped.
  bool wait_done(const Job& job) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_stopped || job.done; });
    return !m_stopped;
  }
  // Writer: `job` is in the archive.
  void written(Job& job) {
    std::lock_guard lock(m_mutex);
    m_in_flight -= job.reserved;
    job.reserved = 0;
    job.output.reset();
    m_changed.notify_all();
  }

 private:
  TransferProgress* const m_progress;
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<Record> m_records;
  std::deque<std::shared_ptr<Job>> m_jobs;
  std::size_t m_in_flight = 0;
  bool m_reading_done = false;
  bool m_stopped = false;
  std::optional<std::string> m_error;
};

// Memory a job may take at most: its input and an output a little larger than the data.
std::size_t reservation(std::size_t dictionary, std::size_t length) {
  return dictionary + 2 * length + 4096;
}

// ---------------------------------------------------------------------------------------------
// Reading.

// Reads up to `length` bytes at `offset`, fewer only at the end of the file.
tl::expected<std::size_t, int> read_at(int fd, std::uint8_t* into, std::size_t length, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = ::pread(fd, into + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return tl::unexpected(errno);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// The walk's side of the pipeline: every entry in order, with the bytes of every file read into
// jobs. Reading in this one thread, in order, is what lets each block of a large file be primed
// with exactly the bytes that end the block before it, whatever happens to the file meanwhile:
// the stream then always inflates to the bytes that were read and checksummed.
class Reader {
 public:
  Reader(Pipeline& pipeline, std::optional<Identity> archive) : m_pipeline(pipeline), m_archive(archive) {}

  void run(const std::vector<fs::path>& sources) {
    for (const fs::path& source : sources) {
      auto walked = walk_source(source, true, [&](const Found& found) { return take(found); });
      if (!walked) {
        m_pipeline.fail(walked.error());
        return;
      }
    }
    m_pipeline.reading_done();
  }

 private:
  // Stops the walk once the pipeline stopped; the error is already recorded.
  static tl::expected<void, std::string> stopped() { return tl::unexpected(std::string()); }

  tl::expected<void, std::string> take(const Found& found) {
    if (m_pipeline.cancelled()) return tl::unexpected(std::string(cancelled_error));
    const fs::path full = found.parent / found.path;
    std::string name = text::lossy_utf8(found.path);
    if (found.folder) name += '/';
    if (name.size() > max_entry_name) return tl::unexpected(at(full, ENAMETOOLONG));
    std::string shown = display(fs::path(found.path).filename());
    if (found.folder) {
      if (!m_pipeline.push(Record{Record::Kind::Folder, std::move(name), std::move(shown), false, nullptr}))
        return stopped();
      return {};
    }

    auto opened = os::open_at_no_follow(found.dir, found.name);
    if (!opened) {
      if (opened.error() == ELOOP) return {};    // a link now: links are passed over
      if (opened.error() == ENOENT) return {};   // removed since it was listed
      return tl::unexpected(at(full, opened.error()));
    }
    auto status = os::status_of_fd(opened->get());
    if (!status) return tl::unexpected(at(full, status.error()));
    if (!S_ISREG(status->st_mode)) return {};
    // The archive being written may lie in the tree (named, where the file system has no
    // unnamed files): it must not take itself in.
    if (m_archive && identity_of(*status) == *m_archive) return {};
    ::posix_fadvise(opened->get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    const auto size = static_cast<std::uint64_t>(status->st_size);
    Record entry{Record::Kind::File, std::move(name), std::move(shown), size >= zip64_threshold, nullptr};
    if (!m_pipeline.push(std::move(entry))) return stopped();
    // Only the bytes the file had when it was opened: one that grows meanwhile (a log) ends
    // there, one that shrinks ends where its data ends.
    if (size <= whole_file_limit) return read_whole(opened->get(), static_cast<std::size_t>(size), full);
    return read_blocks(opened->get(), size, full);
  }

  tl::expected<void, std::string> read_whole(int fd, std::size_t size, const fs::path& full) {
    auto job = std::make_shared<Job>();
    job->reserved = reservation(0, size);
    if (!m_pipeline.reserve(job->reserved)) return stopped();
    job->input = Buffer::with_capacity(size);
    auto got = read_at(fd, job->input.data.get(), size, 0);
    if (!got) return tl::unexpected(at(full, got.error()));
    job->input.size = *got;
    job->length = *got;
    job->codec = Codec::Whole;
    if (!m_pipeline.push(Record{Record::Kind::Data, {}, {}, false, std::move(job)})) return stopped();
    return {};
  }

  tl::expected<void, std::string> read_blocks(int fd, std::uint64_t size, const fs::path& full) {
    std::uint64_t offset = 0;
    Buffer window = Buffer::with_capacity(window_size);  // the last bytes read, for the next block
    for (;;) {
      if (m_pipeline.cancelled()) return tl::unexpected(std::string(cancelled_error));
      const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(block_size, size - offset));
      auto job = std::make_shared<Job>();
      job->dictionary = window.size;
      job->reserved = reservation(job->dictionary, wanted);
      if (!m_pipeline.reserve(job->reserved)) return stopped();
      job->input = Buffer::with_capacity(job->dictionary + wanted);
      std::memcpy(job->input.data.get(), window.data.get(), window.size);
      std::uint8_t* data = job->input.data.get() + job->dictionary;
      auto got = read_at(fd, data, wanted, offset);
      if (!got) return tl::unexpected(at(full, got.error()));
      job->length = *got;
      job->input.size = job->dictionary + *got;
      offset += *got;
      // A block that comes short met the end of a file that shrank meanwhile; where that
      // happened right at a block boundary, the last block is empty and only ends the stream.
      const bool last = *got < wanted || offset >= size;
      job->codec = last ? Codec::LastBlock : Codec::Block;
      if (!last) {
        // Blocks are far larger than the window, so the window is always within this block.
        window.size = std::min(window_size, static_cast<std::size_t>(*got));
        std::memcpy(window.data.get(), data + *got - window.size, window.size);
      }
      if (!m_pipeline.push(Record{Record::Kind::Data, {}, {}, false, std::move(job)})) return stopped();
      if (last) return {};
    }
  }

  Pipeline& m_pipeline;
  std::optional<Identity> m_archive;
};

// ---------------------------------------------------------------------------------------------
// Compressing.

class Compressor {
 public:
  Compressor() = default;
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;
  ~Compressor() {
    if (m_whole) libdeflate_free_compressor(m_whole);
    if (m_stream_ready) deflateEnd(&m_stream);
  }

  // Compresses `job` into its output and checksums its data; the error text otherwise.
  tl::expected<void, std::string> compress(Job& job) {
    const std::uint8_t* data = job.input.data.get() + job.dictionary;
    const auto length = static_cast<std::size_t>(job.length);
    job.crc = libdeflate_crc32(0, data, length);
    auto done = job.codec == Codec::Whole ? compress_whole(job, data, length) : compress_block(job, data, length);
    if (!done) return done;
    job.input.reset();
    // A well compressed job should not hold the memory of the worst case until it is written.
    if (job.output.capacity > (64u << 10) && job.output.size < job.output.capacity / 2) {
      Buffer tight = Buffer::with_capacity(job.output.size);
      std::memcpy(tight.data.get(), job.output.data.get(), job.output.size);
      tight.size = job.output.size;
      job.output = std::move(tight);
    }
    return {};
  }

 private:
  tl::expected<void, std::string> compress_whole(Job& job, const std::uint8_t* data, std::size_t length) {
    if (!m_whole) m_whole = libdeflate_alloc_compressor(compression_level);
    if (!m_whole) return tl::unexpected(os_text(ENOMEM));
    job.output = Buffer::with_capacity(libdeflate_deflate_compress_bound(m_whole, length));
    job.output.size = libdeflate_deflate_compress(m_whole, data, length, job.output.data.get(), job.output.capacity);
    if (job.output.size == 0) return tl::unexpected(std::string("compression failed"));
    return {};
  }

  // One block of a stream that others continue: zlib's raw deflate, primed with the window
  // before the block, ended with a sync flush (an empty stored block that leaves the stream on
  // a byte boundary, not final) so that the next block's stream may simply follow; the last
  // block finishes the stream.
  tl::expected<void, std::string> compress_block(Job& job, const std::uint8_t* data, std::size_t length) {
    if (!m_stream_ready) {
      if (deflateInit2(&m_stream, compression_level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return tl::unexpected(os_text(ENOMEM));
      m_stream_ready = true;
    } else if (deflateReset(&m_stream) != Z_OK) {
      return tl::unexpected(std::string("compression failed"));
    }
    if (job.dictionary > 0 &&
        deflateSetDictionary(&m_stream, job.input.data.get(), static_cast<uInt>(job.dictionary)) != Z_OK)
      return tl::unexpected(std::string("compression failed"));
    // The bound covers a finished stream; a sync flush adds a few bytes more.
    job.output = Buffer::with_capacity(deflateBound(&m_stream, length) + 64);
    m_stream.next_in = const_cast<Bytef*>(data);
    m_stream.avail_in = static_cast<uInt>(length);
    const int flush = job.codec == Codec::LastBlock ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
      m_stream.next_out = job.output.data.get() + job.output.size;
      m_stream.avail_out = static_cast<uInt>(job.output.capacity - job.output.size);
      const int result = deflate(&m_stream, flush);
      job.output.size = job.output.capacity - m_stream.avail_out;
      if (result == Z_STREAM_ERROR) return tl::unexpected(std::string("compression failed"));
      const bool finished = flush == Z_FINISH ? result == Z_STREAM_END : m_stream.avail_out != 0;
      if (finished) return {};
      Buffer larger = Buffer::with_capacity(job.output.capacity + job.output.capacity / 2 + 1024);
      std::memcpy(larger.data.get(), job.output.data.get(), job.output.size);
      larger.size = job.output.size;
      job.output = std::move(larger);
    }
  }

  libdeflate_compressor* m_whole = nullptr;
  z_stream m_stream{};
  bool m_stream_ready = false;
};

void run_worker(Pipeline& pipeline, TransferProgress* progress) {
  Compressor compressor;
  while (auto job = pipeline.take_job()) {
    auto done = compressor.compress(*job);
    if (!done) {
      pipeline.fail(done.error());
      return;
    }
    pipeline.compressed(*job);
    if (progress) progress->add_bytes(job->length);
  }
}

// ---------------------------------------------------------------------------------------------
// Writing.

// minizip's file: our descriptor, with writes gathered into large ones. minizip goes back to
// fill in sizes and checksums in each local header once its entry is written, so the sink
// keeps a position of its own and patches what is still gathered in place.
class Sink {
 public:
  explicit Sink(int fd) : m_fd(fd), m_buffer(Buffer::with_capacity(sink_buffer_size)) {}

  std::size_t write(const void* data, std::size_t length) {
    if (m_error != 0) return 0;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const std::uint64_t buffer_end = m_buffer_start + m_buffer.size;
    if (m_position >= m_buffer_start && m_position + length <= buffer_end && m_buffer.size > 0) {
      std::memcpy(m_buffer.data.get() + (m_position - m_buffer_start), bytes, length);
      m_position += length;
      return length;
    }
    if (m_buffer.size > 0 && (m_position != buffer_end || m_buffer.size + length > m_buffer.capacity)) {
      if (!flush()) return 0;
    }
    if (m_buffer.size == 0) m_buffer_start = m_position;
    if (length >= m_buffer.capacity) {
      if (!write_out(bytes, length, m_position)) return 0;
    } else {
      std::memcpy(m_buffer.data.get() + m_buffer.size, bytes, length);
      m_buffer.size += length;
    }
    m_position += length;
    m_end = std::max(m_end, m_position);
    return length;
  }

  long seek(std::uint64_t offset, int origin) {
    switch (origin) {
      case ZLIB_FILEFUNC_SEEK_SET: m_position = offset; break;
      case ZLIB_FILEFUNC_SEEK_CUR: m_position += offset; break;
      case ZLIB_FILEFUNC_SEEK_END: m_position = m_end + offset; break;
      default: return -1;
    }
    return 0;
  }
  std::uint64_t tell() const { return m_position; }

  bool flush() {
    if (m_error != 0) return false;
    if (m_buffer.size == 0) return true;
    const bool written = write_out(m_buffer.data.get(), m_buffer.size, m_buffer_start);
    m_buffer.size = 0;
    return written;
  }
  // The errno of the first failed write; 0 when none failed.
  int error() const { return m_error; }
  // Refuses every write from now on: the archive is being abandoned.
  void discard() {
    if (m_error == 0) m_error = ECANCELED;
  }

 private:
  bool write_out(const std::uint8_t* data, std::size_t length, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < length) {
      const ssize_t n = ::pwrite(m_fd, data + done, length - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        m_error = errno;
        return false;
      }
      if (n == 0) {
        m_error = EIO;
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    // Start writing back now, so that the flush before publishing has little left to do.
    ::sync_file_range(m_fd, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
    return true;
  }

  int m_fd;
  Buffer m_buffer;
  std::uint64_t m_buffer_start = 0;  // where the gathered bytes go in the file
  std::uint64_t m_position = 0;
  std::uint64_t m_end = 0;
  int m_error = 0;
};

// minizip's file functions over a Sink, passed to it as the file's "name".
voidpf sink_open(voidpf, const void* sink, int) { return const_cast<void*>(sink); }
uLong sink_read(voidpf, voidpf, void*, uLong) { return 0; }
uLong sink_write(voidpf, voidpf sink, const void* data, uLong length) {
  return static_cast<uLong>(static_cast<Sink*>(sink)->write(data, length));
}
ZPOS64_T sink_tell(voidpf, voidpf sink) { return static_cast<Sink*>(sink)->tell(); }
long sink_seek(voidpf, voidpf sink, ZPOS64_T offset, int origin) {
  return static_cast<Sink*>(sink)->seek(offset, origin);
}
int sink_close(voidpf, voidpf sink) { return static_cast<Sink*>(sink)->flush() ? 0 : -1; }
int sink_error(voidpf, voidpf sink) { return static_cast<Sink*>(sink)->error(); }

// The time every entry carries: the moment the archive was made, in local time as ZIP keeps
// it, within what its date field can hold.
tm_zip entry_time() {
  const std::time_t now = std::time(nullptr);
  std::tm local {};
  ::localtime_r(&now, &local);
  tm_zip time {};
  const int year = local.tm_year + 1900;
  if (year < 1980) {
    time.tm_year = 1980;
    time.tm_mday = 1;
  } else if (year > 2107) {
    time = {58, 59, 23, 31, 11, 2107};
  } else {
    time = {static_cast<uInt>(local.tm_sec), static_cast<uInt>(local.tm_min), static_cast<uInt>(local.tm_hour),
            static_cast<uInt>(local.tm_mday), static_cast<uInt>(local.tm_mon), static_cast<uInt>(year)};
  }
  return time;
}

class Writer {
 public:
  // `target` names the archive in the texts of errors in writing it.
  Writer(Pipeline& pipeline, Sink& sink, const fs::path& target, TransferProgress* progress)
      : m_pipeline(pipeline), m_sink(sink), m_target(target), m_progress(progress) {
    zlib_filefunc64_def functions{};
    functions.zopen64_file = sink_open;
    functions.zread_file = sink_read;
    functions.zwrite_file = sink_write;
    functions.ztell64_file = sink_tell;
    functions.zseek64_file = sink_seek;
    functions.zclose_file = sink_close;
    functions.zerror_file = sink_error;
    m_zip = zipOpen2_64(&m_sink, APPEND_STATUS_CREATE, nullptr, &functions);
    m_info.tmz_date = entry_time();
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  ~Writer() {
    if (!m_zip) return;
    // After a failure: frees minizip's state without writing anything more.
    m_sink.discard();
    zipClose(m_zip, nullptr);
  }

  // Writes every record in order and ends the archive; the error text otherwise (empty when
  // the pipeline stopped for an error recorded elsewhere).
  tl::expected<void, std::string> run() {
    if (!m_zip) return tl::unexpected(zip_error(ZIP_ERRNO));
    std::uint32_t crc = 0;
    std::uint64_t length = 0;
    while (auto record = m_pipeline.take_record()) {
      if (m_pipeline.cancelled()) return tl::unexpected(std::string(cancelled_error));
      switch (record->kind) {
        case Record::Kind::Folder: {
          if (m_progress) m_progress->set_current(std::move(record->display));
          m_info.external_fa = dos_folder_attribute;
          if (auto opened = open_entry(record->name, 0, false); !opened) return opened;
          if (int closed = zipCloseFileInZipRaw64(m_zip, 0, 0); closed != ZIP_OK)
            return tl::unexpected(zip_error(closed));
          if (m_progress) m_progress->add_item();
          break;
        }
        case Record::Kind::File: {
          if (m_progress) m_progress->set_current(std::move(record->display));
          m_info.external_fa = 0;
          if (auto opened = open_entry(record->name, Z_DEFLATED, record->zip64); !opened) return opened;
          crc = 0;
          length = 0;
          break;
        }
        case Record::Kind::Data: {
          Job& job = *record->job;
          if (!m_pipeline.wait_done(job)) return tl::unexpected(std::string());
          if (int written = zipWriteInFileInZip(m_zip, job.output.data.get(), static_cast<unsigned>(job.output.size));
              written != ZIP_OK)
            return tl::unexpected(zip_error(written));
          crc = length == 0 ? job.crc
                            : static_cast<std::uint32_t>(crc32_combine(crc, job.crc, static_cast<z_off_t>(job.length)));
          length += job.length;
          const bool last = job.codec != Codec::Block;
          m_pipeline.written(job);
          if (last) {
            if (int closed = zipCloseFileInZipRaw64(m_zip, length, crc); closed != ZIP_OK)
              return tl::unexpected(zip_error(closed));
            if (m_progress) m_progress->add_item();
          }
          break;
        }
      }
    }
    if (auto error = m_pipeline.error()) return tl::unexpected(*error);
    const int closed = zipClose(m_zip, nullptr);
    m_zip = nullptr;
    if (closed != ZIP_OK) return tl::unexpected(zip_error(closed));
    return {};
  }

 private:
  tl::expected<void, std::string> open_entry(const std::string& name, int method, bool zip64) {
    const int opened =
        zipOpenNewFileInZip4_64(m_zip, name.c_str(), &m_info, nullptr, 0, nullptr, 0, nullptr, method,
                                method == 0 ? 0 : compression_level, 1, -MAX_WBITS, DEF_MEM_LEVEL,
                                Z_DEFAULT_STRATEGY, nullptr, 0, version_made_by, utf8_names_flag, zip64 ? 1 : 0);
    if (opened != ZIP_OK) return tl::unexpected(zip_error(opened));
    return {};
  }

  std::string zip_error(int code) const {
    if (code == ZIP_ERRNO && m_sink.error() != 0) return at(m_target, m_sink.error());
    switch (code) {
      case ZIP_PARAMERROR: return "ZIP writer: invalid parameter";
      case ZIP_BADZIPFILE: return "ZIP writer: bad ZIP file";
      case ZIP_INTERNALERROR: return "ZIP writer: internal error";
      default: return "ZIP writer: error " + std::to_string(code);
    }
  }

  Pipeline& m_pipeline;
  Sink& m_sink;
  const fs::path& m_target;
  TransferProgress* m_progress;
  zipFile m_zip = nullptr;
  zip_fileinfo m_info{};
};

// Compresses `sources` into the open file `fd`: the reader and the workers on threads of their
// own, the writer on this one. Every thread has ended when it returns.
tl::expected<void, std::string> write_archive(const std::vector<fs::path>& sources, int fd,
                                              std::optional<Identity> archive, const fs::path& target,
                                              TransferProgress* progress) {
  Pipeline pipeline(progress);
  Sink sink(fd);
  std::vector<std::thread> threads;
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  const std::size_t workers = static_cast<std::size_t>(std::clamp<long>(online, 2, 16));
  try {
    threads.emplace_back([&] {
      try {
        Reader(pipeline, archive).run(sources);
      } catch (const std::exception& e) {
        pipeline.fail(exception_text(e));
      }
    });
    for (std::size_t i = 0; i < workers; ++i)
      threads.emplace_back([&] {
        try {
          run_worker(pipeline, progress);
        } catch (const std::exception& e) {
          pipeline.fail(exception_text(e));
        }
      });
    Writer writer(pipeline, sink, target, progress);
    if (auto written = writer.run(); !written) pipeline.fail(written.error());
  } catch (const std::exception& e) {
    pipeline.fail(exception_text(e));
  }
  for (std::thread& thread : threads) thread.join();
  if (auto error = pipeline.error()) return tl::unexpected(*error);
  return {};
}

// ---------------------------------------------------------------------------------------------
// The archive file and its publication.

// The process's umask, read without changing it (umask() sets it too, which another thread
// creating a file at that moment would suffer). Where it cannot be read, the strictest.
mode_t current_umask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) != 0) continue;
    try {
      return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8)) & 0777;
    } catch (const std::exception&) {
      break;
    }
  }
  return 077;
}

std::string random_hex() {
  std::uint64_t value = 0;
  std::size_t got = 0;
  while (got < sizeof value) {
    const ssize_t n = ::getrandom(reinterpret_cast<char*>(&value) + got, sizeof value - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got < sizeof value) value ^= static_cast<std::uint64_t>(std::time(nullptr)) * 0x9E3779B97F4A7C15ULL ^ ::getpid();
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// The archive while it is written: a file nobody can see or open by name, or, where the file
// system has no such files, a hidden owner-only file locked for as long as it is written (so
// that cleaning up after crashes can tell it from a leftover).
class PartFile {
 public:
  // `folder_named` is the open `folder`'s path, for error texts.
  static tl::expected<PartFile, std::string> create(int folder, const fs::path& folder_named, const std::string& wanted) {
    PartFile part;
    part.m_folder = folder;
    const int fd = ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
      part.m_fd = os::Fd(fd);
      return part;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return tl::unexpected(at(folder_named, errno));
    const std::string suffix = std::string(part_infix) + std::to_string(::getpid()) + "-";
    // The name must stay a valid name whatever the target's length: the target's part is cut.
    const std::size_t room = NAME_MAX - 1 - suffix.size() - 16;
    const std::string stem = wanted.substr(0, room);
    // Until it is locked, the new file would look like the leftover of a creation that ended to
    // an extraction in this process that cleans up the same folder.
    std::lock_guard guard(archive_leftover_mutex());
    for (int attempt = 0; attempt < private_name_attempts; ++attempt) {
      std::string name = "." + stem + suffix + random_hex();
      const int named = ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (named < 0) {
        if (errno == EEXIST) continue;
        return tl::unexpected(at(folder_named, errno));
      }
      os::Fd fd(named);
      // The lock says "being written" to whoever finds the file. Only a process that took ours
      // for dead could hold it already, and then the file is its to remove. Where the file
      // system takes no locks, the process id in the name keeps cleanup away from it.
      if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) continue;
      part.m_fd = std::move(fd);
      part.m_name = std::move(name);
      return part;
    }
    return tl::unexpected(std::string("could not allocate a private temporary archive file"));
  }

  PartFile(PartFile&& other) noexcept
      : m_folder(other.m_folder), m_fd(std::move(other.m_fd)), m_name(std::exchange(other.m_name, {})) {}
  PartFile& operator=(PartFile&&) = delete;
  // Not published: an unnamed file vanishes as it is closed; a named one is removed.
  ~PartFile() {
    if (!m_fd.valid() || m_name.empty()) return;
    struct stat named {};
    struct stat open {};
    if (::fstatat(m_folder, m_name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(m_fd.get(), &open) == 0 &&
        identity_of(named) == identity_of(open))
      ::unlinkat(m_folder, m_name.c_str(), 0);
  }

  int fd() const { return m_fd.get(); }

  std::optional<Identity> identity() const {
    struct stat st {};
    if (::fstat(m_fd.get(), &st) != 0) return std::nullopt;
    return identity_of(st);
  }

  // Makes the finished archive a user's file: the usual permissions, on disk, then under the
  // first free name of `wanted` in one step that never replaces anything.
  // `folder_path` is the folder as the target names it (empty for a bare name), `folder_named`
  // the same for error texts.
  tl::expected<fs::path, std::string> publish(const fs::path& target, const fs::path& folder_path,
                                              const fs::path& folder_named, const std::string& wanted) {
    if (::fchmod(m_fd.get(), 0666 & ~current_umask()) != 0) return tl::unexpected(at(target, errno));
    if (::fsync(m_fd.get()) != 0) return tl::unexpected(at(target, errno));
    const std::string proc = "/proc/self/fd/" + std::to_string(m_fd.get());
    for (int n = 1; n <= max_name_attempts; ++n) {
      const std::string name = candidate_name(wanted, n);
      int error = 0;
      if (m_name.empty()) {
        if (::linkat(AT_FDCWD, proc.c_str(), m_folder, name.c_str(), AT_SYMLINK_FOLLOW) != 0) error = errno;
        // Without /proc, linking by descriptor needs a privilege that may be there.
        if (error == ENOENT && ::access("/proc/self/fd", F_OK) != 0)
          error = ::linkat(m_fd.get(), "", m_folder, name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
      } else if (auto renamed = os::rename_no_replace_at(m_folder, m_name.c_str(), m_folder, name.c_str()); !renamed) {
        error = renamed.error();
      } else {
        m_name.clear();
      }
      if (error == EEXIST) continue;
      if (error != 0) return tl::unexpected(at(folder_named, error));
      sync_folder();
      return folder_path / name;
    }
    return tl::unexpected(i18n::tr_args("files-destination-names-exhausted",
                                        {{"name", text::lossy_utf8(wanted)}, {"path", display(folder_named)}}));
  }

 private:
  PartFile() = default;

  // Best effort: the new name on disk too.
  void sync_folder() const {
    const int fd = ::openat(m_folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
  }

  int m_folder = -1;
  os::Fd m_fd;
  std::string m_name;  // in the folder, while a named part file is not published
};

tl::expected<fs::path, std::string> make_zip(const std::vector<fs::path>& sources, const fs::path& target,
                                             TransferProgress* progress) {
  if (progress && progress->cancelled()) return tl::unexpected(std::string(cancelled_error));
  if (has_nul(target)) return tl::unexpected(os_text(EINVAL));
  for (const fs::path& source : sources) {
    if (has_nul(source)) return tl::unexpected(os_text(EINVAL));
    if (auto split = split_source(source); !split) return tl::unexpected(split.error());
  }
  auto target_name = split_source(target);
  if (!target_name) return tl::unexpected(target_name.error());
  const fs::path& folder_path = target_name->parent;
  const std::string& wanted = target_name->name;
  const fs::path folder_named = folder_path.empty() ? fs::path(".") : folder_path;  // in error texts

  if (progress) {
    std::uint64_t bytes = 0;
    std::uint64_t items = 0;
    for (const fs::path& source : sources) {
      if (progress->cancelled()) break;
      walk_source(source, false, [&](const Found& found) -> tl::expected<void, std::string> {
        if (progress->cancelled()) return tl::unexpected(std::string(cancelled_error));
        ++items;
        if (!found.folder) bytes += static_cast<std::uint64_t>(found.status.st_size);
        return {};
      });
    }
    progress->add_totals(bytes, items);
    if (progress->cancelled()) return tl::unexpected(std::string(cancelled_error));
  }

  auto folder = os::folder_handle(folder_named.c_str());
  if (!folder) return tl::unexpected(at(folder_named, folder.error()));
  auto part = PartFile::create(folder->get(), folder_named, wanted);
  if (!part) return tl::unexpected(part.error());
  if (auto written = write_archive(sources, part->fd(), part->identity(), target, progress); !written)
    return tl::unexpected(written.error());
  if (progress && progress->cancelled()) return tl::unexpected(std::string(cancelled_error));
  return part->publish(target, folder_path, folder_named, wanted);
}

}  // namespace

tl::expected<fs::path, std::string> create_zip(const std::vector<fs::path>& sources, const fs::path& target,
                                               TransferProgress* progress) {
  try {
    return make_zip(sources, target, progress);
  } catch (const std::exception& e) {
    return tl::unexpected(exception_text(e));
  }
}

}  // namespace vemo::fileops

#include "fileops/archive.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "fileops/names.hpp"
#include "fileops/transfer.hpp"
#include "model/classification.hpp"
#include "model/mime.hpp"
#include "platform/os/directory.hpp"
#include "platform/os/file_ops.hpp"
#include "platform/os/os_error.hpp"
#include "platform/os/tree.hpp"
#include "platform/text/lossy_utf8.hpp"

namespace vemo::fileops {
namespace fs = std::filesystem;
using model::ArchiveKind;

namespace {

constexpr std::string_view escapes_error = "archive entry escapes its destination";
constexpr std::string_view empty_error = "empty archive entry";

std::string error_text(std::string_view text) { return std::string(text); }

// ---------------------------------------------------------------------------------------------
// Entry names

enum class Confined { Yes, Escapes, Empty };

// The components of `stored` that stay, joined by "/", into `out`. Both "/" and "\" separate
// components: archives made on Windows store backslashes, and an extractor that took them for
// part of a name would let "..\x" through.
Confined confine_into(std::string_view stored, std::string& out) {
  out.clear();
  if (!stored.empty() && (stored.front() == '/' || stored.front() == '\\')) return Confined::Escapes;
  std::size_t begin = 0;
  while (begin <= stored.size()) {
    std::size_t end = stored.find_first_of("/\\", begin);
    if (end == std::string_view::npos) end = stored.size();
    const std::string_view part = stored.substr(begin, end - begin);
    if (part == "..") return Confined::Escapes;
    if (!part.empty() && part != ".") {
      if (!out.empty()) out.push_back('/');
      out.append(part);
    }
    begin = end + 1;
  }
  return out.empty() ? Confined::Empty : Confined::Yes;
}

// ---------------------------------------------------------------------------------------------
// Reading with libarchive

// libarchive converts the names it knows to be UTF-8 (ZIP entries flagged so, pax headers) into
// the character set of the thread's locale, and in the "C" locale a process starts in, every
// non-ASCII name fails that conversion and comes back as nothing. Reading under a UTF-8 locale
// keeps those names as their UTF-8 bytes; names of unknown encoding pass unconverted either
// way. Only the character type is changed, so that error texts stay in the user's language.
class Utf8Names {
 public:
  Utf8Names() {
    const locale_t base = ::duplocale(LC_GLOBAL_LOCALE);
    if (base == static_cast<locale_t>(0)) return;
    m_locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", base);
    if (m_locale == static_cast<locale_t>(0)) {
      ::freelocale(base);
      return;
    }
    m_previous = ::uselocale(m_locale);
  }
  ~Utf8Names() {
    if (m_locale == static_cast<locale_t>(0)) return;
    ::uselocale(m_previous);
    ::freelocale(m_locale);
  }
  Utf8Names(const Utf8Names&) = delete;
  Utf8Names& operator=(const Utf8Names&) = delete;

 private:
  locale_t m_locale = static_cast<locale_t>(0);
  locale_t m_previous = static_cast<locale_t>(0);
};

std::string codec_error(archive* a) {
  if (const char* text = archive_error_string(a); text != nullptr && *text != '\0') {
    std::string message(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    if (!message.empty()) return message;
  }
  if (archive_errno(a) > 0) return os::os_error_text(archive_errno(a));
  return "the archive cannot be read";
}

// The archive file as libarchive reads it. Reads go through a window of the file: the seekable
// ZIP reader jumps to every entry's local header, and for archives of small entries the next
// header is nearly always in the bytes just read, so most jumps cost no system call. Reads
// that follow each other grow the window; a jump elsewhere starts small again, so that a
// listing that visits the headers of large entries reads little of their data.
class ArchiveSource {
 public:
  ArchiveSource(os::Fd fd, std::uint64_t size, TransferProgress* progress)
      : m_fd(std::move(fd)), m_size(size), m_progress(progress) {}

  void attach(archive* a) {
    archive_read_set_callback_data(a, this);
    archive_read_set_read_callback(a, &ArchiveSource::read);
    archive_read_set_skip_callback(a, &ArchiveSource::skip);
    archive_read_set_seek_callback(a, &ArchiveSource::seek);
  }

  // Brings the reported bytes up to the archive's size once everything was taken from it: a
  // ZIP's central directory is read first and parts of it twice, so the sum of reads is no
  // exact measure.
  void report_complete() { report(m_size); }

 private:
  static constexpr std::size_t first_read = 16 * 1024;
  static constexpr std::size_t largest_read = 1024 * 1024;

  static la_ssize_t read(archive* a, void* data, const void** buffer) {
    auto& self = *static_cast<ArchiveSource*>(data);
    if (self.m_position >= self.m_window_start && self.m_position < self.m_window_start + self.m_window_size) {
      const std::size_t offset = static_cast<std::size_t>(self.m_position - self.m_window_start);
      *buffer = self.m_buffer.get() + offset;
      const std::size_t available = self.m_window_size - offset;
      self.m_position += available;
      return static_cast<la_ssize_t>(available);
    }
    if (!self.m_buffer) self.m_buffer = std::make_unique_for_overwrite<char[]>(largest_read);
    const bool follows = self.m_position == self.m_window_start + self.m_window_size;
    self.m_next_read = follows ? std::min(self.m_next_read * 2, largest_read) : first_read;
    ssize_t n;
    do {
      n = ::pread(self.m_fd.get(), self.m_buffer.get(), self.m_next_read, static_cast<off_t>(self.m_position));
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      const int error = errno;
      archive_set_error(a, error, "%s", os::os_error_text(error).c_str());
      return -1;
    }
    self.m_window_start = self.m_position;
    self.m_window_size = static_cast<std::size_t>(n);
    self.m_position += static_cast<std::uint64_t>(n);
    self.m_read += static_cast<std::uint64_t>(n);
    self.report(self.m_read);
    *buffer = self.m_buffer.get();
    return n;
  }

  static la_int64_t skip(archive*, void* data, la_int64_t request) {
    auto& self = *static_cast<ArchiveSource*>(data);
    if (request <= 0 || self.m_position >= self.m_size) return 0;
    const std::uint64_t skipped = std::min(static_cast<std::uint64_t>(request), self.m_size - self.m_position);
    self.m_position += skipped;
    self.m_read += skipped;
    self.report(self.m_read);
    return static_cast<la_int64_t>(skipped);
  }

  static la_int64_t seek(archive*, void* data, la_int64_t offset, int whence) {
    auto& self = *static_cast<ArchiveSource*>(data);
    std::int64_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<std::int64_t>(self.m_position);
    else if (whence == SEEK_END) base = static_cast<std::int64_t>(self.m_size);
    else if (whence != SEEK_SET) return ARCHIVE_FATAL;
    if ((offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset) || base + offset < 0)
      return ARCHIVE_FATAL;
    self.m_position = static_cast<std::uint64_t>(base + offset);
    return static_cast<la_int64_t>(self.m_position);
  }

  void report(std::uint64_t consumed) {
    if (m_progress == nullptr) return;
    const std::uint64_t capped = std::min(consumed, m_size);
    if (capped > m_reported) {
      m_progress->add_bytes(capped - m_reported);
      m_reported = capped;
    }
  }

  os::Fd m_fd;
  std::uint64_t m_size = 0;
  TransferProgress* m_progress = nullptr;
  std::unique_ptr<char[]> m_buffer;
  std::uint64_t m_window_start = 0;
  std::size_t m_window_size = 0;
  std::uint64_t m_position = 0;
  std::size_t m_next_read = first_read;
  std::uint64_t m_read = 0;      // bytes read or skipped so far
  std::uint64_t m_reported = 0;  // bytes added to the progress so far
};

struct ArchiveFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveFree>;

// A reader for `kind` alone: the name decides, and an archive that is something else under that
// name is refused by the codec instead of being read as whatever it turns out to be.
tl::expected<ArchivePtr, std::string> open_reader(ArchiveSource& source, ArchiveKind kind) {
  ArchivePtr a(archive_read_new());
  if (!a) return tl::unexpected(os::os_error_text(ENOMEM));
  int supported = ARCHIVE_OK;
  switch (kind) {
    case ArchiveKind::Zip:
      // Entries are found through the central directory, as every other tool finds them, not
      // by a scan for local headers that data inside an entry could imitate.
      supported = archive_read_support_format_zip_seekable(a.get());
      break;
    case ArchiveKind::TarGz:
      supported = archive_read_support_filter_gzip(a.get());
      if (supported < ARCHIVE_WARN) break;
      [[fallthrough]];
    case ArchiveKind::Tar:
      supported = archive_read_support_format_tar(a.get());
      break;
  }
  if (supported < ARCHIVE_WARN) return tl::unexpected(codec_error(a.get()));
  source.attach(a.get());
  if (archive_read_open1(a.get()) != ARCHIVE_OK) return tl::unexpected(codec_error(a.get()));
  return a;
}

struct OpenedArchive {
  os::Fd fd;
  std::uint64_t size = 0;
  ArchiveKind kind = ArchiveKind::Zip;
};

tl::expected<OpenedArchive, std::string> open_archive_file(const fs::path& path) {
  if (has_nul(path)) return tl::unexpected(os::os_error_text(EINVAL));
  const auto kind = model::archive_kind(path);
  if (!kind) return tl::unexpected(error_text("not a ZIP, TAR or TAR.GZ archive"));
  // O_NONBLOCK: a named pipe under an archive's name must not hang the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return tl::unexpected(os::os_error_text(errno));
  os::Fd owned(fd);
  auto status = os::status_of_fd(fd);
  if (!status) return tl::unexpected(os::os_error_text(status.error()));
  if (S_ISDIR(status->st_mode)) return tl::unexpected(os::os_error_text(EISDIR));
  if (!S_ISREG(status->st_mode)) return tl::unexpected(error_text("the archive is not a regular file"));
  return OpenedArchive{std::move(owned), static_cast<std::uint64_t>(status->st_size), *kind};
}

enum class EntryType { File, Folder, Other };

struct CountedEntry {
  archive_entry* entry = nullptr;
  std::string path;  // confined: components joined by "/"
  EntryType type = EntryType::File;
  std::uint64_t declared = 0;
};

// The entries of an archive that count, in the order libarchive yields them: links are passed
// over, every other entry is held to the limits and confined before anything is done with it.
class EntryWalker {
 public:
  EntryWalker(archive* a, ArchiveKind kind) : m_archive(a), m_zip(kind == ArchiveKind::Zip) {}

  // The next counted entry; nullptr after the last.
  tl::expected<const CountedEntry*, std::string> next() {
    for (;;) {
      archive_entry* entry = nullptr;
      const int read = archive_read_next_header(m_archive, &entry);
      if (read == ARCHIVE_EOF) return nullptr;
      if (read < ARCHIVE_WARN) return tl::unexpected(codec_error(m_archive));
      const auto type = archive_entry_filetype(entry);
      if (type == AE_IFLNK) continue;
      if (!m_zip && archive_entry_hardlink(entry) != nullptr) continue;

      // libarchive refuses negative sizes itself; the limits would take one for a huge size.
      const std::uint64_t declared =
          archive_entry_size_is_set(entry) ? static_cast<std::uint64_t>(archive_entry_size(entry)) : 0;
      if (auto admitted = m_limits.admit(declared); !admitted) return tl::unexpected(std::move(admitted.error()));

      const char* name = archive_entry_pathname(entry);
      if (name == nullptr) {
        // A name the codec could not convert (a ZIP name flagged UTF-8 that is not).
        return tl::unexpected(read == ARCHIVE_WARN ? codec_error(m_archive) : error_text(empty_error));
      }
      const std::string_view stored(name);
      switch (confine_into(stored, m_current.path)) {
        case Confined::Escapes: return tl::unexpected(error_text(escapes_error));
        case Confined::Empty:
          // "./" is the archive's own top folder (what `tar -C folder .` writes first): it is
          // the destination itself. Only a file without a name is an error.
          if (type == AE_IFDIR || stored.ends_with('/')) continue;
          return tl::unexpected(error_text(empty_error));
        case Confined::Yes: break;
      }
      m_current.entry = entry;
      m_current.declared = declared;
      if (m_zip) {
        // Anything in a ZIP that is neither a link nor a folder is taken for a file: the mode
        // is only a hint there, and a file is the one thing that cannot do harm.
        m_current.type = stored.ends_with('/') || type == AE_IFDIR ? EntryType::Folder : EntryType::File;
      } else {
        m_current.type = type == AE_IFREG ? EntryType::File : type == AE_IFDIR ? EntryType::Folder : EntryType::Other;
      }
      return &m_current;
    }
  }

 private:
  archive* m_archive;
  bool m_zip;
  EntryLimits m_limits;
  CountedEntry m_current;
};

// ---------------------------------------------------------------------------------------------
// Extraction: libarchive decodes on one thread, the files are written on another. The decoder
// hands over batches of operations with the bytes they write; the writer carries them out in
// order, so the first failure in archive order is the one reported, whichever side found it.

struct Op {
  enum class Kind : std::uint8_t { Folder, File, Data, EndFile, Fail };
  Kind kind = Kind::Fail;
  std::uint32_t text = 0;  // Folder, File: the confined path; Fail: the error; in Batch::text
  std::uint32_t text_size = 0;
  std::uint32_t data = 0;  // Data: the bytes, in Batch::data
  std::uint32_t data_size = 0;
  std::uint64_t value = 0;  // Data: the bytes' offset in the file; EndFile: the file's size
};

struct Batch {
  static constexpr std::size_t capacity = 256 * 1024;
  static constexpr std::size_t max_ops = 4096;

  std::vector<Op> ops;
  std::string text;
  std::unique_ptr<char[]> data = std::make_unique_for_overwrite<char[]>(capacity);
  std::size_t used = 0;

  std::string_view text_of(const Op& op) const { return std::string_view(text).substr(op.text, op.text_size); }
  void clear() {
    ops.clear();
    text.clear();
    used = 0;
  }
};

// Batches going from the decoder to the writer and back. At most `max_batches` exist, which
// bounds what is held in memory however far the decoder runs ahead.
class Channel {
 public:
  static constexpr std::size_t max_batches = 64;

  // Decoder: an empty batch to fill; null once the writer gave up.
  Batch* take_empty() {
    std::unique_lock lock(m_mutex);
    m_to_decoder.wait(lock, [&] { return m_stopped || !m_free.empty() || m_all.size() < max_batches; });
    if (m_stopped) return nullptr;
    if (!m_free.empty()) {
      Batch* batch = m_free.back();
      m_free.pop_back();
      return batch;
    }
    m_all.push_back(std::make_unique<Batch>());
    return m_all.back().get();
  }
  void send(Batch* batch) {
    {
      std::lock_guard lock(m_mutex);
      m_full.push_back(batch);
    }
    m_to_writer.notify_one();
  }
  // Decoder: nothing more comes; `failure` when the decoder itself broke down.
  void close(std::optional<std::string> failure = std::nullopt) {
    {
      std::lock_guard lock(m_mutex);
      m_closed = true;
      if (failure) m_failure = std::move(failure);
    }
    m_to_writer.notify_one();
  }

  // Writer: the next full batch; null once the decoder closed and all were taken.
  Batch* receive() {
    std::unique_lock lock(m_mutex);
    m_to_writer.wait(lock, [&] { return m_closed || !m_full.empty(); });
    if (m_full.empty()) return nullptr;
    Batch* batch = m_full.front();
    m_full.pop_front();
    return batch;
  }
  void give_back(Batch* batch) {
    batch->clear();
    {
      std::lock_guard lock(m_mutex);
      m_free.push_back(batch);
    }
    m_to_decoder.notify_one();
  }
  // Writer: stops the decoder at its next batch.
  void stop() {
    {
      std::lock_guard lock(m_mutex);
      m_stopped = true;
    }
    m_to_decoder.notify_one();
  }
  std::optional<std::string> failure() {
    std::lock_guard lock(m_mutex);
    return m_failure;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_to_writer;
  std::condition_variable m_to_decoder;
  std::vector<std::unique_ptr<Batch>> m_all;
  std::vector<Batch*> m_free;
  std::deque<Batch*> m_full;
  bool m_closed = false;
  bool m_stopped = false;
  std::optional<std::string> m_failure;
};

class Decoder {
 public:
  Decoder(Channel& channel, TransferProgress* progress) : m_channel(channel), m_progress(progress) {}

  // Decodes everything, or up to the first failure, which goes to the writer as the last
  // operation; then tells the writer that nothing more comes.
  void run(ArchiveSource& source, ArchiveKind kind) {
    decode(source, kind);
    if (m_batch != nullptr) m_channel.send(std::exchange(m_batch, nullptr));
    m_channel.close();
  }

 private:
  void decode(ArchiveSource& source, ArchiveKind kind) {
    Utf8Names names;
    auto opened = open_reader(source, kind);
    if (!opened) return fail(opened.error());
    archive* a = opened->get();
    const std::string_view truncated = kind == ArchiveKind::Zip ? "truncated ZIP entry" : "truncated TAR entry";
    EntryWalker walker(a, kind);
    for (;;) {
      if (cancelled()) return fail(cancelled_error);
      auto next = walker.next();
      if (!next) return fail(next.error());
      const CountedEntry* entry = *next;
      if (entry == nullptr) break;
      if (entry->type == EntryType::Folder) {
        if (!add(Op::Kind::Folder, entry->path)) return;
      } else if (entry->type == EntryType::File) {
        if (!add(Op::Kind::File, entry->path) || !stream(a, *entry, truncated)) return;
      }
      // Other kinds (devices, pipes, sockets) are passed over; the next header skips their data.
    }
    source.report_complete();
  }

  void fail(std::string_view text) { add(Op::Kind::Fail, text); }

  bool cancelled() const { return m_progress != nullptr && m_progress->cancelled(); }

  // Copies the entry's bytes into batches, never more than it declared: a header that lies
  // about an entry's size is how an archive smuggles in more than the limits allowed.
  bool stream(archive* a, const CountedEntry& entry, std::string_view truncated) {
    std::uint64_t end = 0;
    std::optional<std::string> warning;
    for (;;) {
      const void* block = nullptr;
      std::size_t size = 0;
      la_int64_t offset = 0;
      const int read = archive_read_data_block(a, &block, &size, &offset);
      if (read == ARCHIVE_EOF) {
        // The offset at the end is the file's length, past a trailing hole of a sparse entry.
        if (offset > 0 && static_cast<std::uint64_t>(offset) > end) end = static_cast<std::uint64_t>(offset);
        break;
      }
      if (read < ARCHIVE_WARN) return fail_and_stop(codec_error(a));
      // A warning comes with the entry's last bytes (a ZIP entry of another size than declared,
      // a bad checksum); the bytes still count, so that a size that lies is told as such.
      if (read == ARCHIVE_WARN && !warning) warning = codec_error(a);
      if (offset < 0 || static_cast<std::uint64_t>(offset) > entry.declared ||
          size > entry.declared - static_cast<std::uint64_t>(offset))
        return fail_and_stop(truncated);
      if (size > 0 && !add_data(static_cast<std::uint64_t>(offset), static_cast<const char*>(block), size))
        return false;
      end = std::max(end, static_cast<std::uint64_t>(offset) + size);
      if (cancelled()) return fail_and_stop(cancelled_error);
    }
    if (end != entry.declared) return fail_and_stop(truncated);
    if (warning) return fail_and_stop(*warning);
    return add(Op::Kind::EndFile, {}, entry.declared);
  }

  bool fail_and_stop(std::string_view text) {
    fail(text);
    return false;
  }

  bool ensure_batch() {
    if (m_batch == nullptr) m_batch = m_channel.take_empty();
    return m_batch != nullptr;
  }
  void flush() {
    if (m_batch != nullptr) m_channel.send(std::exchange(m_batch, nullptr));
  }

  bool add(Op::Kind kind, std::string_view text, std::uint64_t value = 0) {
    if (!ensure_batch()) return false;
    if (m_batch->ops.size() >= Batch::max_ops || m_batch->text.size() + text.size() > Batch::capacity) {
      flush();
      if (!ensure_batch()) return false;
    }
    Op op;
    op.kind = kind;
    op.text = static_cast<std::uint32_t>(m_batch->text.size());
    op.text_size = static_cast<std::uint32_t>(text.size());
    op.value = value;
    m_batch->text.append(text);
    m_batch->ops.push_back(op);
    return true;
  }

  bool add_data(std::uint64_t offset, const char* bytes, std::size_t size) {
    while (size > 0) {
      if (!ensure_batch()) return false;
      if (m_batch->used == Batch::capacity || m_batch->ops.size() >= Batch::max_ops) {
        flush();
        continue;
      }
      const std::size_t n = std::min(size, Batch::capacity - m_batch->used);
      std::memcpy(m_batch->data.get() + m_batch->used, bytes, n);
      Op op;
      op.kind = Op::Kind::Data;
      op.data = static_cast<std::uint32_t>(m_batch->used);
      op.data_size = static_cast<std::uint32_t>(n);
      op.value = offset;
      m_batch->ops.push_back(op);
      m_batch->used += n;
      bytes += n;
      size -= n;
      offset += n;
    }
    return true;
  }

  Channel& m_channel;
  TransferProgress* m_progress;
  Batch* m_batch = nullptr;
};

tl::expected<void, int> write_all(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return tl::unexpected(errno);
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

// Carries out the decoder's operations inside the private folder `root`, every step relative to
// an open folder and never following a link.
class TreeWriter {
 public:
  TreeWriter(int root, TransferProgress* progress) : m_root(root), m_progress(progress) {}

  tl::expected<void, std::string> apply(const Batch& batch) {
    for (const Op& op : batch.ops) {
      if (m_progress != nullptr && m_progress->cancelled()) return tl::unexpected(std::string(cancelled_error));
      switch (op.kind) {
        case Op::Kind::Fail: return tl::unexpected(std::string(batch.text_of(op)));
        case Op::Kind::Folder:
          if (auto made = folder(batch.text_of(op)); !made) return tl::unexpected(os::os_error_text(made.error()));
          break;
        case Op::Kind::File:
          if (auto made = begin_file(batch.text_of(op)); !made) return tl::unexpected(os::os_error_text(made.error()));
          break;
        case Op::Kind::Data:
          if (auto written = write(op.value, batch.data.get() + op.data, op.data_size); !written)
            return tl::unexpected(os::os_error_text(written.error()));
          break;
        case Op::Kind::EndFile:
          if (auto ended = end_file(op.value); !ended) return tl::unexpected(os::os_error_text(ended.error()));
          break;
      }
    }
    return {};
  }

  // The files written, by their paths inside the root.
  std::vector<std::string>& written() { return m_written; }

 private:
  // The folder at `path` inside the root, made with any missing parents (0777 less the umask,
  // applied by the system). Consecutive entries of an archive mostly share their folder, so the
  // last one stays open and deeper ones are reached from it.
  tl::expected<int, int> folder(std::string_view path) {
    if (path.empty()) return m_root;
    if (m_cached.valid() && path == m_cached_path) return m_cached.get();
    int current = m_root;
    std::string_view rest = path;
    if (m_cached.valid() && path.size() > m_cached_path.size() && path.starts_with(m_cached_path) &&
        path[m_cached_path.size()] == '/') {
      current = m_cached.get();
      rest.remove_prefix(m_cached_path.size() + 1);
    }
    os::Fd held;
    while (!rest.empty()) {
      const std::size_t slash = rest.find('/');
      m_name.assign(rest.substr(0, slash));
      rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
      constexpr int flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
      int fd = ::openat(current, m_name.c_str(), flags);
      if (fd < 0 && errno == ENOENT) {
        if (::mkdirat(current, m_name.c_str(), 0777) != 0 && errno != EEXIST) return tl::unexpected(errno);
        fd = ::openat(current, m_name.c_str(), flags);
      }
      if (fd < 0) return tl::unexpected(errno);
      held = os::Fd(fd);
      current = fd;
    }
    m_cached = std::move(held);
    m_cached_path.assign(path);
    return m_cached.get();
  }

  tl::expected<void, int> begin_file(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::string_view parent = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
    auto dir = folder(parent);
    if (!dir) return tl::unexpected(dir.error());
    m_name.assign(slash == std::string_view::npos ? path : path.substr(slash + 1));
    auto created = os::create_new_file_at(*dir, m_name.c_str(), 0666);
    if (!created) return tl::unexpected(created.error());
    m_file = std::move(*created);
    m_position = 0;
    m_file_path.assign(path);
    if (m_progress != nullptr) {
      // Every file would be a lock and a wake-up of the window for thousands of small files.
      const auto now = std::chrono::steady_clock::now();
      if (m_written.empty() || now - m_last_shown >= std::chrono::milliseconds(50)) {
        m_last_shown = now;
        m_progress->set_current(text::lossy_utf8(m_name));
      }
    }
    return {};
  }

  tl::expected<void, int> write(std::uint64_t offset, const char* bytes, std::size_t size) {
    if (offset != m_position && ::lseek(m_file.get(), static_cast<off_t>(offset), SEEK_SET) < 0)
      return tl::unexpected(errno);
    if (auto written = write_all(m_file.get(), bytes, size); !written) return written;
    m_position = offset + size;
    return {};
  }

  tl::expected<void, int> end_file(std::uint64_t size) {
    // A sparse entry may end in a hole, which no data block covers.
    if (size > m_position && ::ftruncate(m_file.get(), static_cast<off_t>(size)) != 0) return tl::unexpected(errno);
    if (::close(m_file.release()) != 0 && errno != EINTR) return tl::unexpected(errno);
    m_written.push_back(std::move(m_file_path));
    m_file_path.clear();
    if (m_progress != nullptr) m_progress->add_item();
    return {};
  }

  int m_root;
  TransferProgress* m_progress;
  os::Fd m_cached;
  std::string m_cached_path;
  std::string m_name;
  os::Fd m_file;
  std::uint64_t m_position = 0;
  std::string m_file_path;
  std::vector<std::string> m_written;
  std::chrono::steady_clock::time_point m_last_shown{};
};

// Decodes `source` on a thread of its own while this one writes into `root`. Returns the paths
// of the files written, inside the root.
tl::expected<std::vector<std::string>, std::string> run_extraction(ArchiveSource& source, ArchiveKind kind, int root,
                                                                   TransferProgress* progress) {
  Channel channel;
  std::thread decoding;
  try {
    decoding = std::thread([&] {
      Decoder decoder(channel, progress);
      try {
        decoder.run(source, kind);
      } catch (const std::exception& error) {
        channel.close(std::string(error.what()));
      }
    });
  } catch (const std::system_error& error) {
    return tl::unexpected(os::os_error_text(error.code().value()));
  }
  TreeWriter writer(root, progress);
  tl::expected<void, std::string> outcome;
  try {
    while (Batch* batch = channel.receive()) {
      outcome = writer.apply(*batch);
      channel.give_back(batch);
      if (!outcome) break;
    }
  } catch (const std::exception& error) {
    outcome = tl::unexpected(std::string(error.what()));
  }
  channel.stop();
  decoding.join();
  if (!outcome) return tl::unexpected(std::move(outcome.error()));
  if (auto failure = channel.failure()) return tl::unexpected(std::move(*failure));
  return std::move(writer.written());
}

// ---------------------------------------------------------------------------------------------
// Temporary folders and what crashes leave of them

constexpr std::string_view extracting_marker = ".extracting-";
constexpr std::string_view zip_part_marker = ".zip-part-";

// Creating and locking a temporary folder in this process, and telling a leftover of this
// process by its free lock, exclude each other: between the mkdir and the flock a folder of a
// running extraction would look like the leftover of one that ended.
std::mutex& leftover_mutex() { return archive_leftover_mutex(); }

bool all_of(std::string_view text, bool (*accept)(char)) {
  return !text.empty() && std::all_of(text.begin(), text.end(), accept);
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

enum class LeftoverKind { Extraction, ZipPart };
struct Leftover {
  LeftoverKind kind;
  pid_t pid;
};

// "<digits>-<rest>" with the digits a process id: the id, when `rest` is accepted.
std::optional<pid_t> owner_pid(std::string_view text, bool (*accept)(char)) {
  const std::size_t dash = text.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::string_view digits = text.substr(0, dash);
  if (!all_of(digits, is_digit) || !all_of(text.substr(dash + 1), accept)) return std::nullopt;
  pid_t pid = 0;
  const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  if (parsed.ec != std::errc{} || pid <= 0) return std::nullopt;
  return pid;
}

// "." + name + ".extracting-<pid>-<n>" for extractions; "." + name + ".zip-part-<pid>-<hex>" for
// ZIP archives being written where the file system has no unnamed temporary files.
std::optional<Leftover> parse_leftover(std::string_view name) {
  if (!name.starts_with('.')) return std::nullopt;
  for (std::size_t at = name.find(extracting_marker, 1); at != std::string_view::npos;
       at = name.find(extracting_marker, at + 1))
    if (auto pid = owner_pid(name.substr(at + extracting_marker.size()), is_digit))
      return Leftover{LeftoverKind::Extraction, *pid};
  for (std::size_t at = name.find(zip_part_marker, 1); at != std::string_view::npos;
       at = name.find(zip_part_marker, at + 1))
    if (auto pid = owner_pid(name.substr(at + zip_part_marker.size()), is_hex))
      return Leftover{LeftoverKind::ZipPart, *pid};
  return std::nullopt;
}

// Removes the leftover `name` of the open folder `dir` when it is this user's, and its owner
// is gone: its lock is free, and its process no longer exists or is this one (a lock that is
// free in this process means that run ended). On a file system without locks only a process
// that no longer exists speaks for its leftovers.
bool remove_leftover(int dir, const std::string& name, const Leftover& leftover) {
  auto status = os::status_at(dir, name.c_str());
  if (!status || status->st_uid != ::geteuid()) return false;
  const bool folder = leftover.kind == LeftoverKind::Extraction;
  if (folder ? !S_ISDIR(status->st_mode) : !S_ISREG(status->st_mode)) return false;
  const bool ours = leftover.pid == ::getpid();
  if (!ours && (::kill(leftover.pid, 0) == 0 || errno != ESRCH)) return false;

  os::Fd held;
  {
    std::lock_guard guard(leftover_mutex());
    const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (folder ? O_DIRECTORY : 0);
    const int fd = ::openat(dir, name.c_str(), flags);
    if (fd < 0) return false;
    held = os::Fd(fd);
    auto opened = os::status_of_fd(fd);
    if (!opened || opened->st_dev != status->st_dev || opened->st_ino != status->st_ino) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK || ours) return false;
    }
  }
  if (folder) return os::remove_tree_at(dir, name.c_str(), os::Removal::MakeRemovable).has_value();
  return ::unlinkat(dir, name.c_str(), 0) == 0;
}

mode_t current_umask() {
  // umask() can only be read by setting it, which other threads would see for a moment.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (!line.starts_with("Umask:")) continue;
    const std::size_t begin = line.find_first_not_of(" \t", 6);
    unsigned mask = 0;
    if (begin != std::string::npos &&
        std::from_chars(line.data() + begin, line.data() + line.size(), mask, 8).ec == std::errc{})
      return static_cast<mode_t>(mask & 0777);
  }
  return 022;
}

struct Reserved {
  std::string name;
  os::Fd fd;  // holds the lock
};

// A new private folder in `parent` for extracting to `destination_name`, open and locked.
tl::expected<Reserved, std::string> reserve_extraction_folder(int parent, std::string_view destination_name) {
  // A name near the system's limit would leave no room for the marker; the temporary name
  // only has to be recognizable, not complete.
  std::string_view stem = destination_name.substr(0, std::min<std::size_t>(destination_name.size(), 200));
  while (stem.size() < destination_name.size() && !stem.empty() &&
         (static_cast<unsigned char>(destination_name[stem.size()]) & 0xC0) == 0x80)
    stem.remove_suffix(1);
  const std::string prefix =
      "." + std::string(stem) + std::string(extracting_marker) + std::to_string(::getpid()) + "-";
  std::lock_guard guard(leftover_mutex());
  for (int n = 0; n < 1000; ++n) {
    std::string name = prefix + std::to_string(n);
    if (::mkdirat(parent, name.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return tl::unexpected(os::os_error_text(errno));
    }
    const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      const int error = errno;
      ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
      return tl::unexpected(os::os_error_text(error));
    }
    os::Fd folder(fd);
    // Exactly 0700 whatever the umask: the folder must be ours to fill, and nobody else's to enter.
    if (::fchmod(fd, 0700) != 0) {
      const int error = errno;
      ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
      return tl::unexpected(os::os_error_text(error));
    }
    // The lock says "running" to whoever finds the folder. Only a process that took our pid for
    // dead could hold it; then the name is left to it. Without locks, our pid speaks for us.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) continue;
    return Reserved{std::move(name), std::move(folder)};
  }
  return tl::unexpected(error_text("could not reserve a temporary extraction folder"));
}

struct TransparentHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

}  // namespace

// ---------------------------------------------------------------------------------------------

tl::expected<void, std::string> EntryLimits::admit(std::uint64_t declared) {
  if (m_entries >= max_archive_entries) return tl::unexpected(error_text("archive has too many entries"));
  if (declared > std::numeric_limits<std::uint64_t>::max() - m_bytes)
    return tl::unexpected(error_text("archive size overflow"));
  if (m_bytes + declared > max_expanded_bytes)
    return tl::unexpected(error_text("archive expands beyond the safety limit"));
  ++m_entries;
  m_bytes += declared;
  return {};
}

tl::expected<fs::path, std::string> confine_entry_path(std::string_view stored_name) {
  std::string path;
  switch (confine_into(stored_name, path)) {
    case Confined::Escapes: return tl::unexpected(error_text(escapes_error));
    case Confined::Empty: return tl::unexpected(error_text(empty_error));
    case Confined::Yes: break;
  }
  return fs::path(std::move(path));
}

std::optional<ArchiveLocation> archive_of(const fs::path& path) {
  const std::string& text = path.native();
  std::size_t end = text.size();
  while (end > 1 && text[end - 1] == '/') --end;
  while (end > 0) {
    const std::size_t slash = text.rfind('/', end - 1);
    const std::size_t begin = slash == std::string::npos ? 0 : slash + 1;
    const std::string_view name = std::string_view(text).substr(begin, end - begin);
    // Only names of archives are looked at on disk: this runs for every folder shown.
    if (!name.empty() && model::is_archive(fs::path(name))) {
      const std::string candidate = text.substr(0, end);
      struct stat st {};
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        std::string inner;
        std::string_view rest = std::string_view(text).substr(end);
        while (!rest.empty()) {
          const std::size_t from = rest.find_first_not_of('/');
          if (from == std::string_view::npos) break;
          rest.remove_prefix(from);
          const std::size_t to = std::min(rest.find('/'), rest.size());
          if (!inner.empty()) inner.push_back('/');
          inner.append(rest.substr(0, to));
          rest.remove_prefix(to);
        }
        return ArchiveLocation{candidate, inner};
      }
    }
    if (slash == std::string::npos || slash == 0) break;
    end = slash;
    while (end > 1 && text[end - 1] == '/') --end;
  }
  return std::nullopt;
}

tl::expected<std::vector<model::FileEntry>, std::string> list_archive_folder(const fs::path& archive,
                                                                            const fs::path& inner) try {
  std::string inside;
  if (confine_into(inner.native(), inside) == Confined::Escapes) return tl::unexpected(error_text(escapes_error));
  auto opened = open_archive_file(archive);
  if (!opened) return tl::unexpected(opened.error());
  const ArchiveKind kind = opened->kind;

  Utf8Names names;
  ArchiveSource source(std::move(opened->fd), opened->size, nullptr);
  auto reader = open_reader(source, kind);
  if (!reader) return tl::unexpected(reader.error());
  struct archive* a = reader->get();

  std::string base = archive.native();
  if (base.empty() || base.back() != '/') base.push_back('/');
  if (!inside.empty()) base += inside + '/';

  // Nothing the archive claims sizes anything here: the list grows with what is found.
  std::vector<model::FileEntry> entries;
  std::unordered_map<std::string, std::size_t, TransparentHash, std::equal_to<>> index;
  EntryWalker walker(a, kind);
  for (;;) {
    auto next = walker.next();
    if (!next) return tl::unexpected(next.error());
    const CountedEntry* entry = *next;
    if (entry == nullptr) break;
    // ZIP entries' data are never read unless asked for; a TAR's lie between the headers.
    if (kind != ArchiveKind::Zip && archive_read_data_skip(a) < ARCHIVE_WARN) return tl::unexpected(codec_error(a));
    // What extraction passes over (devices, pipes) is not shown either.
    if (entry->type == EntryType::Other) continue;

    std::string_view rest = entry->path;
    if (!inside.empty()) {
      if (rest.size() <= inside.size() || !rest.starts_with(inside) || rest[inside.size()] != '/') continue;
      rest.remove_prefix(inside.size() + 1);
    }
    const std::size_t slash = rest.find('/');
    const bool deeper = slash != std::string_view::npos;
    const std::string_view name = rest.substr(0, slash);
    const bool is_dir = deeper || entry->type == EntryType::Folder;
    std::optional<os::Timestamp> modified;
    if (!deeper && archive_entry_mtime_is_set(entry->entry))
      modified = os::Timestamp{archive_entry_mtime(entry->entry),
                               static_cast<std::uint32_t>(archive_entry_mtime_nsec(entry->entry))};

    if (const auto found = index.find(name); found != index.end()) {
      model::FileEntry& existing = entries[found->second];
      if (is_dir && !existing.is_dir) {
        existing.is_dir = true;
        existing.size = 0;
      }
      if (!existing.modified) existing.modified = modified;
      continue;
    }
    index.emplace(std::string(name), entries.size());
    model::FileEntry& item = entries.emplace_back();
    item.name = text::lossy_utf8(name);
    item.path = base + std::string(name);
    item.is_dir = is_dir;
    item.size = is_dir ? 0 : entry->declared;
    item.modified = modified;
    item.mime = model::mime_for_name(name);
  }
  return entries;
} catch (const std::exception& error) {
  return tl::unexpected(std::string(error.what()));
}

tl::expected<fs::path, std::string> extraction_destination(const fs::path& archive, const fs::path& current_folder) {
  std::string name = archive.filename().native();
  if (name.empty() || name == "." || name == ".." || !text::is_valid_utf8(name)) name = "Archive";
  while (name.ends_with(".gz")) name.resize(name.size() - 3);
  if (name.ends_with(".tar")) name.resize(name.size() - 4);
  if (name.ends_with(".zip")) name.resize(name.size() - 4);
  // ".tar.gz" and the like would leave nothing, and the folder would be the parent itself.
  if (name.empty()) name = "Archive";
  const fs::path parent = archive.has_parent_path() ? archive.parent_path() : current_folder;
  for (int n = 1; n <= max_name_attempts; ++n) {
    fs::path candidate = parent / (n == 1 ? name : name + ' ' + std::to_string(n));
    auto free = is_destination_free(candidate);
    if (!free) return tl::unexpected(free.error());
    if (*free == Destination::Free) return candidate;
  }
  return tl::unexpected(error_text("no free name for the extracted folder"));
}

tl::expected<std::vector<fs::path>, std::string> extract_archive(const fs::path& archive, const fs::path& destination,
                                                                 TransferProgress* progress) {
  if (has_nul(destination)) return tl::unexpected(os::os_error_text(EINVAL));
  auto free = is_destination_free(destination);
  if (!free) return tl::unexpected(free.error());
  if (*free == Destination::Taken) return tl::unexpected(error_text("the destination already exists"));
  const fs::path parent = destination.parent_path();
  if (parent.empty()) return tl::unexpected(error_text("destination has no parent"));
  const std::string name = destination.filename().native();
  if (name.empty() || name == "." || name == "..") return tl::unexpected(error_text("destination has no name"));
  std::error_code made;
  fs::create_directories(parent, made);
  if (made) return tl::unexpected(os::os_error_text(made.value()));
  auto parent_fd = os::folder_handle(parent.c_str());
  if (!parent_fd) return tl::unexpected(os::os_error_text(parent_fd.error()));

  remove_archive_leftovers(parent);

  auto opened = open_archive_file(archive);
  if (!opened) return tl::unexpected(opened.error());
  auto reserved = reserve_extraction_folder(parent_fd->get(), name);
  if (!reserved) return tl::unexpected(reserved.error());
  const auto discard = [&] {
    // The lock goes with the descriptor, after the folder: nobody else may start on it meanwhile.
    (void)os::remove_tree_at(parent_fd->get(), reserved->name.c_str(), os::Removal::MakeRemovable);
    reserved->fd = os::Fd();
  };

  if (progress != nullptr) progress->add_totals(opened->size, 0);
  tl::expected<std::vector<std::string>, std::string> written;
  try {
    ArchiveSource source(std::move(opened->fd), opened->size, progress);
    written = run_extraction(source, opened->kind, reserved->fd.get(), progress);
  } catch (const std::exception& error) {
    written = tl::unexpected(std::string(error.what()));
  }
  if (!written) {
    discard();
    return tl::unexpected(std::move(written.error()));
  }

  // Private while it filled; from now on it is the user's folder like any other they make.
  if (::fchmod(reserved->fd.get(), 0777 & ~current_umask()) != 0) {
    const int error = errno;
    discard();
    return tl::unexpected(os::os_error_text(error));
  }
  if (auto renamed = os::rename_no_replace_at(parent_fd->get(), reserved->name.c_str(), parent_fd->get(), name.c_str());
      !renamed) {
    discard();
    if (renamed.error() == EEXIST) return tl::unexpected(error_text("the destination already exists"));
    return tl::unexpected(os::os_error_text(renamed.error()));
  }
  reserved->fd = os::Fd();

  std::vector<fs::path> files;
  files.reserve(written->size());
  std::string path = destination.native();
  path.push_back('/');
  const std::size_t prefix = path.size();
  for (const std::string& file : *written) {
    path.resize(prefix);
    path += file;
    files.emplace_back(path);
  }
  return files;
}

std::size_t remove_archive_leftovers(const fs::path& folder) {
  auto reader = os::DirectoryReader::open(folder);
  if (!reader) return 0;
  std::vector<std::pair<std::string, Leftover>> found;
  while (const auto name = reader->next())
    if (auto leftover = parse_leftover(*name)) found.emplace_back(std::string(*name), *leftover);
  std::size_t removed = 0;
  for (const auto& [name, leftover] : found)
    if (remove_leftover(reader->fd(), name, leftover)) ++removed;
  return removed;
}

bool is_archive_leftover_name(std::string_view name) { return parse_leftover(name).has_value(); }

std::mutex& archive_leftover_mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace vemo::fileops

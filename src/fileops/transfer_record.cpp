/*
 * Turns transfer and batch records into line-based key=value text, with paths and names
 * percent-encoded, and parses that text back strictly. Unknown, repeated or missing fields are
 * rejected. HeldRecord creates a record file exclusively, takes a non-blocking flock before
 * writing, and then changes it in place: a one-byte phase write, appended batch lines, or a full
 * rewrite. OrphanRecord opens an existing record only if it is a private regular file of this
 * user, tries the same lock, and decodes the text to decide whether its owner is gone. The owner's
 * uid, pid, start ticks and boot id, read from /proc, stand in for the lock where flock is
 * unsupported.
 */
#include "fileops/transfer_record.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <fstream>
#include <algorithm>
#include <map>
#include <sstream>
#include <vector>

#include "platform/trash/trash.hpp"

namespace vemo::fileops {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view header = "vemo-transfer 1\n";
constexpr std::string_view batch_header = "vemo-transfer-batch 1\n";
constexpr std::string_view phase_key = "phase=";
// Records are a few paths long; anything larger is not one of ours.
constexpr std::size_t max_record_bytes = 128 * 1024;

// Yields an empty string when the file cannot be read.
std::string first_line_of(const char* file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// The start time (in clock ticks since boot) of process `pid`, the 22nd field of its stat.
std::optional<std::uint64_t> start_ticks_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  const std::size_t close = line.rfind(')');  // the command name may hold blanks and parentheses
  if (close == std::string::npos) return std::nullopt;
  // The fields after the closing parenthesis begin with the third, so the loop numbers them from 3
  // and stops at the 22nd.
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  for (int index = 3; index <= 22 && fields >> field; ++index)
    if (index == 22) {
      std::uint64_t ticks = 0;
      // A field with no leading digits gives no value rather than zero.
      if (std::from_chars(field.data(), field.data() + field.size(), ticks).ec != std::errc{}) return std::nullopt;
      return ticks;
    }
  // Fewer than 22 fields, or a stat that cannot be read because no such process exists, gives no
  // value.
  return std::nullopt;
}

std::string current_boot_id() { return first_line_of("/proc/sys/kernel/random/boot_id"); }

const char* mode_text(TransferMode mode) { return mode == TransferMode::Move ? "move" : "copy"; }

// Only the four RecordPhase letters pass; decode_record uses this to reject any other phase byte.
bool is_phase(char c) {
  return c == static_cast<char>(RecordPhase::Copying) || c == static_cast<char>(RecordPhase::Copied) ||
         c == static_cast<char>(RecordPhase::SetAside) || c == static_cast<char>(RecordPhase::Retiring);
}

// Loops because write may take fewer bytes than asked. EINTR retries, and any other error returns
// errno.
tl::expected<void, int> write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return tl::unexpected(errno);
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

tl::expected<void, int> write_phase(int fd, off_t offset, RecordPhase phase) {
  const char byte = static_cast<char>(phase);
  // The phase is one byte at a fixed offset, so changing it never shifts the rest of the record.
  // If errno is 0 after a short write, EIO is reported so the error is never 0.
  if (::pwrite(fd, &byte, 1, offset) != 1) return tl::unexpected(errno == 0 ? EIO : errno);
  return {};
}

// Locks `fd` for this holder alone. Unsupported locks count as granted: the owner's process
// then speaks for it.
enum class Locked { Yes, Busy, Unsupported };
Locked try_lock(int fd) {
  // Non-blocking: a lock held elsewhere returns Busy at once instead of waiting. Any other
  // failure, such as a file system without flock support, counts as Unsupported.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return Locked::Yes;
  if (errno == EWOULDBLOCK) return Locked::Busy;
  return Locked::Unsupported;
}

}  // namespace

RecordOwner RecordOwner::current() {
  // Reading /proc costs more than copying a small file, and a batch asks for every item. Kept
  // per thread, so that a child forked while another thread asks finds no lock held.
  thread_local std::optional<RecordOwner> known;
  const uid_t uid = ::geteuid();
  const pid_t pid = ::getpid();
  // Recomputed when the pid or effective uid differs from the cached one, as in a forked child, so
  // the cache never describes another process.
  if (!known || known->pid != pid || known->uid != uid) {
    RecordOwner owner;
    owner.uid = uid;
    owner.pid = pid;
    // Falls back to 0 when the start time cannot be read from /proc.
    owner.start_ticks = start_ticks_of(pid).value_or(0);
    owner.boot_id = current_boot_id();
    known = std::move(owner);
  }
  return *known;
}

bool RecordOwner::is_running() const {
  // A different boot id means the machine restarted, so the pid says nothing. Otherwise the pid
  // must exist with the same start ticks, which tells a reused pid apart.
  if (boot_id != current_boot_id()) return false;
  const auto ticks = start_ticks_of(pid);
  return ticks && *ticks == start_ticks;
}

namespace {

std::string owner_text(const RecordOwner& owner) {
  // Four space-separated fields, read back by parse_owner in the same order.
  return std::to_string(owner.uid) + ' ' + std::to_string(owner.pid) + ' ' + std::to_string(owner.start_ticks) + ' ' +
         trash::percent_encode(owner.boot_id);
}

tl::expected<RecordOwner, std::string> parse_owner(const std::string& text) {
  RecordOwner owner;
  std::istringstream fields(text);
  std::string boot;
  // Fails if any field is missing or not numeric; text after the fourth field is ignored.
  if (!(fields >> owner.uid >> owner.pid >> owner.start_ticks >> boot)) return tl::unexpected(std::string("owner"));
  owner.boot_id = trash::percent_decode(boot);
  return owner;
}

std::string octal_text(unsigned mode) {
  char octal[16];
  // Keeps only the low twelve bits and writes them in base 8. For example, 0100755 becomes "755".
  const auto end = std::to_chars(octal, octal + sizeof octal, mode & 07777, 8).ptr;
  return std::string(octal, end);
}

std::optional<unsigned> parse_octal_mode(std::string_view text) {
  unsigned mode = 0;
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), mode, 8);
  // The text must be all octal digits with nothing after them, at most 07777. "755" gives 0755,
  // while "8" and "17777" give no value.
  if (parsed.ec != std::errc{} || parsed.ptr != text.data() + text.size() || mode > 07777) return std::nullopt;
  return mode;
}

bool is_item_name(const std::string& name) {
  // A single path component: not empty, no slash, and not "." or "..". Joined to the destination,
  // it names an entry directly in that folder.
  return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

}  // namespace

std::string encode_record(const TransferRecord& record) {
  std::string text(header);
  text += phase_key;
  // The phase comes first, so its byte sits at a fixed offset right after the header and "phase=",
  // where set_phase overwrites it.
  text += static_cast<char>(record.phase);
  text += "\nmode=";
  text += mode_text(record.mode);
  text += "\nowner=" + owner_text(record.owner);
  text += "\nsource=" + trash::percent_encode(record.source.native());
  text += "\ndestination=" + trash::percent_encode(record.destination.native());
  text += "\nname=" + trash::percent_encode(record.name);
  text += "\nstaging=" + trash::percent_encode(record.staging.native());
  if (record.quarantine) text += "\nquarantine=" + trash::percent_encode(record.quarantine->native());
  if (record.folder_mode) text += "\nfolder-mode=" + octal_text(*record.folder_mode);
  // Every line ends in a newline, the last one included, because decode_record rejects a final
  // line without one.
  text += '\n';
  return text;
}

tl::expected<TransferRecord, std::string> decode_record(std::string_view text) {
  const auto bad = [](std::string why) { return tl::unexpected("not a transfer record: " + why); };
  if (!text.starts_with(header)) return bad("header");
  text.remove_prefix(header.size());
  std::map<std::string, std::string, std::less<>> fields;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // A record truncated mid-line is rejected as a whole.
    if (end == std::string_view::npos) return bad("unfinished line");
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return bad("line without a value");
    // Keys end at the first '=', so a value may contain '=' itself.
    if (!fields.emplace(std::string(line.substr(0, equals)), std::string(line.substr(equals + 1))).second)
      return bad("repeated field");
  }
  static const std::vector<std::string_view> required = {"phase", "mode", "owner", "source", "destination", "name",
                                                         "staging"};
  for (const auto& key : required)
    if (!fields.contains(key)) return bad(std::string(key));
  // Only the seven required keys and the two optional ones are accepted.
  for (const auto& [key, value] : fields)
    if (key != "quarantine" && key != "folder-mode" && std::find(required.begin(), required.end(), key) == required.end())
      return bad("unknown field");

  TransferRecord record;
  const std::string& phase = fields["phase"];
  if (phase.size() != 1 || !is_phase(phase[0])) return bad("phase");
  record.phase = static_cast<RecordPhase>(phase[0]);
  if (fields["mode"] == "move") record.mode = TransferMode::Move;
  else if (fields["mode"] == "copy") record.mode = TransferMode::Copy;
  else return bad("mode");
  auto owner = parse_owner(fields["owner"]);
  if (!owner) return bad(owner.error());
  record.owner = std::move(*owner);
  record.source = trash::percent_decode(fields["source"]);
  record.destination = trash::percent_decode(fields["destination"]);
  record.name = trash::percent_decode(fields["name"]);
  record.staging = trash::percent_decode(fields["staging"]);
  if (auto it = fields.find("quarantine"); it != fields.end()) record.quarantine = trash::percent_decode(it->second);
  if (auto it = fields.find("folder-mode"); it != fields.end()) {
    record.folder_mode = parse_octal_mode(it->second);
    if (!record.folder_mode) return bad("folder mode");
  }
  // Every path must be absolute, so recovery never resolves one against its working folder.
  for (const fs::path* path : {&record.source, &record.destination, &record.staging})
    if (!path->is_absolute()) return bad("relative path");
  if (record.quarantine && !record.quarantine->is_absolute()) return bad("relative path");
  if (!is_item_name(record.name)) return bad("name");
  return record;
}

std::string encode_batch_record(const BatchRecord& record) {
  std::string text(batch_header);
  text += "owner=" + owner_text(record.owner);
  text += "\ndestination=" + trash::percent_encode(record.destination.native());
  text += "\nstaging=" + trash::percent_encode(record.staging.native());
  text += '\n';
  // At creation the record holds no copied lines. Each completed item is added later through
  // append with encode_staged_copy, so both must produce the same line format.
  for (const StagedCopy& copy : record.copied) text += encode_staged_copy(copy);
  return text;
}

std::string encode_staged_copy(const StagedCopy& copy) {
  // The payload name is written raw and the name percent-encoded. A folder, for example, gives
  // "copied=payload-3 <encoded name> 755".
  std::string line = "copied=" + copy.payload + ' ' + trash::percent_encode(copy.name);
  if (copy.folder_mode) line += ' ' + octal_text(*copy.folder_mode);
  line += '\n';
  return line;
}

tl::expected<BatchRecord, std::string> decode_batch_record(std::string_view text) {
  const auto bad = [](std::string why) { return tl::unexpected("not a batch transfer record: " + why); };
  if (!text.starts_with(batch_header)) return bad("header");
  text.remove_prefix(batch_header.size());
  BatchRecord record;
  std::map<std::string, std::string, std::less<>> fields;
  // A last line without its end was cut short while appended: it says nothing.
  for (std::size_t end; (end = text.find('\n')) != std::string_view::npos;) {
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return bad("line without a value");
    const std::string_view key = line.substr(0, equals), value = line.substr(equals + 1);
    // Copied lines may appear any number of times and anywhere; each of the other three keys may
    // appear only once.
    if (key != "copied") {
      if (key != "owner" && key != "destination" && key != "staging") return bad("unknown field");
      if (!fields.emplace(std::string(key), std::string(value)).second) return bad("repeated field");
      continue;
    }
    // "payload-<n> <name>" and, for a folder, " <mode>".
    StagedCopy copy;
    const std::size_t space = value.find(' ');
    if (space == std::string_view::npos) return bad("copied item");
    copy.payload = std::string(value.substr(0, space));
    std::string_view rest = value.substr(space + 1);
    const std::size_t second = rest.find(' ');
    // With no second space, the rest is the name and no mode follows.
    copy.name = trash::percent_decode(rest.substr(0, second));
    if (second != std::string_view::npos) {
      copy.folder_mode = parse_octal_mode(rest.substr(second + 1));
      if (!copy.folder_mode) return bad("folder mode");
    }
    // Clamped, so a payload shorter than the prefix yields an empty number instead of an
    // out-of-range substr.
    const std::string_view number = std::string_view(copy.payload).substr(
        std::min(copy.payload.size(), batch_payload_prefix.size()));
    // Accepts "payload-" followed by one or more decimal digits, as in "payload-12". Both
    // "payload-" and "payload-1a" are rejected.
    if (!copy.payload.starts_with(batch_payload_prefix) || number.empty() ||
        number.find_first_not_of("0123456789") != std::string_view::npos)
      return bad("payload");
    if (!is_item_name(copy.name)) return bad("name");
    record.copied.push_back(std::move(copy));
  }
  // The header fields are checked only after the loop, since they may come after copied lines.
  for (const char* key : {"owner", "destination", "staging"})
    if (!fields.contains(key)) return bad(key);
  auto owner = parse_owner(fields["owner"]);
  if (!owner) return bad(owner.error());
  record.owner = std::move(*owner);
  record.destination = trash::percent_decode(fields["destination"]);
  record.staging = trash::percent_decode(fields["staging"]);
  if (!record.destination.is_absolute() || !record.staging.is_absolute()) return bad("relative path");
  return record;
}

tl::expected<HeldRecord, int> HeldRecord::create(const fs::path& path, const TransferRecord& record) {
  auto held = create_with(path, encode_record(record));
  // Only a single item's record stores the phase offset. A batch record keeps 0, which set_phase
  // asserts against.
  if (held) held->m_phase_offset = static_cast<off_t>(header.size() + phase_key.size());
  return held;
}

tl::expected<HeldRecord, int> HeldRecord::create(const fs::path& path, const BatchRecord& record) {
  return create_with(path, encode_batch_record(record));
}

tl::expected<HeldRecord, int> HeldRecord::create_with(const fs::path& path, const std::string& text) {
  // O_EXCL fails with EEXIST when the name is taken, and O_NOFOLLOW refuses a symlink. Mode 0600
  // gives the owner-only file that OrphanRecord::open requires.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return tl::unexpected(errno);
  HeldRecord held;
  held.m_fd = os::Fd(fd);
  held.m_path = path;
  // Someone finishing abandoned transfers may have opened the empty file first; then it is
  // theirs, and this transfer looks for another name.
  if (try_lock(fd) == Locked::Busy) {
    held.m_fd = os::Fd();
    return tl::unexpected(EEXIST);
  }
  // A failed write unlinks the half-written file, because held still has a valid descriptor for
  // remove().
  if (auto written = write_all(fd, text); !written) {
    held.remove();
    return tl::unexpected(written.error());
  }
  // m_size is the offset where append writes next.
  held.m_size = text.size();
  return held;
}

tl::expected<void, int> HeldRecord::set_phase(RecordPhase phase) {
  assert(m_phase_offset > 0);  // only one item's record has a phase
  return write_phase(m_fd.get(), m_phase_offset, phase);
}

tl::expected<void, int> HeldRecord::append(std::string_view line) {
  while (!line.empty()) {
    // Writes at the tracked end rather than the file position, so a partial write resumes right
    // after the bytes already written.
    const ssize_t n = ::pwrite(m_fd.get(), line.data(), line.size(), static_cast<off_t>(m_size));
    if (n < 0) {
      if (errno == EINTR) continue;
      return tl::unexpected(errno);
    }
    // Without this check a zero-byte write would loop forever; it is reported as EIO.
    if (n == 0) return tl::unexpected(EIO);
    m_size += static_cast<std::size_t>(n);
    line.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

tl::expected<void, int> HeldRecord::rewrite(const TransferRecord& record) {
  const std::string text = encode_record(record);
  // Truncates first, so a shorter record leaves no tail of the old one.
  if (::ftruncate(m_fd.get(), 0) != 0) return tl::unexpected(errno);
  if (::pwrite(m_fd.get(), text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
    return tl::unexpected(errno == 0 ? EIO : errno);
  m_size = text.size();
  return {};
}

void HeldRecord::remove() {
  // Does nothing once the record is removed or released, so a second call has no effect.
  if (!m_fd.valid()) return;
  ::unlink(m_path.c_str());
  m_fd = os::Fd();
}

void HeldRecord::release() { m_fd = os::Fd(); }

std::pair<OrphanRecord::Open, std::optional<OrphanRecord>> OrphanRecord::open(const fs::path& path, long settle) {
  // O_NONBLOCK keeps open from waiting on a FIFO at the path, and O_NOCTTY keeps a terminal from
  // becoming the controlling terminal. fstat then rejects anything but a regular file.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  // ENOENT means the record is gone. Every other failure, including the one O_NOFOLLOW gives for a
  // symlink, counts as Foreign.
  if (fd < 0) return {errno == ENOENT ? Open::Missing : Open::Foreign, std::nullopt};
  OrphanRecord orphan;
  orphan.m_fd = os::Fd(fd);
  orphan.m_path = path;
  struct stat st {};
  // Requires the shape create_with gives: a regular file owned by this user, with no group or
  // other bits, and no larger than max_record_bytes.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0 ||
      st.st_size > static_cast<off_t>(max_record_bytes))
    return {Open::Foreign, std::nullopt};
  const Locked locked = try_lock(fd);
  // A held lock means the owner still runs, so the record is not even read.
  if (locked == Locked::Busy) return {Open::OwnerAlive, std::nullopt};

  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  // A file that shrank since fstat reads short and counts as Foreign.
  if (::pread(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) return {Open::Foreign, std::nullopt};
  tl::expected<std::variant<TransferRecord, BatchRecord>, std::string> record = tl::unexpected(std::string());
  // The header picks the decoder. Anything else, including an empty file, goes to decode_record
  // and fails there.
  if (text.starts_with(batch_header)) record = decode_batch_record(text);
  else record = decode_record(text);
  // A record cut short by a crash while it was written: ours, but it says nothing. Left alone
  // while young, as it may be one being written right now on a file system without locks.
  if (!record) {
    // With the default settle of 60, a record last written 30 seconds ago is OwnerAlive, and one
    // written 90 seconds ago is Unreadable.
    if (std::time(nullptr) - st.st_mtime < settle) return {Open::OwnerAlive, std::nullopt};
    return {Open::Unreadable, std::move(orphan)};
  }
  const RecordOwner& owner = std::visit([](const auto& r) -> const RecordOwner& { return r.owner; }, *record);
  // Beyond the file's owner checked above, the uid inside the record must also be this user's.
  if (owner.uid != ::geteuid()) return {Open::Foreign, std::nullopt};
  // The recorded process is consulted only where flock is unsupported. Elsewhere, a free lock
  // alone shows the owner is gone.
  if (locked == Locked::Unsupported && owner.is_running()) return {Open::OwnerAlive, std::nullopt};
  orphan.m_record = std::move(*record);
  return {Open::Orphan, std::move(orphan)};
}

tl::expected<void, int> OrphanRecord::set_phase(RecordPhase phase) {
  assert(!is_batch());
  // An item's record always puts the phase byte right after the header and "phase=", so the offset
  // is derived here rather than stored.
  return write_phase(m_fd.get(), static_cast<off_t>(header.size() + phase_key.size()), phase);
}

void OrphanRecord::remove() {
  if (!m_fd.valid()) return;
  ::unlink(m_path.c_str());
  m_fd = os::Fd();
}

}  // namespace vemo::fileops

#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#include "platform/os/file_ops.hpp"

namespace vemo::fileops {

enum class TransferMode { Copy, Move };

// Where a transfer stands, as its records say. A staging folder's record goes from Copying
// to Copied once the payload is complete; a source quarantine's record goes from SetAside to
// Retiring once the copy is published, after which the quarantine is only ever removed.
enum class RecordPhase : char { Copying = 'W', Copied = 'C', SetAside = 'A', Retiring = 'R' };

// The process that runs a transfer. While it lives it holds a lock on its records; the
// process id, its start time and the boot id only serve where a file system has no locks.
struct RecordOwner {
  uid_t uid = 0;
  pid_t pid = 0;
  std::uint64_t start_ticks = 0;
  std::string boot_id;
  bool operator==(const RecordOwner&) const = default;

  // This process; worked out once per process and thread (a forked child works out its own).
  static RecordOwner current();
  // Whether this owner is a process still running on this boot.
  bool is_running() const;
};

// What a transfer set out to do, kept in its staging folder (the file "intent" beside the
// payload) and, for a move across file systems, beside the source quarantine (the
// quarantine's name followed by ".intent"), so that what a crash left behind can be finished.
struct TransferRecord {
  TransferMode mode = TransferMode::Copy;
  RecordPhase phase = RecordPhase::Copying;
  RecordOwner owner;
  std::filesystem::path source;       // the item as the user named it
  std::filesystem::path destination;  // the folder the item goes to
  std::string name;                   // the wanted name in the destination (raw bytes)
  std::filesystem::path staging;      // the staging folder
  std::optional<std::filesystem::path> quarantine;  // a move across file systems only
  std::optional<unsigned> folder_mode;  // the permission bits a copied folder takes once published

  bool operator==(const TransferRecord&) const = default;
};

std::string encode_record(const TransferRecord& record);
tl::expected<TransferRecord, std::string> decode_record(std::string_view text);

// One item of a batch whose copy in the staging folder is complete.
struct StagedCopy {
  std::string payload;                  // its name in the staging folder: "payload-" and a number
  std::string name;                     // the wanted name in the destination (raw bytes)
  std::optional<unsigned> folder_mode;  // the permission bits a copied folder takes once published

  bool operator==(const StagedCopy&) const = default;
};

// What a batch of copies into one folder set out to do, kept as the file "intent" of the
// batch's staging folder. Each item is copied into the staging folder under its own payload
// name; once its copy is complete, a line naming it is appended to the record, and only then
// is it published. So a payload the record does not name is partial, one it names is complete
// until published, and one it names that is gone was published. A line cut short by a crash
// names nothing.
struct BatchRecord {
  RecordOwner owner;
  std::filesystem::path destination;  // the folder the items go to
  std::filesystem::path staging;      // the staging folder
  std::vector<StagedCopy> copied;     // in the order the copies completed

  bool operator==(const BatchRecord&) const = default;
};

// The record without its items, as a batch starts it; then one line per item, appended.
std::string encode_batch_record(const BatchRecord& record);
std::string encode_staged_copy(const StagedCopy& copy);
tl::expected<BatchRecord, std::string> decode_batch_record(std::string_view text);

inline constexpr std::string_view intent_name = "intent";
inline constexpr std::string_view intent_suffix = ".intent";
inline constexpr std::string_view batch_payload_prefix = "payload-";

// A record file created and locked by the transfer that owns it, for the transfer's life.
class HeldRecord {
 public:
  HeldRecord() = default;
  // Creates `path` as a new owner-only file holding `record`, locked before it is written.
  static tl::expected<HeldRecord, int> create(const std::filesystem::path& path, const TransferRecord& record);
  static tl::expected<HeldRecord, int> create(const std::filesystem::path& path, const BatchRecord& record);

  // Changes the phase in place: one byte, so a reader never sees half a change.
  tl::expected<void, int> set_phase(RecordPhase phase);
  // Writes the whole record anew. A crash in the middle leaves a record that says nothing,
  // which is only ever taken to mean "remove what was staged"; so rewrite only while the
  // source is still whole.
  tl::expected<void, int> rewrite(const TransferRecord& record);
  // Adds `line` at the end of a batch record. After a failure the record may end in part of
  // it, so nothing more may be appended.
  tl::expected<void, int> append(std::string_view line);
  // How many bytes the record holds.
  std::size_t size() const { return m_size; }
  // Removes the file; the lock goes with the descriptor.
  void remove();
  // Lets the file go without removing it: the lock is released and whoever lists its folder
  // next may finish what it describes.
  void release();
  bool held() const { return m_fd.valid(); }
  const std::filesystem::path& path() const { return m_path; }

 private:
  static tl::expected<HeldRecord, int> create_with(const std::filesystem::path& path, const std::string& text);

  os::Fd m_fd;
  std::filesystem::path m_path;
  off_t m_phase_offset = 0;
  std::size_t m_size = 0;
};

// A record of a transfer whose owner is gone, opened and locked by the one who finishes it.
class OrphanRecord {
 public:
  enum class Open {
    Orphan,      // ours, its owner gone: `record()` says what to finish
    Unreadable,  // ours, its owner gone, but cut short before it said anything
    OwnerAlive,  // its transfer still runs
    Foreign,     // not a private record file of this user
    Missing,
  };

  // Opens the record at `path` when it is a private file of this user whose owner is gone
  // (its lock is free, or on a file system without locks its process no longer runs).
  // A record cut short is taken for one being written until `settle` seconds after its last write.
  static std::pair<Open, std::optional<OrphanRecord>> open(const std::filesystem::path& path, long settle = 60);

  // Whether it is a batch's record; record() is for one item's only, batch() for a batch's.
  bool is_batch() const { return std::holds_alternative<BatchRecord>(m_record); }
  const TransferRecord& record() const { return std::get<TransferRecord>(m_record); }
  const BatchRecord& batch() const { return std::get<BatchRecord>(m_record); }
  tl::expected<void, int> set_phase(RecordPhase phase);
  void remove();

 private:
  os::Fd m_fd;
  std::filesystem::path m_path;
  std::variant<TransferRecord, BatchRecord> m_record;
};

}  // namespace vemo::fileops

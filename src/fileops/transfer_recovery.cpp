// Finishing transfers that a crash cut short.
//
// A transfer leaves at most two kinds of things behind: its staging folder in the destination
// (with the record "intent" beside the payload) and, for a move across file systems, the
// source set aside in its own folder (with the record "<quarantine>.intent"). What to do
// follows from the staging record's phase and whether the payload is still in it:
//
//   staging phase  payload  quarantine  action
//   Copying        any      -           remove the staging folder (the copy is partial)
//   Copied, copy   there    -           publish the payload, remove the staging folder
//   Copied, move   there    there       publish the payload, then remove the quarantine
//   Copied, move   there    absent      the source never left (or came back): remove staging
//   Copied, any    gone     any         it was published: remove the quarantine and staging
//
// Found from the source's side with the staging folder gone, a quarantine whose record says
// Retiring was published and is removed; one still SetAside is put back under its own name.
//
// A batch of copies shares one staging folder, its record naming each payload whose copy is
// complete: each named payload still there is published, and the folder is removed with
// whatever partial payload it still holds. A payload that cannot be published keeps the
// folder and its record for another try; the ones published by then are no longer in it.

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include <spdlog/spdlog.h>

#include "fileops/names.hpp"
#include "fileops/transfer.hpp"
#include "platform/os/directory.hpp"
#include "platform/os/file_ops.hpp"
#include "platform/os/tree.hpp"

namespace vemo::fileops {
namespace fs = std::filesystem;

namespace {

enum class Leftover { None, Staging, Quarantine, QuarantineRecord };

bool is_uuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

Leftover leftover_kind(std::string_view name) {
  if (name.starts_with(quarantine_prefix)) {
    std::string_view rest = name.substr(quarantine_prefix.size());
    if (rest.ends_with(intent_suffix) && is_uuid(rest.substr(0, rest.size() - intent_suffix.size())))
      return Leftover::QuarantineRecord;
    return is_uuid(rest) ? Leftover::Quarantine : Leftover::None;
  }
  if (name.starts_with(staging_prefix) && is_uuid(name.substr(staging_prefix.size()))) return Leftover::Staging;
  return Leftover::None;
}

bool is_there(const fs::path& path) { return static_cast<bool>(os::status_no_follow(path.c_str())); }

bool same_item(const fs::path& a, const fs::path& b) {
  auto first = os::status_no_follow(a.c_str());
  auto second = os::status_no_follow(b.c_str());
  return first && second && first->st_dev == second->st_dev && first->st_ino == second->st_ino;
}

// A folder made by this user for itself alone, as staging folders are.
bool is_private_folder(const fs::path& path, struct stat* out) {
  auto status = os::status_no_follow(path.c_str());
  if (!status || !S_ISDIR(status->st_mode) || status->st_uid != ::geteuid() || (status->st_mode & 077) != 0)
    return false;
  *out = *status;
  return true;
}

bool remove_entry(const fs::path& path, os::Removal removal) {
  auto folder = os::folder_handle(path.parent_path().c_str());
  if (!folder) return false;
  auto removed = os::remove_tree_at(folder->get(), path.filename().c_str(), removal);
  if (!removed) spdlog::warn("left behind by an earlier transfer: {}", os::describe(removed.error(), path));
  return static_cast<bool>(removed);
}

bool publish(const fs::path& item, const fs::path& folder, std::string_view name, std::optional<unsigned> mode) {
  auto published = claim_destination(item, folder, name);
  if (!published) {
    spdlog::warn("a copy left by an earlier transfer could not be published in {}: {}", display(folder),
                 published.error().text);
    return false;
  }
  if (mode) {
    if (auto opened = os::open_folder(published->c_str())) (void)os::set_mode(opened->get(), *mode);
  }
  spdlog::info("published {} left by an earlier transfer", display(*published));
  return true;
}

bool recover_batch(const fs::path& staging, const BatchRecord& record) {
  if (!same_item(record.staging, staging) || !same_item(record.destination, staging.parent_path())) return false;
  bool published_all = true;
  for (const StagedCopy& copy : record.copied) {
    const fs::path payload = staging / copy.payload;
    if (is_there(payload) && !publish(payload, staging.parent_path(), copy.name, copy.folder_mode))
      published_all = false;
  }
  if (!published_all) return false;
  return remove_entry(staging, os::Removal::MakeRemovable);
}

bool recover_staging(const fs::path& staging, long settle) {
  struct stat folder {};
  if (!is_private_folder(staging, &folder)) return false;
  auto [state, orphan] = OrphanRecord::open(staging / std::string(intent_name), settle);
  switch (state) {
    case OrphanRecord::Open::OwnerAlive:
    case OrphanRecord::Open::Foreign: return false;
    case OrphanRecord::Open::Missing:
      // Made by a transfer that ended before it wrote a word; or one being made this moment.
      if (std::time(nullptr) - folder.st_mtime < settle) return false;
      return remove_entry(staging, os::Removal::MakeRemovable);
    case OrphanRecord::Open::Unreadable: return remove_entry(staging, os::Removal::MakeRemovable);
    case OrphanRecord::Open::Orphan: break;
  }
  if (orphan->is_batch()) return recover_batch(staging, orphan->batch());
  const TransferRecord& record = orphan->record();
  if (!same_item(record.staging, staging) || !same_item(record.destination, staging.parent_path())) return false;
  const fs::path payload = staging / "payload";

  if (record.phase != RecordPhase::Copied) return remove_entry(staging, os::Removal::MakeRemovable);

  if (record.mode == TransferMode::Copy || !record.quarantine) {
    if (is_there(payload) && record.mode == TransferMode::Copy &&
        !publish(payload, staging.parent_path(), record.name, record.folder_mode))
      return false;
    return remove_entry(staging, os::Removal::MakeRemovable);
  }

  const fs::path quarantine = *record.quarantine;
  if (leftover_kind(quarantine.filename().native()) != Leftover::Quarantine) return false;
  auto [beside_state, beside] = OrphanRecord::open(quarantine.native() + std::string(intent_suffix), settle);
  if (beside_state == OrphanRecord::Open::OwnerAlive || beside_state == OrphanRecord::Open::Foreign) return false;
  if (beside && beside->is_batch()) return false;  // not a quarantine's record

  const bool set_aside = is_there(quarantine);
  if (is_there(payload)) {
    if (set_aside) {
      if (!publish(payload, staging.parent_path(), record.name, record.folder_mode)) return false;
      if (beside) (void)beside->set_phase(RecordPhase::Retiring);
      if (!remove_entry(quarantine, os::Removal::AsIs)) beside.reset();  // its record stays for another try
    }
  } else if (set_aside && !remove_entry(quarantine, os::Removal::AsIs)) {
    beside.reset();
  }
  if (beside) beside->remove();
  return remove_entry(staging, os::Removal::MakeRemovable);
}

bool recover_quarantine(const fs::path& record_path, long settle) {
  auto [state, orphan] = OrphanRecord::open(record_path, settle);
  const fs::path quarantine =
      record_path.native().substr(0, record_path.native().size() - intent_suffix.size());
  if (state == OrphanRecord::Open::Unreadable) {
    // Cut short while written, before the source was renamed next to it.
    if (is_there(quarantine)) return false;
    orphan->remove();
    return true;
  }
  if (state != OrphanRecord::Open::Orphan || orphan->is_batch()) return false;
  const TransferRecord record = orphan->record();
  if (!record.quarantine || record.quarantine->filename() != quarantine.filename() ||
      !same_item(record.quarantine->parent_path(), quarantine.parent_path()) ||
      !same_item(record.source.parent_path(), quarantine.parent_path()))
    return false;

  if (is_there(record.staging / std::string(intent_name))) {
    // The staging side knows more: let it decide, holding both records in its own order.
    orphan.reset();
    return recover_staging(record.staging, settle);
  }
  if (is_there(quarantine)) {
    if (record.phase == RecordPhase::Retiring) {
      if (!remove_entry(quarantine, os::Removal::AsIs)) return false;
    } else {
      // The copy went with its staging folder; the original is the one complete item.
      auto back = claim_destination(quarantine, quarantine.parent_path(), record.source.filename().native());
      if (!back) {
        spdlog::warn("a set-aside original could not be put back: {}", back.error().text);
        return false;
      }
      spdlog::info("put back {} set aside by an earlier transfer", display(*back));
    }
  }
  orphan->remove();
  return true;
}

}  // namespace

bool is_transfer_leftover_name(std::string_view name) { return leftover_kind(name) != Leftover::None; }

std::size_t recover_transfers(const fs::path& folder, std::chrono::seconds settle_time) {
  const long settle = static_cast<long>(settle_time.count());
  std::vector<std::pair<Leftover, std::string>> found;
  {
    auto reader = os::DirectoryReader::open(folder);
    if (!reader) return 0;
    while (auto name = reader->next()) {
      const Leftover kind = leftover_kind(*name);
      if (kind == Leftover::Staging || kind == Leftover::QuarantineRecord) found.emplace_back(kind, std::string(*name));
    }
  }
  std::size_t recovered = 0;
  for (const auto& [kind, name] : found) {
    const bool done =
        kind == Leftover::Staging ? recover_staging(folder / name, settle) : recover_quarantine(folder / name, settle);
    if (done) ++recovered;
  }
  return recovered;
}

}  // namespace vemo::fileops

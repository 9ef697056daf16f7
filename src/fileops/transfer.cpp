#include "fileops/transfer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>

#include <spdlog/spdlog.h>

#include "fileops/names.hpp"
#include "i18n/catalog.hpp"
#include "platform/os/file_ops.hpp"
#include "platform/os/os_error.hpp"
#include "platform/os/tree.hpp"

namespace vemo::fileops {
namespace fs = std::filesystem;

namespace {

enum class Naming { Numbered, Exact };

std::string os_text(int error) { return os::os_error_text(error); }
std::string at(const fs::path& where, int error) { return display(where) + ": " + os_text(error); }

fs::path parent_of(const fs::path& path) {
  fs::path parent = path.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

tl::expected<os::Fd, int> open_directory(const fs::path& path) { return os::folder_handle(path.c_str()); }

struct Identity {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const Identity&) const = default;
};

tl::expected<Identity, int> identity_of(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return tl::unexpected(errno);
  return Identity{st.st_dev, st.st_ino};
}

// Whether `folder` is the open folder `destination` or lies above it: walks up from the
// destination through "..", which crosses mount points the way the kernel resolves them.
tl::expected<bool, int> is_above(Identity folder, int destination) {
  os::Fd current;  // the folder reached above the destination, once the walk left it
  int here_fd = destination;
  for (;;) {
    auto here = os::status_of_fd(here_fd);
    if (!here) return tl::unexpected(here.error());
    if (Identity{here->st_dev, here->st_ino} == folder) return true;
    const int up = ::openat(here_fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (up < 0) return tl::unexpected(errno);
    os::Fd parent(up);
    auto above = os::status_of_fd(parent.get());
    if (!above) return tl::unexpected(above.error());
    if (above->st_dev == here->st_dev && above->st_ino == here->st_ino) return false;  // the root
    current = std::move(parent);
    here_fd = current.get();
  }
}

tl::expected<bool, int> is_above(Identity folder, const fs::path& destination) {
  auto opened = open_directory(destination);
  if (!opened) return tl::unexpected(opened.error());
  return is_above(folder, opened->get());
}

// Publishes `item` in `folder` as `wanted`, or under a numbered name when that is taken.
tl::expected<fs::path, ClaimError> claim(const fs::path& item, const fs::path& folder, std::string_view wanted,
                                         Naming naming) {
  if (naming == Naming::Numbered) return claim_destination(item, folder, wanted);
  const fs::path target = folder / std::string(wanted);
  auto free = is_destination_free(target);
  if (!free) return tl::unexpected(ClaimError{ClaimFailure::Inspect, 0, free.error()});
  if (*free == Destination::Taken) return tl::unexpected(ClaimError{ClaimFailure::Exhausted, EEXIST, at(target, EEXIST)});
  auto renamed = rename_no_replace(item, target);
  if (!renamed) return tl::unexpected(ClaimError{ClaimFailure::Rename, renamed.error(), os_text(renamed.error())});
  return target;
}

// The text of a failed publication, naming the folder when the system's text alone does not.
std::string claim_text(const ClaimError& error, const fs::path& folder) {
  return error.kind == ClaimFailure::Rename ? display(folder) + ": " + error.text : error.text;
}

// Gives a published folder the permission bits its copy deferred.
void apply_deferred_mode(const fs::path& published, std::optional<unsigned> mode) {
  if (!mode) return;
  auto folder = os::open_folder(published.c_str());
  if (!folder || !os::set_mode(folder->get(), *mode))
    spdlog::warn("the permissions of a copied folder could not be set: {}", display(published));
}

// A staging folder with its record, held for the life of one transfer.
struct Staging {
  fs::path folder;
  fs::path payload;
  HeldRecord record;
};

// Makes the staging folder in the record's destination; `destination` is the folder as the
// caller named it, for error texts.
tl::expected<Staging, std::string> create_staging(const fs::path& destination, TransferRecord& record) {
  if (has_nul(destination)) return tl::unexpected(os_text(EINVAL));
  for (int attempt = 0; attempt < private_name_attempts; ++attempt) {
    const fs::path folder = record.destination / private_name(staging_prefix);
    if (auto made = os::make_folder(folder.c_str(), 0700); !made) {
      if (made.error() == EEXIST) continue;
      return tl::unexpected(at(destination, made.error()));
    }
    record.staging = folder;
    auto held = HeldRecord::create(folder / std::string(intent_name), record);
    if (!held) {
      // EEXIST: someone finishing abandoned transfers took the new folder for one; it is theirs.
      if (held.error() == EEXIST) continue;
      ::rmdir(folder.c_str());
      return tl::unexpected(at(destination, held.error()));
    }
    return Staging{folder, folder / "payload", std::move(*held)};
  }
  return tl::unexpected(std::string("could not allocate private transfer staging"));
}

// Removes a staging folder after a failure; when it cannot be removed it stays, and the
// returned text says where.
std::string discard_staging(Staging& staging, std::string error) {
  auto parent = open_directory(parent_of(staging.folder));
  const std::string name = staging.folder.filename().native();
  auto removed = parent ? os::remove_tree_at(parent->get(), name.c_str(), os::Removal::MakeRemovable)
                        : tl::expected<void, os::TreeError>(tl::unexpected(os::TreeError{
                              os::TreeError::Side::Source, {}, os::TreeError::Kind::System, parent.error()}));
  if (!removed) error += "; private staging retained at " + display(staging.payload) + ": " + os::reason(removed.error());
  // Removed, its record went with it; retained, whoever lists the folder next may remove it.
  staging.record.release();
  return error;
}

// The source set aside under a private name in its own folder, with its record.
struct Quarantine {
  fs::path path;
  HeldRecord record;
};

tl::expected<Quarantine, std::string> set_aside(const fs::path& source, Staging& staging, TransferRecord& record) {
  const fs::path folder = source.parent_path();
  for (int attempt = 0; attempt < private_name_attempts; ++attempt) {
    const fs::path quarantine = folder / private_name(quarantine_prefix);
    record.quarantine = quarantine;
    // The staging record learns the quarantine first, so that either side leads to the other.
    record.phase = RecordPhase::Copied;
    if (auto rewritten = staging.record.rewrite(record); !rewritten) return tl::unexpected(os_text(rewritten.error()));
    TransferRecord beside = record;
    beside.phase = RecordPhase::SetAside;
    auto held = HeldRecord::create(quarantine.native() + std::string(intent_suffix), beside);
    if (!held) {
      if (held.error() == EEXIST) continue;
      return tl::unexpected(os_text(held.error()));
    }
    auto renamed = rename_no_replace(source, quarantine);
    if (renamed) return Quarantine{quarantine, std::move(*held)};
    held->remove();
    if (renamed.error() != EEXIST) return tl::unexpected(os_text(renamed.error()));
  }
  return tl::unexpected(std::string("could not allocate private source quarantine"));
}

// Feeds what the tree copy reports into a TransferProgress, and its Cancel back.
class ProgressReporter final : public os::CopyObserver {
 public:
  explicit ProgressReporter(TransferProgress& progress) : m_progress(progress) {}
  bool on_item(std::string_view name) override {
    m_progress.set_current(display(fs::path(std::string(name))));
    return !m_progress.cancelled();
  }
  bool on_bytes(std::uint64_t bytes) override {
    m_progress.add_bytes(bytes);
    return !m_progress.cancelled();
  }
  bool on_item_done() override {
    m_progress.add_item();
    return !m_progress.cancelled();
  }

 private:
  TransferProgress& m_progress;
};

const char* const cancelled_text = "cancelled";

// Reports a move done by one rename as the copy would have reported it.
void report_renamed(const fs::path& moved, TransferProgress* progress) {
  if (!progress) return;
  progress->set_current(display(moved.filename()));
  TransferProgress measured;  // never cancelled: the move is done, its numbers must add up
  count_totals(moved, measured);
  const TransferProgress::Snapshot counted = measured.snapshot();
  progress->add_bytes(counted.bytes_total);
  progress->add_items(counted.items_total);
}

// The same for an item moved into the open folder `folder`.
void report_renamed_at(int folder, const fs::path& moved, TransferProgress* progress) {
  if (!progress) return;
  progress->set_current(display(moved.filename()));
  const os::TreeSize counted = os::measure_tree_at(folder, moved.filename().c_str(), [] { return true; });
  progress->add_bytes(counted.bytes);
  progress->add_items(counted.items);
}

// The text of a tree copy's failure as a transfer reports it: a failure of the item itself is
// named by the caller; anything deeper or on the destination's side names its own path.
std::string copy_failure_text(const os::TreeError& error, const fs::path& source, const fs::path& target) {
  if (error.kind == os::TreeError::Kind::Cancelled) return cancelled_text;
  if (error.side == os::TreeError::Side::Source && error.below.empty()) return os::reason(error);
  return os::describe(error, error.side == os::TreeError::Side::Source ? source : target);
}

// Copies `source` into its own staging folder and publishes the copy; for a move, sets the
// original aside first and deletes it once the copy is out.
tl::expected<fs::path, std::string> stage_and_publish(const fs::path& source, const fs::path& destination,
                                                      const std::string& wanted, TransferMode mode, Naming naming,
                                                      TransferProgress* progress) {
  const fs::path name = source.filename();
  TransferRecord record;
  record.mode = mode;
  record.owner = RecordOwner::current();
  // Records need absolute paths, and the private folders are made from them so that what they
  // say is where things are: never normalised, as ".." after a link is not where it reads.
  std::error_code no_folder;
  record.source = fs::absolute(source, no_folder);
  record.destination = fs::absolute(destination, no_folder);
  if (no_folder) return tl::unexpected(os_text(no_folder.value()));
  record.name = wanted;
  auto staging = create_staging(destination, record);
  if (!staging) return tl::unexpected(staging.error());

  {
    auto source_dir = open_directory(parent_of(source));
    if (!source_dir) return tl::unexpected(discard_staging(*staging, at(parent_of(source), source_dir.error())));
    auto staging_dir = os::folder_handle(staging->folder.c_str());
    if (!staging_dir) return tl::unexpected(discard_staging(*staging, at(staging->folder, staging_dir.error())));
    std::optional<ProgressReporter> reporter;
    if (progress) reporter.emplace(*progress);
    auto copied = os::copy_tree_at(source_dir->get(), name.c_str(), staging_dir->get(), "payload",
                                   os::TopFolderMode::Deferred, reporter ? &*reporter : nullptr);
    if (!copied)
      return tl::unexpected(discard_staging(*staging, copy_failure_text(copied.error(), source, destination / wanted)));
    record.folder_mode = copied->deferred_mode;
  }
  record.phase = RecordPhase::Copied;
  if (auto noted = staging->record.rewrite(record); !noted)
    return tl::unexpected(discard_staging(*staging, at(staging->folder, noted.error())));

  std::optional<Quarantine> quarantine;
  if (mode == TransferMode::Move) {
    auto aside = set_aside(record.source, *staging, record);
    if (!aside) return tl::unexpected(discard_staging(*staging, aside.error()));
    quarantine = std::move(*aside);
  }

  auto published = claim(staging->payload, destination, wanted, naming);
  if (!published) {
    std::string error = claim_text(published.error(), destination);
    if (quarantine) {
      if (auto back = rename_no_replace(quarantine->path, record.source); back) {
        quarantine->record.remove();
      } else {
        // Its record stays: whoever lists the folder next puts it back.
        error += "; source quarantine retained at " + display(quarantine->path) + ": " + os_text(back.error());
        quarantine->record.release();
      }
    }
    return tl::unexpected(discard_staging(*staging, std::move(error)));
  }
  apply_deferred_mode(*published, record.folder_mode);

  std::optional<std::string> failure;
  if (quarantine) {
    // The copy is out: from here the move only goes forward.
    if (auto retiring = quarantine->record.set_phase(RecordPhase::Retiring); !retiring)
      spdlog::warn("a transfer record could not be updated: {}", display(quarantine->record.path()));
    auto folder = open_directory(quarantine->path.parent_path());
    const std::string quarantine_name = quarantine->path.filename().native();
    auto removed = folder ? os::remove_tree_at(folder->get(), quarantine_name.c_str(), os::Removal::AsIs)
                          : tl::expected<void, os::TreeError>(tl::unexpected(os::TreeError{
                                os::TreeError::Side::Source, {}, os::TreeError::Kind::System, folder.error()}));
    if (removed) {
      quarantine->record.remove();
    } else {
      failure = os::describe(removed.error(), quarantine->path) + "; the item was moved to " + display(*published) +
                ", but partial source quarantine retained at " + display(quarantine->path);
      quarantine->record.release();  // whoever lists the folder next tries again
    }
  }

  staging->record.remove();
  if (::rmdir(staging->folder.c_str()) != 0) spdlog::warn("empty Files transfer staging container could not be removed");
  if (failure) return tl::unexpected(*failure);
  return *published;
}

tl::expected<fs::path, std::string> transfer_item(const fs::path& source, const fs::path& destination,
                                                  const std::string& wanted, TransferMode mode, Naming naming,
                                                  TransferProgress* progress) {
  if (progress && progress->cancelled()) return tl::unexpected(std::string(cancelled_text));
  if (has_nul(source) || has_nul(destination)) return tl::unexpected(os_text(EINVAL));
  auto status = os::status_no_follow(source.c_str());
  if (!status) return tl::unexpected(os_text(status.error()));

  if (S_ISDIR(status->st_mode)) {
    auto above = is_above(Identity{status->st_dev, status->st_ino}, destination);
    if (!above) return tl::unexpected(at(destination, above.error()));
    if (*above) return tl::unexpected(std::string("cannot copy or move a folder into itself"));
  }

  const fs::path name = source.filename();
  if (name.empty() || name == "." || name == "..") return tl::unexpected(i18n::tr("files-source-no-name"));

  if (mode == TransferMode::Move && naming == Naming::Numbered) {
    auto parent = identity_of(parent_of(source));
    auto target = identity_of(destination);
    if (parent && target && *parent == *target) return tl::unexpected(std::string("the item is already in this folder"));
  }

  if (auto free = is_destination_free(destination / wanted); !free) return tl::unexpected(free.error());

  if (mode == TransferMode::Move) {
    auto renamed = claim(source, destination, wanted, naming);
    if (renamed) {
      report_renamed(*renamed, progress);
      return *renamed;
    }
    if (renamed.error().kind == ClaimFailure::Inspect) return tl::unexpected(renamed.error().text);
    if (naming == Naming::Exact && renamed.error().code == EEXIST) return tl::unexpected(renamed.error().text);
    // Another file system (or a refused rename): copy, then retire the original.
  }
  return stage_and_publish(source, destination, wanted, mode, naming, progress);
}

// A batch's copies share one staging folder and one record, so that an item costs what its
// copy and its publication cost; after this many items, or once the record grows this large,
// the batch goes on in a new one, which keeps the record far below what a reader accepts.
constexpr std::size_t batch_items = 1024;
constexpr std::size_t batch_record_bytes = 64 * 1024;

// Transfers items into one folder one after the other, as transfer_item does with Numbered
// naming, with what does not change from item to item worked out once: the destination is
// opened once and every step is relative to it and to the (kept) folder of the sources,
// copies are staged together, and a name wanted again is numbered on from where it was left. A move across file systems takes transfer_item's own path, with
// its own staging folder and the quarantine. Whatever cannot be opened here, and any odd
// source name, is left to transfer_item, which tells what is wrong with it.
class Batch {
 public:
  Batch(const fs::path& destination, TransferMode mode, TransferProgress* progress)
      : m_destination(destination), m_mode(mode), m_progress(progress) {
    if (has_nul(destination)) return;
    auto opened = open_directory(destination);
    if (!opened) return;
    auto status = os::status_of_fd(opened->get());
    if (!status) return;
    m_destination_fd = std::move(*opened);
    m_destination_id = Identity{status->st_dev, status->st_ino};
  }
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;
  ~Batch() { close_staging(); }

  tl::expected<fs::path, std::string> transfer(const fs::path& source) {
    if (m_progress && m_progress->cancelled()) return tl::unexpected(std::string(cancelled_text));
    const fs::path name = source.filename();
    const bool plain = m_destination_fd.valid() && !has_nul(source) && !name.empty() && name != "." && name != "..";
    const SourceFolder* folder = plain ? source_folder(source) : nullptr;
    if (!folder) return transfer_item(source, m_destination, name.native(), m_mode, Naming::Numbered, m_progress);
    const std::string& wanted = name.native();

    auto status = os::status_at(folder->fd.get(), wanted.c_str());
    if (!status) return tl::unexpected(os_text(status.error()));
    if (S_ISDIR(status->st_mode)) {
      auto above = is_above(Identity{status->st_dev, status->st_ino}, m_destination_fd.get());
      if (!above) return tl::unexpected(at(m_destination, above.error()));
      if (*above) return tl::unexpected(std::string("cannot copy or move a folder into itself"));
    }
    if (m_mode == TransferMode::Move && folder->id == m_destination_id)
      return tl::unexpected(std::string("the item is already in this folder"));
    if (auto free = is_destination_free_at(m_destination_fd.get(), wanted, m_destination / name); !free)
      return tl::unexpected(free.error());

    if (m_mode == TransferMode::Copy) return copy(folder->fd.get(), source, wanted);
    auto renamed =
        claim_destination_at(folder->fd.get(), wanted, m_destination_fd.get(), m_destination, wanted, &m_numbers);
    if (renamed) {
      report_renamed_at(m_destination_fd.get(), *renamed, m_progress);
      return *renamed;
    }
    if (renamed.error().kind == ClaimFailure::Inspect) return tl::unexpected(renamed.error().text);
    return stage_and_publish(source, m_destination, wanted, m_mode, Naming::Numbered, m_progress);
  }

 private:
  struct SourceFolder {
    std::string path;
    os::Fd fd;
    Identity id;
  };

  struct SharedStaging {
    std::string name;  // in the destination
    fs::path path;     // absolute, as the record gives it
    os::Fd fd;
    HeldRecord record;
    std::size_t next = 0;  // the number of the next payload
  };

  // The folder of `source`, opened the first time one of its items comes (sources usually
  // share it); null when it cannot be opened.
  const SourceFolder* source_folder(const fs::path& source) {
    const fs::path parent = parent_of(source);
    if (m_source_folder && m_source_folder->path == parent.native()) return &*m_source_folder;
    m_source_folder.reset();
    auto opened = open_directory(parent);
    if (!opened) return nullptr;
    auto status = os::status_of_fd(opened->get());
    if (!status) return nullptr;
    m_source_folder = SourceFolder{parent.native(), std::move(*opened), Identity{status->st_dev, status->st_ino}};
    return &*m_source_folder;
  }

  // The staging folder of the copies, made with its record by the first copy that needs it.
  tl::expected<SharedStaging*, std::string> staging() {
    if (m_staging) return &*m_staging;
    std::error_code no_folder;
    const fs::path destination = fs::absolute(m_destination, no_folder);  // as stage_and_publish's
    if (no_folder) return tl::unexpected(os_text(no_folder.value()));
    for (int attempt = 0; attempt < private_name_attempts; ++attempt) {
      const std::string name = private_name(staging_prefix);
      if (auto made = os::make_folder_at(m_destination_fd.get(), name.c_str(), 0700); !made) {
        if (made.error() == EEXIST) continue;
        return tl::unexpected(at(m_destination, made.error()));
      }
      BatchRecord record;
      record.owner = RecordOwner::current();
      record.destination = destination;
      record.staging = destination / name;
      auto held = HeldRecord::create(record.staging / std::string(intent_name), record);
      if (!held) {
        // EEXIST: someone finishing abandoned transfers took the new folder for one; it is theirs.
        if (held.error() == EEXIST) continue;
        ::unlinkat(m_destination_fd.get(), name.c_str(), AT_REMOVEDIR);
        return tl::unexpected(at(m_destination, held.error()));
      }
      const int fd = ::openat(m_destination_fd.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) {
        const int error = errno;
        held->release();  // whoever lists the folder next removes it
        return tl::unexpected(at(m_destination, error));
      }
      m_staging = SharedStaging{name, record.staging, os::Fd(fd), std::move(*held), 0};
      return &*m_staging;
    }
    return tl::unexpected(std::string("could not allocate private transfer staging"));
  }

  // Removes the staging folder, empty by now unless a payload could not be removed.
  void close_staging() {
    if (!m_staging) return;
    m_staging->record.remove();
    if (::unlinkat(m_destination_fd.get(), m_staging->name.c_str(), AT_REMOVEDIR) != 0)
      spdlog::warn("Files transfer staging could not be removed: {}", display(m_staging->path));
    m_staging.reset();
  }

  // Removes a payload after a failure; when it cannot be removed it stays, and the returned
  // text says where.
  std::string discard(const std::string& payload, std::string error) {
    auto removed = os::remove_tree_at(m_staging->fd.get(), payload.c_str(), os::Removal::MakeRemovable);
    if (!removed)
      error += "; private staging retained at " + display(m_staging->path / payload) + ": " + os::reason(removed.error());
    return error;
  }

  // Copies the entry `name` of the open folder `source_dir` into the shared staging folder,
  // notes in the record that its copy is complete, and publishes it.
  tl::expected<fs::path, std::string> copy(int source_dir, const fs::path& source, const std::string& name) {
    auto staging = this->staging();
    if (!staging) return tl::unexpected(staging.error());
    StagedCopy staged;
    staged.payload = std::string(batch_payload_prefix) + std::to_string((*staging)->next++);
    staged.name = name;
    std::optional<ProgressReporter> reporter;
    if (m_progress) reporter.emplace(*m_progress);
    auto copied = os::copy_tree_at(source_dir, name.c_str(), (*staging)->fd.get(), staged.payload.c_str(),
                                   os::TopFolderMode::Deferred, reporter ? &*reporter : nullptr);
    if (!copied)
      return tl::unexpected(discard(staged.payload, copy_failure_text(copied.error(), source, m_destination / name)));
    staged.folder_mode = copied->deferred_mode;
    if (auto noted = (*staging)->record.append(encode_staged_copy(staged)); !noted) {
      std::string error = discard(staged.payload, at((*staging)->path, noted.error()));
      close_staging();  // its record may end in part of a line
      return tl::unexpected(error);
    }
    auto published = claim_destination_at((*staging)->fd.get(), staged.payload, m_destination_fd.get(),
                                          m_destination, name, &m_numbers);
    if (!published) return tl::unexpected(discard(staged.payload, claim_text(published.error(), m_destination)));
    apply_deferred_mode(*published, staged.folder_mode);
    if ((*staging)->next >= batch_items || (*staging)->record.size() >= batch_record_bytes) close_staging();
    return *published;
  }

  const fs::path m_destination;
  const TransferMode m_mode;
  TransferProgress* const m_progress;
  os::Fd m_destination_fd;  // invalid when the destination could not be opened
  Identity m_destination_id;
  std::optional<SourceFolder> m_source_folder;
  std::optional<SharedStaging> m_staging;
  ClaimedNumbers m_numbers;
};

}  // namespace

bool is_within(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (const auto& part : outer) {
    if (part.empty()) break;  // a trailing separator
    if (i == inner.end() || *i != part) return false;
    ++i;
  }
  return true;
}

tl::expected<bool, std::string> is_folder_above(const fs::path& folder, const fs::path& destination) {
  auto identity = identity_of(folder);
  if (!identity) return tl::unexpected(at(folder, identity.error()));
  auto above = is_above(*identity, destination);
  if (!above) return tl::unexpected(at(destination, above.error()));
  return *above;
}

tl::expected<void, std::string> copy_tree(const fs::path& source, const fs::path& target) {
  if (has_nul(source) || has_nul(target)) return tl::unexpected(os_text(EINVAL));
  const fs::path source_name = source.filename();
  const fs::path target_name = target.filename();
  if (source_name.empty() || target_name.empty()) return tl::unexpected(os_text(EINVAL));
  auto source_dir = open_directory(parent_of(source));
  if (!source_dir) return tl::unexpected(at(parent_of(source), source_dir.error()));
  auto target_dir = open_directory(parent_of(target));
  if (!target_dir) return tl::unexpected(at(parent_of(target), target_dir.error()));
  auto copied = os::copy_tree_at(source_dir->get(), source_name.c_str(), target_dir->get(), target_name.c_str(),
                                 os::TopFolderMode::Now);
  if (!copied)
    return tl::unexpected(
        os::describe(copied.error(), copied.error().side == os::TreeError::Side::Source ? source : target));
  return {};
}

tl::expected<fs::path, std::string> transfer(const fs::path& source, const fs::path& destination, TransferMode mode,
                                             TransferProgress* progress) {
  return transfer_item(source, destination, source.filename().native(), mode, Naming::Numbered, progress);
}

std::vector<ItemOutcome> transfer_many(const std::vector<fs::path>& sources, const fs::path& destination,
                                       TransferMode mode, TransferProgress* progress) {
  std::vector<ItemOutcome> outcomes;
  outcomes.reserve(sources.size());
  Batch batch(destination, mode, progress);
  for (const fs::path& source : sources) outcomes.push_back({source, batch.transfer(source)});
  return outcomes;
}

tl::expected<fs::path, std::string> transfer_to(const fs::path& source, const fs::path& target, TransferMode mode,
                                                TransferProgress* progress) {
  const std::string wanted = target.filename().native();
  if (wanted.empty() || wanted == "." || wanted == "..") return tl::unexpected(i18n::tr("files-source-no-name"));
  return transfer_item(source, parent_of(target), wanted, mode, Naming::Exact, progress);
}

}  // namespace vemo::fileops

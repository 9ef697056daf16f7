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

// Whether `folder` is `destination` or lies above it: walks up from the destination through
// "..", which crosses mount points the way the kernel resolves them.
tl::expected<bool, int> is_above(Identity folder, const fs::path& destination) {
  auto current = open_directory(destination);
  if (!current) return tl::unexpected(current.error());
  for (;;) {
    auto here = os::status_of_fd(current->get());
    if (!here) return tl::unexpected(here.error());
    if (Identity{here->st_dev, here->st_ino} == folder) return true;
    const int up = ::openat(current->get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (up < 0) return tl::unexpected(errno);
    os::Fd parent(up);
    auto above = os::status_of_fd(parent.get());
    if (!above) return tl::unexpected(above.error());
    if (above->st_dev == here->st_dev && above->st_ino == here->st_ino) return false;  // the root
    current = std::move(parent);
  }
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

tl::expected<Staging, std::string> create_staging(const fs::path& destination, TransferRecord& record) {
  if (has_nul(destination)) return tl::unexpected(os_text(EINVAL));
  for (int attempt = 0; attempt < private_name_attempts; ++attempt) {
    const fs::path folder = destination / private_name(staging_prefix);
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

  TransferRecord record;
  record.mode = mode;
  record.owner = RecordOwner::current();
  std::error_code no_folder;
  record.source = fs::absolute(source, no_folder).lexically_normal();
  record.destination = fs::absolute(destination, no_folder).lexically_normal();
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
    if (!copied) {
      const os::TreeError& error = copied.error();
      if (error.kind == os::TreeError::Kind::Cancelled) return tl::unexpected(discard_staging(*staging, cancelled_text));
      // A failure of the item itself is named by the caller; anything deeper or on the
      // destination's side names its own path.
      std::string text = error.side == os::TreeError::Side::Source && error.below.empty()
                             ? os::reason(error)
                             : os::describe(error, error.side == os::TreeError::Side::Source ? source
                                                                                              : destination / wanted);
      return tl::unexpected(discard_staging(*staging, std::move(text)));
    }
    record.folder_mode = copied->deferred_mode;
  }
  record.phase = RecordPhase::Copied;
  if (auto noted = staging->record.rewrite(record); !noted)
    return tl::unexpected(discard_staging(*staging, at(staging->folder, noted.error())));

  std::optional<Quarantine> quarantine;
  if (mode == TransferMode::Move) {
    if (source.parent_path().empty())
      return tl::unexpected(discard_staging(*staging, "source has no parent directory"));
    auto aside = set_aside(source, *staging, record);
    if (!aside) return tl::unexpected(discard_staging(*staging, aside.error()));
    quarantine = std::move(*aside);
  }

  auto published = claim(staging->payload, destination, wanted, naming);
  if (!published) {
    std::string error = claim_text(published.error(), destination);
    if (quarantine) {
      if (auto back = rename_no_replace(quarantine->path, source); back) {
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
  for (const fs::path& source : sources) outcomes.push_back({source, transfer(source, destination, mode, progress)});
  return outcomes;
}

tl::expected<fs::path, std::string> transfer_to(const fs::path& source, const fs::path& target, TransferMode mode,
                                                TransferProgress* progress) {
  const std::string wanted = target.filename().native();
  if (wanted.empty() || wanted == "." || wanted == "..") return tl::unexpected(i18n::tr("files-source-no-name"));
  return transfer_item(source, parent_of(target), wanted, mode, Naming::Exact, progress);
}

}  // namespace vemo::fileops

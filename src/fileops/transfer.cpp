#include "fileops/transfer.hpp"

#include <fcntl.h>

#include <cerrno>
#include <optional>
#include <string_view>
#include <system_error>

#include "fileops/names.hpp"
#include "i18n/catalog.hpp"
#include <spdlog/spdlog.h>
#include "platform/os/directory.hpp"
#include "platform/os/file_ops.hpp"
#include "platform/os/os_error.hpp"

namespace vemo::fileops {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view type_changed = "source type changed during copy";

std::string os_text(int error) { return os::os_error_text(error); }

// Whether the copied top folder gets its permission bits now or from the caller later: a
// folder without write permission cannot be renamed into another folder by its owner (the
// rename rewrites its ".." entry), so a copy that is published by a rename takes its mode
// only after publication.
enum class TopMode { Now, Deferred };

tl::expected<void, std::string> copy_entry(int source_dir, const char* name, int target_dir, const char* target_name,
                                           TopMode top_mode = TopMode::Now,
                                           std::optional<unsigned>* deferred_mode = nullptr);

tl::expected<void, std::string> copy_folder_contents(int source_fd, int target_fd) {
  auto reader = os::DirectoryReader::adopt(::fcntl(source_fd, F_DUPFD_CLOEXEC, 0));
  if (!reader) return tl::unexpected(os_text(reader.error()));
  errno = 0;
  while (auto name = reader->next()) {
    // The view stays valid until the next call; copy_entry finishes with it before that.
    if (auto copied = copy_entry(reader->fd(), name->data(), target_fd, name->data()); !copied) return copied;
    errno = 0;
  }
  if (errno != 0) return tl::unexpected(os_text(errno));
  return {};
}

tl::expected<void, std::string> copy_entry(int source_dir, const char* name, int target_dir, const char* target_name,
                                           TopMode top_mode, std::optional<unsigned>* deferred_mode) {
  auto seen = os::status_at(source_dir, name);
  if (!seen) return tl::unexpected(os_text(seen.error()));
  if (S_ISLNK(seen->st_mode)) {
    auto target = os::read_link_at(source_dir, name);
    if (!target) return tl::unexpected(os_text(target.error()));
    if (auto made = os::make_symlink_at(target->c_str(), target_dir, target_name); !made)
      return tl::unexpected(os_text(made.error()));
    return {};
  }
  if (!S_ISREG(seen->st_mode) && !S_ISDIR(seen->st_mode)) return tl::unexpected(std::string(type_changed));

  auto opened = os::open_at_no_follow(source_dir, name);
  if (!opened) {
    // A link swapped in since the status was read.
    if (opened.error() == ELOOP) return tl::unexpected(std::string(type_changed));
    return tl::unexpected(os_text(opened.error()));
  }
  auto status = os::status_of_fd(opened->get());
  if (!status) return tl::unexpected(os_text(status.error()));
  if ((status->st_mode & S_IFMT) != (seen->st_mode & S_IFMT)) return tl::unexpected(std::string(type_changed));
  const unsigned permissions = status->st_mode & 07777;

  if (S_ISREG(status->st_mode)) {
    auto out = os::create_new_file_at(target_dir, target_name, 0666);
    if (!out) return tl::unexpected(os_text(out.error()));
    if (auto copied = os::copy_bytes(opened->get(), out->get()); !copied) return tl::unexpected(os_text(copied.error()));
    if (auto set = os::set_mode(out->get(), permissions); !set) return tl::unexpected(os_text(set.error()));
    return {};
  }

  if (auto made = os::make_folder_at(target_dir, target_name, 0777); !made) return tl::unexpected(os_text(made.error()));
  const int target_fd = ::openat(target_dir, target_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (target_fd < 0) return tl::unexpected(os_text(errno));
  os::Fd target(target_fd);
  if (auto filled = copy_folder_contents(opened->get(), target.get()); !filled) return filled;
  if (top_mode == TopMode::Deferred) {
    *deferred_mode = permissions;
    return {};
  }
  if (auto set = os::set_mode(target.get(), permissions); !set) return tl::unexpected(os_text(set.error()));
  return {};
}

fs::path parent_of(const fs::path& path) {
  fs::path parent = path.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

tl::expected<std::string, std::string> canonical_text(const fs::path& path) {
  std::error_code error;
  fs::path result = fs::canonical(path, error);
  if (error) return tl::unexpected(os_text(error.value()));
  return result.native();
}

// Removes a staging folder after a failure; when it cannot be removed it stays, and the
// returned text says where.
std::string discard_staging(const fs::path& staging, const fs::path& payload, std::string error) {
  os::make_tree_removable(staging.c_str());  // the copy may hold read-only folders
  if (auto removed = remove_path(staging); !removed)
    error += "; private staging retained at " + display(payload) + ": " + removed.error();
  return error;
}

tl::expected<void, std::string> copy_tree_with(const fs::path& source, const fs::path& target, TopMode top_mode,
                                               std::optional<unsigned>* deferred_mode) {
  if (has_nul(source) || has_nul(target)) return tl::unexpected(os_text(EINVAL));
  const fs::path source_name = source.filename();
  const fs::path target_name = target.filename();
  if (source_name.empty() || target_name.empty()) return tl::unexpected(os_text(EINVAL));
  const int source_parent = ::open(parent_of(source).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (source_parent < 0) return tl::unexpected(os_text(errno));
  os::Fd source_dir(source_parent);
  const int target_parent = ::open(parent_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (target_parent < 0) return tl::unexpected(os_text(errno));
  os::Fd target_dir(target_parent);
  return copy_entry(source_dir.get(), source_name.c_str(), target_dir.get(), target_name.c_str(), top_mode,
                    deferred_mode);
}

// Gives a published folder the permission bits its copy deferred.
void apply_deferred_mode(const fs::path& published, std::optional<unsigned> mode) {
  if (!mode) return;
  auto folder = os::open_folder(published.c_str());
  if (!folder || !os::set_mode(folder->get(), *mode))
    spdlog::warn("the permissions of a copied folder could not be set: {}", display(published));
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

tl::expected<void, std::string> copy_tree(const fs::path& source, const fs::path& target) {
  return copy_tree_with(source, target, TopMode::Now, nullptr);
}

tl::expected<fs::path, std::string> transfer(const fs::path& source, const fs::path& destination, TransferMode mode) {
  if (has_nul(source) || has_nul(destination)) return tl::unexpected(os_text(EINVAL));
  auto status = os::status_no_follow(source.c_str());
  if (!status) return tl::unexpected(os_text(status.error()));

  if (S_ISDIR(status->st_mode)) {
    auto source_canonical = canonical_text(source);
    if (!source_canonical) return tl::unexpected(source_canonical.error());
    auto destination_canonical = canonical_text(destination);
    if (!destination_canonical) return tl::unexpected(destination_canonical.error());
    if (is_within(*destination_canonical, *source_canonical))
      return tl::unexpected(std::string("cannot copy or move a folder into itself"));
  }

  const fs::path name = source.filename();
  if (name.empty() || name == "." || name == "..") return tl::unexpected(i18n::tr("files-source-no-name"));
  const std::string wanted = name.native();

  if (mode == TransferMode::Move) {
    auto parent_canonical = canonical_text(parent_of(source));
    auto destination_canonical = canonical_text(destination);
    if (parent_canonical && destination_canonical && *parent_canonical == *destination_canonical)
      return tl::unexpected(std::string("the item is already in this folder"));
  }

  if (auto free = is_destination_free(destination / wanted); !free) return tl::unexpected(free.error());

  if (mode == TransferMode::Move) {
    auto renamed = claim_destination(source, destination, wanted);
    if (renamed) return *renamed;
    if (renamed.error().kind == ClaimFailure::Inspect) return tl::unexpected(renamed.error().text);
    // Another file system (or a refused rename): copy and delete instead.
  }

  auto staging = create_private_folder(destination, staging_prefix);
  if (!staging) return tl::unexpected(staging.error());
  const fs::path payload = *staging / "payload";

  std::optional<unsigned> deferred_mode;
  if (auto copied = copy_tree_with(source, payload, TopMode::Deferred, &deferred_mode); !copied)
    return tl::unexpected(discard_staging(*staging, payload, copied.error()));

  std::optional<fs::path> quarantine;
  if (mode == TransferMode::Move) {
    if (source.parent_path().empty())
      return tl::unexpected(discard_staging(*staging, payload, "source has no parent directory"));
    std::optional<std::string> quarantine_error;
    for (int attempt = 0; attempt < private_name_attempts && !quarantine && !quarantine_error; ++attempt) {
      fs::path candidate = source.parent_path() / private_name(quarantine_prefix);
      auto renamed = rename_no_replace(source, candidate);
      if (renamed) {
        quarantine = candidate;
      } else if (renamed.error() != EEXIST) {
        quarantine_error = os_text(renamed.error());
      }
    }
    if (!quarantine && !quarantine_error) quarantine_error = "could not allocate private source quarantine";
    if (quarantine_error) return tl::unexpected(discard_staging(*staging, payload, *quarantine_error));
  }

  // Puts the original back from the staged copy after its quarantine was (partly) deleted.
  auto roll_back = [&](std::string error) -> std::string {
    std::optional<std::string> second_failure;
    if (quarantine) {
      if (auto removed = remove_path(*quarantine); !removed) second_failure = removed.error();
    }
    if (auto restored = copy_tree(payload, source); !restored)
      return error + "; source restoration failed: " + restored.error() + "; staged data retained at " +
             display(payload);
    apply_deferred_mode(source, deferred_mode);
    error = discard_staging(*staging, payload, std::move(error));
    if (second_failure)
      error += "; partial source quarantine retained at " + display(*quarantine) + ": " + *second_failure;
    return error;
  };

  if (quarantine) {
    if (auto removed = remove_path(*quarantine); !removed) return tl::unexpected(roll_back(removed.error()));
  }

  auto published = claim_destination(payload, destination, wanted);
  if (!published) {
    if (mode == TransferMode::Move) {
      quarantine.reset();  // already deleted
      return tl::unexpected(roll_back(published.error().text));
    }
    return tl::unexpected(discard_staging(*staging, payload, published.error().text));
  }

  apply_deferred_mode(*published, deferred_mode);
  std::error_code ignored;
  if (!fs::remove(*staging, ignored) || ignored)
    spdlog::warn("empty Files transfer staging container could not be removed");
  return *published;
}

}  // namespace vemo::fileops

/*
 * Walks folder trees iteratively to copy, remove or measure them, always through descriptors of
 * the folder being worked on. Each walk keeps a stack of levels, one per open folder, holding the
 * folder's identity, its names read on entry and a cursor. close_far_levels drops the descriptors
 * of levels far above the bottom. When a level is finished, a dropped parent descriptor is
 * reopened through ".." and accepted only if its device and inode match those recorded. Failures
 * carry the failing side and the path below the top, built from the stack by below_of; reason and
 * describe turn them into text.
 */
#include "platform/os/tree.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "platform/text/lossy_utf8.hpp"
#include "platform/os/directory.hpp"
#include "platform/os/file_ops.hpp"
#include "platform/os/os_error.hpp"

namespace vemo::os {
namespace fs = std::filesystem;

namespace {

using Side = TreeError::Side;
using Kind = TreeError::Kind;

// How many folders at the bottom of a walk keep their descriptors open; the walk of a tree of
// any depth holds at most twice this many (source and target) plus one file.
constexpr std::size_t open_levels = 6;


// A failure before it knows where in the tree it happened.
struct Fail {
  Side side;
  Kind kind;
  int code = 0;
};

Fail system(Side side, int code) { return {side, Kind::System, code}; }

// A stop requested by the observer is reported on the source side with ECANCELED.
const Fail cancelled{Side::Source, Kind::Cancelled, ECANCELED};

tl::expected<Fd, int> open_folder_at(int dir, const char* name) {
  // O_DIRECTORY with O_NOFOLLOW makes a link or a non-folder under `name` fail instead of being
  // entered.
  const int fd = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return tl::unexpected(errno);
  return Fd(fd);
}

// The folder above `child`, which must be the folder seen there before.
tl::expected<Fd, Kind> open_parent(int child, Identity expected) {
  // Both an open failure and an identity mismatch count as Moved: the child no longer sits under
  // the folder recorded for it.
  const int fd = ::openat(child, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return tl::unexpected(Kind::Moved);
  Fd parent(fd);
  auto status = status_of_fd(parent.get());
  if (!status || identity_of(*status) != expected) return tl::unexpected(Kind::Moved);
  return parent;
}

// Copies one regular file already opened as `in`.
tl::expected<void, Fail> copy_file(int in, unsigned permissions, int target_dir, const char* target_name,
                                   CopyObserver* observer) {
  // Created with 0666 (less the umask). The exact source bits are applied afterwards by set_mode,
  // which the umask does not affect.
  auto out = create_new_file_at(target_dir, target_name, 0666);
  if (!out) return tl::unexpected(system(Side::Target, out.error()));
  if (auto copied = copy_bytes(in, out->get(), observer); !copied) {
    if (copied.error().end == ByteCopyError::End::Stopped) return tl::unexpected(cancelled);
    // A reading failure blames the source and a writing failure blames the target.
    const Side side = copied.error().end == ByteCopyError::End::Reading ? Side::Source : Side::Target;
    return tl::unexpected(system(side, copied.error().code));
  }
  if (auto set = set_mode(out->get(), permissions); !set) return tl::unexpected(system(Side::Target, set.error()));
  // Released before close, so a failing close is reported and the destructor does not close the
  // descriptor again.
  if (::close(out->release()) != 0) return tl::unexpected(system(Side::Target, errno));
  return {};
}

// One folder being copied. It holds both identities for checking reopened parents, its names and
// cursor, and the source bits to apply once the folder is filled.
struct CopyLevel {
  std::string name;  // in the source parent; empty for the top folder
  Identity source_id, target_id;
  Fd source, target;
  std::vector<std::string> names;
  std::size_t next = 0;
  unsigned mode = 0;
};

// What a copied entry turned out to be.
struct Opened {
  enum class What { Done, Folder } what = What::Done;
  Fd source;
  struct stat status {};
};

// Copies a link or file `name`; for a folder, opens it and hands it back unfilled.
tl::expected<Opened, Fail> copy_entry(int source_dir, const char* name, int target_dir, const char* target_name,
                                      CopyObserver* observer) {
  // The type is checked without following links, then compared with fstat on the opened
  // descriptor. An entry replaced between the two steps shows up as ELOOP (a link) or as a
  // different S_IFMT.
  auto seen = status_at(source_dir, name);
  if (!seen) return tl::unexpected(system(Side::Source, seen.error()));
  if (S_ISLNK(seen->st_mode)) {
    auto target = read_link_at(source_dir, name);
    if (!target) return tl::unexpected(system(Side::Source, target.error()));
    if (auto made = make_symlink_at(target->c_str(), target_dir, target_name); !made)
      return tl::unexpected(system(Side::Target, made.error()));
    return Opened{};
  }
  // Devices, pipes and sockets are refused as TypeChanged.
  if (!S_ISREG(seen->st_mode) && !S_ISDIR(seen->st_mode)) return tl::unexpected(Fail{Side::Source, Kind::TypeChanged});
  auto opened = open_at_no_follow(source_dir, name);
  if (!opened) {
    if (opened.error() == ELOOP) return tl::unexpected(Fail{Side::Source, Kind::TypeChanged});  // a link swapped in
    return tl::unexpected(system(Side::Source, opened.error()));
  }
  auto status = status_of_fd(opened->get());
  if (!status) return tl::unexpected(system(Side::Source, status.error()));
  if ((status->st_mode & S_IFMT) != (seen->st_mode & S_IFMT)) return tl::unexpected(Fail{Side::Source, Kind::TypeChanged});
  if (S_ISREG(status->st_mode)) {
    if (auto copied = copy_file(opened->get(), status->st_mode & 07777, target_dir, target_name, observer);
        !copied)
      return tl::unexpected(copied.error());
    return Opened{};
  }
  // Made with 0777 (less the umask) so it can be filled; its own bits are set only after its
  // contents are copied.
  if (auto made = make_folder_at(target_dir, target_name, 0777); !made)
    return tl::unexpected(system(Side::Target, made.error()));
  // A folder hands its open source descriptor and status to the caller for entering.
  return Opened{Opened::What::Folder, std::move(*opened), *status};
}

// The path below the top folder of the levels on `stack` (after the first) and `child`.
template <class Level>
fs::path below_of(const std::vector<Level>& stack, std::string_view child) {
  fs::path below;
  // Starts at 1 because the top level has an empty name and is named by the caller. Example:
  // levels top, "a", "b" with child "c" give "a/b/c".
  for (std::size_t i = 1; i < stack.size(); ++i) below /= stack[i].name;
  if (!child.empty()) below /= std::string(child);
  return below;
}

// Keeps descriptors only for the deepest levels.
template <class Level, class Close>
void close_far_levels(std::vector<Level>& stack, Close close) {
  // Example with open_levels 6: pushing the seventh level closes index 0, the eighth closes index
  // 1, and so on.
  if (stack.size() > open_levels) close(stack[stack.size() - 1 - open_levels]);
}

}  // namespace

tl::expected<CopiedTree, TreeError> copy_tree_at(int source_dir, const char* name, int target_dir,
                                                 const char* target_name, TopFolderMode top_mode,
                                                 CopyObserver* observer) {
  std::vector<CopyLevel> stack;
  // The path is built from the stack when the error occurs, so it names the folder being worked on
  // then.
  const auto failed = [&](const Fail& fail, std::string_view child) {
    return tl::unexpected(TreeError{fail.side, below_of(stack, child), fail.kind, fail.code});
  };

  // Makes `opened` (a folder copied as `new_name` in `parent_target`) the deepest level.
  const auto enter = [&](Opened opened, std::string child, int parent_target, const char* new_name,
                         std::string_view where) -> tl::expected<void, TreeError> {
    // The new target folder is reopened by its name so its identity can be recorded for later
    // parent checks.
    auto target = open_folder_at(parent_target, new_name);
    if (!target) return failed(system(Side::Target, target.error()), where);
    auto target_status = status_of_fd(target->get());
    if (!target_status) return failed(system(Side::Target, target_status.error()), where);
    // Names are read through a duplicate, so the source descriptor stays usable for the relative
    // calls that follow.
    auto names = read_names(opened.source.get());
    if (!names) return failed(system(Side::Source, names.error()), where);
    CopyLevel level;
    level.name = std::move(child);
    level.source_id = identity_of(opened.status);
    level.target_id = identity_of(*target_status);
    level.source = std::move(opened.source);
    level.target = std::move(*target);
    level.names = std::move(*names);
    level.mode = opened.status.st_mode & 07777;
    stack.push_back(std::move(level));
    close_far_levels(stack, [](CopyLevel& far) {
      far.source = Fd();
      far.target = Fd();
    });
    return {};
  };

  // The top item is announced under its source name, and cancelling here leaves nothing made.
  if (observer && !observer->on_item(name)) return failed(cancelled, {});
  auto top = copy_entry(source_dir, name, target_dir, target_name, observer);
  if (!top) return failed(top.error(), {});
  if (observer && !observer->on_item_done()) return failed(cancelled, {});
  // A top link or regular file is complete here; only a folder goes on to the walk.
  if (top->what == Opened::What::Done) return CopiedTree{};
  if (auto entered = enter(std::move(*top), {}, target_dir, target_name, {}); !entered)
    return tl::unexpected(entered.error());

  CopiedTree result;
  while (!stack.empty()) {
    CopyLevel& level = stack.back();
    if (level.next < level.names.size()) {
      // The name is moved out because its slot is never read again.
      std::string child = std::move(level.names[level.next++]);
      if (observer && !observer->on_item(child)) return failed(cancelled, child);
      auto copied = copy_entry(level.source.get(), child.c_str(), level.target.get(), child.c_str(), observer);
      if (!copied) return failed(copied.error(), child);
      if (observer && !observer->on_item_done()) return failed(cancelled, child);
      if (copied->what == Opened::What::Folder) {
        // Taken before enter because push_back may reallocate the stack and invalidate `level`.
        const int parent_target = level.target.get();
        if (auto entered = enter(std::move(*copied), child, parent_target, child.c_str(), child); !entered)
          return tl::unexpected(entered.error());
      }
      continue;
    }
    // Filled: the folder takes its permission bits only now, so a read-only one could be filled.
    if (stack.size() == 1 && top_mode == TopFolderMode::Deferred) {
      result.deferred_mode = level.mode;
    } else if (auto set = set_mode(level.target.get(), level.mode); !set) {
      return failed(system(Side::Target, set.error()), {});
    }
    if (stack.size() > 1) {
      CopyLevel& parent = stack[stack.size() - 2];
      // Parent descriptors dropped by close_far_levels are reopened through ".." and checked
      // against the recorded identity before the walk continues in the parent.
      if (!parent.source.valid()) {
        auto source = open_parent(level.source.get(), parent.source_id);
        if (!source) return failed(Fail{Side::Source, source.error()}, {});
        parent.source = std::move(*source);
      }
      if (!parent.target.valid()) {
        auto target = open_parent(level.target.get(), parent.target_id);
        if (!target) return failed(Fail{Side::Target, target.error()}, {});
        parent.target = std::move(*target);
      }
    }
    // After the pop, the loop resumes the parent at its saved cursor.
    stack.pop_back();
  }
  return result;
}

namespace {

// One folder being emptied: its name in the parent, its identity for checking a reopened parent,
// its descriptor, names and cursor.
struct RemoveLevel {
  std::string name;
  Identity id;
  Fd fd;
  std::vector<std::string> names;
  std::size_t next = 0;
};

// Gives the folder `name` of `dir` its owner's read, write and search permission, through a
// handle that does not follow links.
void make_accessible(int dir, const char* name) {
  // O_NOFOLLOW with O_PATH gives a handle without reading the folder. The chmod goes through
  // /proc/self/fd because fchmod is not available on an O_PATH descriptor. The owner bits are
  // added to the existing ones, e.g. 0500 becomes 0700 and 0555 becomes 0755. Failures are
  // ignored, and the retried open reports them.
  const int fd = ::openat(dir, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  Fd handle(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & 0700) == 0700) return;
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  ::chmod(proc.c_str(), (st.st_mode & 07777) | 0700);
}

tl::expected<Fd, int> open_for_removal(int dir, const char* name, Removal removal) {
  auto opened = open_folder_at(dir, name);
  // Only EACCES under MakeRemovable triggers the single retry.
  if (!opened && opened.error() == EACCES && removal == Removal::MakeRemovable) {
    make_accessible(dir, name);
    opened = open_folder_at(dir, name);
  }
  if (!opened) return opened;
  // An opened folder may still lack owner write or search permission, which removing its entries
  // needs, so those bits are added here.
  if (removal == Removal::MakeRemovable) {
    struct stat st {};
    if (::fstat(opened->get(), &st) == 0 && (st.st_mode & 0700) != 0700)
      ::fchmod(opened->get(), (st.st_mode & 07777) | 0700);
  }
  return opened;
}

}  // namespace

tl::expected<void, TreeError> remove_tree_at(int dir, const char* name, Removal removal) {
  std::vector<RemoveLevel> stack;
  const auto failed = [&](Kind kind, int code, std::string_view child) {
    return tl::unexpected(TreeError{Side::Source, below_of(stack, child), kind, code});
  };
  const auto enter = [&](int parent, std::string child, std::string_view where) -> tl::expected<void, TreeError> {
    auto opened = open_for_removal(parent, child.c_str(), removal);
    if (!opened) return failed(Kind::System, opened.error(), where);
    auto status = status_of_fd(opened->get());
    if (!status) return failed(Kind::System, status.error(), where);
    auto names = read_names(opened->get());
    if (!names) return failed(Kind::System, names.error(), where);
    stack.push_back(RemoveLevel{std::move(child), identity_of(*status), std::move(*opened), std::move(*names), 0});
    close_far_levels(stack, [](RemoveLevel& far) { far.fd = Fd(); });
    return {};
  };

  auto top = status_at(dir, name);
  // A top that is already gone counts as removed.
  if (!top) return top.error() == ENOENT ? tl::expected<void, TreeError>{} : failed(Kind::System, top.error(), {});
  if (!S_ISDIR(top->st_mode)) {
    // A top that is not a folder is unlinked directly, and a concurrent removal (ENOENT) is
    // tolerated.
    if (auto removed = unlink_at(dir, name, false); !removed && removed.error() != ENOENT)
      return failed(Kind::System, removed.error(), {});
    return {};
  }
  if (auto entered = enter(dir, name, {}); !entered) return tl::unexpected(entered.error());

  while (!stack.empty()) {
    RemoveLevel& level = stack.back();
    if (level.next < level.names.size()) {
      std::string child = std::move(level.names[level.next++]);
      // Each entry is looked at again when its turn comes, since it may have changed after the
      // listing; one that vanished is skipped.
      auto status = status_at(level.fd.get(), child.c_str());
      if (!status) {
        if (status.error() == ENOENT) continue;
        return failed(Kind::System, status.error(), child);
      }
      if (S_ISDIR(status->st_mode)) {
        // Taken before enter because push_back may reallocate the stack and invalidate `level`.
        const int parent = level.fd.get();
        if (auto entered = enter(parent, child, child); !entered) return tl::unexpected(entered.error());
        continue;
      }
      if (auto removed = unlink_at(level.fd.get(), child.c_str(), false); !removed && removed.error() != ENOENT)
        return failed(Kind::System, removed.error(), child);
      continue;
    }
    // The top folder is removed from the caller's `dir`.
    int parent = dir;
    if (stack.size() > 1) {
      RemoveLevel& above = stack[stack.size() - 2];
      if (!above.fd.valid()) {
        auto reopened = open_parent(level.fd.get(), above.id);
        // The kind comes from open_parent; there is no errno to report, hence 0.
        if (!reopened) return failed(reopened.error(), 0, {});
        above.fd = std::move(*reopened);
      }
      parent = above.fd.get();
    }
    // The name is kept because pop_back destroys the level; the emptied folder is then removed
    // from its parent.
    const std::string folder = std::move(level.name);
    stack.pop_back();
    if (auto removed = unlink_at(parent, folder.c_str(), true); !removed && removed.error() != ENOENT) {
      // Named as the folder that could not be removed, not as its parent.
      TreeError error{Side::Source, below_of(stack, {}), Kind::System, removed.error()};
      // With an empty stack the top failed, and `below` stays empty so the top itself is named.
      if (!stack.empty()) error.below /= folder;
      return tl::unexpected(error);
    }
  }
  return {};
}

namespace {

struct MeasureLevel {
  Identity id;
  Fd fd;
  std::vector<std::string> names;
  std::size_t next = 0;
};

// Adds the entry `st` to `size`.
void count(TreeSize& size, const struct stat& st) {
  // Every entry counts as one item; only regular files add bytes, so links and folders add 0.
  ++size.items;
  if (S_ISREG(st.st_mode)) size.bytes += static_cast<std::uint64_t>(st.st_size);
}

}  // namespace

// Counts items and regular-file bytes under `name` without following links. An unreadable folder
// counts as one item and is not entered, and a missing entry counts nothing. keep_going is asked
// before the start and before each entry. A false answer, or a parent that moved, returns the size
// measured so far.
TreeSize measure_tree_at(int dir, const char* name, const std::function<bool()>& keep_going) {
  TreeSize size;
  std::vector<MeasureLevel> stack;
  // Opens the folder `child` of `parent` as the deepest level; one that cannot be read keeps
  // its single item and no content.
  const auto enter = [&](int parent, const char* child) {
    auto opened = open_folder_at(parent, child);
    if (!opened) return;
    auto status = status_of_fd(opened->get());
    if (!status || !S_ISDIR(status->st_mode)) return;
    auto names = read_names(opened->get());
    if (!names) return;
    stack.push_back(MeasureLevel{identity_of(*status), std::move(*opened), std::move(*names), 0});
    close_far_levels(stack, [](MeasureLevel& far) { far.fd = Fd(); });
  };

  if (!keep_going()) return size;
  auto top = status_at(dir, name);
  if (!top) {
    // A top that exists but cannot be looked at still counts as one item.
    if (top.error() != ENOENT) ++size.items;
    return size;
  }
  count(size, *top);
  if (S_ISDIR(top->st_mode)) enter(dir, name);

  while (!stack.empty()) {
    MeasureLevel& level = stack.back();
    if (level.next < level.names.size()) {
      if (!keep_going()) return size;
      const std::string& child = level.names[level.next++];
      auto status = status_at(level.fd.get(), child.c_str());
      if (!status) {
        if (status.error() != ENOENT) ++size.items;  // gone since it was listed: not there to copy
        continue;
      }
      count(size, *status);
      if (S_ISDIR(status->st_mode)) enter(level.fd.get(), child.c_str());
      continue;
    }
    if (stack.size() > 1) {
      MeasureLevel& parent = stack[stack.size() - 2];
      if (!parent.fd.valid()) {
        auto reopened = open_parent(level.fd.get(), parent.id);
        // A parent that moved away ends the measurement with the partial size.
        if (!reopened) return size;
        parent.fd = std::move(*reopened);
      }
    }
    stack.pop_back();
  }
  return size;
}

std::string reason(const TreeError& error) {
  // The kinds other than System have fixed texts; System uses the system's text for `code`.
  switch (error.kind) {
    case Kind::TypeChanged: return "source type changed during copy";
    case Kind::Moved: return "a folder was moved away during the operation";
    case Kind::Cancelled: return "cancelled";
    case Kind::System: break;
  }
  return os_error_text(error.code);
}

std::string describe(const TreeError& error, const fs::path& top) {
  // An empty `below` names the top itself. Example: top "/data/src" with below "a/b" and Cancelled
  // gives "/data/src/a/b: cancelled".
  const fs::path where = error.below.empty() ? top : top / error.below;
  return text::lossy_utf8(where.native()) + ": " + reason(error);
}

}  // namespace vemo::os

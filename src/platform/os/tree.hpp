#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "platform/os/file_ops.hpp"

namespace vemo::os {

// Where a tree operation failed: the side it failed on, the path below the top item (empty
// for the top item itself) and what went wrong.
struct TreeError {
  enum class Side { Source, Target };
  enum class Kind {
    System,       // `code` holds the errno value
    TypeChanged,  // an entry is a pipe, socket or device, or not what it was a moment before
    Moved,        // a folder above the current one was moved away while the walk ran
    Cancelled,    // the observer asked to stop; `code` is ECANCELED
  };
  Side side = Side::Source;
  std::filesystem::path below;
  Kind kind = Kind::System;
  int code = 0;
};

// Whether a copied folder at the top of the tree takes its permission bits at once or leaves
// them to the caller (a folder without write permission cannot be renamed into another folder
// by its owner, which is how a finished copy is published).
enum class TopFolderMode { Now, Deferred };

struct CopiedTree {
  std::optional<unsigned> deferred_mode;  // set for a top folder under TopFolderMode::Deferred
};

// Copies the entry `name` of the open folder `source_dir` to the new name `target_name` in
// `target_dir`: links as links (never followed), files with their bytes and permission bits,
// folders entry by entry, each made read-only only after it was filled. Every step is
// relative to an open folder, so a folder replaced by a link while the copy runs is not
// followed. However deep the tree, only a few descriptors are open at any moment: folders
// far above the current one are closed and found again through "..", checked by device and
// inode. Times, owners and extended attributes are not copied. An observer hears of every
// entry and every chunk of bytes and may stop the copy (Kind::Cancelled); whatever was made
// under `target_name` by then stays for the caller to remove.
tl::expected<CopiedTree, TreeError> copy_tree_at(int source_dir, const char* name, int target_dir,
                                                 const char* target_name, TopFolderMode top_mode,
                                                 CopyObserver* observer = nullptr);

// What copy_tree_at would copy: every entry counts as one item (the top one included, links
// never followed), regular files add their sizes.
struct TreeSize {
  std::uint64_t bytes = 0;
  std::uint64_t items = 0;
};

// Measures the entry `name` of the open folder `dir` with the walk of copy_tree_at (bounded
// descriptors, no link followed). Best effort, for showing progress: an entry that cannot be
// looked at or a folder that cannot be read counts as one item without content, a missing top
// entry as nothing, and the walk ends early, with what it counted, when `keep_going` says
// false (asked before each entry) or when a folder it climbs back to was moved away.
TreeSize measure_tree_at(int dir, const char* name, const std::function<bool()>& keep_going);

enum class Removal {
  AsIs,           // a folder without write permission keeps its entries, and the error says so
  MakeRemovable,  // folders of the tree are given their owner's permissions first
};

// Removes the entry `name` of the open folder `dir` without following links: a folder with
// everything in it, anything else unlinked. Nothing there is success. Descriptors stay
// bounded whatever the depth, as in copy_tree_at.
tl::expected<void, TreeError> remove_tree_at(int dir, const char* name, Removal removal);

// The error as display text, "<path>: <what>", where the path is `top` joined with the part
// below it; `top` names the top item on the side that failed.
std::string describe(const TreeError& error, const std::filesystem::path& top);

// Only the "<what>" of describe.
std::string reason(const TreeError& error);

}  // namespace vemo::os

#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <tl/expected.hpp>

namespace vemo::os {

// Where a tree operation failed: the side it failed on, the path below the top item (empty
// for the top item itself) and what went wrong.
struct TreeError {
  enum class Side { Source, Target };
  enum class Kind {
    System,       // `code` holds the errno value
    TypeChanged,  // an entry is a pipe, socket or device, or not what it was a moment before
    Moved,        // a folder above the current one was moved away while the walk ran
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
// inode. Times, owners and extended attributes are not copied.
tl::expected<CopiedTree, TreeError> copy_tree_at(int source_dir, const char* name, int target_dir,
                                                 const char* target_name, TopFolderMode top_mode);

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

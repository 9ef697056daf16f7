#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "collab/merge_preflight.hpp"
#include "platform/uuid/uuid.hpp"
#include "views/sheet/sheet_view.hpp"

namespace vemo::app {

// Files' own clipboard: private to the window, never the desktop's.
struct Clipboard {
  std::vector<std::filesystem::path> paths;
  bool cut = false;

  bool empty() const { return paths.empty(); }
};

// The entry being renamed inline and the text typed so far.
struct RenameState {
  std::size_t row = 0;
  std::filesystem::path path;
  std::string text;
  // One-shot requests for the rename field: put `text` into it, select all of it.
  bool put_text = true;
  bool select_all = true;
};

// The open sheet and what its button needs.
// The conflict a merge review sheet is about, and what the service's check said once read.
struct MergeReviewTarget {
  std::filesystem::path path;
  std::string name;
  Uuid conflict;
  Uuid version;
  std::string device;
  bool checked = false;
  std::optional<collab::MergePreflightProjectionV1> preflight;  // when checked: the verdict, if any
};

struct OpenSheet {
  views::SheetContent content;
  std::vector<std::filesystem::path> paths;  // the Trash items a permanent deletion removes
  // A confirmation belongs to the folder it was asked in and closes when the window leaves it.
  std::optional<std::filesystem::path> folder;
  // The sheet of the running operations, kept up to date while it is open.
  bool operations = false;
  // The question asked when the window is closed while operations run; it goes with them.
  bool quit_question = false;
  // The merge review: which conflict and incoming version it would merge.
  std::optional<MergeReviewTarget> merge_review;
};


}  // namespace vemo::app

#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "collab/merge_preflight.hpp"
#include "app_host/sharing_contents.hpp"
#include "platform/uuid/uuid.hpp"
#include "views/sheet/sheet_view.hpp"

namespace vemo::app {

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

// The open sheet and what its button needs.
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
  // The share composer's choices while the sheet is its form.
  std::optional<ShareComposer> composer;
};

}  // namespace vemo::app

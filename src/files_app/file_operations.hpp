#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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

// A destructive step waiting for the user's confirmation, shown as a sheet.
enum class ConfirmationKind { PermanentDelete, EmptyTrash };

struct Confirmation {
  ConfirmationKind kind;
  std::vector<std::filesystem::path> paths;  // the Trash items to delete permanently
  std::string title;
  std::string summary;
  std::vector<std::string> details;
  std::string action;  // the confirming button's label
};

// How a paste went, for the status line and for the "files.paste" request's error.
struct PasteOutcome {
  std::size_t succeeded = 0;
  std::vector<std::string> failures;  // "path: error"
};

}  // namespace vemo::app

#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "app_host/feature_host.hpp"

namespace vemo::app {

// Files' own clipboard: private to the window, never the desktop's.
struct Clipboard {
  std::vector<std::filesystem::path> paths;
  bool cut = false;

  bool empty() const { return paths.empty(); }
};

// Copying and moving files: Files' own clipboard with copy, cut and paste, moving the
// selection to a chosen folder, and files other applications drop on the window. Transfers
// run on the operation worker with progress and Cancel; they never replace anything, a taken
// name is numbered.
class TransfersFeature final : public Feature {
 public:
  explicit TransfersFeature(FeatureHost& host) : m_host(host) {}

  bool apply(const msg::Copy&);
  bool apply(const msg::Cut&);
  bool apply(const msg::Paste&);
  bool apply(const msg::MoveToFolder& m);
  bool apply(const msg::DropFiles& m);

  const Clipboard& clipboard() const { return m_clipboard; }
  // Pastes the clipboard into the shown folder; the id of the operation that does it.
  std::uint64_t paste();

 private:
  // Puts the selected entries on the clipboard, to be copied or (`cut`) moved; false when
  // nothing is selected.
  bool put_selection(bool cut);
  // Copies or moves `sources` into `destination` as pasting does; `from_clipboard`: a cut's
  // failures go back on the clipboard.
  std::uint64_t transfer_into(std::vector<std::filesystem::path> sources, std::filesystem::path destination, bool move,
                              bool from_clipboard);

  FeatureHost& m_host;
  Clipboard m_clipboard;
};

}  // namespace vemo::app

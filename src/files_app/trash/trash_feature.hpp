#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "app_host/feature_host.hpp"

namespace vemo::app {

// The Trash: moving the selection there with an undo of the last move, restoring items,
// deleting them for good and emptying it, the last two after a sheet asked. Each runs on the
// operation worker with progress and Cancel; its outcome is applied once it ends.
class TrashFeature final : public Feature {
 public:
  // `data_dir`: the user data folder, which holds the home Trash; without one there is no
  // Trash to use and every request says so.
  TrashFeature(FeatureHost& host, std::optional<std::filesystem::path> data_dir)
      : m_host(host), m_data_dir(std::move(data_dir)) {}

  bool apply(const msg::MoveToTrash&);
  bool apply(const msg::UndoTrash&);
  bool apply(const msg::RestoreFromTrash&);
  bool apply(const msg::RequestEmptyTrash&);
  bool apply(const msg::RequestPermanentDelete&);
  bool apply(const msg::DeletePermanently& m);
  bool apply(const msg::EmptyTrash&);

  // Where the items of the last move to the Trash are in it, for its undo; none when there is
  // nothing to undo.
  const std::optional<std::vector<std::filesystem::path>>& undo_record() const { return m_undo; }
  // Replaces the undo record (prepared pictures show the state without moving anything).
  void set_undo_record(std::vector<std::filesystem::path> paths) { m_undo = std::move(paths); }

 private:
  FeatureHost& m_host;
  std::optional<std::filesystem::path> m_data_dir;
  std::optional<std::vector<std::filesystem::path>> m_undo;
};

}  // namespace vemo::app

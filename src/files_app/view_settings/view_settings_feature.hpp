#pragma once

#include <filesystem>
#include <optional>

#include "app_host/feature_host.hpp"
#include "model/sorting.hpp"

namespace vemo::app {

// How the folder is shown: list or grid, the order, hidden entries, and the item size.
struct ViewSettings {
  ViewMode mode = ViewMode::List;
  model::SortKey sort_key = model::SortKey::Name;
  bool descending = false;
  bool show_hidden = false;
  int item_size_level = 0;  // kept in the settings folder

  // The item size factor of the file view for the level.
  double zoom() const { return 1.0 + 0.15 * item_size_level; }
};

// The view settings and the messages that change them; a new order sorts the listing again,
// hidden entries shown or not read the folder again.
class ViewSettingsFeature final : public Feature {
 public:
  // The item size is read from and written to `config_dir`, when there is one.
  ViewSettingsFeature(FeatureHost& host, std::optional<std::filesystem::path> config_dir);

  bool apply(const msg::SetSortKey& m);
  bool apply(const msg::SetSortDirection& m);
  bool apply(const msg::ToggleSortDirection&);
  bool apply(const msg::SetViewMode& m);
  bool apply(const msg::ToggleHidden&);
  bool apply(const msg::SetItemSizeLevel& m);

  const ViewSettings& settings() const { return m_settings; }

 private:
  FeatureHost& m_host;
  std::optional<std::filesystem::path> m_config_dir;
  ViewSettings m_settings;
};

}  // namespace vemo::app

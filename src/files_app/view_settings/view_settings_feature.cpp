/*
 * Holds the folder view settings and applies the messages that change them. Each `apply` returns
 * false when the message leaves the settings as they were, and true once it changed something. A
 * new sort key or direction makes the host sort the listing again, toggling hidden entries makes
 * it read the folder again, and a view mode change only updates the setting. The item size level
 * is clamped and written back to the config folder on each change.
 */
#include "files_app/view_settings/view_settings_feature.hpp"

#include "command/item_size.hpp"

namespace vemo::app {

ViewSettingsFeature::ViewSettingsFeature(FeatureHost& host, std::optional<std::filesystem::path> config_dir)
    : m_host(host), m_config_dir(std::move(config_dir)) {
  m_settings.item_size_level = command::read_item_size_level(m_config_dir);
}

bool ViewSettingsFeature::apply(const msg::SetSortKey& m) {
  if (m_settings.sort_key == m.key) return false;
  m_settings.sort_key = m.key;
  m_host.resort();
  return true;
}

bool ViewSettingsFeature::apply(const msg::SetSortDirection& m) {
  // The message carries a direction, while the settings keep only a descending flag, so Ascending
  // maps to false.
  const bool descending = m.direction == model::SortDirection::Descending;
  if (m_settings.descending == descending) return false;
  m_settings.descending = descending;
  m_host.resort();
  return true;
}

bool ViewSettingsFeature::apply(const msg::ToggleSortDirection&) {
  // A toggle always changes the flag, so it always resorts and returns true.
  m_settings.descending = !m_settings.descending;
  m_host.resort();
  return true;
}

bool ViewSettingsFeature::apply(const msg::SetViewMode& m) {
  if (m_settings.mode == m.mode) return false;
  // The view mode needs no resort or reread; whoever reads `settings()` picks up the new mode.
  m_settings.mode = m.mode;
  return true;
}

bool ViewSettingsFeature::apply(const msg::ToggleHidden&) {
  m_settings.show_hidden = !m_settings.show_hidden;
  // Read again in place; a load on its way notices the change itself when it ends.
  m_host.reread_in_place();
  return true;
}

bool ViewSettingsFeature::apply(const msg::SetItemSizeLevel& m) {
  // Clamping before comparing means an out-of-range level that clamps to the current one counts as
  // no change and writes nothing.
  const int level = command::clamp_item_size_level(m.level);
  if (level == m_settings.item_size_level) return false;
  m_settings.item_size_level = level;
  // The level is persisted only when it changed. With level 2, `zoom()` gives 1.0 + 0.15 × 2 =
  // 1.3.
  command::write_item_size_level(m_config_dir, level);
  return true;
}

}  // namespace vemo::app

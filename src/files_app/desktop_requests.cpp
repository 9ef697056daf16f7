// What other programs ask the file manager to show (the FileManager1 interface): a folder,
// items selected in their folder, or the properties of an item.

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "files_app/file_explorer.hpp"
#include "model/workspace_roots.hpp"

namespace vemo::app {

namespace fs = std::filesystem;

std::function<void()> FileExplorerWidget::waker() const {
  return [waker = m_waker] { (*waker)(); };
}

void FileExplorerWidget::take_desktop_requests() {
  if (!m_desktop_requests) return;
  for (auto& request : m_desktop_requests->take()) {
    switch (request.method) {
      case dbus::FileManagerMethod::ShowFolders: update(msg::ShowFolders{std::move(request.paths)}); break;
      case dbus::FileManagerMethod::ShowItems: update(msg::ShowItems{std::move(request.paths)}); break;
      case dbus::FileManagerMethod::ShowItemProperties: update(msg::ShowItemProperties{std::move(request.paths)}); break;
    }
  }
}

bool FileExplorerWidget::apply(const msg::ShowFolders& m) {
  if (m.paths.empty()) return false;
  // A sheet about what was shown before would stand in front of what was asked for.
  if (sheet()) close_sheet();
  navigate(m.paths.front());
  return true;
}

bool FileExplorerWidget::apply(const msg::ShowItems& m) { return show_items(m.paths, ItemsShown::Selected); }

bool FileExplorerWidget::apply(const msg::ShowItemProperties& m) {
  return show_items(m.paths, ItemsShown::WithProperties);
}

bool FileExplorerWidget::show_items(const std::vector<fs::path>& paths, ItemsShown shown) {
  if (paths.empty()) return false;
  if (sheet()) close_sheet();
  navigate(paths.front().parent_path());
  m_show_after_load = ShowAfterLoad{paths, shown};
  if (!m_loading) select_shown_items();
  return true;
}

void FileExplorerWidget::select_shown_items() {
  const ShowAfterLoad show = *std::exchange(m_show_after_load, std::nullopt);
  if (m_load_error) return;
  // Items of other folders, hidden ones not shown and ones gone meanwhile are passed over. A
  // paste of 100 000 items selects them all: the names are looked up, never searched for.
  std::unordered_map<std::string_view, std::size_t> index_of;
  index_of.reserve(m_entries.size());
  for (std::size_t i = 0; i < m_entries.size(); ++i) index_of.emplace(m_entries[i].path.filename(), i);
  std::vector<std::size_t> selected;
  std::vector<bool> taken(m_entries.size(), false);
  for (const fs::path& path : show.paths) {
    if (!model::same_components(path.parent_path(), m_location)) continue;
    const auto found = index_of.find(path.filename().native());
    if (found == index_of.end() || taken[found->second]) continue;
    taken[found->second] = true;
    selected.push_back(found->second);
  }
  if (selected.empty()) return;
  m_selection.assign(selected, selected.front());
  m_reveal_after_layout = selected.front();
  if (show.shown == ItemsShown::WithProperties) update(msg::ShowProperties{m_entries[selected.front()].path.fs()});
  m_view_dirty = true;
  request_redraw();
}

}  // namespace vemo::app

// What other programs ask the file manager to show (the FileManager1 interface): a folder,
// items selected in their folder, or the properties of an item.

#include <algorithm>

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
  // Items of other folders, hidden ones not shown and ones gone meanwhile are passed over.
  std::vector<std::size_t> selected;
  for (const fs::path& path : show.paths) {
    if (!model::same_components(path.parent_path(), m_location)) continue;
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [&](const auto& e) { return e.path.filename() == path.filename().native(); });
    if (found == m_entries.end()) continue;
    const auto index = static_cast<std::size_t>(found - m_entries.begin());
    if (std::find(selected.begin(), selected.end(), index) == selected.end()) selected.push_back(index);
  }
  if (selected.empty()) return;
  m_selection.assign(selected, selected.front());
  m_reveal_after_layout = selected.front();
  if (show.shown == ItemsShown::WithProperties) update(msg::ShowProperties{m_entries[selected.front()].path.fs()});
  m_view_dirty = true;
  request_redraw();
}

}  // namespace vemo::app

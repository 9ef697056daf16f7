// Moving between folders: history, loading a location, and re-reading it in place.

#include <system_error>

#include "files_app/file_explorer.hpp"
#include "files_app/location_listing.hpp"
#include "files_app/rescan.hpp"
#include "i18n/catalog.hpp"
#include "model/listing.hpp"
#include "model/sorting.hpp"
#include "model/workspace_roots.hpp"

namespace vemo::app {

namespace fs = std::filesystem;

void FileExplorerWidget::navigate(const fs::path& path) {
  if (path != m_location) {
    m_back_stack.push_back(m_location);
    m_forward_stack.clear();
  }
  load_location(path);
}

void FileExplorerWidget::load_location(const fs::path& path) {
  m_loading = true;
  end_rename();  // the row it stood for belongs to the old listing
  close_menus();  // so do the rows of an open menu
  // A confirmation asked in a folder is not carried into another.
  if (m_sheet && m_sheet->folder && !model::same_components(*m_sheet->folder, path)) close_sheet();
  m_selection.clear();
  m_last_click.reset();
  m_load_error.reset();
  m_status_text.reset();
  *m_scroll_offset = 0;

  if (const auto trash = m_env.trash_location(); trash && model::same_components(path, *trash)) {
    std::error_code ignored;
    fs::create_directories(*trash, ignored);  // the Trash view exists even before anything is trashed
  }

  if (auto listed = list_for_view(path, m_env.data_dir, Recover::No)) {
    arrange(listed->entries);
    m_entries = std::move(listed->entries);
    // What crashed transfers left here is finished by the next re-read, on its worker.
    if (listed->leftovers) m_next_refresh_at = m_now;
  } else {
    m_entries.clear();
    m_load_error = i18n::tr_args("files-directory-read-failed", {{"error", listed.error()}});
  }
  m_location = path;
  m_loading = false;
  ++m_load_generation;
  m_view_dirty = true;
  request_redraw();
}

bool FileExplorerWidget::rescan() {
  auto listed = list_for_view(m_location, m_env.data_dir, Recover::No);
  if (!listed) return false;  // what was shown stays; the next periodic refresh tries again
  arrange(listed->entries);
  if (listed->leftovers) m_next_refresh_at = m_now;
  return adopt_listing(std::move(listed->entries));
}

bool FileExplorerWidget::adopt_listing(std::vector<model::FileEntry> listed) {
  if (listed == m_entries) return false;
  const auto carried = carry_selection(m_entries, {m_selection.selected(), m_selection.cursor()}, listed);
  m_entries = std::move(listed);
  m_selection.assign(carried.selected, carried.cursor);
  if (m_last_click && m_last_click->row >= m_entries.size()) m_last_click.reset();
  m_view_dirty = true;
  request_redraw();
  return true;
}

void FileExplorerWidget::periodic_refresh() {
  take_reread();
  if (m_now < m_next_refresh_at) return;
  m_next_refresh_at = m_now + refresh_interval(m_entries.size());
  if (m_renaming) return;  // the renamed row must not move under the field
  // The folder is read on a worker: a folder of 100 000 entries takes a quarter of a second.
  Reread request{m_location, m_load_generation, m_sort_key, m_sort_descending, m_show_hidden, std::nullopt};
  m_reread.start([request = std::move(request), data_dir = m_env.data_dir]() mutable {
    if (auto listed = list_for_view(request.location, data_dir, Recover::Yes)) {
      if (!request.show_hidden) model::remove_hidden_entries(listed->entries);
      model::sort_entries(request.sort_key,
                          request.descending ? model::SortDirection::Descending : model::SortDirection::Ascending,
                          listed->entries);
      request.entries = std::move(listed->entries);
    }
    return request;
  });
}

void FileExplorerWidget::take_reread() {
  auto done = m_reread.take();
  if (!done || !done->entries) return;  // a folder that cannot be read keeps what is shown
  // Another folder, another order or filter, or a rename begun meanwhile: the reading is stale.
  if (done->location != m_location || done->generation != m_load_generation || done->sort_key != m_sort_key ||
      done->descending != m_sort_descending || done->show_hidden != m_show_hidden || m_renaming)
    return;
  adopt_listing(std::move(*done->entries));
}

}  // namespace vemo::app

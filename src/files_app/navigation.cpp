// Moving between folders: history, loading a location, and re-reading it in place.

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "files_app/file_explorer.hpp"
#include "files_app/location_listing.hpp"
#include "files_app/rescan.hpp"
#include "i18n/catalog.hpp"
#include "model/classification.hpp"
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

// One reading of a folder on its worker. The worker keeps the job alive until it has stored
// its result; a load that was abandoned meanwhile is simply never looked at again.
struct FileExplorerWidget::LoadJob {
  std::mutex mutex;
  std::condition_variable done;
  std::optional<tl::expected<Listing, std::string>> result;
  std::optional<fileops::ArchiveLocation> archive;  // found on disk before the listing
  fs::path location;
  model::SortKey sort_key = model::SortKey::Name;
  bool descending = false;
  bool show_hidden = false;

  bool finished() {
    std::lock_guard lock(mutex);
    return result.has_value();
  }
  bool wait(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    return done.wait_for(lock, limit, [&] { return result.has_value(); });
  }
};

namespace {
// A reading quicker than this shows in the same frame, as if it had been read in place.
constexpr std::chrono::milliseconds quick_load{12};

// The archive `path` lies in as far as the names of its components tell, without looking at
// the disk: the longest leading part whose name is an archive's.
std::optional<fileops::ArchiveLocation> archive_by_names(const fs::path& path) {
  std::optional<fileops::ArchiveLocation> found;
  fs::path prefix;
  for (const fs::path& component : path) {
    prefix /= component;
    if (model::is_archive(prefix)) found = fileops::ArchiveLocation{prefix, {}};
  }
  if (found) found->inner = path.lexically_relative(found->archive);
  if (found && found->inner == ".") found->inner.clear();
  return found;
}
}  // namespace

void FileExplorerWidget::load_location(const fs::path& path) {
  end_rename();  // the row it stood for belongs to the old listing
  close_menus();  // so do the rows of an open menu
  // A confirmation asked in a folder is not carried into another.
  if (sheet() && sheet()->folder && !model::same_components(*sheet()->folder, path)) close_sheet();
  m_selection.clear();
  m_last_click.reset();
  m_load_error.reset();
  m_status_text.reset();
  m_rename_after_load.reset();
  m_show_after_load.reset();
  m_reveal_after_layout.reset();
  *m_scroll_offset = 0;

  if (const auto trash = m_env.trash_location(); trash && model::same_components(path, *trash)) {
    std::error_code ignored;
    fs::create_directories(*trash, ignored);  // the Trash view exists even before anything is trashed
  }

  // Another folder shows nothing of the last one while it is read; the same folder read again
  // keeps what it shows until the new reading is there.
  if (!model::same_components(path, m_location)) m_entries.clear();
  m_location = path;
  // Refusals apply from now on; the reading tells for sure.
  m_archive = archive_by_names(path);
  ++m_load_generation;
  start_load(false);
}

void FileExplorerWidget::reread_in_place() {
  // A load on its way reads the folder after the writes anyway.
  if (!m_load || m_load->in_place) start_load(true);
}

void FileExplorerWidget::start_load(bool in_place) {
  auto job = std::make_shared<LoadJob>();
  job->location = m_location;
  job->sort_key = settings().sort_key;
  job->descending = settings().descending;
  job->show_hidden = settings().show_hidden;
  std::thread([job, data_dir = m_env.data_dir, waker = m_waker] {
    job->archive = fileops::archive_of(job->location);
    auto listed = list_for_view(job->location, data_dir, Recover::No);
    if (listed) {
      if (!job->show_hidden) model::remove_hidden_entries(listed->entries);
      model::sort_entries(job->sort_key,
                          job->descending ? model::SortDirection::Descending : model::SortDirection::Ascending,
                          listed->entries);
    }
    {
      std::lock_guard lock(job->mutex);
      job->result = std::move(listed);
    }
    job->done.notify_all();
    (*waker)();
  }).detach();
  m_load = PendingLoad{job, in_place};
  ++m_background_starts;
  if (!in_place) {
    m_loading = true;
    m_loading_since = vemo_ui::Clock::now();
  }
  m_view_dirty = true;
  request_redraw();
  job->wait(m_wait_for_background ? std::chrono::milliseconds(std::chrono::hours(1)) : quick_load);
  take_load();
}

void FileExplorerWidget::take_load() {
  if (!m_load || !m_load->job->finished()) return;
  const PendingLoad load = std::move(*m_load);
  m_load.reset();
  auto& listed = *load.job->result;
  m_archive = load.job->archive;
  // Sorted and filtered as the settings were when it started; they may have changed since.
  const bool settings_changed = load.job->sort_key != settings().sort_key || load.job->descending != settings().descending ||
                                load.job->show_hidden != settings().show_hidden;
  if (load.in_place) {
    // A re-read in place that fails changes nothing; one with other settings is read again.
    if (!listed) return;
    if (load.job->show_hidden != settings().show_hidden) {
      start_load(true);
      return;
    }
    if (settings_changed) arrange(listed->entries);
    if (listed->leftovers) m_next_refresh_at = m_now;
    adopt_listing(std::move(listed->entries));
    return;
  }
  m_loading = false;
  if (listed) {
    if (load.job->show_hidden != settings().show_hidden) {
      // Hidden entries that were dropped cannot come back from this reading.
      m_loading = true;
      start_load(false);
      return;
    }
    if (settings_changed) arrange(listed->entries);
    m_entries = std::move(listed->entries);
    // What crashed transfers left here is finished by the next re-read, on its worker.
    if (listed->leftovers) m_next_refresh_at = m_now;
    if (m_archive) m_status_text = i18n::tr("files-archive-read-only");
  } else {
    m_entries.clear();
    m_load_error = i18n::tr_args("files-directory-read-failed", {{"error", listed.error()}});
  }
  m_selection.clear();
  if (m_rename_after_load) {
    const fs::path renamed = *std::exchange(m_rename_after_load, std::nullopt);
    const auto status = m_status_text;
    select_and_rename(renamed);
    if (status) m_status_text = status;
  }
  if (m_show_after_load) select_shown_items();
  ++m_scene_changes;
  m_view_dirty = true;
  request_redraw();
}

bool FileExplorerWidget::loading_shown() const {
  // A folder read again keeps showing its entries meanwhile.
  return m_loading && m_entries.empty() && m_now - m_loading_since >= loading_show_delay;
}

bool FileExplorerWidget::rescan() {
  if (m_archive) return false;  // an archive is read when it is navigated to, not polled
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
  if (m_load) return;  // a reading is on its way already
  m_next_refresh_at = m_now + refresh_interval(m_entries.size());
  refresh_identities();
  if (m_archive) return;  // an archive is read when it is navigated to, not polled
  if (m_renaming) return;  // the renamed row must not move under the field
  // The folder is read on a worker: a folder of 100 000 entries takes a quarter of a second.
  Reread request{m_location, m_load_generation, settings().sort_key, settings().descending, settings().show_hidden, std::nullopt};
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

void FileExplorerWidget::refresh_identities() {
  // A directory that cannot be loaded is an empty one (the loader logs why, once).
  auto directory = m_identity_loader.load();
  if (directory == m_identities) return;
  m_identities = std::move(directory);
  m_view_dirty = true;
  request_redraw();
}

void FileExplorerWidget::take_reread() {
  auto done = m_reread.take();
  if (!done || !done->entries) return;  // a folder that cannot be read keeps what is shown
  // Another folder, another order or filter, or a rename begun meanwhile: the reading is stale.
  if (done->location != m_location || done->generation != m_load_generation || done->sort_key != settings().sort_key ||
      done->descending != settings().descending || done->show_hidden != settings().show_hidden || m_renaming)
    return;
  adopt_listing(std::move(*done->entries));
}

}  // namespace vemo::app

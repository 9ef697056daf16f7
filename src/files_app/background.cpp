// The window's background work: what finished on workers is taken at the start of each frame,
// settling for tests and prepared pictures, and the long operations the features queue.

#include <algorithm>
#include <thread>

#include "files_app/file_explorer.hpp"
#include "files_app/operations/operations_feature.hpp"
#include "model/workspace_roots.hpp"

namespace vemo::app {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

std::uint64_t FileExplorerWidget::start_operation(OperationKind kind, std::size_t count, OperationWork work) {
  return m_operations->start(kind, count, std::move(work));
}

void FileExplorerWidget::set_operation_reply(tl::expected<actions::InvokeOutcome, std::string> reply) {
  m_operations->set_reply(std::move(reply));
}

std::optional<tl::expected<actions::InvokeOutcome, std::string>> FileExplorerWidget::take_operation_reply(
    std::uint64_t id) {
  return m_operations->take_reply(id);
}

std::vector<std::uint64_t> FileExplorerWidget::take_started_operations() { return m_operations->take_started(); }

void FileExplorerWidget::reload_after_operation(const std::vector<fs::path>& folders, std::vector<fs::path> select) {
  const bool shown = std::any_of(folders.begin(), folders.end(),
                                 [&](const fs::path& folder) { return model::same_components(folder, m_location); });
  if (!shown) return;
  // A rename in progress or an open menu or sheet would be closed by a reload: the periodic
  // re-read shows the change instead, without disturbing them.
  if (m_renaming || modal_open()) {
    m_next_refresh_at = m_now;
    return;
  }
  load_location(fs::path(m_location));
  if (!select.empty()) select_paths(std::move(select));
}

void FileExplorerWidget::select_paths(std::vector<fs::path> paths) {
  m_show_after_load = ShowAfterLoad{std::move(paths), ItemsShown::Selected};
  if (!m_loading) select_shown_items();  // read at once, or failed
}

std::vector<OperationFigures> FileExplorerWidget::operations() const { return m_operations->operations(); }

bool FileExplorerWidget::cancel_operation(std::size_t index) { return m_operations->cancel(index); }

void FileExplorerWidget::set_waker(std::function<void()> waker) {
  std::lock_guard lock(m_waker->mutex);
  m_waker->wake = std::move(waker);
}

void FileExplorerWidget::set_wait_for_background(bool wait) {
  m_wait_for_background = wait;
  m_operations->set_wait(wait);
}

void FileExplorerWidget::poll_background() {
  take_load();
  for (Feature* feature : m_features) feature->poll();
}

bool FileExplorerWidget::busy() const {
  return m_load.has_value() ||
         std::any_of(m_features.begin(), m_features.end(), [](const Feature* f) { return f->busy(); });
}

bool FileExplorerWidget::settle(std::chrono::milliseconds limit) {
  const auto deadline = SteadyClock::now() + limit;
  for (;;) {
    poll_background();
    if (!busy()) return true;
    if (SteadyClock::now() >= deadline) return false;
    if (!m_operations->idle()) m_operations->wait_idle(std::chrono::milliseconds(20));
    else std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

bool FileExplorerWidget::close_requested() { return m_operations->close_requested(); }

bool FileExplorerWidget::wants_to_close() const { return m_operations->wants_to_close(); }

}  // namespace vemo::app

// Long file operations on the worker: starting them, applying their results, the progress
// panel with its Cancel buttons, the sheet that lists them, and closing the window while
// they run.

#include <algorithm>
#include <thread>

#include "files_app/file_explorer.hpp"
#include "i18n/catalog.hpp"
#include "model/workspace_roots.hpp"
#include "platform/ui/painter.hpp"
#include "platform/ui/widgets.hpp"

namespace vemo::app {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

namespace {
// Outcomes kept for automation that asks after an operation it started; older ones go.
constexpr std::size_t kept_replies = 64;
}  // namespace

// The queue's id is the key under which the kind and item count are kept, so operations() and
// cancel_operation can describe the operation until its result is taken. With
// m_wait_for_background set, the call blocks until the queue is idle (up to an hour) and applies
// the result before returning.
std::uint64_t FileExplorerWidget::start_operation(OperationKind kind, std::size_t count, OperationWork work) {
  const std::uint64_t id = m_operations->submit(std::string(operation_kind_name(kind)), std::move(work));
  m_operation_info[id] = OperationInfo{kind, count};
  ++m_background_starts;
  m_started_operations.push_back(id);
  // Only the most recent kept_replies ids stay listed; the 65th start pushes out the oldest.
  if (m_started_operations.size() > kept_replies) m_started_operations.erase(m_started_operations.begin());
  if (m_wait_for_background) {
    m_operations->wait_idle(std::chrono::hours(1));
    take_operation_results();
  }
  m_view_dirty = true;
  request_redraw();
  return id;
}

// Each apply callback runs on this thread against the widget. m_applying_operation is set around
// it so that set_operation_reply, called from inside the callback, files its reply under this id.
void FileExplorerWidget::take_operation_results() {
  for (auto& [id, apply] : m_operations->take_finished()) {
    m_operation_info.erase(id);
    // Handled is the default reply; the callback may overwrite it through set_operation_reply.
    m_operation_replies[id] = actions::InvokeOutcome::Handled;
    while (m_operation_replies.size() > kept_replies) m_operation_replies.erase(m_operation_replies.begin());
    m_applying_operation = id;
    apply(*this);
    m_applying_operation.reset();
    m_view_dirty = true;
    ++m_scene_changes;
    request_redraw();
  }
}

// Outside an apply callback there is no operation to attach the reply to, and it is dropped.
void FileExplorerWidget::set_operation_reply(tl::expected<actions::InvokeOutcome, std::string> reply) {
  if (m_applying_operation) m_operation_replies[*m_applying_operation] = std::move(reply);
}

std::optional<tl::expected<actions::InvokeOutcome, std::string>> FileExplorerWidget::take_operation_reply(
    std::uint64_t id) {
  // An id still in m_operation_info has not finished. A finished id without a stored reply,
  // because it was trimmed or already taken, reads as Handled; a stored reply is given out once
  // and then erased.
  if (m_operation_info.count(id) != 0) return std::nullopt;  // still running or waiting
  const auto found = m_operation_replies.find(id);
  if (found == m_operation_replies.end()) return actions::InvokeOutcome::Handled;
  auto reply = std::move(found->second);
  m_operation_replies.erase(found);
  return reply;
}

void FileExplorerWidget::reload_after_operation(const std::vector<fs::path>& folders, std::vector<fs::path> select) {
  const bool shown = std::any_of(folders.begin(), folders.end(),
                                 [&](const fs::path& folder) { return model::same_components(folder, m_location); });
  // Only a change to the folder being shown reloads; folders are compared by their components.
  if (!shown) return;
  // A rename in progress or an open menu or sheet would be closed by a reload: the periodic
  // re-read shows the change instead, without disturbing them.
  if (m_renaming || modal_open()) {
    // A refresh due now makes the next periodic_refresh read the folder on its worker.
    m_next_refresh_at = m_now;
    return;
  }
  // A copy is passed, since load_location assigns to m_location from its argument.
  load_location(fs::path(m_location));
  // This must follow load_location, which clears m_show_after_load.
  if (!select.empty()) select_paths(std::move(select));
}

void FileExplorerWidget::select_paths(std::vector<fs::path> paths) {
  m_show_after_load = ShowAfterLoad{std::move(paths), ItemsShown::Selected};
  // When the load finished within its quick wait, m_loading is already false and the selection is
  // applied now; otherwise take_load applies it.
  if (!m_loading) select_shown_items();  // read at once, or failed
}

std::vector<OperationFigures> FileExplorerWidget::operations() const {
  std::vector<OperationFigures> out;
  const auto now = SteadyClock::now();
  for (const auto& entry : m_operations->entries()) {
    OperationFigures figures;
    if (const auto info = m_operation_info.find(entry.id); info != m_operation_info.end()) {
      figures.kind = info->second.kind;
      figures.count = info->second.count;
    }
    figures.running = entry.state == fileops::OperationQueue<OperationApply>::State::Running;
    figures.cancelled = entry.cancelled;
    // Places are 1-based queue positions; an entry without recorded info keeps the default kind
    // and count.
    figures.place = out.size() + 1;
    figures.progress = entry.progress;
    // Elapsed time is counted only from when the worker took the operation up.
    if (entry.started) figures.elapsed = now - *entry.started;
    out.push_back(std::move(figures));
  }
  return out;
}

// `index` is a queue position. Cancelling is refused past the end, for kinds that cannot be
// cancelled, and wherever the queue itself refuses; an entry without recorded info is left to the
// queue.
bool FileExplorerWidget::cancel_operation(std::size_t index) {
  const auto entries = m_operations->entries();
  if (index >= entries.size()) return false;
  const auto info = m_operation_info.find(entries[index].id);
  if (info != m_operation_info.end() && !operation_can_cancel(info->second.kind)) return false;
  if (!m_operations->cancel(entries[index].id)) return false;
  m_view_dirty = true;
  request_redraw();
  return true;
}

void FileExplorerWidget::set_waker(std::function<void()> waker) {
  // The lock is needed because load workers call the waker from their own threads.
  std::lock_guard lock(m_waker->mutex);
  m_waker->wake = std::move(waker);
}

void FileExplorerWidget::poll_background() {
  take_load();
  take_operation_results();
  take_history_results();
  take_share_result();
}

bool FileExplorerWidget::busy() const {
  // Results that have finished but not yet been taken still count as busy.
  return m_load.has_value() || !m_operations->idle() || m_operations->has_finished() || m_history_request.is_busy() ||
         m_preflight.is_busy() || m_preview.is_busy() || m_diff.is_busy();
}

bool FileExplorerWidget::settle(std::chrono::milliseconds limit) {
  const auto deadline = SteadyClock::now() + limit;
  for (;;) {
    poll_background();
    if (!busy()) return true;
    if (SteadyClock::now() >= deadline) return false;
    // While an operation runs, the wait is on the queue for up to 20 ms; otherwise other work is
    // polled every 2 ms until the deadline.
    if (!m_operations->idle()) m_operations->wait_idle(std::chrono::milliseconds(20));
    else std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// ---- messages -------------------------------------------------------------------------------

bool FileExplorerWidget::apply(const msg::CancelOperation& m) { return cancel_operation(m.index); }

bool FileExplorerWidget::apply(const msg::CancelAllOperations&) {
  bool any = false;
  // The call comes before `||` so that short-circuiting never skips an entry: every operation is
  // tried even after one has been cancelled.
  for (std::size_t i = 0; i < m_operations->entries().size(); ++i) any = cancel_operation(i) || any;
  return any;
}

bool FileExplorerWidget::apply(const msg::ShowOperations&) {
  // With nothing queued, no sheet opens and the message reports that nothing was done.
  if (m_operations->idle()) return false;
  open_sheet(OpenSheet{operations_sheet(), {}, std::nullopt, true});
  return true;
}

views::SheetContent FileExplorerWidget::operations_sheet() const {
  const auto all = operations();
  views::SheetContent content;
  content.title = i18n::tr("files-operation-details-title");
  // Each operation adds two detail lines, its title and its detail.
  content.summary = i18n::tr_args("files-operation-details-summary", {{"count", all.size()}});
  bool any_can_cancel = false;
  for (const auto& figures : all) {
    const OperationLine line = describe_operation(figures);
    content.details.push_back(line.title);
    content.details.push_back(line.detail);
    any_can_cancel = any_can_cancel || line.can_cancel;
  }
  if (any_can_cancel) content.action = views::SheetActionKind::CancelOperations;
  return content;
}

bool FileExplorerWidget::close_requested() {
  // With nothing queued the window may close now; otherwise a question sheet opens and closing
  // waits for its answer.
  if (m_operations->idle()) return true;
  const auto all = operations();
  views::SheetContent content;
  content.title = i18n::tr_args("files-quit-running-title", {{"count", all.size()}});
  content.summary = i18n::tr("files-quit-running-summary");
  // Only the first max_lines operations are named.
  for (std::size_t i = 0; i < all.size() && i < views::SheetGeometry::max_lines; ++i)
    content.details.push_back(describe_operation(all[i]).title);
  content.action = views::SheetActionKind::QuitCancellingOperations;
  OpenSheet sheet{std::move(content), {}, std::nullopt};
  sheet.quit_question = true;
  open_sheet(std::move(sheet));
  return false;
}

bool FileExplorerWidget::wants_to_close() const { return m_close_when_idle && m_operations->idle(); }

// ---- the progress panel ---------------------------------------------------------------------

void FileExplorerWidget::update_operation_panel() {
  const auto entries = operations();
  std::vector<views::OperationPanelRow> rows;
  // Shown once the first has run for a while; quick ones never are.
  m_panel_due.reset();
  // A running first operation that is still under operation_show_delay schedules the panel for the
  // time it has left: at 300 ms elapsed the panel is due after the delay minus 300 ms. A first
  // operation still waiting is checked again in 20 ms.
  if (!entries.empty() && entries.front().running && entries.front().elapsed < operation_show_delay)
    m_panel_due = vemo_ui::Clock::now() + (operation_show_delay - entries.front().elapsed);
  else if (!entries.empty() && !entries.front().running)
    m_panel_due = vemo_ui::Clock::now() + std::chrono::milliseconds(20);  // the worker is taking it up
  // Rows exist only once the first operation has run past the delay, so quick operations never
  // show the panel.
  if (!entries.empty() && entries.front().running && entries.front().elapsed >= operation_show_delay) {
    for (const auto& figures : entries) {
      const OperationLine line = describe_operation(figures);
      rows.push_back(views::OperationPanelRow{line.title, line.detail, line.fraction, line.can_cancel});
    }
  }
  std::string more;
  // The extra text gives how many rows there are beyond max_rows.
  if (rows.size() > views::OperationPanelGeometry::max_rows)
    more = i18n::tr_args("files-operation-more", {{"count", rows.size() - views::OperationPanelGeometry::max_rows}});
  if (rows != m_panel_rows || more != m_panel_more) {
    m_panel_rows = std::move(rows);
    m_panel_more = std::move(more);
    // A hover on a row that no longer exists is dropped.
    if (m_panel_hover && *m_panel_hover >= m_panel_rows.size()) m_panel_hover.reset();
    ++m_scene_changes;
    request_redraw();
  }
  // The question asked at closing has nothing left to ask once they have ended.
  if (m_sheet && m_sheet->quit_question && entries.empty()) close_sheet();
  // The sheet that lists them follows them, and closes when the last one has ended.
  if (m_sheet && m_sheet->operations) {
    if (entries.empty()) {
      close_sheet();
    } else {
      views::SheetContent content = operations_sheet();
      // The sheet view is updated only when its content has changed.
      if (content != m_sheet->content) {
        m_sheet->content = content;
        m_sheet_view->update_content(std::move(content));
      }
    }
  }
}

void FileExplorerWidget::draw_operation_panel(vemo_ui::Painter& painter) {
  if (m_panel_rows.empty() || sidebar_covers_content()) {
    // Empty geometry makes route_operation_panel_event ignore the pointer while the panel is
    // hidden.
    m_panel_geometry = {};
    return;
  }
  m_panel_geometry = views::operation_panel_geometry(m_content_rect, m_panel_rows, m_pill_rect, m_text_scale);
  views::draw_operation_panel(painter, m_panel_geometry, m_panel_rows, m_panel_more, i18n::tr("files-operation-cancel"),
                              m_panel_hover, m_text_scale);
}

std::optional<vemo_ui::EventResult> FileExplorerWidget::route_operation_panel_event(const vemo_ui::Event& event) {
  const auto* pointer = std::get_if<vemo_ui::PointerEvent>(&event);
  if (pointer == nullptr || m_panel_rows.empty() || m_panel_geometry.rows.empty()) return std::nullopt;
  std::optional<std::size_t> over;
  // Rows without a Cancel button have no rect there and are skipped.
  for (std::size_t i = 0; i < m_panel_geometry.cancel.size(); ++i)
    if (m_panel_geometry.cancel[i] && m_panel_geometry.cancel[i]->contains(pointer->position)) over = i;
  if (over != m_panel_hover) {
    m_panel_hover = over;
    ++m_scene_changes;
    request_redraw();
  }
  // The hover was updated before this check, so leaving the card clears the highlight.
  if (!m_panel_geometry.card.contains(pointer->position)) return std::nullopt;
  if (pointer->action == vemo_ui::PointerAction::Press && pointer->button == vemo_ui::PointerButton::Primary) {
    // Rows follow queue order, so a Cancel button's index is the operation's queue position; a
    // press elsewhere on the card opens the sheet that lists the operations.
    if (over) update(msg::CancelOperation{*over});
    else update(msg::ShowOperations{});
  }
  return vemo_ui::EventResult::Handled;  // nothing beneath the card reacts to it
}

}  // namespace vemo::app

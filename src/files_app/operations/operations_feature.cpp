// Long file operations on the worker: starting them, applying their results, the progress
// panel with its Cancel buttons, the sheet that lists them, and closing the window while
// they run.

#include "files_app/operations/operations_feature.hpp"

#include <algorithm>

#include "i18n/catalog.hpp"
#include "platform/ui/painter.hpp"

namespace vemo::app {

using SteadyClock = std::chrono::steady_clock;

namespace {
// Outcomes kept for automation that asks after an operation it started; older ones go.
constexpr std::size_t kept_replies = 64;
}  // namespace

// The queue is given a function that turns a worker's error text into an OperationApply, so failed
// operations reach the host through the same apply step in poll() as finished ones. It is also
// handed the host's waker.
OperationsFeature::OperationsFeature(FeatureHost& host)
    : m_host(host),
      m_queue(std::make_unique<Queue>(
          [](std::string error) -> OperationApply {
            // The error text is captured by copy, so the callable can outlive the string passed
            // in; it runs on the host thread during poll() and shows the error in the status line.
            return [error](FeatureHost& app) {
              app.set_status(i18n::tr_args("files-operation-failed", {{"error", error}}));
            };
          },
          host.waker())) {}

OperationsFeature::~OperationsFeature() {
  // Cancelling before waiting means the wait lasts only until the running chunk ends, not until
  // whole operations finish; after five seconds the destructor goes on regardless.
  m_queue->cancel_all();
  m_queue->wait_idle(std::chrono::seconds(5));
}

// The id returned by the queue keys the kind and count in m_info. That entry is what makes
// take_reply answer "still running" until poll() sees the operation end.
std::uint64_t OperationsFeature::start(OperationKind kind, std::size_t count, OperationWork work) {
  const std::uint64_t id = m_queue->submit(std::string(operation_kind_name(kind)), std::move(work));
  m_info[id] = Info{kind, count};
  m_host.background_started();
  m_started.push_back(id);
  // m_started holds at most 64 ids and drops the oldest first, so ids not collected through
  // take_started for that long are lost.
  if (m_started.size() > kept_replies) m_started.erase(m_started.begin());
  // In wait mode, start blocks until the worker is idle (up to an hour). It then applies the
  // result at once, so the outcome is already in place when the id is returned.
  if (m_wait) {
    m_queue->wait_idle(std::chrono::hours(1));
    poll();
  }
  m_host.changed();
  return id;
}

void OperationsFeature::poll() {
  // Each finished result is applied in the order the queue hands them over. Erasing m_info first
  // lets take_reply report the operation as done, even from inside apply.
  for (auto& [id, apply] : m_queue->take_finished()) {
    m_info.erase(id);
    // Handled is the default answer; set_reply, called by the apply callable, can replace it while
    // m_applying names this id.
    m_replies[id] = actions::InvokeOutcome::Handled;
    while (m_replies.size() > kept_replies) m_replies.erase(m_replies.begin());
    // m_applying is set only around the apply call, so set_reply does nothing outside it.
    m_applying = id;
    apply(m_host);
    m_applying.reset();
    m_host.changed();
  }
}

void OperationsFeature::set_reply(tl::expected<actions::InvokeOutcome, std::string> reply) {
  if (m_applying) m_replies[*m_applying] = std::move(reply);
}

std::optional<tl::expected<actions::InvokeOutcome, std::string>> OperationsFeature::take_reply(std::uint64_t id) {
  // Three answers: nothing while the id is still in m_info; the stored reply, erased so that it is
  // given only once; otherwise Handled, which also covers ids trimmed from m_replies and ids never
  // started.
  if (m_info.count(id) != 0) return std::nullopt;  // still running or waiting
  const auto found = m_replies.find(id);
  if (found == m_replies.end()) return actions::InvokeOutcome::Handled;
  auto reply = std::move(found->second);
  m_replies.erase(found);
  return reply;
}

std::vector<OperationFigures> OperationsFeature::operations() const {
  std::vector<OperationFigures> out;
  const auto now = SteadyClock::now();
  // Figures follow the queue's entry order. An entry with no m_info record keeps the default kind
  // and count, and only entries that have started get an elapsed time.
  for (const auto& entry : m_queue->entries()) {
    OperationFigures figures;
    if (const auto info = m_info.find(entry.id); info != m_info.end()) {
      figures.kind = info->second.kind;
      figures.count = info->second.count;
    }
    figures.running = entry.state == Queue::State::Running;
    figures.cancelled = entry.cancelled;
    // place is 1-based: the third entry gets 3.
    figures.place = out.size() + 1;
    figures.progress = entry.progress;
    if (entry.started) figures.elapsed = now - *entry.started;
    out.push_back(std::move(figures));
  }
  return out;
}

// `index` is a position in the queue's current entries, the same order operations() uses. Kinds
// that cannot stop part-way are refused; an entry with no m_info record skips that check and is
// left to the queue.
bool OperationsFeature::cancel(std::size_t index) {
  const auto entries = m_queue->entries();
  if (index >= entries.size()) return false;
  const auto info = m_info.find(entries[index].id);
  if (info != m_info.end() && !operation_can_cancel(info->second.kind)) return false;
  if (!m_queue->cancel(entries[index].id)) return false;
  m_host.changed();
  return true;
}

std::optional<vemo_ui::Instant> OperationsFeature::next_wake_up(vemo_ui::Instant now) const {
  // Shown operations redraw their progress a few times a second; the panel appears on time.
  if (!m_panel_rows.empty()) return now + std::chrono::milliseconds(100);
  return m_panel_due;
}

// ---- messages -------------------------------------------------------------------------------

bool OperationsFeature::apply(const msg::CancelOperation& m) { return cancel(m.index); }

bool OperationsFeature::apply(const msg::CancelAllOperations&) {
  bool any = false;
  // cancel(i) is written first so the || does not skip it once `any` is true; otherwise only the
  // first cancellable entry would be cancelled.
  for (std::size_t i = 0; i < m_queue->entries().size(); ++i) any = cancel(i) || any;
  return any;
}

bool OperationsFeature::apply(const msg::QuitCancellingOperations&) {
  // Closing is not decided here. The flag only makes wants_to_close true once the queue is idle.
  // The result is true even when nothing could be cancelled.
  apply(msg::CancelAllOperations{});
  m_close_when_idle = true;
  return true;
}

bool OperationsFeature::apply(const msg::ShowOperations&) {
  if (m_queue->idle()) return false;
  m_host.open_sheet(OpenSheet{sheet_content(), {}, std::nullopt, true});
  return true;
}

views::SheetContent OperationsFeature::sheet_content() const {
  const auto all = operations();
  views::SheetContent content;
  content.title = i18n::tr("files-operation-details-title");
  content.summary = i18n::tr_args("files-operation-details-summary", {{"count", all.size()}});
  bool any_can_cancel = false;
  for (const auto& figures : all) {
    const OperationLine line = describe_operation(figures);
    // Each operation adds two detail lines, its title then its detail, so the sheet has twice as
    // many lines as operations.
    content.details.push_back(line.title);
    content.details.push_back(line.detail);
    any_can_cancel = any_can_cancel || line.can_cancel;
  }
  if (any_can_cancel) content.action = views::SheetActionKind::CancelOperations;
  return content;
}

bool OperationsFeature::close_requested() {
  // Returning false holds the close back. The sheet is marked as the quit question, so
  // update_panel closes it on its own once the operations have ended.
  if (m_queue->idle()) return true;
  const auto all = operations();
  views::SheetContent content;
  content.title = i18n::tr_args("files-quit-running-title", {{"count", all.size()}});
  content.summary = i18n::tr("files-quit-running-summary");
  // Only the first max_lines titles are listed; the title of the sheet still states the full
  // count.
  for (std::size_t i = 0; i < all.size() && i < views::SheetGeometry::max_lines; ++i)
    content.details.push_back(describe_operation(all[i]).title);
  content.action = views::SheetActionKind::QuitCancellingOperations;
  OpenSheet sheet{std::move(content), {}, std::nullopt};
  sheet.quit_question = true;
  m_host.open_sheet(std::move(sheet));
  return false;
}

// ---- the progress panel ---------------------------------------------------------------------

void OperationsFeature::update_panel() {
  const auto entries = operations();
  std::vector<views::OperationPanelRow> rows;
  // Shown once the first has run for a while; quick ones never are.
  m_panel_due.reset();
  if (!entries.empty() && entries.front().running && entries.front().elapsed < operation_show_delay)
    m_panel_due = vemo_ui::Clock::now() + (operation_show_delay - entries.front().elapsed);
  else if (!entries.empty() && !entries.front().running)
    m_panel_due = vemo_ui::Clock::now() + std::chrono::milliseconds(20);  // the worker is taking it up
  // Rows are built only once the front operation has run past the delay. Then every entry gets a
  // row, waiting ones included.
  if (!entries.empty() && entries.front().running && entries.front().elapsed >= operation_show_delay) {
    for (const auto& figures : entries) {
      const OperationLine line = describe_operation(figures);
      rows.push_back(views::OperationPanelRow{line.title, line.detail, line.fraction, line.can_cancel});
    }
  }
  std::string more;
  if (rows.size() > views::OperationPanelGeometry::max_rows)
    more = i18n::tr_args("files-operation-more", {{"count", rows.size() - views::OperationPanelGeometry::max_rows}});
  // Rows are replaced and a redraw asked for only on a change, not every frame. A hover index past
  // the new rows is dropped.
  if (rows != m_panel_rows || more != m_panel_more) {
    m_panel_rows = std::move(rows);
    m_panel_more = std::move(more);
    if (m_panel_hover && *m_panel_hover >= m_panel_rows.size()) m_panel_hover.reset();
    m_host.redraw();
  }
  OpenSheet* sheet = m_host.current_sheet();
  // The question asked at closing has nothing left to ask once they have ended.
  if (sheet && sheet->quit_question && entries.empty()) {
    m_host.close_sheet();
    // Clearing the pointer keeps the next block from touching the sheet that was just closed.
    sheet = nullptr;
  }
  // The sheet that lists them follows them, and closes when the last one has ended.
  if (sheet && sheet->operations) {
    if (entries.empty()) {
      m_host.close_sheet();
    } else {
      views::SheetContent content = sheet_content();
      // The sheet content is replaced only when it differs from what is shown.
      if (content != sheet->content) m_host.set_sheet_content(std::move(content));
    }
  }
}

void OperationsFeature::draw_panel(vemo_ui::Painter& painter, vemo_ui::Rect content, std::optional<vemo_ui::Rect> pill,
                                   double text_scale) {
  if (m_panel_rows.empty()) {
    m_panel_geometry = {};
    return;
  }
  // The geometry computed here is kept for route_panel_event and panel_accessibility. While there
  // are no rows it is emptied, so both of them report nothing.
  m_panel_geometry = views::operation_panel_geometry(content, m_panel_rows, pill, text_scale);
  views::draw_operation_panel(painter, m_panel_geometry, m_panel_rows, m_panel_more, i18n::tr("files-operation-cancel"),
                              m_panel_hover, text_scale);
}

std::optional<vemo_ui::EventResult> OperationsFeature::route_panel_event(const vemo_ui::Event& event) {
  const auto* pointer = std::get_if<vemo_ui::PointerEvent>(&event);
  if (pointer == nullptr || m_panel_rows.empty() || m_panel_geometry.rows.empty()) return std::nullopt;
  std::optional<std::size_t> over;
  // Hover follows the pointer anywhere, even off the card; a redraw is asked for only when the
  // hovered button changes.
  for (std::size_t i = 0; i < m_panel_geometry.cancel.size(); ++i)
    if (m_panel_geometry.cancel[i] && m_panel_geometry.cancel[i]->contains(pointer->position)) over = i;
  if (over != m_panel_hover) {
    m_panel_hover = over;
    m_host.redraw();
  }
  if (!m_panel_geometry.card.contains(pointer->position)) return std::nullopt;
  if (pointer->action == vemo_ui::PointerAction::Press && pointer->button == vemo_ui::PointerButton::Primary) {
    // Row i matches position i in operations(), because update_panel builds rows from every entry
    // in order. A press on a Cancel button cancels that operation, and a press elsewhere on the
    // card opens the list sheet.
    if (over) m_host.post(msg::CancelOperation{*over});
    else m_host.post(msg::ShowOperations{});
  }
  return vemo_ui::EventResult::Handled;  // nothing beneath the card reacts to it
}

std::optional<vemo_ui::AccessNode> OperationsFeature::panel_accessibility() const {
  if (m_panel_rows.empty() || m_panel_geometry.rows.empty()) return std::nullopt;
  vemo_ui::AccessNode panel("files.operations", vemo_ui::AccessRole::Status, i18n::tr("files-a11y-operations"));
  panel.bounds = m_panel_geometry.card;
  // Only rows that were given geometry by the last draw get a node.
  for (std::size_t i = 0; i < m_panel_rows.size() && i < m_panel_geometry.rows.size(); ++i) {
    const auto& row = m_panel_rows[i];
    vemo_ui::AccessNode node("files.operation:" + std::to_string(i), vemo_ui::AccessRole::ProgressIndicator, row.title);
    node.value = row.detail;
    node.bounds = m_panel_geometry.rows[i];
    node.states = static_cast<unsigned>(vemo_ui::AccessState::Busy);
    // A Cancel button child is added only where the row has a drawn Cancel button.
    if (const auto& button = m_panel_geometry.cancel[i]) {
      vemo_ui::AccessNode cancel("files.operation.cancel:" + std::to_string(i), vemo_ui::AccessRole::Button,
                                 i18n::tr("files-operation-cancel"));
      cancel.description = i18n::tr("files-operation-cancel-description");
      cancel.bounds = *button;
      cancel.actions.push_back("default");
      node.children.push_back(std::move(cancel));
    }
    panel.children.push_back(std::move(node));
  }
  return panel;
}

}  // namespace vemo::app

#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fileops/operation_queue.hpp"
#include "app_host/feature_host.hpp"
#include "views/operations/operation_panel.hpp"

namespace vemo_ui { class Painter; }

namespace vemo::app {

// Long file operations on their worker: queueing them one after another, applying their
// results, the progress panel with its Cancel buttons, the sheet that lists them, and closing
// the window while they run.
class OperationsFeature final : public Feature {
 public:
  explicit OperationsFeature(FeatureHost& host);
  // An operation stops at its next chunk and cleans up after itself; it is given the time.
  ~OperationsFeature() override;

  bool apply(const msg::CancelOperation& m);
  bool apply(const msg::CancelAllOperations&);
  bool apply(const msg::ShowOperations&);
  bool apply(const msg::QuitCancellingOperations&);

  // Queues `work` (handling `count` items); what it returns is applied when it ends.
  std::uint64_t start(OperationKind kind, std::size_t count, OperationWork work);
  // While an operation's outcome is applied: what automation that started it is answered with.
  void set_reply(tl::expected<actions::InvokeOutcome, std::string> reply);
  // The running operation first, then those waiting, in order.
  std::vector<OperationFigures> operations() const;
  // Asks the operation at `index` of operations() to stop; false when there is none or it
  // cannot stop part-way.
  bool cancel(std::size_t index);
  // Tests and prepared pictures: each operation is waited for before start() returns.
  void set_wait(bool wait) { m_wait = wait; }
  bool idle() const { return m_queue->idle(); }
  // Waits up to `limit` for the worker to be idle.
  void wait_idle(std::chrono::milliseconds limit) { m_queue->wait_idle(limit); }
  // Automation: the operations started since the last call, and the outcome of one it waits
  // for (taken once; none while it runs).
  std::vector<std::uint64_t> take_started() { return std::exchange(m_started, {}); }
  std::optional<tl::expected<actions::InvokeOutcome, std::string>> take_reply(std::uint64_t id);

  // Closing the window: true when nothing runs; else the question is asked in a sheet.
  bool close_requested();
  // The user chose to cancel and quit, and the last operation has ended.
  bool wants_to_close() const { return m_close_when_idle && m_queue->idle(); }

  void poll() override;
  bool busy() const override { return !m_queue->idle() || m_queue->has_finished(); }
  std::optional<vemo_ui::Instant> next_wake_up(vemo_ui::Instant now) const override;

  // The progress panel in the corner of `content`, above the pill.
  // Follows the queue: called once a frame, before layout.
  void update_panel();
  bool panel_shown() const { return !m_panel_rows.empty(); }
  void draw_panel(vemo_ui::Painter& painter, vemo_ui::Rect content, std::optional<vemo_ui::Rect> pill, double text_scale);
  // Pointer input on the panel's card; nothing when it is elsewhere.
  std::optional<vemo_ui::EventResult> route_panel_event(const vemo_ui::Event& event);
  // The running operations, each a progress indicator with its Cancel button.
  std::optional<vemo_ui::AccessNode> panel_accessibility() const;

 private:
  struct Info {
    OperationKind kind;
    std::size_t count;
  };
  using Queue = fileops::OperationQueue<OperationApply>;

  views::SheetContent sheet_content() const;

  FeatureHost& m_host;
  std::unique_ptr<Queue> m_queue;
  std::map<std::uint64_t, Info> m_info;
  std::vector<std::uint64_t> m_started;
  std::map<std::uint64_t, tl::expected<actions::InvokeOutcome, std::string>> m_replies;
  std::optional<std::uint64_t> m_applying;
  bool m_wait = false;
  bool m_close_when_idle = false;  // the user chose to cancel and quit

  std::vector<views::OperationPanelRow> m_panel_rows;
  std::string m_panel_more;
  views::OperationPanelGeometry m_panel_geometry;
  std::optional<std::size_t> m_panel_hover;
  std::optional<vemo_ui::Instant> m_panel_due;  // when a running operation's panel is to appear
};

}  // namespace vemo::app

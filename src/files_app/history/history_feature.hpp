#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "collab/control_attributes.hpp"
#include "app_host/feature_host.hpp"
#include "platform/background/slot.hpp"
#include "views/history/history_panel.hpp"

namespace vemo::app {

// Version history of one collaborative file: restoring a version and resolving a conflict,
// written to the file's history control attribute on a worker, one at a time; the merge
// review sheet, which asks the service whether the two revisions of a conflict merge cleanly
// before offering to merge them; and the version history panel with its timeline, the chosen
// version's details and its line diff against the current version. The service answers by
// publishing the file's history again, which is read back when a request ends.
class HistoryFeature final : public Feature {
 public:
  explicit HistoryFeature(FeatureHost& host);

  bool apply(const msg::RestoreVersion& m);
  bool apply(const msg::ResolveConflict& m);
  bool apply(const msg::OpenMergeReview& m);
  bool apply(const msg::OpenVersionHistory& m);
  bool apply(const msg::SelectHistoryVersion& m);
  bool apply(const msg::ToggleHistoryCompare&);
  bool apply(const msg::ShowHistoryActivity&);
  bool apply(const msg::CloseHistory&);

  void poll() override;
  bool busy() const override;

  // The panel: the widget the window lays out and draws over everything, and its content
  // while it is open.
  views::HistoryPanelView& panel_view() { return *m_view; }
  bool panel_open() const { return m_panel.has_value(); }
  const std::optional<views::HistoryPanelContent>& panel_content() const { return m_view->content(); }
  // Input while the panel is open goes to it alone; nothing while it is closed.
  std::optional<vemo_ui::EventResult> route_event(const vemo_ui::Event& event, vemo_ui::EventContext& ctx);
  // Assistive technology on the panel's nodes: whether it was done; none when the node is not
  // the panel's.
  std::optional<bool> perform_semantic_action(std::string_view node_id, std::string_view action);

 private:
  // The one change asked of the service at a time: the file it concerns and what the status
  // says when it succeeds.
  struct Change {
    std::filesystem::path path;
    std::string success;
  };
  struct ChangeResult {
    std::filesystem::path path;
    tl::expected<void, std::string> outcome;
    model::SharedRecord<model::HistoryProjection> history;  // read again after the request
  };
  struct PreflightResult {
    Uuid conflict;
    Uuid version;
    std::optional<collab::MergePreflightProjectionV1> preflight;
  };
  // The panel while it is open: the file, its history as last read, the chosen version,
  // whether it is compared with the current one, and the text previews read so far (a version
  // whose preview was read and found missing maps to nothing).
  struct Panel {
    std::filesystem::path path;
    std::string name;
    model::SharedRecord<model::HistoryProjection> history;
    std::size_t selected = 0;
    bool compare = false;
    std::map<std::string, std::optional<std::string>> previews;
    // The line diff shown when comparing: of the version `older` against the current `newer`.
    struct Diff {
      std::string older, newer;
      std::vector<std::string> lines;
    };
    std::optional<Diff> diff;
  };
  struct PreviewResult {
    std::filesystem::path path;
    std::string version;
    std::optional<std::string> text;
  };
  struct DiffResult {
    std::filesystem::path path;
    Panel::Diff diff;
  };

  // Starts one history request for the selected entry; the status says why not when another
  // is pending or the selection is not one file with history.
  bool start_change(collab::HistoryControlRequest request, collab::HistoryRequestKind kind, const char* running,
                    const char* success);
  void request_preflight();
  views::SheetContent merge_review_sheet(const MergeReviewTarget& target) const;
  // Reads the next preview the panel shows and has not read yet.
  void request_previews();
  // Compares the two previews the panel compares, unless that diff is there already.
  void request_diff();
  views::HistoryPanelContent panel_content_now() const;
  void refresh_panel();
  void take_reports();

  FeatureHost& m_host;
  std::optional<Change> m_change;
  background::Slot<ChangeResult> m_request;
  background::Slot<PreflightResult> m_preflight;
  std::optional<Panel> m_panel;
  std::unique_ptr<views::HistoryPanelView> m_view = std::make_unique<views::HistoryPanelView>();
  background::Slot<PreviewResult> m_preview;
  // Two texts of 48 KiB can take longer to compare than a frame lasts: diffs run on a worker.
  background::Slot<DiffResult> m_diff;
};

}  // namespace vemo::app

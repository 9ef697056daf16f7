// Version history of one collaborative file: restoring a version and resolving a conflict,
// written to the file's history control attribute on a worker, one at a time; and the merge
// review sheet, which asks the service whether the two revisions of a conflict merge cleanly
// before offering to merge them. The service answers by publishing the file's history again,
// which is read back when the request ends.

#include <algorithm>

#include "files_app/file_explorer.hpp"
#include "i18n/catalog.hpp"
#include "model/collab_attributes.hpp"
#include "platform/text/lossy_utf8.hpp"

namespace vemo::app {

namespace fs = std::filesystem;
using collab_types::ConflictStrategy;

namespace {

// The file's history as the service publishes it now.
model::SharedRecord<model::HistoryProjection> read_history_of(const fs::path& path) {
  model::FileEntry entry;
  entry.path = os::RawPath(path);
  model::read_collab_attributes(entry);
  return entry.history;
}

const char* running_text(ConflictStrategy strategy) {
  switch (strategy) {
    case ConflictStrategy::KeepCurrent: return "files-keeping-current";
    case ConflictStrategy::UseOther: return "files-applying-other";
    case ConflictStrategy::KeepBoth: return "files-strategy-keep-both";
    case ConflictStrategy::Merge: return "files-merging-versions";
  }
  return "files-keeping-current";
}

}  // namespace

bool FileExplorerWidget::start_history_change(collab::HistoryControlRequest request, collab::HistoryRequestKind kind,
                                              const char* running, const char* success) {
  if (m_history_change || m_history_request.is_busy()) {
    set_status(i18n::tr("files-history-change-pending"));
    return true;
  }
  const auto selected = m_selection.selected();
  if (selected.size() != 1 || selected.front() >= m_entries.size() || !m_entries[selected.front()].history) {
    set_status(i18n::tr("files-select-file-with-history"));
    return true;
  }
  const fs::path path = m_entries[selected.front()].path.fs();
  m_history_change = HistoryChange{path, i18n::tr(success)};
  set_status(i18n::tr(running));
  m_history_request.start([path, request = std::move(request), kind] {
    HistoryChangeResult result{path, collab::encode_history_request(path, request, kind), {}};
    result.history = read_history_of(path);
    return result;
  });
  return true;
}

bool FileExplorerWidget::apply(const msg::RestoreVersion& m) {
  return start_history_change(collab::HistoryControlRequest{collab::RestoreVersion{m.version}},
                              collab::HistoryRequestKind::Restore, "files-restoring-version", "files-version-restored");
}

bool FileExplorerWidget::apply(const msg::ResolveConflict& m) {
  return start_history_change(collab::HistoryControlRequest{collab::ResolveConflict{m.conflict, m.strategy, m.version}},
                              collab::HistoryRequestKind::Conflict, running_text(m.strategy),
                              "files-conflict-resolved-signed");
}

void FileExplorerWidget::take_history_results() {
  if (auto done = m_history_request.take()) {
    const std::string success =
        m_history_change ? m_history_change->success : i18n::tr("files-history-change-saved");
    m_history_change.reset();
    set_status(done->outcome ? success : done->outcome.error());
    // The listed entry shows the history the service published after the request.
    for (auto& entry : m_entries)
      if (entry.path.fs() == done->path) {
        entry.history = done->history;
        m_view_dirty = true;
      }
    request_redraw();
  }
  if (auto checked = m_preflight.take()) {
    // Only for the sheet that asked: another conflict or version shown meanwhile ignores it.
    if (!m_sheet || !m_sheet->merge_review) return;
    MergeReviewTarget& target = *m_sheet->merge_review;
    if (target.conflict != checked->conflict || target.version != checked->version || target.checked) {
      request_preflight();
      return;
    }
    target.checked = true;
    target.preflight = std::move(checked->preflight);
    m_sheet->content = merge_review_sheet(target);
    m_sheet_view->update_content(m_sheet->content);
    m_view_dirty = true;
    request_redraw();
  }
}

bool FileExplorerWidget::apply(const msg::OpenMergeReview& m) {
  const auto selected = m_selection.selected();
  if (selected.size() != 1 || selected.front() >= m_entries.size() || !m_entries[selected.front()].history) {
    set_status(i18n::tr("files-select-file-with-history"));
    return true;
  }
  const model::FileEntry& entry = m_entries[selected.front()];
  MergeReviewTarget target{entry.path.fs(), entry.name, m.conflict, m.version, m.device, false, std::nullopt};
  OpenSheet sheet{merge_review_sheet(target), {}, std::nullopt};
  sheet.merge_review = target;
  open_sheet(std::move(sheet));
  request_preflight();
  return true;
}

void FileExplorerWidget::request_preflight() {
  // One check at a time: a check still running for an earlier sheet is taken and ignored,
  // and this one starts after it.
  if (!m_sheet || !m_sheet->merge_review || m_sheet->merge_review->checked) return;
  const MergeReviewTarget& target = *m_sheet->merge_review;
  m_preflight.start([path = target.path, conflict = target.conflict, version = target.version] {
    return PreflightResult{conflict, version, collab::read_merge_preflight(path, conflict)};
  });
}

views::SheetContent FileExplorerWidget::merge_review_sheet(const MergeReviewTarget& target) const {
  views::SheetContent content;
  content.title = i18n::tr_args("files-merge-review-title", {{"name", target.name}});
  content.summary = i18n::tr("files-merge-review-summary");
  content.details.push_back(i18n::tr_args("files-merge-review-incoming", {{"device", target.device}}));
  if (!target.checked) {
    content.details.push_back(i18n::tr("files-merge-review-checking"));
    content.details.push_back(i18n::tr("files-merge-review-checking-detail"));
    return content;
  }
  if (!target.preflight) {
    content.details.push_back(i18n::tr("files-merge-review-unavailable"));
    return content;
  }
  const auto& preflight = *target.preflight;
  if (preflight.safe) {
    content.details.push_back(i18n::tr("files-merge-review-safe"));
    content.details.push_back(i18n::tr("files-merge-review-undo"));
  } else {
    content.details.push_back(i18n::tr("files-merge-review-needs-review"));
    content.details.push_back(i18n::tr("files-merge-review-no-apply"));
  }
  // The service's own words on the two revisions.
  content.details.push_back(text::lossy_utf8(preflight.explanation));
  if (!preflight.diff_summary.empty()) content.details.push_back(text::lossy_utf8(preflight.diff_summary));
  // Merging is offered only once the check has said it is safe.
  if (preflight.safe) content.action = views::SheetActionKind::MergeApplySafe;
  return content;
}

}  // namespace vemo::app

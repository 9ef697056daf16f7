// Version history of one collaborative file: restoring a version and resolving a conflict,
// written to the file's history control attribute on a worker, one at a time; and the merge
// review sheet, which asks the service whether the two revisions of a conflict merge cleanly
// before offering to merge them. The service answers by publishing the file's history again,
// which is read back when the request ends.

#include <glib.h>
#include <spdlog/spdlog.h>

#include <algorithm>

#include "files_app/file_explorer.hpp"
#include "i18n/catalog.hpp"
#include "i18n/display_format.hpp"
#include "model/collab_attributes.hpp"
#include "model/history_offer.hpp"
#include "model/line_diff.hpp"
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

// The first character of a name, upper-cased; "?" for an empty name.
std::string initial_of(const std::string& name) {
  if (name.empty() || !g_utf8_validate(name.c_str(), static_cast<gssize>(name.size()), nullptr)) return "?";
  char out[8] = {};
  const int n = g_unichar_to_utf8(g_unichar_toupper(g_utf8_get_char(name.c_str())), out);
  return std::string(out, static_cast<std::size_t>(n));
}

std::string hash_text(const std::optional<collab_types::Key32>& hash) {
  return hash ? model::key_hex(*hash, 8) : i18n::tr("files-history-no-content");
}

bool is_head(const model::HistoryProjection& history, const std::string& id) {
  return std::find(history.heads.begin(), history.heads.end(), id) != history.heads.end();
}

// The listed version the file is now: the first one among the heads.
const model::HistoryVersion* current_version(const model::HistoryProjection& history) {
  for (const auto& version : history.versions)
    if (is_head(history, version.id)) return &version;
  return nullptr;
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
    if (m_history_panel && m_history_panel->path == done->path && done->history) {
      m_history_panel->history = done->history;
      m_history_panel->selected = std::min(m_history_panel->selected, done->history->versions.size() - 1);
      request_previews();
      refresh_history_panel();
    }
    request_redraw();
  }
  if (auto preview = m_preview.take()) {
    if (m_history_panel && m_history_panel->path == preview->path) {
      m_history_panel->previews[preview->version] = std::move(preview->text);
      request_previews();
      refresh_history_panel();
    }
  }
  if (auto compared = m_diff.take()) {
    if (m_history_panel && m_history_panel->path == compared->path) {
      m_history_panel->diff = std::move(compared->diff);
      refresh_history_panel();  // which asks for the next diff if the panel moved on meanwhile
    } else {
      request_diff();
    }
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

// ---- the version history panel -----------------------------------------------------------

bool FileExplorerWidget::apply(const msg::OpenVersionHistory& m) {
  const auto entry = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& e) { return e.path.fs() == m.path; });
  if (entry == m_entries.end() || !entry->history) return false;
  close_menus();
  m_history_panel = HistoryPanelState{m.path, entry->name, entry->history, 0, false, {}};
  m_history_view->open(history_panel_content());
  request_previews();
  m_view_dirty = true;
  request_redraw();
  return true;
}

bool FileExplorerWidget::apply(const msg::SelectHistoryVersion& m) {
  if (!m_history_panel || m.index >= m_history_panel->history->versions.size()) return false;
  m_history_panel->selected = m.index;
  request_previews();
  refresh_history_panel();
  return true;
}

bool FileExplorerWidget::apply(const msg::ToggleHistoryCompare&) {
  if (!m_history_panel) return false;
  m_history_panel->compare = !m_history_panel->compare;
  request_previews();
  refresh_history_panel();
  return true;
}

bool FileExplorerWidget::apply(const msg::ShowHistoryActivity&) {
  if (!m_history_panel) return false;
  // The desktop's workspace activity shows the record; Files names it.
  spdlog::info("show-activity: {}", m_history_panel->history->record_id);
  return true;
}

bool FileExplorerWidget::apply(const msg::CloseHistory&) {
  if (!m_history_panel) return false;
  m_history_panel.reset();
  m_history_view->close();
  m_view_dirty = true;
  request_redraw();
  return true;
}

void FileExplorerWidget::refresh_history_panel() {
  if (!m_history_panel) return;
  request_diff();
  m_history_view->update_content(history_panel_content());
  m_view_dirty = true;
  request_redraw();
}

void FileExplorerWidget::request_previews() {
  if (!m_history_panel || m_preview.is_busy()) return;
  const auto& history = *m_history_panel->history;
  std::vector<const model::HistoryVersion*> wanted;
  if (m_history_panel->selected < history.versions.size()) wanted.push_back(&history.versions[m_history_panel->selected]);
  if (m_history_panel->compare)
    if (const auto* current = current_version(history)) wanted.push_back(current);
  for (const auto* version : wanted) {
    if (m_history_panel->previews.count(version->id) != 0) continue;
    const auto id = Uuid::parse(version->id);
    if (!id) {
      m_history_panel->previews[version->id] = std::nullopt;
      continue;
    }
    m_preview.start([path = m_history_panel->path, version = version->id, uuid = *id] {
      return PreviewResult{path, version, collab::read_history_preview(path, uuid)};
    });
    return;
  }
}

void FileExplorerWidget::request_diff() {
  if (!m_history_panel || !m_history_panel->compare || m_diff.is_busy()) return;
  const auto& history = *m_history_panel->history;
  if (m_history_panel->selected >= history.versions.size()) return;
  const model::HistoryVersion& selected = history.versions[m_history_panel->selected];
  const model::HistoryVersion* now = current_version(history);
  if (now == nullptr) return;
  const auto& diff = m_history_panel->diff;
  if (diff && diff->older == selected.id && diff->newer == now->id) return;
  const auto older = m_history_panel->previews.find(selected.id);
  const auto newer = m_history_panel->previews.find(now->id);
  if (older == m_history_panel->previews.end() || newer == m_history_panel->previews.end() || !older->second ||
      !newer->second)
    return;
  m_diff.start([path = m_history_panel->path, older_id = selected.id, newer_id = now->id, older = *older->second,
                newer = *newer->second] {
    DiffResult result{path, {older_id, newer_id, {}}};
    for (const auto& line : model::line_diff(older, newer)) {
      std::string text = model::diff_line_text(line);
      if (!text.empty() && text.back() == '\r') text.pop_back();
      result.diff.lines.push_back(std::move(text));
    }
    return result;
  });
}

std::optional<vemo_ui::EventResult> FileExplorerWidget::route_history_event(const vemo_ui::Event& event,
                                                                           vemo_ui::EventContext& ctx) {
  if (!m_history_panel) return std::nullopt;
  m_history_view->handle_event(event, ctx);
  take_history_reports();
  return vemo_ui::EventResult::Handled;
}

void FileExplorerWidget::take_history_reports() {
  for (const auto& report : m_history_view->take_reports()) {
    if (const auto* select = std::get_if<views::history_report::Select>(&report)) {
      update(msg::SelectHistoryVersion{select->index});
    } else if (std::holds_alternative<views::history_report::ToggleCompare>(report)) {
      update(msg::ToggleHistoryCompare{});
    } else if (std::holds_alternative<views::history_report::ShowActivity>(report)) {
      update(msg::ShowHistoryActivity{});
    } else if (std::holds_alternative<views::history_report::Restore>(report)) {
      if (!m_history_panel) continue;
      const auto& versions = m_history_panel->history->versions;
      if (m_history_panel->selected >= versions.size()) continue;
      if (const auto id = Uuid::parse(versions[m_history_panel->selected].id)) update(msg::RestoreVersion{*id});
    } else {
      update(msg::CloseHistory{});
    }
  }
}

views::HistoryPanelContent FileExplorerWidget::history_panel_content() const {
  views::HistoryPanelContent content;
  const HistoryPanelState& panel = *m_history_panel;
  const model::HistoryProjection& history = *panel.history;
  content.title = i18n::tr_args("files-history-title", {{"name", panel.name}});
  content.summary = i18n::tr_args("files-history-summary", {{"versions", history.total_versions}, {"heads", history.heads.size()}});
  const auto person_of = [&](const model::HistoryVersion& v) { return identity::person_label(m_identities, v.actor.person); };
  const auto time_of = [](const model::HistoryVersion& v) { return i18n::format_timestamp_ms(static_cast<std::int64_t>(v.timestamp_ms)); };
  for (const auto& version : history.versions) {
    views::HistoryTimelineRow row;
    row.id = version.id;
    row.current = is_head(history, version.id);
    const std::string action = i18n::tr(model::history_action_label_id(version.provenance));
    const std::string person = person_of(version);
    const std::string time = time_of(version);
    row.initial = initial_of(person);
    row.first = row.current ? i18n::tr_args("files-history-current-version", {{"action", action}}) : action;
    row.second = i18n::tr_args("files-history-timeline-detail", {{"person", person}, {"time", time}});
    row.spoken = i18n::tr_args("files-history-timeline-a11y-item", {{"action", action}, {"person", person}, {"time", time}});
    content.rows.push_back(std::move(row));
  }
  content.selected = std::min(panel.selected, history.versions.empty() ? 0 : history.versions.size() - 1);
  content.compare = panel.compare;
  content.heading = i18n::tr(panel.compare ? "files-history-compare-title" : "files-history-preview-title");
  content.show_activity = i18n::tr("files-history-show-activity");
  content.compare_label = i18n::tr(panel.compare ? "files-history-hide-compare" : "files-history-compare");
  const bool current = content.selected < content.rows.size() && content.rows[content.selected].current;
  content.restore_label = i18n::tr(current ? "files-history-current-version-label" : "files-history-restore-selected");
  if (history.versions.empty()) return content;

  const model::HistoryVersion& selected = history.versions[content.selected];
  content.lines = {
      i18n::tr_args("files-history-selected-action", {{"action", i18n::tr(model::history_action_label_id(selected.provenance))}}),
      i18n::tr_args("files-history-selected-by", {{"person", person_of(selected)}}),
      i18n::tr_args("files-history-selected-at", {{"time", time_of(selected)}}),
      i18n::tr_args("files-history-version-id", {{"id", selected.id}}),
      i18n::tr_args("files-history-content-identity", {{"hash", hash_text(selected.content_hash)}}),
      i18n::tr_args("files-history-metadata-identity",
                    {{"hash", hash_text(std::optional<collab_types::Key32>(selected.metadata_hash))}}),
  };
  if (!panel.compare) return content;
  const model::HistoryVersion* now = current_version(history);
  const auto state = [](bool same) { return i18n::tr(same ? "files-history-same" : "files-history-different"); };
  content.lines.push_back(
      i18n::tr_args("files-history-compare-content", {{"state", state(now && now->content_hash == selected.content_hash)}}));
  content.lines.push_back(
      i18n::tr_args("files-history-compare-metadata", {{"state", state(now && now->metadata_hash == selected.metadata_hash)}}));
  const auto preview_of = [&](const model::HistoryVersion* v) -> const std::optional<std::string>* {
    if (v == nullptr) return nullptr;
    const auto found = panel.previews.find(v->id);
    return found == panel.previews.end() ? nullptr : &found->second;
  };
  const auto* older = preview_of(&selected);
  const auto* newer = preview_of(now);
  if (older && newer && *older && *newer) {
    // Until the worker has compared them the panel shows no diff lines.
    if (panel.diff && panel.diff->older == selected.id && panel.diff->newer == now->id) content.diff = panel.diff->lines;
  } else if ((older && !*older) || (newer && !*newer) || now == nullptr) {
    content.diff.push_back(i18n::tr("files-history-preview-unavailable"));
  }
  return content;
}

}  // namespace vemo::app

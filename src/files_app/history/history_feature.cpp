// Version history of one collaborative file: restoring a version and resolving a conflict,
// written to the file's history control attribute on a worker, one at a time; and the merge
// review sheet, which asks the service whether the two revisions of a conflict merge cleanly
// before offering to merge them. The service answers by publishing the file's history again,
// which is read back when the request ends.

#include <glib.h>
#include <spdlog/spdlog.h>

#include <algorithm>

#include "files_app/history/history_feature.hpp"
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

// The one selected entry when it carries a history; none otherwise.
const model::FileEntry* selected_with_history(const FeatureHost& host) {
  const auto selected = host.selection().selected();
  const auto& entries = host.entries();
  if (selected.size() != 1 || selected.front() >= entries.size() || !entries[selected.front()].history) return nullptr;
  return &entries[selected.front()];
}

}  // namespace

HistoryFeature::HistoryFeature(FeatureHost& host) : m_host(host) {}

bool HistoryFeature::busy() const {
  return m_request.is_busy() || m_preflight.is_busy() || m_preview.is_busy() || m_diff.is_busy();
}

bool HistoryFeature::start_change(collab::HistoryControlRequest request, collab::HistoryRequestKind kind,
                                              const char* running, const char* success) {
  if (m_change || m_request.is_busy()) {
    m_host.set_status(i18n::tr("files-history-change-pending"));
    return true;
  }
  const model::FileEntry* entry = selected_with_history(m_host);
  if (entry == nullptr) {
    m_host.set_status(i18n::tr("files-select-file-with-history"));
    return true;
  }
  const fs::path path = entry->path.fs();
  m_change = Change{path, i18n::tr(success)};
  m_host.set_status(i18n::tr(running));
  m_request.start([path, request = std::move(request), kind] {
    ChangeResult result{path, collab::encode_history_request(path, request, kind), {}};
    result.history = read_history_of(path);
    return result;
  });
  return true;
}

bool HistoryFeature::apply(const msg::RestoreVersion& m) {
  return start_change(collab::HistoryControlRequest{collab::RestoreVersion{m.version}},
                              collab::HistoryRequestKind::Restore, "files-restoring-version", "files-version-restored");
}

bool HistoryFeature::apply(const msg::ResolveConflict& m) {
  return start_change(collab::HistoryControlRequest{collab::ResolveConflict{m.conflict, m.strategy, m.version}},
                              collab::HistoryRequestKind::Conflict, running_text(m.strategy),
                              "files-conflict-resolved-signed");
}

void HistoryFeature::poll() {
  if (auto done = m_request.take()) {
    const std::string success =
        m_change ? m_change->success : i18n::tr("files-history-change-saved");
    m_change.reset();
    m_host.set_status(done->outcome ? success : done->outcome.error());
    // The listed entry shows the history the service published after the request.
    m_host.update_entry(done->path, [&](model::FileEntry& entry) { entry.history = done->history; });
    if (m_panel && m_panel->path == done->path && done->history) {
      m_panel->history = done->history;
      m_panel->selected = std::min(m_panel->selected, done->history->versions.size() - 1);
      request_previews();
      refresh_panel();
    }
    m_host.changed();
  }
  if (auto preview = m_preview.take()) {
    if (m_panel && m_panel->path == preview->path) {
      m_panel->previews[preview->version] = std::move(preview->text);
      request_previews();
      refresh_panel();
    }
  }
  if (auto compared = m_diff.take()) {
    if (m_panel && m_panel->path == compared->path) {
      m_panel->diff = std::move(compared->diff);
      refresh_panel();  // which asks for the next diff if the panel moved on meanwhile
    } else {
      request_diff();
    }
  }
  if (auto checked = m_preflight.take()) {
    // Only for the sheet that asked: another conflict or version shown meanwhile ignores it.
    OpenSheet* sheet = m_host.current_sheet();
    if (sheet == nullptr || !sheet->merge_review) return;
    MergeReviewTarget& target = *sheet->merge_review;
    if (target.conflict != checked->conflict || target.version != checked->version || target.checked) {
      request_preflight();
      return;
    }
    target.checked = true;
    target.preflight = std::move(checked->preflight);
    m_host.set_sheet_content(merge_review_sheet(target));
  }
}

bool HistoryFeature::apply(const msg::OpenMergeReview& m) {
  const model::FileEntry* entry = selected_with_history(m_host);
  if (entry == nullptr) {
    m_host.set_status(i18n::tr("files-select-file-with-history"));
    return true;
  }
  MergeReviewTarget target{entry->path.fs(), entry->name, m.conflict, m.version, m.device, false, std::nullopt};
  OpenSheet sheet{merge_review_sheet(target), {}, std::nullopt};
  sheet.merge_review = target;
  m_host.open_sheet(std::move(sheet));
  request_preflight();
  return true;
}

void HistoryFeature::request_preflight() {
  // One check at a time: a check still running for an earlier sheet is taken and ignored,
  // and this one starts after it.
  const OpenSheet* sheet = m_host.current_sheet();
  if (sheet == nullptr || !sheet->merge_review || sheet->merge_review->checked) return;
  const MergeReviewTarget& target = *sheet->merge_review;
  m_preflight.start([path = target.path, conflict = target.conflict, version = target.version] {
    return PreflightResult{conflict, version, collab::read_merge_preflight(path, conflict)};
  });
}

views::SheetContent HistoryFeature::merge_review_sheet(const MergeReviewTarget& target) const {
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

bool HistoryFeature::apply(const msg::OpenVersionHistory& m) {
  const auto& entries = m_host.entries();
  const auto entry = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.path.fs() == m.path; });
  if (entry == entries.end() || !entry->history) return false;
  m_host.close_menus();
  m_panel = Panel{m.path, entry->name, entry->history, 0, false, {}};
  m_view->open(panel_content_now());
  request_previews();
  m_host.changed();
  return true;
}

bool HistoryFeature::apply(const msg::SelectHistoryVersion& m) {
  if (!m_panel || m.index >= m_panel->history->versions.size()) return false;
  m_panel->selected = m.index;
  request_previews();
  refresh_panel();
  return true;
}

bool HistoryFeature::apply(const msg::ToggleHistoryCompare&) {
  if (!m_panel) return false;
  m_panel->compare = !m_panel->compare;
  request_previews();
  refresh_panel();
  return true;
}

bool HistoryFeature::apply(const msg::ShowHistoryActivity&) {
  if (!m_panel) return false;
  // The desktop's workspace activity shows the record; Files names it.
  spdlog::info("show-activity: {}", m_panel->history->record_id);
  return true;
}

bool HistoryFeature::apply(const msg::CloseHistory&) {
  if (!m_panel) return false;
  m_panel.reset();
  m_view->close();
  m_host.changed();
  return true;
}

void HistoryFeature::refresh_panel() {
  if (!m_panel) return;
  request_diff();
  m_view->update_content(panel_content_now());
  m_host.changed();
}

void HistoryFeature::request_previews() {
  if (!m_panel || m_preview.is_busy()) return;
  const auto& history = *m_panel->history;
  std::vector<const model::HistoryVersion*> wanted;
  if (m_panel->selected < history.versions.size()) wanted.push_back(&history.versions[m_panel->selected]);
  if (m_panel->compare)
    if (const auto* current = current_version(history)) wanted.push_back(current);
  for (const auto* version : wanted) {
    if (m_panel->previews.count(version->id) != 0) continue;
    const auto id = Uuid::parse(version->id);
    if (!id) {
      m_panel->previews[version->id] = std::nullopt;
      continue;
    }
    m_preview.start([path = m_panel->path, version = version->id, uuid = *id] {
      return PreviewResult{path, version, collab::read_history_preview(path, uuid)};
    });
    return;
  }
}

void HistoryFeature::request_diff() {
  if (!m_panel || !m_panel->compare || m_diff.is_busy()) return;
  const auto& history = *m_panel->history;
  if (m_panel->selected >= history.versions.size()) return;
  const model::HistoryVersion& selected = history.versions[m_panel->selected];
  const model::HistoryVersion* now = current_version(history);
  if (now == nullptr) return;
  const auto& diff = m_panel->diff;
  if (diff && diff->older == selected.id && diff->newer == now->id) return;
  const auto older = m_panel->previews.find(selected.id);
  const auto newer = m_panel->previews.find(now->id);
  if (older == m_panel->previews.end() || newer == m_panel->previews.end() || !older->second ||
      !newer->second)
    return;
  m_diff.start([path = m_panel->path, older_id = selected.id, newer_id = now->id, older = *older->second,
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

std::optional<vemo_ui::EventResult> HistoryFeature::route_event(const vemo_ui::Event& event,
                                                                           vemo_ui::EventContext& ctx) {
  if (!m_panel) return std::nullopt;
  m_view->handle_event(event, ctx);
  take_reports();
  return vemo_ui::EventResult::Handled;
}

std::optional<bool> HistoryFeature::perform_semantic_action(std::string_view node_id, std::string_view action) {
  if (!m_panel || !(node_id.starts_with("files-history-") || node_id.starts_with("files.history"))) return std::nullopt;
  const bool done = m_view->perform_semantic_action(node_id, action);
  take_reports();
  return done;
}

void HistoryFeature::take_reports() {
  for (const auto& report : m_view->take_reports()) {
    if (const auto* select = std::get_if<views::history_report::Select>(&report)) {
      m_host.post(msg::SelectHistoryVersion{select->index});
    } else if (std::holds_alternative<views::history_report::ToggleCompare>(report)) {
      m_host.post(msg::ToggleHistoryCompare{});
    } else if (std::holds_alternative<views::history_report::ShowActivity>(report)) {
      m_host.post(msg::ShowHistoryActivity{});
    } else if (std::holds_alternative<views::history_report::Restore>(report)) {
      if (!m_panel) continue;
      const auto& versions = m_panel->history->versions;
      if (m_panel->selected >= versions.size()) continue;
      if (const auto id = Uuid::parse(versions[m_panel->selected].id)) m_host.post(msg::RestoreVersion{*id});
    } else {
      m_host.post(msg::CloseHistory{});
    }
  }
}

views::HistoryPanelContent HistoryFeature::panel_content_now() const {
  views::HistoryPanelContent content;
  const Panel& panel = *m_panel;
  const model::HistoryProjection& history = *panel.history;
  content.title = i18n::tr_args("files-history-title", {{"name", panel.name}});
  content.summary = i18n::tr_args("files-history-summary", {{"versions", history.total_versions}, {"heads", history.heads.size()}});
  const auto person_of = [&](const model::HistoryVersion& v) { return identity::person_label(m_host.identities(), v.actor.person); };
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

// File operations of the window: clipboard and paste, moving to a folder, the Trash with its
// undo, new folders and files from templates, inline renaming, and their action requests.

#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "command/resource_id.hpp"
#include "fileops/creation.hpp"
#include "fileops/names.hpp"
#include "fileops/transfer.hpp"
#include "fileops/trash_ops.hpp"
#include "files_app/file_explorer.hpp"
#include "files_app/host/listed_entries.hpp"
#include "files_app/host/sheet_contents.hpp"
#include "i18n/catalog.hpp"
#include "model/workspace_roots.hpp"
#include "platform/text/lossy_utf8.hpp"
#include "platform/trash/trash.hpp"
#include "platform/ui/painter.hpp"
#include "platform/ui/widgets.hpp"

namespace vemo::app {

namespace fs = std::filesystem;
using fileops::TransferMode;

namespace {

std::optional<trash::Trash> trash_component(const AppEnvironment& env) {
  if (!env.data_dir) return std::nullopt;
  return trash::Trash(*env.data_dir / "Trash", ::getuid());
}

const std::string no_trash = "there is no data folder to hold the Trash";

std::string shown(const fs::path& path) { return text::lossy_utf8(path.native()); }

// A trashed item whose original folder is on another file system goes back the way a move
// to that folder goes.
tl::expected<void, std::string> move_across(const fs::path& from, const fs::path& to) {
  auto moved = fileops::transfer_to(from, to, TransferMode::Move);
  if (!moved) return tl::unexpected(moved.error());
  return {};
}

// The trashed items at `paths`, or why one of them is not there any more.
tl::expected<std::vector<trash::TrashedItem>, std::string> items_at_paths(const trash::Trash& trash,
                                                                          const std::vector<fs::path>& paths) {
  auto listed = trash.list();
  if (!listed) return tl::unexpected(listed.error());
  auto items = fileops::items_at(*listed, paths);
  for (const fs::path& path : paths)
    if (std::none_of(items.begin(), items.end(), [&](const trash::TrashedItem& item) { return item.file == path; }))
      return tl::unexpected(shown(path.filename()) + " is no longer in the Trash");
  return items;
}

}  // namespace

// ---- clipboard ------------------------------------------------------------------------------

bool FileExplorerWidget::apply(const msg::Copy&) {
  auto paths = selected_paths(m_entries, m_selection);
  if (paths.empty()) return false;
  const std::size_t count = paths.size();
  m_clipboard = Clipboard{std::move(paths), false};
  set_status(i18n::tr_args("files-copied", {{"count", count}}));
  return true;
}

bool FileExplorerWidget::apply(const msg::Cut&) {
  auto paths = selected_paths(m_entries, m_selection);
  if (paths.empty()) return false;
  const std::size_t count = paths.size();
  m_clipboard = Clipboard{std::move(paths), true};
  set_status(i18n::tr_args("files-cut", {{"count", count}}));
  return true;
}

namespace {

// Each source into `destination`, in order and independently; once cancelled the rest are
// left untouched.
std::vector<fileops::ItemOutcome> transfer_each(const std::vector<fs::path>& sources, const fs::path& destination,
                                                TransferMode mode, fileops::TransferProgress& progress) {
  for (const fs::path& source : sources) {
    if (progress.cancelled()) break;
    fileops::count_totals(source, progress);
  }
  return fileops::transfer_many(sources, destination, mode, &progress);
}

std::size_t succeeded(const std::vector<fileops::ItemOutcome>& outcomes) {
  return static_cast<std::size_t>(
      std::count_if(outcomes.begin(), outcomes.end(), [](const auto& outcome) { return outcome.result.has_value(); }));
}

}  // namespace

std::uint64_t FileExplorerWidget::paste_clipboard() {
  const bool cut = m_clipboard.cut;
  std::vector<fs::path> sources = m_clipboard.paths;
  // The items of a cut are on their way: the clipboard holds them again only if their move
  // fails (or is cancelled before they were reached), so a second paste cannot race the first.
  if (cut) m_clipboard.paths.clear();
  return transfer_into(std::move(sources), m_location, cut, true);
}

std::uint64_t FileExplorerWidget::transfer_into(std::vector<fs::path> sources, fs::path destination, bool move,
                                                bool from_clipboard) {
  const TransferMode mode = move ? TransferMode::Move : TransferMode::Copy;
  const bool cut = move && from_clipboard;
  const OperationKind kind = move ? OperationKind::Move : OperationKind::Copy;
  return start_operation(kind, sources.size(), [this, sources, destination, mode, cut, kind](fileops::TransferProgress& progress) {
    auto outcomes = transfer_each(sources, destination, mode, progress);
    const bool cancelled = progress.cancelled();
    return OperationApply([this, outcomes = std::move(outcomes), destination, cut, kind, cancelled,
                           total = sources.size()](FeatureHost& app) {
      std::vector<fs::path> failed;
      std::vector<std::string> failures;
      for (const auto& outcome : outcomes) {
        if (outcome.result) continue;
        failed.push_back(outcome.source);
        if (!(cancelled && outcome.result.error() == fileops::cancelled_error))
          failures.push_back(shown(outcome.source) + ": " + outcome.result.error());
      }
      // A cut keeps only what did not move, so that pasting again retries just those; unless
      // the clipboard was given something else meanwhile.
      if (cut && m_clipboard.paths.empty() && m_clipboard.cut) m_clipboard.paths = failed;
      std::vector<fs::path> folders{destination};
      std::vector<fs::path> made;
      for (const auto& outcome : outcomes)
        if (outcome.result) made.push_back(*outcome.result);
      app.reload_after_operation(folders, std::move(made));
      const std::size_t done = succeeded(outcomes);
      if (cancelled)
        app.set_status(cancelled_message(kind, done, total));
      else if (failures.empty())
        app.set_status(i18n::tr_args("files-pasted", {{"count", done}}));
      else
        app.set_status(i18n::tr_args("files-pasted-with-failures", {{"count", done}, {"failed", failures.size()}}));
      if (!failures.empty()) {
        std::string joined;
        for (const auto& failure : failures) joined += (joined.empty() ? "" : "; ") + failure;
        app.set_operation_reply(tl::unexpected("paste failed: " + joined));
      }
    });
  });
}

bool FileExplorerWidget::apply(const msg::DropFiles& m) {
  if (is_trash()) return false;
  const fs::path target = m.into.value_or(m_location);
  std::vector<fs::path> sources;
  for (const fs::path& path : m.paths) {
    if (path.empty() || !path.is_absolute()) continue;
    // A move of an item already there, or of a folder into itself, has nothing to do.
    if (m.move && (fileops::is_within(target, path) || model::same_components(path.parent_path(), target))) continue;
    sources.push_back(path.lexically_normal());
  }
  if (sources.empty()) {
    if (!m.move) return false;
    set_status(i18n::tr("files-nothing-to-move"));
    return true;
  }
  transfer_into(std::move(sources), target, m.move, false);
  return true;
}

bool FileExplorerWidget::apply(const msg::Paste&) {
  if (m_clipboard.empty()) return false;
  paste_clipboard();
  return true;
}

bool FileExplorerWidget::apply(const msg::MoveToFolder& m) {
  std::vector<fs::path> moving;
  for (const fs::path& path : m.paths) {
    // Nothing to do for an item already there, and no folder goes into itself.
    if (fileops::is_within(m.target, path) || model::same_components(path.parent_path(), m.target)) continue;
    moving.push_back(path);
  }
  if (moving.empty()) {
    set_status(i18n::tr("files-nothing-to-move"));
    return true;
  }
  const fs::path target = m.target;
  const fs::path origin = m_location;
  start_operation(OperationKind::Move, moving.size(), [moving, target, origin](fileops::TransferProgress& progress) {
    auto outcomes = transfer_each(moving, target, TransferMode::Move, progress);
    const bool cancelled = progress.cancelled();
    return OperationApply([outcomes = std::move(outcomes), target, origin, cancelled,
                           total = moving.size()](FeatureHost& app) {
      const std::size_t moved = succeeded(outcomes);
      std::size_t failed = 0;
      for (const auto& outcome : outcomes)
        if (!outcome.result && !(cancelled && outcome.result.error() == fileops::cancelled_error)) ++failed;
      if (moved > 0) app.reload_after_operation({origin, target});
      const std::string destination = target.filename().empty() ? shown(target) : shown(target.filename());
      if (cancelled)
        app.set_status(cancelled_message(OperationKind::Move, moved, total));
      else if (failed > 0)
        app.set_status(i18n::tr_args("files-moved-with-failures",
                                     {{"moved", moved}, {"destination", destination}, {"failed", failed}}));
      else if (moved > 0)
        app.set_status(i18n::tr_args("files-moved-to-folder", {{"count", moved}, {"destination", destination}}));
      else
        app.set_status(i18n::tr("files-nothing-to-move"));
    });
  });
  return true;
}

// ---- Trash ----------------------------------------------------------------------------------

bool FileExplorerWidget::apply(const msg::RequestPermanentDelete&) {
  auto paths = selected_paths(m_entries, m_selection);
  if (paths.empty() || !is_trash()) return false;
  const std::size_t count = paths.size();
  open_sheet(OpenSheet{permanent_delete_sheet(count), std::move(paths), m_location});
  return true;
}

bool FileExplorerWidget::apply(const msg::MoveToTrash&) {
  // Items already in the Trash are only ever deleted for good, after confirmation.
  if (is_trash()) return apply(msg::RequestPermanentDelete{});
  auto paths = selected_paths(m_entries, m_selection);
  if (paths.empty()) return false;
  const auto trash = trash_component(m_env);
  if (!trash) {
    set_status(i18n::tr_args("files-delete-failed", {{"error", no_trash}}));
    return true;
  }
  const fs::path origin = m_location;
  // The cursor goes on to the entry after the first one that goes (or before it, at the end).
  std::vector<fs::path> next;
  if (const auto sel = m_selection.selected(); !sel.empty()) {
    const std::size_t first = *std::min_element(sel.begin(), sel.end());
    const auto kept = [&](std::size_t i) { return std::find(sel.begin(), sel.end(), i) == sel.end(); };
    for (std::size_t i = first + 1; i < m_entries.size() && next.empty(); ++i)
      if (kept(i)) next.push_back(m_entries[i].path.fs());
    for (std::size_t i = first; i-- > 0 && next.empty();)
      if (kept(i)) next.push_back(m_entries[i].path.fs());
  }
  start_operation(OperationKind::Trash, paths.size(),
                  [this, paths, trash = *trash, location = m_env.trash_location(), origin, next](fileops::TransferProgress& progress) {
    progress.add_totals(0, paths.size());
    const auto before = fileops::trash_snapshot(location);
    std::size_t moved = 0;
    std::optional<std::string> error;
    for (const fs::path& path : paths) {
      if (progress.cancelled()) break;
      progress.set_current(shown(path.filename()));
      if (auto done = trash.move_to_trash({path}); !done) {
        error = done.error();
        break;
      }
      ++moved;
      progress.add_item();
    }
    const auto after = fileops::trash_snapshot(location);
    const bool cancelled = progress.cancelled() && moved < paths.size() && !error;
    auto undo = fileops::undo_record_from(before, after, moved);
    return OperationApply([this, error, moved, cancelled, undo, origin, next, total = paths.size()](FeatureHost& app) {
      if (error) {
        // What went before the failure is in the Trash; the record lets it come back.
        if (moved > 0) m_undo_trash = undo;
        if (moved > 0) app.reload_after_operation({origin});
        app.set_status(i18n::tr_args("files-delete-failed", {{"error", *error}}));
        return;
      }
      m_undo_trash = moved > 0 ? undo : std::nullopt;
      app.reload_after_operation({origin}, moved == total ? next : std::vector<fs::path>{});
      app.set_status(cancelled ? cancelled_message(OperationKind::Trash, moved, total)
                               : i18n::tr_args("files-moved-to-trash", {{"count", moved}}));
    });
  });
  return true;
}

bool FileExplorerWidget::apply(const msg::UndoTrash&) {
  const std::string unavailable = i18n::tr("files-undo-trash-unavailable");
  const auto trash = trash_component(m_env);
  if (!m_undo_trash || !trash) {
    m_undo_trash.reset();
    set_status(unavailable);
    return true;
  }
  const std::vector<fs::path> record = *m_undo_trash;
  start_operation(OperationKind::UndoTrash, record.size(),
                  [this, record, trash = *trash, location = m_env.trash_location()](fileops::TransferProgress& progress) {
    progress.add_totals(0, record.size());
    enum class Result { Unavailable, Failed, Restored };
    Result result = Result::Unavailable;
    std::string error;
    std::size_t restored = 0;
    std::vector<fs::path> folders;
    std::vector<fs::path> places;  // where the items come back, to be selected there
    if (location) folders.push_back(*location);
    const auto snapshot = fileops::trash_snapshot(location);
    const bool intact = snapshot && std::all_of(record.begin(), record.end(), [&](const fs::path& p) {
      return std::find(snapshot->begin(), snapshot->end(), p) != snapshot->end();
    });
    if (intact) {
      auto listed = trash.list();
      auto items = listed ? fileops::items_at(*listed, record) : std::vector<trash::TrashedItem>{};
      for (const auto& item : items) {
        folders.push_back(item.original_parent());
        places.push_back(item.original_path);
      }
      auto done = listed ? trash.restore(items, move_across)
                         : tl::expected<std::size_t, std::string>(tl::unexpected(listed.error()));
      if (!done) {
        result = Result::Failed;
        error = done.error();
      } else {
        restored = *done;
        progress.add_items(restored);
        result = restored == record.size() ? Result::Restored : Result::Unavailable;
      }
    }
    return OperationApply([this, result, error, restored, record, folders, places](FeatureHost& app) {
      const bool same_record = m_undo_trash == record;
      switch (result) {
        case Result::Failed:
          // The record stays: the user may free the original place and try again.
          app.set_status(i18n::tr_args("files-undo-trash-failed", {{"error", error}}));
          return;
        case Result::Unavailable:
          if (same_record) m_undo_trash.reset();
          if (restored > 0) app.reload_after_operation(folders);
          app.set_status(i18n::tr("files-undo-trash-unavailable"));
          return;
        case Result::Restored:
          if (same_record) m_undo_trash.reset();
          app.reload_after_operation(folders, places);
          app.set_status(i18n::tr_args("files-undo-trash-restored", {{"count", restored}}));
          return;
      }
    });
  });
  return true;
}

bool FileExplorerWidget::apply(const msg::RestoreFromTrash&) {
  auto paths = selected_paths(m_entries, m_selection);
  if (paths.empty() || !is_trash()) return false;
  m_undo_trash.reset();
  const auto trash = trash_component(m_env);
  if (!trash) {
    set_status(i18n::tr_args("files-restore-failed", {{"error", no_trash}}));
    return true;
  }
  const fs::path origin = m_location;
  start_operation(OperationKind::Restore, paths.size(), [paths, trash = *trash, origin](fileops::TransferProgress& progress) {
    progress.add_totals(0, paths.size());
    auto chosen = items_at_paths(trash, paths);
    auto restored = chosen ? trash.restore(*chosen, move_across)
                           : tl::expected<std::size_t, std::string>(tl::unexpected(chosen.error()));
    if (restored) progress.add_items(*restored);
    return OperationApply([restored, origin](FeatureHost& app) {
      if (!restored) {
        app.set_status(i18n::tr_args("files-restore-failed", {{"error", restored.error()}}));
        return;
      }
      app.reload_after_operation({origin});
      app.set_status(i18n::tr_args("files-restored", {{"count", *restored}}));
    });
  });
  return true;
}

namespace {

// Purges the chosen items one by one, so that Cancel stops between them.
struct Purged {
  std::size_t count = 0;
  std::optional<std::string> error;
  bool cancelled = false;
};

Purged purge_each(const trash::Trash& trash, const std::vector<trash::TrashedItem>& items,
                  fileops::TransferProgress& progress) {
  Purged purged;
  progress.add_totals(0, items.size());
  for (const auto& item : items) {
    if (progress.cancelled()) {
      purged.cancelled = true;
      break;
    }
    progress.set_current(shown(item.file.filename()));
    auto done = trash.purge({item});
    if (!done) {
      purged.error = done.error();
      break;
    }
    purged.count += *done;
    progress.add_item();
  }
  return purged;
}

}  // namespace

bool FileExplorerWidget::apply(const msg::DeletePermanently& m) {
  const std::vector<fs::path>& paths = m.paths;
  m_undo_trash.reset();
  const auto trash = trash_component(m_env);
  if (!trash) {
    set_status(i18n::tr_args("files-delete-failed", {{"error", no_trash}}));
    return true;
  }
  const fs::path origin = m_location;
  start_operation(OperationKind::Delete, paths.size(), [paths, trash = *trash, origin](fileops::TransferProgress& progress) {
    auto chosen = items_at_paths(trash, paths);
    const Purged purged = chosen ? purge_each(trash, *chosen, progress) : Purged{0, chosen.error(), false};
    return OperationApply([purged, origin, total = paths.size()](FeatureHost& app) {
      if (purged.count > 0 || purged.cancelled) app.reload_after_operation({origin});
      if (purged.error) app.set_status(i18n::tr_args("files-delete-failed", {{"error", *purged.error}}));
      else if (purged.cancelled) app.set_status(cancelled_message(OperationKind::Delete, purged.count, total));
      else app.set_status(i18n::tr_args("files-permanently-deleted", {{"count", purged.count}}));
    });
  });
  return true;
}

bool FileExplorerWidget::apply(const msg::EmptyTrash&) {
  m_undo_trash.reset();
  const auto trash = trash_component(m_env);
  if (!trash) {
    set_status(i18n::tr_args("files-empty-trash-failed", {{"error", no_trash}}));
    return true;
  }
  const std::vector<fs::path> folders{m_location, *m_env.trash_location()};
  start_operation(OperationKind::EmptyTrash, 0, [trash = *trash, folders](fileops::TransferProgress& progress) {
    auto listed = trash.list();
    const Purged purged = listed ? purge_each(trash, *listed, progress) : Purged{0, listed.error(), false};
    if (!purged.error && !purged.cancelled) trash.remove_orphaned_info();
    return OperationApply([purged, folders, total = listed ? listed->size() : 0](FeatureHost& app) {
      if (purged.count > 0 || purged.cancelled) app.reload_after_operation(folders);
      if (purged.error)
        app.set_status(i18n::tr_args("files-empty-trash-failed", {{"error", *purged.error}}));
      else if (purged.cancelled)
        app.set_status(cancelled_message(OperationKind::EmptyTrash, purged.count, total));
      else
        app.set_status(purged.count == 0 ? i18n::tr("files-trash-already-empty")
                                         : i18n::tr_args("files-emptied-trash", {{"count", purged.count}}));
    });
  });
  return true;
}

bool FileExplorerWidget::apply(const msg::RequestEmptyTrash&) {
  std::size_t count = 0;
  if (const auto trash = trash_component(m_env))
    if (auto listed = trash->list(trash::Trash::Detail::Files)) count = listed->size();
  open_sheet(OpenSheet{empty_trash_sheet(count), {}, m_location});
  return true;
}

// ---- creation and renaming ------------------------------------------------------------------

void FileExplorerWidget::select_and_rename(const fs::path& path) {
  if (m_loading) {
    m_rename_after_load = path;  // once the folder has been read
    return;
  }
  const auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& e) { return e.path == path; });
  if (found == m_entries.end()) return;  // hidden, or gone already
  m_selection.select_only(static_cast<std::size_t>(found - m_entries.begin()));
  apply(msg::BeginRename{});
}

bool FileExplorerWidget::apply(const msg::NewFolder&) {
  auto made = fileops::create_folder(m_location, i18n::tr("files-new-folder-default-name"));
  if (!made) {
    set_status(i18n::tr_args("files-new-folder-failed", {{"error", made.error()}}));
    return true;
  }
  load_location(fs::path(m_location));
  select_and_rename(*made);
  set_status(i18n::tr("files-created-folder"));
  return true;
}

bool FileExplorerWidget::apply(const msg::NewFromTemplate& m) {
  auto made = fileops::transfer(m.template_path, m_location, TransferMode::Copy);
  if (!made) {
    set_status(i18n::tr_args("files-new-file-failed", {{"error", made.error()}}));
    return true;
  }
  load_location(fs::path(m_location));
  select_and_rename(*made);
  set_status(i18n::tr("files-created-file"));
  return true;
}

bool FileExplorerWidget::apply(const msg::BeginRename&) {
  const auto cursor = m_selection.cursor();
  // Names in the Trash belong to its information files: they are never renamed here.
  if (!cursor || *cursor >= m_entries.size() || is_trash()) return false;
  const model::FileEntry& entry = m_entries[*cursor];
  m_renaming = RenameState{*cursor, entry.path.fs(), entry.name};
  if (!m_rename_field) {
    m_rename_field = std::make_unique<vemo_ui::TextInput>();
    m_rename_field->with_id("files.rename_input").with_placeholder(i18n::tr("files-new-name-placeholder"));
  }
  m_rename_field->set_text(m_renaming->text);
  m_rename_field->select_range(0, fileops::rename_stem_length(entry.name, entry.is_dir));
  m_rename_field->set_focus(true);
  m_status_text.reset();
  return true;
}

bool FileExplorerWidget::apply(const msg::SetRenameText& m) {
  if (!m_renaming) return false;
  m_renaming->text = m.text;
  if (m_rename_field) m_rename_field->set_text(m.text);
  return true;
}

void FileExplorerWidget::end_rename() {
  m_renaming.reset();
  if (m_rename_field) m_rename_field->set_focus(false);
}

bool FileExplorerWidget::apply(const msg::CancelRename&) {
  if (!m_renaming) return false;
  end_rename();
  return true;
}

bool FileExplorerWidget::apply(const msg::CommitRename&) {
  if (!m_renaming) return false;
  const RenameState state = *m_renaming;
  end_rename();
  const std::string_view typed = fileops::trim_white_space(state.text);
  if (typed.empty() || typed == text::lossy_utf8(state.path.filename().native())) return true;
  auto renamed = fileops::rename_item(state.path, typed);
  if (!renamed) {
    set_status(i18n::tr_args("files-rename-failed", {{"error", renamed.error()}}));
    return true;
  }
  load_location(fs::path(m_location));
  select_paths({*renamed});
  set_status(i18n::tr("files-renamed"));
  return true;
}

void FileExplorerWidget::place_rename_field() {
  if (!m_renaming || !m_rename_field || m_view == nullptr) return;
  // Where the file view drew the renamed entry's name; before its first draw, the entry's box.
  const vemo_ui::Rect rect = m_view_cells.rename_rect->value_or(m_view->geometry().item_rect(m_renaming->row));
  vemo_ui::LayoutNode node = vemo_ui::LayoutNode::leaf(m_rename_field.get());
  node.frame = rect;
  m_rename_field->apply_layout(node);
}

void FileExplorerWidget::draw_rename_field(vemo_ui::Painter& painter) {
  if (!m_renaming || !m_rename_field || m_loading || m_load_error) return;
  place_rename_field();  // the view has just drawn the row and left its name's rectangle
  const vemo_ui::Rect field = m_rename_field->bounds();
  if (field.y < m_content_rect.y || field.bottom() > m_content_rect.bottom()) return;  // scrolled out
  painter.draw_child(*m_rename_field);
}

std::optional<vemo_ui::EventResult> FileExplorerWidget::route_rename_event(const vemo_ui::Event& event,
                                                                           vemo_ui::EventContext& ctx) {
  if (!m_renaming || !m_rename_field) return std::nullopt;
  if (const auto* pointer = std::get_if<vemo_ui::PointerEvent>(&event)) {
    const bool inside = m_rename_field->bounds().contains(pointer->position);
    if (pointer->action == vemo_ui::PointerAction::Press && pointer->button == vemo_ui::PointerButton::Primary &&
        !inside) {
      update(msg::CommitRename{});
      return std::nullopt;  // the press goes on to what it landed on
    }
    if (inside || m_rename_field->wants_pointer_capture()) {
      m_rename_field->handle_event(event, ctx);
      request_redraw();
      return vemo_ui::EventResult::Handled;
    }
    return std::nullopt;
  }
  const bool for_field = std::holds_alternative<vemo_ui::KeyEvent>(event) ||
                         std::holds_alternative<vemo_ui::TextInputEvent>(event) ||
                         std::holds_alternative<vemo_ui::TextEditingEvent>(event);
  if (!for_field) return std::nullopt;
  m_rename_field->handle_event(event, ctx);
  if (m_rename_field->take_dirty()) m_renaming->text = m_rename_field->text();
  if (const auto outcome = m_rename_field->take_outcome()) {
    m_renaming->text = m_rename_field->text();
    update(*outcome == vemo_ui::EditOutcome::Committed ? Message(msg::CommitRename{}) : Message(msg::CancelRename{}));
  }
  m_view_dirty = true;
  request_redraw();
  return vemo_ui::EventResult::Handled;  // the window's key map does not apply while renaming
}

// ---- action requests ------------------------------------------------------------------------

std::vector<actions::Resource> FileExplorerWidget::template_resources(bool can_hold_new_entries) const {
  std::vector<actions::Resource> out;
  for (const fs::path& path : templates()) {
    actions::Resource resource;
    resource.address = "files.template:" + command::local_resource_id(path.native());
    resource.kind = "files.template";
    resource.title = fileops::template_label(path);
    actions::ActionSpec create;
    create.id = "create";
    create.title = resource.title;
    create.kind = actions::ActionKind::Effect;
    create.operation = "files.new-from-template";
    create.payload = {path.native()};
    if (!can_hold_new_entries)
      create.unavailable = actions::Unavailable{"location_unavailable", "The current location cannot contain a new file"};
    resource.actions.push_back(std::move(create));
    out.push_back(std::move(resource));
  }
  return out;
}

tl::expected<actions::InvokeOutcome, std::string> FileExplorerWidget::file_operation(
    const std::string& operation, const std::vector<std::string>& payload, const nlohmann::json& args) {
  using actions::InvokeOutcome;
  const auto text_arg = [&](const char* name) -> std::optional<std::string> {
    const auto it = args.find(name);
    if (it == args.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  // Nothing inside an archive changes before it is extracted; looking at an entry's
  // properties changes nothing.
  const bool properties = operation == "files.entry-command" && payload.at(0) == "properties";
  if (in_archive() && !properties) {
    set_status(i18n::tr("files-archive-read-only"));
    return tl::unexpected(i18n::tr("files-archive-read-only"));
  }
  if (operation == "files.paste") {
    if (m_clipboard.empty()) return tl::unexpected(std::string("The clipboard is empty"));
    // How it went is known once it has ended: at once when it was waited for, else the
    // control socket answers when it ends.
    const std::uint64_t id = paste_clipboard();
    if (auto reply = take_operation_reply(id)) return *reply;
    return InvokeOutcome::Handled;
  }
  if (operation == "files.new-folder") {
    auto made = fileops::create_folder(m_location, text_arg("name").value_or(""));
    if (!made) return tl::unexpected(made.error());
    load_location(fs::path(m_location));
    select_and_rename(*made);
    set_status(i18n::tr("files-created-folder"));
    return InvokeOutcome::Handled;
  }
  if (operation == "files.rename") {
    auto renamed = fileops::rename_item(fs::path(payload.at(0)), text_arg("name").value_or(""));
    if (!renamed) return tl::unexpected(renamed.error());
    load_location(fs::path(m_location));
    set_status(i18n::tr("files-renamed"));
    return InvokeOutcome::Handled;
  }
  if (operation == "files.new-from-template") {
    const auto folder = fileops::templates_folder(m_env.home);
    if (!folder) return tl::unexpected(std::string("the Templates directory is unavailable"));
    const auto templates = fileops::template_list(folder);
    const fs::path wanted(payload.at(0));
    if (std::find(templates.begin(), templates.end(), wanted) == templates.end())
      return tl::unexpected(std::string("the template is no longer available"));
    update(msg::NewFromTemplate{wanted});
    return InvokeOutcome::Handled;
  }
  if (operation == "files.share-link") {
    const fs::path path(payload.at(0));
    const auto row = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& e) { return e.path == path; });
    if (row == m_entries.end()) return tl::unexpected(std::string("file location is no longer available"));
    m_selection.select_only(static_cast<std::size_t>(row - m_entries.begin()));
    update(msg::CopyShareLink{});
    return InvokeOutcome::Handled;
  }
  if (operation == "files.entry-command") {
    const std::string& command = payload.at(0);
    const fs::path path(payload.at(1));
    const auto row = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& e) { return e.path == path; });
    if (row == m_entries.end()) return tl::unexpected(std::string("file location is no longer available"));
    m_selection.select_only(static_cast<std::size_t>(row - m_entries.begin()));
    std::optional<Message> message;
    if (command == "copy") message = msg::Copy{};
    else if (command == "cut") message = msg::Cut{};
    else if (command == "trash") {
      if (is_trash())
        return tl::unexpected(std::string("Use the separately confirmed permanent-delete action for items already in Trash"));
      message = msg::MoveToTrash{};
    } else if (command == "restore" && is_trash()) message = msg::RestoreFromTrash{};
    else if (command == "purge" && is_trash()) message = msg::RequestPermanentDelete{};
    else if (command == "properties") message = msg::ShowProperties{path};
    else if (command == "extract") message = msg::ExtractHere{};
    else if (command == "availability") message = msg::ShowAvailability{path};
    else if (command == "sharing") message = msg::ShowSharing{path};
    else if (command == "history") message = msg::OpenVersionHistory{path};
    else if (command == "keep-offline") message = msg::KeepOffline{};
    else if (command == "automatic-storage") message = msg::UseAutomaticStorage{};
    else if (command == "free-local-space") message = msg::FreeLocalSpace{};
    else if (command == "retry-transfer") message = msg::RetryDownload{};
    else if (command == "compress") message = msg::Compress{};
    if (!message) return InvokeOutcome::NotHandled;
    if (!update(*message)) return tl::unexpected(std::string("file operation could not be applied"));
    return InvokeOutcome::Handled;
  }
  return InvokeOutcome::NotHandled;
}

}  // namespace vemo::app

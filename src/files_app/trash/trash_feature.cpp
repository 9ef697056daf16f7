// The Trash from the window: moving the selection there and undoing that move, restoring
// items, deleting them for good and emptying it. Each runs on the operation worker; its
// outcome is applied here once it ends.

#include "files_app/trash/trash_feature.hpp"

#include <unistd.h>

#include <algorithm>

#include "fileops/transfer.hpp"
#include "fileops/trash_ops.hpp"
#include "app_host/listed_entries.hpp"
#include "app_host/sheet_contents.hpp"
#include "i18n/catalog.hpp"
#include "platform/text/lossy_utf8.hpp"
#include "platform/trash/trash.hpp"

namespace vemo::app {

namespace fs = std::filesystem;

namespace {

std::optional<trash::Trash> trash_component(const std::optional<fs::path>& data_dir) {
  if (!data_dir) return std::nullopt;
  // The home Trash lives in "Trash" inside the data folder and belongs to the current user id.
  return trash::Trash(*data_dir / "Trash", ::getuid());
}

// The home Trash's files folder: what the window shows as the Trash.
fs::path files_folder(const trash::Trash& trash) { return trash.home_trash() / "files"; }

// The Trash to work with; without one the status says so with the catalog message `failed`.
std::optional<trash::Trash> trash_or_say(FeatureHost& host, const std::optional<fs::path>& data_dir, const char* failed) {
  auto trash = trash_component(data_dir);
  // Only a missing data folder produces this status; the caller then treats the request as
  // handled.
  if (!trash) host.set_status(i18n::tr_args(failed, {{"error", "there is no data folder to hold the Trash"}}));
  return trash;
}

// Path bytes are converted to UTF-8 lossily, so names in any encoding can appear in the status and
// the progress text.
std::string shown(const fs::path& path) { return text::lossy_utf8(path.native()); }

// A trashed item whose original folder is on another file system goes back the way a move
// to that folder goes.
tl::expected<void, std::string> move_across(const fs::path& from, const fs::path& to) {
  // Passed to `restore` as the mover; the transfer's result is dropped and only its error is kept.
  auto moved = fileops::transfer_to(from, to, fileops::TransferMode::Move);
  if (!moved) return tl::unexpected(moved.error());
  return {};
}

// The trashed items at `paths`, or why one of them is not there any more.
tl::expected<std::vector<trash::TrashedItem>, std::string> items_at_paths(const trash::Trash& trash,
                                                                          const std::vector<fs::path>& paths) {
  auto listed = trash.list();
  if (!listed) return tl::unexpected(listed.error());
  // The whole Trash is listed, then narrowed to the items whose file is in `paths`.
  auto items = fileops::items_at(*listed, paths);
  // All or nothing: if any path is missing, the first one missing is reported and nothing is
  // touched. With paths a and b and only a listed, the error is "b is no longer in the Trash".
  for (const fs::path& path : paths)
    if (std::none_of(items.begin(), items.end(), [&](const trash::TrashedItem& item) { return item.file == path; }))
      return tl::unexpected(shown(path.filename()) + " is no longer in the Trash");
  return items;
}

// Purges the chosen items one by one, so that Cancel stops between them.
struct Purged {
  std::size_t count = 0;
  std::optional<std::string> error;
  bool cancelled = false;
};

Purged purge_each(const trash::Trash& trash, const std::vector<trash::TrashedItem>& items,
                  fileops::TransferProgress& progress) {
  Purged purged;
  // The second total counts items, so the progress moves one step per purged item.
  progress.add_totals(0, items.size());
  for (const auto& item : items) {
    // Cancel is checked only between items, so an item already being purged finishes.
    if (progress.cancelled()) {
      purged.cancelled = true;
      break;
    }
    progress.set_current(shown(item.file.filename()));
    // Each item is purged alone so that Cancel can stop between items. `count` adds what each
    // purge reports, and items done before an error stay counted.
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

// Where the cursor goes once the selection has gone: the entry after the first one that goes
// (or before it, at the end); none when nothing is left.
std::vector<fs::path> entry_after(const std::vector<model::FileEntry>& entries, const vemo_ui::SelectionModel& selection) {
  std::vector<fs::path> next;
  const auto sel = selection.selected();
  if (sel.empty()) return next;
  // The search starts from the lowest selected index, whatever order the selection came in.
  const std::size_t first = *std::min_element(sel.begin(), sel.end());
  const auto kept = [&](std::size_t i) { return std::find(sel.begin(), sel.end(), i) == sel.end(); };
  // First the entries after it are searched. With entries 0–4 and {1, 2} selected, 2 is skipped
  // and entry 3 is chosen.
  for (std::size_t i = first + 1; i < entries.size() && next.empty(); ++i)
    if (kept(i)) next.push_back(entries[i].path.fs());
  // `i-- > 0` walks from `first - 1` down to 0. With {3, 4} of five entries selected, nothing
  // follows, so entry 2 is chosen; with everything selected the result is empty.
  for (std::size_t i = first; i-- > 0 && next.empty();)
    if (kept(i)) next.push_back(entries[i].path.fs());
  return next;
}

}  // namespace

// ---- moving to the Trash and undoing it -----------------------------------------------------

bool TrashFeature::apply(const msg::MoveToTrash&) {
  // Items already in the Trash are only ever deleted for good, after confirmation.
  if (m_host.is_trash()) return apply(msg::RequestPermanentDelete{});
  // Delete outside the Trash always moves the selection to the Trash; an empty selection leaves
  // the message unhandled.
  auto paths = selected_paths(m_host.entries(), m_host.selection());
  if (paths.empty()) return false;
  const auto trash = trash_or_say(m_host, m_data_dir, "files-delete-failed");
  if (!trash) return true;
  // The folder and the next cursor target are taken now, on the window side, before the worker
  // starts and the selection changes.
  const fs::path origin = m_host.location();
  const std::vector<fs::path> next = entry_after(m_host.entries(), m_host.selection());
  m_host.start_operation(OperationKind::Trash, paths.size(),
                         [this, paths, trash = *trash, origin, next](fileops::TransferProgress& progress) {
    progress.add_totals(0, paths.size());
    const std::optional<fs::path> location = files_folder(trash);
    // Snapshots before and after the moves, together with the count moved, make up the undo
    // record.
    const auto before = fileops::trash_snapshot(location);
    std::size_t moved = 0;
    std::optional<std::string> error;
    for (const fs::path& path : paths) {
      // Cancel is checked before each item, so a move already in progress completes.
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
    // A cancel that arrives after the last item, or a stop caused by an error, is not reported as
    // cancelled.
    const bool cancelled = progress.cancelled() && moved < paths.size() && !error;
    auto undo = fileops::undo_record_from(before, after, moved);
    return OperationApply([this, error, moved, cancelled, undo, origin, next, total = paths.size()](FeatureHost& app) {
      if (error) {
        // What went before the failure is in the Trash; the record lets it come back.
        if (moved > 0) m_undo = undo;
        if (moved > 0) app.reload_after_operation({origin});
        app.set_status(i18n::tr_args("files-delete-failed", {{"error", *error}}));
        return;
      }
      // Unlike the error case, a run that moved nothing clears any earlier undo record.
      m_undo = moved > 0 ? undo : std::nullopt;
      // The cursor goes to the next entry only when every item left; after a partial move no entry
      // is chosen.
      app.reload_after_operation({origin}, moved == total ? next : std::vector<fs::path>{});
      app.set_status(cancelled ? cancelled_message(OperationKind::Trash, moved, total)
                               : i18n::tr_args("files-moved-to-trash", {{"count", moved}}));
    });
  });
  return true;
}

bool TrashFeature::apply(const msg::UndoTrash&) {
  const std::string unavailable = i18n::tr("files-undo-trash-unavailable");
  const auto trash = trash_component(m_data_dir);
  // With no record or no Trash, the undo cannot run, so the record is dropped to keep the offer
  // from staying.
  if (!m_undo || !trash) {
    m_undo.reset();
    m_host.set_status(unavailable);
    return true;
  }
  // The record is copied so that a newer move replacing `m_undo` while this runs does not change
  // what gets restored.
  const std::vector<fs::path> record = *m_undo;
  m_host.start_operation(OperationKind::UndoTrash, record.size(),
                         [this, record, trash = *trash](fileops::TransferProgress& progress) {
    progress.add_totals(0, record.size());
    // Stays Unavailable unless the restore goes ahead: for example, when the snapshot fails or
    // some recorded item is no longer in the Trash.
    enum class Result { Unavailable, Failed, Restored };
    Result result = Result::Unavailable;
    std::string error;
    std::size_t restored = 0;
    const fs::path location = files_folder(trash);
    // The Trash folder plus each item's original folder are reloaded afterwards, so both views
    // show the change.
    std::vector<fs::path> folders{location};
    std::vector<fs::path> places;  // where the items come back, to be selected there
    const auto snapshot = fileops::trash_snapshot(location);
    // Every recorded path must still be in the Trash; if a single one has gone, nothing is
    // restored at all.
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
        // A restore that brings back fewer items than recorded is reported as unavailable, not as
        // done.
        result = restored == record.size() ? Result::Restored : Result::Unavailable;
      }
    }
    return OperationApply([this, result, error, restored, record, folders, places](FeatureHost& app) {
      // Another move may have replaced `m_undo` while the worker ran; only the same record is
      // cleared.
      const bool same_record = m_undo == record;
      switch (result) {
        case Result::Failed:
          // The record stays: the user may free the original place and try again.
          app.set_status(i18n::tr_args("files-undo-trash-failed", {{"error", error}}));
          return;
        case Result::Unavailable:
          if (same_record) m_undo.reset();
          // Folders are reloaded only when something actually came back.
          if (restored > 0) app.reload_after_operation(folders);
          app.set_status(i18n::tr("files-undo-trash-unavailable"));
          return;
        case Result::Restored:
          if (same_record) m_undo.reset();
          app.reload_after_operation(folders, places);
          app.set_status(i18n::tr_args("files-undo-trash-restored", {{"count", restored}}));
          return;
      }
    });
  });
  return true;
}

// ---- in the Trash ---------------------------------------------------------------------------

bool TrashFeature::apply(const msg::RestoreFromTrash&) {
  auto paths = selected_paths(m_host.entries(), m_host.selection());
  // Restoring applies only in the Trash view with something selected.
  if (paths.empty() || !m_host.is_trash()) return false;
  // Restoring changes what the Trash holds, so any pending undo of a move is dropped.
  m_undo.reset();
  const auto trash = trash_or_say(m_host, m_data_dir, "files-restore-failed");
  if (!trash) return true;
  const fs::path origin = m_host.location();
  m_host.start_operation(OperationKind::Restore, paths.size(), [paths, trash = *trash, origin](fileops::TransferProgress& progress) {
    progress.add_totals(0, paths.size());
    // All or nothing: one missing item fails the whole restore before anything moves.
    auto chosen = items_at_paths(trash, paths);
    auto restored = chosen ? trash.restore(*chosen, move_across)
                           : tl::expected<std::size_t, std::string>(tl::unexpected(chosen.error()));
    // The progress advances only once, after `restore` returns, by the number restored.
    if (restored) progress.add_items(*restored);
    return OperationApply([restored, origin](FeatureHost& app) {
      if (!restored) {
        app.set_status(i18n::tr_args("files-restore-failed", {{"error", restored.error()}}));
        return;
      }
      // The Trash view is reloaded only on success; a failure just sets the status.
      app.reload_after_operation({origin});
      app.set_status(i18n::tr_args("files-restored", {{"count", *restored}}));
    });
  });
  return true;
}

bool TrashFeature::apply(const msg::RequestPermanentDelete&) {
  auto paths = selected_paths(m_host.entries(), m_host.selection());
  if (paths.empty() || !m_host.is_trash()) return false;
  // The count is taken before `paths` is moved into the sheet.
  const std::size_t count = paths.size();
  // This only asks for confirmation; the deletion arrives later as DeletePermanently, carrying
  // these paths and this folder.
  m_host.open_sheet(OpenSheet{permanent_delete_sheet(count), std::move(paths), m_host.location()});
  return true;
}

bool TrashFeature::apply(const msg::DeletePermanently& m) {
  // The paths come from the confirmed sheet, not from the current selection, which may have
  // changed meanwhile.
  const std::vector<fs::path>& paths = m.paths;
  m_undo.reset();
  const auto trash = trash_or_say(m_host, m_data_dir, "files-delete-failed");
  if (!trash) return true;
  const fs::path origin = m_host.location();
  m_host.start_operation(OperationKind::Delete, paths.size(), [paths, trash = *trash, origin](fileops::TransferProgress& progress) {
    auto chosen = items_at_paths(trash, paths);
    // If any chosen item has vanished, nothing is purged and the error is reported with a count of
    // zero.
    const Purged purged = chosen ? purge_each(trash, *chosen, progress) : Purged{0, chosen.error(), false};
    return OperationApply([purged, origin, total = paths.size()](FeatureHost& app) {
      // A cancelled run may have purged items before stopping, so it reloads even when the count
      // is zero.
      if (purged.count > 0 || purged.cancelled) app.reload_after_operation({origin});
      // An error takes precedence over a cancel, which in turn takes precedence over the done
      // message.
      if (purged.error) app.set_status(i18n::tr_args("files-delete-failed", {{"error", *purged.error}}));
      else if (purged.cancelled) app.set_status(cancelled_message(OperationKind::Delete, purged.count, total));
      else app.set_status(i18n::tr_args("files-permanently-deleted", {{"count", purged.count}}));
    });
  });
  return true;
}

bool TrashFeature::apply(const msg::RequestEmptyTrash&) {
  std::size_t count = 0;
  // Without a Trash, or when listing fails, the sheet still opens, with a count of zero.
  if (const auto trash = trash_component(m_data_dir))
    if (auto listed = trash->list(trash::Trash::Detail::Files)) count = listed->size();
  m_host.open_sheet(OpenSheet{empty_trash_sheet(count), {}, m_host.location()});
  return true;
}

bool TrashFeature::apply(const msg::EmptyTrash&) {
  m_undo.reset();
  const auto trash = trash_or_say(m_host, m_data_dir, "files-empty-trash-failed");
  if (!trash) return true;
  // Both the current folder and the Trash folder are reloaded, since the window may be showing
  // either one.
  const std::vector<fs::path> folders{m_host.location(), files_folder(*trash)};
  // The total is zero here because the items are known only after the worker lists them;
  // `purge_each` adds them then.
  m_host.start_operation(OperationKind::EmptyTrash, 0, [trash = *trash, folders](fileops::TransferProgress& progress) {
    auto listed = trash.list();
    const Purged purged = listed ? purge_each(trash, *listed, progress) : Purged{0, listed.error(), false};
    // Leftover info records are removed only after a complete purge, never after an error or a
    // cancel.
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

}  // namespace vemo::app

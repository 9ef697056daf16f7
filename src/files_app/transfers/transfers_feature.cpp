// Copying and moving files: Files' own clipboard and pasting it, moving to a folder, and
// files dropped from other applications. Each transfer runs on the operation worker; its
// outcome is applied here once it ends.

#include "files_app/transfers/transfers_feature.hpp"

#include <algorithm>

#include "fileops/transfer.hpp"
#include "app_host/listed_entries.hpp"
#include "i18n/catalog.hpp"
#include "model/workspace_roots.hpp"
#include "platform/text/lossy_utf8.hpp"

namespace vemo::app {

namespace fs = std::filesystem;
using fileops::TransferMode;

namespace {

std::string shown(const fs::path& path) { return text::lossy_utf8(path.native()); }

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

// True when moving `path` into `target` has nothing to do: it is there already, or it is a
// folder that would go into itself.
bool nothing_to_move(const fs::path& path, const fs::path& target) {
  return fileops::is_within(target, path) || model::same_components(path.parent_path(), target);
}

}  // namespace

// ---- the clipboard --------------------------------------------------------------------------

bool TransfersFeature::apply(const msg::Copy&) { return put_selection(false); }

bool TransfersFeature::apply(const msg::Cut&) { return put_selection(true); }

bool TransfersFeature::put_selection(bool cut) {
  auto paths = selected_paths(m_host.entries(), m_host.selection());
  if (paths.empty()) return false;
  const std::size_t count = paths.size();
  m_clipboard = Clipboard{std::move(paths), cut};
  m_host.set_status(i18n::tr_args(cut ? "files-cut" : "files-copied", {{"count", count}}));
  return true;
}

bool TransfersFeature::apply(const msg::Paste&) {
  if (m_clipboard.empty()) return false;
  paste();
  return true;
}

std::uint64_t TransfersFeature::paste() {
  const bool cut = m_clipboard.cut;
  std::vector<fs::path> sources = m_clipboard.paths;
  // The items of a cut are on their way: the clipboard holds them again only if their move
  // fails (or is cancelled before they were reached), so a second paste cannot race the first.
  if (cut) m_clipboard.paths.clear();
  return transfer_into(std::move(sources), m_host.location(), cut, true);
}

std::uint64_t TransfersFeature::transfer_into(std::vector<fs::path> sources, fs::path destination, bool move,
                                              bool from_clipboard) {
  const TransferMode mode = move ? TransferMode::Move : TransferMode::Copy;
  const bool cut = move && from_clipboard;
  const OperationKind kind = move ? OperationKind::Move : OperationKind::Copy;
  return m_host.start_operation(kind, sources.size(), [this, sources, destination, mode, cut, kind](fileops::TransferProgress& progress) {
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

// ---- moving and dropping --------------------------------------------------------------------

bool TransfersFeature::apply(const msg::DropFiles& m) {
  if (m_host.is_trash()) return false;
  const fs::path target = m.into.value_or(m_host.location());
  std::vector<fs::path> sources;
  for (const fs::path& path : m.paths) {
    if (path.empty() || !path.is_absolute()) continue;
    if (m.move && nothing_to_move(path, target)) continue;
    sources.push_back(path.lexically_normal());
  }
  if (sources.empty()) {
    if (!m.move) return false;
    m_host.set_status(i18n::tr("files-nothing-to-move"));
    return true;
  }
  transfer_into(std::move(sources), target, m.move, false);
  return true;
}

bool TransfersFeature::apply(const msg::MoveToFolder& m) {
  std::vector<fs::path> moving;
  for (const fs::path& path : m.paths)
    if (!nothing_to_move(path, m.target)) moving.push_back(path);
  if (moving.empty()) {
    m_host.set_status(i18n::tr("files-nothing-to-move"));
    return true;
  }
  const fs::path target = m.target;
  const fs::path origin = m_host.location();
  m_host.start_operation(OperationKind::Move, moving.size(), [moving, target, origin](fileops::TransferProgress& progress) {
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

}  // namespace vemo::app

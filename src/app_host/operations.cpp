/*
 * Turns the figures of a queued or running file operation into the texts the progress panel shows,
 * estimates the time left from the pace so far, and names kinds for automation and for the
 * cancelled status. describe_operation picks a title by kind and count. Its detail is then one of
 * three things: the queue place, the cancelling notice, or the current item with the amounts done
 * and the time left.
 */
#include "app_host/operations.hpp"

#include <algorithm>

#include "i18n/catalog.hpp"
#include "i18n/display_format.hpp"

namespace vemo::app {

using namespace std::chrono_literals;

std::string_view operation_kind_name(OperationKind kind) {
  switch (kind) {
    case OperationKind::Copy: return "copy";
    case OperationKind::Move: return "move";
    case OperationKind::Trash: return "trash";
    case OperationKind::UndoTrash: return "undo-trash";
    case OperationKind::Restore: return "restore";
    case OperationKind::Delete: return "delete";
    case OperationKind::EmptyTrash: return "empty-trash";
    case OperationKind::Extract: return "extract";
    case OperationKind::Compress: return "compress";
  }
  // Reached only with a value outside the enumerators; it falls back to the copy name.
  return "copy";
}

bool operation_can_cancel(OperationKind kind) {
  return kind != OperationKind::Restore && kind != OperationKind::UndoTrash;
}

namespace {

// Undoing and emptying the Trash act on a whole set, so their titles take no count.
std::string title_of(OperationKind kind, std::size_t count) {
  switch (kind) {
    case OperationKind::Copy: return i18n::tr_args("files-operation-copying", {{"count", count}});
    case OperationKind::Move: return i18n::tr_args("files-operation-moving", {{"count", count}});
    case OperationKind::Trash: return i18n::tr_args("files-operation-trashing", {{"count", count}});
    case OperationKind::UndoTrash: return i18n::tr("files-operation-undoing-trash");
    case OperationKind::Restore: return i18n::tr_args("files-operation-restoring", {{"count", count}});
    case OperationKind::Delete: return i18n::tr_args("files-operation-deleting", {{"count", count}});
    case OperationKind::EmptyTrash: return i18n::tr("files-operation-emptying-trash");
    case OperationKind::Extract: return i18n::tr_args("files-operation-extracting", {{"count", count}});
    case OperationKind::Compress: return i18n::tr_args("files-operation-compressing", {{"count", count}});
  }
  return {};
}

}  // namespace

std::optional<std::chrono::seconds> time_left(const fileops::TransferProgress::Snapshot& progress,
                                              std::chrono::steady_clock::duration elapsed) {
  if (elapsed < 2s) return std::nullopt;
  const bool by_bytes = progress.bytes_total > 0;
  const double done = static_cast<double>(by_bytes ? progress.bytes_done : progress.items_done);
  const double total = static_cast<double>(by_bytes ? progress.bytes_total : progress.items_total);
  // No estimate when nothing is done yet, which also keeps the division below from dividing by
  // zero, or when the done amount already reaches the total.
  if (done <= 0 || total <= done) return std::nullopt;
  // Elapsed time is scaled by the ratio of work left to work done. For example, 4 s elapsed with 1
  // GB of 5 GB done gives 4 × 4 / 1 = 16 s.
  const double seconds = std::chrono::duration<double>(elapsed).count() * (total - done) / done;
  // The cap keeps the cast in range, and adding 0.999 before truncation rounds up: 16.2 s becomes
  // 17 s while 16.0 s stays 16 s.
  return std::chrono::seconds(static_cast<long long>(std::min(seconds, 1e7) + 0.999));
}

std::string time_left_text(std::chrono::seconds left) {
  // Clamped to at least one so a nearly finished operation never reads as zero seconds left.
  const long long s = std::max<long long>(left.count(), 1);
  if (s < 60) return i18n::tr_args("files-operation-seconds-left", {{"count", static_cast<std::size_t>(s)}});
  // Rounded to the nearest unit: 89 s gives (89+30)/60 = 1 minute and 90 s gives 2. Because of
  // this rounding, 3599 s reads as 60 minutes rather than switching to hours.
  if (s < 3600)
    return i18n::tr_args("files-operation-minutes-left", {{"count", static_cast<std::size_t>((s + 30) / 60)}});
  // Rounded to the nearest hour: 5399 s gives (5399+1800)/3600 = 1 and 5400 s gives 2.
  return i18n::tr_args("files-operation-hours-left", {{"count", static_cast<std::size_t>((s + 1800) / 3600)}});
}

OperationLine describe_operation(const OperationFigures& f) {
  OperationLine line;
  line.title = title_of(f.kind, f.count);
  // A cancelled operation offers no second cancel, and kinds that cannot stop part-way never offer
  // one.
  line.can_cancel = operation_can_cancel(f.kind) && !f.cancelled;
  line.cancelling = f.cancelled;
  const auto& p = f.progress;
  // A queued operation shows only its place in the queue, even if it is also cancelled.
  if (!f.running) {
    line.detail = i18n::tr_args("files-operation-queued", {{"place", f.place}});
    return line;
  }
  if (f.cancelled) {
    line.detail = i18n::tr("files-operation-cancelling");
    return line;
  }
  std::vector<std::string> parts;
  if (!p.current.empty()) parts.push_back(p.current);
  // Bytes win over items when both totals exist. The done amount is clamped to the total, so the
  // fraction never exceeds 1.
  if (p.bytes_total > 0) {
    parts.push_back(i18n::tr_args("files-operation-bytes",
                                  {{"done", i18n::format_size(std::min(p.bytes_done, p.bytes_total))},
                                   {"total", i18n::format_size(p.bytes_total)}}));
    line.fraction = static_cast<double>(std::min(p.bytes_done, p.bytes_total)) / static_cast<double>(p.bytes_total);
  } else if (p.items_total > 0) {
    parts.push_back(i18n::tr_args("files-operation-items",
                                  {{"done", static_cast<std::size_t>(std::min(p.items_done, p.items_total))},
                                   {"total", static_cast<std::size_t>(p.items_total)}}));
    line.fraction = static_cast<double>(std::min(p.items_done, p.items_total)) / static_cast<double>(p.items_total);
  } else {
    parts.push_back(i18n::tr("files-operation-preparing"));
  }
  if (const auto left = time_left(p, f.elapsed)) parts.push_back(time_left_text(*left));
  // Joins the parts with a dot separator, adding none before the first.
  for (const auto& part : parts) line.detail += (line.detail.empty() ? "" : "  ·  ") + part;
  return line;
}

std::string cancelled_message(OperationKind kind, std::size_t done, std::size_t total) {
  // UndoTrash shares Restore's message; an unknown kind falls back to the copy message.
  const auto id = [&]() -> std::string_view {
    switch (kind) {
      case OperationKind::Copy: return "files-copy-cancelled";
      case OperationKind::Move: return "files-move-cancelled";
      case OperationKind::Trash: return "files-trash-cancelled";
      case OperationKind::UndoTrash:
      case OperationKind::Restore: return "files-restore-cancelled";
      case OperationKind::Delete: return "files-delete-cancelled";
      case OperationKind::EmptyTrash: return "files-empty-trash-cancelled";
      case OperationKind::Extract: return "files-extract-cancelled";
      case OperationKind::Compress: return "files-compress-cancelled";
    }
    return "files-copy-cancelled";
  }();
  return i18n::tr_args(id, {{"done", done}, {"total", total}});
}

}  // namespace vemo::app

#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fileops/transfer_progress.hpp"

namespace vemo::app {

// The long file operations the window runs on its worker.
enum class OperationKind { Copy, Move, Trash, UndoTrash, Restore, Delete, EmptyTrash, Extract, Compress };

// The kind as automation names it: "copy", "move", "trash", "undo-trash", "restore",
// "delete", "empty-trash", "extract", "compress".
std::string_view operation_kind_name(OperationKind kind);

// Whether an operation of this kind can stop part-way. Restoring puts a whole set back or
// nothing, so it runs to its end.
bool operation_can_cancel(OperationKind kind);

// What the window knows of one running or queued operation.
struct OperationFigures {
  OperationKind kind = OperationKind::Copy;
  std::size_t count = 0;  // the items it was asked to handle
  bool running = false;
  bool cancelled = false;
  std::size_t place = 1;  // in the queue, from 1 (the running one)
  fileops::TransferProgress::Snapshot progress;
  std::chrono::steady_clock::duration elapsed{};  // since it started running
};

// One operation as the progress panel and the details sheet show it; texts from the catalog.
struct OperationLine {
  std::string title;   // "Copying 10 items"
  std::string detail;  // "report.pdf · 1.2 GB of 2 GB · About 10 seconds left", or its place in the queue
  std::optional<double> fraction;  // of the work done, once there is a total
  bool can_cancel = false;
  bool cancelling = false;
};
OperationLine describe_operation(const OperationFigures& figures);

// How long the rest will take at the pace so far: from the bytes when there are bytes to
// copy, else from the items; nothing before two seconds have passed or nothing was done.
std::optional<std::chrono::seconds> time_left(const fileops::TransferProgress::Snapshot& progress,
                                              std::chrono::steady_clock::duration elapsed);

// "About 10 seconds left", "About 3 minutes left", "About 2 hours left".
std::string time_left_text(std::chrono::seconds left);

// The status after an operation was cancelled with `done` of `total` items handled:
// "Copied 3 of 10 items; cancelled".
std::string cancelled_message(OperationKind kind, std::size_t done, std::size_t total);

// An operation is shown from this long after it started running; quicker ones never are.
inline constexpr std::chrono::milliseconds operation_show_delay{500};
// A load shows its loading state from this long after it started; quicker ones never do.
inline constexpr std::chrono::milliseconds loading_show_delay{150};

}  // namespace vemo::app

/*
 * Tests the wording the operations panel builds from an operation's figures, the time-left
 * estimate and its text, and the message shown after a cancel. Each expectation compares exact
 * English strings, including the middle dots, ellipses and no-break spaces the functions emit, so
 * any change in their wording or spacing shows up here.
 */
#include "app_host/operations.hpp"

#include <gtest/gtest.h>

namespace vemo::app {
namespace {

using namespace std::chrono_literals;
using Snapshot = fileops::TransferProgress::Snapshot;

// Runs in the process locale; the test environment leaves it English.
TEST(Operations, WhatThePanelSaysOfAnOperation) {
  struct Case {
    const char* name;
    // The figures are given in order: kind, item count, two flags, place in the queue, an optional
    // snapshot and an optional elapsed time. A false first flag gives "Waiting" and a true second
    // flag gives "Cancelling…".
    OperationFigures figures;
    std::string title, detail;
    std::optional<double> fraction;
    bool can_cancel;
  };
  // Item 1 of 10, 500 MB of 2 GB done, at "film.mkv". The fraction is 500e6 / 2e9 = 0.25.
  const Snapshot copying{1, 10, 500'000'000, 2'000'000'000, "film.mkv"};
  // At 10 s, the remaining 1.5 GB at 50 MB/s takes 30 seconds. At 1 s, no time is shown. The
  // items-only case gives 1 of 4 = 0.25. Cancelling and restoring show no fraction and cannot be
  // cancelled.
  const Case cases[] = {
      {"waiting", {OperationKind::Copy, 10, false, false, 2, {}, {}}, "Copying 10 items", "Waiting \u00b7 2 in line", {}, true},
      {"counting", {OperationKind::Move, 1, true, false, 1, {}, 100ms}, "Moving 1 item", "Preparing\u2026", {}, true},
      {"bytes, too early for a time",
       {OperationKind::Copy, 10, true, false, 1, copying, 1s},
       "Copying 10 items",
       "film.mkv  \u00b7  500\u00a0MB of 2\u00a0GB",
       0.25,
       true},
      {"bytes and the time left",
       {OperationKind::Copy, 10, true, false, 1, copying, 10s},
       "Copying 10 items",
       "film.mkv  \u00b7  500\u00a0MB of 2\u00a0GB  \u00b7  About 30 seconds left",
       0.25,
       true},
      {"items only",
       {OperationKind::Trash, 4, true, false, 1, Snapshot{1, 4, 0, 0, "a.txt"}, 1s},
       "Moving 4 items to Trash",
       "a.txt  \u00b7  1 of 4 items",
       0.25,
       true},
      {"cancelling",
       {OperationKind::Delete, 3, true, true, 1, Snapshot{1, 3, 0, 0, "a"}, 1s},
       "Deleting 3 items permanently",
       "Cancelling\u2026",
       {},
       false},
      {"a restore runs to its end", {OperationKind::Restore, 2, true, false, 1, {}, 1s}, "Restoring 2 items", "Preparing\u2026", {}, false},
      {"emptying", {OperationKind::EmptyTrash, 0, true, false, 1, Snapshot{0, 0, 0, 0, ""}, 1s}, "Emptying Trash", "Preparing\u2026", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every field of the line is compared, so a new field in OperationLine needs a column here.
    const OperationLine line = describe_operation(c.figures);
    EXPECT_EQ(line.title, c.title);
    EXPECT_EQ(line.detail, c.detail);
    EXPECT_EQ(line.fraction, c.fraction);
    EXPECT_EQ(line.can_cancel, c.can_cancel);
  }
}

TEST(Operations, TimeLeftComesFromThePaceSoFar) {
  // 250 of 1000 bytes took 3 s, so the remaining 750 bytes at the same pace take 9 s.
  EXPECT_EQ(time_left(Snapshot{0, 1, 250, 1000, ""}, 3s), std::optional(9s));
  // 2 of 8 items took 4 s, so the remaining 6 items take 12 s.
  EXPECT_EQ(time_left(Snapshot{2, 8, 0, 0, ""}, 4s), std::optional(12s));  // items when there are no bytes
  EXPECT_EQ(time_left(Snapshot{0, 1, 250, 1000, ""}, 1s), std::nullopt);   // too early to tell
  EXPECT_EQ(time_left(Snapshot{0, 1, 0, 1000, ""}, 5s), std::nullopt);     // nothing done yet
  EXPECT_EQ(time_left(Snapshot{1, 1, 1000, 1000, ""}, 5s), std::nullopt);  // done
  // Zero rounds up to one second, and 150 s shows 3 minutes, so 2.5 minutes are rounded up rather
  // than cut down.
  EXPECT_EQ(time_left_text(0s), "About 1 second left");
  EXPECT_EQ(time_left_text(45s), "About 45 seconds left");
  EXPECT_EQ(time_left_text(150s), "About 3 minutes left");
  EXPECT_EQ(time_left_text(7200s), "About 2 hours left");
}

TEST(Operations, CancelledMessagesCountWhatWasDone) {
  // Each message gives the done count of the total with the kind's own past tense; Trash and
  // EmptyTrash add where the items went or came from.
  EXPECT_EQ(cancelled_message(OperationKind::Copy, 3, 10), "Copied 3 of 10 items; cancelled");
  EXPECT_EQ(cancelled_message(OperationKind::Move, 0, 2), "Moved 0 of 2 items; cancelled");
  EXPECT_EQ(cancelled_message(OperationKind::Trash, 1, 4), "Moved 1 of 4 items to Trash; cancelled");
  EXPECT_EQ(cancelled_message(OperationKind::Delete, 2, 5), "Deleted 2 of 5 items; cancelled");
  EXPECT_EQ(cancelled_message(OperationKind::EmptyTrash, 7, 9), "Deleted 7 of 9 items from Trash; cancelled");
}

}  // namespace
}  // namespace vemo::app

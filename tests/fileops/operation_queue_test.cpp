/*
 * Exercises OperationQueue with string results: work runs on a worker one item at a time in
 * submission order, and entries() shows each item's state. take_finished hands back each id's
 * single result once. The first constructor argument turns a thrown error's text into a result,
 * and the optional second argument is called after each result is stored. Gate work holds until it
 * is opened or cancelled, so tests can catch the queue mid-run by polling entries() in bounded 1
 * ms steps.
 */
#include "fileops/operation_queue.hpp"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace vemo::fileops {
namespace {

using namespace std::chrono_literals;
using Queue = OperationQueue<std::string>;

// Work that holds until released (or cancelled), then says how it ended.
struct Gate {
  std::atomic<bool> open{false};
  Queue::Work work(std::string name) {
    // The one item added to the totals shows up in the running entry's progress. The result tells
    // whether the cancel or the gate ended the wait.
    return [this, name](TransferProgress& progress) {
      progress.add_totals(0, 1);
      while (!open && !progress.cancelled()) std::this_thread::sleep_for(1ms);
      return name + (progress.cancelled() ? " cancelled" : " done");
    };
  }
};

std::vector<std::string> results(Queue& queue) {
  std::vector<std::string> out;
  for (auto& [id, result] : queue.take_finished()) out.push_back(result);
  return out;
}

TEST(OperationQueue, RunsInOrderOneAtATimeAndEachHasOneResult) {
  std::atomic<int> woken{0};
  Queue queue([](std::string error) { return "failed: " + error; }, [&] { ++woken; });
  Gate gate;
  const auto first = queue.submit("copy", gate.work("first"));
  const auto second = queue.submit("move", gate.work("second"));
  EXPECT_LT(first, second);
  // Polls for at most about a second until the worker has taken the first item.
  for (int i = 0; i < 1000 && queue.entries().front().state != Queue::State::Running; ++i) std::this_thread::sleep_for(1ms);
  auto entries = queue.entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].kind, "copy");
  EXPECT_EQ(entries[0].state, Queue::State::Running);
  EXPECT_TRUE(entries[0].started.has_value());
  EXPECT_EQ(entries[0].progress.items_total, 1u);
  // Only one item runs at a time, so the second waits without a start time.
  EXPECT_EQ(entries[1].state, Queue::State::Queued);
  EXPECT_FALSE(entries[1].started.has_value());
  EXPECT_FALSE(queue.idle());

  gate.open = true;
  ASSERT_TRUE(queue.wait_idle(5s));
  const auto finished = queue.take_finished();
  ASSERT_EQ(finished.size(), 2u);
  EXPECT_EQ(finished[0], std::make_pair(first, std::string("first done")));
  EXPECT_EQ(finished[1], std::make_pair(second, std::string("second done")));
  // take_finished drains the results, so each one is handed out once.
  EXPECT_TRUE(queue.take_finished().empty());
  // The wake runs on the worker just after the result is stored, so it may trail wait_idle.
  for (int i = 0; i < 1000 && woken < 2; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(woken, 2);
}

TEST(OperationQueue, CancelStopsTheRunningOrAWaitingOneWhichStillAnswers) {
  Queue queue([](std::string error) { return "failed: " + error; });
  Gate gate;
  const auto running = queue.submit("copy", gate.work("running"));
  const auto waiting = queue.submit("copy", gate.work("waiting"));
  const auto last = queue.submit("copy", gate.work("last"));
  // A cancelled waiting entry stays listed and still runs. It sees the cancel at once, so it still
  // gets its result.
  EXPECT_TRUE(queue.cancel(waiting));
  EXPECT_TRUE(queue.entries()[1].cancelled);
  EXPECT_TRUE(queue.cancel(running));
  EXPECT_FALSE(queue.cancel(12345));
  // The last one was not cancelled: it runs once released.
  for (int i = 0; i < 1000 && queue.entries().size() > 1; ++i) std::this_thread::sleep_for(1ms);
  gate.open = true;
  ASSERT_TRUE(queue.wait_idle(5s));
  EXPECT_EQ(results(queue), (std::vector<std::string>{"running cancelled", "waiting cancelled", "last done"}));
  // A finished id can no longer be cancelled.
  EXPECT_FALSE(queue.cancel(last));
}

TEST(OperationQueue, WorkThatThrowsStillHasAResultAndTheQueueGoesOn) {
  Queue queue([](std::string error) { return "failed: " + error; });
  // The thrown message goes through the first constructor argument into this item's result.
  queue.submit("copy", [](TransferProgress&) -> std::string { throw std::runtime_error("disk on fire"); });
  queue.submit("copy", [](TransferProgress&) { return std::string("after"); });
  ASSERT_TRUE(queue.wait_idle(5s));
  EXPECT_EQ(results(queue), (std::vector<std::string>{"failed: disk on fire", "after"}));
}

TEST(OperationQueue, AQueueDroppedWhileItsWorkRunsCancelsItAndLetsItEnd) {
  auto gate = std::make_shared<Gate>();
  std::atomic<bool> ended{false};
  {
    Queue queue([](std::string error) { return error; });
    // The work holds its own share of the gate, which is never opened here. Only the cancel from
    // the queue's destruction can end its loop.
    queue.submit("copy", [gate, &ended](TransferProgress& progress) {
      while (!gate->open && !progress.cancelled()) std::this_thread::sleep_for(1ms);
      ended = true;
      return std::string("late");
    });
    for (int i = 0; i < 1000 && queue.entries().front().state != Queue::State::Running; ++i)
      std::this_thread::sleep_for(1ms);
  }
  for (int i = 0; i < 2000 && !ended; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace vemo::fileops

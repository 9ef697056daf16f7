#include "platform/background/slot.hpp"

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace vemo::background {
namespace {

// Waits (without a time limit of its own: ctest's time-out catches a hang) until the worker
// has stored its result.
template <class T>
T wait_for(Slot<T>& slot) {
  for (;;) {
    if (auto result = slot.take()) return *result;
    std::this_thread::yield();
  }
}

TEST(Slot, CyclesEmptyPendingFinishedEmpty) {
  Slot<std::string> slot;
  std::promise<void> release;
  auto released = release.get_future().share();
  EXPECT_FALSE(slot.take());
  ASSERT_TRUE(slot.start([released, input = std::string("copied input")] {
    released.wait();
    return input + " done";
  }));
  EXPECT_TRUE(slot.is_pending());
  EXPECT_FALSE(slot.start([] { return std::string("second"); }));  // one at a time
  EXPECT_FALSE(slot.take());
  release.set_value();
  EXPECT_EQ(wait_for(slot), "copied input done");
  EXPECT_FALSE(slot.is_busy());
  EXPECT_FALSE(slot.take());  // taken once
  ASSERT_TRUE(slot.start([] { return std::string("again"); }));
  EXPECT_EQ(wait_for(slot), "again");
}

TEST(Slot, DroppedWhileTheWorkerRuns) {
  std::promise<void> release;
  std::promise<void> finished;
  {
    Slot<int> slot;
    slot.start([released = release.get_future().share(), &finished] {
      released.wait();
      finished.set_value();
      return 1;
    });
  }
  release.set_value();
  finished.get_future().wait();  // the worker completes against its own copy of the state
}

}  // namespace
}  // namespace vemo::background

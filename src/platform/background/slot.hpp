#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace vemo::background {

// The result of one kind of background request, shared between the interface thread and a
// detached worker:
//
//   state      start(work)              worker stores           take()
//   empty      → pending, worker runs   —                       nothing
//   pending    refused (false)          → finished              nothing
//   finished   refused (false)          —                       result, → empty
//
// The worker owns copies of its inputs and a handle to the shared state, so a Slot may be
// dropped while its worker still runs: the late result is discarded with the state.
template <class T>
class Slot {
 public:
  Slot() : m_state(std::make_shared<State>()) {}

  // Runs `work` (returning T) on a detached thread unless a request of this kind is pending
  // or its result has not been taken yet; answers whether it started.
  template <class Work>
  bool start(Work work) {
    {
      std::lock_guard lock(m_state->mutex);
      if (m_state->phase != Phase::Empty) return false;
      m_state->phase = Phase::Pending;
    }
    std::thread([state = m_state, work = std::move(work)]() mutable {
      T result = work();
      std::lock_guard lock(state->mutex);
      state->result = std::move(result);
      state->phase = Phase::Finished;
    }).detach();
    return true;
  }

  bool is_pending() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->phase == Phase::Pending;
  }

  bool is_busy() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->phase != Phase::Empty;
  }

  // The finished result, once; nothing while empty or pending.
  std::optional<T> take() {
    std::lock_guard lock(m_state->mutex);
    if (m_state->phase != Phase::Finished) return std::nullopt;
    m_state->phase = Phase::Empty;
    return std::exchange(m_state->result, std::nullopt);
  }

 private:
  enum class Phase { Empty, Pending, Finished };
  struct State {
    std::mutex mutex;
    Phase phase = Phase::Empty;
    std::optional<T> result;
  };
  std::shared_ptr<State> m_state;
};

}  // namespace vemo::background

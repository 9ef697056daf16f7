#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fileops/transfer_progress.hpp"

namespace vemo::fileops {

// Long file operations, run one after another on a worker thread in the order they were
// started, each with its own progress and Cancel. The interface thread submits work, reads
// the queue's state to show it, cancels, and takes the results of finished work to apply them:
//
//   submit(kind, work)  → queued → running (on the worker) → finished → take_finished()
//
// Cancelling a queued operation does not drop it: it still runs, sees its progress cancelled
// at once and returns what it did (nothing), so that every submitted operation has exactly
// one result. The worker thread owns only the work and a handle to the shared state, so the
// queue may be destroyed while an operation runs; its late result is discarded. `Result` is
// whatever the submitter needs to apply the outcome.
template <class Result>
class OperationQueue {
 public:
  using Clock = std::chrono::steady_clock;
  using Work = std::function<Result(TransferProgress&)>;

  enum class State { Queued, Running };

  struct Entry {
    std::uint64_t id = 0;
    std::string kind;
    State state = State::Queued;
    bool cancelled = false;
    TransferProgress::Snapshot progress;
    std::optional<Clock::time_point> started;  // when the worker took it up
  };

  // `failed` makes the result of work that threw, from the exception's text, so that every
  // operation still has one. `wake` runs on the worker after each result is stored (to wake
  // the interface thread).
  explicit OperationQueue(std::function<Result(std::string)> failed, std::function<void()> wake = {})
      : m_state(std::make_shared<Shared>()) {
    m_state->failed = std::move(failed);
    m_state->wake = std::move(wake);
  }
  ~OperationQueue() { cancel_all(); }
  OperationQueue(const OperationQueue&) = delete;
  OperationQueue& operator=(const OperationQueue&) = delete;

  void set_wake(std::function<void()> wake) {
    std::lock_guard lock(m_state->mutex);
    m_state->wake = std::move(wake);
  }

  // Queues `work`; returns its id.
  std::uint64_t submit(std::string kind, Work work) {
    std::lock_guard lock(m_state->mutex);
    auto job = std::make_shared<Job>();
    job->id = ++m_state->last_id;
    job->kind = std::move(kind);
    job->work = std::move(work);
    m_state->queue.push_back(job);
    if (!m_state->worker_alive) {
      m_state->worker_alive = true;
      std::thread([state = m_state] { run(state); }).detach();
    }
    return job->id;
  }

  // The running operation first, then the queued ones in order.
  std::vector<Entry> entries() const {
    std::lock_guard lock(m_state->mutex);
    std::vector<Entry> out;
    out.reserve(m_state->queue.size() + 1);
    if (m_state->running) out.push_back(entry_of(*m_state->running, State::Running));
    for (const auto& job : m_state->queue) out.push_back(entry_of(*job, State::Queued));
    return out;
  }

  // Asks one operation to stop (at its next entry or chunk); false when there is no such
  // operation any more.
  bool cancel(std::uint64_t id) {
    std::lock_guard lock(m_state->mutex);
    if (m_state->running && m_state->running->id == id) {
      if (!m_state->running->progress.cancelled()) m_state->running->progress.cancel();
      return true;
    }
    for (const auto& job : m_state->queue)
      if (job->id == id) {
        if (!job->progress.cancelled()) job->progress.cancel();
        return true;
      }
    return false;
  }

  void cancel_all() {
    std::lock_guard lock(m_state->mutex);
    if (m_state->running && !m_state->running->progress.cancelled()) m_state->running->progress.cancel();
    for (const auto& job : m_state->queue)
      if (!job->progress.cancelled()) job->progress.cancel();
  }

  // The results of finished operations with their ids, in the order they finished; each once.
  std::vector<std::pair<std::uint64_t, Result>> take_finished() {
    std::lock_guard lock(m_state->mutex);
    return std::exchange(m_state->finished, {});
  }

  // Nothing running or queued (results may still wait to be taken).
  bool idle() const {
    std::lock_guard lock(m_state->mutex);
    return !m_state->running && m_state->queue.empty();
  }

  bool has_finished() const {
    std::lock_guard lock(m_state->mutex);
    return !m_state->finished.empty();
  }

  // Waits until nothing runs or is queued, at most `limit`; true when idle.
  bool wait_idle(std::chrono::milliseconds limit) const {
    std::unique_lock lock(m_state->mutex);
    return m_state->changed.wait_for(lock, limit, [&] { return !m_state->running && m_state->queue.empty(); });
  }

 private:
  struct Job {
    std::uint64_t id = 0;
    std::string kind;
    Work work;
    TransferProgress progress;
    std::optional<Clock::time_point> started;
  };
  struct Shared {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::deque<std::shared_ptr<Job>> queue;
    std::shared_ptr<Job> running;
    std::vector<std::pair<std::uint64_t, Result>> finished;
    std::function<Result(std::string)> failed;
    std::function<void()> wake;
    std::uint64_t last_id = 0;
    bool worker_alive = false;
  };

  static Entry entry_of(const Job& job, State state) {
    return Entry{job.id, job.kind, state, job.progress.cancelled(), job.progress.snapshot(), job.started};
  }

  static void run(const std::shared_ptr<Shared>& state) {
    for (;;) {
      std::shared_ptr<Job> job;
      {
        std::lock_guard lock(state->mutex);
        if (state->queue.empty()) {
          state->worker_alive = false;
          state->changed.notify_all();
          return;
        }
        job = state->queue.front();
        state->queue.pop_front();
        job->started = Clock::now();
        state->running = job;
      }
      std::optional<Result> result;
      try {
        result.emplace(job->work(job->progress));
      } catch (const std::exception& e) {
        result.emplace(state->failed(e.what()));
      }
      std::function<void()> wake;
      {
        std::lock_guard lock(state->mutex);
        state->finished.emplace_back(job->id, std::move(*result));
        state->running.reset();
        wake = state->wake;
        state->changed.notify_all();
      }
      job.reset();  // the work's captures go before the interface thread hears of the result
      if (wake) wake();
    }
  }

  std::shared_ptr<Shared> m_state;
};

}  // namespace vemo::fileops

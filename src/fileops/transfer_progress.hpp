#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

namespace vemo::fileops {

// How far a copy or move has come, shared between the worker that does it and the interface
// thread that shows it and may cancel it. Every member may be called from any thread. The
// counters only grow; a snapshot taken while the worker runs may pair a count with a slightly
// older name.
class TransferProgress {
 public:
  struct Snapshot {
    std::uint64_t items_done = 0;
    std::uint64_t items_total = 0;
    std::uint64_t bytes_done = 0;
    std::uint64_t bytes_total = 0;
    std::string current;  // display name of the item being copied; empty before the first
  };

  // `on_change`, when given, runs on the thread that changed the progress, after each change
  // (e.g. to wake the interface thread). It must be quick; it may call cancel(), but only when
  // not cancelled yet: cancel() is a change too and calls it again.
  explicit TransferProgress(std::function<void()> on_change = {});
  TransferProgress(const TransferProgress&) = delete;
  TransferProgress& operator=(const TransferProgress&) = delete;

  // Asks the worker to stop; it stops at its next entry or chunk of bytes. Cannot be undone.
  void cancel();
  bool cancelled() const;

  void add_totals(std::uint64_t bytes, std::uint64_t items);
  void add_bytes(std::uint64_t bytes);
  void add_item() { add_items(1); }
  void add_items(std::uint64_t items);
  void set_current(std::string display_name);

  Snapshot snapshot() const;

 private:
  void changed() const;

  std::function<void()> m_on_change;
  std::atomic<bool> m_cancelled{false};
  std::atomic<std::uint64_t> m_items_done{0};
  std::atomic<std::uint64_t> m_items_total{0};
  std::atomic<std::uint64_t> m_bytes_done{0};
  std::atomic<std::uint64_t> m_bytes_total{0};
  mutable std::mutex m_current_mutex;
  std::string m_current;
};

// Adds to the totals of `progress` what copying `source` (a file, link or folder tree) would
// report: its regular files' bytes and one item per entry, the top one included, links never
// followed. Descriptors stay bounded whatever the depth. Best effort: what cannot be read
// counts as one item without content; stops early, leaving the totals short, once the
// progress is cancelled.
void count_totals(const std::filesystem::path& source, TransferProgress& progress);

}  // namespace vemo::fileops

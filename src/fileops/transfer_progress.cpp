/*
 * Keeps a transfer's progress in atomic counters and a mutex-guarded current name, so a worker can
 * add to it while another thread reads snapshots or cancels. Every change ends by calling
 * changed(), which runs the optional callback on the calling thread. count_totals measures a
 * source tree through a handle on its parent folder and adds the result to the totals.
 */
#include "fileops/transfer_progress.hpp"

#include <utility>

#include "platform/os/file_ops.hpp"
#include "platform/os/tree.hpp"

namespace vemo::fileops {
namespace fs = std::filesystem;

TransferProgress::TransferProgress(std::function<void()> on_change) : m_on_change(std::move(on_change)) {}

void TransferProgress::cancel() {
  m_cancelled.store(true);
  changed();
}

bool TransferProgress::cancelled() const { return m_cancelled.load(); }

void TransferProgress::add_totals(std::uint64_t bytes, std::uint64_t items) {
  m_bytes_total.fetch_add(bytes);
  m_items_total.fetch_add(items);
  changed();
}

void TransferProgress::add_bytes(std::uint64_t bytes) {
  m_bytes_done.fetch_add(bytes);
  changed();
}

void TransferProgress::add_items(std::uint64_t items) {
  m_items_done.fetch_add(items);
  changed();
}

void TransferProgress::set_current(std::string display_name) {
  {
    std::lock_guard lock(m_current_mutex);
    m_current = std::move(display_name);
  }
  changed();
}

TransferProgress::Snapshot TransferProgress::snapshot() const {
  Snapshot snapshot;
  snapshot.items_done = m_items_done.load();
  snapshot.items_total = m_items_total.load();
  snapshot.bytes_done = m_bytes_done.load();
  snapshot.bytes_total = m_bytes_total.load();
  std::lock_guard lock(m_current_mutex);
  snapshot.current = m_current;
  return snapshot;
}

void TransferProgress::changed() const {
  if (m_on_change) m_on_change();
}

void count_totals(const fs::path& source, TransferProgress& progress) {
  const std::string name = source.filename().native();
  // Names a transfer refuses count as nothing.
  if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos) return;
  fs::path parent = source.parent_path();
  // A bare name such as "notes.txt" has an empty parent, so "." makes the handle open the working
  // folder.
  if (parent.empty()) parent = ".";
  auto folder = os::folder_handle(parent.c_str());
  if (!folder) return;
  const os::TreeSize size =
      os::measure_tree_at(folder->get(), name.c_str(), [&progress] { return !progress.cancelled(); });
  progress.add_totals(size.bytes, size.items);
}

}  // namespace vemo::fileops

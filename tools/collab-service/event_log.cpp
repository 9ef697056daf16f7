/*
 * Appends one compact JSON object per line to a log file. `open` must succeed first; until then
 * `write` does nothing. A mutex keeps lines from several threads from interleaving.
 */
#include "event_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace collab_service {

EventLog::~EventLog() {
  if (m_fd >= 0) ::close(m_fd);
}

tl::expected<void, std::string> EventLog::open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return tl::unexpected("cannot open the log " + path + ": " + std::strerror(errno));
  struct stat st {};
  // The check runs on the opened descriptor, so what is checked is what gets written.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    return tl::unexpected("the log " + path + " is not a regular file of ours");
  }
  m_fd = fd;
  return {};
}

void EventLog::write(const nlohmann::json& event) {
  if (m_fd < 0) return;
  // The event is serialized before taking the lock, which keeps the lock held only while writing.
  const std::string line = dump(event) + "\n";
  const std::lock_guard lock(m_mutex);
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(m_fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // On a write error the rest of the line is dropped without notice.
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

std::string dump(const nlohmann::json& value) {
  // Invalid UTF-8 is replaced with U+FFFD instead of throwing.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace collab_service

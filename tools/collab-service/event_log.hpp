#pragma once

#include <mutex>
#include <string>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

namespace collab_service {

// What the service received and answered, one JSON object per line, appended with one write
// each so that a reader never sees half a line. Without a file nothing is written.
class EventLog {
 public:
  EventLog() = default;
  ~EventLog();
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;

  // Appends to `path`, creating it 0600; an existing file must be a regular file of ours.
  tl::expected<void, std::string> open(const std::string& path);
  void write(const nlohmann::json& event);

 private:
  std::mutex m_mutex;
  int m_fd = -1;
};

// Text for the log that survives bytes that are not UTF-8.
std::string dump(const nlohmann::json& value);

}  // namespace collab_service

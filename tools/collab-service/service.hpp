#pragma once

// The service's live state: the scenario's records as they change under control writes and
// share requests. Every public call is safe from any thread.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <tl/expected.hpp>

#include "event_log.hpp"
#include "scenario.hpp"
#include "wire.hpp"

namespace collab_service {

class Service {
 public:
  // `backing_fd` is the mirrored folder, for the sizes of downloaded files.
  Service(int backing_fd, EventLog& log, Scenario scenario);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Replaces everything with a re-read scenario; downloads still running are forgotten.
  void replace(Scenario scenario);

  // Published attribute values and names of a path relative to the root ("" is the root).
  std::optional<std::string> published(const std::string& path, const std::string& name);
  std::vector<std::string> published_names(const std::string& path);

  // A write of a control attribute: 0 when accepted, else the errno it is answered with. Logged.
  int control(const std::string& path, const std::string& name, const std::string& value);

  // A result attribute read (`size_only`: the caller asked for the length). Logged.
  tl::expected<std::string, int> result(const std::string& path, const std::string& name, bool size_only);

  // Records follow their items through renames and go with them.
  void renamed(const std::string& from, const std::string& to);
  void removed(const std::string& path);

  ShareSettings share_settings();
  // What the root's share-control attribute says when the scenario overrides the socket path.
  std::optional<std::string> share_control();
  // Carries out a decoded request and says how the service answers it.
  ShareResponse share(const ShareRequest& request);

 private:
  struct Download {
    std::chrono::steady_clock::time_point due;
    std::string path;
    std::uint64_t generation;
  };

  int apply_control(const std::string& path, const std::string& name, const std::string& value,
                    nlohmann::json& event);
  int apply_history(const std::string& path, const nlohmann::json& request);
  std::optional<int> refusal(const std::string& path, const std::string& name, const std::string& value) const;
  nlohmann::json* record(const std::string& path, const char* name);
  bool pinned_from_above(const std::string& path);
  void set_sync(const std::string& path, const char* word);
  std::uint64_t size_of(const std::string& path) const;
  std::optional<std::string> path_of_record(const Uuid& record_id);
  nlohmann::json actor_for(const nlohmann::json& history, const std::string& version_id) const;
  void run_downloads();
  void complete(const Download& download);

  const int m_backing_fd;
  EventLog& m_log;
  std::mutex m_mutex;
  Scenario m_scenario;
  std::uint64_t m_generation = 0;
  std::vector<Download> m_downloads;
  std::condition_variable m_wake;
  bool m_stopping = false;
  std::thread m_downloader;
};

// Milliseconds since the Unix epoch.
std::uint64_t now_ms();
// A fresh random (version 4) UUID.
Uuid random_uuid();

}  // namespace collab_service

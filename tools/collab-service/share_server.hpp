#pragma once

// The share service's socket: one framed request and one framed answer per connection, or the
// misbehaviour the scenario asks for.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <set>
#include <thread>

#include <tl/expected.hpp>

#include "event_log.hpp"
#include "service.hpp"

namespace collab_service {

class ShareServer {
 public:
  ShareServer(Service& service, EventLog& log) : m_service(service), m_log(log) {}
  ~ShareServer();
  ShareServer(const ShareServer&) = delete;
  ShareServer& operator=(const ShareServer&) = delete;

  // Listens at `path` (a file-system path that must not exist yet, or "\0name" in the abstract
  // namespace), or, when empty, at a socket in a fresh private folder under /tmp.
  tl::expected<void, std::string> start(const std::string& path);
  // Stops accepting, cuts short delayed answers, waits for every connection, removes what
  // start() made.
  void stop();

  const std::string& path() const { return m_path; }

 private:
  void accept_loop();
  void serve(int fd);
  // Waits `delay` unless stop() comes first; false when it did.
  bool wait(std::chrono::milliseconds delay);

  Service& m_service;
  EventLog& m_log;
  std::string m_path;
  std::string m_private_dir;  // made by start(), removed by stop()
  bool m_made_socket_file = false;
  int m_listen_fd = -1;
  int m_wake_pipe[2] = {-1, -1};
  std::thread m_acceptor;
  std::mutex m_mutex;
  std::condition_variable m_stop_cv;
  bool m_stopping = false;
  // Connections being served, each on a detached thread that removes its own descriptor;
  // stop() shuts them down and waits until the set is empty.
  std::set<int> m_connections;
};

}  // namespace collab_service

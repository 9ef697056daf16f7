#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

namespace vemo::control {

// The control socket: JSON requests, one per line, on a Unix stream socket, answered with one
// JSON line each. Only peers running as the same user are served; others are closed unanswered.
// Socket work runs on a thread of its own; requests are applied by the interface thread, which
// takes them with `take_requests` between frames and answers each through its Request.
//
// Replies the server gives by itself, keeping the connection open:
//   a line over max_line_bytes           {"ok": false, "error": "request line too long"}
//   a line that is not a JSON object     {"ok": false, "error": "malformed JSON request"}
//   an object that names a key twice,    {"ok": false, "error": "duplicate key in JSON request"}
//     at any depth
//
// A client that does not read its replies cannot make the server hold them without bound:
// while more than Limits::pause_bytes of its replies wait unwritten, no further lines of it are
// read or handled; when its waiting replies exceed Limits::close_bytes (one reply that large)
// it is disconnected. A client is gone once a write to it fails or it has closed its socket
// entirely: its unread lines are dropped and its requests waiting for the interface thread say
// so through Request::abandoned. A client that only shut down its writing side is still
// answered.
class ControlServer {
 public:
  static constexpr std::size_t max_line_bytes = std::size_t{1} << 20;

  struct Limits {
    std::size_t pause_bytes = std::size_t{4} << 20;
    std::size_t close_bytes = std::size_t{64} << 20;
  };

  class Connection;

  // One request waiting for the interface thread. Answer it exactly once (a request dropped
  // unanswered is answered with an error).
  class Request {
   public:
    Request(nlohmann::json body, std::shared_ptr<Connection> connection);
    Request(Request&&) noexcept;
    Request& operator=(Request&&) noexcept;
    ~Request();

    const nlohmann::json& body() const { return m_body; }
    // True once the client has gone: nobody will read the reply, so the request should not run.
    bool abandoned() const;
    void reply(nlohmann::json reply);

   private:
    nlohmann::json m_body;
    std::shared_ptr<Connection> m_connection;
  };

  // Creates the socket at `path` (replacing a stale socket left there, never another kind of
  // file) and starts serving. `wake` is called from the socket thread whenever requests are
  // waiting, so that an idle interface thread can wake up.
  static tl::expected<std::unique_ptr<ControlServer>, std::string> start(const std::filesystem::path& path,
                                                                        std::function<void()> wake);
  static tl::expected<std::unique_ptr<ControlServer>, std::string> start(const std::filesystem::path& path,
                                                                        std::function<void()> wake, Limits limits);
  ~ControlServer();

  const std::filesystem::path& path() const { return m_path; }
  std::vector<Request> take_requests();
  bool has_requests() const;

  struct Impl;

 private:
  explicit ControlServer(std::unique_ptr<Impl> impl, std::filesystem::path path);
  std::unique_ptr<Impl> m_impl;
  std::filesystem::path m_path;
};

// Where the socket goes: VEMO_FILES_CONTROL_SOCKET when set, else
// $XDG_RUNTIME_DIR/vemo-files/<pid>.sock (the folder made with mode 0700), else the same
// under /tmp/vemo-files-<uid>. In those folders the sockets that killed Files processes left
// behind (their process gone, nobody listening) are removed on the way.
tl::expected<std::filesystem::path, std::string> default_socket_path();

// Sends one request line and waits for its reply line (for files-ctl and tests).
enum class ClientError { Unreachable, Failed };
struct ClientFailure {
  ClientError kind;
  std::string text;
};
tl::expected<std::string, ClientFailure> send_request(const std::filesystem::path& socket, const std::string& line);

}  // namespace vemo::control

#include "platform/actions/control_server.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <csignal>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <thread>

#include <asio.hpp>
#include <spdlog/spdlog.h>

#include "platform/os/os_error.hpp"
#include "platform/strict_json/decode.hpp"
#include "platform/strict_json/document.hpp"

namespace vemo::control {

using stream = asio::local::stream_protocol;
using nlohmann::json;

namespace {
json error_reply(const std::string& text) { return json{{"ok", false}, {"error", text}}; }
}  // namespace

struct ControlServer::Impl {
  asio::io_context io;
  stream::acceptor acceptor{io};
  std::thread thread;
  mutable std::mutex mutex;
  std::vector<Request> pending;
  std::function<void()> wake;
  Limits limits;
  // Requests are answered on the interface thread, which also destroys the server; a request
  // answered after that must not reach the gone socket thread.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);

  void accept();
  void enqueue(Request request) {
    {
      std::lock_guard lock(mutex);
      pending.push_back(std::move(request));
    }
    if (wake) wake();
  }
};

// One client. Lines are handled one at a time: the next line is looked at only after the
// reply to the previous one was queued, so replies come in request order. Everything but
// `answer` and `gone` runs on the socket thread.
class ControlServer::Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(Impl& impl, stream::socket socket) : m_impl(impl), m_socket(std::move(socket)), m_alive(impl.alive) {}

  void start() { process(); }

  bool gone() const { return m_gone.load(std::memory_order_acquire); }

  // Called on the interface thread.
  void answer(json reply) {
    if (!*m_alive || gone()) return;
    asio::post(m_impl.io, [self = shared_from_this(), reply = std::move(reply)]() mutable {
      if (self->gone()) return;
      self->send(reply);
      self->m_waiting = false;
      self->process();
    });
  }

 private:
  bool paused() const { return m_outbox_bytes > m_impl.limits.pause_bytes; }

  // Handles every complete line in the buffer, then reads more.
  void process() {
    while (!m_waiting && !gone() && !paused()) {
      const std::size_t newline = m_buffer.find('\n');
      if (newline == std::string::npos) break;
      std::string line = m_buffer.substr(0, newline);
      m_buffer.erase(0, newline + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.find_first_not_of(" \t") == std::string::npos) continue;
      auto body = parse_request(line);
      if (!body) {
        send(error_reply(body.error()));
        continue;
      }
      m_waiting = true;
      m_impl.enqueue(Request(std::move(*body), shared_from_this()));
      watch_for_hang_up();
    }
    if (!m_waiting && !m_reading && !m_read_ended && !gone() && !paused()) read_more();
  }

  static tl::expected<json, std::string> parse_request(std::string_view line) {
    // Not kept between lines: a long line of tiny values would leave its tokens allocated.
    strict_json::Document document;
    if (!document.parse(line) || document.root().kind() != strict_json::TokenKind::BeginObject)
      return tl::unexpected(std::string("malformed JSON request"));
    // The document holds every member as written; the only way a parsed value fails to become
    // a tree is an object naming the same key twice.
    json body;
    if (!strict_json::decode(document.root(), body)) return tl::unexpected(std::string("duplicate key in JSON request"));
    return body;
  }

  void read_more() {
    m_reading = true;
    m_socket.async_read_some(asio::buffer(m_chunk), [self = shared_from_this()](std::error_code error, std::size_t n) {
      self->m_reading = false;
      if (self->gone()) return;
      if (error == asio::error::eof) {
        // The client may only have shut down its writing side and still wait for replies; a
        // client that closed its socket entirely reads nothing any more.
        self->m_read_ended = true;
        if (self->peer_closed()) self->disconnect();
        return;
      }
      if (error) {
        self->disconnect();
        return;
      }
      self->take(std::string_view(self->m_chunk.data(), n));
      self->process();
    });
  }

  // Nothing is read while a request waits for the interface thread, so a hang-up would go
  // unnoticed until its reply is written. A hang-up or a socket error ends this wait, a
  // half-close does not. The wait does not keep the connection alive by itself.
  void watch_for_hang_up() {
    if (m_watching) return;
    m_watching = true;
    m_socket.async_wait(stream::socket::wait_error, [weak = weak_from_this()](std::error_code error) {
      const auto self = weak.lock();
      if (!self || self->gone()) return;
      self->m_watching = false;
      if (!error && self->peer_closed()) self->disconnect();
    });
  }

  // True when both directions of the socket are shut: the peer closed it rather than only
  // shutting down its writing side (a Unix socket then reports a hang-up).
  bool peer_closed() {
    pollfd fd{m_socket.native_handle(), POLLOUT, 0};
    return ::poll(&fd, 1, 0) == 1 && (fd.revents & (POLLHUP | POLLERR)) != 0;
  }

  void take(std::string_view data) {
    if (m_discarding) {
      const std::size_t newline = data.find('\n');
      if (newline == std::string_view::npos) return;
      m_discarding = false;
      data.remove_prefix(newline + 1);
    }
    m_buffer.append(data);
    // A line that has grown past the limit without ending is refused and skipped up to its
    // newline; the buffer never holds more than one limit's worth.
    const std::size_t newline = m_buffer.find('\n');
    const std::size_t line_length = newline == std::string::npos ? m_buffer.size() : newline;
    if (line_length > max_line_bytes) {
      send(error_reply("request line too long"));
      if (newline == std::string::npos) {
        m_buffer.clear();
        m_discarding = true;
      } else {
        m_buffer.erase(0, newline + 1);
      }
    }
  }

  void send(const json& reply) {
    if (gone()) return;
    m_outbox.push_back(reply.dump(-1, ' ', false, json::error_handler_t::replace) + "\n");
    m_outbox_bytes += m_outbox.back().size();
    if (m_outbox_bytes > m_impl.limits.close_bytes) {
      spdlog::warn("control socket: disconnected a client with {} bytes of replies unread", m_outbox_bytes);
      disconnect();
      return;
    }
    if (m_outbox.size() == 1) write_next();
  }

  void write_next() {
    asio::async_write(m_socket, asio::buffer(m_outbox.front()), [self = shared_from_this()](std::error_code error, std::size_t) {
      if (self->gone()) return;
      if (error) {
        self->disconnect();  // EPIPE, ECONNRESET: nobody reads any more
        return;
      }
      const bool was_paused = self->paused();
      self->m_outbox_bytes -= self->m_outbox.front().size();
      self->m_outbox.pop_front();
      if (!self->m_outbox.empty()) self->write_next();
      if (was_paused && !self->paused()) self->process();
    });
  }

  // Ends the connection for good and frees what it held. Handlers still pending see `gone`
  // and stop; a request waiting for the interface thread reports itself abandoned.
  void disconnect() {
    if (gone()) return;
    m_gone.store(true, std::memory_order_release);
    std::error_code ignored;
    m_socket.close(ignored);  // first: a pending write still points into the outbox
    m_outbox = {};
    m_outbox_bytes = 0;
    m_buffer = {};
  }

  Impl& m_impl;
  stream::socket m_socket;
  std::shared_ptr<bool> m_alive;
  std::atomic<bool> m_gone{false};
  std::array<char, 65536> m_chunk{};
  std::string m_buffer;
  std::deque<std::string> m_outbox;
  std::size_t m_outbox_bytes = 0;
  bool m_discarding = false;
  bool m_waiting = false;
  bool m_reading = false;
  bool m_read_ended = false;
  bool m_watching = false;
};

void ControlServer::Impl::accept() {
  acceptor.async_accept([this](std::error_code error, stream::socket socket) {
    if (error) {
      if (error != asio::error::operation_aborted) accept();
      return;
    }
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(socket.native_handle(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid()) {
      spdlog::warn("control socket: refused a peer of another user");
      socket.close();
    } else {
      std::make_shared<Connection>(*this, std::move(socket))->start();
    }
    accept();
  });
}

ControlServer::Request::Request(json body, std::shared_ptr<Connection> connection)
    : m_body(std::move(body)), m_connection(std::move(connection)) {}
ControlServer::Request::Request(Request&&) noexcept = default;
ControlServer::Request& ControlServer::Request::operator=(Request&& other) noexcept {
  if (this != &other) {
    if (m_connection) m_connection->answer(error_reply("request was not handled"));
    m_body = std::move(other.m_body);
    m_connection = std::move(other.m_connection);
  }
  return *this;
}
ControlServer::Request::~Request() {
  if (m_connection) m_connection->answer(error_reply("request was not handled"));
}

bool ControlServer::Request::abandoned() const { return m_connection && m_connection->gone(); }

void ControlServer::Request::reply(json reply) {
  if (!m_connection) return;
  m_connection->answer(std::move(reply));
  m_connection.reset();
}

tl::expected<std::unique_ptr<ControlServer>, std::string> ControlServer::start(const std::filesystem::path& path,
                                                                              std::function<void()> wake) {
  return start(path, std::move(wake), Limits{});
}

tl::expected<std::unique_ptr<ControlServer>, std::string> ControlServer::start(const std::filesystem::path& path,
                                                                              std::function<void()> wake,
                                                                              Limits limits) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) return tl::unexpected("control socket path is taken: " + path.native());
    ::unlink(path.c_str());
  }
  auto impl = std::make_unique<Impl>();
  impl->wake = std::move(wake);
  impl->limits = limits;
  std::error_code error;
  impl->acceptor.open(stream(), error);
  if (!error) impl->acceptor.bind(stream::endpoint(path.native()), error);
  if (!error) ::chmod(path.c_str(), 0600);
  if (!error) impl->acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error) return tl::unexpected("control socket " + path.native() + ": " + error.message());
  impl->accept();
  Impl* raw = impl.get();
  impl->thread = std::thread([raw] { raw->io.run(); });
  return std::unique_ptr<ControlServer>(new ControlServer(std::move(impl), path));
}

ControlServer::ControlServer(std::unique_ptr<Impl> impl, std::filesystem::path path)
    : m_impl(std::move(impl)), m_path(std::move(path)) {}

ControlServer::~ControlServer() {
  *m_impl->alive = false;
  {
    std::lock_guard lock(m_impl->mutex);
    m_impl->pending.clear();  // their error answers are dropped: nobody serves them any more
  }
  m_impl->io.stop();
  m_impl->thread.join();
  ::unlink(m_path.c_str());
}

std::vector<ControlServer::Request> ControlServer::take_requests() {
  std::lock_guard lock(m_impl->mutex);
  return std::exchange(m_impl->pending, {});
}

bool ControlServer::has_requests() const {
  std::lock_guard lock(m_impl->mutex);
  return !m_impl->pending.empty();
}

namespace {

// Whether nothing listens on the socket at `path` any more: a connection is refused.
bool nobody_listens(const std::filesystem::path& path) {
  sockaddr_un address{};
  if (path.native().size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::copy(path.native().begin(), path.native().end(), address.sun_path);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool refused =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno == ECONNREFUSED;
  ::close(fd);
  return refused;
}

// The sockets that Files processes killed before they could remove them leave in the folder:
// "PID.sock" of a process that no longer runs here and on which nobody listens. (The second
// check keeps the socket of a Files in another PID namespace that shares the folder.)
void remove_stale_sockets(const std::filesystem::path& folder) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::filesystem::path& path = it->path();
    const std::string name = path.filename().native();
    if (!name.ends_with(".sock")) continue;
    const std::string_view digits(name.data(), name.size() - 5);
    pid_t pid = 0;
    const auto [rest, parsed] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (parsed != std::errc() || rest != digits.data() + digits.size() || pid <= 0 || pid == ::getpid()) continue;
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) continue;
    if (nobody_listens(path)) ::unlink(path.c_str());
  }
}

}  // namespace

tl::expected<std::filesystem::path, std::string> default_socket_path() {
  if (const char* explicit_path = std::getenv("VEMO_FILES_CONTROL_SOCKET"); explicit_path && *explicit_path)
    return std::filesystem::path(explicit_path);
  std::filesystem::path folder;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
    folder = std::filesystem::path(runtime) / "vemo-files";
  else
    folder = "/tmp/vemo-files-" + std::to_string(::geteuid());
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return tl::unexpected("cannot create " + folder.native() + ": " + os::os_error_text(errno));
  struct stat st {};
  // The folder must be ours and private: another user could otherwise watch or replace it.
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
    return tl::unexpected(folder.native() + " is not a private folder of this user");
  remove_stale_sockets(folder);
  return folder / (std::to_string(::getpid()) + ".sock");
}

tl::expected<std::string, ClientFailure> send_request(const std::filesystem::path& socket_path, const std::string& line) {
  asio::io_context io;
  stream::socket socket(io);
  std::error_code error;
  socket.connect(stream::endpoint(socket_path.native()), error);
  if (error) return tl::unexpected(ClientFailure{ClientError::Unreachable, socket_path.native() + ": " + error.message()});
  std::string request = line;
  if (request.empty() || request.back() != '\n') request.push_back('\n');
  asio::write(socket, asio::buffer(request), error);
  std::string reply;
  if (!error) asio::read_until(socket, asio::dynamic_buffer(reply), '\n', error);
  const std::size_t newline = reply.find('\n');
  if (newline == std::string::npos)
    return tl::unexpected(ClientFailure{ClientError::Failed, "no reply: " + (error ? error.message() : "connection closed")});
  reply.resize(newline);
  return reply;
}

}  // namespace vemo::control

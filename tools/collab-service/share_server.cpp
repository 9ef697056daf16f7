/*
 * Serves the share socket: a Unix stream socket where each connection carries one framed request
 * (a 4-byte big-endian length, then the body) and gets at most one framed answer. start binds and
 * listens, then starts an acceptor thread that gives each connection its own detached thread
 * running serve, registered in m_connections so that stop can cut it off and wait for it. serve
 * takes the share settings once and either passes the decoded request to Service::share or bends
 * the answer as the behaviour says, logging one share event per connection. stop wakes the
 * acceptor through a pipe and waiting handlers through m_stop_cv.
 */
#include "share_server.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace collab_service {
namespace {

using nlohmann::json;

// Reads errno when called, so it must run straight after the failing call.
std::string errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

// MSG_NOSIGNAL makes a departed peer give EPIPE instead of SIGPIPE; EINTR retries, any other error
// or a zero-byte send gives false.
bool write_all(int fd, const std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::send(fd, data + done, size - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads exactly `size` bytes; false at an error or the end of the stream.
bool read_all(int fd, std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::recv(fd, data + done, size - done, 0);
    if (n < 0 && errno == EINTR) continue;
    // A timeout from SO_RCVTIMEO or a shutdown from stop also ends here as false.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Big-endian: a length of 258 gives bytes 00 00 01 02.
Bytes frame_header(std::uint32_t length) {
  return {static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
          static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
}

Bytes frame(const Bytes& body) {
  Bytes out = frame_header(static_cast<std::uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// An answer of a kind that does not answer `request`.
ShareResponse wrong_answer(const ShareRequest& request) {
  // A revoke request gets a link answer and a create request a revoke answer with a default id.
  if (std::holds_alternative<RevokeGrant>(request.body)) return LinkCreated{"https://share.vemo.example/l/unasked"};
  return Revoked{Uuid{}, false};
}

const char* behaviour_name(ShareBehaviour behaviour) {
  switch (behaviour) {
    case ShareBehaviour::Normal: return "normal";
    case ShareBehaviour::Refuse: return "refuse";
    case ShareBehaviour::Slow: return "slow";
    case ShareBehaviour::WrongVariant: return "wrong_variant";
    case ShareBehaviour::ZeroLength: return "zero_length";
    case ShareBehaviour::OversizedLength: return "oversized_length";
    case ShareBehaviour::Truncated: return "truncated";
    case ShareBehaviour::TrailingBytes: return "trailing_bytes";
    case ShareBehaviour::Silent: return "silent";
    case ShareBehaviour::Hang: return "hang";
  }
  return "?";
}

// mkdtemp creates the folder with mode 0700; lstat then checks it is a real folder, owned by our
// effective user, with exactly that mode, else it is removed and an error returned.
tl::expected<std::string, std::string> make_private_dir() {
  std::string pattern = "/tmp/vemo-collab-service-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return tl::unexpected(errno_text("mkdtemp " + pattern));
  struct stat st {};
  if (::lstat(pattern.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & 07777) != 0700) {
    ::rmdir(pattern.c_str());
    return tl::unexpected(pattern + " is not a private folder of ours");
  }
  return pattern;
}

}  // namespace

ShareServer::~ShareServer() { stop(); }

tl::expected<void, std::string> ShareServer::start(const std::string& path) {
  // No path given: the socket goes in a new private folder, which stop removes again.
  if (path.empty()) {
    auto dir = make_private_dir();
    if (!dir) return tl::unexpected(dir.error());
    m_private_dir = *dir;
    m_path = *dir + "/share.sock";
  } else {
    m_path = path;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (m_path.size() >= sizeof(address.sun_path)) return tl::unexpected("the socket path " + m_path + " is too long");
  std::memcpy(address.sun_path, m_path.data(), m_path.size());
  // The length counts the trailing NUL for a file path; a leading NUL is a Linux abstract address,
  // counted without one.
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + m_path.size() + (m_path[0] == '\0' ? 0 : 1));

  m_listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_listen_fd < 0) return tl::unexpected(errno_text("socket"));
  // bind() never replaces an existing file: a path that is taken is an error to report.
  // Only our own user may connect, wherever the socket lies.
  const mode_t previous = ::umask(077);
  const int bound = ::bind(m_listen_fd, reinterpret_cast<const sockaddr*>(&address), length);
  // errno is kept across the umask restore so that the bind error is the one reported.
  const int bind_error = errno;
  ::umask(previous);
  errno = bind_error;
  if (bound != 0) return tl::unexpected(errno_text("bind " + m_path));
  // An abstract address leaves no file, so stop unlinks only a file that bind made.
  m_made_socket_file = m_path[0] != '\0';
  if (::listen(m_listen_fd, 16) != 0) return tl::unexpected(errno_text("listen " + m_path));
  if (::pipe2(m_wake_pipe, O_CLOEXEC) != 0) return tl::unexpected(errno_text("pipe"));
  m_acceptor = std::thread([this] { accept_loop(); });
  return {};
}

// Only the first call goes on, so the destructor's call after an explicit stop does nothing; the
// pipe byte wakes the acceptor's poll and the notify wakes handlers sleeping in wait.
void ShareServer::stop() {
  {
    const std::lock_guard lock(m_mutex);
    if (m_stopping) return;
    m_stopping = true;
  }
  m_stop_cv.notify_all();
  if (m_wake_pipe[1] >= 0) (void)!::write(m_wake_pipe[1], "x", 1);
  if (m_acceptor.joinable()) m_acceptor.join();
  {
    std::unique_lock lock(m_mutex);
    // A client that holds its connection open without sending makes the read fail at once.
    for (const int fd : m_connections) ::shutdown(fd, SHUT_RDWR);
    // Waits until every handler's finish has erased its fd, so no handler runs once stop returns.
    m_stop_cv.wait(lock, [this] { return m_connections.empty(); });
  }
  for (int* fd : {&m_listen_fd, &m_wake_pipe[0], &m_wake_pipe[1]}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  if (m_made_socket_file) ::unlink(m_path.c_str());
  if (!m_private_dir.empty()) ::rmdir(m_private_dir.c_str());
}

void ShareServer::accept_loop() {
  for (;;) {
    pollfd fds[2] = {{m_listen_fd, POLLIN, 0}, {m_wake_pipe[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Any event on the pipe ends the loop, even with a connection pending.
    if (fds[1].revents != 0) return;
    const int fd = ::accept4(m_listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    // A failed accept is skipped and polling resumes.
    if (fd < 0) continue;
    // A client that stops sending half-way does not hold its thread for ever.
    const timeval patience{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    // Registering under the lock with m_stopping checked there means stop either sees the fd in
    // m_connections or the acceptor closes it itself.
    const std::lock_guard lock(m_mutex);
    if (m_stopping) {
      ::close(fd);
      return;
    }
    m_connections.insert(fd);
    std::thread([this, fd] { serve(fd); }).detach();
  }
}

// True when the whole delay passed, false as soon as stop has been called.
bool ShareServer::wait(std::chrono::milliseconds delay) {
  std::unique_lock lock(m_mutex);
  return !m_stop_cv.wait_for(lock, delay, [this] { return m_stopping; });
}

void ShareServer::serve(int fd) {
  // One snapshot per connection, so a replaced scenario does not change a connection already being
  // served.
  const ShareSettings settings = m_service.share_settings();
  json event{{"event", "share"}, {"behaviour", behaviour_name(settings.behaviour)}};
  // Every path through serve ends in exactly one call; the fd is closed and erased under the lock
  // before stop is notified.
  const auto finish = [&](const char* outcome) {
    event["outcome"] = outcome;
    m_log.write(event);
    const std::lock_guard lock(m_mutex);
    ::close(fd);
    m_connections.erase(fd);
    m_stop_cv.notify_all();
  };

  std::uint8_t header[4];
  if (!read_all(fd, header, 4)) return finish("no request");
  const std::uint32_t length = (std::uint32_t{header[0]} << 24) | (std::uint32_t{header[1]} << 16) |
                               (std::uint32_t{header[2]} << 8) | std::uint32_t{header[3]};
  event["length"] = length;
  // A zero or oversized length is refused before any body buffer is allocated.
  if (length == 0 || length > max_frame_body) return finish("bad length");
  Bytes body(length);
  if (!read_all(fd, body.data(), body.size())) return finish("truncated request");
  const auto request = decode_request(body);
  if (!request) {
    event["error"] = request.error();
    return finish("undecodable request");
  }
  event["request"] = to_json(*request);

  if (settings.behaviour == ShareBehaviour::Hang) {
    // Logged at once, so that a test sees the request arrive while its client still waits.
    m_log.write({{"event", "share_waiting"}, {"request", event["request"]}});
    // Wakes each hour and waits again until stop.
    while (wait(std::chrono::hours(1))) {
    }
    return finish("stopped while waiting");
  }
  // The default answer: Refuse sends it, and Truncated and TrailingBytes encode it too, because
  // only Normal, Slow and WrongVariant replace it; none of those others calls Service::share, so
  // no grant is made.
  ShareResponse response = Refused{settings.code};
  switch (settings.behaviour) {
    case ShareBehaviour::Slow:
      if (!wait(settings.delay)) return finish("stopped while waiting");
      response = m_service.share(*request);
      break;
    case ShareBehaviour::Normal:
      response = m_service.share(*request);
      break;
    case ShareBehaviour::WrongVariant:
      response = wrong_answer(*request);
      break;
    default:
      break;
  }
  Bytes out;
  switch (settings.behaviour) {
    case ShareBehaviour::Silent:
      return finish("closed without answering");
    case ShareBehaviour::ZeroLength:
      out = frame_header(0);
      break;
    case ShareBehaviour::OversizedLength:
      out = frame_header(max_frame_body + 1);
      break;
    case ShareBehaviour::Truncated: {
      out = frame(encode_response(response));
      // The header keeps the full length but only half the body is sent: a 10-byte body sends 4 +
      // 5 = 9 bytes.
      out.resize(4 + (out.size() - 4) / 2);
      break;
    }
    case ShareBehaviour::TrailingBytes: {
      Bytes body_out = encode_response(response);
      // Two zero bytes after the response, counted in the header's length.
      body_out.push_back(0);
      body_out.push_back(0);
      out = frame(body_out);
      break;
    }
    default:
      out = frame(encode_response(response));
      event["response"] = to_json(response);
      break;
  }
  // Truncated and trailing answers log the response they carry; the header-only answers carry
  // none.
  if (!event.contains("response") && settings.behaviour != ShareBehaviour::ZeroLength &&
      settings.behaviour != ShareBehaviour::OversizedLength)
    event["response"] = to_json(response);
  // A failed send is logged as undelivered; the connection is closed either way.
  if (!write_all(fd, out.data(), out.size())) return finish("answer not delivered");
  finish("answered");
}

}  // namespace collab_service

/*
 * Drives one Unix stream connection for tests: the constructor connects at once and records the
 * result for connected(), write sends whole strings, and read_line returns newline-ended lines
 * from a buffer that keeps any bytes past the first newline for later calls.
 */
#include "support/line_client.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <gtest/gtest.h>

namespace vemo::testing {

LineClient::LineClient(const std::filesystem::path& path) {
  m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The size limit truncates long paths, leaving the zeroed last byte as terminator.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  // If socket failed, connect on -1 fails too and connected() reports false.
  m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

LineClient::~LineClient() { hang_up(); }

void LineClient::write(const std::string& data) {
  for (std::size_t done = 0; done < data.size();) {
    // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE.
    const ssize_t n = ::send(m_fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    // On failure the assertion returns from write, ending the loop.
    ASSERT_GT(n, 0) << std::strerror(errno);
    done += static_cast<std::size_t>(n);
  }
}

std::optional<std::string> LineClient::read_line() {
  for (;;) {
    if (const auto nl = m_buffer.find('\n'); nl != std::string::npos) {
      std::string line = m_buffer.substr(0, nl);
      m_buffer.erase(0, nl + 1);
      return line;
    }
    char chunk[65536];
    const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
    // End of stream and errors both give nothing; an unterminated tail is never returned.
    if (n <= 0) return std::nullopt;
    m_buffer.append(chunk, static_cast<std::size_t>(n));
  }
}

void LineClient::hang_up() {
  // Sets -1 after closing, so the destructor's second call does nothing.
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

// The peer sees end of stream while replies stay readable.
void LineClient::shut_down_writing() { ::shutdown(m_fd, SHUT_WR); }

}  // namespace vemo::testing

#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/file_ops.hpp"

namespace vemo::testing {

// A message body with its four-byte length before it, as the share service frames it.
inline std::string frame(const std::string& body) {
  const auto n = static_cast<std::uint32_t>(body.size());
  return std::string{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                     static_cast<char>(n)} +
         body;
}

// A share service at a socket in a test folder that answers each connection with the next
// of `replies` after reading the request frame, and remembers how many requests came.
class ShareServiceStub {
 public:
  ShareServiceStub(const std::filesystem::path& path, std::vector<std::string> replies) : path(path) {
    m_socket = os::Fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    EXPECT_EQ(::bind(m_socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(m_socket.get(), 4), 0);
    m_thread = std::thread([this, replies = std::move(replies)] {
      for (const auto& reply : replies) {
        os::Fd client(::accept4(m_socket.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!client.valid()) return;
        char header[4];
        if (::recv(client.get(), header, 4, MSG_WAITALL) != 4) return;
        const std::uint32_t n = (std::uint32_t(std::uint8_t(header[0])) << 24) | (std::uint8_t(header[1]) << 16) |
                                (std::uint8_t(header[2]) << 8) | std::uint8_t(header[3]);
        std::string body(n, '\0');
        if (::recv(client.get(), body.data(), n, MSG_WAITALL) != static_cast<ssize_t>(n)) return;
        requests.push_back(body);
        (void)!::send(client.get(), reply.data(), reply.size(), MSG_NOSIGNAL);
      }
    });
  }
  ~ShareServiceStub() {
    ::shutdown(m_socket.get(), SHUT_RDWR);
    if (m_thread.joinable()) m_thread.join();
  }
  void join() { m_thread.join(); }

  std::filesystem::path path;
  std::vector<std::string> requests;

 private:
  os::Fd m_socket;
  std::thread m_thread;
};

}  // namespace vemo::testing

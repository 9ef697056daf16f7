#include "sharing/share_client.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/os/file_ops.hpp"
#include "support/test_dir.hpp"

namespace vemo::sharing {
namespace {

std::string frame(const std::string& body) {
  const auto n = static_cast<std::uint32_t>(body.size());
  return std::string{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                     static_cast<char>(n)} +
         body;
}

// A share service at a socket in a test folder that answers each connection with the next
// of `replies` after reading the request frame, and remembers how many requests came.
class Service {
 public:
  Service(const std::filesystem::path& path, std::vector<std::string> replies) : path(path) {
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
  ~Service() {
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

Uuid record_id() { return Uuid::parse("00112233-4455-6677-8899-aabbccddeeff").value(); }

TEST(ShareClient, AnswersBecomeResultsOrMessages) {
  vemo::testing::TestDir dir;
  const std::string link = "https://share.example/l/1";
  Service service(dir / "share.sock",
                  {frame(std::string("\x02\x03", 2) + static_cast<char>(link.size()) + link),
                   frame(std::string("\x02\x02\x07", 3)),
                   frame(std::string("\x02\x03\x01x", 4))});
  EXPECT_EQ(share_link(service.path, record_id(), 5).value(), link);
  EXPECT_EQ(share_link(service.path, record_id(), 5).error(), "Share service refused the request (7)");
  EXPECT_EQ(revoke_grant(service.path, record_id()).error(), "Share service returned the wrong response");
  service.join();
  ASSERT_EQ(service.requests.size(), 3u);
  // The one-time link: View, now + a day, one use.
  const std::string expiry = "\x85\xb8\x99\x29";  // 86 400 005 as a varint
  EXPECT_EQ(service.requests[0], std::string("\x02\x01\x10", 3) + std::string(reinterpret_cast<const char*>(record_id().bytes.data()), 16) +
                                     std::string("\x00", 1) + expiry + std::string("\x01\x01", 2));
}

TEST(ShareClient, RefusedOptionsAndAMissingServiceSendNothing) {
  vemo::testing::TestDir dir;
  ShareOptions never = one_time_link_options();
  never.expiry = ShareExpiry::Never;
  EXPECT_EQ(share_with_options(dir / "share.sock", record_id(), never).error(), "Share links require an expiry");
  EXPECT_EQ(share_with_person(dir / "share.sock", record_id(), {}, {}).error(),
            "Those sharing options cannot be combined");
  EXPECT_EQ(share_link(dir / "share.sock", record_id()).error(),
            "Share service unavailable: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace vemo::sharing

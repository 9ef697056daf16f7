#include "platform/actions/control_server.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "support/test_dir.hpp"

namespace vemo::control {
namespace {

using nlohmann::json;
using vemo::testing::TestDir;

// A raw client that keeps one connection open across several lines.
class Client {
 public:
  explicit Client(const std::filesystem::path& path) {
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Client() { ::close(m_fd); }

  void write(const std::string& data) {
    for (std::size_t done = 0; done < data.size();) {
      const ssize_t n = ::write(m_fd, data.data() + done, data.size() - done);
      ASSERT_GT(n, 0);
      done += static_cast<std::size_t>(n);
    }
  }
  // The next line, or nothing when the server closed the connection.
  std::optional<std::string> read_line() {
    for (;;) {
      if (const auto nl = m_buffer.find('\n'); nl != std::string::npos) {
        std::string line = m_buffer.substr(0, nl);
        m_buffer.erase(0, nl + 1);
        return line;
      }
      char chunk[4096];
      const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      m_buffer.append(chunk, static_cast<std::size_t>(n));
    }
  }

  bool connected = false;

 private:
  int m_fd = -1;
  std::string m_buffer;
};

// Plays the interface thread: answers every request with its op echoed back, except
// {"op": "drop"}, which it lets go unanswered.
class ControlServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto server = ControlServer::start(dir / "files.sock", [this] { ++wakes; });
    ASSERT_TRUE(server) << server.error();
    m_server = std::move(*server);
    m_loop = std::thread([this] {
      while (!m_stop) {
        for (auto& request : m_server->take_requests())
          if (request.body().value("op", "") != "drop") request.reply({{"ok", true}, {"op", request.body()["op"]}});
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  void TearDown() override {
    m_stop = true;
    if (m_loop.joinable()) m_loop.join();
    m_server.reset();
  }

  TestDir dir;
  std::atomic<int> wakes{0};
  std::unique_ptr<ControlServer> m_server;

 private:
  std::thread m_loop;
  std::atomic<bool> m_stop{false};
};

TEST_F(ControlServerTest, AnswersInOrderAndSurvivesBadLines) {
  Client client(m_server->path());
  ASSERT_TRUE(client.connected);
  client.write("{\"op\":\"one\"}\n{\"op\":\"two\"}\r\nnot json\n\n[1,2]\n");
  client.write(std::string(ControlServer::max_line_bytes + 10, 'x') + "\n{\"op\":\"after\"}\n");
  client.write(std::string(ControlServer::max_line_bytes + 10, 'y'));
  client.write("still the same line\n{\"op\":\"last\"}\n");
  const std::vector<json> expected = {
      {{"ok", true}, {"op", "one"}},
      {{"ok", true}, {"op", "two"}},
      {{"ok", false}, {"error", "malformed JSON request"}},
      {{"ok", false}, {"error", "malformed JSON request"}},
      {{"ok", false}, {"error", "request line too long"}},
      {{"ok", true}, {"op", "after"}},
      {{"ok", false}, {"error", "request line too long"}},
      {{"ok", true}, {"op", "last"}},
  };
  for (const json& want : expected) {
    const auto line = client.read_line();
    ASSERT_TRUE(line);
    EXPECT_EQ(json::parse(*line), want);
  }
  EXPECT_GT(wakes.load(), 0);
}

TEST_F(ControlServerTest, UnansweredRequestGetsAnError) {
  const auto reply = send_request(m_server->path(), R"({"op":"drop"})");
  ASSERT_TRUE(reply);
  EXPECT_EQ(json::parse(*reply)["ok"], false);
  EXPECT_EQ(json::parse(*send_request(m_server->path(), R"({"op":"x"})"))["op"], "x");
}

TEST_F(ControlServerTest, ClientReportsAnUnreachableSocket) {
  const auto reply = send_request(dir / "nobody.sock", R"({"op":"state"})");
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().kind, ClientError::Unreachable);
}

TEST_F(ControlServerTest, PeersOfAnotherUserAreClosedUnanswered) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ::chmod(dir.path().c_str(), 0755);
  ::chmod(m_server->path().c_str(), 0666);
  // The child uses system calls only: after fork in a threaded process, malloc may be locked.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, m_server->path().c_str(), sizeof address.sun_path - 1);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(4);
    const char request[] = "{\"op\":\"state\"}\n";
    // The server may have closed already: then the send fails, which is just as good.
    if (::send(fd, request, sizeof request - 1, MSG_NOSIGNAL) < 0) ::_exit(0);
    char reply[64];
    ::_exit(::read(fd, reply, sizeof reply) > 0 ? 1 : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ControlServerPath, RefusesToReplaceAnythingButASocket) {
  TestDir dir({vemo::testing::file("taken", "keep")});
  const auto server = ControlServer::start(dir / "taken", [] {});
  EXPECT_FALSE(server);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "taken"));
}

}  // namespace
}  // namespace vemo::control

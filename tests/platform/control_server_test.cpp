#include "platform/actions/control_server.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "support/line_client.hpp"
#include "support/test_dir.hpp"

namespace vemo::control {
namespace {

using nlohmann::json;
using vemo::testing::TestDir;
using vemo::testing::LineClient;

// Small limits, so that a few requests reach them. The pause bound is larger than what a Unix
// socket holds (about 200 KiB), so that a reply can be partly written while the server reads on.
constexpr ControlServer::Limits limits{.pause_bytes = 512 << 10, .close_bytes = 4 << 20};

std::string big_request(std::size_t bytes) { return json{{"op", "big"}, {"bytes", bytes}}.dump() + "\n"; }

// Plays the interface thread as the program does, skipping requests whose client has gone.
// It answers every request with its op echoed back, except {"op": "drop"}, which it lets go
// unanswered, and {"op": "hold"}, which it keeps in `held`. {"op": "big", "bytes": N} is
// answered with N bytes in "padding".
class ControlServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto server = ControlServer::start(dir / "files.sock", [this] { ++wakes; }, limits);
    ASSERT_TRUE(server) << server.error();
    m_server = std::move(*server);
    m_loop = std::thread([this] {
      while (!m_stop) {
        for (auto& request : m_server->take_requests()) {
          if (request.abandoned()) continue;
          ++ran;
          const std::string op = request.body().value("op", "");
          if (op == "drop") continue;
          if (op == "hold") {
            std::lock_guard lock(held_mutex);
            held.push_back(std::move(request));
            continue;
          }
          json reply{{"ok", true}, {"op", op}};
          if (op == "big") reply["padding"] = std::string(request.body()["bytes"].get<std::size_t>(), 'p');
          request.reply(std::move(reply));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  void TearDown() override {
    m_stop = true;
    if (m_loop.joinable()) m_loop.join();
    held.clear();
    m_server.reset();
  }

  // Waits until `done` holds, for a few seconds at most; true when it did.
  template <class Done>
  static bool eventually(Done done) {
    for (int i = 0; i < 2000; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  }
  // How many requests have run once the count has stopped moving for half a second.
  int settled_ran() const {
    int last = ran;
    for (int quiet = 0, i = 0; quiet < 50 && i < 3000; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      const int now = ran;
      quiet = now == last ? quiet + 1 : 0;
      last = now;
    }
    return last;
  }
  std::size_t held_count() {
    std::lock_guard lock(held_mutex);
    return held.size();
  }
  bool held_abandoned(std::size_t i) {
    std::lock_guard lock(held_mutex);
    return held.at(i).abandoned();
  }

  TestDir dir;
  std::atomic<int> wakes{0};
  std::atomic<int> ran{0};
  std::mutex held_mutex;
  std::vector<ControlServer::Request> held;
  std::unique_ptr<ControlServer> m_server;

 private:
  std::thread m_loop;
  std::atomic<bool> m_stop{false};
};

TEST_F(ControlServerTest, AnswersInOrderAndSurvivesBadLines) {
  LineClient client(m_server->path());
  ASSERT_TRUE(client.connected());
  client.write("{\"op\":\"one\"}\n{\"op\":\"two\"}\r\nnot json\n\n[1,2]\n");
  client.write(std::string(ControlServer::max_line_bytes + 10, 'x') + "\n{\"op\":\"after\"}\n");
  client.write(std::string(ControlServer::max_line_bytes + 10, 'y'));
  client.write("still the same line\n{\"op\":\"last\"}\n");
  // A key named twice is refused wherever it stands; the last one does not quietly win.
  client.write(R"({"op":"one","op":"quit"})" "\n"
               R"({"op":"invoke","args":{"name":"a","name":"b"}})" "\n"
               R"({"op":"invoke","args":{"list":[{"k":1,"k":1}]}})" "\n"
               R"({"op":"invoke","args":{"a":{"k":1},"b":{"k":1}}})" "\n");
  const json duplicate{{"ok", false}, {"error", "duplicate key in JSON request"}};
  const std::vector<json> expected = {
      {{"ok", true}, {"op", "one"}},
      {{"ok", true}, {"op", "two"}},
      {{"ok", false}, {"error", "malformed JSON request"}},
      {{"ok", false}, {"error", "malformed JSON request"}},
      {{"ok", false}, {"error", "request line too long"}},
      {{"ok", true}, {"op", "after"}},
      {{"ok", false}, {"error", "request line too long"}},
      {{"ok", true}, {"op", "last"}},
      duplicate,
      duplicate,
      duplicate,
      {{"ok", true}, {"op", "invoke"}},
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

TEST_F(ControlServerTest, AClientThatDoesNotReadIsPausedAndLosesNothing) {
  std::string flood;
  for (int i = 0; i < 1000; ++i) flood += big_request(16 << 10);  // 16 MB of replies in all
  LineClient client(m_server->path());
  ASSERT_TRUE(client.connected());
  client.write(flood);  // small enough for the socket to take without the server reading
  // Requests run only while few replies wait: what the socket holds and the pause bound.
  EXPECT_LT(settled_ran(), 200);
  for (int i = 0; i < 1000; ++i) {
    const auto line = client.read_line();
    ASSERT_TRUE(line) << i;
    EXPECT_EQ(json::parse(*line)["op"], "big");
  }
}

TEST_F(ControlServerTest, RepliesPastThePauseArriveWholeAndOnePastTheCloseBoundEndsTheConnection) {
  LineClient client(m_server->path());
  ASSERT_TRUE(client.connected());
  client.write(big_request(1 << 20) + big_request(1 << 20) + "{\"op\":\"after\"}\n");
  for (int i = 0; i < 2; ++i) {
    const auto line = client.read_line();
    ASSERT_TRUE(line);
    EXPECT_EQ(json::parse(*line)["padding"].get<std::string>().size(), std::size_t{1} << 20);
  }
  EXPECT_EQ(json::parse(*client.read_line())["op"], "after");
  client.write(big_request(8 << 20));
  EXPECT_FALSE(client.read_line());
  EXPECT_EQ(json::parse(*send_request(m_server->path(), R"({"op":"x"})"))["op"], "x");
}

TEST_F(ControlServerTest, AClientThatOnlyStopsWritingGetsEveryReplyThenTheEnd) {
  LineClient client(m_server->path());
  ASSERT_TRUE(client.connected());
  std::string lines;
  for (int i = 0; i < 60; ++i) lines += big_request(16 << 10);  // past the pause bound
  // The last reply is more than the socket holds: the server sees the end of the requests
  // while most of it is still unwritten.
  client.write(lines + big_request(400 << 10));
  client.shut_down_writing();
  for (int i = 0; i < 61; ++i) {
    const auto line = client.read_line();
    ASSERT_TRUE(line) << i;
    EXPECT_EQ(json::parse(*line)["op"], "big");
  }
  EXPECT_FALSE(client.read_line());
}

TEST_F(ControlServerTest, AHangUpAbandonsTheWaitingRequestAndDropsTheRestAHalfCloseDoesNot) {
  LineClient gone(m_server->path());
  std::string lines = "{\"op\":\"hold\"}\n";
  for (int i = 0; i < 100; ++i) lines += "{\"op\":\"x\"}\n";
  gone.write(lines);
  ASSERT_TRUE(eventually([&] { return held_count() == 1; }));
  gone.hang_up();
  EXPECT_TRUE(eventually([&] { return held_abandoned(0); }));
  EXPECT_EQ(settled_ran(), 1);

  LineClient half(m_server->path());
  half.write("{\"op\":\"hold\"}\n");
  ASSERT_TRUE(eventually([&] { return held_count() == 2; }));
  half.shut_down_writing();
  EXPECT_FALSE(held_abandoned(1));
  {
    std::lock_guard lock(held_mutex);
    held[1].reply({{"ok", true}, {"op", "held"}});
  }
  EXPECT_EQ(json::parse(*half.read_line())["op"], "held");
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

// A socket bound at `path` and then closed: nobody listens there any more. With `listening`,
// the socket stays open and listening (returned, to be closed by the caller).
int bound_socket(const std::filesystem::path& path, bool listening) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  if (listening) {
    EXPECT_EQ(::listen(fd, 4), 0);
    return fd;
  }
  ::close(fd);
  return -1;
}

// Only the socket of a process that is gone and on which nobody listens is taken away; names
// of another form, files that are not sockets, and a socket still served all stay.
TEST(ControlServerPath, SocketsLeftByProcessesThatAreGoneAreRemoved) {
  TestDir dir;
  ASSERT_EQ(::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1), 0);
  ::unsetenv("VEMO_FILES_CONTROL_SOCKET");
  const auto folder = dir / "vemo-files";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string dead = std::to_string(gone);
  bound_socket(folder / (dead + ".sock"), false);
  const int served = bound_socket(folder / (dead + "0.sock"), true);  // a PID namespace of its own
  bound_socket(folder / ("x" + dead + ".sock"), false);
  bound_socket(folder / (dead + ".socket"), false);
  { std::ofstream(folder / (std::to_string(gone + 1) + ".sock")) << "a file"; }

  const auto path = default_socket_path();
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(*path, folder / (std::to_string(::getpid()) + ".sock"));
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  std::vector<std::string> expected{dead + "0.sock", "x" + dead + ".sock", dead + ".socket",
                                    std::to_string(gone + 1) + ".sock"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
  ::close(served);
  ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace vemo::control

/*
 * Tests service_exchange, which writes one length-prefixed request frame to a connected socket,
 * reads one length-prefixed response frame and decodes it. On failure it reports the failing step
 * as an ExchangeFailure. Peer pairs a client socket with a thread playing the service, which reads
 * one request frame, sends a scripted reply and shuts its write side. Listener serves one exchange
 * on a bound socket so connect_service_socket can be tested. The last tests check that every
 * client and failure pair has a catalog message and which wordings include the error detail.
 */
#include "collab/service_exchange.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "i18n/catalog.hpp"
#include "support/test_dir.hpp"

namespace vemo::collab {
namespace {

// The test service's response: variant 0 answers with a number, variant 1 is a refusal with
// a code. Only variant 0 answers the test request.
struct Response {
  std::uint32_t variant = 0;
  std::uint64_t value = 0;
};

// Reads the variant choice, then a u64 for variant 0 or a u16 for variant 1. Any other variant is
// an error, which the exchange reports as Decode, as the "undecodable" case with variant 7 shows.
tl::expected<Response, std::string> decode_response(CompactReader& reader) {
  auto variant = reader.choice();
  if (!variant) return tl::unexpected(variant.error());
  if (*variant == 0) return reader.u64().map([](std::uint64_t v) { return Response{0, v}; });
  if (*variant == 1) return reader.u16().map([](std::uint16_t v) { return Response{1, v}; });
  return tl::unexpected(std::string("unknown variant"));
}

// Only variant 0 counts as an answer; a decoded refusal makes the exchange fail with WrongVariant.
bool answers(const Response& response) { return response.variant == 0; }

std::string request_text(std::string_view text) {
  CompactWriter writer;
  writer.text(text);
  return std::move(writer).finish().value();
}

// Puts the header from encode_frame_header before the body. The length is not checked against the
// body, so tests can declare lengths that do not match what follows.
std::string frame(std::uint32_t length, std::string body = {}) {
  const auto header = encode_frame_header(length);
  return std::string(header.begin(), header.end()) + body;
}

// Loops because send may take fewer bytes than given. MSG_NOSIGNAL makes a closed peer return an
// error instead of raising SIGPIPE in the test.
bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// Reads one request frame as the service would, or whatever arrived before the end.
std::string receive_request(int fd) {
  std::string received;
  char chunk[4096];
  // The || short-circuits, so the header is decoded only once four bytes have arrived. The loop
  // then runs until 4 + body length bytes are in, or until end of stream or an error.
  while (received.size() < 4 ||
         received.size() < 4 + decode_frame_header(std::span<const std::uint8_t, 4>(
                                   reinterpret_cast<const std::uint8_t*>(received.data()), 4))) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got <= 0) break;
    received.append(chunk, static_cast<std::size_t>(got));
  }
  return received;
}

// A connected pair: the client end for the exchange, and a service thread on the other end
// that reads the request, sends `reply` and hangs up.
class Peer {
 public:
  explicit Peer(std::string reply) {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    client = os::Fd(fds[0]);
    m_service = os::Fd(fds[1]);
    // The thread writes request, which the test reads only after join. Shutting the write side
    // lets the client see end of stream after the reply.
    m_thread = std::thread([this, reply = std::move(reply)] {
      request = receive_request(m_service.get());
      send_all(m_service.get(), reply);
      ::shutdown(m_service.get(), SHUT_WR);
    });
  }
  ~Peer() { join(); }
  void join() {
    if (m_thread.joinable()) m_thread.join();
  }
  // What the service sent that the client left unread.
  std::string unread() {
    join();
    std::string rest;
    char chunk[4096];
    ssize_t got;
    while ((got = ::recv(client.get(), chunk, sizeof chunk, MSG_DONTWAIT)) > 0) rest.append(chunk, got);
    return rest;
  }

  os::Fd client;
  std::string request;

 private:
  os::Fd m_service;
  std::thread m_thread;
};

TEST(ServiceExchange, SendsOneFrameAndDecodesTheAnswer) {
  // The reply body is variant 0 followed by 42 in one byte. The request "hi" is framed as length 3
  // with body \x02hi, as the check below expects.
  Peer peer(frame(2, std::string("\x00\x2a", 2)));
  const auto result = service_exchange(peer.client.get(), request_text("hi"), decode_response, answers);
  ASSERT_TRUE(result) << result.error().detail;
  EXPECT_EQ(result->value, 42u);
  peer.join();
  EXPECT_EQ(peer.request, frame(3, "\x02hi"));
}

TEST(ServiceExchange, EndsAtTheFailingStep) {
  struct Case {
    const char* what;
    std::string reply;
    ExchangeFailure failure;
    std::string unread;  // bytes the client must not have read
  };
  const std::string oversized_body(16, 'x');
  // For the length failures the client stops after the header, so the body stays unread. A
  // truncated body (5 declared, 2 sent) fails as ReadBody, and a body with a byte left over after
  // decoding fails as Decode.
  const std::vector<Case> cases = {
      {"no answer", "", ExchangeFailure::ReadLength, ""},
      {"half a header", std::string("\x00\x00", 2), ExchangeFailure::ReadLength, ""},
      {"zero length", frame(0, std::string("\x00\x2a", 2)), ExchangeFailure::BadLength, std::string("\x00\x2a", 2)},
      {"one byte beyond the bound", frame(max_frame_body + 1, oversized_body),
       ExchangeFailure::BadLength, oversized_body},
      {"largest length", frame(0xffffffff, "x"), ExchangeFailure::BadLength, "x"},
      {"truncated body", frame(5, std::string("\x00\x2a", 2)), ExchangeFailure::ReadBody, ""},
      {"trailing bytes", frame(3, std::string("\x00\x2a\x00", 3)), ExchangeFailure::Decode, ""},
      {"undecodable", frame(1, "\x07"), ExchangeFailure::Decode, ""},
      {"overlong integer", frame(4, std::string("\x00\xff\xff\xff", 4)), ExchangeFailure::Decode, ""},
      {"wrong variant", frame(2, "\x01\x05"), ExchangeFailure::WrongVariant, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Peer peer(c.reply);
    const auto result = service_exchange(peer.client.get(), request_text("hi"), decode_response, answers);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().failure, c.failure);
    EXPECT_EQ(peer.unread(), c.unread);
  }
}

TEST(ServiceExchange, RefusesRequestsItCannotSend) {
  {
    Peer peer(frame(2, std::string("\x00\x2a", 2)));
    const auto result = service_exchange(peer.client.get(), tl::unexpected(std::string("bad text")),
                                         decode_response, answers);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().failure, ExchangeFailure::Encode);
    EXPECT_EQ(result.error().detail, "bad text");
    ::shutdown(peer.client.get(), SHUT_WR);
    peer.join();
    EXPECT_EQ(peer.request, "");
  }
  {
    Peer peer(frame(2, std::string("\x00\x2a", 2)));
    // One byte over max_frame_body is refused before anything is written; the next test shows a
    // body of exactly max_frame_body is sent.
    const auto result = service_exchange(peer.client.get(), std::string(max_frame_body + 1, 'r'),
                                         decode_response, answers);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().failure, ExchangeFailure::RequestTooLarge);
    ::shutdown(peer.client.get(), SHUT_WR);
    peer.join();
    EXPECT_EQ(peer.request, "");
  }
}

TEST(ServiceExchange, RequestAtTheBoundIsSent) {
  // The request body is raw bytes here: the bound is on the body, whatever it holds.
  Peer peer(frame(2, std::string("\x00\x01", 2)));
  const auto result = service_exchange(peer.client.get(), std::string(max_frame_body, 'r'),
                                       decode_response, answers);
  ASSERT_TRUE(result) << result.error().detail;
  peer.join();
  EXPECT_EQ(peer.request, frame(max_frame_body, std::string(max_frame_body, 'r')));
}

TEST(ServiceExchange, WriteToAClosedPeerIsAnErrorNotASignal) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  os::Fd client(fds[0]);
  ::close(fds[1]);
  const auto result = service_exchange(client.get(), request_text("hi"), decode_response, answers);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().failure, ExchangeFailure::Write);
  // The detail carries the system's description of EPIPE.
  EXPECT_NE(result.error().detail.find("Broken pipe"), std::string::npos) << result.error().detail;
}

// A listening socket at `address` answering one exchange with the number 7.
class Listener {
 public:
  explicit Listener(std::string_view name) {
    m_socket = os::Fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::copy(name.begin(), name.end(), address.sun_path);
    const bool abstract = name.front() == '\0';
    // An abstract name starts with a NUL, and its length covers exactly the name bytes. A file
    // path adds one byte for the terminating NUL, which the zeroed address already holds.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + (abstract ? 0 : 1));
    EXPECT_EQ(::bind(m_socket.get(), reinterpret_cast<sockaddr*>(&address), length), 0);
    EXPECT_EQ(::listen(m_socket.get(), 1), 0);
    m_thread = std::thread([this] {
      os::Fd connection(::accept(m_socket.get(), nullptr, nullptr));
      receive_request(connection.get());
      send_all(connection.get(), frame(2, std::string("\x00\x07", 2)));
    });
  }
  // Joining waits for accept, so each Listener must be connected to once or the destructor blocks.
  ~Listener() { m_thread.join(); }

 private:
  os::Fd m_socket;
  std::thread m_thread;
};

TEST(ServiceExchange, ConnectsToFileSystemAndAbstractSockets) {
  testing::TestDir dir;
  const std::string file_path = (dir / "service.sock").string();
  // The explicit length 12 keeps the leading NUL, and the process id keeps the abstract name apart
  // from other test processes.
  const std::string abstract_name = std::string("\0files-test-", 12) + std::to_string(::getpid());
  for (const std::string& path : {file_path, abstract_name}) {
    Listener listener(path);
    auto connection = connect_service_socket(path);
    ASSERT_TRUE(connection) << connection.error().detail;
    const auto result = service_exchange(connection->get(), request_text("hi"), decode_response, answers);
    ASSERT_TRUE(result) << result.error().detail;
    EXPECT_EQ(result->value, 7u);
  }

  // A missing file, an empty path, a path longer than sun_path holds and a path with an embedded
  // NUL must each fail as Connect with a non-empty detail.
  for (const std::string& path : {(dir / "missing.sock").string(), std::string(),
                                  "/" + std::string(200, 'x'), file_path + std::string("\0x", 2)}) {
    const auto connection = connect_service_socket(path);
    ASSERT_FALSE(connection);
    EXPECT_EQ(connection.error().failure, ExchangeFailure::Connect);
    EXPECT_FALSE(connection.error().detail.empty());
  }
}

TEST(ServiceExchange, EveryFailureHasAMessageForEachClient) {
  for (auto client : {ServiceClient::Share, ServiceClient::Received}) {
    for (auto failure : {ExchangeFailure::NoRuntime, ExchangeFailure::Connect, ExchangeFailure::Encode,
                         ExchangeFailure::RequestTooLarge, ExchangeFailure::Write,
                         ExchangeFailure::ReadLength, ExchangeFailure::BadLength,
                         ExchangeFailure::ReadBody, ExchangeFailure::Decode,
                         ExchangeFailure::WrongVariant}) {
      const std::string_view id = exchange_failure_message_id(client, failure);
      // tr returning the id unchanged is taken as a missing catalog entry.
      EXPECT_NE(i18n::tr(id), id) << id << " is missing from the catalog";
    }
  }
}

TEST(ServiceExchange, MessagesShowTheErrorWhereTheirWordingHasIt) {
  struct Case {
    ServiceClient client;
    ExchangeFailure failure;
    const char* text;
  };
  // Some wordings carry the detail "boom" and others drop it, and the same failure can read
  // differently for each client.
  const std::vector<Case> cases = {
      {ServiceClient::Share, ExchangeFailure::ReadBody, "Share response was truncated: boom"},
      {ServiceClient::Share, ExchangeFailure::Connect, "Share service unavailable: boom"},
      {ServiceClient::Share, ExchangeFailure::BadLength, "Share service returned an oversized response"},
      {ServiceClient::Received, ExchangeFailure::ReadBody, "Received-file service response was truncated"},
      {ServiceClient::Received, ExchangeFailure::Write, "Received-file service is unavailable"},
      {ServiceClient::Received, ExchangeFailure::NoRuntime,
       "Could not start the received-file client: boom"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(exchange_failure_message(c.client, {c.failure, "boom"}), c.text);
  }
  EXPECT_EQ(exchange_refused_message(ServiceClient::Share, "quota"), "Share service refused the request (quota)");
}

}  // namespace
}  // namespace vemo::collab

// The FileManager1 service on a private bus, called as other programs call it, and the file://
// URIs it accepts.

#include <atomic>
#include <cstdlib>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/dbus/file_manager1.hpp"
#include "platform/dbus/file_uri.hpp"
#include "support/private_bus.hpp"

namespace vemo::dbus {
namespace {

using namespace std::chrono_literals;
using ::testing::StartsWith;
using vemo::testing::call_file_manager;
using vemo::testing::call_file_manager_raw;
using vemo::testing::PrivateBus;

// Error name expected for refused calls. The tests match only the start of the returned text,
// which may continue with a message.
constexpr const char* invalid_args = "org.freedesktop.DBus.Error.InvalidArgs";

// Percent escapes are decoded, "localhost" and an empty host are both accepted, the scheme is
// matched case-insensitively, "." and ".." are resolved, and a trailing slash is dropped except
// for the root. Bytes that are not UTF-8 pass through.
TEST(FileUri, LocalFileUrisBecomePaths) {
  const struct {
    std::string uri;
    std::string path;
  } cases[] = {
      {"file:///tmp/x/a.txt", "/tmp/x/a.txt"},
      {"file:///tmp/x/a%20b%23c.txt", "/tmp/x/a b#c.txt"},
      {"file://localhost/tmp/x", "/tmp/x"},
      {"FILE:///tmp/x", "/tmp/x"},
      {"file:///tmp/x/../y/./z/", "/tmp/y/z"},
      {"file:///tmp/x/", "/tmp/x"},
      {"file:///", "/"},
      {"file:///tmp/%C3%A9t%C3%A9", "/tmp/\xc3\xa9t\xc3\xa9"},
      {"file:///tmp/%FF", "/tmp/\xff"},  // names need not be UTF-8
  };
  for (const auto& c : cases) {
    const auto path = path_from_file_uri(c.uri);
    // An ASSERT, because path->native() on the next line is only valid on success.
    ASSERT_TRUE(path) << c.uri << ": " << path.error();
    EXPECT_EQ(path->native(), c.path) << c.uri;
  }
}

// An escaped slash or NUL is refused, as are bad escapes, other hosts and schemes, relative forms
// and fragments. The last string is built with an explicit length of 15 so that its raw zero byte
// is kept; construction from a plain pointer would stop at it.
TEST(FileUri, EverythingElseIsRefused) {
  for (const std::string& uri : std::vector<std::string>{"", "/tmp/x", "tmp/x", "http://example.com/a", "sftp://host/tmp/x",
                                "trash:///a", "file://other.example/tmp/x", "file:///tmp/%2Fetc",
                                "file:///tmp/%zz", "file:///tmp/a%00b", "file:relative/x", "file:///tmp/x#part",
                                std::string("file:///tmp/a\0b", 15)}) {
    EXPECT_FALSE(path_from_file_uri(uri)) << uri;
  }
  // The scheme is matched case-insensitively and only at the start of the text, and "files" does
  // not count as "file".
  EXPECT_TRUE(is_file_uri("File:///x"));
  EXPECT_FALSE(is_file_uri("/file:/x"));
  EXPECT_FALSE(is_file_uri("files:///x"));
}

// A service on its own bus, counting how often it woke the interface thread.
struct Served {
  PrivateBus bus;
  // The callback holds its own copy of this shared_ptr, so the counter stays alive for as long as
  // the service can call it.
  std::shared_ptr<std::atomic<int>> wakes = std::make_shared<std::atomic<int>>(0);
  // Declared after bus, so it is destroyed before the bus it runs on.
  std::unique_ptr<FileManager1> service;

  Served() {
    // Without a bus, service stays null. Every test must therefore skip through SKIP_WITHOUT_BUS
    // before touching it.
    if (bus.unavailable()) return;
    service = FileManager1::start(bus.address(), [wakes = wakes] { ++*wakes; });
  }
};

#define SKIP_WITHOUT_BUS(served) \
  if ((served).bus.unavailable()) GTEST_SKIP() << *(served).bus.unavailable()

TEST(FileManager1, EachMethodQueuesItsPathsAndWakesTheInterface) {
  Served served;
  SKIP_WITHOUT_BUS(served);
  // Calls are only made once the name is owned, so that they reach this service.
  ASSERT_EQ(served.service->wait_for_name(10s), FileManager1::NameState::Owned) << served.service->failure();
  const struct {
    std::string method;
    FileManagerMethod expected;
  } cases[] = {
      {"ShowFolders", FileManagerMethod::ShowFolders},
      {"ShowItems", FileManagerMethod::ShowItems},
      {"ShowItemProperties", FileManagerMethod::ShowItemProperties},
  };
  for (const auto& c : cases) {
    const int wakes_before = *served.wakes;
    EXPECT_EQ(call_file_manager(served.bus.address(), c.method, {"file:///tmp/x/b.txt", "file:///tmp/x/a%20c.txt"},
                                "launcher-1_TIME42"),
              std::nullopt)
        << c.method;
    // The reply is sent once the request is queued; the wake-up follows on the same thread.
    for (int i = 0; i < 200 && *served.wakes == wakes_before; ++i) std::this_thread::sleep_for(5ms);
    // The loop above polls for up to 200 × 5 ms = 1 s. Exactly one wake is expected for each call.
    EXPECT_EQ(*served.wakes, wakes_before + 1) << c.method;
    const std::vector<FileManagerRequest> expected = {
        {c.expected, {"/tmp/x/b.txt", "/tmp/x/a c.txt"}, "launcher-1_TIME42"}};
    EXPECT_EQ(served.service->requests()->take(), expected) << c.method;
  }
}

TEST(FileManager1, RefusesWhatItCannotShowAndQueuesNothing) {
  Served served;
  SKIP_WITHOUT_BUS(served);
  ASSERT_EQ(served.service->wait_for_name(10s), FileManager1::NameState::Owned) << served.service->failure();
  const std::string address = served.bus.address();
  // One bad URI refuses the whole call, even after good ones.
  EXPECT_THAT(call_file_manager(address, "ShowItems", {"file:///tmp/a", "https://example.com/b"}).value_or(""),
              StartsWith(invalid_args));
  EXPECT_THAT(call_file_manager(address, "ShowFolders", {"file:///tmp/%zz"}).value_or(""), StartsWith(invalid_args));
  // An empty list is refused, even though it contains no bad URI.
  EXPECT_THAT(call_file_manager(address, "ShowItemProperties", {}).value_or(""), StartsWith(invalid_args));
  // Arguments of the wrong types, and a method the interface lacks.
  EXPECT_THAT(call_file_manager_raw(address, "ShowItems", "('file:///tmp/a', '')").value_or(""),
              StartsWith(invalid_args));
  // A tuple holding only the list, with no second string argument.
  EXPECT_THAT(call_file_manager_raw(address, "ShowItems", "(['file:///tmp/a'],)").value_or(""),
              StartsWith(invalid_args));
  EXPECT_THAT(call_file_manager(address, "ShowDesktop", {"file:///tmp/a"}).value_or(""),
              StartsWith("org.freedesktop.DBus.Error.UnknownMethod"));
  // None of the refused calls queued a request or woke the interface.
  EXPECT_TRUE(served.service->requests()->take().empty());
  EXPECT_EQ(*served.wakes, 0);
}

TEST(FileManager1, ASecondInstanceWaitsForTheNameAndTakesItOver) {
  Served first;
  SKIP_WITHOUT_BUS(first);
  ASSERT_EQ(first.service->wait_for_name(10s), FileManager1::NameState::Owned);
  // This instance does not get the name while the first holds it, so it reports Waiting and
  // receives no calls.
  auto second = FileManager1::start(first.bus.address(), [] {});
  EXPECT_EQ(second->wait_for_name(300ms), FileManager1::NameState::Waiting);
  EXPECT_EQ(call_file_manager(first.bus.address(), "ShowFolders", {"file:///tmp"}), std::nullopt);
  EXPECT_EQ(first.service->requests()->take().size(), 1u);
  EXPECT_TRUE(second->requests()->take().empty());

  // The second instance only reaches Owned after the first is destroyed, and from then on calls
  // reach it.
  first.service.reset();  // gives the name back
  ASSERT_EQ(second->wait_for_name(10s), FileManager1::NameState::Owned);
  EXPECT_EQ(call_file_manager(first.bus.address(), "ShowFolders", {"file:///tmp"}), std::nullopt);
  EXPECT_EQ(second->requests()->take().size(), 1u);
}

TEST(FileManager1, WithoutABusItSaysSoAndOffersNothing) {
  const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // The original value is kept so it can be restored afterwards for other tests in the same
  // process.
  const std::optional<std::string> kept = saved ? std::optional<std::string>(saved) : std::nullopt;
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  EXPECT_EQ(FileManager1::start_on_session_bus([] {}), nullptr);
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "", 1);
  // An empty address is refused in the same way as an unset one.
  EXPECT_EQ(FileManager1::start_on_session_bus([] {}), nullptr);
  if (kept) ::setenv("DBUS_SESSION_BUS_ADDRESS", kept->c_str(), 1);
  else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");

  // A bus that is not there: the service fails on its own thread and ends cleanly.
  const vemo::testing::TestDir dir;
  // start still returns an object for a socket path that does not exist. The failure is reported
  // through the Failed state and a non-empty failure() text.
  auto service = FileManager1::start("unix:path=" + (dir / "no-bus").native(), [] {});
  EXPECT_EQ(service->wait_for_name(10s), FileManager1::NameState::Failed);
  EXPECT_FALSE(service->failure().empty());
}

}  // namespace
}  // namespace vemo::dbus

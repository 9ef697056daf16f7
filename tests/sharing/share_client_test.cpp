/*
 * Runs the share client against a stub service on a local socket. The stub answers each request
 * with the next canned frame and records what it received, so the calls must come in the same
 * order as the frames. Options the client refuses, and a socket path with no service, fail with a
 * message.
 */
#include "sharing/share_client.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/share_service_stub.hpp"
#include "support/test_dir.hpp"

namespace vemo::sharing {
namespace {

using vemo::testing::frame;
using vemo::testing::ShareServiceStub;

Uuid record_id() { return Uuid::parse("00112233-4455-6677-8899-aabbccddeeff").value(); }

TEST(ShareClient, AnswersBecomeResultsOrMessages) {
  vemo::testing::TestDir dir;
  const std::string link = "https://share.example/l/1";
  // Answers in order: a link response carrying a length-prefixed link, a refusal with code 7, and
  // a link response given to a revoke, which the client rejects as the wrong kind.
  ShareServiceStub service(dir / "share.sock",
                          {frame(std::string("\x02\x03", 2) + static_cast<char>(link.size()) + link),
                           frame(std::string("\x02\x02\x07", 3)),
                           frame(std::string("\x02\x03\x01x", 4))});
  EXPECT_EQ(share_link(service.path, record_id(), 5).value(), link);
  EXPECT_EQ(share_link(service.path, record_id(), 5).error(), "Share service refused the request (7)");
  EXPECT_EQ(revoke_grant(service.path, record_id()).error(), "Share service returned the wrong response");
  // Waits for the stub to finish so its recorded requests can be read.
  service.join();
  ASSERT_EQ(service.requests.size(), 3u);
  // The one-time link: View, now + a day, one use.
  const std::string expiry = "\x85\xb8\x99\x29";  // 86 400 005 as a varint
  // Link request: version 2, variant 1, the 16-byte id with its length prefix, View, the expiry,
  // then the single use. The 5 passed to share_link serves as now, which gives the 86 400 005
  // expiry.
  EXPECT_EQ(service.requests[0], std::string("\x02\x01\x10", 3) + std::string(reinterpret_cast<const char*>(record_id().bytes.data()), 16) +
                                     std::string("\x00", 1) + expiry + std::string("\x01\x01", 2));
}

TEST(ShareClient, RefusedOptionsAndAMissingServiceSendNothing) {
  vemo::testing::TestDir dir;
  ShareOptions never = one_time_link_options();
  never.expiry = ShareExpiry::Never;
  // The first two calls fail on their options with these messages; the last call passes that check
  // and reports the missing socket with its OS error text.
  EXPECT_EQ(share_with_options(dir / "share.sock", record_id(), never).error(), "Share links require an expiry");
  EXPECT_EQ(share_with_person(dir / "share.sock", record_id(), {}, {}).error(),
            "Those sharing options cannot be combined");
  EXPECT_EQ(share_link(dir / "share.sock", record_id()).error(),
            "Share service unavailable: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace vemo::sharing

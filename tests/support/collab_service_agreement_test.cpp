// The emulator and Files are written apart from each other; these tests put them together:
// Files' requests reach the emulator as requests it accepts, every record the emulator
// republishes is one Files' readers accept, and each share-service misbehaviour ends Files'
// exchange at the step it stands for.

#include <sys/xattr.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "collab/control_attributes.hpp"
#include "collab/service_exchange.hpp"
#include "model/availability_projection.hpp"
#include "model/history_projection.hpp"
#include "model/share_projection.hpp"
#include "platform/uuid/uuid.hpp"
#include "support/collab_service.hpp"
#include "support/test_dir.hpp"

namespace vemo::testing {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// Fixed ids shared by scenario() and the requests: record is the id of notes.txt, conflict the
// open conflict between version_a and version_b.
constexpr const char* record = "6b3a1f20-4c5d-4e6f-8a7b-9c0d1e2f3a4b";
constexpr const char* conflict = "7c4b2031-5d6e-4f70-9b8c-ad1e2f304b5c";
constexpr const char* version_a = "8d5c3142-6e7f-4081-ac9d-be2f30415c6d";
constexpr const char* version_b = "9e6d4253-7f80-4192-bdae-cf3041526d7e";

// An availability record that is resident, with an idle transfer that still carries a last error.
// bytes 5 matches the five-byte "hello" of notes.txt, which the retry check expects back. Folders
// pass their own id so each entry has a distinct record_id.
json availability(const std::string& policy, const std::string& id = record) {
  return {{"schema_version", 1},
          {"record_id", id},
          {"residency", {{"state", "resident"}, {"bytes", 5}}},
          {"transfer", {{"phase", "idle"}, {"last_error", "Peer went away"}, {"last_error_at_ms", 7}, {"error_truncated", false}}},
          {"policy", policy},
          {"replicas", {{"state", "unknown"}}},
          {"freshness", {{"metadata_observed_at_ms", 1}}}};
}

// One version of `record` whose person key, device key and both hashes are all 32 copies of `who`;
// its timestamp is 1700000000000 + who, so version_b (who 2) is one millisecond after version_a.
json version(const std::string& id, int who) {
  const json key = std::vector<int>(32, who);
  return {{"id", id},        {"record_id", record},      {"parents", json::array()},
          {"actor", {{"person", key}, {"device", key}}}, {"timestamp_ms", 1700000000000ULL + who},
          {"content_hash", key}, {"metadata_hash", key}, {"provenance", "Edit"}};
}

json scenario() {
  const json history{{"schema_version", 1},
                     {"record_id", record},
                     {"total_versions", 2},
                     {"versions_truncated", false},
                     {"heads", {version_a, version_b}},
                     {"versions", {version(version_a, 1), version(version_b, 2)}},
                     {"conflicts_truncated", false},
                     {"conflicts",
                      {{{"id", conflict}, {"record_id", record}, {"versions", {version_a, version_b}}, {"status", "Open"},
                        {"resolution", nullptr}}}}};
  // retry_completes_ms is short so a retried download finishes well inside the test's five-second
  // wait of 500 polls of 10 ms.
  return {{"retry_completes_ms", 50},
          {"files",
           {{"notes.txt",
             {{"sync", "local"},
              {"availability", availability("automatic")},
              {"history", history},
              {"merge_preflight",
               {{conflict,
                 {{"schema_version", 1}, {"conflict_id", conflict}, {"safe", false}, {"explanation", "Both changed line 3"},
                  {"diff_summary", "line 3"}}}}},
              {"history_preview", {{version_a, "first words\n"}}}}},
            {"Projects", {{"availability", availability("automatic", "0f1e2d3c-4b5a-4697-8877-665544332211")}}},
            {"Projects/plan.txt", {{"availability", availability("automatic", "1f2e3d4c-5b6a-4798-8978-675645342312")}}}}}};
}

// Reads up to 64 KiB in one call; any error yields an empty string, which is then what the model
// readers receive.
std::string attribute(const std::filesystem::path& path, const char* name) {
  std::string value(65536, '\0');
  const ssize_t n = ::lgetxattr(path.c_str(), name, value.data(), value.size());
  value.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  return value;
}

// Dereferences the parse result unchecked, so it is given only the well-formed ids above and the
// grant id the emulator publishes.
Uuid uuid(const char* text) { return *Uuid::parse(text); }

class CollabServiceAgreementTest : public ::testing::Test {
 protected:
  // Skips the whole fixture when the emulator cannot run here; otherwise a start failure ends the
  // test with the emulator's reason.
  void SetUp() override {
    std::string reason;
    if (!collab_service_available(&reason)) GTEST_SKIP() << "no FUSE for the collaboration-service emulator: " << reason;
    auto started = CollabService::start(backing.path(), scenario());
    ASSERT_TRUE(started) << started.error();
    service.emplace(std::move(*started));
  }

  std::optional<model::AvailabilityProjection> availability_of(const std::string& name) const {
    return model::read_availability(attribute(*service / name, "user.vemo.availability"));
  }

  TestDir backing{file("notes.txt", "hello"), folder("Projects"), file("Projects/plan.txt", "plan")};
  // Optional because CollabService has no public default constructor and is only made in SetUp; a
  // skipped test leaves it empty.
  std::optional<CollabService> service;
};

TEST_F(CollabServiceAgreementTest, FilesRequestsAreAcceptedAndEveryRepublishedRecordIsOneFilesReads) {
  const auto notes = *service / "notes.txt";
  ASSERT_TRUE(availability_of("notes.txt"));

  // Pinning the folder must reach its child's record as an inherited pinned policy, read back
  // through the model reader.
  ASSERT_TRUE(collab::write_control_attribute(*service / "Projects", collab::control_attr::pin, "pinned"));
  const auto inherited = availability_of("Projects/plan.txt");
  ASSERT_TRUE(inherited);
  EXPECT_EQ(inherited->policy, model::AvailabilityPolicy::Pinned);
  EXPECT_TRUE(inherited->policy_inherited);

  ASSERT_TRUE(collab::write_control_attribute(notes, collab::control_attr::availability_control, "evict"));
  ASSERT_TRUE(availability_of("notes.txt"));
  EXPECT_TRUE(std::holds_alternative<model::NotResident>(availability_of("notes.txt")->residency));

  // The record is read right after the retry write, while the download still runs, and again once
  // the log has a retry_completed event.
  ASSERT_TRUE(collab::write_control_attribute(notes, collab::control_attr::availability_control, "retry"));
  const auto downloading = availability_of("notes.txt");
  ASSERT_TRUE(downloading);
  EXPECT_EQ(downloading->transfer.phase, model::TransferPhase::Downloading);
  for (int i = 0; i < 500 && service->events("retry_completed").empty(); ++i) std::this_thread::sleep_for(10ms);
  const auto resident = availability_of("notes.txt");
  ASSERT_TRUE(resident);
  EXPECT_EQ(resident->residency, model::Residency(model::Resident{5}));

  // A restore adds one version to the two the scenario lists, hence three.
  ASSERT_TRUE(collab::encode_history_request(notes, {collab::RestoreVersion{uuid(version_a)}},
                                             collab::HistoryRequestKind::Restore));
  const auto restored = model::read_history(attribute(notes, "user.vemo.history"));
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->versions.size(), 3u);

  ASSERT_TRUE(collab::encode_history_request(
      notes, {collab::ResolveConflict{uuid(conflict), collab_types::ConflictStrategy::KeepBoth, uuid(version_b)}},
      collab::HistoryRequestKind::Conflict));
  const auto resolved = model::read_history(attribute(notes, "user.vemo.history"));
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->conflicts.at(0).status, collab_types::ConflictStatus::Resolved);
  // Every control write the client code made above must have been logged with errno 0, i.e.
  // accepted as written.
  for (const json& event : service->events("control")) EXPECT_EQ(event["errno"], 0) << event.dump();

  // The result attributes are read through the client's own readers, keyed by the conflict id and
  // by version_a.
  const auto preflight = collab::read_merge_preflight(notes, uuid(conflict));
  ASSERT_TRUE(preflight);
  EXPECT_EQ(collab::read_history_preview(notes, uuid(version_a)), "first words\n");

  // A link, then its revocation, through Files' own connection and frames.
  const auto socket = collab::share_service_path(notes, {service->path()});
  ASSERT_TRUE(socket);
  // Same layout as link_request in collab_service_test.cpp: two leading bytes, a length byte of 16
  // and the record's 16 bytes, then the four bytes noted below, where expiry 1 fits in a single
  // varint byte.
  std::string link{'\x02', '\x01', '\x10'};
  for (const std::uint8_t byte : uuid(record).bytes) link += static_cast<char>(byte);
  link += std::string{'\x00', '\x01', '\x01', '\x01'};  // View, expiry 1, one use
  {
    // Each exchange uses its own connection, closed at the end of the block before the share
    // record is read.
    auto connection = collab::connect_service_socket(socket->native());
    ASSERT_TRUE(connection);
    collab::FdStream stream(connection->get());
    const auto answer = collab::exchange_frames(stream, link);
    ASSERT_TRUE(answer) << answer.error().detail;
  }
  const auto shared = model::read_share(attribute(notes, "user.vemo.share"));
  ASSERT_TRUE(shared);
  ASSERT_EQ(shared->grants.size(), 1u);
  std::string revoke{'\x02', '\x02', '\x10'};
  // The grant id comes from the raw JSON of the share record, so the revoke names the grant the
  // link just created.
  const Uuid grant = uuid(json::parse(attribute(notes, "user.vemo.share"))["grants"][0]["grant_id"].get<std::string>().c_str());
  for (const std::uint8_t byte : grant.bytes) revoke += static_cast<char>(byte);
  {
    auto connection = collab::connect_service_socket(socket->native());
    ASSERT_TRUE(connection);
    collab::FdStream stream(connection->get());
    ASSERT_TRUE(collab::exchange_frames(stream, revoke));
  }
  const auto revoked = model::read_share(attribute(notes, "user.vemo.share"));
  ASSERT_TRUE(revoked);
  // Revoking keeps the grant in the record with a changed status rather than removing it.
  EXPECT_EQ(revoked->grants.at(0).status, model::ShareGrantStatus::Revoked);
}

TEST_F(CollabServiceAgreementTest, EachMisbehaviourEndsFilesExchangeAtItsStep) {
  // Pairs each behaviour with the step at which exchange_frames must report failure; an empty
  // optional means a body is returned.
  struct Case {
    const char* behaviour;
    std::optional<collab::ExchangeFailure> failure;  // none: a body comes back
  };
  const std::vector<Case> cases{
      {"zero_length", collab::ExchangeFailure::BadLength},
      {"oversized_length", collab::ExchangeFailure::BadLength},
      {"truncated", collab::ExchangeFailure::ReadBody},
      {"silent", collab::ExchangeFailure::ReadLength},
      {"trailing_bytes", std::nullopt},  // the body arrives whole; its decoder finds the extra bytes
      {"refuse", std::nullopt},
  };
  const auto socket = collab::share_service_path(*service / "notes.txt", {service->path()});
  ASSERT_TRUE(socket);
  // A revoke of an id no grant has; only the framing matters here, so each answer is judged by how
  // the exchange ends.
  const std::string revoke = std::string{'\x02', '\x02', '\x10'} + std::string(16, '\x01');
  for (const Case& c : cases) {
    json changed = scenario();
    changed["share_service"] = {{"behaviour", c.behaviour}};
    // set_scenario returns only after the emulator logged the reload, so the connection below
    // already meets the new behaviour.
    ASSERT_TRUE(service->set_scenario(changed));
    auto connection = collab::connect_service_socket(socket->native());
    ASSERT_TRUE(connection);
    collab::FdStream stream(connection->get());
    const auto answer = collab::exchange_frames(stream, revoke);
    if (c.failure) {
      ASSERT_FALSE(answer) << c.behaviour;
      EXPECT_EQ(answer.error().failure, *c.failure) << c.behaviour;
    } else {
      ASSERT_TRUE(answer) << c.behaviour << ": " << answer.error().detail;
      // refuse with no code set answers with three bytes ending in 1; trailing_bytes sends those
      // same three bytes and two zero bytes, which exchange_frames still returns whole.
      EXPECT_EQ(*answer, c.behaviour == std::string("refuse") ? std::string("\x02\x02\x01", 3)
                                                               : std::string("\x02\x02\x01\x00\x00", 5));
    }
  }
}

}  // namespace
}  // namespace vemo::testing

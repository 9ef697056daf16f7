/*
 * Checks the emulator on its own, through raw extended-attribute calls and a hand-written
 * share-socket client instead of the client library. Every fixture test starts a fresh emulator
 * over a backing folder filled in SetUp with the scenario below, so tests share no state. get(),
 * set() and names() wrap the xattr calls and return errno values to compare directly. The request
 * builders write wire bytes, and talk() sends one request and reads until the service closes. Most
 * tests then check the emulator's log through events(). Two clean-up tests start their own
 * emulator and check what stop() leaves.
 */
#include "support/collab_service.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include "support/test_dir.hpp"

namespace vemo::testing {
namespace {

using json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// Fixed ids: brief_record for Design brief.md, budget_record for Q3 budget.ods, and the conflict
// and two versions of the brief's history.
constexpr const char* brief_record = "0b9d2c1e-5a4f-4c3b-9e8d-7f6a5b4c3d2e";
constexpr const char* budget_record = "1c8e3d2f-6b50-4d4c-8f9e-80716c5d4e3f";
constexpr const char* conflict_id = "2d9f4e30-7c61-4e5d-9a0f-91827d6e5f40";
constexpr const char* version_a = "3ea05f41-8d72-4f6e-8b10-a2938e7f6051";
constexpr const char* version_b = "4fb16052-9e83-4a7f-9c21-b3a49f807162";

// bytes 10 equals the length of "draft one\n", the brief's backing content, which the retry test
// expects after a download. policy_inherited is written only when asked, so plain records lack the
// member entirely.
json availability(const std::string& policy, bool inherited = false) {
  json record{{"schema_version", 1},
              {"record_id", brief_record},
              {"residency", {{"state", "resident"}, {"bytes", 10}}},
              {"transfer", {{"phase", "idle"}, {"error_truncated", false}}},
              {"policy", policy},
              {"replicas", {{"state", "known"}, {"reachable", 2}, {"durable", 1}}},
              {"freshness", json::object()}};
  if (inherited) record["policy_inherited"] = true;
  return record;
}

json key(std::uint8_t fill) { return json(std::vector<int>(32, fill)); }

// The four keys differ per version: person who, device who+1, content who+2, metadata who+3;
// version_a (who 10) thus has content hash key(12), which the restore test compares against.
json history_version(const std::string& id, std::uint8_t who) {
  return {{"id", id},
          {"record_id", brief_record},
          {"parents", json::array()},
          {"actor", {{"person", key(who)}, {"device", key(static_cast<std::uint8_t>(who + 1))}}},
          {"timestamp_ms", 1700000000000ULL + who},
          {"content_hash", key(static_cast<std::uint8_t>(who + 2))},
          {"metadata_hash", key(static_cast<std::uint8_t>(who + 3))},
          {"provenance", "Edit"}};
}

// Two heads and one open conflict between them; total_versions matches the two listed.
json history() {
  return {{"schema_version", 1},
          {"record_id", brief_record},
          {"total_versions", 2},
          {"versions_truncated", false},
          {"heads", {version_a, version_b}},
          {"versions", {history_version(version_a, 10), history_version(version_b, 20)}},
          {"conflicts_truncated", false},
          {"conflicts",
           {{{"id", conflict_id}, {"record_id", brief_record}, {"versions", {version_a, version_b}}, {"status", "Open"},
             {"resolution", nullptr}}}}};
}

// Only Design brief.md has a share record, so the person share on Q3 budget.ods creates the first
// one; Locked.txt is absent from files and gets no records.
json scenario() {
  json budget = availability("automatic");
  budget["record_id"] = budget_record;
  // Three refusals: "evict" on Q3 budget.ods fails with EBUSY while "evict-destructive" passes, so
  // values match exactly; "Locked*" refuses every pin write on matching paths whatever the value;
  // on the brief, a history-control request whose operation is resolve_conflict fails with EIO.
  return {
      {"people", {{{"id", "5ac27163-af94-4b80-8d32-c4b5a0918273"}, {"name", "Ada Lovelace"}, {"devices", json::array()}}}},
      {"retry_completes_ms", 200},
      {"share_service", {{"behaviour", "normal"}}},
      {"files",
       {{"Design brief.md",
         {{"sync", "local"},
          {"availability", availability("automatic")},
          {"share", {{"schema_version", 1}, {"record_id", brief_record}, {"observed_at_ms", 1}, {"grants", json::array()}}},
          {"history", history()},
          {"records", {{"user.vemo.thumb", "iVBORw0KGgo="}}},
          {"merge_preflight",
           {{conflict_id,
             {{"schema_version", 1}, {"conflict_id", conflict_id}, {"safe", true}, {"explanation", "No overlap"},
              {"diff_summary", "+2 -1"}}}}},
          {"history_preview", {{version_a, "draft one\n"}}}}},
        {"Q3 budget.ods", {{"sync", "local"}, {"availability", budget}}},
        {"Projects", {{"availability", availability("automatic")}}},
        {"Projects/plan.txt", {{"availability", availability("automatic")}}},
        {"Projects/Deep", {{"availability", availability("automatic")}}},
        {"Projects/Deep/notes.txt", {{"availability", availability("pinned")}}},
        {"Projects/Deep/todo.txt", {{"availability", availability("automatic")}}}}},
      {"refuse",
       {{{"path", "Q3 budget.ods"}, {"attribute", "user.vemo.availability-control"}, {"value", "evict"}, {"errno", "EBUSY"}},
        {{"path", "Locked*"}, {"attribute", "user.vemo.pin"}, {"errno", "EACCES"}},
        {{"path", "Design brief.md"}, {"attribute", "user.vemo.history-control"}, {"value", "resolve_conflict"}, {"errno", "EIO"}}}}};
}

// Asks for the size first, then reads into a buffer of exactly that size; either step's errno
// becomes the error, e.g. ENODATA for an absent attribute.
tl::expected<std::string, int> get(const std::filesystem::path& path, const std::string& name) {
  const ssize_t size = ::lgetxattr(path.c_str(), name.c_str(), nullptr, 0);
  if (size < 0) return tl::unexpected(errno);
  std::string value(static_cast<std::size_t>(size), '\0');
  const ssize_t n = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
  if (n < 0) return tl::unexpected(errno);
  value.resize(static_cast<std::size_t>(n));
  return value;
}

// An absent attribute becomes a JSON string naming the error, so comparisons fail with a readable
// value; present text that is not JSON makes parse throw.
json get_json(const std::filesystem::path& path, const std::string& name) {
  const auto value = get(path, name);
  if (!value) return json("missing: " + std::string(std::strerror(value.error())));
  return json::parse(*value);
}

// Returns 0 or the errno, so a test states the expected error directly; flag 0 creates or replaces
// the attribute.
int set(const std::filesystem::path& path, const std::string& name, const std::string& value) {
  return ::lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0 ? 0 : errno;
}

// llistxattr fills the buffer with NUL-terminated names back to back, and each step moves past one
// name and its terminator. On error n is -1, the loop does not run and the set is empty.
std::set<std::string> names(const std::filesystem::path& path) {
  std::string list(65536, '\0');
  const ssize_t n = ::llistxattr(path.c_str(), list.data(), list.size());
  std::set<std::string> out;
  for (ssize_t i = 0; i < n;) {
    const std::string name(list.c_str() + i);
    out.insert(name);
    i += static_cast<ssize_t>(name.size()) + 1;
  }
  return out;
}

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// --- the share service's wire form, written out by hand ---------------------------------------

void varint(Bytes& out, std::uint64_t value) {
  // Seven bits per byte, low bits first, the top bit marking that more follow: 1 gives {0x01}, 300
  // gives {0xAC, 0x02}.
  while (value >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(value));
}

// Writes a length byte of 16, then the hex digits of the text two at a time with dashes dropped;
// the text must hold exactly 32 hex digits.
void uuid(Bytes& out, const std::string& text) {
  out.push_back(16);
  std::string digits;
  for (const char c : text)
    if (c != '-') digits += c;
  for (std::size_t i = 0; i < 32; i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
}

// Prefixes the body with its size as four big-endian bytes: a three-byte body gets 00 00 00 03.
Bytes framed(const Bytes& body) {
  const auto n = static_cast<std::uint32_t>(body.size());
  Bytes out(4 + body.size());
  for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n >> (24 - 8 * i));
  std::copy(body.begin(), body.end(), out.begin() + 4);
  return out;
}

// Version 2, Link: record, View, expiry, one use.
Bytes link_request(const std::string& record) {
  // The expiry 1800000000000 and the single use come back in the share record as expires_at_ms and
  // max_redemptions.
  Bytes body{2, 1};
  uuid(body, record);
  body.push_back(0);
  varint(body, 1800000000000ULL);
  body.push_back(1);
  varint(body, 1);
  return body;
}

// Version 2, Person: record, key 0x07..., one device key 0x08..., Edit, no expiry.
Bytes person_request(const std::string& record) {
  // Key 0x07 reappears as the grant's person key(7), and the device key 0x08 is logged as one
  // 64-character hex string.
  Bytes body{2, 0};
  uuid(body, record);
  body.insert(body.end(), 32, 0x07);
  body.push_back(1);
  body.insert(body.end(), 32, 0x08);
  body.push_back(1);
  body.push_back(0);
  return body;
}

Bytes revoke_request(const std::string& grant) {
  Bytes body{2, 2};
  uuid(body, grant);
  return body;
}

// Sends `request` and reads everything the service writes until it closes the connection.
Bytes talk(const std::string& socket_path, const Bytes& request) {
  // One connection per request, because the service marks the end of its answer by closing.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  EXPECT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, socket_path.data(), socket_path.size());
  // A 10 s receive timeout keeps a service that neither answers nor closes from blocking the test
  // forever; recv then fails and the check below reports it.
  const timeval patience{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  Bytes answer;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ADD_FAILURE() << "connect " << socket_path << ": " << std::strerror(errno);
  } else {
    // MSG_NOSIGNAL makes a peer that already closed show up as a send error instead of a SIGPIPE
    // ending the test run.
    EXPECT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    // Nothing more comes: a service waiting for the rest of a frame sees the end instead.
    ::shutdown(fd, SHUT_WR);
    std::uint8_t buffer[4096];
    ssize_t n = 0;
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) answer.insert(answer.end(), buffer, buffer + n);
    // 0 is the orderly close; a negative n means the timeout or another error.
    EXPECT_EQ(n, 0) << "the service neither answered nor closed: " << std::strerror(errno);
  }
  ::close(fd);
  return answer;
}

std::uint32_t announced_length(const Bytes& answer) {
  // Fewer than four bytes cannot announce a length; 0xffffffff is returned so that no size
  // comparison matches.
  if (answer.size() < 4) return 0xffffffff;
  return (std::uint32_t{answer[0]} << 24) | (std::uint32_t{answer[1]} << 16) | (std::uint32_t{answer[2]} << 8) | answer[3];
}

// The link text of a complete Link answer (version 2, variant 3, text), or "" when it is not one.
std::string link_text(const Bytes& answer) {
  // Accepts only the exact shape: the announced length covers the rest, the body starts 2, 3, a
  // one-byte length below 0x80 follows, and the text fills the remainder; a 30-byte link thus
  // makes a 37-byte answer.
  if (answer.size() < 7 || announced_length(answer) != answer.size() - 4 || answer[4] != 2 || answer[5] != 3) return "";
  const std::size_t length = answer[6];
  if (length >= 0x80 || answer.size() != 7 + length) return "";
  return std::string(answer.begin() + 7, answer.end());
}

class CollabServiceTest : public ::testing::Test {
 protected:
  // Locked.txt exists only in the backing folder, yet the scenario's "Locked*" rule still applies
  // to it.
  void SetUp() override {
    std::string reason;
    if (!collab_service_available(&reason)) GTEST_SKIP() << "no FUSE for the collaboration-service emulator: " << reason;
    backing.add(file("Design brief.md", "draft one\n"));
    backing.add(file("Q3 budget.ods", "budget"));
    backing.add(file("Locked.txt", "locked"));
    backing.add(folder("Projects"));
    backing.add(file("Projects/plan.txt", "plan"));
    backing.add(folder("Projects/Deep"));
    backing.add(file("Projects/Deep/notes.txt", "notes"));
    backing.add(file("Projects/Deep/todo.txt", "todo"));
    auto started = CollabService::start(backing.path(), scenario());
    ASSERT_TRUE(started) << started.error();
    service.emplace(std::move(*started));
  }

  std::filesystem::path at(const std::string& name) const { return *service / name; }
  // The socket path is what the root's share-control attribute holds; empty if that cannot be
  // read.
  std::string share_socket() const { return get(service->path(), "user.vemo.share-control").value_or(""); }

  TestDir backing;
  std::optional<CollabService> service;
};

TEST_F(CollabServiceTest, PublishesTheScenarioRecordsAndHidesTheBackingFolderOwn) {
  // Set on the backing file before the checks: the emulator's own namespace must hide the stale
  // availability value, while user.comment passes through.
  backing.set_xattr(backing / "Design brief.md", "user.vemo.availability", "stale");
  backing.set_xattr(backing / "Design brief.md", "user.comment", "kept");
  const auto brief = at("Design brief.md");

  // user.vemo.record-id is listed although the scenario has no entry by that name.
  EXPECT_EQ(names(brief), (std::set<std::string>{"user.comment", "user.vemo.availability", "user.vemo.history",
                                                 "user.vemo.record-id", "user.vemo.share", "user.vemo.sync",
                                                 "user.vemo.thumb"}));
  const json files = scenario()["files"];
  // Compared byte for byte with dump(), so the emulator republishes the scenario's JSON in its
  // compact form.
  EXPECT_EQ(get(brief, "user.vemo.availability"), files["Design brief.md"]["availability"].dump());
  EXPECT_EQ(get(brief, "user.vemo.history"), files["Design brief.md"]["history"].dump());
  EXPECT_EQ(get(brief, "user.vemo.sync"), "local");
  EXPECT_EQ(get(brief, "user.vemo.thumb"), std::string("\x89PNG\r\n\x1a\n"));
  EXPECT_EQ(get(brief, "user.vemo.record-id"),
            std::string("\x0b\x9d\x2c\x1e\x5a\x4f\x4c\x3b\x9e\x8d\x7f\x6a\x5b\x4c\x3d\x2e", 16));
  EXPECT_EQ(get(brief, "user.comment"), "kept");
  // A folder carries what the scenario gives it, the root its share-control pointer.
  EXPECT_EQ(names(at("Projects")), (std::set<std::string>{"user.vemo.availability", "user.vemo.record-id"}));
  EXPECT_THAT(names(service->path()), ::testing::Contains("user.vemo.share-control"));
  // No scenario entry, no record: the read fails with ENODATA.
  EXPECT_EQ(get(at("Locked.txt"), "user.vemo.availability"), tl::unexpected(ENODATA));
}

TEST_F(CollabServiceTest, ClientsCannotWriteOrRemoveWhatTheServicePublishes) {
  const auto brief = at("Design brief.md");
  const auto before = get(brief, "user.vemo.availability");
  // Every name in the service's namespace tried here, including one the service does not publish,
  // is refused with EPERM.
  for (const char* name : {"user.vemo.availability", "user.vemo.sync", "user.vemo.new-record", "user.vemo.share-control"})
    EXPECT_EQ(set(brief, name, "{}"), EPERM) << name;
  EXPECT_EQ(::lremovexattr(brief.c_str(), "user.vemo.share"), -1);
  EXPECT_EQ(errno, EPERM);
  EXPECT_EQ(get(brief, "user.vemo.availability"), before);
  // Attributes outside the service's namespace are the file's own.
  EXPECT_EQ(set(brief, "user.tag", "blue"), 0);
  // Read from the backing file, showing the write was stored there.
  EXPECT_EQ(get(backing / "Design brief.md", "user.tag"), "blue");
}

TEST_F(CollabServiceTest, ControlWritesAreAnsweredAndLoggedButNeverStored) {
  struct Case {
    std::string path, attribute, value;
    int error;
  };
  // Order matters: the log check below pairs each logged control event with the case at the same
  // index. Values match exactly, so "Pinned" and "pinned\n" are invalid, as is a history request
  // without an operation.
  const std::vector<Case> cases{
      {"Q3 budget.ods", "user.vemo.availability-control", "evict", EBUSY},  // the copy is not verified
      {"Locked.txt", "user.vemo.pin", "pinned", EACCES},
      {"Design brief.md", "user.vemo.pin", "Pinned", EINVAL},
      {"Design brief.md", "user.vemo.pin", "pinned\n", EINVAL},
      {"Design brief.md", "user.vemo.availability-control", "free", EINVAL},
      {"Design brief.md", "user.vemo.history-control", "{\"schema_version\":1}", EINVAL},
      {"Design brief.md", "user.vemo.history-control",
       R"({"schema_version":1,"operation":{"operation":"resolve_conflict","conflict_id":")" + std::string(conflict_id) +
           R"(","strategy":"KeepCurrent","version_id":")" + version_a + "\"}}",
       EIO},
      {"Q3 budget.ods", "user.vemo.availability-control", "evict-destructive", 0},
  };
  const auto budget_before = get(at("Q3 budget.ods"), "user.vemo.availability");
  const auto brief_before = get(at("Design brief.md"), "user.vemo.availability");
  const auto history_before = get(at("Design brief.md"), "user.vemo.history");
  // Every write, refused, invalid or accepted, must return its case's errno.
  for (const Case& c : cases) EXPECT_EQ(set(at(c.path), c.attribute, c.value), c.error) << c.path << " " << c.value;

  // Refused and invalid writes change nothing; the accepted one evicts.
  EXPECT_EQ(get(at("Design brief.md"), "user.vemo.availability"), brief_before);
  EXPECT_EQ(get(at("Design brief.md"), "user.vemo.history"), history_before);
  // Only the last case, evict-destructive, was accepted, so only the budget record changes.
  EXPECT_NE(get(at("Q3 budget.ods"), "user.vemo.availability"), budget_before);
  const json evicted = get_json(at("Q3 budget.ods"), "user.vemo.availability");
  EXPECT_EQ(evicted["residency"], json({{"state", "not_resident"}}));
  EXPECT_EQ(evicted["transfer"]["phase"], "idle");
  // Eviction also changes the sync attribute, here to "projected".
  EXPECT_EQ(get(at("Q3 budget.ods"), "user.vemo.sync"), "projected");

  const auto logged = service->events("control");
  // One event per write, failures included.
  ASSERT_EQ(logged.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(logged[i]["path"], cases[i].path);
    EXPECT_EQ(logged[i]["attribute"], cases[i].attribute);
    EXPECT_EQ(logged[i]["value"], cases[i].value);
    EXPECT_EQ(logged[i]["errno"], cases[i].error);
  }
  // Control names are write-only: afterwards they can be neither read nor listed.
  for (const char* control : {"user.vemo.pin", "user.vemo.availability-control", "user.vemo.history-control"}) {
    EXPECT_EQ(get(at("Q3 budget.ods"), control), tl::unexpected(ENODATA)) << control;
    EXPECT_THAT(names(at("Q3 budget.ods")), ::testing::Not(::testing::Contains(control)));
  }
}

TEST_F(CollabServiceTest, AFolderPinReachesWhatIsBelowItAndGoesWithoutTakingDirectPins) {
  // Gives the policy with " inherited" appended when the record says so, e.g. "pinned inherited".
  const auto policy = [&](const std::string& path) {
    const json record = get_json(at(path), "user.vemo.availability");
    return record["policy"].get<std::string>() + (record.value("policy_inherited", false) ? " inherited" : "");
  };
  // A pin on Projects reaches its files and those of Projects/Deep, but notes.txt keeps its own
  // direct pin and files outside the folder stay automatic.
  ASSERT_EQ(set(at("Projects"), "user.vemo.pin", "pinned"), 0);
  EXPECT_EQ(policy("Projects"), "pinned");
  EXPECT_EQ(policy("Projects/plan.txt"), "pinned inherited");
  EXPECT_EQ(policy("Projects/Deep/todo.txt"), "pinned inherited");
  EXPECT_EQ(policy("Projects/Deep/notes.txt"), "pinned");
  EXPECT_EQ(policy("Design brief.md"), "automatic");

  // Pinned in its own right, a folder keeps what is below it pinned when its parent lets go.
  ASSERT_EQ(set(at("Projects/Deep"), "user.vemo.pin", "pinned"), 0);
  ASSERT_EQ(set(at("Projects"), "user.vemo.pin", "automatic"), 0);
  EXPECT_EQ(policy("Projects"), "automatic");
  EXPECT_EQ(policy("Projects/plan.txt"), "automatic");
  EXPECT_EQ(policy("Projects/Deep"), "pinned");
  EXPECT_EQ(policy("Projects/Deep/todo.txt"), "pinned inherited");
  EXPECT_EQ(policy("Projects/Deep/notes.txt"), "pinned");

  ASSERT_EQ(set(at("Projects/Deep"), "user.vemo.pin", "automatic"), 0);
  EXPECT_EQ(policy("Projects/Deep/todo.txt"), "automatic");
  // notes.txt keeps its own pin through every change.
  EXPECT_EQ(policy("Projects/Deep/notes.txt"), "pinned");
}

TEST_F(CollabServiceTest, ARetriedDownloadRunsThenLeavesTheFileResident) {
  const auto brief = at("Design brief.md");
  // The brief starts not resident after a failed transfer, so a retry has something to download.
  json failed = availability("automatic");
  failed["residency"] = {{"state", "not_resident"}};
  failed["transfer"] = {{"phase", "idle"}, {"last_error", "Peer went away"}, {"last_error_at_ms", 5}, {"error_truncated", false}};
  json changed = scenario();
  // Long enough that the first retry is still downloading when it is inspected.
  changed["retry_completes_ms"] = 60000;
  changed["files"]["Design brief.md"]["availability"] = failed;
  ASSERT_TRUE(service->set_scenario(changed));

  ASSERT_EQ(set(brief, "user.vemo.availability-control", "retry"), 0);
  const json downloading = get_json(brief, "user.vemo.availability");
  EXPECT_EQ(downloading["transfer"]["phase"], "downloading");
  // Starting a retry clears the previous error.
  EXPECT_FALSE(downloading["transfer"].contains("last_error"));
  EXPECT_EQ(downloading["residency"]["state"], "not_resident");
  EXPECT_EQ(get(brief, "user.vemo.sync"), "downloading");

  // A short wait this time; the downloads of the replaced scenario are forgotten.
  changed["retry_completes_ms"] = 50;
  // Reloading drops the pending 60 s download, so the only completion the log can show is the
  // second retry's.
  ASSERT_TRUE(service->set_scenario(changed));
  ASSERT_EQ(set(brief, "user.vemo.availability-control", "retry"), 0);
  // Waits up to 5 s, 500 polls of 10 ms.
  for (int i = 0; i < 500 && service->events("retry_completed").empty(); ++i) std::this_thread::sleep_for(10ms);
  // Exactly one completion shows the replaced download never finished.
  ASSERT_EQ(service->events("retry_completed").size(), 1u);
  const json resident = get_json(brief, "user.vemo.availability");
  // Resident again with bytes 10, the size of the backing content.
  EXPECT_EQ(resident["residency"], json({{"state", "resident"}, {"bytes", 10}}));
  EXPECT_EQ(resident["transfer"]["phase"], "idle");
  EXPECT_EQ(get(brief, "user.vemo.sync"), "local");
}

TEST_F(CollabServiceTest, ResultAttributesAreComputedFromTheScenarioAndNeverListed) {
  const auto brief = at("Design brief.md");
  // Result names are the base name followed by the conflict or version id.
  const json preflight = get_json(brief, std::string("user.vemo.merge-preflight.") + conflict_id);
  EXPECT_EQ(preflight["conflict_id"], conflict_id);
  EXPECT_EQ(preflight["safe"], true);
  EXPECT_EQ(get(brief, std::string("user.vemo.history-preview.") + version_a), "draft one\n");
  // version_b has no preview in the scenario, and Q3 budget.ods has no preflight.
  EXPECT_EQ(get(brief, std::string("user.vemo.history-preview.") + version_b), tl::unexpected(ENODATA));
  EXPECT_EQ(get(at("Q3 budget.ods"), std::string("user.vemo.merge-preflight.") + conflict_id), tl::unexpected(ENODATA));
  // Result attributes never appear in the listing.
  for (const std::string& name : names(brief)) EXPECT_THAT(name, ::testing::Not(::testing::HasSubstr("preview")));

  // Each read above asked for the length first; a missing result ends it there.
  std::vector<std::pair<std::string, int>> reads;
  // Each get() logs a size query and then a full read. Successful size queries are skipped, so a
  // found result adds its full read and a missing one only its failing size query: four gets give
  // four entries.
  for (const json& event : service->events("result"))
    if (!event.value("size_only", false) || event["errno"] != 0)
      reads.emplace_back(event["path"].get<std::string>() + " " + event["attribute"].get<std::string>(), event["errno"]);
  const std::vector<std::pair<std::string, int>> expected{
      {std::string("Design brief.md user.vemo.merge-preflight.") + conflict_id, 0},
      {std::string("Design brief.md user.vemo.history-preview.") + version_a, 0},
      {std::string("Design brief.md user.vemo.history-preview.") + version_b, ENODATA},
      {std::string("Q3 budget.ods user.vemo.merge-preflight.") + conflict_id, ENODATA}};
  EXPECT_EQ(reads, expected);
}

TEST_F(CollabServiceTest, HistoryRequestsRestoreAVersionAndResolveAConflict) {
  const auto brief = at("Design brief.md");
  const std::string restore =
      R"({"schema_version":1,"operation":{"operation":"restore","version_id":")" + std::string(version_a) + "\"}}";
  // A restore adds a new version instead of rewinding the record.
  ASSERT_EQ(set(brief, "user.vemo.history-control", restore), 0);
  const json restored = get_json(brief, "user.vemo.history");
  ASSERT_EQ(restored["versions"].size(), 3u);
  const json& added = restored["versions"][2];
  EXPECT_EQ(restored["total_versions"], 3);
  EXPECT_EQ(restored["heads"], json::array({added["id"]}));
  // The new version's parents are both former heads, and it becomes the only head.
  EXPECT_EQ(added["parents"], json::array({version_a, version_b}));
  // Its content is version_a's: both carry the content hash of history_version(version_a, 10).
  EXPECT_EQ(added["content_hash"], history_version(version_a, 10)["content_hash"]);
  EXPECT_TRUE(added["provenance"].is_object() && added["provenance"].contains("Restore"));
  // The logged request is the parsed JSON, so its operation can be read back.
  EXPECT_EQ(service->events("control").back()["request"]["operation"]["operation"], "restore");

  // A version the record does not list cannot be restored.
  const std::string unknown =
      R"({"schema_version":1,"operation":{"operation":"restore","version_id":"00000000-0000-4000-8000-000000000000"}})";
  // An id not among the record's versions gives ENOENT.
  EXPECT_EQ(set(brief, "user.vemo.history-control", unknown), ENOENT);

  json open = scenario();
  // Emptying refuse removes the EIO rule for resolve_conflict on the brief.
  open["refuse"] = json::array();
  ASSERT_TRUE(service->set_scenario(open));
  const std::string resolve = R"({"schema_version":1,"operation":{"operation":"resolve_conflict","conflict_id":")" +
                              std::string(conflict_id) + R"(","strategy":"UseOther","version_id":")" + version_b + "\"}}";
  ASSERT_EQ(set(brief, "user.vemo.history-control", resolve), 0);
  const json conflict = get_json(brief, "user.vemo.history")["conflicts"][0];
  EXPECT_EQ(conflict["status"], "Resolved");
  EXPECT_EQ(conflict["resolution"]["strategy"], "UseOther");
  EXPECT_EQ(conflict["resolution"]["result"], version_b);
  // Resolving the same conflict again gives EALREADY.
  EXPECT_EQ(set(brief, "user.vemo.history-control", resolve), EALREADY);
}

TEST_F(CollabServiceTest, TheHistoryWindowKeepsTheNewestVersionsInTheRecordsOwnOrder) {
  const auto brief = at("Design brief.md");
  const std::string restore =
      R"({"schema_version":1,"operation":{"operation":"restore","version_id":")" + std::string(version_b) + "\"}}";
  // Two listed versions plus eleven restores make 13; the window keeps 12, so the oldest,
  // version_a, drops out and version_b comes first.
  for (int i = 0; i < 11; ++i) ASSERT_EQ(set(brief, "user.vemo.history-control", restore), 0);
  const json oldest_first = get_json(brief, "user.vemo.history");
  EXPECT_EQ(oldest_first["versions"].size(), 12u);
  EXPECT_EQ(oldest_first["total_versions"], 13);
  EXPECT_EQ(oldest_first["versions_truncated"], true);
  EXPECT_EQ(oldest_first["versions"][0]["id"], version_b);
  // Newest last in this order, so the sole head is the final entry.
  EXPECT_EQ(oldest_first["heads"][0], oldest_first["versions"][11]["id"]);

  json changed = scenario();
  json& listed = changed["files"]["Design brief.md"]["history"]["versions"];
  // Listing version_b first makes the record newest-first; after the reload the eleven restores
  // repeat and the window again keeps 12.
  std::swap(listed[0], listed[1]);
  ASSERT_TRUE(service->set_scenario(changed));
  for (int i = 0; i < 11; ++i) ASSERT_EQ(set(brief, "user.vemo.history-control", restore), 0);
  const json newest_first = get_json(brief, "user.vemo.history");
  EXPECT_EQ(newest_first["versions"].size(), 12u);
  // Newest first now: version_b ends the window at index 11 and the head opens it.
  EXPECT_EQ(newest_first["versions"][11]["id"], version_b);
  EXPECT_EQ(newest_first["heads"][0], newest_first["versions"][0]["id"]);
}

TEST_F(CollabServiceTest, TheShareSocketCreatesLinksAndPersonSharesAndRevokesThem) {
  const std::string socket = share_socket();
  ASSERT_FALSE(socket.empty());
  // An absolute path in a folder that only its owner can enter.
  EXPECT_EQ(socket.front(), '/');
  struct stat st {};
  ASSERT_EQ(::stat(std::filesystem::path(socket).parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);

  // The link request yields a framed link text, and the brief's share record gains one active
  // bearer-link grant with the requested expiry and use count.
  const Bytes link = talk(socket, framed(link_request(brief_record)));
  EXPECT_THAT(link_text(link), ::testing::StartsWith("https://"));
  json grants = get_json(at("Design brief.md"), "user.vemo.share")["grants"];
  ASSERT_EQ(grants.size(), 1u);
  EXPECT_EQ(grants[0]["subject"], json({{"kind", "bearer_link"}}));
  EXPECT_EQ(grants[0]["expires_at_ms"], 1800000000000ULL);
  EXPECT_EQ(grants[0]["max_redemptions"], 1);
  EXPECT_EQ(grants[0]["status"], "active");

  // A person share to a file that had no share record yet: Shared, version 2, variant 0.
  const Bytes shared = talk(socket, framed(person_request(budget_record)));
  // The answer's length prefix covers the rest, and its body begins 2, 0 and an id's length byte
  // of 16.
  ASSERT_EQ(announced_length(shared), shared.size() - 4);
  EXPECT_EQ(Bytes(shared.begin() + 4, shared.begin() + 7), (Bytes{2, 0, 16}));
  const json budget_share = get_json(at("Q3 budget.ods"), "user.vemo.share");
  ASSERT_EQ(budget_share["grants"].size(), 1u);
  // The record created for the budget file carries that file's own record id.
  EXPECT_EQ(budget_share["record_id"], budget_record);
  EXPECT_EQ(budget_share["grants"][0]["subject"], json({{"kind", "person"}, {"person", key(7)}}));
  EXPECT_EQ(budget_share["grants"][0]["permission"], "Edit");

  // Revoked, was active; the second time it no longer is.
  const std::string grant = grants[0]["grant_id"];
  // Expected revoke answer: 2, 1, the grant id with its length byte, then a flag that is 1 the
  // first time and 0 once the grant is already revoked.
  Bytes revoked_once{2, 1};
  uuid(revoked_once, grant);
  revoked_once.push_back(1);
  EXPECT_EQ(talk(socket, framed(revoke_request(grant))), framed(revoked_once));
  revoked_once.back() = 0;
  EXPECT_EQ(talk(socket, framed(revoke_request(grant))), framed(revoked_once));
  EXPECT_EQ(get_json(at("Design brief.md"), "user.vemo.share")["grants"][0]["status"], "revoked");

  // A record the service does not know is refused (variant 2) with its code.
  EXPECT_EQ(talk(socket, framed(link_request("00000000-0000-4000-8000-000000000001"))), framed({2, 2, 2}));
  // Five share events: the link, the person share, two revokes and the refused link.
  const auto logged = service->events("share");
  ASSERT_EQ(logged.size(), 5u);
  EXPECT_EQ(logged[0]["request"]["kind"], "link");
  EXPECT_EQ(logged[0]["request"]["record_id"], brief_record);
  EXPECT_EQ(logged[0]["request"]["max_uses"], 1);
  // The device key is logged as hex: 32 bytes of 0x08 give "08" 32 times.
  EXPECT_EQ(logged[1]["request"]["devices"], json::array({[] {
              std::string hex;
              for (int i = 0; i < 32; ++i) hex += "08";
              return hex;
            }()}));
}

TEST_F(CollabServiceTest, TheShareServiceMisbehavesAsTheScenarioSays) {
  const std::string socket = share_socket();
  const Bytes request = framed(link_request(brief_record));
  // Each setting replaces the share_service section and waits for the reload before the next
  // request.
  const auto behave = [&](json settings) {
    json changed = scenario();
    changed["share_service"] = std::move(settings);
    const auto applied = service->set_scenario(changed);
    EXPECT_TRUE(applied) << applied.error();
  };

  // With a code given, the refusal carries it as its third byte.
  behave({{"behaviour", "refuse"}, {"code", 9}});
  EXPECT_EQ(talk(socket, request), framed({2, 2, 9}));
  behave({{"behaviour", "wrong_variant"}});
  const Bytes wrong = talk(socket, request);
  ASSERT_GE(wrong.size(), 6u);
  // wrong_variant answers a link request with variant 1.
  EXPECT_EQ(wrong[5], 1) << "a Revoked answer to a link request";
  behave({{"behaviour", "zero_length"}});
  EXPECT_EQ(talk(socket, request), (Bytes{0, 0, 0, 0}));
  behave({{"behaviour", "oversized_length"}});
  EXPECT_EQ(announced_length(talk(socket, request)), 131073u);
  behave({{"behaviour", "truncated"}});
  const Bytes truncated = talk(socket, request);
  // truncated sends fewer body bytes than it announces; talk() still returns because the service
  // closes.
  EXPECT_LT(truncated.size() - 4, announced_length(truncated));
  behave({{"behaviour", "trailing_bytes"}});
  const Bytes trailing = talk(socket, request);
  // trailing_bytes announces exactly what it sends; its extra bytes sit inside the body.
  EXPECT_EQ(announced_length(trailing), trailing.size() - 4);
  EXPECT_EQ(Bytes(trailing.begin() + 4, trailing.end()), (Bytes{2, 2, 1, 0, 0}));
  behave({{"behaviour", "silent"}});
  EXPECT_TRUE(talk(socket, request).empty());
  // A 100 ms delay stays well inside talk()'s 10 s timeout, so the slow answer arrives whole.
  behave({{"behaviour", "slow"}, {"delay_ms", 100}});
  EXPECT_THAT(link_text(talk(socket, request)), ::testing::StartsWith("https://"));

  // Only the slow answer was a real one; the misbehaving ones created nothing.
  EXPECT_EQ(get_json(at("Design brief.md"), "user.vemo.share")["grants"].size(), 1u);
  // One event per request, eight in all, including those that produced no answer.
  EXPECT_EQ(service->events("share").size(), 8u);
}

TEST_F(CollabServiceTest, AHangingShareServiceHoldsTheRequestUntilItStops) {
  json changed = scenario();
  changed["share_service"] = {{"behaviour", "hang"}};
  ASSERT_TRUE(service->set_scenario(changed));
  // Seeded with one byte, so an empty answer can only come from talk() finishing.
  Bytes answer{1};
  // The client runs on its own thread because talk() blocks until the service closes.
  std::thread client([&, socket = share_socket()] { answer = talk(socket, framed(link_request(brief_record))); });
  // Waits up to 2 s for the emulator to log that it holds the request.
  for (int i = 0; i < 200 && service->events("share_waiting").empty(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(service->events("share_waiting").size(), 1u);
  EXPECT_TRUE(service->events("share").empty()) << "nothing answered yet";
  EXPECT_EQ(answer, Bytes{1});
  // Stopping the emulator closes the held connection, which lets talk() return.
  ASSERT_TRUE(service->stop());
  // Joined only after stop(); joining first would block until talk()'s 10 s timeout.
  client.join();
  EXPECT_TRUE(answer.empty()) << "stopping closes the connection without an answer";
}

TEST_F(CollabServiceTest, RequestsTheServiceCannotReadAreDroppedWithoutAnAnswer) {
  const std::string socket = share_socket();
  // A valid link body with one extra byte inside a correct frame: the frame is whole but the body
  // does not decode.
  Bytes trailing = link_request(brief_record);
  trailing.push_back(0);
  // Only the four length bytes, with no body; talk() shuts its write side, so the service meets
  // the end.
  Bytes header_only = framed(link_request(brief_record));
  header_only.resize(4);
  // The second request announces length 0 and the third 131073, the bytes 0, 2, 0, 1 read
  // big-endian.
  for (const Bytes& request : {framed(trailing), Bytes{0, 0, 0, 0}, Bytes{0, 2, 0, 1}, header_only})
    EXPECT_TRUE(talk(socket, request).empty());
  const auto logged = service->events("share");
  ASSERT_EQ(logged.size(), 4u);
  EXPECT_EQ(logged[0]["outcome"], "undecodable request");
  EXPECT_EQ(logged[1]["outcome"], "bad length");
  EXPECT_EQ(logged[2]["outcome"], "bad length");
  EXPECT_EQ(logged[3]["outcome"], "truncated request");
  // None of the dropped requests created a grant.
  EXPECT_FALSE(get_json(at("Design brief.md"), "user.vemo.share")["grants"].size() > 0);
}

TEST_F(CollabServiceTest, ContentPassesThroughAndRecordsFollowRenames) {
  EXPECT_EQ(slurp(at("Design brief.md")), "draft one\n");
  {
    // Written through the mount, landing in the backing folder.
    std::ofstream out(at("Projects/new.txt"), std::ios::binary);
    out << "written through the mount";
  }
  EXPECT_EQ(slurp(backing / "Projects/new.txt"), "written through the mount");

  // The folder's records follow the rename: Archive/plan.txt still has its availability.
  std::filesystem::rename(at("Projects"), at("Archive"));
  EXPECT_EQ(get_json(at("Archive/plan.txt"), "user.vemo.availability")["policy"], "automatic");
  std::filesystem::remove(at("Q3 budget.ods"));
  EXPECT_FALSE(std::filesystem::exists(backing / "Q3 budget.ods"));
  // A new file of the old name carries nothing of the removed one.
  { std::ofstream out(at("Q3 budget.ods")); }
  // The record of the removed file is not carried over to a new file with the same name.
  EXPECT_EQ(get(at("Q3 budget.ods"), "user.vemo.sync"), tl::unexpected(ENODATA));
}

TEST_F(CollabServiceTest, AReloadChangesRefusalsAndABadScenarioKeepsTheOldOne) {
  const auto brief = at("Design brief.md");
  // Accepted before the reload, so the refusal below can come only from the new rule.
  EXPECT_EQ(set(brief, "user.vemo.pin", "pinned"), 0);
  json changed = scenario();
  // A "*" path rule refuses every pin write.
  changed["refuse"] = {{{"path", "*"}, {"attribute", "user.vemo.pin"}, {"errno", "EACCES"}}};
  ASSERT_TRUE(service->set_scenario(changed));
  EXPECT_EQ(set(brief, "user.vemo.pin", "automatic"), EACCES);

  json broken = scenario();
  // A rule with no attribute is rejected, and the emulator keeps the previous scenario.
  broken["refuse"] = {{{"path", "*"}, {"errno", "ENOSYS"}}};
  const auto kept = service->set_scenario(broken);
  ASSERT_FALSE(kept);
  EXPECT_THAT(kept.error(), ::testing::HasSubstr("errno"));
  // The EACCES rule from the earlier reload still applies.
  EXPECT_EQ(set(brief, "user.vemo.pin", "automatic"), EACCES);
}

TEST(CollabServiceCleanUp, TheEmulatorsOwnSocketFolderIsPrivateAndGoesWithIt) {
  std::string reason;
  if (!collab_service_available(&reason)) GTEST_SKIP() << "no FUSE for the collaboration-service emulator: " << reason;
  TestDir backing;
  // A null share_socket is kept by with_socket, so the emulator picks the socket's place itself.
  auto service = CollabService::start(backing.path(), json{{"share_socket", nullptr}});
  ASSERT_TRUE(service) << service.error();
  const auto socket = get(service->path(), "user.vemo.share-control");
  ASSERT_TRUE(socket);
  // Its folder must be a real directory, private and owned by this user.
  const std::filesystem::path folder = std::filesystem::path(*socket).parent_path();
  struct stat st {};
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(st.st_uid, ::geteuid());
  // The scenario lists no files, so a link for brief_record gets an answer that is not a link.
  EXPECT_EQ(link_text(talk(*socket, framed(link_request(brief_record)))), "");
  // The emulator's own socket folder must be gone once stop() returns.
  ASSERT_TRUE(service->stop());
  EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(CollabServiceCleanUp, ACrashedEmulatorLeavesNothingBehind) {
  std::string reason;
  if (!collab_service_available(&reason)) GTEST_SKIP() << "no FUSE for the collaboration-service emulator: " << reason;
  TestDir backing{file("a.txt", "a")};
  auto service = CollabService::start(backing.path(), json::object());
  ASSERT_TRUE(service) << service.error();
  const std::filesystem::path mount = service->path();
  // Killed like a crash, the emulator leaves its mount behind for stop() to detach.
  service->kill_server();
  ASSERT_TRUE(service->stop());
  // The mount's parent is the private folder, which stop() must remove as well.
  EXPECT_FALSE(std::filesystem::exists(mount.parent_path()));
}

}  // namespace
}  // namespace vemo::testing

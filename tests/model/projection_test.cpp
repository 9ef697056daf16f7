/*
 * Tests the four JSON projection readers (availability, metadata, share and history) by taking one
 * accepted base record per reader, applying a single edit for each case and checking whether the
 * reader accepts the edited text. run_cases copies the base before each edit, so no case sees
 * another's changes. Further tests check that accepted records read back into the right typed
 * fields, and that each reader refuses text longer than its max_bytes, even when the text is valid
 * JSON.
 */
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "model/availability_projection.hpp"
#include "model/history_projection.hpp"
#include "model/metadata_projection.hpp"
#include "model/share_projection.hpp"

namespace vemo::model {
namespace {

using nlohmann::json;
using Edit = std::function<void(json&)>;

// One named edit on a copy of a base record, with whether the reader is expected to accept the
// result; `what` is printed when the expectation fails.
struct Case {
  const char* what;
  Edit edit;
  bool valid;
};

// A 32-element array filled with `fill`, the shape the records use for person and device keys and
// for hashes; the share cases expect a 2-element person key to be refused.
json key32(int fill) { return json(std::vector<int>(32, fill)); }

// `read` is given the dumped text, not the json value, so each case also goes through the reader's
// own parsing; only has_value() of its result is checked.
template <class Read>
void run_cases(const json& base, Read read, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    // Fresh copy for each case, so one case's edit never carries into the next.
    json record = base;
    c.edit(record);
    EXPECT_EQ(read(record.dump()).has_value(), c.valid) << c.what << ": " << record.dump();
  }
}

// Smallest record the availability reader accepts. "freshness" may be an empty object but must be
// present, as the "freshness missing" case expects.
json availability_base() {
  return json::parse(R"({
    "schema_version": 1, "record_id": "r-1",
    "residency": {"state": "resident", "bytes": 10},
    "transfer": {"phase": "idle", "error_truncated": false},
    "policy": "automatic",
    "replicas": {"state": "unknown"},
    "freshness": {}
  })");
}

// Read together, the cases show the rules: unknown keys are refused at the top level, in transfer,
// residency, freshness and an unknown replicas state, but tolerated inside progress and a known
// replicas state; enum text is case-sensitive; last_error and last_error_at_ms are both set or
// both null; completed_bytes may not pass total_bytes when total is given; numbers that are
// negative, text, floating (even 1.0) or over 32 bits are refused.
TEST(AvailabilityProjection, ShapeAndChecks) {
  run_cases(availability_base(), read_availability, {
    {"base", [](json&) {}, true},
    {"partial without resident_bytes", [](json& j) { j["residency"] = {{"state", "partial"}}; }, false},
    {"partial with a note", [](json& j) { j["residency"] = {{"state", "partial"}, {"resident_bytes", 0}, {"note", "x"}}; }, true},
    {"not_resident with a note", [](json& j) { j["residency"] = {{"state", "not_resident"}, {"note", "x"}}; }, false},
    {"unknown residency state", [](json& j) { j["residency"] = {{"state", "elsewhere"}}; }, false},
    {"extra top-level key", [](json& j) { j["note"] = 1; }, false},
    {"policy Pinned", [](json& j) { j["policy"] = "Pinned"; }, false},
    {"policy pinned", [](json& j) { j["policy"] = "pinned"; }, true},
    {"policy_inherited true", [](json& j) { j["policy_inherited"] = true; }, true},
    {"policy_inherited null", [](json& j) { j["policy_inherited"] = nullptr; }, false},
    {"last_error without time", [](json& j) { j["transfer"]["last_error"] = "e"; j["transfer"]["last_error_at_ms"] = nullptr; }, false},
    {"both error fields null", [](json& j) { j["transfer"]["last_error"] = nullptr; j["transfer"]["last_error_at_ms"] = nullptr; }, true},
    {"both error fields", [](json& j) { j["transfer"]["last_error"] = "e"; j["transfer"]["last_error_at_ms"] = 5; }, true},
    {"progress over total", [](json& j) { j["transfer"]["progress"] = {{"completed_bytes", 10}, {"total_bytes", 5}}; }, false},
    {"progress without total", [](json& j) { j["transfer"]["progress"] = {{"completed_bytes", 999}}; }, true},
    {"progress tolerates extra keys", [](json& j) { j["transfer"]["progress"] = {{"completed_bytes", 1}, {"rate", 2}}; }, true},
    {"transfer is strict", [](json& j) { j["transfer"]["rate"] = 2; }, false},
    {"unknown phase", [](json& j) { j["transfer"]["phase"] = "paused"; }, false},
    {"replicas known over 32 bits", [](json& j) { j["replicas"] = {{"state", "known"}, {"reachable", 4294967296ull}, {"durable", 0}}; }, false},
    {"replicas known with extra key", [](json& j) { j["replicas"] = {{"state", "known"}, {"reachable", 2}, {"durable", 1}, {"x", 0}}; }, true},
    {"replicas unknown with extra key", [](json& j) { j["replicas"] = {{"state", "unknown"}, {"x", 0}}; }, false},
    {"freshness values", [](json& j) { j["freshness"] = {{"metadata_observed_at_ms", 1}, {"local_verified_at_ms", nullptr}}; }, true},
    {"freshness unknown key", [](json& j) { j["freshness"] = {{"seen", 1}}; }, false},
    {"freshness missing", [](json& j) { j.erase("freshness"); }, false},
    {"schema version 2", [](json& j) { j["schema_version"] = 2; }, false},
    {"schema version as float", [](json& j) { j["schema_version"] = 1.0; }, false},
    {"bytes as text", [](json& j) { j["residency"]["bytes"] = "10"; }, false},
    {"negative bytes", [](json& j) { j["residency"]["bytes"] = -1; }, false},
    {"current_version null", [](json& j) { j["current_version"] = nullptr; }, true},
  });
}

TEST(AvailabilityProjection, ReadsFieldsAndRespectsTheLimit) {
  json j = availability_base();
  j["residency"] = {{"state", "partial"}, {"resident_bytes", 7}};
  j["policy"] = "pinned";
  j["replicas"] = {{"state", "known"}, {"reachable", 3}, {"durable", 2}};
  const auto a = read_availability(j.dump());
  ASSERT_TRUE(a);
  // resident_bytes lands in the PartiallyResident alternative, and an absent policy_inherited
  // reads as false.
  EXPECT_EQ(std::get<PartiallyResident>(a->residency).resident_bytes, 7u);
  EXPECT_EQ(a->policy, AvailabilityPolicy::Pinned);
  EXPECT_FALSE(a->policy_inherited);
  EXPECT_EQ(std::get<ReplicasKnown>(a->replicas).durable, 2u);

  std::string text = availability_base().dump();
  // Trailing spaces keep the text valid JSON, so accepting it at exactly max_bytes and refusing it
  // one byte longer tests the length limit alone.
  text.resize(AvailabilityProjection::max_bytes, ' ');
  EXPECT_TRUE(read_availability(text));
  text.push_back(' ');
  EXPECT_FALSE(read_availability(text));  // 2049 bytes of valid JSON
  // A repeated key is refused even when both values are equal.
  EXPECT_FALSE(read_availability(R"({"schema_version": 1, "schema_version": 1})"));
}

// The metadata cases expect record_id to be a UUID and not the all-zero one, image_width and
// image_height to come as a pair, page_count to be above zero, and the nested properties to carry
// their own schema_version, which must also be 1.
TEST(MetadataProjection, ShapeAndChecks) {
  const json base = json::parse(R"({
    "schema_version": 1, "record_id": "67e55044-10b1-426f-9247-bb680e5fe0c8",
    "properties": {"schema_version": 1, "image_width": 640, "image_height": 480}
  })");
  run_cases(base, read_metadata, {
    {"base", [](json&) {}, true},
    {"nil record id", [](json& j) { j["record_id"] = "00000000-0000-0000-0000-000000000000"; }, false},
    {"record id not a UUID", [](json& j) { j["record_id"] = "r-1"; }, false},
    {"all optional properties", [](json& j) { j["properties"] = {{"schema_version", 1}, {"duration_ms", 5}, {"page_count", 3}, {"codec", "h264"}, {"container", "mp4"}}; }, true},
    {"width without height", [](json& j) { j["properties"].erase("image_height"); }, false},
    {"zero page count", [](json& j) { j["properties"]["page_count"] = 0; }, false},
    {"properties version 2", [](json& j) { j["properties"]["schema_version"] = 2; }, false},
    {"unknown property", [](json& j) { j["properties"]["bitrate"] = 1; }, false},
    {"width over 32 bits", [](json& j) { j["properties"]["image_width"] = 4294967296ull; }, false},
  });
}

// One grant with every required key; removing "used" is refused, while expires_at_ms and
// max_redemptions may be absent, null or numbers.
json share_grant() {
  return json::parse(R"({
    "grant_id": "67e55044-10b1-426f-9247-bb680e5fe0c8", "subject": {"kind": "bearer_link"},
    "permission": "View", "revoked": false, "expired": false, "used": false,
    "exhausted": false, "status": "active", "redemptions": 0
  })");
}

// Unlike metadata and history, the share record accepts a non-UUID record_id "r". The subject kind
// decides its keys: "person" needs a 32-element person key and "bearer_link" refuses one. The
// grant list is capped: 32 grants pass and 33 fail.
TEST(ShareProjection, ShapeAndChecks) {
  json base = {{"schema_version", 1}, {"record_id", "r"}, {"observed_at_ms", 5}, {"grants", json::array({share_grant()})}};
  run_cases(base, read_share, {
    {"base", [](json&) {}, true},
    {"person subject", [](json& j) { j["grants"][0]["subject"] = {{"kind", "person"}, {"person", key32(7)}}; }, true},
    {"person with a short key", [](json& j) { j["grants"][0]["subject"] = {{"kind", "person"}, {"person", json::array({1, 2})}}; }, false},
    {"link with a person key", [](json& j) { j["grants"][0]["subject"] = {{"kind", "bearer_link"}, {"person", key32(7)}}; }, false},
    {"unknown subject kind", [](json& j) { j["grants"][0]["subject"] = {{"kind", "group"}}; }, false},
    {"expiry and limit given", [](json& j) { j["grants"][0]["expires_at_ms"] = 9; j["grants"][0]["max_redemptions"] = 3; }, true},
    {"expiry and limit null", [](json& j) { j["grants"][0]["expires_at_ms"] = nullptr; j["grants"][0]["max_redemptions"] = nullptr; }, true},
    {"permission lower case", [](json& j) { j["grants"][0]["permission"] = "view"; }, false},
    {"unknown status", [](json& j) { j["grants"][0]["status"] = "paused"; }, false},
    {"unknown grant key", [](json& j) { j["grants"][0]["note"] = ""; }, false},
    {"missing used", [](json& j) { j["grants"][0].erase("used"); }, false},
    {"schema version 2", [](json& j) { j["schema_version"] = 2; }, false},
    {"32 grants", [](json& j) { j["grants"] = json(std::vector<json>(32, share_grant())); }, true},
    {"33 grants", [](json& j) { j["grants"] = json(std::vector<json>(33, share_grant())); }, false},
  });
}

// Fixed ids for the history records: v1 is a root version and v2 names v1 as its parent, which
// makes v2 the only head.
constexpr const char* record = "67e55044-10b1-426f-9247-bb680e5fe0c8";
constexpr const char* v1 = "11111111-1111-4111-8111-111111111111";
constexpr const char* v2 = "22222222-2222-4222-8222-222222222222";

// A version carrying every required key, with 32-element actor keys and hashes and the plain
// "Edit" provenance.
json version(const char* id, std::vector<std::string> parents) {
  return {{"id", id}, {"record_id", record}, {"parents", parents},
          {"actor", {{"person", key32(1)}, {"device", key32(2)}}},
          {"timestamp_ms", 1000}, {"content_hash", key32(3)}, {"metadata_hash", key32(4)},
          {"provenance", "Edit"}};
}

// An open conflict between v1 and v2; the cases expect "Open" to need a null resolution and
// "Resolved" to need one.
json conflict() {
  return {{"id", "33333333-3333-4333-8333-333333333333"}, {"record_id", record},
          {"versions", {v1, v2}}, {"status", "Open"}, {"resolution", nullptr}};
}

// total_versions equals the two listed versions; the "total below listed" case shows it may not be
// smaller.
json history_base() {
  return {{"schema_version", 1}, {"record_id", record}, {"total_versions", 2},
          {"versions_truncated", false}, {"heads", {v2}},
          {"versions", {version(v1, {}), version(v2, {v1})}},
          {"conflicts_truncated", false}, {"conflicts", json::array({conflict()})}};
}

// The history cases expect at most 12 versions, and refuse 9 heads, 9 conflicts or 9 parents. A
// version may not list itself as a parent. A version's record_id must match the record's exactly,
// since capitals are refused there, yet a conflict's record_id in capitals is accepted.
// content_hash may be null, but its key must be present.
TEST(HistoryProjection, ShapeAndChecks) {
  const json resolution = {{"strategy", "KeepBoth"}, {"result", v2},
                           {"actor", {{"person", key32(1)}, {"device", key32(2)}}}, {"timestamp_ms", 5}};
  run_cases(history_base(), read_history, {
    {"base", [](json&) {}, true},
    {"record id not a UUID", [](json& j) { j["record_id"] = "r"; for (auto& v : j["versions"]) v["record_id"] = "r"; j["conflicts"] = json::array(); }, false},
    {"13 versions", [](json& j) { j["versions"] = json(std::vector<json>(13, version(v1, {}))); j["total_versions"] = 13; }, false},
    {"12 versions", [](json& j) { j["versions"] = json(std::vector<json>(12, version(v1, {}))); j["total_versions"] = 12; }, true},
    {"9 heads", [](json& j) { j["heads"] = std::vector<std::string>(9, v1); }, false},
    {"9 conflicts", [](json& j) { j["conflicts"] = json(std::vector<json>(9, conflict())); }, false},
    {"total below listed", [](json& j) { j["total_versions"] = 1; }, false},
    {"own parent", [](json& j) { j["versions"][1]["parents"] = {v1, v2}; }, false},
    {"9 parents", [](json& j) { j["versions"][1]["parents"] = std::vector<std::string>(9, v1); }, false},
    {"version of another record", [](json& j) { j["versions"][0]["record_id"] = "67E55044-10B1-426F-9247-BB680E5FE0C8"; }, false},
    {"no content hash", [](json& j) { j["versions"][0]["content_hash"] = nullptr; }, true},
    {"content hash key missing", [](json& j) { j["versions"][0].erase("content_hash"); }, false},
    {"restore provenance", [](json& j) { j["versions"][0]["provenance"] = {{"Restore", {{"from", v1}}}}; }, true},
    {"conflict record id in capitals", [](json& j) { j["conflicts"][0]["record_id"] = "67E55044-10B1-426F-9247-BB680E5FE0C8"; }, true},
    {"conflict of another record", [](json& j) { j["conflicts"][0]["record_id"] = v1; }, false},
    {"conflict with one version", [](json& j) { j["conflicts"][0]["versions"] = {v1}; }, false},
    {"resolved conflict", [=](json& j) { j["conflicts"][0]["status"] = "Resolved"; j["conflicts"][0]["resolution"] = resolution; }, true},
    {"resolved without resolution", [](json& j) { j["conflicts"][0]["status"] = "Resolved"; }, false},
    {"open with resolution", [=](json& j) { j["conflicts"][0]["resolution"] = resolution; }, false},
    {"unknown strategy", [=](json& j) { j["conflicts"][0]["status"] = "Resolved"; j["conflicts"][0]["resolution"] = resolution; j["conflicts"][0]["resolution"]["strategy"] = "Ours"; }, false},
    {"unknown conflict status", [](json& j) { j["conflicts"][0]["status"] = "open"; }, false},
    {"unknown key in a version", [](json& j) { j["versions"][0]["size"] = 1; }, false},
  });
}

// A 14000-character note keeps the dump within HistoryProjection::max_bytes, and one of 16400
// characters is expected to push it past and be refused.
TEST(HistoryProjection, LargeRecordWithinTheLimit) {
  json j = history_base();
  std::string note(14000, 'n');
  j["versions"][0]["provenance"] = {{"note", note}};
  ASSERT_LE(j.dump().size(), HistoryProjection::max_bytes);
  const auto h = read_history(j.dump());
  ASSERT_TRUE(h);
  // Provenance may also be an object with keys of its own, and it reads back as JSON that can be
  // indexed by key.
  EXPECT_EQ(h->versions[0].provenance["note"], note);
  EXPECT_EQ(h->conflicts[0].versions.size(), 2u);
  j["versions"][0]["provenance"]["note"] = std::string(16400, 'n');
  EXPECT_FALSE(read_history(j.dump()));
}

}  // namespace
}  // namespace vemo::model

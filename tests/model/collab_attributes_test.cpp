/*
 * Checks how a listing with projections turns the vemo extended attributes on each item into
 * FileEntry fields. Each test writes chosen attribute values onto files in a shared-memory test
 * folder, lists the folder and looks entries up by name through listed. The cases fix each
 * attribute's byte limit and shape. They also show that one rejected attribute leaves the others
 * readable, and that parsed JSON records are shared between equal attribute texts until
 * forget_parsed_records is called.
 */
#include "model/collab_attributes.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "model/listing.hpp"
#include "support/test_dir.hpp"

namespace vemo::model {
namespace {

using namespace vemo::testing;

constexpr const char* availability_json =
    R"({"schema_version":1,"record_id":"r","residency":{"state":"not_resident"},)"
    R"("transfer":{"phase":"queued","error_truncated":false},"policy":"pinned",)"
    R"("replicas":{"state":"unknown"},"freshness":{}})";

// Fills with trailing spaces to exactly size bytes, so the JSON stays valid while its length sits
// on either side of a limit; a size below the text's length would truncate it instead.
std::string padded(std::string json, std::size_t size) {
  json.resize(size, ' ');
  return json;
}

// Builds a valid share record of exactly size bytes by padding record_id with 'r'; size must be at
// least the combined length of head and tail, since the subtraction is unsigned.
std::string share_json(std::size_t size) {
  const std::string head = R"({"schema_version":1,"record_id":")";
  const std::string tail = R"(","observed_at_ms":1,"grants":[]})";
  return head + std::string(size - head.size() - tail.size(), 'r') + tail;
}

// Lists the whole folder with projections on each call, so every lookup sees the current
// attributes; an unlisted name records a test failure and yields a default entry.
FileEntry listed(const TestDir& dir, const std::string& name) {
  const auto entries = list_directory(dir.path(), ReadProjections::Yes);
  EXPECT_TRUE(entries);
  for (const auto& e : *entries)
    if (e.name == name) return e;
  ADD_FAILURE() << name << " not listed";
  return {};
}

// Each case writes its own file, f0, f1 and so on. Content-hash and record-id must be exactly 32
// and 16 bytes, zero bytes included, and sync is trimmed of surrounding whitespace but stays
// case-sensitive.
TEST(CollabAttributes, EachAttributeWithinItsLimitAndShape) {
  TestDir dir(Place::Shm);
  const struct {
    std::string attribute, value;
    std::function<bool(const FileEntry&)> present;
    bool expected;
  } cases[] = {
      {"user.vemo.content-hash", std::string(32, 'h'), [](auto& e) { return e.content_hash.has_value(); }, true},
      {"user.vemo.content-hash", std::string(31, 'h'), [](auto& e) { return e.content_hash.has_value(); }, false},
      {"user.vemo.content-hash", std::string(33, 'h'), [](auto& e) { return e.content_hash.has_value(); }, false},
      {"user.vemo.record-id", std::string(16, '\0'), [](auto& e) { return e.record_id.has_value(); }, true},
      {"user.vemo.record-id", std::string(17, 'i'), [](auto& e) { return e.record_id.has_value(); }, false},
      {"user.vemo.sync", " projected\n", [](auto& e) { return e.sync == SyncState::Projected; }, true},
      {"user.vemo.sync", "\xC2\xA0" "downloading\t", [](auto& e) { return e.sync == SyncState::Downloading; }, true},
      {"user.vemo.sync", "Projected", [](auto& e) { return e.sync.has_value(); }, false},
      {"user.vemo.sync", "local\xFF", [](auto& e) { return e.sync.has_value(); }, false},
      {"user.vemo.availability", padded(availability_json, 2048), [](auto& e) { return bool(e.availability); }, true},
      {"user.vemo.availability", padded(availability_json, 2049), [](auto& e) { return bool(e.availability); }, false},
      {"user.vemo.availability", "{not json", [](auto& e) { return bool(e.availability); }, false},
      {"user.vemo.share", share_json(16384), [](auto& e) { return bool(e.share); }, true},
      {"user.vemo.share", share_json(16385), [](auto& e) { return bool(e.share); }, false},
  };
  // The counter makes f9 the tenth case, the 2048-byte availability record checked again below;
  // availability is accepted up to 2048 bytes and share up to 16384.
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "f" + std::to_string(n++);
    dir.add({.name = name, .xattrs = {{c.attribute, c.value}}});
    EXPECT_EQ(c.present(listed(dir, name)), c.expected) << c.attribute << " = " << c.value.substr(0, 40);
  }
  ContentHash expected;
  expected.fill('h');
  EXPECT_EQ(*listed(dir, "f0").content_hash, expected);
  EXPECT_EQ(listed(dir, "f9").availability->policy, AvailabilityPolicy::Pinned);
}

// Sync and record-id survive beside an oversized availability record, and a history value of "[]"
// yields no history; the file has no content, so its size stays 0.
TEST(CollabAttributes, OneBadAttributeLeavesTheOthersAlone) {
  TestDir dir(Place::Shm, {{.name = "f",
                            .xattrs = {{"user.vemo.sync", "local"},
                                       {"user.vemo.availability", padded(availability_json, 2049)},
                                       {"user.vemo.record-id", std::string(16, 'i')},
                                       {"user.vemo.history", "[]"},
                                       {"user.other", "x"}}}});
  const FileEntry e = listed(dir, "f");
  EXPECT_EQ(e.sync, SyncState::Local);
  EXPECT_TRUE(e.record_id);
  EXPECT_FALSE(e.availability);
  EXPECT_FALSE(e.history);
  EXPECT_EQ(e.size, 0u);
}

// Both items carry all six attributes: the folder keeps record-id, availability and share but
// drops sync, content hash and metadata, which the file keeps.
TEST(CollabAttributes, FoldersNeverCarrySyncHashOrMetadata) {
  const std::string metadata =
      R"({"schema_version":1,"record_id":"67e55044-10b1-426f-9247-bb680e5fe0c8","properties":{"schema_version":1}})";
  const std::vector<std::pair<std::string, std::string>> all = {
      {"user.vemo.sync", "local"},          {"user.vemo.content-hash", std::string(32, 'h')},
      {"user.vemo.metadata", metadata},     {"user.vemo.record-id", std::string(16, 'i')},
      {"user.vemo.availability", availability_json}, {"user.vemo.share", share_json(200)}};
  TestDir dir(Place::Shm, {{.name = "d", .kind = Kind::Folder, .xattrs = all}, {.name = "f", .xattrs = all}});

  const FileEntry d = listed(dir, "d");
  EXPECT_FALSE(d.sync || d.content_hash || d.metadata);
  EXPECT_TRUE(d.record_id && d.availability && d.share);
  const FileEntry f = listed(dir, "f");
  EXPECT_TRUE(f.sync && f.content_hash && f.metadata && f.record_id && f.availability && f.share);
}

// The symlink reports its own attributes, not those of the file it points to.
TEST(CollabAttributes, LinksAreNotFollowed) {
  TestDir dir(Place::Shm, {{.name = "target", .xattrs = {{"user.vemo.sync", "local"}}}, symlink("link", "target")});
  EXPECT_TRUE(listed(dir, "target").sync);
  EXPECT_FALSE(listed(dir, "link").sync);
}

TEST(CollabAttributes, ProjectionsAreAbsentWithoutTheFlag) {
  TestDir dir(Place::Shm, {{.name = "f", .xattrs = {{"user.vemo.sync", "local"}}}});
  const auto entries = list_directory(dir.path(), ReadProjections::No);
  EXPECT_FALSE((*entries)[0].sync);
}

}  // namespace
}  // namespace vemo::model

namespace vemo::model {
namespace {

// Files f and g carry identical availability text, so both entries point to one parsed record. A
// changed value is parsed afresh and a broken one gives none. After forget_parsed_records, g is
// parsed again into an equal record.
TEST(CollabAttributes, ReReadingKeepsUnchangedRecordsAndSeesChangedOnes) {
  TestDir dir(Place::Shm, {{.name = "f", .xattrs = {{"user.vemo.availability", availability_json}}},
                           {.name = "g", .xattrs = {{"user.vemo.availability", availability_json}}}});
  const FileEntry first = listed(dir, "f");
  const FileEntry again = listed(dir, "f");
  ASSERT_TRUE(first.availability);
  EXPECT_EQ(first.availability.get(), again.availability.get());  // not parsed a second time
  EXPECT_EQ(listed(dir, "g").availability.get(), first.availability.get());

  std::string pinned = availability_json;
  // 8 is the length of "pinned" with its quotes, so only the policy value is swapped.
  pinned.replace(pinned.find("\"pinned\""), 8, "\"automatic\"");
  dir.set_xattr(dir / "f", "user.vemo.availability", pinned);
  EXPECT_EQ(listed(dir, "f").availability->policy, AvailabilityPolicy::Automatic);
  dir.set_xattr(dir / "f", "user.vemo.availability", "{broken");
  EXPECT_FALSE(listed(dir, "f").availability);
  forget_parsed_records();
  EXPECT_EQ(*listed(dir, "g").availability, *first.availability);
}

}  // namespace
}  // namespace vemo::model

/*
 * Tests how history_offer turns a file's history projection and its on-disk content hash into
 * restore and conflict choices, and how a version's provenance becomes a label id. Helpers build
 * versions and conflicts from small numbers: id(n) puts n in the last two digits of a fixed UUID,
 * hash(b) fills every byte with b, and each version's device bytes are 0xa0 plus n. The current
 * version is found by matching the file's content hash against the versions' hashes.
 */
#include "model/history_offer.hpp"

#include <gtest/gtest.h>

namespace vemo::model {
namespace {

Uuid id(int n) { return *Uuid::parse("00000000-0000-4000-8000-0000000000" + std::string(n < 10 ? "0" : "") + std::to_string(n)); }

ContentHash hash(std::uint8_t b) {
  ContentHash h{};
  h.fill(b);
  return h;
}

// A version built without content models one whose content hash is unknown; provenance is always
// "Edit" here.
HistoryVersion version(int n, std::optional<std::uint8_t> content) {
  HistoryVersion v;
  v.id = id(n).to_string();
  if (content) v.content_hash = hash(*content);
  v.actor.device.fill(static_cast<std::uint8_t>(0xa0 + n));
  v.provenance = "Edit";
  return v;
}

FileEntry entry_with(HistoryProjection history, std::optional<std::uint8_t> content, std::string name = "notes.txt") {
  FileEntry e;
  e.name = name;
  e.path = os::RawPath(std::filesystem::path("/w") / name);
  if (content) e.content_hash = hash(*content);
  e.history = std::move(history);
  return e;
}

collab_types::FileConflictV1 conflict(int n, std::vector<int> versions, bool open = true) {
  collab_types::FileConflictV1 c;
  c.id = id(n);
  c.record_id = id(99);
  for (int v : versions) c.versions.push_back(id(v));
  c.status = open ? collab_types::ConflictStatus::Open : collab_types::ConflictStatus::Resolved;
  return c;
}

// With head 3 current, the previous version is 2. Once 2 loses its hash, it is 1. Once 1's id is
// not a UUID, none is offered. An entry without history gives no offer at all.
TEST(HistoryOffer, RestorePreviousIsTheLatestNonCurrentVersionWithContent) {
  HistoryProjection h;
  h.versions = {version(1, 1), version(2, 2), version(3, 3)};
  h.heads = {id(3).to_string()};
  EXPECT_EQ(history_offer(entry_with(h, 3))->previous_version, id(2));
  h.versions[1].content_hash.reset();
  EXPECT_EQ(history_offer(entry_with(h, 3))->previous_version, id(1));
  h.versions[0].id = "not-a-uuid";
  EXPECT_EQ(history_offer(entry_with(h, 3))->previous_version, std::nullopt);
  FileEntry plain;
  EXPECT_EQ(history_offer(plain), std::nullopt);
}

// Heads 2 and 3 with content 3 make 3 current and 2 the other. Only the open conflict 10 is
// offered, labelled by the first eight characters of its id, with version 2's device shown as hex
// of its 0xa2 bytes.
TEST(HistoryOffer, ConflictChoicesNameTheCurrentAndTheOtherVersion) {
  HistoryProjection h;
  h.versions = {version(1, 1), version(2, 2), version(3, 3)};
  h.heads = {id(2).to_string(), id(3).to_string()};
  h.conflicts = {conflict(10, {2, 3}), conflict(11, {3, 2}, false)};
  const auto offer = history_offer(entry_with(h, 3));
  ASSERT_EQ(offer->conflicts.size(), 1u) << "resolved conflicts are not offered";
  const ConflictChoice& c = offer->conflicts[0];
  EXPECT_EQ(c.conflict_id, id(10));
  EXPECT_EQ(c.label, "00000000");
  EXPECT_EQ(c.current_version, id(3));
  EXPECT_EQ(c.other_version, id(2));
  EXPECT_EQ(c.device, "a2a2a2a2a2a2");
  EXPECT_TRUE(c.reviewable);

  struct Case {
    const char* what;
    std::optional<std::uint8_t> content;
    std::string name;
    std::size_t conflicts;
    bool reviewable;
  };
  // No conflict is offered when no single current version can be found, and reviewability depends
  // on the extension, compared ignoring case.
  for (const Case& k : std::vector<Case>{{"no content hash known", std::nullopt, "a.txt", 0, false},
                                         {"content matches no version", 7, "a.txt", 0, false},
                                         {"upper-case TXT", 3, "a.TXT", 1, true},
                                         {"kwel", 3, "a.Kwel", 1, true},
                                         {"rtf", 3, "a.rtf", 1, false}}) {
    const auto o = history_offer(entry_with(h, k.content, k.name));
    ASSERT_EQ(o->conflicts.size(), k.conflicts) << k.what;
    if (k.conflicts) EXPECT_EQ(o->conflicts[0].reviewable, k.reviewable) << k.what;
  }
  // Two versions with the content on disk: which one is current is not known.
  h.versions[1].content_hash = hash(3);
  EXPECT_TRUE(history_offer(entry_with(h, 3))->conflicts.empty());
}

// String provenances map to their own label. An object with a Restore key gives the restored
// label, while other objects, numbers and Sync give the changed label.
TEST(HistoryOffer, ActionLabels) {
  using nlohmann::json;
  const std::vector<std::pair<json, std::string_view>> cases{
      {"Create", "files-history-action-created"},      {"Edit", "files-history-action-edited"},
      {"Rename", "files-history-action-renamed"},      {"Move", "files-history-action-moved"},
      {"Delete", "files-history-action-deleted"},      {"ConflictResolution", "files-history-action-conflict-resolved"},
      {"Sync", "files-history-action-changed"},        {json{{"Restore", "x"}}, "files-history-action-restored"},
      {json{{"Other", 1}}, "files-history-action-changed"}, {42, "files-history-action-changed"},
  };
  for (const auto& [provenance, label] : cases) EXPECT_EQ(history_action_label_id(provenance), label) << provenance;
}

}  // namespace
}  // namespace vemo::model

/*
 * Tests the control channel kept in extended attributes: history requests rendered as JSON and
 * written onto the file itself, plain control attributes, history previews read from an attribute
 * named after a version, and the lookup of a share service's socket path through attributes on
 * folder roots. Each writer is checked for its size bound and its error text, and each reader for
 * the values it refuses. The tests create real files, so attributes are read back with the
 * `attribute` helper.
 */
#include "collab/control_attributes.hpp"

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/xattr.hpp"
#include "support/test_dir.hpp"

namespace vemo::collab {
namespace {

using collab_types::ConflictStrategy;
using testing::Place;
using testing::TestDir;

// Ids with hex letters, so an uppercase or unhyphenated form would show.
const Uuid version = *Uuid::parse("ABCDEF01-2345-4678-9ABC-DEF012345678");
const Uuid conflict = *Uuid::parse("fedcba98-7654-4321-8fed-cba987654321");

// Reads an attribute with a 65536-byte limit; any failure, such as a missing file or a missing
// attribute, becomes nullopt.
std::optional<std::string> attribute(const std::filesystem::path& path, const std::string& name) {
  std::string value;
  if (!os::get_xattr(path.c_str(), name.c_str(), 65536, value)) return std::nullopt;
  return value;
}

TEST(HistoryRequest, IsCompactJsonWithKeysInOrder) {
  // Keys keep a fixed order and there is no whitespace; the uppercase id comes out lowercase and
  // hyphenated.
  EXPECT_EQ(history_request_json({RestoreVersion{version}}).value(),
            R"({"schema_version":1,"operation":{"operation":"restore",)"
            R"("version_id":"abcdef01-2345-4678-9abc-def012345678"}})");

  const std::vector<std::pair<ConflictStrategy, const char*>> strategies = {
      {ConflictStrategy::KeepCurrent, "KeepCurrent"},
      {ConflictStrategy::UseOther, "UseOther"},
      {ConflictStrategy::KeepBoth, "KeepBoth"},
      {ConflictStrategy::Merge, "Merge"},
  };
  // Each strategy is written as its enumerator's name.
  for (const auto& [strategy, word] : strategies) {
    EXPECT_EQ(history_request_json({ResolveConflict{conflict, strategy, version}}).value(),
              std::string(R"({"schema_version":1,"operation":{"operation":"resolve_conflict",)"
                          R"("conflict_id":"fedcba98-7654-4321-8fed-cba987654321","strategy":")") +
                  word + R"(","version_id":"abcdef01-2345-4678-9abc-def012345678"}})");
  }
}

TEST(HistoryRequest, IsWrittenToTheFileItself) {
  TestDir dir({testing::file("a.txt")});
  const auto path = dir / "a.txt";
  const HistoryControlRequest request{ResolveConflict{conflict, ConflictStrategy::UseOther, version}};
  // The request goes to the history_control attribute of the file named by the path, as exactly
  // the JSON that history_request_json produces.
  ASSERT_TRUE(encode_history_request(path, request, HistoryRequestKind::Conflict));
  EXPECT_EQ(attribute(path, control_attr::history_control), history_request_json(request).value());
}

TEST(HistoryRequest, NeverWritesMoreThanTheBound) {
  TestDir dir({testing::file("a.txt")});
  const auto path = dir / "a.txt";
  // A value of exactly the bound is written whole.
  const std::string at_bound(max_history_request_bytes, 'x');
  ASSERT_TRUE(write_history_request(path, at_bound, HistoryRequestKind::Restore));
  EXPECT_EQ(attribute(path, control_attr::history_control), at_bound);

  const std::string beyond(max_history_request_bytes + 1, 'y');
  // One byte more is refused with a message naming the kind of request, and the earlier value
  // stays in place.
  EXPECT_EQ(write_history_request(path, beyond, HistoryRequestKind::Restore).error(),
            "History request exceeds its wire bound");
  EXPECT_EQ(write_history_request(path, beyond, HistoryRequestKind::Conflict).error(),
            "Conflict request exceeds its wire bound");
  EXPECT_EQ(attribute(path, control_attr::history_control), at_bound);
}

TEST(HistoryRequest, WriteErrorsAreTheServiceAnswerWithTheSystemText) {
  TestDir dir({testing::file("target"), testing::symlink("link", "target")});
  const HistoryControlRequest request{RestoreVersion{version}};
  // The message is the kind's sentence, then the system's text for the errno with its number; 2 is
  // ENOENT.
  EXPECT_EQ(encode_history_request(dir / "missing", request, HistoryRequestKind::Restore).error(),
            "Could not restore that version: No such file or directory (os error 2)");
  EXPECT_EQ(encode_history_request(dir / "missing", request, HistoryRequestKind::Conflict).error(),
            "Could not resolve that conflict: No such file or directory (os error 2)");

  // A request for a link concerns the link: it is refused there and never reaches the target.
  EXPECT_FALSE(encode_history_request(dir / "link", request, HistoryRequestKind::Restore));
  EXPECT_EQ(attribute(dir / "target", control_attr::history_control), std::nullopt);
}

TEST(ControlAttribute, CreatesOrReplacesAndReportsErrno) {
  TestDir dir({testing::file("a")});
  ASSERT_TRUE(write_control_attribute(dir / "a", control_attr::pin, "pinned"));
  ASSERT_TRUE(write_control_attribute(dir / "a", control_attr::pin, "automatic"));
  // The second write replaced the first rather than failing because the attribute already existed.
  EXPECT_EQ(attribute(dir / "a", control_attr::pin), "automatic");
  // Errors from this writer are the raw errno, not a message.
  EXPECT_EQ(write_control_attribute(dir / "missing", control_attr::availability_control, "evict").error(),
            ENOENT);
}

TEST(HistoryPreview, OnlyExactBoundedTextIsAPreview) {
  TestDir dir(Place::Shm);
  // The attribute name ends in the version id in lowercase, matching the `version` constant.
  const std::string name = "user.vemo.history-preview.abcdef01-2345-4678-9abc-def012345678";
  struct Case {
    const char* what;
    std::string value;
    bool shown;
  };
  // A preview must be valid UTF-8 with no NUL and at most max_history_preview_bytes long; empty
  // text counts as a preview.
  const std::vector<Case> cases = {
      {"text", "Grüße\nline two", true},
      {"empty", "", true},
      {"at the bound", std::string(max_history_preview_bytes, 'a'), true},
      {"one byte beyond", std::string(max_history_preview_bytes + 1, 'a'), false},
      {"a NUL inside", std::string("ab\0cd", 5), false},
      {"a NUL at the end", std::string("abcd\0", 5), false},
      {"invalid UTF-8", "caf\xe9", false},
      {"a surrogate", "\xed\xa0\x80", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto path = dir.add({.name = c.what, .xattrs = {{name, c.value}}});
    const auto preview = read_history_preview(path, version);
    EXPECT_EQ(preview.has_value(), c.shown);
    // The text is compared only where a preview is expected and present, so a wrong has_value does
    // not also dereference an empty optional.
    if (c.shown && preview) {
      EXPECT_EQ(*preview, c.value);
    }
  }
  // A file without the attribute and a missing file both give no preview.
  EXPECT_EQ(read_history_preview(dir.add(testing::file("none")), version), std::nullopt);
  EXPECT_EQ(read_history_preview(dir / "missing", version), std::nullopt);
}

TEST(ShareService, UsesTheInnermostRootHoldingTheFile) {
  TestDir dir(Place::Shm);
  const auto w = dir.add(testing::folder("w"));
  const auto team = dir.add(testing::folder("w/team"));
  dir.add(testing::folder("w/team/a"));
  const auto w2 = dir.add(testing::folder("w2"));
  dir.add(testing::folder("w/bare"));
  dir.set_xattr(w, control_attr::share_control, "/run/outer.sock");
  dir.set_xattr(team, control_attr::share_control, "/run/team.sock");
  dir.set_xattr(w2, control_attr::share_control, "/run/w2.sock");
  // The roots are given in no particular order, with an outer root listed after its inner one.
  const std::vector<std::filesystem::path> roots = {team, w, w2, w / "bare"};

  EXPECT_EQ(share_service_path(team / "a", roots), "/run/team.sock");
  // A root counts as holding itself.
  EXPECT_EQ(share_service_path(team, roots), "/run/team.sock");
  EXPECT_EQ(share_service_path(w / "other", roots), "/run/outer.sock");
  EXPECT_EQ(share_service_path(w2 / "x", roots), "/run/w2.sock");
  // The innermost root decides, even when it has no pointer: no fall back to an outer one.
  EXPECT_EQ(share_service_path(w / "bare" / "x", roots), std::nullopt);
  // A path under no root, or an empty root list, finds nothing.
  EXPECT_EQ(share_service_path(dir / "elsewhere", roots), std::nullopt);
  EXPECT_EQ(share_service_path(team / "a", {}), std::nullopt);
}

TEST(ShareService, RefusesValuesThatAreNotAnAbsoluteSocketPath) {
  TestDir dir(Place::Shm);
  struct Case {
    const char* what;
    std::string value;
    bool accepted;
  };
  // A value must be a non-empty absolute path of valid UTF-8 with no NUL and at most
  // max_share_control_bytes long; a value starting with NUL is refused too.
  const std::vector<Case> cases = {
      {"absolute", "/run/share.sock", true},
      {"at the bound", "/" + std::string(max_share_control_bytes - 1, 's'), true},
      {"one byte beyond", "/" + std::string(max_share_control_bytes, 's'), false},
      {"relative", "run/share.sock", false},
      {"empty", "", false},
      {"invalid UTF-8", "/run/\xff.sock", false},
      {"a NUL inside", std::string("/run/a\0b", 8), false},
      {"abstract name", std::string("\0share", 6), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto root = dir.add({.name = c.what, .kind = testing::Kind::Folder, .xattrs = {{control_attr::share_control, c.value}}});
    // Each case gets its own folder, used as the only root, so the lookup reads only that folder's
    // attribute.
    const auto found = share_service_path(root / "file", {root});
    EXPECT_EQ(found.has_value(), c.accepted);
    if (c.accepted && found) {
      EXPECT_EQ(found->native(), c.value);
    }
  }
}

}  // namespace
}  // namespace vemo::collab

/*
 * Tests the history feature against a fake host and a real file whose extended attributes hold the
 * published history, the version previews, the merge verdicts and the control value the feature
 * writes. The fixture publishes a two-version history before listing, so each test starts with one
 * listed, selected file that has a history. Requests go in through apply. host.settle(feature)
 * runs before any result that depends on background work is checked: the status line, the written
 * control attribute, the re-read listing, the panel's diff and the merge sheet's action.
 */
#include "files_app/history/history_feature.hpp"

#include <sys/xattr.h>

#include <string>

#include <gtest/gtest.h>

#include "collab/control_attributes.hpp"
#include "files_app/fake_host.hpp"
#include "i18n/catalog.hpp"
#include "support/test_dir.hpp"

namespace vemo::app {
namespace {

using vemo::testing::Place;
using vemo::testing::TestDir;

constexpr const char* record = "9c1f5a2e-4b7d-4e0a-8f3c-2d6b1a9e7f40";
constexpr const char* older_id = "00000000-0000-4000-8000-000000000001";
constexpr const char* current_id = "00000000-0000-4000-8000-000000000002";
constexpr const char* conflict_id = "fedcba98-7654-4321-8fed-cba987654321";

// Builds a JSON array of 32 numbers, all equal to fill; for example, key(10) gives "[10,10,…,10]".
// Distinct fills keep the person, device and hash keys apart.
std::string key(int fill) {
  std::string out = "[";
  for (int i = 0; i < 32; ++i) out += (i ? "," : "") + std::to_string(fill);
  return out + "]";
}

// Two versions of one file, the second current; `total` counts what the service knows of.
std::string history(int total) {
  // Index 0 is the Create version with no parents. Index 1 is the Edit version with the older id
  // as its only parent, stamped 3600000 ms (one hour) later, and its hash fills are one higher (41
  // and 61 against 40 and 60).
  std::string versions;
  const char* ids[] = {older_id, current_id};
  for (int i = 0; i < 2; ++i) {
    const std::string parents = i == 0 ? "[]" : std::string("[\"") + older_id + "\"]";
    versions += std::string(i ? "," : "") + "{\"id\":\"" + ids[i] + "\",\"record_id\":\"" + record +
                "\",\"parents\":" + parents + ",\"actor\":{\"person\":" + key(10) + ",\"device\":" + key(20) +
                "},\"timestamp_ms\":" + std::to_string(1781431200000LL + 3600000LL * i) +
                ",\"content_hash\":" + key(40 + i) + ",\"metadata_hash\":" + key(60 + i) + ",\"provenance\":\"" +
                (i == 0 ? "Create" : "Edit") + "\"}";
  }
  // Only total_versions follows the argument, so a history read back after a change (3) can be
  // told apart from the one set up (2), while the heads and the versions stay the same.
  return std::string("{\"schema_version\":1,\"record_id\":\"") + record + "\",\"total_versions\":" +
         std::to_string(total) + ",\"versions_truncated\":false,\"heads\":[\"" + current_id + "\"],\"versions\":[" +
         versions + "],\"conflicts_truncated\":false,\"conflicts\":[]}";
}

// Reads one extended attribute straight from the file. A failed getxattr, such as for an absent
// attribute, gives an empty string; otherwise the result is the value, up to 4096 bytes.
std::string attribute(const std::filesystem::path& path, const std::string& name) {
  char value[4096];
  const ssize_t n = ::getxattr(path.c_str(), name.c_str(), value, sizeof value);
  return n < 0 ? std::string() : std::string(value, static_cast<std::size_t>(n));
}

// One file with a history, listed and selected; /dev/shm takes the large attribute values.
class HistoryFeatureTest : public ::testing::Test {
 protected:
  TestDir dir{Place::Shm};
  std::filesystem::path notes = dir.add(vemo::testing::file("notes.txt", "now\n"));
  testing::FakeHost host;
  // Members are built in declaration order, so the directory and its file exist before the host,
  // and the host exists before the feature that is built from it.
  HistoryFeature feature{host};

  void SetUp() override {
    // The history attribute must be in place before host.list, so that the listed entry is read
    // with it; the ASSERT stops the test when the listing has no history.
    dir.set_xattr(notes, "user.vemo.history", history(2));
    host.shown_location = dir.path();
    host.list({notes}, {0});
    ASSERT_TRUE(host.listing.front().history);
  }
};

TEST_F(HistoryFeatureTest, ARestoreIsWrittenOneAtATimeAndTheHistoryReadBackIsShown) {
  // The service answers by publishing the history again; here it is there before the request.
  dir.set_xattr(notes, "user.vemo.history", history(3));
  // The first restore is accepted and starts. The second one, sent while the first is outstanding,
  // only changes the status to the pending message.
  EXPECT_TRUE(feature.apply(msg::RestoreVersion{*Uuid::parse(older_id)}));
  EXPECT_EQ(host.status(), i18n::tr("files-restoring-version"));
  feature.apply(msg::RestoreVersion{*Uuid::parse(older_id)});
  EXPECT_EQ(host.status(), i18n::tr("files-history-change-pending"));

  // Settling ends the restore. The control attribute then names the older version, and the re-read
  // listing shows total_versions 3, from the history set just above.
  host.settle(feature);
  EXPECT_EQ(host.status(), i18n::tr("files-version-restored"));
  EXPECT_NE(attribute(notes, collab::control_attr::history_control).find(older_id), std::string::npos);
  EXPECT_EQ(host.listing.front().history->total_versions, 3u);

  // Without one file with a history selected nothing is asked of the service.
  host.selected.clear();
  feature.apply(msg::RestoreVersion{*Uuid::parse(older_id)});
  EXPECT_EQ(host.status(), i18n::tr("files-select-file-with-history"));
  // The refused request leaves nothing outstanding either.
  EXPECT_FALSE(feature.busy());
}

TEST_F(HistoryFeatureTest, ThePanelComparesTheChosenVersionWithTheCurrentOneOnAWorker) {
  // Previews are stored per version, under the prefix followed by the version id. The chosen
  // version reads "one","two" and the current one reads "one","three".
  dir.set_xattr(notes, std::string(collab::control_attr::history_preview_prefix) + older_id, "one\ntwo\n");
  dir.set_xattr(notes, std::string(collab::control_attr::history_preview_prefix) + current_id, "one\nthree\n");
  // Opening the panel for a path that is not listed is refused.
  EXPECT_FALSE(feature.apply(msg::OpenVersionHistory{dir / "gone.txt"}));
  ASSERT_TRUE(feature.apply(msg::OpenVersionHistory{notes}));
  EXPECT_TRUE(feature.panel_open());
  EXPECT_EQ(host.menus_closed, 1);
  feature.apply(msg::SelectHistoryVersion{0});
  feature.apply(msg::ToggleHistoryCompare{});
  host.settle(feature);
  ASSERT_TRUE(feature.panel_content());
  // A shared line is prefixed with two spaces, a line only in the chosen version with "- ", and a
  // line only in the current version with "+ ".
  EXPECT_EQ(feature.panel_content()->diff, (std::vector<std::string>{"  one", "- two", "+ three"}));

  // A version without a preview says so instead of a diff.
  ::removexattr(notes.c_str(), (std::string(collab::control_attr::history_preview_prefix) + older_id).c_str());
  // A second feature opens its own panel after the older preview was removed, so that preview is
  // looked up again and found missing.
  HistoryFeature fresh{host};
  fresh.apply(msg::OpenVersionHistory{notes});
  fresh.apply(msg::SelectHistoryVersion{0});
  fresh.apply(msg::ToggleHistoryCompare{});
  host.settle(fresh);
  EXPECT_EQ(fresh.panel_content()->diff, std::vector<std::string>{i18n::tr("files-history-preview-unavailable")});

  // Closing reports true while a panel is open and false once none is.
  EXPECT_TRUE(feature.apply(msg::CloseHistory{}));
  EXPECT_FALSE(feature.panel_open());
  EXPECT_FALSE(feature.apply(msg::CloseHistory{}));
}

TEST_F(HistoryFeatureTest, TheMergeReviewOffersMergingOnlyOnceTheServiceSaysItIsSafe) {
  const auto conflict = *Uuid::parse(conflict_id);
  const std::string preflight_name = std::string(collab::control_attr::merge_preflight_prefix) + conflict_id;
  struct Case {
    std::optional<std::string> preflight;
    std::optional<views::SheetActionKind> action;
    const char* says;
  };
  // Builds the preflight JSON for the conflict; only the "safe" field changes from case to case.
  const auto verdict = [&](const char* safe) {
    return std::string(R"({"schema_version":1,"conflict_id":")") + conflict_id + R"(","safe":)" + safe +
           R"(,"explanation":"No overlapping lines","diff_summary":"+2 -1"})";
  };
  // A safe verdict offers the safe-merge action. An unsafe verdict offers no action and asks for a
  // review. No preflight attribute at all says the review is unavailable.
  const Case cases[] = {
      {verdict("true"), views::SheetActionKind::MergeApplySafe, "files-merge-review-safe"},
      {verdict("false"), std::nullopt, "files-merge-review-needs-review"},
      {std::nullopt, std::nullopt, "files-merge-review-unavailable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    // Each case sets or removes the preflight attribute before reopening the review, so no verdict
    // carries over from the previous case.
    if (c.preflight) dir.set_xattr(notes, preflight_name, *c.preflight);
    else ::removexattr(notes.c_str(), preflight_name.c_str());
    feature.apply(msg::OpenMergeReview{conflict, *Uuid::parse(current_id), "a1b2c3d4e5f6"});
    ASSERT_TRUE(host.sheet && host.sheet->merge_review);
    EXPECT_FALSE(host.sheet->content.action);  // nothing to press while the check runs
    host.settle(feature);
    // After settling, the review is marked checked whatever the verdict, including when no
    // preflight was found.
    EXPECT_TRUE(host.sheet->merge_review->checked);
    EXPECT_EQ(host.sheet->content.action, c.action);
    const auto& details = host.sheet->content.details;
    EXPECT_NE(std::find(details.begin(), details.end(), i18n::tr(c.says)), details.end());
  }
}

}  // namespace
}  // namespace vemo::app

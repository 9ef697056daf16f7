/*
 * Checks AvailabilityFeature against a FakeHost, using files that carry availability records in a
 * user extended attribute. Each request the feature makes is written as another user attribute on
 * a file, so tests read results with lgetxattr and compare the host's status text and reread
 * count. Fixture files cover an automatic policy, a direct pin, a pin inherited from the parent,
 * and a plain file with no record, listed as rows 0 to 3.
 */
#include "files_app/availability/availability_feature.hpp"

#include <sys/xattr.h>

#include <gtest/gtest.h>

#include "files_app/availability_records.hpp"
#include "files_app/fake_host.hpp"
#include "support/test_dir.hpp"

namespace vemo::app {
namespace {

namespace fs = std::filesystem;
using vemo::testing::TestDir;

using testing::availability;
using testing::resident;
using testing::with_availability;

std::string attribute(const fs::path& path, const char* name) {
  char value[64] = {};
  const ssize_t n = ::lgetxattr(path.c_str(), name, value, sizeof value);
  return n < 0 ? "<none>" : std::string(value, static_cast<std::size_t>(n));
}

class AvailabilityFeatureTest : public ::testing::Test {
 protected:
  TestDir dir{with_availability("auto.txt", availability("automatic", false, resident)),
              with_availability("pinned.txt", availability("pinned", false, resident)),
              with_availability("inherited.txt", availability("pinned", true, resident)), vemo::testing::file("plain.txt")};
  testing::FakeHost host;
  AvailabilityFeature feature{host};

  void SetUp() override {
    host.shown_location = dir.path();
    host.list({dir / "auto.txt", dir / "pinned.txt", dir / "inherited.txt", dir / "plain.txt"});
  }
};

TEST_F(AvailabilityFeatureTest, RequestsGoToTheItemsTheyChangeAndTheFolderIsReadAgain) {
  // One step: which rows are selected, which message is sent, where a write must land, and what
  // status and reread count follow.
  struct Case {
    std::vector<std::size_t> selected;
    Message message;
    // Null when no write is expected; the value is then not checked either.
    const char* wrote_to;  // the item that got the request, if any
    const char* value;
    std::string status;
    // How many times the host must read the folder again; zero when nothing was written.
    int rereads;
  };
  // The cases run in order on the same files. For example, rows {0, 1} with KeepOffline pin only
  // auto.txt, because pinned.txt is already pinned, hence "1 item".
  const Case cases[] = {
      {{0, 1}, msg::KeepOffline{}, "auto.txt", "pinned", "Keeping 1 item offline", 1},
      {{0, 1}, msg::UseAutomaticStorage{}, "pinned.txt", "automatic", "Using automatic storage for 1 item", 1},
      {{2}, msg::UseAutomaticStorage{}, nullptr, nullptr, "No direct offline pin can be changed here", 0},
      {{3}, msg::KeepOffline{}, nullptr, nullptr, "No selected item needs an offline pin", 0},
      {{0}, msg::RetryDownload{}, nullptr, nullptr, "No selected transfer can be retried", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    // Reset for each case so that the count covers only this message.
    host.rereads = 0;
    host.selected.assign(c.selected, std::nullopt);
    const bool applied = std::visit(
        [&](const auto& m) {
          // Message types that apply does not accept yield false, which then fails the check
          // below.
          if constexpr (requires { feature.apply(m); }) return feature.apply(m);
          else return false;
        },
        c.message);
    EXPECT_TRUE(applied);
    EXPECT_EQ(host.status(), c.status);
    EXPECT_EQ(host.rereads, c.rereads);
    if (c.wrote_to) EXPECT_EQ(attribute(dir / c.wrote_to, "user.vemo.pin"), c.value);
  }
  // No case may write a pin to the inherited or the plain file.
  EXPECT_EQ(attribute(dir / "inherited.txt", "user.vemo.pin"), "<none>");
  EXPECT_EQ(attribute(dir / "plain.txt", "user.vemo.pin"), "<none>");
}

TEST_F(AvailabilityFeatureTest, ADestructiveRemovalWritesToEveryPathAndNamesTheOnesThatFailed) {
  ASSERT_EQ(::symlink("auto.txt", (dir / "link").c_str()), 0);  // a link takes no user attributes
  // Handled even though one path fails; the write to auto.txt still lands, and the folder is read
  // once.
  EXPECT_TRUE(feature.apply(msg::ConfirmDestructiveEviction{{dir / "auto.txt", dir / "link"}}));
  EXPECT_EQ(attribute(dir / "auto.txt", "user.vemo.availability-control"), "evict-destructive");
  EXPECT_TRUE(host.status().starts_with("Free local space failed: " + (dir / "link").native() + ": ")) << host.status();
  EXPECT_EQ(host.rereads, 1);
}

TEST_F(AvailabilityFeatureTest, TheSheetOpensOnlyForAnEntryWithARecord) {
  // A file without a record and a path that does not exist both return false, and no sheet
  // appears.
  EXPECT_FALSE(feature.apply(msg::ShowAvailability{dir / "plain.txt"}));
  EXPECT_FALSE(feature.apply(msg::ShowAvailability{dir / "gone.txt"}));
  EXPECT_FALSE(host.sheet);
  EXPECT_TRUE(feature.apply(msg::ShowAvailability{dir / "pinned.txt"}));
  ASSERT_TRUE(host.sheet);
  EXPECT_EQ(host.sheet->content.title, "Availability — pinned.txt");
}

}  // namespace
}  // namespace vemo::app

/*
 * Tests the sharing feature in three ways: requests refused up front with a reason, a revoke sent
 * to a stub share service on a socket in the test folder, and the share composer sheet. The
 * fixture gives the root folder the path of the share-control socket and gives report.txt a record
 * id, so report is the collaborative file and plain.txt is not. Requests that reach the service
 * run in the background. The tests poll until request_pending turns false, for at most 2500 rounds
 * of 2 ms each.
 */
#include "files_app/share/sharing_feature.hpp"

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "files_app/fake_host.hpp"
#include "i18n/catalog.hpp"
#include "support/share_service_stub.hpp"
#include "support/test_dir.hpp"

namespace vemo::app {
namespace {

namespace fs = std::filesystem;
using vemo::testing::TestDir;

// A 16-byte record id, written as raw bytes into report's record-id attribute.
const std::string record(16, '\x42');
const std::string grant = "\x01\x23\x45\x67\x89\xab\x4c\xde\x8f\x01\x23\x45\x67\x89\xab\xcd";

// A workspace root whose share service listens in the test folder, with one collaborative
// file that is shared and one plain file.
class SharingFeatureTest : public ::testing::Test {
 protected:
  TestDir dir{vemo::testing::folder("root"), vemo::testing::file("root/report.txt", "r"),
              vemo::testing::file("root/plain.txt", "p")};
  fs::path report = dir / "root/report.txt";
  testing::FakeHost host;
  SharingFeature feature{host};

  void SetUp() override {
    dir.set_xattr(dir / "root", "user.vemo.share-control", (dir / "share.sock").native());
    dir.set_xattr(report, "user.vemo.record-id", record);
    host.workspace_roots = {dir / "root"};
    host.shown_location = dir / "root";
    host.list({report, dir / "root/plain.txt"});
  }
};

TEST_F(SharingFeatureTest, RequestsThatCannotStartSayWhy) {
  struct Case {
    std::vector<std::size_t> selected;
    Message message;
    const char* says;
  };
  // An empty or multi-file selection is refused for the link and the options, and an empty one for
  // a revoke. plain.txt alone, with no record, is refused as unavailable.
  const Case cases[] = {
      {{}, msg::CopyShareLink{}, "files-select-collaborative-file"},
      {{0, 1}, msg::ShareWithOptions{}, "files-select-collaborative-file"},
      {{}, msg::RevokeGrant{}, "files-select-shared-file"},
      {{1}, msg::CopyShareLink{}, "files-sharing-unavailable"},  // no record, no service
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    // Each case replaces the whole selection and leaves no cursor.
    host.selected.assign(c.selected, std::nullopt);
    std::visit([&](const auto& m) {
      // Only messages that have an apply overload are sent, and each one counts as handled even
      // when it only sets a status.
      if constexpr (requires { feature.apply(m); }) EXPECT_TRUE(feature.apply(m));
    }, c.message);
    EXPECT_EQ(host.status(), i18n::tr(c.says));
    // A refused request leaves nothing pending.
    EXPECT_FALSE(feature.request_pending());
  }
}

TEST_F(SharingFeatureTest, ARevokeRunsOneAtATimeAndTheShareRecordIsReadBack) {
  dir.set_xattr(report, "user.vemo.share", "not a record the service would publish");
  // The stub listens on the socket the root folder names and is given one reply frame.
  vemo::testing::ShareServiceStub service(dir / "share.sock",
                                         {vemo::testing::frame(std::string("\x02\x01\x10", 3) + grant + "\x01")});
  // Selects report.txt and puts the cursor on it.
  host.selected.assign({0}, 0);
  feature.apply(msg::RevokeGrant{*Uuid::parse("01234567-89ab-4cde-8f01-23456789abcd")});
  EXPECT_EQ(host.status(), i18n::tr("files-revoking-access"));
  // The host counts the revoke as one background task.
  EXPECT_EQ(host.background, 1);
  // A second request while the revoke runs only gets the pending message.
  feature.apply(msg::CopyShareLink{});
  EXPECT_EQ(host.status(), i18n::tr("files-share-link-pending"));
  for (int i = 0; i < 2500 && feature.request_pending(); ++i) {
    feature.poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(host.status(), i18n::tr("files-access-revoked"));
  EXPECT_FALSE(host.listing.front().share);  // what the service publishes now: nothing valid
}

TEST_F(SharingFeatureTest, TheComposerKeepsItsChoicesAndSaysInItsSheetWhyItCannotSend) {
  // The composer opens only for a listed file.
  EXPECT_FALSE(feature.apply(msg::OpenShareComposer{dir / "root/gone.txt"}));
  ASSERT_TRUE(feature.apply(msg::OpenShareComposer{report}));
  ASSERT_TRUE(host.sheet && host.sheet->composer);
  EXPECT_EQ(host.sheet->folder, dir / "root");
  EXPECT_TRUE(feature.apply(msg::ChooseSheetOption{1, 1}));  // the access: Edit
  EXPECT_EQ(host.sheet->composer->permission, 1u);
  // Option 9 is out of range for the access choice and is refused.
  EXPECT_FALSE(feature.apply(msg::ChooseSheetOption{1, 9}));

  // The file is no longer listed: the form stays open and says why.
  const auto listed = host.listing;
  host.listing.erase(host.listing.begin());
  // The submit is handled but sends nothing; the sheet's alert and the status line both give the
  // reason.
  EXPECT_TRUE(feature.apply(msg::SubmitShareComposer{}));
  ASSERT_TRUE(host.sheet && host.sheet->composer && host.sheet->composer->alert);
  EXPECT_EQ(*host.sheet->composer->alert, i18n::tr("files-select-collaborative-file"));
  EXPECT_EQ(host.status(), i18n::tr("files-select-collaborative-file"));

  // Listed again, the link is asked for; nothing listens at the service's socket.
  host.listing = listed;
  // With the file listed again, submitting closes the sheet and sends the request. Since no socket
  // answers, the request ends with a "Share service unavailable" status.
  EXPECT_TRUE(feature.apply(msg::SubmitShareComposer{}));
  EXPECT_FALSE(host.sheet);
  for (int i = 0; i < 2500 && feature.request_pending(); ++i) {
    feature.poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_NE(host.status().find("Share service unavailable"), std::string::npos) << host.status();
  EXPECT_EQ(host.selected.selected(), std::vector<std::size_t>{0});  // the file it was opened for
}

}  // namespace
}  // namespace vemo::app

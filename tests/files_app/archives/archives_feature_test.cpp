/*
 * Checks ArchivesFeature on its own against a FakeHost, which stands in for the window and records
 * status text, started operations, reloads and automation replies. SetUp writes a real one-entry
 * trip.zip beside a plain a.txt and a text file named broken.zip, then lists all three as rows 0,
 * 1 and 2. Each test sets the host's selection or shown location, applies one message, and reads
 * back what the host recorded.
 */
#include "files_app/archives/archives_feature.hpp"

#include <gtest/gtest.h>

#include "files_app/fake_host.hpp"
#include "support/archive_fixture.hpp"
#include "support/test_dir.hpp"

namespace vemo::app {
namespace {

namespace fs = std::filesystem;
using vemo::testing::ArchiveFormat;
using vemo::testing::TestDir;

class ArchivesFeatureTest : public ::testing::Test {
 protected:
  TestDir dir{vemo::testing::file("a.txt", "A"), vemo::testing::file("broken.zip", "not a zip at all")};
  testing::FakeHost host;
  ArchivesFeature feature{host};

  void SetUp() override {
    vemo::testing::write_archive(dir / "trip.zip", ArchiveFormat::Zip, {{"Read me.txt", "A trip archive"}});
    host.shown_location = dir.path();
    // Row numbers used by the tests follow this order: 0 is a.txt, 1 is broken.zip, 2 is trip.zip.
    host.list({dir / "a.txt", dir / "broken.zip", dir / "trip.zip"});
  }
};

TEST_F(ArchivesFeatureTest, ExtractionRunsAsOneOperationAndReloadsWithWhatItMadeSelected) {
  // Only a.txt, which is not an archive, so no operation may start.
  host.selected.assign({0}, std::nullopt);
  feature.apply(msg::ExtractHere{});
  EXPECT_EQ(host.status(), "Select a ZIP, TAR, or TAR.GZ archive to extract");
  EXPECT_TRUE(host.operations.empty());

  // The rows are given out of order and mix a good archive, a broken one and a plain file, yet
  // they produce a single Extract operation.
  host.selected.assign({2, 1, 0}, std::nullopt);
  feature.apply(msg::ExtractHere{});
  ASSERT_EQ(host.operations, std::vector<OperationKind>{OperationKind::Extract});
  ASSERT_EQ(host.reloads.size(), 1u);
  // Only trip.zip yields a folder, so the reload selects just that one.
  EXPECT_EQ(host.reloads[0].select, std::vector<fs::path>{dir / "trip"});
  // "1 files" counts the single entry written into trip.zip, and the broken archive's path follows
  // the semicolon.
  EXPECT_TRUE(host.status().starts_with("Extracted 1 files; " + (dir / "broken.zip").native() + ": ")) << host.status();
  // Automation that started it hears of the failure.
  ASSERT_EQ(host.replies.size(), 1u);
  // Because one archive failed, the reply to automation is an error.
  EXPECT_FALSE(host.replies[0]);
}

TEST_F(ArchivesFeatureTest, TheArchiveBeingBrowsedFailsWithItsOwnMessage) {
  // Returns false when the host shows no archive, so the message goes unhandled.
  EXPECT_FALSE(feature.apply(msg::ExtractArchive{}));  // not in an archive
  host.shown_archive = fileops::ArchiveLocation{dir / "broken.zip", {}};
  host.shown_location = dir / "broken.zip";
  // Handled (true) even though extraction fails; the failure shows only in the status.
  EXPECT_TRUE(feature.apply(msg::ExtractArchive{}));
  EXPECT_TRUE(host.status().starts_with("Could not extract")) << host.status();
}

TEST_F(ArchivesFeatureTest, CompressNamesTheArchiveAfterItsOneItem) {
  feature.apply(msg::Compress{});
  EXPECT_EQ(host.status(), "Select files or folders to compress");
  host.selected.assign({0}, std::nullopt);
  feature.apply(msg::Compress{});
  EXPECT_EQ(host.operations, std::vector<OperationKind>{OperationKind::Compress});
  EXPECT_EQ(host.status(), "Created a.zip");
  ASSERT_EQ(host.reloads.size(), 1u);
  // The reload covers the shown folder and selects the new archive in it.
  EXPECT_EQ(host.reloads[0].folders, std::vector<fs::path>{dir.path()});
  EXPECT_EQ(host.reloads[0].select, std::vector<fs::path>{dir / "a.zip"});
}

}  // namespace
}  // namespace vemo::app

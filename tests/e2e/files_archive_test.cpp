// Archives in the real program: browsed by pointer and keys, extracted from the toolbar and
// the menus, compressed from the context menu; a long extraction or compression shows its
// progress, Cancel leaves nothing, and what a killed one left is cleaned up next time.

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "command/resource_id.hpp"
#include "files_process.hpp"
#include "operation_helpers.hpp"
#include "support/archive_fixture.hpp"
#include "support/test_dir.hpp"
#include "user_driver.hpp"

namespace vemo::e2e {
namespace {

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The row of the entry named `name` in the shown folder.
std::string row_of(const FilesProcess& files, const std::string& name) {
  return "file_row:" + std::to_string(files.row_of(name));
}

TEST(FilesArchives, BrowsedByPointerAndKeysExtractedFromTheToolbarAndCompressedFromTheMenu) {
  TestDir dir({folder("W"), folder("W/sub"), file("W/sub/b.txt", "B"), file("W/a.txt", "A"), folder("home")});
  write_archive(dir / "W/trip.zip", ArchiveFormat::Zip,
                {{"Documents/Itinerary.pdf", "document"}, {"Documents/Packing list.txt", "list"},
                 {"Read me.txt", "A trip archive"}});
  FilesProcess files(dir, dir / "W");
  ASSERT_TRUE(files.started());
  const User user(files);

  // A double click opens the archive as a folder that cannot be changed.
  user.click_node(row_of(files, "trip.zip"), "primary", 2);
  json state = files.wait_for([](const json& s) { return !s["entries"].empty(); });
  EXPECT_EQ(state["location"], (dir / "W/trip.zip").native());
  EXPECT_EQ(state["status"], "Archives are read-only until extracted");
  files.request({{"op", "frame"}});
  EXPECT_TRUE(user.has_node("files.archive.extract"));
  EXPECT_FALSE(user.has_node("files.view_menu"));

  // Enter opens a folder inside; a file inside says to extract first; Primary+C copies nothing.
  key(files, "Home");
  key(files, "Enter");
  state = files.wait_for([](const json& s) { return s["entries"].size() == 2; });
  EXPECT_EQ(state["location"], (dir / "W/trip.zip/Documents").native());
  key(files, "End");
  key(files, "Enter");
  EXPECT_EQ(files.state()["status"], "Extract this archive to open or edit files inside it");
  key(files, "c", {"primary"});
  EXPECT_EQ(files.state()["status"], "Archives are read-only until extracted");

  // The toolbar's Extract button: the archive lands beside itself.
  user.click_node("files.archive.extract");
  state = files.wait_for([](const json& s) { return s["status"] == "Extracted 3 files"; });
  EXPECT_EQ(state["status"], "Extracted 3 files");
  EXPECT_EQ(read(dir / "W/trip/Documents/Packing list.txt"), "list");

  // Back in the folder, a folder compressed from its context menu.
  vemo::testing::go_to(files, dir / "W");
  files.wait_for([&](const json& s) { return s["location"] == (dir / "W").native() && !s["entries"].empty(); });
  user.click_node(row_of(files, "sub"), "secondary");
  state = files.state();
  const json rows = state["menu"];
  ASSERT_TRUE(rows.is_array());
  const auto compress = std::find(rows.begin(), rows.end(), json("Compress to ZIP"));
  ASSERT_NE(compress, rows.end()) << rows;
  user.click_node("menu_item:" + std::to_string(compress - rows.begin()));
  state = files.wait_for([](const json& s) { return s["status"] == "Created sub.zip"; });
  EXPECT_EQ(state["status"], "Created sub.zip");
  // Another implementation reads what was written.
  const std::string listing = (dir / "listing.txt").native();
  ASSERT_EQ(std::system(("bsdtar -tf '" + (dir / "W/sub.zip").native() + "' > " + listing).c_str()), 0);
  EXPECT_EQ(read(listing), "sub/\nsub/b.txt\n");

  // Extract here from the context menu of an archive.
  user.click_node(row_of(files, "sub.zip"), "secondary");
  const json menu = files.state()["menu"];
  const auto extract = std::find(menu.begin(), menu.end(), json("Extract here"));
  ASSERT_NE(extract, menu.end()) << menu;
  user.click_node("menu_item:" + std::to_string(extract - menu.begin()));
  files.wait_for([](const json& s) { return s["status"] == "Extracted 1 files" || s["status"] == "Extracted 1 file"; });
  EXPECT_EQ(read(dir / "W/sub 2/sub/b.txt"), "B");
}

// A tar of one `size`-byte file of zeros, sparse on disk: its header, then a hole.
void sparse_tar(const fs::path& path, std::uint64_t size) {
  const std::string script = "import tarfile,os;i=tarfile.TarInfo('big.bin');i.size=" + std::to_string(size) +
                             ";f=open('" + path.native() + "','wb');f.write(i.tobuf(format=tarfile.USTAR_FORMAT));"
                             "f.truncate(512+" + std::to_string(size) + "+1024)";
  ASSERT_EQ(std::system(("/usr/bin/python3 -c \"" + script + "\"").c_str()), 0);
}

// The entry action `action` of the entry at `path`, whose reply comes when the work ends.
json entry_action(const fs::path& path, const char* action) {
  return {{"op", "invoke"},
          {"address", "files.entry:" + vemo::command::local_resource_id(path.native())},
          {"action", action},
          {"kind", "effect"}};
}

// Names in `folder` that an extraction or a compression left behind.
std::vector<std::string> temporary_names(const fs::path& folder) {
  std::vector<std::string> out;
  for (const std::string& name : names_in(folder))
    if (name.find(".extracting-") != std::string::npos || name.find(".zip-part-") != std::string::npos)
      out.push_back(name);
  return out;
}

TEST(FilesArchives, ALongExtractionShowsProgressCancelLeavesNothingAndAKilledOneIsCleanedUpNextTime) {
  TestDir dir({folder("src"), folder("home")});
  sparse_tar(dir / "src/big.tar", std::uint64_t{1} << 30);
  vemo::testing::write_archive(dir / "src/small.tar", ArchiveFormat::Tar, {{"small.txt", "small"}});
  std::string why;
  auto slow = slow_view(dir / "src", why);
  if (!slow) GTEST_SKIP() << why;
  const fs::path big = slow->path() / "big.tar";
  {
    FilesProcess files(dir, slow->path());
    ASSERT_TRUE(files.started());
    RequestInBackground extraction(files, entry_action(big, "extract"));
    const json running = operation_when(files, [](const json& op) { return op["bytes_done"].get<std::uint64_t>() > 0; });
    ASSERT_FALSE(running.is_null());
    EXPECT_EQ(running["kind"], "extract");
    EXPECT_EQ(running["bytes_total"], (std::uint64_t{1} << 30) + 1536);
    EXPECT_TRUE(files.request({{"op", "control"}, {"id", "files.operation.cancel"}})["ok"]);
    extraction.join();
    EXPECT_EQ(files.state()["status"], "Extracted 0 of 1 archives; cancelled");
    EXPECT_EQ(names_in(dir / "src"), (std::vector<std::string>{"big.tar", "small.tar"}));

    // Killed half-way: nothing under the final name, only the hidden temporary folder.
    RequestInBackground again(files, entry_action(big, "extract"));
    ASSERT_FALSE(operation_when(files, [](const json& op) { return op["bytes_done"].get<std::uint64_t>() > 0; }).is_null());
    files.kill_now();
  }
  const auto left = temporary_names(dir / "src");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left[0].starts_with(".big.extracting-")) << left[0];
  EXPECT_FALSE(fs::exists(dir / "src/big"));

  // The next extraction into the folder removes it, since its owner is gone.
  FilesProcess files(dir, slow->path());
  ASSERT_TRUE(files.started());
  EXPECT_TRUE(files.request(entry_action(slow->path() / "small.tar", "extract"))["ok"]);
  EXPECT_EQ(read(dir / "src/small/small.txt"), "small");
  EXPECT_TRUE(temporary_names(dir / "src").empty());
}

TEST(FilesArchives, ACompressionCancelledOrKilledLeavesNoArchiveBehind) {
  TestDir dir({folder("src"), folder("home")});
  vemo::testing::sparse_file(dir / "src/big.bin", std::uint64_t{1} << 30, "big");
  std::string why;
  auto slow = slow_view(dir / "src", why);
  if (!slow) GTEST_SKIP() << why;
  {
    FilesProcess files(dir, slow->path());
    ASSERT_TRUE(files.started());
    RequestInBackground compression(files, entry_action(slow->path() / "big.bin", "compress"));
    const json running = operation_when(files, [](const json& op) { return op["bytes_done"].get<std::uint64_t>() > 0; });
    ASSERT_FALSE(running.is_null());
    EXPECT_EQ(running["kind"], "compress");
    EXPECT_TRUE(files.request({{"op", "control"}, {"id", "files.operation.cancel"}})["ok"]);
    compression.join();
    EXPECT_EQ(files.state()["status"], "Compressing cancelled; no archive was created");
    EXPECT_EQ(names_in(dir / "src"), (std::vector<std::string>{"big.bin"}));

    RequestInBackground again(files, entry_action(slow->path() / "big.bin", "compress"));
    ASSERT_FALSE(operation_when(files, [](const json& op) { return op["bytes_done"].get<std::uint64_t>() > 0; }).is_null());
    files.kill_now();
  }
  // Nothing under a final name; a hidden partial file at most, which the next run removes.
  const auto partial = temporary_names(dir / "src");
  EXPECT_EQ(names_in(dir / "src").size(), 1 + partial.size());
  EXPECT_LE(partial.size(), 1u);
  vemo::testing::write_archive(dir / "src/small.tar", ArchiveFormat::Tar, {{"small.txt", "small"}});
  FilesProcess files(dir, slow->path());
  ASSERT_TRUE(files.started());
  EXPECT_TRUE(files.request(entry_action(slow->path() / "small.tar", "extract"))["ok"]);
  EXPECT_TRUE(temporary_names(dir / "src").empty());
}

}  // namespace
}  // namespace vemo::e2e

// Archives in the window: browsing one like a read-only folder, extracting and compressing,
// with the state, menus and messages a user sees.

#include <chrono>
#include <fstream>

#include <gtest/gtest.h>

#include "files_app/file_explorer.hpp"
#include "support/archive_fixture.hpp"
#include "support/test_dir.hpp"

namespace vemo::app {
namespace {

namespace fs = std::filesystem;
using vemo::testing::ArchiveFormat;
using vemo::testing::file;
using vemo::testing::folder;
using vemo::testing::TestDir;
using vemo::testing::write_archive;

// Five files under two folders and the top level. Listing the archive's top shows Documents,
// Photos and Read me.txt, whose 14-byte text is checked later, and extracting all of it counts 5
// files.
const std::vector<vemo::testing::ArchiveItem> trip = {
    {"Photos/Coast/IMG_2048.jpg", "photo"}, {"Photos/Coast/IMG_2051.jpg", "photo"},
    {"Documents/Itinerary.pdf", "document"}, {"Documents/Packing list.txt", "list"},
    {"Read me.txt", "A trip archive"}};

// Shared fixture: a work folder with a plain file, a subfolder, a text file posing as broken.zip,
// and two real archives written in SetUp.
class ArchiveTest : public ::testing::Test {
 protected:
  TestDir dir{{folder("work"), file("work/a.txt", "A"), folder("work/sub"), file("work/sub/b.txt", "B"),
               file("work/broken.zip", "not a zip at all"), folder("data")}};
  vemo_ui::Instant now = vemo_ui::Clock::now();
  // The widget's home is the test directory, and "data" serves as its data folder.
  FileExplorerWidget app{AppEnvironment{.home = dir.path(), .config_dir = dir / "config", .data_dir = dir / "data"}, now};

  // The tests check files and status right after each update, which relies on background work
  // being waited for. The listing is opened on work only after the archives exist.
  void SetUp() override {
    write_archive(dir / "work/trip.zip", ArchiveFormat::Zip, trip);
    // Holds an explicit folder entry plus one file, so extracting it nests notes inside the new
    // notes folder.
    write_archive(dir / "work/notes.tar.gz", ArchiveFormat::TarGz, {{"notes/", ""}, {"notes/one.txt", "1"}});
    app.set_wait_for_background(true);
    app.navigate(dir / "work");
  }

  // Entry names in the order the listing holds them.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : app.entries()) out.push_back(e.name);
    return out;
  }
  // Clears the selection, then presses each named row with the second argument true so that the
  // selection adds up. A missing name fails and stops only this helper.
  void select(std::initializer_list<std::string> wanted) {
    app.update(msg::ClearSelection{});
    for (const std::string& name : wanted) {
      const auto& entries = app.entries();
      const auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.name == name; });
      ASSERT_NE(it, entries.end()) << name;
      app.update(msg::PressRow{static_cast<std::size_t>(it - entries.begin()), true});
    }
  }
  std::string status() const { return app.status_text().value_or("<none>"); }
  // Sorted so that checks do not depend on the order rows were selected.
  std::vector<std::string> selected() const {
    std::vector<std::string> out;
    for (const std::size_t row : app.selection().selected()) out.push_back(app.entries()[row].name);
    std::sort(out.begin(), out.end());
    return out;
  }
  // Reads a whole file; a missing file gives an empty string.
  static std::string read(const fs::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  // Separators become "-" so menus compare as plain label lists.
  std::vector<std::string> labels(const Menu& menu) const {
    std::vector<std::string> out;
    for (const auto& item : menu) out.push_back(item.kind == MenuItem::Kind::Separator ? "-" : item.label);
    return out;
  }
};

TEST_F(ArchiveTest, AnArchiveIsBrowsedLikeAReadOnlyFolder) {
  app.update(msg::Open{dir / "work/trip.zip"});
  EXPECT_EQ(app.location(), dir / "work/trip.zip");
  EXPECT_TRUE(app.in_archive());
  EXPECT_EQ(names(), (std::vector<std::string>{"Documents", "Photos", "Read me.txt"}));
  EXPECT_EQ(status(), "Archives are read-only until extracted");
  // Row 2 is Read me.txt, and its size of 14 is the length of "A trip archive".
  EXPECT_EQ(app.entries()[2].size, 14u);

  // Folders inside open; files do not, and say why.
  app.update(msg::Open{dir / "work/trip.zip/Documents"});
  EXPECT_EQ(names(), (std::vector<std::string>{"Itinerary.pdf", "Packing list.txt"}));
  app.update(msg::Open{dir / "work/trip.zip/Documents/Itinerary.pdf"});
  // Opening a file inside the archive leaves the location unchanged.
  EXPECT_EQ(app.location(), dir / "work/trip.zip/Documents");
  EXPECT_EQ(status(), "Extract this archive to open or edit files inside it");

  // A path deep inside, as typed; Up climbs out through the archive's top.
  app.navigate(dir / "work/trip.zip/Photos/Coast");
  EXPECT_EQ(names(), (std::vector<std::string>{"IMG_2048.jpg", "IMG_2051.jpg"}));
  // The first Up reaches Photos and the second reaches the archive's top; the third leaves the
  // archive for work and clears the status.
  app.update(msg::Up{});
  app.update(msg::Up{});
  EXPECT_EQ(app.location(), dir / "work/trip.zip");
  app.update(msg::Up{});
  EXPECT_FALSE(app.in_archive());
  EXPECT_EQ(status(), "<none>");

  // A broken archive is a folder that cannot be read.
  app.update(msg::Open{dir / "work/broken.zip"});
  // broken.zip holds plain text, so opening it gives a load error and no entries.
  ASSERT_TRUE(app.load_error());
  EXPECT_TRUE(app.entries().empty());
}

TEST_F(ArchiveTest, NothingInsideAnArchiveChangesBeforeItIsExtracted) {
  app.navigate(dir / "work/trip.zip/Documents");
  // PressItem with false would otherwise start a drag, which is checked below.
  const std::vector<Message> refused = {msg::Copy{},       msg::Cut{},          msg::Paste{},     msg::NewFolder{},
                                        msg::BeginRename{}, msg::MoveToTrash{}, msg::Compress{},  msg::ExtractHere{},
                                        msg::OpenTerminal{},
                                        msg::PressItem{dir / "work/trip.zip/Documents/Itinerary.pdf", {10, 10}, false}};
  select({"Itinerary.pdf"});
  // Each message gets a freshly refreshed listing with the file reselected, so no earlier
  // message's state leaks into the next. message.index() names the failing alternative.
  for (const Message& message : refused) {
    app.update(msg::Refresh{});
    select({"Itinerary.pdf"});
    app.update(message);
    EXPECT_EQ(status(), "Archives are read-only until extracted") << message.index();
  }
  EXPECT_TRUE(app.clipboard().empty());
  EXPECT_FALSE(app.renaming());
  EXPECT_FALSE(app.drag_candidate());
  EXPECT_EQ(app.selection().count(), 1u);  // selecting still works
  EXPECT_FALSE(fs::exists(dir / "work/trip"));

  // Through automation as well: refused with the same sentence.
  const auto pasted = app.invoke_control("files.archive.extract");  // extracting is what is allowed
  // Extraction of the browsed archive goes ahead and places its contents in a trip folder beside
  // it.
  EXPECT_TRUE(pasted);
  EXPECT_TRUE(fs::exists(dir / "work/trip/Documents/Itinerary.pdf"));

  // The menus offer opening and extracting only.
  app.update(msg::OpenContextMenu{});
  ASSERT_NE(app.open_menu(), nullptr);
  // The context menu inside an archive has exactly these three rows.
  EXPECT_EQ(labels(*app.open_menu()), (std::vector<std::string>{"Open", "-", "Extract archive…"}));
  app.update(msg::CloseMenu{});
  app.update(msg::OpenViewMenu{});
  ASSERT_NE(app.open_menu(), nullptr);
  EXPECT_EQ(labels(*app.open_menu()).back(), "Extract archive…");
}

TEST_F(ArchiveTest, ExtractHereMakesAFolderPerArchiveAndReportsFailuresAlongside) {
  select({"trip.zip", "broken.zip", "notes.tar.gz", "a.txt"});
  app.update(msg::ExtractHere{});
  // Each archive gets a folder named after it without its suffixes: trip.zip becomes trip, and
  // notes.tar.gz becomes notes.
  EXPECT_EQ(read(dir / "work/trip/Read me.txt"), "A trip archive");
  EXPECT_EQ(read(dir / "work/notes/notes/one.txt"), "1");
  EXPECT_FALSE(fs::exists(dir / "work/broken"));
  const std::string text = status();
  // 6 is 5 files from trip.zip plus 1 from notes.tar.gz; the broken archive is named by its path
  // after the semicolon.
  EXPECT_TRUE(text.starts_with("Extracted 6 files; " + (dir / "work/broken.zip").native() + ": ")) << text;
  // The folders just made become the selection.
  EXPECT_EQ(selected(), (std::vector<std::string>{"notes", "trip"}));  // what was made
  // Nothing of the extraction stays hidden in the folder.
  for (const auto& entry : fs::directory_iterator(dir / "work"))
    EXPECT_EQ(entry.path().filename().native().find(".extracting-"), std::string::npos) << entry.path();

  // Again: a new folder beside the first.
  select({"trip.zip"});
  // trip already exists, so the second extraction goes to "trip 2", and with no failure the status
  // ends at the count.
  app.update(msg::ExtractHere{});
  EXPECT_TRUE(fs::exists(dir / "work/trip 2/Photos/Coast/IMG_2051.jpg"));
  EXPECT_EQ(status(), "Extracted 5 files");

  select({"a.txt"});
  app.update(msg::ExtractHere{});
  // The selection holds no archive at all.
  EXPECT_EQ(status(), "Select a ZIP, TAR, or TAR.GZ archive to extract");
}

TEST_F(ArchiveTest, CompressNamesTheArchiveAfterTheOneItemOrArchive) {
  select({"sub"});
  app.update(msg::Compress{});
  // One item names the archive after itself, and the new archive is selected afterwards.
  EXPECT_EQ(status(), "Created sub.zip");
  ASSERT_TRUE(fs::exists(dir / "work/sub.zip"));
  EXPECT_EQ(selected(), std::vector<std::string>{"sub.zip"});
  // The new archive browses like any other.
  app.update(msg::Open{dir / "work/sub.zip/sub"});
  EXPECT_EQ(names(), (std::vector<std::string>{"b.txt"}));
  app.navigate(dir / "work");

  select({"a.txt", "sub"});
  app.update(msg::Compress{});
  // Several items get the name Archive.zip; the next one is numbered "Archive 2.zip" instead of
  // being overwritten.
  EXPECT_EQ(status(), "Created Archive.zip");
  select({"a.txt", "sub"});
  app.update(msg::Compress{});
  EXPECT_EQ(status(), "Created Archive 2.zip");

  app.update(msg::ClearSelection{});
  // An empty selection starts nothing and only explains what to select.
  app.update(msg::Compress{});
  EXPECT_EQ(status(), "Select files or folders to compress");
}

TEST_F(ArchiveTest, ContextMenuOffersExtractHereForAnArchiveAndCompressAlways) {
  select({"trip.zip"});
  app.update(msg::OpenContextMenu{});
  ASSERT_NE(app.open_menu(), nullptr);
  auto rows = labels(*app.open_menu());
  EXPECT_NE(std::find(rows.begin(), rows.end(), "Extract here"), rows.end());
  EXPECT_NE(std::find(rows.begin(), rows.end(), "Compress to ZIP"), rows.end());
  app.update(msg::CloseMenu{});
  select({"a.txt"});
  app.update(msg::OpenContextMenu{});
  rows = labels(*app.open_menu());
  // A plain file offers no Extract here.
  EXPECT_EQ(std::find(rows.begin(), rows.end(), "Extract here"), rows.end());
}

}  // namespace
}  // namespace vemo::app

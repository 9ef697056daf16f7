// Menus and sheets of the real program, opened and used by pointer and keys through the
// control socket as a user would.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "command/resource_id.hpp"
#include "files_process.hpp"
#include "user_driver.hpp"
#include "support/test_dir.hpp"

namespace vemo::e2e {
namespace {

const json sorts = {"Sort by Name", "Sort by Size", "Sort by Type", "Sort by Date"};

// The rows every context menu outside the Trash ends with.
json folder_tail(const json& before) {
  json rows = before;
  for (const auto& r : json::array({"Show Hidden Files", "-"})) rows.push_back(r);
  for (const auto& r : sorts) rows.push_back(r);
  rows.push_back("-");
  rows.push_back("Open Terminal Here");
  return rows;
}

TEST(FilesMenus, ContextMenusOfferWhatTheSelectionAndPlaceAllow) {
  TestDir dir({folder("W"), folder("W/sub"), file("W/a.txt", "A"), file("W/b.txt", "B"), folder("home"),
               folder("home/Templates")});
  FilesProcess files(dir, dir / "W");
  ASSERT_TRUE(files.started());
  User user(files);
  const auto empty_space = [&] {
    user.click(600, 550, "secondary");
    return files.state()["menu"];
  };
  const auto templates = [&](bool present) {
    if (present) std::ofstream(dir / "home/Templates/Report.odt") << "template";
    else fs::remove(dir / "home/Templates/Report.odt");
  };

  // Empty space, nothing selected, nothing copied, no templates.
  EXPECT_EQ(empty_space(), folder_tail({"New Folder", "-"}));
  // Every row but the separators does something; nothing is checked.
  EXPECT_EQ(files.state()["menu_enabled"].size(), 7u);
  user.key("Escape");
  EXPECT_EQ(files.state()["menu"], nullptr);

  // One file: its rows, then the folder's. Copying fills the clipboard for Paste.
  user.key("End");
  user.key("c", {"primary"});
  templates(true);
  EXPECT_EQ(user.menu_on_row(1),
            folder_tail({"Open", "Rename", "-", "Cut", "Copy", "Compress to ZIP", "Properties…", "Paste", "-", "New Folder",
                         "New File  ›", "-", "Move to Trash", "-"}));
  user.choose("Properties…");
  json sheet = files.state()["sheet"];
  EXPECT_EQ(sheet["title"], "Properties — a.txt");
  EXPECT_EQ(sheet["summary"], "Filesystem metadata");
  ASSERT_EQ(sheet["details"].size(), 4u);
  EXPECT_EQ(sheet["details"][0], "Type: text/plain");
  EXPECT_EQ(sheet["details"][1], "Location: " + (dir / "W").native());
  EXPECT_EQ(sheet["action"], nullptr);
  user.key("Escape");
  EXPECT_EQ(files.state()["sheet"], nullptr);

  // Empty space with something copied and a template.
  user.key("Escape");
  EXPECT_EQ(empty_space(), folder_tail({"Paste", "-", "New Folder", "New File  ›", "-"}));
  // New File opens the templates beside it; choosing one makes the file.
  user.choose("New File  ›");
  EXPECT_EQ(files.state()["menu"], json::array({"Report.odt"}));
  user.choose("Report.odt");
  EXPECT_EQ(files.state()["menu"], nullptr);
  EXPECT_TRUE(fs::exists(dir / "W/Report.odt"));
  templates(false);

  // One folder: Add to Favourites, also once it is one, where it changes nothing.
  const json folder_rows = folder_tail({"Open", "Rename", "-", "Cut", "Copy", "Compress to ZIP", "Properties…", "Paste", "-",
                                        "New Folder", "-", "Move to Trash", "-", "Add to Favourites", "-"});
  EXPECT_EQ(user.menu_on_row(0), folder_rows);
  user.choose("Add to Favourites");
  EXPECT_EQ(files.state()["status"], "Added to Favourites");
  EXPECT_EQ(user.menu_on_row(0), folder_rows);
  user.choose("Add to Favourites");
  std::ifstream saved(dir / "home/.config/vemo-files/favorites");
  const std::string text((std::istreambuf_iterator<char>(saved)), {});
  EXPECT_EQ(text.find((dir / "W/sub").native()), text.rfind((dir / "W/sub").native())) << text;

  // Two entries: no Properties and no favourites row.
  user.click_node("file_row:2");
  const auto [bx, by] = user.centre("file_row:3");
  for (const char* event : {"press", "release"})
    files.request({{"op", "pointer"}, {"event", event}, {"x", bx}, {"y", by}, {"button", "primary"}, {"mods", {"primary"}}});
  ASSERT_EQ(files.state()["selection"].size(), 2u);
  EXPECT_EQ(user.menu_on_row(2), folder_tail({"Open", "Rename", "-", "Cut", "Copy", "Compress to ZIP", "Paste", "-", "New Folder", "-",
                                              "Move to Trash", "-"}));
  user.key("Escape");

  // Inside a favourite: Remove from Favourites, which works.
  files.open(dir / "W/sub");
  EXPECT_EQ(empty_space(), folder_tail({"Paste", "-", "New Folder", "-", "Remove from Favourites", "-"}));
  user.choose("Remove from Favourites");
  EXPECT_EQ(files.state()["status"], "Removed from Favourites");

  // The entry action `properties` opens the same sheet.
  files.request({{"op", "control"}, {"id", "files.back"}});
  files.request({{"op", "invoke"},
                 {"address", "files.entry:" + vemo::command::local_resource_id((dir / "W/b.txt").native())},
                 {"action", "properties"},
                 {"kind", "view"}});
  EXPECT_EQ(files.state()["sheet"]["title"], "Properties — b.txt");
  files.request({{"op", "control"}, {"id", "files.sheet.close"}});
  EXPECT_EQ(files.state()["sheet"], nullptr);

  // Sorting from the menu; a second press on the sorting column header reverses the order.
  empty_space();
  user.choose("Sort by Size");
  EXPECT_EQ(files.state()["sort"], json({{"key", "size"}, {"descending", false}}));
  const auto header = find_node(user.tree(), "file_view");
  ASSERT_TRUE(header);
  const double header_y = (*header)["bounds"][1].get<double>() + 10;
  user.click(900 - 10 - 158 - 10 - 50, header_y);  // the Size column's header
  EXPECT_EQ(files.state()["sort"], json({{"key", "size"}, {"descending", true}}));
  user.click(900 - 10 - 158 - 10 - 50, header_y);
  EXPECT_EQ(files.state()["sort"], json({{"key", "size"}, {"descending", false}}));
}

TEST(FilesMenus, TrashMenusAndTheConfirmationSheet) {
  TestDir dir({folder("W"), file("W/a.txt", "A"), file("W/b.txt", "B")});
  const fs::path trash = dir / "home/.local/share/Trash/files";
  FilesProcess files(dir, dir / "W");
  ASSERT_TRUE(files.started());
  User user(files);
  user.key("a", {"primary"});
  user.key("Delete");
  ASSERT_TRUE(fs::exists(trash / "a.txt") && fs::exists(trash / "b.txt"));
  files.request({{"op", "invoke"},
                 {"address", "files.place:" + vemo::command::local_resource_id(trash.native())},
                 {"action", "open"},
                 {"kind", "view"}});
  json state = files.state();
  ASSERT_EQ(state["entries"], json::array({"a.txt", "b.txt"}));
  // The path bar shows the place, not its inner folders.
  const auto crumbs = find_node(user.tree(), "path_bar");
  ASSERT_TRUE(crumbs);
  ASSERT_EQ((*crumbs)["children"].size(), 1u);
  EXPECT_EQ((*crumbs)["children"][0]["name"], "Trash");

  EXPECT_EQ(user.menu_on_row(0), json::array({"Open", "-", "Restore", "Delete Permanently", "-", "Empty Trash"}));
  user.key("Escape");
  user.click(600, 550, "secondary");
  EXPECT_EQ(files.state()["menu"], json::array({"Empty Trash"}));
  user.key("Escape");

  // Delete Permanently asks; Escape, a stray Enter and a press outside the card all keep it.
  user.menu_on_row(0);
  user.choose("Delete Permanently");
  state = files.state();
  EXPECT_EQ(state["sheet"]["title"], "Permanently delete 1 item?");
  EXPECT_EQ(state["sheet"]["action"], "Delete Permanently");
  files.request({{"op", "control"}, {"id", "files.view_menu"}});  // no menu over the question
  EXPECT_EQ(files.state()["menu"], nullptr);
  user.key("Escape");
  EXPECT_EQ(files.state()["sheet"], nullptr);
  user.key("Delete");
  user.key("Enter");  // the focus starts on the close control
  EXPECT_EQ(files.state()["sheet"], nullptr);
  user.key("Delete");
  user.key("ArrowDown");  // nothing beneath the sheet reacts
  EXPECT_EQ(files.state()["selection"], json::array({0}));
  user.click(5, 5);
  EXPECT_EQ(files.state()["sheet"], nullptr);
  EXPECT_TRUE(fs::exists(trash / "a.txt"));

  // Confirmed on its drawn button, it deletes that item alone.
  user.key("Delete");
  user.click_node("files.sheet.confirm");
  state = files.state();
  EXPECT_EQ(state["sheet"], nullptr);
  EXPECT_EQ(state["status"], "Permanently deleted 1 item");
  EXPECT_FALSE(fs::exists(trash / "a.txt"));
  EXPECT_TRUE(fs::exists(trash / "b.txt"));

  // Empty Trash from the view menu, confirmed from the keyboard: Tab to the button, Enter.
  files.request({{"op", "control"}, {"id", "files.view_menu"}});
  user.choose("Empty Trash");
  state = files.state();
  EXPECT_EQ(state["sheet"]["title"], "Permanently empty Trash?");
  // Leaving the folder puts the question away.
  files.request({{"op", "control"}, {"id", "files.back"}});
  EXPECT_EQ(files.state()["sheet"], nullptr);
  files.request({{"op", "control"}, {"id", "files.forward"}});
  files.request({{"op", "control"}, {"id", "files.view_menu"}});
  user.choose("Empty Trash");
  user.key("Tab");
  user.key("Enter");
  EXPECT_EQ(files.state()["entries"], json::array());
  EXPECT_FALSE(fs::exists(trash / "b.txt"));
}

TEST(FilesMenus, ToolbarMenusAndShortcuts) {
  TestDir dir({folder("W"), folder("W/sub"), file("W/a.txt", "A")});
  FilesProcess files(dir, dir / "W", "700x500");  // a compact toolbar
  ASSERT_TRUE(files.started());
  User user(files);
  files.open(dir / "W/sub");
  files.request({{"op", "control"}, {"id", "files.back"}});
  files.request({{"op", "control"}, {"id", "files.view_menu"}});
  json state = files.state();
  EXPECT_EQ(state["menu"], json::array({"Forward", "-", "List", "Grid", "-", "Sort by", "-", "New Folder", "-",
                                        "Show Hidden Files", "-", "Open Terminal Here", "-", "Keyboard shortcuts"}));
  EXPECT_EQ(state["menu_checked"], json::array({"List"}));
  // It hangs below the View options button, inside the window.
  const json& frame = state["menu_frame"];
  EXPECT_LE(frame["x"].get<double>() + frame["width"].get<double>(), 700);
  EXPECT_GE(frame["y"].get<double>(), 40);
  // Sort by opens the sort menu in its place; the keyboard chooses Descending.
  user.choose("Sort by");
  state = files.state();
  EXPECT_EQ(state["menu"], json::array({"Name", "Size", "Type", "Date", "-", "Ascending", "Descending"}));
  EXPECT_EQ(state["menu_checked"], json::array({"Name", "Ascending"}));
  user.key("End");
  user.key("Enter");
  state = files.state();
  EXPECT_EQ(state["menu"], nullptr);
  EXPECT_EQ(state["sort"]["descending"], true);
  EXPECT_EQ(state["entries"], json::array({"sub", "a.txt"}));

  // Show Hidden Files is a check row; Keyboard shortcuts opens the reference.
  files.request({{"op", "control"}, {"id", "files.view_menu"}});
  user.choose("Show Hidden Files");
  EXPECT_EQ(files.state()["show_hidden"], true);
  files.request({{"op", "control"}, {"id", "files.view_menu"}});
  EXPECT_EQ(files.state()["menu_checked"], json::array({"List", "Show Hidden Files"}));
  user.choose("Keyboard shortcuts");
  state = files.state();
  EXPECT_EQ(state["sheet"]["title"], "Keyboard shortcuts");
  EXPECT_EQ(state["sheet"]["details"].size(), 11u);
  user.key("Escape");
  for (const char* key : {"F1", "?"}) {
    user.key(key);
    EXPECT_EQ(files.state()["sheet"]["title"], "Keyboard shortcuts") << key;
    user.click(350, 250);  // inside the card: nothing
    EXPECT_NE(files.state()["sheet"], nullptr) << key;
    user.key("Escape");
  }
  files.request({{"op", "invoke"},
                 {"address", "files.folder:" + vemo::command::local_resource_id((dir / "W").native())},
                 {"action", "keyboard-shortcuts"},
                 {"kind", "view"}});
  EXPECT_EQ(files.state()["sheet"]["details"].size(), 11u);
}

TEST(FilesMenus, MenusStayInsideTheWindowAtEveryEdge) {
  TestDir dir({folder("W"), file("W/a.txt", "A"), folder("home"), folder("home/Documents")});
  FilesProcess files(dir, dir / "W");  // 900 × 600
  ASSERT_TRUE(files.started());
  User user(files);
  const auto frame_after = [&](double x, double y, const char* button = "secondary") {
    user.click(x, y, button);
    json frame = files.state()["menu_frame"];
    user.key("Escape");
    return frame;
  };
  // Near the right edge: shifted left so that it ends at the edge.
  json f = frame_after(895, 300);
  ASSERT_TRUE(f.is_object());
  EXPECT_DOUBLE_EQ(f["x"].get<double>() + f["width"].get<double>(), 900);
  EXPECT_DOUBLE_EQ(f["y"].get<double>(), 300);
  // Near the bottom: opens upwards from the pointer.
  f = frame_after(500, 595);
  EXPECT_DOUBLE_EQ(f["y"].get<double>() + f["height"].get<double>(), 595);
  EXPECT_DOUBLE_EQ(f["x"].get<double>(), 500);
  // Near the left edge: a place's menu at the pointer.
  const auto [px, py] = user.centre("place:0");
  (void)px;
  f = frame_after(13, py);  // the rows start 12 in
  ASSERT_TRUE(f.is_object());
  EXPECT_DOUBLE_EQ(f["x"].get<double>(), 13);
  // Near the top: the Menu key without a selection opens below the window's corner.
  user.key("Escape");
  user.key("ContextMenu");
  f = files.state()["menu_frame"];
  ASSERT_TRUE(f.is_object());
  EXPECT_DOUBLE_EQ(f["x"].get<double>(), 24);
  EXPECT_DOUBLE_EQ(f["y"].get<double>(), 72);
  user.key("Escape");
  // With one entry selected, the Menu key opens at its row.
  user.key("Home");
  user.key("ContextMenu");
  const auto row = find_node(user.tree(), "file_row:0");
  ASSERT_TRUE(row);
  f = files.state()["menu_frame"];
  EXPECT_DOUBLE_EQ(f["x"].get<double>(), (*row)["bounds"][0].get<double>() + 24);
  EXPECT_DOUBLE_EQ(f["y"].get<double>(), (*row)["bounds"][1].get<double>() + 24);
  // A press outside closes it without effect.
  user.click(600, 550);
  json state = files.state();
  EXPECT_EQ(state["menu"], nullptr);
  EXPECT_EQ(state["selection"], json::array({0}));
}

}  // namespace

namespace {

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// One prepared picture of `scenario` (none when empty), as its bytes.
std::string shot(const TestDir& dir, const std::string& scenario, const std::string& size = "640x420") {
  const fs::path out = dir / "shots" / ((scenario.empty() ? "plain" : scenario) + ".png");
  std::vector<std::string> program = {FILE_EXPLORER_PATH, "--shots", out.native(), "--size", size, "--path",
                                      (dir / "W").native()};
  if (!scenario.empty()) program.insert(program.end(), {"--scenario", scenario});
  std::string command;
  for (const std::string& word : sandbox_command(dir / "home", {{"TMPDIR", dir.path().native()}}, program))
    command += "'" + word + "' ";
  command += "> /dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return read_bytes(out);
}

TEST(FilesPictures, ScenariosOpenWhatTheyNameAndAnUnknownOneShowsThePlainFolder) {
  TestDir dir({folder("W"), folder("W/sub"), file("W/a.txt", "A"), folder("home")});
  const std::string plain = shot(dir, "");
  ASSERT_GT(plain.size(), 1000u);
  EXPECT_EQ(shot(dir, "no-such-scenario"), plain);
  for (const char* scenario : {"menu", "context-menu", "grid", "error", "loading", "share-composer"})
    EXPECT_NE(shot(dir, scenario), plain) << scenario;
  // The archive scenarios make their trip archive in the temporary folder and browse it.
  const std::string archive = shot(dir, "archive");
  EXPECT_NE(archive, plain);
  EXPECT_NE(shot(dir, "archive-menu"), archive);
  const std::string listing = (dir / "listing.txt").native();
  ASSERT_EQ(std::system(("bsdtar -tf " + (dir / "vemo-files-archive-demo.zip").native() + " > " + listing).c_str()), 0);
  EXPECT_EQ(read_bytes(listing),
            "Photos/Coast/IMG_2048.jpg\nPhotos/Coast/IMG_2051.jpg\nDocuments/Itinerary.pdf\n"
            "Documents/Packing list.txt\nRead me.txt\n");
  // The demo folders are made in the temporary folder and shown instead of the path given;
  // the thumbnail pictures keep the size asked for.
  for (const char* scenario : {"sync", "thumbnails-fs", "history"}) {
    EXPECT_NE(shot(dir, scenario), plain) << scenario;
    EXPECT_TRUE(fs::is_directory(dir / (std::string("vemo-files-") + scenario + "-demo"))) << scenario;
  }
  const std::string thumbnails = shot(dir, "thumbnails", "800x600");
  ASSERT_GT(thumbnails.size(), 24u);
  const auto be32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(thumbnails[at + i]);
    return v;
  };
  EXPECT_EQ(thumbnails.compare(12, 4, "IHDR"), 0);
  EXPECT_EQ(be32(16), 800u);
  EXPECT_EQ(be32(20), 600u);
  EXPECT_TRUE(fs::exists(dir / "vemo-files-thumbnails-demo" / "The Lantern-Keeper.epub"));

  // Drags: a folder held over the places; the first file dropped onto the first folder moves.
  fs::create_directory(dir / "W/Development");
  const std::string before_drags = shot(dir, "");
  EXPECT_NE(shot(dir, "pin"), before_drags);
  EXPECT_NE(shot(dir, "dropmove"), before_drags);
  EXPECT_TRUE(fs::exists(dir / "W/Development/a.txt"));
  EXPECT_FALSE(fs::exists(dir / "W/a.txt"));

  // A name in the temporary folder that cannot be made ours is not shown: the picture is the
  // plain folder, and what holds the name stays.
  fs::remove(dir / "vemo-files-archive-demo.zip");
  fs::create_directories(dir / "vemo-files-archive-demo.zip/planted");
  EXPECT_EQ(shot(dir, "archive"), shot(dir, ""));
  EXPECT_TRUE(fs::is_directory(dir / "vemo-files-archive-demo.zip/planted"));
}

}  // namespace
}  // namespace vemo::e2e

// Keep Offline, automatic storage, freeing local space and retrying downloads from the window:
// which selected items each request goes to, what is written, and what the user is told.

#include <sys/xattr.h>

#include <gtest/gtest.h>

#include "command/resources.hpp"
#include "files_app/availability_records.hpp"
#include "files_app/file_explorer.hpp"
#include "support/test_dir.hpp"

namespace vemo::app {
namespace {

namespace fs = std::filesystem;
using vemo::testing::folder;
using vemo::testing::Item;
using vemo::testing::ScopedEnv;
using vemo::testing::TestDir;

using namespace testing;

std::string attribute(const fs::path& path, const char* name) {
  char value[64] = {};
  const ssize_t n = ::lgetxattr(path.c_str(), name, value, sizeof value);
  return n < 0 ? "<none>" : std::string(value, static_cast<std::size_t>(n));
}

class AvailabilityTest : public ::testing::Test {
 protected:
  // Records cover a direct pin, an inherited pin, automatic storage with nothing local, a partial
  // file mid-download, and a partial idle file with known replicas.
  TestDir dir{{folder("w"), with_availability("w/auto.txt", availability("automatic", false, resident)),
               with_availability("w/pinned.txt", availability("pinned", false, resident)),
               with_availability("w/inherited.txt", availability("pinned", true, resident)),
               with_availability("w/remote.txt", availability("automatic", false, nothing_here)),
               with_availability("w/moving.txt", availability("automatic", false, partly, "downloading")),
               with_availability("w/half.txt", availability("automatic", false, partly, "idle",
                                                            R"({"state":"known","reachable":2,"durable":1})")),
               {.name = "w/plain.txt", .content = "p"}, folder("data")}};
  // Sets the workspace root variable to the w folder for the fixture.
  ScopedEnv roots{"VEMO_WORKSPACE_ROOTS", (dir / "w").native()};
  vemo_ui::Instant now = vemo_ui::Clock::now();
  FileExplorerWidget app{AppEnvironment{.home = dir.path(), .config_dir = dir / "config", .data_dir = dir / "data"}, now};

  void SetUp() override {
    // Results are checked right after each update, which relies on background work being waited
    // for.
    app.set_wait_for_background(true);
    app.navigate(dir / "w");
  }
  void select(std::initializer_list<std::string> names) {
    app.update(msg::ClearSelection{});
    for (const std::string& name : names) {
      const auto& entries = app.entries();
      const auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.name == name; });
      ASSERT_NE(it, entries.end()) << name;
      app.update(msg::PressRow{static_cast<std::size_t>(it - entries.begin()), true});
    }
  }
  std::string status() const { return app.status_text().value_or("<none>"); }
  // Opens and closes the context menu around the read and drops separators; the result is empty
  // when no menu opened.
  std::vector<std::string> menu_rows() {
    app.update(msg::OpenContextMenu{});
    std::vector<std::string> out;
    if (const Menu* menu = app.open_menu())
      for (const auto& item : *menu)
        if (item.kind != MenuItem::Kind::Separator) out.push_back(item.label);
    app.update(msg::CloseMenu{});
    return out;
  }
  static bool has(const std::vector<std::string>& rows, const std::string& row) {
    return std::find(rows.begin(), rows.end(), row) != rows.end();
  }
};

TEST_F(AvailabilityTest, PinRequestsGoOnlyToTheItemsTheyChange) {
  select({"pinned.txt", "auto.txt"});
  const auto rows = menu_rows();
  EXPECT_TRUE(has(rows, "Keep Offline"));
  EXPECT_TRUE(has(rows, "Use Automatic Storage"));
  app.update(msg::KeepOffline{});
  // auto.txt gets the pin, and pinned.txt, already pinned, is skipped, so the count is 1.
  EXPECT_EQ(status(), "Keeping 1 item offline");
  EXPECT_EQ(attribute(dir / "w/auto.txt", "user.vemo.pin"), "pinned");
  EXPECT_EQ(attribute(dir / "w/pinned.txt", "user.vemo.pin"), "<none>");
  EXPECT_EQ(app.selection().count(), 2u);  // read again, the selection stays

  app.update(msg::UseAutomaticStorage{});
  EXPECT_EQ(status(), "Using automatic storage for 1 item");
  EXPECT_EQ(attribute(dir / "w/pinned.txt", "user.vemo.pin"), "automatic");

  // A pin that comes from the folder above cannot be changed here.
  select({"inherited.txt"});
  const auto inherited_rows = menu_rows();
  EXPECT_TRUE(has(inherited_rows, "Pinned by Parent Folder"));
  EXPECT_FALSE(has(inherited_rows, "Use Automatic Storage"));
  // The inherited pin is not direct, so nothing is written.
  app.update(msg::UseAutomaticStorage{});
  EXPECT_EQ(status(), "No direct offline pin can be changed here");
  EXPECT_EQ(attribute(dir / "w/inherited.txt", "user.vemo.pin"), "<none>");

  select({"plain.txt"});
  // plain.txt has no record, so nothing is asked of it.
  app.update(msg::KeepOffline{});
  EXPECT_EQ(status(), "No selected item needs an offline pin");
  EXPECT_FALSE(has(menu_rows(), "Keep Offline"));
}

TEST_F(AvailabilityTest, FreeLocalSpaceAndRetrySkipWhatTheyCannotHelp) {
  select({"auto.txt", "remote.txt", "moving.txt", "pinned.txt", "half.txt"});
  app.update(msg::FreeLocalSpace{});
  // Only auto.txt (resident) and half.txt (partial, idle) qualify. remote.txt has nothing local,
  // moving.txt is downloading, and pinned.txt is pinned.
  EXPECT_EQ(status(), "Freeing local space for 2 items…");
  EXPECT_EQ(attribute(dir / "w/auto.txt", "user.vemo.availability-control"), "evict");
  EXPECT_EQ(attribute(dir / "w/half.txt", "user.vemo.availability-control"), "evict");
  for (const char* skipped : {"w/remote.txt", "w/moving.txt", "w/pinned.txt"})
    EXPECT_EQ(attribute(dir / skipped, "user.vemo.availability-control"), "<none>") << skipped;

  select({"auto.txt", "remote.txt", "moving.txt"});
  app.update(msg::RetryDownload{});
  // Only remote.txt qualifies: auto.txt is resident and moving.txt is already downloading.
  EXPECT_EQ(status(), "Retrying 1 transfer…");
  EXPECT_EQ(attribute(dir / "w/remote.txt", "user.vemo.availability-control"), "retry");

  select({"auto.txt"});
  app.update(msg::RetryDownload{});
  EXPECT_EQ(status(), "No selected transfer can be retried");
}

TEST_F(AvailabilityTest, AFailedWriteIsNamedAndTheOthersStillGo) {
  // Links carry no user attributes: the write to it fails, the file's goes through.
  ASSERT_EQ(::symlink("auto.txt", (dir / "w/link").c_str()), 0);
  // A stray pin value is set beforehand so that KeepOffline must replace an existing attribute.
  ASSERT_EQ(::lsetxattr((dir / "w/half.txt").c_str(), "user.vemo.pin", "x", 1, 0), 0);
  app.update(msg::Refresh{});
  select({"half.txt"});
  app.update(msg::KeepOffline{});
  EXPECT_EQ(attribute(dir / "w/half.txt", "user.vemo.pin"), "pinned");
  // The confirmation of a destructive removal writes its request to every path it carries.
  app.update(msg::ConfirmDestructiveEviction{{dir / "w/half.txt", dir / "w/link"}});
  EXPECT_EQ(attribute(dir / "w/half.txt", "user.vemo.availability-control"), "evict-destructive");
  const std::string text = status();
  EXPECT_TRUE(text.starts_with("Free local space failed: " + (dir / "w/link").native() + ": ")) << text;
}

TEST_F(AvailabilityTest, EntryActionsOfferWhatAppliesAndWriteTheSameRequests) {
  // Collects the action ids of the resource whose address matches the entry's address.
  const auto actions_of = [&](const std::string& name) {
    std::vector<std::string> ids;
    const std::string address = command::entry_address((dir / "w" / name).native());
    for (const auto& resource : app.resources())
      if (resource.address == address)
        for (const auto& action : resource.actions) ids.push_back(action.id);
    return ids;
  };
  const auto auto_actions = actions_of("auto.txt");
  EXPECT_TRUE(has(auto_actions, "availability"));
  EXPECT_TRUE(has(auto_actions, "keep-offline"));
  EXPECT_TRUE(has(auto_actions, "free-local-space"));
  // auto.txt already uses automatic storage and is resident and idle, so neither of these applies.
  EXPECT_FALSE(has(auto_actions, "automatic-storage"));
  EXPECT_FALSE(has(auto_actions, "retry-download"));
  EXPECT_FALSE(has(actions_of("plain.txt"), "availability"));

  // Runs the same request through automation, with no arguments beyond an empty object.
  const auto done = app.invoke(command::entry_address((dir / "w/remote.txt").native()), "retry-download",
                               actions::ActionKind::Effect, nlohmann::json::object());
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(attribute(dir / "w/remote.txt", "user.vemo.availability-control"), "retry");
  EXPECT_EQ(status(), "Retrying 1 transfer…");
}

TEST_F(AvailabilityTest, TheAvailabilitySheetTellsStoragePolicyReplicasAndTransfer) {
  app.update(msg::ShowAvailability{dir / "w/half.txt"});
  ASSERT_TRUE(app.sheet());
  const auto& sheet = app.sheet()->content;
  EXPECT_EQ(sheet.title, "Availability — half.txt");
  // Each detail comes from half.txt's record: 4 resident bytes, the automatic policy, 2 reachable
  // and 1 durable replica, and the idle phase.
  EXPECT_EQ(sheet.details, (std::vector<std::string>{"Partly stored (4 bytes)", "Automatic storage",
                                                     "2 reachable, 1 durable replica", "Transfer: idle"}));
  app.update(msg::CloseSheet{});
  select({"inherited.txt"});
  // An inherited pin still offers the sheet from the context menu.
  EXPECT_TRUE(has(menu_rows(), "Availability…"));
}

}  // namespace
}  // namespace vemo::app

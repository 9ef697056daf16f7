// The availability actions in the real program against the running service emulator: what the
// service received, what it answered, and what Files showed once it republished.

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "files_process.hpp"
#include "support/collab_service.hpp"
#include "support/test_dir.hpp"
#include "user_driver.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;
using vemo::testing::CollabService;
using vemo::testing::file;
using vemo::testing::FilesProcess;
using vemo::testing::find_node;
using vemo::testing::folder;
using vemo::testing::TestDir;
using vemo::testing::User;

json availability(const std::string& record, json residency, const std::string& policy,
                  const std::string& phase = "idle", json replicas = {{"state", "unknown"}}) {
  return {{"schema_version", 1},
          {"record_id", record},
          {"residency", std::move(residency)},
          {"transfer", {{"phase", phase}, {"error_truncated", false}}},
          {"policy", policy},
          {"replicas", std::move(replicas)},
          {"freshness", json::object()}};
}

const json resident = {{"state", "resident"}, {"bytes", 6}};
const json not_resident = {{"state", "not_resident"}};

// One control write as the service received it.
struct Write {
  std::string path, attribute, value;
  int error = 0;
  bool operator==(const Write&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const Write& w) {
    return out << w.path << " " << w.attribute << "=" << w.value << " -> " << w.error;
  }
};

std::vector<Write> writes(const CollabService& service) {
  std::vector<Write> out;
  for (const json& line : service.events("control"))
    out.push_back({line.value("path", ""), line.value("attribute", ""), line.value("value", ""), line.value("errno", 0)});
  return out;
}

// Files over a workspace served by the emulator, started at its root.
class FilesOnService : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!vemo::testing::collab_service_available(&why)) GTEST_SKIP() << why;
  }

  void start(const json& scenario) {
    auto started = CollabService::start(dir / "backing", scenario);
    ASSERT_TRUE(started) << started.error();
    service.emplace(std::move(*started));
    files.emplace(dir, service->path(), "900x600",
                  std::vector<std::pair<std::string, std::string>>{{"VEMO_WORKSPACE_ROOTS", service->path().native()}});
    ASSERT_TRUE(files->started());
    user.emplace(*files);
  }

  // The accessible description of the shown entry `name`.
  std::string description(const std::string& name) const {
    const json entries = files->state()["entries"];
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i] == name) {
        const auto node = find_node(user->tree(), "file_row:" + std::to_string(i));
        return node ? node->value("description", "") : "";
      }
    ADD_FAILURE() << name << " is not shown";
    return "";
  }
  std::size_t row(const std::string& name) const {
    const json entries = files->state()["entries"];
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i] == name) return i;
    ADD_FAILURE() << name << " is not shown";
    return 0;
  }
  // Right-click on the entry and choose `label` from its menu.
  void from_menu(const std::string& name, const std::string& label) {
    user->menu_on_row(row(name));
    user->choose(label);
  }
  // Frames until the description of `name` says `text` (the folder is re-read periodically).
  bool shows(const std::string& name, const std::string& text, std::chrono::milliseconds limit = 5s) {
    for (auto waited = 0ms; waited < limit; waited += 50ms) {
      files->request({{"op", "frame"}});
      if (description(name).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << name << ": " << description(name);
    return false;
  }

  TestDir dir{{folder("backing"), file("backing/report.txt", "report"), file("backing/video.mp4", "video!"),
               file("backing/notes.txt", "notes!"), folder("backing/Photos"), file("backing/Photos/a.jpg", "jpeg!!"),
               folder("home")}};
  std::optional<CollabService> service;
  std::optional<FilesProcess> files;
  std::optional<User> user;
};

TEST_F(FilesOnService, KeepOfflineAndBackAreWrittenAndShowOnceTheServiceRepublishes) {
  start({{"files",
          {{"report.txt", {{"sync", "local"}, {"availability", availability("r1", resident, "automatic")}}},
           {"Photos", {{"availability", availability("r2", resident, "automatic")}}},
           {"Photos/a.jpg", {{"availability", availability("r3", resident, "automatic")}}}}}});
  EXPECT_EQ(description("report.txt").find("Kept offline"), std::string::npos);

  from_menu("report.txt", "Keep Offline");
  EXPECT_EQ(files->state()["status"], "Keeping 1 item offline");
  EXPECT_EQ(writes(*service), (std::vector<Write>{{"report.txt", "user.vemo.pin", "pinned", 0}}));
  EXPECT_TRUE(shows("report.txt", "Kept offline"));
  // Its availability sheet says so too.
  from_menu("report.txt", "Availability…");
  const json sheet = files->state()["sheet"];
  ASSERT_TRUE(sheet.is_object());
  EXPECT_EQ(sheet["title"], "Availability — report.txt");
  EXPECT_EQ(sheet["details"][1], "Kept offline");
  user->key("Escape");

  // A pinned folder pins what is inside it: its entries say so, and their menu cannot unpin them.
  from_menu("Photos", "Keep Offline");
  user->click_node("file_row:" + std::to_string(row("Photos")));
  user->key("Enter");
  files->wait_for([](const json& s) { return s["entries"] == json::array({"a.jpg"}); });
  EXPECT_TRUE(shows("a.jpg", "Kept offline by parent folder"));
  const json menu = user->menu_on_row(0);
  EXPECT_NE(std::find(menu.begin(), menu.end(), "Pinned by Parent Folder"), menu.end()) << menu;
  EXPECT_EQ(std::find(menu.begin(), menu.end(), "Use Automatic Storage"), menu.end()) << menu;
  user->key("Escape");
  files->request({{"op", "control"}, {"id", "files.up"}});
  files->wait_for([](const json& s) { return s["entries"].size() > 1; });

  // Use Automatic Storage through the control socket's entry action.
  const auto address = "files.entry:" + vemo::command::local_resource_id((service->path() / "report.txt").native());
  const json reply = files->request(
      {{"op", "invoke"}, {"address", address}, {"action", "automatic-storage"}, {"kind", "effect"}});
  EXPECT_EQ(reply["result"], "handled") << reply;
  EXPECT_EQ(writes(*service).back(), (Write{"report.txt", "user.vemo.pin", "automatic", 0}));
  for (int i = 0; i < 100 && description("report.txt").find("Kept offline") != std::string::npos; ++i) {
    std::this_thread::sleep_for(50ms);
    files->request({{"op", "frame"}});
  }
  EXPECT_EQ(description("report.txt").find("Kept offline"), std::string::npos) << description("report.txt");
}

TEST_F(FilesOnService, ARefusedWriteIsShownWithTheSystemsTextAndChangesNothing) {
  start({{"files",
          {{"report.txt", {{"availability", availability("r1", resident, "automatic")}}},
           {"notes.txt", {{"availability", availability("r2", resident, "automatic")}}}}},
         {"refuse", json::array({{{"path", "notes.txt"}, {"attribute", "user.vemo.pin"}, {"errno", "EACCES"}}})}});
  // Both selected: the refused one is named, the other is pinned all the same.
  user->click_node("file_row:" + std::to_string(row("notes.txt")));
  user->key("a", json::array({"primary"}));
  user->click_node("file_row:" + std::to_string(row("notes.txt")), "secondary");
  user->choose("Keep Offline");
  const std::string status = files->state()["status"];
  EXPECT_EQ(status, "Offline policy failed: " + (service->path() / "notes.txt").native() +
                        ": Permission denied (os error 13)");
  const auto received = writes(*service);
  EXPECT_NE(std::find(received.begin(), received.end(), Write{"notes.txt", "user.vemo.pin", "pinned", EACCES}),
            received.end());
  EXPECT_TRUE(shows("report.txt", "Kept offline"));
  EXPECT_EQ(description("notes.txt").find("Kept offline"), std::string::npos) << description("notes.txt");
}

TEST_F(FilesOnService, FreeingAnUnverifiedCopyAsksFirstAndTheConfirmationRemovesIt) {
  start({{"files",
          {{"report.txt", {{"availability", availability("r1", resident, "automatic")}}},
           {"notes.txt", {{"availability", availability("r2", resident, "automatic")}}}}},
         {"refuse", json::array({{{"path", "report.txt"},
                                  {"attribute", "user.vemo.availability-control"},
                                  {"value", "evict"},
                                  {"errno", "EBUSY"}}})}});
  from_menu("report.txt", "Free Local Space");
  json state = files->state();
  EXPECT_EQ(state["status"], "Safety could not be verified; confirmation is required");
  ASSERT_TRUE(state["sheet"].is_object());
  EXPECT_EQ(state["sheet"]["title"], "Remove an unverified local copy?");
  EXPECT_EQ(state["sheet"]["action"], "Remove Local Copy Anyway");
  EXPECT_EQ(writes(*service), (std::vector<Write>{{"report.txt", "user.vemo.availability-control", "evict", EBUSY}}));

  // Dismissed, nothing more is sent; confirmed from the keyboard, the removal is asked for.
  user->key("Escape");
  EXPECT_EQ(writes(*service).size(), 1u);
  from_menu("report.txt", "Free Local Space");
  user->key("Tab");
  user->key("Enter");
  EXPECT_EQ(files->state()["status"], "Destructive local removal started for 1 item.");
  EXPECT_EQ(writes(*service).back(), (Write{"report.txt", "user.vemo.availability-control", "evict-destructive", 0}));
  EXPECT_TRUE(shows("report.txt", "Online only"));

  // A verified copy is freed at once, without a question.
  from_menu("notes.txt", "Free Local Space");
  EXPECT_EQ(files->state()["status"], "Freeing local space for 1 item…");
  EXPECT_TRUE(files->state()["sheet"].is_null());
  EXPECT_TRUE(shows("notes.txt", "Online only"));
}

TEST_F(FilesOnService, RetryDownloadStartsTheTransferAgain) {
  json failed = availability("r1", not_resident, "automatic");
  failed["transfer"]["last_error"] = "Connection reset";
  failed["transfer"]["last_error_at_ms"] = 1788300000000;
  start({{"retry_completes_ms", 600},
         {"files",
          {{"video.mp4", {{"availability", failed}}},
           {"report.txt", {{"availability", availability("r2", resident, "automatic")}}}}}});
  EXPECT_NE(description("video.mp4").find("Transfer failed"), std::string::npos) << description("video.mp4");
  const json menu = user->menu_on_row(row("report.txt"));
  EXPECT_EQ(std::find(menu.begin(), menu.end(), "Retry Download"), menu.end()) << "a resident file has nothing to retry";
  user->key("Escape");

  from_menu("video.mp4", "Retry Download");
  EXPECT_EQ(files->state()["status"], "Retrying 1 transfer…");
  EXPECT_EQ(writes(*service), (std::vector<Write>{{"video.mp4", "user.vemo.availability-control", "retry", 0}}));
  EXPECT_TRUE(shows("video.mp4", "Downloading"));
  EXPECT_TRUE(shows("video.mp4", "Available offline"));
}

}  // namespace

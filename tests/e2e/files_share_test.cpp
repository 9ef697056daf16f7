// Sharing in the real program against the service emulator: what the share service received,
// what Files showed for each answer, and what it shows once the service republished the grants.

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "command/resource_id.hpp"
#include "demo_people.hpp"
#include "files_process.hpp"
#include "support/collab_service.hpp"
#include "support/test_dir.hpp"
#include "user_driver.hpp"

namespace vemo::e2e {
namespace {

// Record id that report_only attaches to report.txt; every share request for that file is expected
// to carry it as record_id.
constexpr const char* report_record = "0b6f3c1e-9a4d-4e2b-8f1a-3c5d7e9f1a2b";
// Grant id of the active bearer-link grant in the revoke test; the revoke request must name
// exactly this id.
constexpr const char* link_grant = "5a1c2e3f-4b5d-4c6e-9f7a-8b9c0d1e2f3a";
// Grant id of a person grant that the revoke test publishes as already expired, so no revoke item
// may be offered for it.
constexpr const char* expired_grant = "6b2d3f4a-5c6e-4d7f-8a9b-0c1d2e3f4a5b";
// 24 × 60 × 60 × 1000 milliseconds; expiry checks add multiples of it to clock readings.
constexpr std::uint64_t day_ms = 86'400'000;

// Wall-clock milliseconds since the epoch. Tests read it before and after an action, so an expiry
// the program computes can be bounded however long the UI takes.
std::uint64_t now_ms() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

// Lowercase hex, two digits per byte with the high nibble first. For example, byte 167 gives
// digits[10] = 'a' and digits[7] = '7', so "a7". Share requests carry person and device keys in
// this form.
std::string hex(const vemo::demo::Key& key) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (const auto b : key) out += {digits[b >> 4], digits[b & 15]};
  return out;
}

// The key as a JSON array of byte values. Republished grant subjects carry a person in this form,
// unlike the hex strings in requests.
json key_json(const vemo::demo::Key& key) { return json(std::vector<int>(key.begin(), key.end())); }

// One grant as the emulator republishes it. The revoked and expired flags are derived from
// `status`, so they never contradict it. Permission is always View and no redemptions are
// recorded. expires_at_ms is present only when given.
json grant(const std::string& id, json subject, const std::string& status, std::optional<std::uint64_t> expires = {}) {
  json g = {{"grant_id", id},          {"subject", std::move(subject)}, {"permission", "View"},
            {"revoked", status == "revoked"}, {"expired", status == "expired"}, {"used", false},
            {"exhausted", false},      {"status", status},               {"redemptions", 0}};
  if (expires) g["expires_at_ms"] = *expires;
  return g;
}

// Files over a workspace served by the emulator, with the demo's trusted people.
class FilesSharing : public FilesOverService {
 protected:
  // backing/ holds the served files: report.txt, notes.txt and the Photos folder. home/ is
  // separate.
  FilesSharing()
      : FilesOverService({folder("backing"), file("backing/report.txt", "report"), file("backing/notes.txt", "notes!"),
                          folder("backing/Photos"), folder("home")}) {}

  // Writes the identity directory before any test calls start, because the program is pointed at
  // people.json through its environment. Nothing is written when the base fixture skipped the
  // test.
  void SetUp() override {
    FilesOverService::SetUp();
    if (IsSkipped()) return;
    std::ofstream(dir / "people.json") << vemo::demo::identity_directory(people).dump();
  }

  // `user` is built over the running program only when start_files raised no fatal failure.
  void start(json scenario) {
    start_files(scenario, {{"VEMO_TRUSTED_IDENTITIES", (dir / "people.json").native()}});
    if (!HasFatalFailure()) user.emplace(*files);
  }

  // Only report.txt gets a record id; notes.txt gets an empty object, which gives the tests a file
  // with no sharing. A `share` record is attached only when one is passed.
  static json report_only(json share = nullptr) {
    json report = {{"record_id", report_record}};
    if (!share.is_null()) report["share"] = std::move(share);
    return {{"files", {{"report.txt", report}, {"notes.txt", json::object()}}}};
  }

  // Opens the context menu on the row and returns its labels. Tests also call it just to open the
  // menu before choose_by_keys.
  json menu_of(const std::string& name) const { return user->menu_on_row(row(name)); }
  void choose_by_keys(const std::string& label) const { user->choose_by_keys(label); }
  // Frames until the status is no longer the progress text `progress`.
  json finished(const std::string& progress) const {
    // Both conditions are needed. In the concurrency test the status leaves the progress text for
    // a refusal message while the first request is still pending, and share_pending keeps the wait
    // going until that request ends.
    return files->wait_for([&](const json& s) { return s["status"] != progress && !s["share_pending"].get<bool>(); });
  }
  // The request of the newest "share" event, or null when the service has received none.
  json last_share_request() const {
    const auto events = service->events("share");
    if (events.empty()) return json();
    return events.back()["request"];
  }
  // invoke addresses an entry by the local resource id of its absolute path under the emulator's
  // served folder.
  std::string entry_address(const std::string& name) const {
    return "files.entry:" + vemo::command::local_resource_id((service->path() / name).native());
  }
  // Runs the share-link action on the entry directly, without the menu. The reply's "result" says
  // whether any action handled it.
  json invoke_link(const std::string& name) const {
    return files->request({{"op", "invoke"}, {"address", entry_address(name)}, {"action", "share-link"}, {"kind", "effect"}});
  }
  // Exact label match; a label that is only a prefix of a menu item does not count.
  static bool contains(const json& list, const std::string& label) {
    return std::find(list.begin(), list.end(), json(label)) != list.end();
  }

  // Generated against the current time, so device expiries are relative to the test run.
  std::vector<vemo::demo::DemoPerson> people = vemo::demo::demo_people(now_ms());
  // A reference into `people`. It relies on `people` being declared above, since members are
  // initialised in declaration order.
  const vemo::demo::DemoPerson& grace = vemo::demo::person_named(people, "Grace");
  std::optional<User> user;
};

TEST_F(FilesSharing, TheMenuOffersEachPersonTheLinksAndTheComposerOnlyForACollaborativeFile) {
  start(report_only());
  const json menu = menu_of("report.txt");
  for (const char* label : {"Share with Grace Hopper", "Share with Grace Hopper · can edit · never expires",
                            "Copy One-Time Share Link", "Copy link · can edit · expires in 30 days · up to 10 uses",
                            "Share…"})
    EXPECT_TRUE(contains(menu, label)) << label << " not in " << menu;
  // Without a share record there is nothing to show or revoke.
  EXPECT_FALSE(contains(menu, "Sharing & Access…"));
  // Closes the menu so that the next menu_of opens a fresh one.
  user->key("Escape");
  // Without a record id, and on a folder, there is no sharing at all.
  for (const char* name : {"notes.txt", "Photos"}) {
    // notes.txt has no record id and Photos is a folder.
    const json other = menu_of(name);
    EXPECT_FALSE(contains(other, "Copy One-Time Share Link")) << name;
    EXPECT_FALSE(contains(other, "Share…")) << name;
    user->key("Escape");
  }
}

TEST_F(FilesSharing, SharingWithAPersonSendsTheChosenOptionsAndShowsTheNewGrant) {
  start(report_only());
  menu_of("report.txt");
  // `before` and `after` bracket the moment the expiry is computed.
  const std::uint64_t before = now_ms();
  choose_by_keys("Share with Grace Hopper · can edit · expires in 7 days");
  const std::uint64_t after = now_ms();
  EXPECT_EQ(finished("Creating share…")["status"], "Shared with Grace Hopper; delivery completed");

  const json request = last_share_request();
  EXPECT_EQ(request["kind"], "person");
  EXPECT_EQ(request["record_id"], report_record);
  EXPECT_EQ(request["person"], hex(grace.key));
  EXPECT_EQ(request["permission"], "Edit");
  // The devices the directory still certifies (an expired one is left out), sorted bytewise.
  std::vector<std::string> devices;
  for (const auto& device : grace.devices)
    if (!device.expires_at_ns || *device.expires_at_ns / 1'000'000 > after) devices.push_back(hex(device.key));
  // Sorting the fixed-length lowercase hex strings gives the same order as sorting the raw bytes.
  std::sort(devices.begin(), devices.end());
  EXPECT_EQ(request["devices"], json(devices));
  const auto expires = request["expires_at_ms"].get<std::uint64_t>();
  EXPECT_GE(expires, before + 7 * day_ms);
  EXPECT_LE(expires, after + 7 * day_ms);

  // The grant as the service republished it: in the sharing sheet and revocable.
  const json menu = menu_of("report.txt");
  EXPECT_TRUE(contains(menu, "Revoke Grace Hopper")) << menu;
  choose_by_keys("Sharing & Access…");
  const json sheet = files->state()["sheet"];
  ASSERT_TRUE(sheet.is_object());
  EXPECT_EQ(sheet["title"], "Sharing — report.txt");
  EXPECT_EQ(sheet["summary"], "1 active grant; copied bytes cannot be recalled");
  // rfind at position 0 returning 0 means the detail line starts with this text.
  EXPECT_EQ(sheet["details"][0].get<std::string>().rfind("Grace Hopper · certified devices: ", 0), 0u) << sheet;
}

TEST_F(FilesSharing, TheOneTimeLinkGoesToTheClipboard) {
  start(report_only());
  const std::uint64_t before = now_ms();
  EXPECT_EQ(invoke_link("report.txt")["result"], "handled");
  const json state = finished("Creating a one-use link…");
  EXPECT_EQ(state["status"], "Share link copied to clipboard");
  const auto events = service->events("share");
  // Exactly one exchange took place; the clipboard must hold the link from that exchange's
  // response.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(state["clipboard_text"], events[0]["response"]["link"]);
  const json request = events[0]["request"];
  EXPECT_EQ(request["kind"], "link");
  EXPECT_EQ(request["permission"], "View");
  EXPECT_EQ(request["max_uses"], 1);
  EXPECT_GE(request["expires_at_ms"].get<std::uint64_t>(), before + day_ms);
  // The upper bound takes a fresh reading, since no `after` was taken.
  EXPECT_LE(request["expires_at_ms"].get<std::uint64_t>(), now_ms() + day_ms);
}

TEST_F(FilesSharing, TheComposerIsAFormThatRefusesWhatCannotBeSentAndSendsTheRest) {
  start(report_only());
  menu_of("report.txt");
  choose_by_keys("Share…");
  json sheet = files->state()["sheet"];
  ASSERT_TRUE(sheet.is_object());
  EXPECT_EQ(sheet["title"], "Share — report.txt");
  // The fourth choice, the use limit, exists only while the recipient is the link.
  ASSERT_EQ(sheet["choices"].size(), 4u) << "a link has a use limit";
  EXPECT_EQ(sheet["choices"][0]["options"][0], "Anyone with the link");
  EXPECT_TRUE(contains(sheet["choices"][0]["options"], "Grace Hopper"));
  EXPECT_EQ(sheet["focused_choice"], 0);

  // Keyboard only: edit, never expiring — refused in the form, nothing sent.
  user->key("Tab");
  user->key("ArrowRight");
  user->key("Tab");
  user->key("End");
  user->key("Enter");
  sheet = files->state()["sheet"];
  ASSERT_TRUE(sheet.is_object()) << "the form stays open";
  EXPECT_EQ(sheet["alert"], "Share links require an expiry");
  // The refused form keeps the chosen permission.
  EXPECT_EQ(sheet["choices"][1]["selected"], 1);
  EXPECT_TRUE(service->events("share").empty());

  // A week, up to 100 uses, then the button by pointer.
  user->key("ArrowLeft");
  user->key("ArrowLeft");
  user->key("Tab");
  user->key("ArrowRight");
  user->key("ArrowRight");
  sheet = files->state()["sheet"];
  EXPECT_EQ(sheet["alert"], nullptr);
  // Reads the label at the selected index rather than trusting the index.
  EXPECT_EQ(sheet["choices"][3]["options"][sheet["choices"][3]["selected"].get<std::size_t>()], "up to 100 uses");
  const std::uint64_t before = now_ms();
  user->click_node("files.sheet.confirm");
  // The sheet closes on confirm, before the exchange finishes.
  EXPECT_EQ(files->state()["sheet"], nullptr);
  EXPECT_EQ(finished("Creating share…")["status"], "Share link copied to clipboard");
  const json request = last_share_request();
  EXPECT_EQ(request["kind"], "link");
  EXPECT_EQ(request["permission"], "Edit");
  EXPECT_EQ(request["max_uses"], 100);
  EXPECT_GE(request["expires_at_ms"].get<std::uint64_t>(), before + 7 * day_ms);

  // Choosing a person takes the use limit away; the share goes to that person's devices.
  menu_of("report.txt");
  choose_by_keys("Share…");
  const auto options = files->state()["sheet"]["choices"][0]["options"];
  // Grace's position in the recipient list; the click node id is built from the choice index and
  // this option index.
  const auto grace_index = std::find(options.begin(), options.end(), json("Grace Hopper")) - options.begin();
  user->click_node("files.sheet.choice:0:" + std::to_string(grace_index));
  EXPECT_EQ(files->state()["sheet"]["choices"].size(), 3u);
  // Sends with the form's remaining defaults. The next check shows the default expiry is one day
  // ahead.
  user->key("Enter");
  EXPECT_EQ(finished("Creating share…")["status"], "Shared with Grace Hopper; delivery completed");
  EXPECT_EQ(last_share_request()["kind"], "person");
  // Whole days since the epoch: the expiry must fall on the same day number as now plus one day.
  EXPECT_EQ(last_share_request()["expires_at_ms"].get<std::uint64_t>() / day_ms, (now_ms() + day_ms) / day_ms);
}

TEST_F(FilesSharing, RevokingAGrantRemovesItOnceTheServiceRepublishes) {
  // A published record with an active link grant expiring in a day and an expired grant to Grace.
  start(report_only({{"schema_version", 1},
                     {"record_id", report_record},
                     {"observed_at_ms", now_ms()},
                     {"grants", json::array({grant(link_grant, {{"kind", "bearer_link"}}, "active", now_ms() + day_ms),
                                             grant(expired_grant, {{"kind", "person"}, {"person", key_json(grace.key)}},
                                                   "expired", now_ms() - day_ms)})}}));
  json menu = menu_of("report.txt");
  EXPECT_TRUE(contains(menu, "Revoke shared link")) << menu;
  EXPECT_FALSE(contains(menu, "Revoke Grace Hopper")) << "an expired grant cannot be revoked";
  choose_by_keys("Revoke shared link");
  EXPECT_EQ(finished("Revoking access…")["status"], "Access revoked; previously downloaded bytes cannot be recalled");
  // The revoke request is exactly this object, with nothing else added.
  EXPECT_EQ(last_share_request(), (json{{"version", 2}, {"kind", "revoke"}, {"grant_id", link_grant}}));
  menu = menu_of("report.txt");
  // After the emulator republishes the grant as revoked, the menu no longer offers to revoke it.
  EXPECT_FALSE(contains(menu, "Revoke shared link")) << menu;
  choose_by_keys("Sharing & Access…");
  const json sheet = files->state()["sheet"];
  EXPECT_EQ(sheet["summary"], "0 active grants; copied bytes cannot be recalled");
  // The revoked link still appears in the details, marked revoked.
  EXPECT_NE(sheet["details"][0].get<std::string>().find("Anyone with the link · can view · revoked"), std::string::npos)
      << sheet;
}

TEST_F(FilesSharing, EveryFailureOfTheExchangeIsShownWithItsMessage) {
  start(report_only());
  struct Case {
    json behaviour;
    // A status ending in ": " is matched as a prefix, because OS error text follows it.
    std::string status;  // the whole status, or its beginning when it ends in ": "
  };
  // Each behaviour makes the emulator answer the next exchange in a particular bad way.
  // zero_length and oversized_length expect the same status.
  const std::vector<Case> cases = {
      {{{"behaviour", "refuse"}, {"code", 9}}, "Share service refused the request (9)"},
      {{{"behaviour", "wrong_variant"}}, "Share service returned the wrong response"},
      {{{"behaviour", "zero_length"}}, "Share service returned an oversized response"},
      {{{"behaviour", "oversized_length"}}, "Share service returned an oversized response"},
      {{{"behaviour", "truncated"}}, "Share response was truncated: "},
      {{{"behaviour", "trailing_bytes"}}, "Invalid share-service response: unused bytes after the value"},
      {{{"behaviour", "silent"}}, "Share service did not respond: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.behaviour.dump());
    json scenario = report_only();
    // set_scenario changes the emulator's behaviour while the same Files process keeps running.
    scenario["share_service"] = c.behaviour;
    ASSERT_TRUE(service->set_scenario(scenario));
    invoke_link("report.txt");
    const std::string status = finished("Creating a one-use link…")["status"];
    if (c.status.ends_with(": ")) EXPECT_EQ(status.rfind(c.status, 0), 0u) << status;
    else EXPECT_EQ(status, c.status);
  }
  // The service's socket gone: the connection fails.
  const std::string root = files->state()["location"].get<std::string>();
  // Reads at most 4096 bytes, so the zeroed last byte leaves `target` NUL-terminated. The
  // attribute on the root holds the path of the share socket.
  char target[4097] = {};
  const ssize_t n = ::getxattr(root.c_str(), "user.vemo.share-control", target, sizeof target - 1);
  ASSERT_GT(n, 0);
  // With the socket path removed, the next connection fails with ENOENT, which appears in the
  // status.
  ASSERT_EQ(::unlink(target), 0);
  invoke_link("report.txt");
  EXPECT_EQ(finished("Creating a one-use link…")["status"],
            "Share service unavailable: No such file or directory (os error 2)");
}

TEST_F(FilesSharing, ASecondRequestWhileOneRunsIsRefusedAndSendsNothing) {
  json scenario = report_only();
  // A 1500 ms delay keeps the first link request pending while the second and third are tried.
  scenario["share_service"] = {{"behaviour", "slow"}, {"delay_ms", 1500}};
  start(scenario);
  invoke_link("report.txt");
  EXPECT_EQ(files->state()["status"], "Creating a one-use link…");
  invoke_link("report.txt");
  EXPECT_EQ(files->state()["status"], "A share link is already being created");
  menu_of("report.txt");
  choose_by_keys("Share with Grace Hopper");
  EXPECT_EQ(files->state()["status"], "A sharing change is already in progress");
  EXPECT_EQ(finished("A sharing change is already in progress")["status"], "Share link copied to clipboard");
  // The refused attempts never reached the service.
  EXPECT_EQ(service->events("share").size(), 1u);
}

TEST_F(FilesSharing, AShareControlThatIsNotAnAbsolutePathOffersNoSharing) {
  start(report_only());
  // A relative name, an empty string, and an absolute path of 4097 bytes. None of them may enable
  // sharing.
  for (const std::string& control : {std::string("share.sock"), std::string(), "/" + std::string(4096, 's')}) {
    // Traces the size instead of the string, so the long path does not flood the output.
    SCOPED_TRACE(control.size());
    json scenario = report_only();
    scenario["share_control"] = control;
    ASSERT_TRUE(service->set_scenario(scenario));
    const json menu = menu_of("report.txt");
    EXPECT_FALSE(contains(menu, "Copy One-Time Share Link")) << menu;
    EXPECT_FALSE(contains(menu, "Share…")) << menu;
    user->key("Escape");
    // Direct invocation is refused as well, not only hidden from the menu.
    EXPECT_EQ(invoke_link("report.txt")["result"], "not_handled") << "no share-link action either";
  }
}

}  // namespace
}  // namespace vemo::e2e

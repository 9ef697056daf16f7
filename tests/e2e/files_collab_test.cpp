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

namespace vemo::e2e {
namespace {

// Builds a schema-version-1 availability record for the emulator's scenario. Phase defaults to
// idle and replicas to an unknown state, transfer always starts with error_truncated false, and
// freshness is an empty object. Callers may edit the returned json before passing it on, as the
// retry test does with transfer's last_error.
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

// Six bytes matches the length of every backing file's content, e.g. "report" or "jpeg!!".
const json resident = {{"state", "resident"}, {"bytes", 6}};
const json not_resident = {{"state", "not_resident"}};

// One control write as the service received it.
struct Write {
  // error holds the errno the service answered with; 0 means the write was accepted.
  std::string path, attribute, value;
  int error = 0;
  // Defaulted equality lets whole vectors of writes be compared in EXPECT_EQ, and the stream
  // operator lets gtest print both sides when they differ.
  bool operator==(const Write&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const Write& w) {
    return out << w.path << " " << w.attribute << "=" << w.value << " -> " << w.error;
  }
};

// Maps every "control" event, in the order the service logged it, to a Write. Missing keys fall
// back to "" or 0, so a line without errno counts as accepted. History-control requests are
// included here too.
std::vector<Write> writes(const CollabService& service) {
  std::vector<Write> out;
  for (const json& line : service.events("control"))
    out.push_back({line.value("path", ""), line.value("attribute", ""), line.value("value", ""), line.value("errno", 0)});
  return out;
}

// Files over a workspace served by the emulator, started at its root.
class FilesOnService : public FilesOverService {
 protected:
  // Every backing file holds six characters, which the resident record's byte count matches.
  // Photos/a.jpg gives the folder-pinning test a child to open.
  FilesOnService()
      : FilesOverService({folder("backing"), file("backing/report.txt", "report"), file("backing/video.mp4", "video!"),
                          file("backing/notes.txt", "notes!"), folder("backing/Photos"),
                          file("backing/Photos/a.jpg", "jpeg!!"), folder("home")}) {}

  // The driver wraps *files, so it is built only once the program has started. After a fatal
  // launch failure user stays empty.
  void start(const json& scenario) {
    start_files(scenario);
    if (!HasFatalFailure()) user.emplace(*files);
  }

  // The accessible description of the shown entry `name`.
  std::string description(const std::string& name) const {
    // The row node id is the entry's position in this list, so index i doubles as the row number.
    const json entries = files->state()["entries"];
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i] == name) {
        const auto node = find_node(user->tree(), "file_row:" + std::to_string(i));
        // A missing accessibility node gives "", the same as a node without a description.
        return node ? node->value("description", "") : "";
      }
    // Non-fatal: the test goes on, and the empty result matches no expected text.
    ADD_FAILURE() << name << " is not shown";
    return "";
  }
  // Right-click on the entry and choose `label` from its menu.
  void from_menu(const std::string& name, const std::string& label) {
    // row() resolves the name to its current row index before the context menu is opened on it.
    user->menu_on_row(row(name));
    user->choose(label);
  }
  // Frames until the description of `name` says `text` (the folder is re-read periodically).
  bool shows(const std::string& name, const std::string& text, std::chrono::milliseconds limit = 5s) {
    // With the default 5 s limit this makes up to 100 attempts. Each one asks for a frame before
    // reading, so a state the service has just republished gets drawn first.
    for (auto waited = 0ms; waited < limit; waited += 50ms) {
      files->request({{"op", "frame"}});
      if (description(name).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(50ms);
    }
    // The last description is reported, to show what was there instead.
    ADD_FAILURE() << name << ": " << description(name);
    return false;
  }

  // Optional because it cannot be built until files exists; see start.
  std::optional<User> user;
};

TEST_F(FilesOnService, KeepOfflineAndBackAreWrittenAndShowOnceTheServiceRepublishes) {
  start({{"files",
          {{"report.txt", {{"sync", "local"}, {"availability", availability("r1", resident, "automatic")}}},
           {"Photos", {{"availability", availability("r2", resident, "automatic")}}},
           {"Photos/a.jpg", {{"availability", availability("r3", resident, "automatic")}}}}}});
  // Baseline: before any action the entry must not already claim to be kept offline.
  EXPECT_EQ(description("report.txt").find("Kept offline"), std::string::npos);

  from_menu("report.txt", "Keep Offline");
  // The status is set when the action is chosen, while the description waits for the service to
  // republish. That is why the write is checked at once and the description is polled.
  EXPECT_EQ(files->state()["status"], "Keeping 1 item offline");
  // Exactly one write: the pin on report.txt, accepted with errno 0.
  EXPECT_EQ(writes(*service), (std::vector<Write>{{"report.txt", "user.vemo.pin", "pinned", 0}}));
  EXPECT_TRUE(shows("report.txt", "Kept offline"));
  // Its availability sheet says so too.
  from_menu("report.txt", "Availability…");
  const json sheet = files->state()["sheet"];
  ASSERT_TRUE(sheet.is_object());
  EXPECT_EQ(sheet["title"], "Availability — report.txt");
  // The sheet's second detail line carries the offline state.
  EXPECT_EQ(sheet["details"][1], "Kept offline");
  // Closes the sheet so the next right-click starts from the plain listing.
  user->key("Escape");

  // A pinned folder pins what is inside it: its entries say so, and their menu cannot unpin them.
  from_menu("Photos", "Keep Offline");
  // Clicking the row and pressing Enter opens the folder.
  user->click_node("file_row:" + std::to_string(row("Photos")));
  user->key("Enter");
  // The listing has changed once Photos' only child is the sole entry.
  files->wait_for([](const json& s) { return s["entries"] == json::array({"a.jpg"}); });
  EXPECT_TRUE(shows("a.jpg", "Kept offline by parent folder"));
  // a.jpg is the only entry, so it is row 0.
  const json menu = user->menu_on_row(0);
  EXPECT_NE(std::find(menu.begin(), menu.end(), "Pinned by Parent Folder"), menu.end()) << menu;
  // An entry pinned through its parent must not offer to unpin itself.
  EXPECT_EQ(std::find(menu.begin(), menu.end(), "Use Automatic Storage"), menu.end()) << menu;
  user->key("Escape");
  // files.up is a control id that goes back to the parent folder. The wait ends when more than the
  // single child is listed.
  files->request({{"op", "control"}, {"id", "files.up"}});
  files->wait_for([](const json& s) { return s["entries"].size() > 1; });

  // Use Automatic Storage through the control socket's entry action.
  const auto address = "files.entry:" + vemo::command::local_resource_id((service->path() / "report.txt").native());
  const json reply = files->request(
      {{"op", "invoke"}, {"address", address}, {"action", "automatic-storage"}, {"kind", "effect"}});
  EXPECT_EQ(reply["result"], "handled") << reply;
  // Only the last write is checked; the pins written earlier in this test stay in the log ahead of
  // it.
  EXPECT_EQ(writes(*service).back(), (Write{"report.txt", "user.vemo.pin", "automatic", 0}));
  // shows() waits for text to appear. Here the text must disappear, so the wait is written out: up
  // to 100 × 50 ms, requesting a frame after each pause.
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
  // Primary+A selects every shown row, so the menu below acts on more than notes.txt.
  user->key("a", json::array({"primary"}));
  // The right-click lands on a selected row, so the chosen action applies to the whole selection.
  user->click_node("file_row:" + std::to_string(row("notes.txt")), "secondary");
  user->choose("Keep Offline");
  const std::string status = files->state()["status"];
  // The status names the refused file by its absolute path and appends the system's text for
  // EACCES.
  EXPECT_EQ(status, "Offline policy failed: " + (service->path() / "notes.txt").native() +
                        ": Permission denied (os error 13)");
  const auto received = writes(*service);
  // The other selected files are written too, in an order not asserted here, so the refused write
  // is searched for rather than compared by position.
  EXPECT_NE(std::find(received.begin(), received.end(), Write{"notes.txt", "user.vemo.pin", "pinned", EACCES}),
            received.end());
  EXPECT_TRUE(shows("report.txt", "Kept offline"));
  // The refused file must not show the pinned state.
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
  // The EBUSY answer turns into a question, not an error.
  EXPECT_EQ(state["status"], "Safety could not be verified; confirmation is required");
  ASSERT_TRUE(state["sheet"].is_object());
  EXPECT_EQ(state["sheet"]["title"], "Remove an unverified local copy?");
  EXPECT_EQ(state["sheet"]["action"], "Remove Local Copy Anyway");
  // Only the refused evict has been sent so far.
  EXPECT_EQ(writes(*service), (std::vector<Write>{{"report.txt", "user.vemo.availability-control", "evict", EBUSY}}));

  // Dismissed, nothing more is sent; confirmed from the keyboard, the removal is asked for.
  user->key("Escape");
  // Dismissing the sheet sends nothing further.
  EXPECT_EQ(writes(*service).size(), 1u);
  from_menu("report.txt", "Free Local Space");
  // Tab moves focus onto the sheet's action button and Enter presses it.
  user->key("Tab");
  user->key("Enter");
  EXPECT_EQ(files->state()["status"], "Destructive local removal started for 1 item.");
  // Only the last write is checked: the confirmed, destructive form of the request.
  EXPECT_EQ(writes(*service).back(), (Write{"report.txt", "user.vemo.availability-control", "evict-destructive", 0}));
  EXPECT_TRUE(shows("report.txt", "Online only"));

  // A verified copy is freed at once, without a question.
  from_menu("notes.txt", "Free Local Space");
  EXPECT_EQ(files->state()["status"], "Freeing local space for 1 item…");
  // No sheet opens because the service accepted notes.txt's evict.
  EXPECT_TRUE(files->state()["sheet"].is_null());
  EXPECT_TRUE(shows("notes.txt", "Online only"));
}

TEST_F(FilesOnService, RetryDownloadStartsTheTransferAgain) {
  // A record that is not resident and whose last transfer failed. The failure time is given in
  // milliseconds.
  json failed = availability("r1", not_resident, "automatic");
  failed["transfer"]["last_error"] = "Connection reset";
  failed["transfer"]["last_error_at_ms"] = 1788300000000;
  // retry_completes_ms is an emulator setting. At 600 it is well inside the 5 s that each shows()
  // call waits.
  start({{"retry_completes_ms", 600},
         {"files",
          {{"video.mp4", {{"availability", failed}}},
           {"report.txt", {{"availability", availability("r2", resident, "automatic")}}}}}});
  EXPECT_NE(description("video.mp4").find("Transfer failed"), std::string::npos) << description("video.mp4");
  const json menu = user->menu_on_row(row("report.txt"));
  // Retry is offered only where there is something to retry.
  EXPECT_EQ(std::find(menu.begin(), menu.end(), "Retry Download"), menu.end()) << "a resident file has nothing to retry";
  user->key("Escape");

  from_menu("video.mp4", "Retry Download");
  EXPECT_EQ(files->state()["status"], "Retrying 1 transfer…");
  EXPECT_EQ(writes(*service), (std::vector<Write>{{"video.mp4", "user.vemo.availability-control", "retry", 0}}));
  EXPECT_TRUE(shows("video.mp4", "Downloading"));
  // Polled after Downloading, so the two states must appear in this order.
  EXPECT_TRUE(shows("video.mp4", "Available offline"));
}

// ---- version history ------------------------------------------------------------------------

constexpr const char* record_id = "67e55044-10b1-426f-9247-bb680e5fe0c8";
// Fixed version ids, so the requests the service logged can be compared to exact strings.
constexpr const char* first_version = "11111111-1111-4111-8111-111111111111";
constexpr const char* other_version = "22222222-2222-4222-8222-222222222222";
constexpr const char* current_version = "33333333-3333-4333-8333-333333333333";
// The menu labels name the conflict by the first eight characters of this id.
constexpr const char* conflict_id = "c0ffee00-aaaa-4bbb-8ccc-dddddddddddd";

// A 32-element array with every element set to fill, the form used here for keys and hashes.
json key32(int fill) { return json(std::vector<int>(32, fill)); }

// The person key is always 1, while the device key and content hash are filled with content. The
// timestamp is offset by content, so 3, 5 and 7 also order the versions in time. Every version
// carries the same metadata hash.
json history_version(const char* id, int content, std::vector<std::string> parents) {
  return {{"id", id},
          {"record_id", record_id},
          {"parents", std::move(parents)},
          {"actor", {{"person", key32(1)}, {"device", key32(content)}}},
          {"timestamp_ms", 1788300000000 + content},
          {"content_hash", key32(content)},
          {"metadata_hash", key32(9)},
          {"provenance", "Edit"}};
}

// notes.txt: three versions, the last current, and an open conflict between the current one
// and the second, which came from device 05…
json notes_with_history(json preflight = nullptr) {
  // Both other_version and current_version have first_version as their parent, which makes two
  // branches. current_version is the only head, and the open conflict lists it first.
  json history = {{"schema_version", 1},
                  {"record_id", record_id},
                  {"total_versions", 3},
                  {"versions_truncated", false},
                  {"heads", {current_version}},
                  {"versions",
                   {history_version(first_version, 3, {}), history_version(other_version, 5, {first_version}),
                    history_version(current_version, 7, {first_version})}},
                  {"conflicts_truncated", false},
                  {"conflicts",
                   {{{"id", conflict_id},
                     {"record_id", record_id},
                     {"versions", {current_version, other_version}},
                     {"status", "Open"},
                     {"resolution", nullptr}}}}};
  json notes = {{"history", history}, {"content_hash", "0707070707070707070707070707070707070707070707070707070707070707"}};
  // A preflight is attached only when given, keyed by the conflict it answers.
  if (!preflight.is_null()) notes["merge_preflight"] = {{conflict_id, preflight}};
  return notes;
}

// The history requests the service received: operation, strategy and version.
std::vector<std::string> history_requests(const CollabService& service) {
  std::vector<std::string> out;
  for (const json& line : service.events("control")) {
    // Only history-control events count; availability writes in the same log are skipped.
    if (line.value("attribute", "") != "user.vemo.history-control") continue;
    const json op = line["request"]["operation"];
    // A restore has no strategy and prints "-", e.g. "restore - 2222…". A nonzero errno appends "
    // refused".
    out.push_back(op.value("operation", "") + " " + op.value("strategy", "-") + " " + op.value("version_id", "") +
                  (line.value("errno", 0) ? " refused" : ""));
  }
  return out;
}

class HistoryOnService : public FilesOnService {
 protected:
  // Frames until the status is no longer `running`; the status then.
  std::string status_after(const std::string& running) {
    std::string status;
    // Up to 100 × 20 ms. If the status is still `running` after that, it is returned as it is, so
    // the caller's comparison fails and shows it.
    for (int i = 0; i < 100; ++i) {
      files->request({{"op", "frame"}});
      const json shown = files->state()["status"];
      // A missing or non-string status counts as "".
      status = shown.is_string() ? shown.get<std::string>() : "";
      if (status != running) break;
      std::this_thread::sleep_for(20ms);
    }
    return status;
  }
  json menu_of(const std::string& name) {
    // The menu is opened only to read its rows; Escape closes it so the next pick starts fresh.
    json menu = user->menu_on_row(row(name));
    user->key("Escape");
    return menu;
  }
  // The menu is long when the file can also be shared: its rows are chosen by keyboard.
  void pick(const std::string& name, const std::string& label) {
    user->menu_on_row(row(name));
    user->choose_by_keys(label);
  }
  // Each label is wrapped in json so it compares against the menu's json strings.
  static bool has(const json& menu, const std::string& label) {
    return std::find(menu.begin(), menu.end(), json(label)) != menu.end();
  }
};

TEST_F(HistoryOnService, ResolvingAndRestoringAreWrittenAndTheMenuFollowsTheRepublishedHistory) {
  start({{"files", {{"notes.txt", notes_with_history()}}}});
  const std::string keep_current = "Resolve c0ffee00 — Keep Current";
  const std::string use_other = "Resolve c0ffee00 — Use Other (device 050505050505)";
  const json menu = menu_of("notes.txt");
  // One restore, two one-sided resolutions, a merge review and Keep Both must all be offered for
  // the open conflict.
  for (const auto& label : {"Restore Previous Version", keep_current.c_str(), use_other.c_str(), "Review merge", "Keep Both"})
    EXPECT_TRUE(has(menu, label)) << label << " is not in " << menu;

  pick("notes.txt", keep_current);
  // The status while running is "Keeping the current version…"; the result is read once it
  // changes.
  EXPECT_EQ(status_after("Keeping the current version…"), "Conflict resolved with a signed history entry");
  // The resolved conflict is no longer offered: the entry shows what the service republished.
  EXPECT_FALSE(has(menu_of("notes.txt"), keep_current));

  // "Previous" here resolves to other_version, as the logged request below shows, not
  // first_version.
  pick("notes.txt", "Restore Previous Version");
  EXPECT_EQ(status_after("Restoring that version…"), "Version restored as a new history entry");
  // The resolution carries the current version it kept, and the restore carries no strategy.
  EXPECT_EQ(history_requests(*service),
            (std::vector<std::string>{std::string("resolve_conflict KeepCurrent ") + current_version,
                                      std::string("restore - ") + other_version}));
  // The properties count the restored version.
  pick("notes.txt", "Properties…");
  const json details = files->state()["sheet"]["details"];
  // After one restore and one resolution: 3 + 1 versions and no open conflicts.
  EXPECT_NE(std::find(details.begin(), details.end(), json("History: 4 versions, 0 open conflicts")), details.end())
      << details;
}

TEST_F(HistoryOnService, ARefusedResolutionSaysWhyAndKeepsTheConflict) {
  json scenario = {{"files", {{"notes.txt", notes_with_history()}}},
                   {"refuse", {{{"path", "notes.txt"}, {"attribute", "user.vemo.history-control"}, {"errno", "EACCES"}}}}};
  start(scenario);
  pick("notes.txt", "Keep Both");
  EXPECT_EQ(status_after("Keep Both"), "Could not resolve that conflict: Permission denied (os error 13)");
  // Keep Both is sent with other_version and logged as refused.
  EXPECT_EQ(history_requests(*service),
            (std::vector<std::string>{std::string("resolve_conflict KeepBoth ") + other_version + " refused"}));
  // A refused resolution leaves the conflict offered as before.
  EXPECT_TRUE(has(menu_of("notes.txt"), "Keep Both"));
}

TEST_F(HistoryOnService, TheMergeReviewOffersTheMergeOnlyWhenTheCheckSaysItIsSafe) {
  const auto review = [&](json preflight) {
    // user holds a reference to *files, so it is dropped first. Then the program, and then the
    // emulator with its request log, so that each review starts with an empty log.
    user.reset();
    files.reset();
    service.reset();
    start({{"files", {{"notes.txt", notes_with_history(std::move(preflight))}}}});
    pick("notes.txt", "Review merge");
    json sheet;
    for (int i = 0; i < 100; ++i) {
      files->request({{"op", "frame"}});
      sheet = files->state()["sheet"];
      // The second detail line shows a checking message until the preflight result arrives.
      if (sheet.is_object() && sheet["details"].size() > 1 && sheet["details"][1] != "Checking the exact immutable revisions…")
        break;
      std::this_thread::sleep_for(20ms);
    }
    return sheet;
  };
  const json safe = {{"schema_version", 1}, {"conflict_id", conflict_id}, {"safe", true},
                     {"explanation", "The edits touch different paragraphs"}, {"diff_summary", "+2 -1"}};
  json sheet = review(safe);
  ASSERT_TRUE(sheet.is_object());
  EXPECT_EQ(sheet["title"], "Review merge — notes.txt");
  EXPECT_EQ(sheet["details"][0], "Incoming revision from device 050505050505");
  EXPECT_EQ(sheet["details"][1], "Safe to merge");
  // The preflight's explanation is shown verbatim as the fourth detail line.
  EXPECT_EQ(sheet["details"][3], "The edits touch different paragraphs");
  EXPECT_EQ(sheet["action"], "Apply safe merge") << sheet;
  // The button came after the sheet opened: the focus stays where it was until moved to it.
  user->key("Tab");
  user->key("Enter");
  EXPECT_EQ(status_after("Safely merging non-overlapping changes…"), "Conflict resolved with a signed history entry");
  // The merge is sent as a Merge resolution naming other_version. It is the only request because
  // the service was restarted for this review.
  EXPECT_EQ(history_requests(*service), (std::vector<std::string>{std::string("resolve_conflict Merge ") + other_version}));

  json unsafe = safe;
  unsafe["safe"] = false;
  sheet = review(unsafe);
  EXPECT_EQ(sheet["details"][1], "Needs review — no merge will be applied");
  // Without a safe verdict there is no action to press.
  EXPECT_TRUE(sheet["action"].is_null()) << sheet;

  json invalid = safe;
  // An empty explanation makes the preflight count as unavailable even though safe is still true.
  invalid["explanation"] = "";
  sheet = review(invalid);
  EXPECT_EQ(sheet["details"][1],
            "The merge preflight is unavailable. Refresh the file and compare the versions manually.");
  EXPECT_TRUE(sheet["action"].is_null());
}

TEST_F(HistoryOnService, ThePanelShowsTheVersionsComparesThemAndRestoresOne) {
  json notes = notes_with_history();
  // Previews exist only for the second and current versions; first_version has none.
  notes["history_preview"] = {{other_version, "a\nB\n"}, {current_version, "a\nb\nc\n"}};
  start({{"files", {{"notes.txt", notes}}}});
  pick("notes.txt", "Version History…");
  const auto panel = [&] { return files->state()["history"]; };
  // Frames until the panel's diff has come in (its previews are read on a worker).
  const auto diff_after = [&](auto done) {
    json shown;
    for (int i = 0; i < 100; ++i) {
      files->request({{"op", "frame"}});
      shown = panel();
      if (done(shown)) break;
      std::this_thread::sleep_for(20ms);
    }
    return shown;
  };
  json shown = panel();
  ASSERT_TRUE(shown.is_object());
  EXPECT_EQ(shown["title"], "Version History — notes.txt");
  ASSERT_EQ(shown["versions"].size(), 3u);
  EXPECT_EQ(shown["versions"][2]["label"], "Edited · Current version");
  // The panel opens with the oldest version selected.
  EXPECT_EQ(shown["selected"], 0);
  EXPECT_TRUE(shown["restorable"]);
  // The fourth info line names the selected version's id.
  EXPECT_EQ(shown["lines"][3], std::string("Version: ") + first_version);

  // Down chooses the second version; the compare button compares it with the current one.
  user->key("ArrowDown");
  user->click_node("files-history-compare");
  shown = diff_after([](const json& s) { return s["diff"].size() > 1; });
  EXPECT_EQ(shown["selected"], 1);
  EXPECT_TRUE(shown["compare"]);
  // Diff of "a\nB\n" against "a\nb\nc\n": a is kept, B is removed, and b and c are added, giving
  // four lines.
  EXPECT_EQ(shown["diff"], json({"  a", "- B", "+ b", "+ c"}));
  EXPECT_NE(std::find(shown["lines"].begin(), shown["lines"].end(), json("Content: changed")), shown["lines"].end());
  // The first version has no preview: the panel says so instead of a diff.
  user->key("ArrowUp");
  // A single line means the diff has been replaced by the unavailable-preview notice.
  shown = diff_after([](const json& s) { return s["diff"].size() == 1; });
  EXPECT_EQ(shown["diff"], json({"Content preview is unavailable for this binary or remote-only version."}));
  // The current version cannot be restored: its button is a label and does nothing.
  user->key("ArrowDown");
  user->key("ArrowDown");
  shown = panel();
  EXPECT_EQ(shown["selected"], 2);
  EXPECT_FALSE(shown["restorable"]);
  user->click_node("files-history-restore");
  // Pressing the current version's restore control sends no request.
  EXPECT_TRUE(history_requests(*service).empty());

  // The second version restored from the panel: the service appends it and the panel follows.
  user->key("ArrowUp");
  user->click_node("files-history-restore");
  // The second version is restored from the panel.
  EXPECT_EQ(status_after("Restoring that version…"), "Version restored as a new history entry");
  EXPECT_EQ(history_requests(*service), (std::vector<std::string>{std::string("restore - ") + other_version}));
  // The panel re-reads the history: 3 + 1 versions.
  EXPECT_EQ(panel()["versions"].size(), 4u);
  user->key("Escape");
  // Escape closes the panel and its state disappears.
  EXPECT_TRUE(panel().is_null());
}

}  // namespace
}  // namespace vemo::e2e

// The demo generator's output, read back with Files' own readers: a record that Files drops,
// or a person it cannot name, would make the demo show less than it claims.

#include <spawn.h>
#include <sys/wait.h>

#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "collab/availability.hpp"
#include "collab/control_attributes.hpp"
#include "collab/merge_preflight.hpp"
#include "model/file_entry.hpp"
#include "platform/identity/identity_directory.hpp"
#include "platform/text/lossy_utf8.hpp"
#include "platform/uuid/uuid.hpp"
#include "support/test_dir.hpp"

// posix_spawn needs the environment passed explicitly, so the generator inherits this process's
// variables.
extern char** environ;

namespace vemo {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::TestDir;

// 2026-12-01 00:00:00 UTC.
constexpr std::uint64_t now_ms = 1'796'083'200'000;
// Nanoseconds are derived by multiplying by 1,000,000, so both clocks name the same instant.
constexpr std::uint64_t now_ns = now_ms * 1'000'000;

// Runs the generator with a fixed clock and waits for it. The result is -1 if spawning fails or
// the child does not exit normally (for example, it is killed by a signal); otherwise it is the
// child's exit code.
int run_generator(const fs::path& out) {
  const std::string program = COLLAB_DEMO_PATH, ms = std::to_string(now_ms), target = out.string();
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--now-ms"),
                  const_cast<char*>(ms.c_str()), const_cast<char*>(target.c_str()), nullptr};
  pid_t pid = 0;
  // posix_spawn reports failure through its return value, not through errno.
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Decodes standard base64 with padding into a buffer as long as the input, which is always enough
// because decoding shrinks the data. Returns nullopt when libsodium rejects the text.
std::optional<std::string> unbase64(const std::string& text) {
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.c_str(),
                        text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(length);
  return out;
}

// Copies the string into a zero-filled array. Callers assert the decoded length first, so the copy
// fills the array exactly.
template <std::size_t N>
std::array<std::uint8_t, N> bytes_of(const std::string& text) {
  std::array<std::uint8_t, N> out{};
  std::copy(text.begin(), text.end(), out.begin());
  return out;
}

// One generated demo, with every published record read into entries the way the listing
// reads attributes: a record Files refuses is reported and left out.
class CollabDemo : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_GE(sodium_init(), 0);
    // The folder and the generated demo are built once and shared by every test in the suite;
    // deleting dir removes the whole tree. An ASSERT failure here only returns from
    // SetUpTestSuite, which leaves root or scenario unset.
    dir = new TestDir();
    root = dir->path() / "demo";
    ASSERT_EQ(run_generator(root), 0);
    scenario = json::parse(slurp(root / "scenario.json"));
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }

  // The scenario's records of `path` read with Files' readers; each refusal is a failure.
  static void read_entry(const std::string& path, const json& file, model::FileEntry& entry) {
    SCOPED_TRACE(path);
    entry.name = fs::path(path).filename().string();
    // Whether the entry is a folder comes from the generated backing tree, not from the scenario.
    entry.is_dir = fs::is_directory(root / "backing" / path);
    if (file.contains("sync")) {
      const std::string sync = file["sync"];
      if (sync == "local") entry.sync = model::SyncState::Local;
      else if (sync == "projected") entry.sync = model::SyncState::Projected;
      else if (sync == "downloading") entry.sync = model::SyncState::Downloading;
      else ADD_FAILURE() << "sync " << sync;
      EXPECT_FALSE(entry.is_dir) << "folders carry no sync state";
    }
    // Feeds each reader the record re-serialised as JSON text. A missing key leaves the field
    // empty. A refused record is reported but does not stop the remaining checks.
    auto accept = [&](const char* key, auto read, auto& field) {
      if (!file.contains(key)) return;
      if (auto record = read(file[key].dump())) field = std::move(*record);
      else ADD_FAILURE() << key << " is refused: " << file[key].dump();
    };
    accept("availability", model::read_availability, entry.availability);
    accept("share", model::read_share, entry.share);
    accept("history", model::read_history, entry.history);

    // A file with no "records" object gets an empty one, so the loop does nothing.
    const json records = file.value("records", json::object());
    for (const auto& [attribute, encoded] : records.items()) {
      const auto value = unbase64(encoded.get<std::string>());
      // An ASSERT inside read_entry returns only from read_entry, which leaves this entry partly
      // filled while the test goes on.
      ASSERT_TRUE(value) << attribute << " is not base64";
      if (attribute == "user.vemo.record-id") {
        ASSERT_EQ(value->size(), 16u);
        entry.record_id = bytes_of<16>(*value);
      } else if (attribute == "user.vemo.content-hash") {
        ASSERT_EQ(value->size(), 32u);
        EXPECT_FALSE(entry.is_dir);
        entry.content_hash = bytes_of<32>(*value);
      } else if (attribute == "user.vemo.metadata") {
        auto metadata = model::read_metadata(*value);
        ASSERT_TRUE(metadata) << "metadata is refused: " << *value;
        entry.metadata = std::move(*metadata);
      } else if (attribute == "user.vemo.thumb") {
        // Only the eight-byte PNG signature is checked; the thumbnail is not stored in the entry.
        EXPECT_EQ(value->substr(0, 8), "\x89PNG\r\n\x1a\n") << "the thumbnail is no PNG";
      } else {
        ADD_FAILURE() << "unexpected attribute " << attribute;
      }
    }
  }

  static std::map<std::string, model::FileEntry> entries() {
    std::map<std::string, model::FileEntry> out;
    // out[path] default-constructs each entry before read_entry fills it. The map keeps the paths
    // sorted.
    for (const auto& [path, file] : scenario["files"].items()) read_entry(path, file, out[path]);
    return out;
  }

  static TestDir* dir;
  static fs::path root;
  static json scenario;
};

TestDir* CollabDemo::dir = nullptr;
fs::path CollabDemo::root;
json CollabDemo::scenario;

TEST_F(CollabDemo, FilesAcceptsEveryRecordAndNamesEveryPerson) {
  // The directory is loaded with the same fixed clock the generator ran with, so the outcome does
  // not depend on the real time.
  auto directory = identity::load_identity_directory(root / "identities.json", now_ns);
  ASSERT_TRUE(directory) << directory.error();
  ASSERT_EQ(directory->humans.size(), 4u);
  ASSERT_EQ(scenario["people"].size(), 4u);
  for (const json& person : scenario["people"]) {
    const auto human = std::find_if(directory->humans.begin(), directory->humans.end(),
                                    [&](const auto& h) { return h.display_name == person["name"]; });
    ASSERT_NE(human, directory->humans.end()) << person["name"];
    EXPECT_FALSE(human->devices.empty()) << person["name"] << " has no device to share with";
  }

  // named only needs the key to belong to a known human. device_of also requires the device key to
  // be one of that human's devices.
  auto named = [&](const collab_types::Key32& key) {
    return identity::find_human(*directory, key) != nullptr;
  };
  auto device_of = [&](const collab_types::FileActor& actor) {
    const auto* human = identity::find_human(*directory, actor.person);
    return human && std::any_of(human->devices.begin(), human->devices.end(),
                                [&](const auto& d) { return d.key == actor.device; });
  };

  // Whom the service credits with the versions and resolutions made during the demo.
  const collab_types::FileActor actor{scenario["actor"]["person"].get<collab_types::Key32>(),
                                      scenario["actor"]["device"].get<collab_types::Key32>()};
  EXPECT_TRUE(device_of(actor));

  const auto all = entries();
  // The scenario must describe at least 15 items.
  ASSERT_GE(all.size(), 15u);
  for (const auto& [path, entry] : all) {
    SCOPED_TRACE(path);
    const json& file = scenario["files"][path];
    // Every path that has records must exist in the backing tree.
    ASSERT_TRUE(fs::exists(root / "backing" / path)) << "a record for nothing";
    ASSERT_TRUE(entry.record_id) << "without a record id nothing can be shared";
    if (entry.availability) {
      // The availability record must name the same record as the record-id attribute.
      EXPECT_EQ(Uuid::parse(entry.availability->record_id)->bytes, *entry.record_id);
    }
    if (entry.content_hash) {
      const std::string content = slurp(root / "backing" / path);
      collab_types::Key32 hash{};
      // Recomputes SHA-256 over the backing file's bytes and compares it with the stored
      // content-hash attribute.
      crypto_hash_sha256(hash.data(), reinterpret_cast<const unsigned char*>(content.data()),
                         content.size());
      EXPECT_EQ(hash, *entry.content_hash) << "the content hash is not the file's";
    }
    if (entry.share)
      for (const auto& grant : entry.share->grants) {
        EXPECT_TRUE(Uuid::parse(grant.grant_id)) << "a grant that cannot be revoked";
        if (const auto* person = std::get_if<model::SharePerson>(&grant.subject)) {
          EXPECT_TRUE(named(person->person)) << "a grant to a stranger";
        }
      }
    // Collects the history's version ids so that each preview below can be matched to a listed
    // version.
    std::set<std::string> versions;
    if (entry.history) {
      for (const auto& version : entry.history->versions) {
        versions.insert(version.id);
        EXPECT_TRUE(device_of(version.actor)) << "version " << version.id << " by a stranger";
      }
      for (const auto& conflict : entry.history->conflicts)
        if (conflict.resolution) {
          EXPECT_TRUE(device_of(conflict.resolution->actor));
        }
    }
    const json previews = file.value("history_preview", json::object());
    for (const auto& [version, text] : previews.items()) {
      EXPECT_TRUE(versions.contains(version)) << "a preview of an unlisted version";
      const std::string preview = text;
      EXPECT_TRUE(text::is_valid_utf8(preview));
      EXPECT_LE(preview.size(), collab::max_history_preview_bytes);
    }
    const json preflights = file.value("merge_preflight", json::object());
    // Preflight keys are conflict UUID strings; each preflight is parsed against the conflict id
    // it is filed under.
    for (const auto& [conflict, preflight] : preflights.items()) {
      const auto id = Uuid::parse(conflict);
      ASSERT_TRUE(id);
      EXPECT_TRUE(collab::parse_merge_preflight(preflight.dump(), *id))
          << "the merge preflight is refused: " << preflight.dump();
    }
  }
}

TEST_F(CollabDemo, ShowsEveryCaseTheAvailabilityAndHistoryViewsDistinguish) {
  using model::AvailabilityPolicy;
  using model::TransferPhase;
  const auto all = entries();
  using Check = std::function<bool(const std::string&, const model::FileEntry&)>;
  // Returns a raw pointer to the availability record, null when the entry has none, so each check
  // tests it before reading.
  auto a = [](const model::FileEntry& e) { return e.availability.get(); };
  // Compares the residency variant's alternative index. The cases below treat 0, 1 and 2 as not
  // here, partly here and resident.
  auto resident_state = [&](const model::FileEntry& e, std::size_t index) {
    return a(e) && a(e)->residency.index() == index;
  };
  const std::pair<const char*, Check> cases[] = {
      {"sync local", [](auto&, auto& e) { return e.sync == model::SyncState::Local; }},
      {"sync projected", [](auto&, auto& e) { return e.sync == model::SyncState::Projected; }},
      {"sync downloading", [](auto&, auto& e) { return e.sync == model::SyncState::Downloading; }},
      {"automatic and resident",
       [&](auto&, auto& e) {
         return resident_state(e, 2) && a(e)->policy == AvailabilityPolicy::Automatic;
       }},
      {"automatic and partly here",
       [&](auto&, auto& e) {
         return resident_state(e, 1) && a(e)->policy == AvailabilityPolicy::Automatic;
       }},
      {"not on this device", [&](auto&, auto& e) { return resident_state(e, 0); }},
      {"pinned directly (a file)",
       [&](auto&, auto& e) {
         return !e.is_dir && a(e) && a(e)->policy == AvailabilityPolicy::Pinned &&
                !a(e)->policy_inherited;
       }},
      {"pinned by its folder, which is pinned directly",
       [&](const std::string& path, auto& e) {
         if (!a(e) || !a(e)->policy_inherited) return false;
         // For "docs/a.txt" the parent key is "docs". A top-level item gets the empty string,
         // which is not in the map, so it cannot match.
         const auto parent = all.find(fs::path(path).parent_path().string());
         return parent != all.end() && parent->second.is_dir && a(parent->second) &&
                a(parent->second)->policy == AvailabilityPolicy::Pinned &&
                !a(parent->second)->policy_inherited;
       }},
      {"downloading with progress",
       [&](auto&, auto& e) {
         return a(e) && a(e)->transfer.phase == TransferPhase::Downloading &&
                a(e)->transfer.progress;
       }},
      {"a failed transfer that can be retried",
       [&](auto&, auto& e) {
         return a(e) && a(e)->transfer.last_error &&
                collab::availability_eligible(e, collab::AvailabilityAction::RetryDownload);
       }},
      {"replicas known", [&](auto&, auto& e) { return a(e) && a(e)->replicas.index() == 1; }},
      {"replicas unknown", [&](auto&, auto& e) { return a(e) && a(e)->replicas.index() == 0; }},
      {"an active share with a person",
       [](auto&, auto& e) {
         return e.share && std::any_of(e.share->grants.begin(), e.share->grants.end(), [](auto& g) {
                  return g.status == model::ShareGrantStatus::Active &&
                         std::holds_alternative<model::SharePerson>(g.subject);
                });
       }},
      {"an active link",
       [](auto&, auto& e) {
         return e.share && std::any_of(e.share->grants.begin(), e.share->grants.end(), [](auto& g) {
                  return g.status == model::ShareGrantStatus::Active &&
                         std::holds_alternative<model::ShareBearerLink>(g.subject);
                });
       }},
      {"a previous version to restore",
       [](auto&, auto& e) {
         if (!e.history) return false;
         const auto& h = *e.history;
         // A restorable version carries content and is not among the heads.
         return std::any_of(h.versions.begin(), h.versions.end(), [&](auto& v) {
           return v.content_hash &&
                  std::find(h.heads.begin(), h.heads.end(), v.id) == h.heads.end();
         });
       }},
      // Resolving needs exactly one version of the conflict to be the file's content, and a
      // merge review a .txt file and the service's preflight for the conflict.
      {"an open conflict ready to resolve and review",
       [&](const std::string& path, auto& e) {
         // Only .txt files that have an open conflict and a content hash can qualify.
         if (!model::has_open_conflict(e) || !e.content_hash || fs::path(path).extension() != ".txt")
           return false;
         for (const auto& c : e.history->conflicts) {
           if (c.status != collab_types::ConflictStatus::Open) continue;
           std::size_t current = 0;
           // Counts the conflict's versions whose content hash equals the file's current hash.
           // With two such versions the count is 2, and the conflict does not qualify.
           for (const auto& v : e.history->versions)
             if (std::find(c.versions.begin(), c.versions.end(), *Uuid::parse(v.id)) !=
                     c.versions.end() &&
                 v.content_hash == e.content_hash)
               ++current;
           const json& preflights = scenario["files"][path].value("merge_preflight", json::object());
           if (current == 1 && preflights.contains(c.id.to_string())) return true;
         }
         return false;
       }},
  };
  // Each case passes if at least one entry satisfies it; a failure names the missing case.
  for (const auto& c : cases)
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](auto& kv) { return c.second(kv.first, kv.second); }))
        << "no item shows: " << c.first;
  bool untracked = false;
  // Looks for any backing item whose relative path, such as "docs/a.txt", has no entry in the
  // scenario.
  for (const auto& item : fs::recursive_directory_iterator(root / "backing"))
    untracked |= !scenario["files"].contains(fs::relative(item.path(), root / "backing").string());
  EXPECT_TRUE(untracked) << "no item shows: a file without records";

  // Each refusal must hit an item whose menu offers the action, or the demo cannot show it.
  const std::map<std::pair<std::string, std::string>, collab::AvailabilityAction> offered = {
      {{"user.vemo.availability-control", "evict"}, collab::AvailabilityAction::FreeLocalSpace},
      {{"user.vemo.pin", "pinned"}, collab::AvailabilityAction::KeepOffline},
  };
  std::set<std::string> errors;
  for (const json& rule : scenario["refuse"]) {
    SCOPED_TRACE(rule.dump());
    const auto entry = all.find(rule["path"]);
    ASSERT_NE(entry, all.end());
    // A rule whose attribute and value pair is not in the table stops the test.
    const auto action = offered.find({rule["attribute"], rule["value"]});
    ASSERT_NE(action, offered.end());
    EXPECT_TRUE(collab::availability_eligible(entry->second, action->second));
    errors.insert(rule["errno"]);
  }
  // The errno names must be exactly these two: each appears in at least one rule, and no other
  // name appears.
  EXPECT_EQ(errors, (std::set<std::string>{"EBUSY", "EACCES"}));
}

TEST_F(CollabDemo, TheSameClockGivesTheSameDemoAndNothingIsReplaced) {
  // A second generation runs into a separate temporary folder and is compared with the shared one.
  TestDir other;
  const fs::path again = other.path() / "demo";
  ASSERT_EQ(run_generator(again), 0);
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    const fs::path name = fs::relative(item.path(), root);
    if (item.is_regular_file()) {
      // A file missing from the second run reads as empty, so it shows up here as a content
      // mismatch.
      EXPECT_EQ(slurp(item.path()), slurp(again / name)) << name;
    }
    // Modification times are compared only under backing, whose first path component names that
    // subtree.
    if (name.begin()->string() == "backing") {
      EXPECT_EQ(fs::last_write_time(item.path()), fs::last_write_time(again / name)) << name;
    }
  }

  // A second run into the same folder fails and leaves the first one as it was.
  const std::string before = slurp(again / "scenario.json");
  // Running into a folder that already exists must exit with 1 and leave scenario.json unchanged.
  EXPECT_EQ(run_generator(again), 1);
  EXPECT_EQ(slurp(again / "scenario.json"), before);
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(other.path())) names.push_back(item.path().filename());
  // The only name left in the temporary folder must be "demo", so a failed run leaves no
  // half-written sibling.
  EXPECT_EQ(names, std::vector<std::string>{"demo"}) << "a partial folder was left behind";
}

}  // namespace
}  // namespace vemo

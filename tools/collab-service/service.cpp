/*
 * Keeps the scenario's per-path records as live state and changes them in answer to control
 * writes, share requests, renames and removals, all under the one mutex m_mutex. control locks,
 * lets apply_control validate the value, consult the refusal rules and dispatch to the pin,
 * availability or history handling, then logs the outcome with its errno. A retry queues a
 * Download that the background thread started in the constructor completes once its due time
 * passes, unless replace has moved to a new generation first. share carries out decoded
 * share-socket requests by finding the record by id and appending or revoking grants in that
 * path's share record.
 */
#include "service.hpp"

#include <fcntl.h>
#include <fnmatch.h>
#include <sodium.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>

namespace collab_service {
namespace {

using nlohmann::json;

// History records list at most this many versions; older ones are dropped from the window.
constexpr std::size_t max_listed_versions = 12;
// Restore takes at most this many of the current heads as the new version's parents; further heads
// are left out.
constexpr std::size_t max_parents = 8;
// A share record already holding this many grants, revoked ones included, refuses another with
// refused_too_many_grants.
constexpr std::size_t max_grants = 32;
// History control values longer than this many bytes get EINVAL before any parsing.
constexpr std::size_t max_history_request = 1024;

// Codes of the share service's own refusals.
constexpr std::uint8_t refused_version = 1;
constexpr std::uint8_t refused_unknown_record = 2;
constexpr std::uint8_t refused_too_many_grants = 3;
constexpr std::uint8_t refused_invalid = 4;

// True when `path` lies strictly inside `folder`: the root "" holds every non-empty path,
// otherwise `path` must start with `folder` and a slash, so "a/b" is below "a" but "ab" is not,
// and no folder is below itself.
bool is_below(const std::string& path, const std::string& folder) {
  if (folder.empty()) return !path.empty();
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// Everything before the last slash, "" (the root) for a top-level name: "a/b/c" gives "a/b", "a"
// gives "".
std::string parent_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// One JSON number per key byte, in order.
json key_json(const Key& key) {
  json out = json::array();
  for (const std::uint8_t byte : key) out.push_back(byte);
  return out;
}

// Compared as parsed UUIDs rather than as text, so two spellings that parse_uuid reads as one id
// still match; a non-string or unparsable side never matches.
bool same_uuid(const json& value, const std::string& id) {
  if (!value.is_string()) return false;
  const auto a = parse_uuid(value.get<std::string>());
  const auto b = parse_uuid(id);
  return a && b && *a == *b;
}

// Pinned in its own right means policy "pinned" without the inherited flag; a null pointer or a
// record without a policy counts as not pinned.
bool is_directly_pinned(const json* availability) {
  return availability != nullptr && availability->value("policy", "") == "pinned" &&
         !availability->value("policy_inherited", false);
}

// A request is exactly {"schema_version":1,"operation":{...}} with one of the two operations.
bool valid_history_request(const json& request) {
  // The only strategy names a resolve_conflict request may carry.
  static const std::set<std::string> strategies{"KeepCurrent", "UseOther", "KeepBoth", "Merge"};
  const auto is_uuid = [](const json& v) { return v.is_string() && parse_uuid(v.get<std::string>()).has_value(); };
  if (!request.is_object() || request.size() != 2 || !request.contains("schema_version") ||
      !request.contains("operation"))
    return false;
  // The schema version must be the unsigned integer 1, so 1.0 or -1 fail the type test before the
  // value is compared.
  if (!request["schema_version"].is_number_unsigned() || request["schema_version"].get<std::uint64_t>() != 1)
    return false;
  const json& operation = request["operation"];
  if (!operation.is_object() || !operation.contains("operation") || !operation["operation"].is_string()) return false;
  const std::string kind = operation["operation"].get<std::string>();
  // The size checks keep out extra keys: restore has exactly "operation" and "version_id",
  // resolve_conflict exactly those two plus "conflict_id" and "strategy".
  if (kind == "restore") return operation.size() == 2 && operation.contains("version_id") && is_uuid(operation["version_id"]);
  if (kind == "resolve_conflict")
    return operation.size() == 4 && operation.contains("conflict_id") && is_uuid(operation["conflict_id"]) &&
           operation.contains("strategy") && operation["strategy"].is_string() &&
           strategies.count(operation["strategy"].get<std::string>()) == 1 && operation.contains("version_id") &&
           is_uuid(operation["version_id"]);
  return false;
}

}  // namespace

// Wall-clock time, so it can jump; a clock set before the epoch gives 0 rather than a wrapped huge
// unsigned value.
std::uint64_t now_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

Uuid random_uuid() {
  Uuid id{};
  randombytes_buf(id.data(), id.size());
  // Sets the version nibble to 4 and the two variant bits to binary 10, leaving the other 122 bits
  // random.
  id[6] = static_cast<std::uint8_t>((id[6] & 0x0f) | 0x40);
  id[8] = static_cast<std::uint8_t>((id[8] & 0x3f) | 0x80);
  return id;
}

// The download thread is started in the body, after every member has been initialised, because
// run_downloads reads them at once.
Service::Service(int backing_fd, EventLog& log, Scenario scenario)
    : m_backing_fd(backing_fd), m_log(log), m_scenario(std::move(scenario)) {
  m_downloader = std::thread([this] { run_downloads(); });
}

Service::~Service() {
  {
    const std::lock_guard lock(m_mutex);
    // Setting the flag under the mutex means the download thread cannot test m_stopping, miss the
    // notification and then sleep for ever.
    m_stopping = true;
  }
  m_wake.notify_all();
  m_downloader.join();
}

// The queued downloads are dropped and the generation moves on, so complete ignores any Download
// made under the old scenario; the notify makes the download thread recompute its wait.
void Service::replace(Scenario scenario) {
  {
    const std::lock_guard lock(m_mutex);
    m_scenario = std::move(scenario);
    ++m_generation;
    m_downloads.clear();
  }
  m_wake.notify_all();
}

// Caller holds m_mutex. The pointer aims into m_scenario and stays valid only until its map is
// changed or the scenario replaced; null for a missing path or attribute or a value that is not a
// JSON object.
json* Service::record(const std::string& path, const char* name) {
  const auto entry = m_scenario.files.find(path);
  if (entry == m_scenario.files.end()) return nullptr;
  const auto found = entry->second.records.find(name);
  // Values published verbatim are not records the service can change.
  if (found == entry->second.records.end() || !found->second.is_object()) return nullptr;
  return &found->second;
}

// A record wins over a raw value of the same name; a string record is returned without JSON
// quotes, any other record as compact JSON.
std::optional<std::string> Service::published(const std::string& path, const std::string& name) {
  const std::lock_guard lock(m_mutex);
  const auto entry = m_scenario.files.find(path);
  if (entry == m_scenario.files.end()) return std::nullopt;
  if (const auto found = entry->second.records.find(name); found != entry->second.records.end())
    return found->second.is_string() ? found->second.get<std::string>() : found->second.dump();
  if (const auto found = entry->second.raw.find(name); found != entry->second.raw.end()) return found->second;
  return std::nullopt;
}

// Record names first, then raw names, each in map order; a name held in both maps is listed twice.
std::vector<std::string> Service::published_names(const std::string& path) {
  const std::lock_guard lock(m_mutex);
  std::vector<std::string> names;
  const auto entry = m_scenario.files.find(path);
  if (entry == m_scenario.files.end()) return names;
  for (const auto& [name, value] : entry->second.records) names.push_back(name);
  for (const auto& [name, value] : entry->second.raw) names.push_back(name);
  return names;
}

// Caller holds m_mutex. Rules are tried in scenario order and the first match gives the errno;
// fnmatch runs with no flags, so "*" also matches across slashes and "" matches only the root.
std::optional<int> Service::refusal(const std::string& path, const std::string& name, const std::string& value) const {
  for (const RefusalRule& rule : m_scenario.refuse) {
    const bool path_matches = rule.path == path || ::fnmatch(rule.path.c_str(), path.c_str(), 0) == 0;
    const bool attribute_matches = rule.attribute == "*" || rule.attribute == name;
    const bool value_matches = !rule.value || *rule.value == value;
    if (path_matches && attribute_matches && value_matches) return rule.error;
  }
  return std::nullopt;
}

// The event is made before the change so that apply_control can add the parsed request to it; the
// download thread is woken in case a retry was queued, and logging happens after the lock is
// released.
int Service::control(const std::string& path, const std::string& name, const std::string& value) {
  json event{{"event", "control"}, {"path", path}, {"attribute", name}, {"value", value}};
  int error = 0;
  {
    const std::lock_guard lock(m_mutex);
    error = apply_control(path, name, value, event);
  }
  m_wake.notify_all();
  event["errno"] = error;
  if (error != 0) event["error"] = errno_name(error);
  m_log.write(event);
  return error;
}

// Caller holds m_mutex. Each branch checks the value's form first, then the refusal rules, then
// changes records, so an invalid value gets EINVAL even where a rule would match, and a refused
// write changes nothing; any other attribute name gets EPERM.
int Service::apply_control(const std::string& path, const std::string& name, const std::string& value, json& event) {
  if (name == pin_attribute) {
    if (value != "pinned" && value != "automatic") return EINVAL;
    if (const auto refused = refusal(path, name, value)) return *refused;
    const bool pin = value == "pinned";
    // Only an object record changes here; a path without one still passes its pin on to the paths
    // below.
    if (json* own = record(path, availability_attribute)) {
      (*own)["policy"] = value;
      (*own)["policy_inherited"] = false;
    }
    // A folder's pin reaches everything below it that is not pinned in its own right; taking
    // it away leaves the pins that another folder further up still gives.
    for (auto& [other, entry] : m_scenario.files) {
      // Every path strictly below the written one is visited, whatever its depth.
      if (!is_below(other, path)) continue;
      json* availability = record(other, availability_attribute);
      // Directly pinned paths below keep their own policy whichever way the folder's pin goes.
      if (availability == nullptr || is_directly_pinned(availability)) continue;
      if (pin) {
        (*availability)["policy"] = "pinned";
        (*availability)["policy_inherited"] = true;
      } else if (availability->value("policy", "") == "pinned" && !pinned_from_above(other)) {
        (*availability)["policy"] = "automatic";
        (*availability)["policy_inherited"] = false;
      }
    }
    return 0;
  }
  if (name == availability_control_attribute) {
    if (value != "evict" && value != "evict-destructive" && value != "retry") return EINVAL;
    if (const auto refused = refusal(path, name, value)) return *refused;
    // Evict and evict-destructive are handled alike here.
    json* availability = record(path, availability_attribute);
    if (value == "retry") {
      // The size is read from the backing folder now and is 0 when stat fails; complete reads it
      // again when the download finishes.
      const std::uint64_t size = size_of(path);
      if (availability != nullptr)
        (*availability)["transfer"] = {{"phase", "downloading"},
                                       {"progress", {{"completed_bytes", 0}, {"total_bytes", size}}},
                                       {"error_truncated", false}};
      set_sync(path, "downloading");
      // The Download is due retry_completes after now (1000 ms unless the scenario says otherwise)
      // and carries the current generation.
      m_downloads.push_back({std::chrono::steady_clock::now() + m_scenario.retry_completes, path, m_generation});
    } else {
      if (availability != nullptr) {
        (*availability)["residency"] = {{"state", "not_resident"}};
        (*availability)["transfer"] = {{"phase", "idle"}, {"error_truncated", false}};
      }
      // Eviction takes effect at once; nothing is queued.
      set_sync(path, "projected");
    }
    return 0;
  }
  if (name == history_control_attribute) {
    if (value.size() > max_history_request) return EINVAL;
    // Parsing without exceptions: malformed JSON gives a discarded value, answered with EINVAL.
    const json request = json::parse(value, nullptr, false);
    if (request.is_discarded() || !valid_history_request(request)) return EINVAL;
    event["request"] = request;
    const std::string operation = request["operation"]["operation"].get<std::string>();
    // For history requests the refusal rules compare their value with the operation name,
    // "restore" or "resolve_conflict", not with the raw JSON.
    if (const auto refused = refusal(path, name, operation)) return *refused;
    return apply_history(path, request["operation"]);
  }
  return EPERM;
}

// Caller holds m_mutex, and `operation` has passed valid_history_request, so its fields exist with
// the right types; ENOENT when the path has no history object or its versions are not an array.
int Service::apply_history(const std::string& path, const json& operation) {
  json* history = record(path, history_attribute);
  if (history == nullptr || !(*history)["versions"].is_array()) return ENOENT;
  json& versions = (*history)["versions"];
  const std::string kind = operation["operation"].get<std::string>();
  const std::string version_id = operation["version_id"].get<std::string>();

  // Restore adds a new version carrying the restored one's content and metadata hashes, with the
  // old heads as parents, and makes it the only head.
  if (kind == "restore") {
    const auto restored = std::find_if(versions.begin(), versions.end(),
                                       [&](const json& v) { return v.is_object() && same_uuid(v.value("id", json()), version_id); });
    if (restored == versions.end()) return ENOENT;
    const std::string id = uuid_text(random_uuid());
    json parents = json::array();
    if ((*history)["heads"].is_array())
      for (const json& head : (*history)["heads"])
        if (parents.size() < max_parents) parents.push_back(head);
    json version{{"id", id},
                 {"record_id", history->value("record_id", json())},
                 {"parents", parents},
                 {"actor", actor_for(*history, version_id)},
                 {"timestamp_ms", now_ms()},
                 {"content_hash", restored->value("content_hash", json())},
                 {"metadata_hash", restored->value("metadata_hash", json())},
                 {"provenance", {{"Restore", {{"version_id", version_id}}}}}};
    const json content_hash = version["content_hash"];
    // The new version goes where the record keeps its newest: first when the listed versions
    // run newest first, else last.
    const auto time_of = [](const json& v) { return v.is_object() ? v.value("timestamp_ms", std::uint64_t{0}) : 0; };
    // The order is read from the two ends: timestamps [300, 200, 100] count as newest first, so
    // the new version goes in front; with fewer than two versions it is appended.
    const bool newest_first = versions.size() >= 2 && time_of(versions.front()) > time_of(versions.back());
    if (newest_first) {
      versions.insert(versions.begin(), std::move(version));
    } else {
      versions.push_back(std::move(version));
    }
    // The listed window keeps the newest versions; the total still counts every one.
    const std::uint64_t total = (*history)["total_versions"].is_number_unsigned()
                                    ? (*history)["total_versions"].get<std::uint64_t>()
                                    : versions.size() - 1;
    (*history)["total_versions"] = std::max<std::uint64_t>(total + 1, versions.size());
    // The oldest end is trimmed, the back when newest first, else the front, so the new version
    // always stays listed.
    if (versions.size() > max_listed_versions) {
      const auto excess = static_cast<std::ptrdiff_t>(versions.size() - max_listed_versions);
      if (newest_first) {
        versions.erase(versions.end() - excess, versions.end());
      } else {
        versions.erase(versions.begin(), versions.begin() + excess);
      }
      (*history)["versions_truncated"] = true;
    }
    (*history)["heads"] = json::array({id});
    // The file's content is now the restored version's.
    if (content_hash.is_array() && content_hash.size() == 32) {
      std::string bytes;
      for (const json& b : content_hash) bytes += static_cast<char>(b.get<std::uint8_t>());
      m_scenario.files[path].raw[content_hash_attribute] = bytes;
    }
    return 0;
  }

  // Resolve: ENOENT for missing conflicts or an unknown id, EALREADY for a conflict already
  // resolved, which keeps its first resolution; version_id is recorded as the result without a
  // check that it is listed.
  json& conflicts = (*history)["conflicts"];
  if (!conflicts.is_array()) return ENOENT;
  const std::string conflict_id = operation["conflict_id"].get<std::string>();
  const auto conflict = std::find_if(conflicts.begin(), conflicts.end(),
                                     [&](const json& c) { return c.is_object() && same_uuid(c.value("id", json()), conflict_id); });
  if (conflict == conflicts.end()) return ENOENT;
  if (conflict->value("status", "") == "Resolved") return EALREADY;
  (*conflict)["status"] = "Resolved";
  (*conflict)["resolution"] = {{"strategy", operation["strategy"]},
                               {"result", version_id},
                               {"actor", actor_for(*history, version_id)},
                               {"timestamp_ms", now_ms()}};
  return 0;
}

// The scenario's actor when it names one, else whoever made `version_id`, else the newest
// listed version's maker.
json Service::actor_for(const json& history, const std::string& version_id) const {
  // Without a scenario actor, later listed versions replace the fallback, so an unmatched id gets
  // the actor of the last listed version that has one, in list order; with none, person and device
  // come from default Keys.
  if (m_scenario.actor) return *m_scenario.actor;
  json fallback = {{"person", key_json(Key{})}, {"device", key_json(Key{})}};
  for (const json& version : history["versions"]) {
    if (!version.is_object() || !version.contains("actor")) continue;
    if (same_uuid(version.value("id", json()), version_id)) return version["actor"];
    fallback = version["actor"];
  }
  return fallback;
}

// Checks each ancestor up to and including the root for a direct pin, never the path itself:
// "a/b/c" tries "a/b", "a", then ""; the root itself gives false at once.
bool Service::pinned_from_above(const std::string& path) {
  std::string folder = path;
  while (!folder.empty()) {
    folder = parent_of(folder);
    if (is_directly_pinned(record(folder, availability_attribute))) return true;
  }
  return false;
}

// Caller holds m_mutex. Only an existing sync word is rewritten; a path without one stays without
// one.
void Service::set_sync(const std::string& path, const char* word) {
  const auto entry = m_scenario.files.find(path);
  if (entry == m_scenario.files.end()) return;
  const auto sync = entry->second.raw.find(sync_attribute);
  if (sync != entry->second.raw.end()) sync->second = word;
}

// Relative to the backing folder's fd, "." for the root; a symlink is measured itself, not its
// target, and a failed stat gives 0.
std::uint64_t Service::size_of(const std::string& path) const {
  struct stat st {};
  if (::fstatat(m_backing_fd, path.empty() ? "." : path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

// The loop holds m_mutex except while waiting, so each complete runs locked. After completing due
// downloads it rescans at once, as time has passed; otherwise it sleeps until notified or until
// the earliest due time, and an early wakeup only rescans.
void Service::run_downloads() {
  std::unique_lock lock(m_mutex);
  while (!m_stopping) {
    const auto now = std::chrono::steady_clock::now();
    std::vector<Download> due;
    for (auto it = m_downloads.begin(); it != m_downloads.end();) {
      if (it->due <= now) {
        // Copied out before erasing, since complete uses it after the queue has changed.
        due.push_back(*it);
        it = m_downloads.erase(it);
      } else {
        ++it;
      }
    }
    for (const Download& download : due) complete(download);
    if (!due.empty()) continue;
    if (m_downloads.empty()) {
      m_wake.wait(lock);
    } else {
      const auto next = std::min_element(m_downloads.begin(), m_downloads.end(),
                                         [](const Download& a, const Download& b) { return a.due < b.due; });
      m_wake.wait_until(lock, next->due);
    }
  }
}

// Caller holds m_mutex. A download from an earlier generation is dropped without a log event;
// freshness is touched only where the record already has a freshness object.
void Service::complete(const Download& download) {
  if (download.generation != m_generation) return;
  const std::uint64_t size = size_of(download.path);
  if (json* availability = record(download.path, availability_attribute)) {
    (*availability)["residency"] = {{"state", "resident"}, {"bytes", size}};
    (*availability)["transfer"] = {{"phase", "idle"}, {"error_truncated", false}};
    if ((*availability)["freshness"].is_object()) (*availability)["freshness"]["local_verified_at_ms"] = now_ms();
  }
  set_sync(download.path, "local");
  m_log.write({{"event", "retry_completed"}, {"path", download.path}});
}

// A name starting with the merge-preflight prefix looks in merge_preflight, every other name in
// history_preview; the rest of the name after that prefix's length is the key, compared exactly. A
// missing path or key gives ENODATA, logged after the lock is released.
tl::expected<std::string, int> Service::result(const std::string& path, const std::string& name, bool size_only) {
  std::optional<std::string> value;
  {
    const std::lock_guard lock(m_mutex);
    const auto entry = m_scenario.files.find(path);
    if (entry != m_scenario.files.end()) {
      const bool preflight = name.rfind(merge_preflight_prefix, 0) == 0;
      const auto& results = preflight ? entry->second.merge_preflight : entry->second.history_preview;
      const std::string id = name.substr(std::string(preflight ? merge_preflight_prefix : history_preview_prefix).size());
      if (const auto found = results.find(id); found != results.end()) value = found->second;
    }
  }
  json event{{"event", "result"}, {"path", path}, {"attribute", name}, {"errno", value ? 0 : ENODATA}};
  if (size_only) event["size_only"] = true;
  m_log.write(event);
  if (!value) return tl::unexpected(ENODATA);
  return *value;
}

// Moves `from` and everything below it under `to` by swapping the prefix: renaming "a" to "x"
// turns "a/b" into "x/b". Entries are taken out first so that inserting new keys cannot disturb
// the walk, then whatever sat at or below `to` is dropped before the moved entries go in.
void Service::renamed(const std::string& from, const std::string& to) {
  const std::lock_guard lock(m_mutex);
  std::vector<std::pair<std::string, Entry>> moved;
  for (auto it = m_scenario.files.begin(); it != m_scenario.files.end();) {
    if (it->first == from || is_below(it->first, from)) {
      moved.emplace_back(to + it->first.substr(from.size()), std::move(it->second));
      it = m_scenario.files.erase(it);
    } else {
      ++it;
    }
  }
  // A rename over an existing item replaces it, records and all.
  for (auto it = m_scenario.files.begin(); it != m_scenario.files.end();)
    it = (it->first == to || is_below(it->first, to)) ? m_scenario.files.erase(it) : std::next(it);
  for (auto& [path, entry] : moved) m_scenario.files[path] = std::move(entry);
}

// Only the exact path's entry goes; entries below a removed folder stay.
void Service::removed(const std::string& path) {
  const std::lock_guard lock(m_mutex);
  m_scenario.files.erase(path);
}

std::optional<std::string> Service::share_control() {
  const std::lock_guard lock(m_mutex);
  // Copied under the lock so that the caller can use it without holding the mutex.
  return m_scenario.share_control;
}

ShareSettings Service::share_settings() {
  const std::lock_guard lock(m_mutex);
  return m_scenario.share;
}

// Caller holds m_mutex. The raw record-id attribute is compared as 16 raw bytes first; only when
// no path has a match is any object record's "record_id" text compared as a UUID. In both passes
// the first path in map order wins.
std::optional<std::string> Service::path_of_record(const Uuid& record_id) {
  const std::string id(record_id.begin(), record_id.end());
  for (const auto& [path, entry] : m_scenario.files) {
    if (const auto raw = entry.raw.find(record_id_attribute); raw != entry.raw.end() && raw->second == id) return path;
  }
  const std::string text = uuid_text(record_id);
  for (const auto& [path, entry] : m_scenario.files)
    for (const auto& [name, record] : entry.records)
      if (record.is_object() && same_uuid(record.value("record_id", json()), text)) return path;
  return std::nullopt;
}

// The whole request runs under m_mutex; only version 2 is served.
ShareResponse Service::share(const ShareRequest& request) {
  const std::lock_guard lock(m_mutex);
  if (request.version != 2) return Refused{refused_version};

  // The first grant with the id answers; the flag says whether it was active and is now revoked,
  // and a grant in any other status or an unknown id answers false without change.
  if (const auto* revoke = std::get_if<RevokeGrant>(&request.body)) {
    const std::string grant_id = uuid_text(revoke->grant_id);
    for (auto& [path, entry] : m_scenario.files) {
      json* share = record(path, share_attribute);
      if (share == nullptr || !(*share)["grants"].is_array()) continue;
      for (json& grant : (*share)["grants"]) {
        if (!grant.is_object() || !same_uuid(grant.value("grant_id", json()), grant_id)) continue;
        const bool active = grant.value("status", "") == "active";
        if (active) {
          grant["revoked"] = true;
          grant["status"] = "revoked";
          (*share)["observed_at_ms"] = now_ms();
        }
        return Revoked{revoke->grant_id, active};
      }
    }
    return Revoked{revoke->grant_id, false};
  }

  const auto* person = std::get_if<PersonShare>(&request.body);
  const auto* link = std::get_if<LinkShare>(&request.body);
  const Uuid record_id = person != nullptr ? person->record_id : link->record_id;
  // A person share needs 1 to 32 devices and a link share a max_uses from 1 to 1000, checked
  // before the record lookup, so an invalid request for an unknown record still gets
  // refused_invalid.
  if (person != nullptr && (person->devices.empty() || person->devices.size() > 32)) return Refused{refused_invalid};
  if (link != nullptr && (!link->max_uses || *link->max_uses == 0 || *link->max_uses > 1000)) return Refused{refused_invalid};
  const auto path = path_of_record(record_id);
  if (!path) return Refused{refused_unknown_record};

  json* share = record(*path, share_attribute);
  // record also gives null for a verbatim string value, which is replaced here by a new share
  // object.
  if (share == nullptr) {
    auto& slot = m_scenario.files[*path].records[share_attribute];
    slot = {{"schema_version", 1}, {"record_id", uuid_text(record_id)}, {"observed_at_ms", now_ms()}, {"grants", json::array()}};
    share = &slot;
  }
  if (!(*share)["grants"].is_array()) (*share)["grants"] = json::array();
  if ((*share)["grants"].size() >= max_grants) return Refused{refused_too_many_grants};

  const Uuid grant_id = random_uuid();
  const Permission permission = person != nullptr ? person->permission : link->permission;
  json grant{{"grant_id", uuid_text(grant_id)},
             {"permission", permission == Permission::Edit ? "Edit" : "View"},
             {"revoked", false},
             {"expired", false},
             {"used", false},
             {"exhausted", false},
             {"status", "active"},
             {"redemptions", 0}};
  if (person != nullptr) {
    grant["subject"] = {{"kind", "person"}, {"person", key_json(person->person)}};
    if (person->expires_at_ms) grant["expires_at_ms"] = *person->expires_at_ms;
  } else {
    grant["subject"] = {{"kind", "bearer_link"}};
    grant["expires_at_ms"] = link->expires_at_ms;
    grant["max_redemptions"] = *link->max_uses;
  }
  (*share)["grants"].push_back(std::move(grant));
  (*share)["observed_at_ms"] = now_ms();

  // The link holds the grant id and a fresh 16-byte random secret in hex after the '#'; the secret
  // is not kept in the grant.
  if (link != nullptr) {
    std::array<std::uint8_t, 16> secret{};
    randombytes_buf(secret.data(), secret.size());
    return LinkCreated{"https://share.vemo.example/l/" + uuid_text(grant_id) + "#" + hex(secret.data(), secret.size())};
  }
  // The answer names only the first device; delivery comes from the scenario's share settings.
  return Shared{grant_id, record_id, person->person, person->permission, person->expires_at_ms, person->devices.front(),
                m_scenario.share.delivery};
}

}  // namespace collab_service

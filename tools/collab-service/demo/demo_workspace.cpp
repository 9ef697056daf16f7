/*
 * Assembles the workspace the collaboration service emulator serves: a list of items with their
 * contents, and a scenario JSON object. Per path, the scenario describes what the service reports
 * about sync, availability, sharing, history and published attributes. build_workspace draws the
 * pictures and the PDF first and stops at the first drawing error, then adds the top level,
 * Projects, Shared with me and Photos through one Builder. The Builder keeps items and per-path
 * records side by side, derives every id from the path with demo_uuid, and times everything as
 * offsets back from now_ms. finish moves both collections out together with the people, the acting
 * device and the refusal rules.
 */
#include "demo_workspace.hpp"

#include <optional>

#include "demo_pictures.hpp"

namespace vemo::demo {
namespace {

using json = nlohmann::ordered_json;

// Durations in milliseconds, passed to Builder::ago to date records before now.
constexpr std::uint64_t minute = 60'000;
constexpr std::uint64_t hour = 60 * minute;
constexpr std::uint64_t day = 24 * hour;

// Automatic becomes "automatic"; Pinned and PinnedByParent both become "pinned", and only
// PinnedByParent sets policy_inherited, for items that follow a pinned folder.
enum class Policy { Automatic, Pinned, PinnedByParent };

// A default Transfer is idle with no progress and no error. availability writes progress only when
// completed_bytes is set, total_bytes only inside that progress, and last_error_at_ms only
// together with last_error.
struct Transfer {
  std::string phase = "idle";
  std::optional<std::uint64_t> completed_bytes;
  std::optional<std::uint64_t> total_bytes;
  std::optional<std::string> last_error;
  std::uint64_t last_error_at_ms = 0;
};

json resident(std::uint64_t bytes) { return {{"state", "resident"}, {"bytes", bytes}}; }
json partial(std::uint64_t bytes) { return {{"state", "partial"}, {"resident_bytes", bytes}}; }
json not_resident() { return {{"state", "not_resident"}}; }
// Both counts are written as given, for example replicas_known(2, 1) on the meeting notes.
json replicas_known(std::uint32_t reachable, std::uint32_t durable) {
  return {{"state", "known"}, {"reachable", reachable}, {"durable", durable}};
}
json replicas_unknown() { return {{"state", "unknown"}}; }

// One version of a file's history; `text` is its content, none for a version without content.
struct Version {
  std::string name;  // unique within the file
  std::optional<std::string> text;
  // Points into the people vector passed to build_workspace, which must outlive the Builder.
  const DemoPerson* person = nullptr;
  // An index into that person's devices; history and actor use at(), which throws
  // std::out_of_range for an index past the end.
  std::size_t device = 0;
  std::uint64_t at_ms = 0;
  // Written out as given: a plain string such as "Edit", or an object such as the Restore entry on
  // the launch plan.
  json provenance;
  // history resolves these names to version ids of the same path, so each must name a version of
  // that file.
  std::vector<std::string> parents;  // names of earlier versions
};

// share derives the revoked, expired and exhausted flags from status, and derives used from person
// and redemptions.
struct Grant {
  std::string name;              // unique within the file
  const DemoPerson* person;      // nullptr: a link
  std::string permission;        // "View" or "Edit"
  std::string status;            // "active", "expired", "revoked" or "exhausted"
  std::optional<std::uint64_t> expires_at_ms;
  std::uint32_t redemptions = 0;
  std::optional<std::uint32_t> max_redemptions;
};

// Collects the workspace while build_workspace runs. folder and file grow m_items and m_files
// together, other methods read them or add fields to existing records, and finish moves both out,
// so the Builder is spent after that call.
class Builder {
 public:
  Builder(const std::vector<DemoPerson>& people, std::uint64_t now_ms)
      : m_people(people), m_now(now_ms) {}

  const DemoPerson& person(std::string_view first_name) const {
    return person_named(m_people, first_name);
  }
  // Times count back from the now_ms given to the constructor: ago(2 * day) is two days earlier.
  std::uint64_t ago(std::uint64_t ms) const { return m_now - ms; }
  std::uint64_t now() const { return m_now; }

  // The flag after the path is true here and false in file and untracked_file; a folder has no
  // content.
  json& folder(const std::string& path, std::uint64_t modified_ms) {
    m_items.push_back({path, true, {}, modified_ms});
    return with_record_id(path);
  }

  // Returns the new record with its record id already published. ordered_json keeps object members
  // in a vector, so adding another path can move existing records. Each returned reference must
  // therefore be used before the next folder, file or record call with a new path, as
  // build_workspace's blocks do.
  json& file(const std::string& path, std::string content, std::uint64_t modified_ms) {
    m_items.push_back({path, false, std::move(content), modified_ms});
    return with_record_id(path);
  }

  // A file without any record: what an item the service does not track looks like.
  void untracked_file(const std::string& path, std::string content, std::uint64_t modified_ms) {
    // No entry goes into m_files, so no record id or other attribute is published for this path.
    m_items.push_back({path, false, std::move(content), modified_ms});
  }

  // Depends only on the path, so the id is the same on every run and image_metadata can compute it
  // without a Builder.
  static std::string record_id(const std::string& path) { return demo_uuid("record/" + path); }
  static std::string version_id(const std::string& path, const std::string& version) {
    return demo_uuid("version/" + path + "/" + version);
  }

  // Returns the content length of the first item with exactly this path, or 0 for a folder or an
  // unknown path.
  std::uint64_t size_of(const std::string& path) const {
    for (const DemoItem& item : m_items)
      if (item.path == path) return item.content.size();
    return 0;
  }
  // A folder's bytes: everything below it.
  std::uint64_t tree_size(const std::string& folder) const {
    // The prefix includes the slash, so "Projects" counts "Projects/Launch plan.md" but not
    // "Projects old/x"; folders below add 0 because they have no content.
    std::uint64_t total = 0;
    for (const DemoItem& item : m_items)
      if (item.path.starts_with(folder + "/")) total += item.content.size();
    return total;
  }

  // ordered_json writes members in insertion order, so the record's keys come out in the order
  // they are set here.
  json availability(const std::string& path, json residency, const Transfer& transfer,
                    Policy policy, json replicas,
                    std::optional<std::string> current_version = std::nullopt) const {
    json t = {{"phase", transfer.phase}};
    if (transfer.completed_bytes) {
      json progress = {{"completed_bytes", *transfer.completed_bytes}};
      if (transfer.total_bytes) progress["total_bytes"] = *transfer.total_bytes;
      t["progress"] = progress;
    }
    if (transfer.last_error) {
      t["last_error"] = *transfer.last_error;
      t["last_error_at_ms"] = transfer.last_error_at_ms;
    }
    t["error_truncated"] = false;

    // Freshness times are fixed offsets: metadata 2 minutes old, local verification 6 and replica
    // observation 11. These checks read residency and replicas before both are moved into the
    // record below.
    json freshness = {{"metadata_observed_at_ms", ago(2 * minute)}};
    // A not_resident item has nothing local to verify, so it gets no local_verified_at_ms.
    if (residency["state"] != "not_resident") freshness["local_verified_at_ms"] = ago(6 * minute);
    if (replicas["state"] == "known") freshness["replicas_observed_at_ms"] = ago(11 * minute);

    json record = {{"schema_version", 1}, {"record_id", record_id(path)}};
    if (current_version) record["current_version"] = *current_version;
    record["residency"] = std::move(residency);
    record["transfer"] = std::move(t);
    record["policy"] = policy == Policy::Automatic ? "automatic" : "pinned";
    record["policy_inherited"] = policy == Policy::PinnedByParent;
    record["replicas"] = std::move(replicas);
    record["freshness"] = std::move(freshness);
    return record;
  }

  // Grant ids come from the path and the grant name, so grant names must differ within one file.
  json share(const std::string& path, const std::vector<Grant>& grants) const {
    json list = json::array();
    for (const Grant& g : grants) {
      json subject = g.person ? json{{"kind", "person"}, {"person", key_json(g.person->key)}}
                              : json{{"kind", "bearer_link"}};
      // used is true for every person grant, and for a link only once it has been redeemed, as
      // with the link at 3 redemptions.
      list.push_back({
          {"grant_id", demo_uuid("grant/" + path + "/" + g.name)},
          {"subject", subject},
          {"permission", g.permission},
          {"expires_at_ms", g.expires_at_ms ? json(*g.expires_at_ms) : json(nullptr)},
          {"revoked", g.status == "revoked"},
          {"expired", g.status == "expired"},
          {"used", g.redemptions > 0 || g.person != nullptr},
          {"exhausted", g.status == "exhausted"},
          {"status", g.status},
          {"redemptions", g.redemptions},
          {"max_redemptions", g.max_redemptions ? json(*g.max_redemptions) : json(nullptr)},
      });
    }
    return {{"schema_version", 1},
            {"record_id", record_id(path)},
            {"observed_at_ms", ago(3 * minute)},
            {"grants", list}};
  }

  // The history record of `path` with `versions` (oldest first) and `conflicts` (already in
  // their record form); also publishes a text preview of every version with content.
  json history(json& file_record, const std::string& path, const std::vector<Version>& versions,
               const std::vector<std::string>& heads, json conflicts) const {
    // Each version with text adds an entry keyed by version id to file_record's history_preview,
    // which is set only when at least one such entry exists. Versions without text get a null
    // content_hash, and metadata_hash is a digest of the path and the version name.
    json list = json::array();
    json previews = json::object();
    for (const Version& v : versions) {
      json parents = json::array();
      for (const std::string& p : v.parents) parents.push_back(version_id(path, p));
      const DemoDevice& device = v.person->devices.at(v.device);
      const std::string id = version_id(path, v.name);
      list.push_back({
          {"id", id},
          {"record_id", record_id(path)},
          {"parents", parents},
          {"actor", {{"person", key_json(v.person->key)}, {"device", key_json(device.key)}}},
          {"timestamp_ms", v.at_ms},
          {"content_hash", v.text ? key_json(sha256(*v.text)) : json(nullptr)},
          {"metadata_hash", key_json(sha256("metadata/" + path + "/" + v.name))},
          {"provenance", v.provenance},
      });
      if (v.text) previews[id] = *v.text;
    }
    json head_ids = json::array();
    for (const std::string& h : heads) head_ids.push_back(version_id(path, h));
    if (!previews.empty()) file_record["history_preview"] = previews;
    // total_versions counts every version passed in, and both truncated flags stay false because
    // nothing is dropped.
    return {{"schema_version", 1},
            {"record_id", record_id(path)},
            {"total_versions", versions.size()},
            {"versions_truncated", false},
            {"heads", head_ids},
            {"versions", list},
            {"conflicts_truncated", false},
            {"conflicts", conflicts}};
  }

  json actor(const DemoPerson& person, std::size_t device) const {
    return {{"person", key_json(person.key)}, {"device", key_json(person.devices.at(device).key)}};
  }

  // operator[] inserts an empty record for a new path; build_workspace uses it on folders, whose
  // records already exist from folder(), to add their availability.
  json& record(const std::string& path) { return m_files[path]; }

  // Values are stored under records as base64 of their raw bytes, so hashes, UUID bytes and PNG
  // thumbnails fit in JSON.
  static void publish(json& file_record, const std::string& attribute, std::string_view bytes) {
    file_record["records"][attribute] = base64(bytes);
  }

  // The people list carries only UUIDs and names; keys appear in the identity directory instead.
  DemoWorkspace finish(json refusals) {
    json people = json::array();
    for (const DemoPerson& p : m_people) {
      json devices = json::array();
      for (const DemoDevice& d : p.devices) devices.push_back({{"id", d.id}, {"name", d.label}});
      people.push_back({{"id", p.id}, {"name", p.name}, {"devices", devices}});
    }
    // The demo runs as Ada on her laptop: versions and resolutions made here are hers.
    const DemoPerson& ada = person("Ada");
    DemoWorkspace out;
    out.items = std::move(m_items);
    // share_socket is written as null and share_service's behaviour as "normal", and the refusals
    // come from build_workspace.
    out.scenario = {{"people", people},
                    {"actor", actor(ada, 0)},
                    {"retry_completes_ms", 1500},
                    {"share_socket", nullptr},
                    {"share_service", {{"behaviour", "normal"}}},
                    {"files", std::move(m_files)},
                    {"refuse", std::move(refusals)}};
    return out;
  }

 private:
  // The record id is published as the 16 raw UUID bytes from uuid_bytes, not as its text.
  json& with_record_id(const std::string& path) {
    json& r = m_files[path];
    const auto id = uuid_bytes(record_id(path));
    publish(r, "user.vemo.record-id",
            std::string_view(reinterpret_cast<const char*>(id.data()), id.size()));
    return r;
  }

  const std::vector<DemoPerson>& m_people;
  std::uint64_t m_now;
  std::vector<DemoItem> m_items;
  json m_files = json::object();
};

// Callers pass the same width and height they gave draw_png for that picture.
json image_metadata(const std::string& path, std::uint32_t width, std::uint32_t height) {
  return {{"schema_version", 1},
          {"record_id", Builder::record_id(path)},
          {"properties",
           {{"schema_version", 1},
            {"image_width", width},
            {"image_height", height},
            {"codec", "deflate"},
            {"container", "PNG"}}}};
}

// Returns the raw 32-byte digest, which publish then base64-encodes.
std::string content_hash(const std::string& text) {
  const Key hash = sha256(text);
  return std::string(reinterpret_cast<const char*>(hash.data()), hash.size());
}

// --- the documents' texts ---------------------------------------------------------------------

const std::string welcome_text = R"(# Welcome to the demo workspace

This folder is served by the collaboration service emulator. Everything you see about
sync, availability, sharing and history comes from the records it publishes.

Things to try:

- Right-click "Shared with me/Q3 budget.csv" and choose Free Local Space. The service
  cannot verify another copy, so Files asks before removing the local copy.
- Keep Offline on "Release checklist.md" is refused by the service (permission denied).
- "Projects" is kept offline; everything inside it follows the folder.
- Retry Download on "Photos/Trail map.png", whose last download failed.
- Availability... on any item: storage, offline policy, replicas and transfer.
- Properties... on "Design brief.md": three active shares and five versions by three people.
- "Meeting notes.txt" has an open conflict between Grace's and Alan's edits.
)";

// Each brief builds on an earlier one, so every version in the history gets its own content hash
// and preview.
const std::string brief_v1 = R"(# Design brief: Harbour Gate

## Goal
A small app that tells sailors when the harbour gate opens and closes.
)";
const std::string brief_v2 = brief_v1 + R"(
## Audience
Harbour masters, ferry crews and weekend sailors.
)";
const std::string brief_v3 = brief_v2 + R"(
## Constraints
Works offline at sea; catches up when a connection returns.
)";
// This one builds on v2, not v3, so v3 and v4 are sibling edits of v2. v5, which is v3 plus v4's
// milestones, merges them.
const std::string brief_v4 = brief_v2 + R"(
## Milestones
- Prototype with tide tables: end of month
- Pilot with the north harbour: next quarter
)";
const std::string brief_v5 = brief_v3 + R"(
## Milestones
- Prototype with tide tables: end of month
- Pilot with the north harbour: next quarter
)";

const std::string notes_v1 = R"(Weekly sync: Harbour Gate

Agenda
1. Tide table import
2. Offline mode

Action items
- (none yet)
)";
const std::string notes_v2 = R"(Weekly sync: Harbour Gate

Agenda
1. Tide table import
2. Offline mode
3. Pilot harbour: who signs off?

Action items
- (none yet)
)";
// Written from v1 rather than v2, so it lacks v2's third agenda point; v2 and v3 are the two sides
// of the open conflict.
const std::string notes_v3 = R"(Weekly sync: Harbour Gate

Agenda
1. Tide table import
2. Offline mode

Action items
- Alan: parser for the admiralty tide format
- Katherine: check the gate timing maths
)";

const std::string launch_v1 = R"(# Launch plan

1. Beta with twenty crews from the north harbour.
2. Collect feedback for two weeks.
3. Public release before the summer season.
)";
const std::string launch_v2 = R"(# Launch plan

1. Beta with fifty crews from the north and east harbours.
2. Collect feedback for three weeks.
3. Public release before the summer season.
4. Press kit and harbour posters.
)";

const std::string roadmap_text = R"(Roadmap 2027

Q1  Tide tables for every harbour on the coast
Q2  Gate notifications on watches
Q3  Crew sharing: one boat, several phones
Q4  Weather overlays and storm warnings

Open questions
- Do harbour masters want a web dashboard?
- Which tide data sources allow redistribution?
)";

const std::string contacts_text = R"(name,role,email,phone
Ada Lovelace,Product,ada@example.org,+44 20 7946 0001
Grace Hopper,Engineering,grace@example.org,+1 202 555 0102
Alan Turing,Research,alan@example.org,+44 1223 555 0103
Katherine Johnson,Navigation maths,katherine@example.org,+1 757 555 0104
)";

const std::string checklist_text = R"(# Release checklist

- [x] Tide data licences signed
- [x] Accessibility review
- [ ] Store screenshots
- [ ] Harbour poster proofs
- [ ] Final sign-off from the pilot harbour
)";

const std::string budget_text = R"(item,q1,q2,q3,notes
Tide data licence,1200,1200,1200,per quarter
Servers,340,360,410,summer peak
Poster printing,0,0,850,north and east harbours
Travel to pilot harbour,220,0,480,two visits
Total,1760,1560,2940,
)";

const std::string field_notes_text = R"(Field notes, north harbour, Tuesday

06:10  Gate opened 4 minutes after the tide table said it would.
06:40  Harbour master logs openings by hand in a red notebook.
07:15  Ferry crews check the gate from the bridge with binoculars.

Ideas
- Show the expected opening with a range, not a single minute.
- Let the harbour master confirm an opening with one tap.
)";

const std::string transcript_text = R"(Interview with a harbour master (transcript, abridged)

Q: How do sailors find out when the gate opens?
A: They phone me, mostly. On a busy Saturday that is forty calls before breakfast.

Q: What would help?
A: Something that tells them the time and tells them when it changes. The sea does not
   always read the tide tables.
)";

const std::string scratch_text = R"(scratch: things to look up
- spring tides vs neap tides for the gate timing
- does the gate close in storms automatically?
)";

}  // namespace

// Fails only when drawing fails, returning that error text; every other step builds JSON from
// fixed data.
tl::expected<DemoWorkspace, std::string> build_workspace(const std::vector<DemoPerson>& people,
                                                         std::uint64_t now_ms) {
  Builder b(people, now_ms);
  const DemoPerson& ada = b.person("Ada");
  const DemoPerson& grace = b.person("Grace");
  const DemoPerson& alan = b.person("Alan");
  const DemoPerson& katherine = b.person("Katherine");

  // Every picture is drawn before any item is added, so a drawing failure returns before the
  // Builder holds a partial workspace.
  auto harbour = draw_png(Scene::Harbour, 640, 400);
  auto lighthouse = draw_png(Scene::Lighthouse, 480, 640);
  auto trail = draw_png(Scene::TrailMap, 600, 450);
  auto mountains = draw_png(Scene::Mountains, 640, 360);
  auto lighthouse_thumb = draw_png(Scene::Lighthouse, 96, 128);
  auto trail_thumb = draw_png(Scene::TrailMap, 128, 96);
  auto review = draw_pdf({{"Quarterly review", "Harbour Gate, third quarter", "",
                           "Crews in the beta: 48", "Gate openings predicted within 5 minutes: 91%",
                           "Calls to the harbour master: down by a third"},
                          {"Next quarter", "Pilot in the east harbour",
                           "Notifications on watches", "Poster campaign before the summer"}},
                         b.ago(2 * day));
  // Checks the results in the listed order and returns only the first error message.
  for (const auto* made : {&harbour, &lighthouse, &trail, &mountains, &lighthouse_thumb,
                           &trail_thumb, &review})
    if (!*made) return tl::unexpected(made->error());

  // --- the top level ---------------------------------------------------------------------------
  {
    // The empty braces give an idle Transfer with no progress.
    json& r = b.file("Welcome.md", welcome_text, b.ago(1 * hour));
    r["sync"] = "local";
    r["availability"] = b.availability("Welcome.md", resident(welcome_text.size()), {},
                                       Policy::Automatic, replicas_known(3, 3));
  }
  {
    const std::string path = "Design brief.md";
    // The file holds v5's text and publishes v5's content hash, matching the current_version and
    // the single head below.
    json& r = b.file(path, brief_v5, b.ago(4 * day));
    r["sync"] = "local";
    Builder::publish(r, "user.vemo.content-hash", content_hash(brief_v5));
    // v4 comes from device index 1, the person's second device, and v3 and v4 both have v2 as
    // parent. v5 names both of them, matching the resolved Merge conflict below.
    const std::vector<Version> versions = {
        {"v1", brief_v1, &ada, 0, b.ago(12 * day), "Create", {}},
        {"v2", brief_v2, &grace, 0, b.ago(9 * day), "Edit", {"v1"}},
        {"v3", brief_v3, &alan, 0, b.ago(5 * day + 2 * hour), "Edit", {"v2"}},
        {"v4", brief_v4, &ada, 1, b.ago(5 * day + 1 * hour), "Edit", {"v2"}},
        {"v5", brief_v5, &ada, 0, b.ago(4 * day), "ConflictResolution", {"v3", "v4"}},
    };
    json conflicts = json::array();
    conflicts.push_back({{"id", demo_uuid("conflict/" + path)},
                         {"record_id", Builder::record_id(path)},
                         {"versions", {Builder::version_id(path, "v3"), Builder::version_id(path, "v4")}},
                         {"status", "Resolved"},
                         {"resolution",
                          {{"strategy", "Merge"},
                           {"result", Builder::version_id(path, "v5")},
                           {"actor", b.actor(ada, 0)},
                           {"timestamp_ms", b.ago(4 * day)}}}});
    r["history"] = b.history(r, path, versions, {"v5"}, conflicts);
    r["availability"] = b.availability(path, resident(brief_v5.size()), {}, Policy::Automatic,
                                       replicas_known(2, 2), Builder::version_id(path, "v5"));
    // The four grants are a person edit grant with no end, a view grant ending in 14 days, a link
    // used 3 of 10 times that ends in 6 days, and a revoked grant.
    r["share"] = b.share(path, {
        {"grace", &grace, "Edit", "active", std::nullopt, 0, std::nullopt},
        {"alan", &alan, "View", "active", b.now() + 14 * day, 0, std::nullopt},
        {"link", nullptr, "View", "active", b.now() + 6 * day, 3, 10},
        {"katherine", &katherine, "View", "revoked", std::nullopt, 0, std::nullopt},
    });
  }
  {
    // Grace and Alan changed the notes at the same time; this device holds Grace's version.
    const std::string path = "Meeting notes.txt";
    // The local file carries v2's text, while both v2 and v3 remain heads.
    json& r = b.file(path, notes_v2, b.ago(1 * day));
    r["sync"] = "local";
    Builder::publish(r, "user.vemo.content-hash", content_hash(notes_v2));
    const std::vector<Version> versions = {
        {"v1", notes_v1, &ada, 0, b.ago(3 * day), "Create", {}},
        {"v2", notes_v2, &grace, 0, b.ago(1 * day), "Edit", {"v1"}},
        {"v3", notes_v3, &alan, 0, b.ago(1 * day - 40 * minute), "Edit", {"v1"}},
    };
    const std::string conflict_id = demo_uuid("conflict/" + path);
    json conflicts = json::array();
    conflicts.push_back({{"id", conflict_id},
                         {"record_id", Builder::record_id(path)},
                         {"versions", {Builder::version_id(path, "v2"), Builder::version_id(path, "v3")}},
                         {"status", "Open"},
                         {"resolution", nullptr}});
    r["history"] = b.history(r, path, versions, {"v2", "v3"}, conflicts);
    // Keyed by the conflict id, so it pairs with the Open conflict recorded in the history.
    r["merge_preflight"][conflict_id] = {
        {"schema_version", 1},
        {"conflict_id", conflict_id},
        {"safe", true},
        {"explanation",
         "Grace added an agenda point and Alan filled in the action items; the changes touch "
         "different lines of the common version."},
        {"diff_summary", "Agenda: +1 line (Grace Hopper)\nAction items: -1 line, +2 lines (Alan Turing)"},
    };
    r["availability"] = b.availability(path, resident(notes_v2.size()), {}, Policy::Automatic,
                                       replicas_known(2, 1), Builder::version_id(path, "v2"));
    r["share"] = b.share(path, {{"grace", &grace, "Edit", "active", std::nullopt, 0, std::nullopt},
                                {"alan", &alan, "Edit", "active", std::nullopt, 0, std::nullopt}});
  }
  {
    // Pinned directly rather than through a folder; its grants show an expired person grant and a
    // link whose single redemption is used up.
    json& r = b.file("Team contacts.csv", contacts_text, b.ago(20 * day));
    r["sync"] = "local";
    r["availability"] = b.availability("Team contacts.csv", resident(contacts_text.size()), {},
                                       Policy::Pinned, replicas_known(1, 1));
    r["share"] = b.share("Team contacts.csv",
                         {{"katherine", &katherine, "View", "expired", b.ago(2 * day), 0, std::nullopt},
                          {"link", nullptr, "View", "exhausted", b.now() + 2 * day, 1, 1}});
  }
  {
    // The service refuses to pin this one (see the refusal rules below).
    json& r = b.file("Release checklist.md", checklist_text, b.ago(3 * hour));
    r["sync"] = "local";
    // Verifying with progress at the full size: every byte is local while it is checked, and no
    // replica state is known.
    Transfer verifying{"verifying", checklist_text.size(), checklist_text.size(), {}, 0};
    r["availability"] = b.availability("Release checklist.md", resident(checklist_text.size()),
                                       verifying, Policy::Automatic, replicas_unknown());
  }
  {
    const std::string& pdf = *review;
    json& r = b.file("Quarterly review.pdf", pdf, b.ago(2 * day));
    r["sync"] = "local";
    // The upload stands at one third of the PDF, with one reachable copy and none durable.
    Transfer uploading{"uploading", pdf.size() / 3, pdf.size(), {}, 0};
    r["availability"] = b.availability("Quarterly review.pdf", resident(pdf.size()), uploading,
                                       Policy::Automatic, replicas_known(1, 0));
    json metadata = {{"schema_version", 1},
                     {"record_id", Builder::record_id("Quarterly review.pdf")},
                     {"properties", {{"schema_version", 1}, {"page_count", 2}, {"container", "PDF"}}}};
    // The PDF metadata is published as its JSON text.
    Builder::publish(r, "user.vemo.metadata", metadata.dump());
  }
  // The scratch file appears among the items but has no record.
  b.untracked_file("Scratch.txt", scratch_text, b.ago(30 * minute));

  // --- Projects: kept offline, and everything inside follows the folder ------------------------
  b.folder("Projects", b.ago(2 * day));
  {
    const std::string path = "Projects/Launch plan.md";
    // The current content is launch_v1 because v3 restores v1: its provenance names v1's id and
    // its text equals v1's, while its parent is v2.
    json& r = b.file(path, launch_v1, b.ago(2 * day));
    r["sync"] = "local";
    Builder::publish(r, "user.vemo.content-hash", content_hash(launch_v1));
    const std::vector<Version> versions = {
        {"v1", launch_v1, &katherine, 0, b.ago(20 * day), "Create", {}},
        {"v2", launch_v2, &ada, 0, b.ago(6 * day), "Edit", {"v1"}},
        {"v3", launch_v1, &katherine, 0, b.ago(2 * day),
         {{"Restore", {{"version", Builder::version_id(path, "v1")}}}}, {"v2"}},
    };
    r["history"] = b.history(r, path, versions, {"v3"}, json::array());
    r["availability"] = b.availability(path, resident(launch_v1.size()), {}, Policy::PinnedByParent,
                                       replicas_known(2, 2), Builder::version_id(path, "v3"));
    r["share"] = b.share(path, {{"katherine", &katherine, "Edit", "active", std::nullopt, 0, std::nullopt}});
  }
  {
    const std::string path = "Projects/Roadmap 2027.txt";
    json& r = b.file(path, roadmap_text, b.ago(5 * hour));
    r["sync"] = "downloading";
    // Two fifths of the text, rounded down by integer division: a 250-byte text would give 100
    // bytes.
    const std::uint64_t have = roadmap_text.size() * 2 / 5;
    Transfer downloading{"downloading", have, roadmap_text.size(), {}, 0};
    r["availability"] = b.availability(path, partial(have), downloading, Policy::PinnedByParent,
                                       replicas_known(3, 2));
  }
  {
    const std::string path = "Projects/Mountain pass.png";
    json& r = b.file(path, *mountains, b.ago(8 * day));
    r["sync"] = "local";
    r["availability"] = b.availability(path, resident(mountains->size()), {}, Policy::PinnedByParent,
                                       replicas_known(2, 2));
    Builder::publish(r, "user.vemo.metadata", image_metadata(path, 640, 360).dump());
  }
  // Comes after the three Projects files so that tree_size sums all of them. The folder itself is
  // Pinned, while its children use PinnedByParent.
  b.record("Projects")["availability"] = b.availability(
      "Projects", resident(b.tree_size("Projects")), {}, Policy::Pinned, replicas_known(2, 2));

  // --- Shared with me: automatic storage, partly on this device --------------------------------
  b.folder("Shared with me", b.ago(1 * day));
  {
    // No other copy has been verified: freeing its local space needs a confirmation.
    const std::string path = "Shared with me/Q3 budget.csv";
    // The unknown replica state goes with the evict refusal, EBUSY, that is added for this path at
    // the end.
    json& r = b.file(path, budget_text, b.ago(1 * day));
    r["sync"] = "local";
    r["availability"] = b.availability(path, resident(budget_text.size()), {}, Policy::Automatic,
                                       replicas_unknown());
    r["share"] = b.share(path, {{"ada", &ada, "View", "active", std::nullopt, 0, std::nullopt}});
  }
  {
    const std::string path = "Shared with me/Field notes.txt";
    json& r = b.file(path, field_notes_text, b.ago(6 * day));
    r["sync"] = "projected";
    // Half of the text is resident, rounded down.
    r["availability"] = b.availability(path, partial(field_notes_text.size() / 2), {},
                                       Policy::Automatic, replicas_known(2, 2));
    r["share"] = b.share(path, {{"ada", &ada, "Edit", "active", std::nullopt, 0, std::nullopt},
                                {"katherine", &katherine, "View", "active", std::nullopt, 0, std::nullopt}});
  }
  {
    const std::string path = "Shared with me/Interview transcript.txt";
    json& r = b.file(path, transcript_text, b.ago(9 * day));
    r["sync"] = "projected";
    r["availability"] =
        b.availability(path, not_resident(), {}, Policy::Automatic, replicas_known(2, 2));
    r["share"] = b.share(path, {{"ada", &ada, "View", "active", b.now() + 30 * day, 0, std::nullopt}});
  }
  // The folder's resident bytes add the budget's full size and half the field notes; the
  // transcript is not resident and adds nothing.
  b.record("Shared with me")["availability"] = b.availability(
      "Shared with me",
      partial(b.size_of("Shared with me/Q3 budget.csv") + field_notes_text.size() / 2), {},
      Policy::Automatic, replicas_known(2, 2));

  // --- Photos ----------------------------------------------------------------------------------
  b.folder("Photos", b.ago(3 * day));
  {
    const std::string path = "Photos/Harbour at dawn.png";
    json& r = b.file(path, *harbour, b.ago(3 * day));
    r["sync"] = "local";
    r["availability"] = b.availability(path, resident(harbour->size()), {}, Policy::Automatic,
                                       replicas_known(3, 2));
    Builder::publish(r, "user.vemo.metadata", image_metadata(path, 640, 400).dump());
    r["share"] = b.share(path, {{"link", nullptr, "View", "active", b.now() + 25 * day, 12, 50}});
  }
  {
    // Not on this device: the grid shows the thumbnail the service publishes.
    const std::string path = "Photos/Lighthouse.png";
    // Not resident, so the thumbnail published below stands in for it in the grid.
    json& r = b.file(path, *lighthouse, b.ago(10 * day));
    r["sync"] = "projected";
    r["availability"] =
        b.availability(path, not_resident(), {}, Policy::Automatic, replicas_known(2, 2));
    Builder::publish(r, "user.vemo.metadata", image_metadata(path, 480, 640).dump());
    Builder::publish(r, "user.vemo.thumb", *lighthouse_thumb);
  }
  {
    const std::string path = "Photos/Trail map.png";
    json& r = b.file(path, *trail, b.ago(14 * day));
    r["sync"] = "projected";
    // An idle transfer with a 20-minute-old error and no progress, together with not_resident,
    // describes a failed download waiting for a retry.
    Transfer failed{"idle", std::nullopt, std::nullopt,
                    "Download failed: the storage node did not answer within 30 seconds",
                    b.ago(20 * minute)};
    r["availability"] = b.availability(path, not_resident(), failed, Policy::Automatic,
                                       replicas_unknown());
    Builder::publish(r, "user.vemo.thumb", *trail_thumb);
  }
  {
    const std::string path = "Photos/Evening sail.png";
    // Drawn here rather than with the other pictures, so it checks its own result.
    auto sail = draw_png(Scene::Harbour, 320, 200);
    if (!sail) return tl::unexpected(sail.error());
    json& r = b.file(path, *sail, b.ago(26 * hour));
    r["sync"] = "downloading";
    // Queued with 0 of the full size done, alongside partial(0) residency.
    Transfer queued{"queued", std::uint64_t{0}, sail->size(), {}, 0};
    r["availability"] = b.availability(path, partial(0), queued, Policy::Automatic,
                                       replicas_known(1, 1));
  }
  // Only the dawn harbour picture is fully local, so its size alone is the folder's resident
  // bytes.
  b.record("Photos")["availability"] = b.availability(
      "Photos", partial(b.size_of("Photos/Harbour at dawn.png")), {}, Policy::Automatic,
      replicas_known(2, 2));

  // Each refusal names a path, an extended attribute, the value written and an errno name; the
  // paths match the budget and checklist records above.
  json refusals = json::array();
  refusals.push_back({{"path", "Shared with me/Q3 budget.csv"},
                      {"attribute", "user.vemo.availability-control"},
                      {"value", "evict"},
                      {"errno", "EBUSY"}});
  refusals.push_back({{"path", "Release checklist.md"},
                      {"attribute", "user.vemo.pin"},
                      {"value", "pinned"},
                      {"errno", "EACCES"}});
  // finish moves the items and records out, so b is not used again.
  return b.finish(std::move(refusals));
}

}  // namespace vemo::demo

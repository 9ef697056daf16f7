/*
 * Builds the texts of Files' own sheets from catalog messages: one entry's properties, its
 * availability, the keyboard reference and three confirmations. Each builder fills a
 * views::SheetContent with a title, a summary, detail lines and an action kind, reading only the
 * entry or count it is given. The helpers in the anonymous namespace turn model values (hash,
 * residency, conflicts, media properties) into single lines, which properties_sheet appends in a
 * fixed order. The three confirmation builders set an action kind, and shortcuts_sheet sets it to
 * nullopt.
 */
#include "app_host/sheet_contents.hpp"

#include <cstdio>
#include <variant>

#include "i18n/catalog.hpp"
#include "i18n/display_format.hpp"
#include "platform/text/lossy_utf8.hpp"
#include "platform/uuid/uuid.hpp"

namespace vemo::app {
namespace {

// The first eight bytes of a content hash: enough to tell versions apart at a glance.
std::string short_hash(const model::ContentHash& hash) {
  // Each byte becomes two lowercase hex digits, high nibble first, so eight bytes give sixteen
  // characters; a byte 0x3a gives "3a". The hash must hold at least eight bytes.
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < 8; ++i) {
    out.push_back(digits[hash[i] >> 4]);
    out.push_back(digits[hash[i] & 0x0f]);
  }
  return out;
}

// Partial residency reports its resident byte count and full residency its total bytes. Any other
// alternative of the variant gets the metadata-only text.
std::string residency_text(const model::Residency& residency) {
  if (const auto* part = std::get_if<model::PartiallyResident>(&residency))
    return i18n::tr_args("files-residency-partly-local", {{"bytes", part->resident_bytes}});
  if (const auto* whole = std::get_if<model::Resident>(&residency))
    return i18n::tr_args("files-residency-local", {{"bytes", whole->bytes}});
  return i18n::tr("files-residency-metadata-only");
}

// Only conflicts whose status is Open are counted; the others stay in the history but are left out
// of the properties line.
std::size_t open_conflicts(const model::HistoryProjection& history) {
  std::size_t count = 0;
  for (const auto& conflict : history.conflicts)
    count += conflict.status == collab_types::ConflictStatus::Open ? 1 : 0;
  return count;
}

// Dimensions need both width and height, so one without the other adds no line. Lines are appended
// in the order dimensions, duration, pages, codec, container, which is the order the header
// documents for the properties sheet.
void add_media_lines(const collab_types::FilePropertiesV1& media, std::vector<std::string>& lines) {
  if (media.image_width && media.image_height)
    lines.push_back(
        i18n::tr_args("files-property-dimensions", {{"width", *media.image_width}, {"height", *media.image_height}}));
  if (media.duration_ms)
    lines.push_back(i18n::tr_args("files-property-duration", {{"duration", format_duration(*media.duration_ms)}}));
  if (media.page_count) lines.push_back(i18n::tr_args("files-property-pages", {{"count", *media.page_count}}));
  if (media.codec) lines.push_back(i18n::tr_args("files-property-codec", {{"codec", *media.codec}}));
  if (media.container) lines.push_back(i18n::tr_args("files-property-container", {{"container", *media.container}}));
}

}  // namespace

std::string format_duration(std::uint64_t ms) {
  // Whole seconds are taken first, so leftover milliseconds are dropped: 3 725 999 ms gives total
  // 3725, which is hours 1, minutes 2 and seconds 5, shown as "1:02:05".
  const std::uint64_t total = ms / 1000;
  const std::uint64_t hours = total / 3600, minutes = total / 60 % 60, seconds = total % 60;
  // 48 bytes hold the widest output, a 20-digit hour count plus ":mm:ss" and the terminator.
  char text[48];
  if (hours > 0)
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(hours),
                  static_cast<unsigned long long>(minutes), static_cast<unsigned long long>(seconds));
  else
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(minutes),
                  static_cast<unsigned long long>(seconds));
  return text;
}

views::SheetContent properties_sheet(const model::FileEntry& entry) {
  views::SheetContent sheet;
  sheet.title = i18n::tr_args("files-properties-title", {{"name", entry.name}});
  // The summary depends only on whether the entry has a collaborative record id.
  sheet.summary = i18n::tr(entry.record_id ? "files-properties-collab-summary" : "files-properties-summary");
  auto& lines = sheet.details;

  if (!entry.mime.empty()) lines.push_back(i18n::tr_args("files-property-type", {{"type", entry.mime}}));
  // The location is the parent directory, and an empty parent path is shown as "/". Bytes that are
  // not UTF-8 go through lossy_utf8 before they reach the message.
  const std::string parent = entry.path.fs().parent_path().native();
  lines.push_back(i18n::tr_args("files-property-location", {{"location", parent.empty() ? "/" : text::lossy_utf8(parent)}}));
  lines.push_back(i18n::tr_args("files-property-size", {{"size", i18n::entry_size_text(entry)}}));
  // An entry without a modification time still gets this line, with the catalog's unknown text in
  // place of the time.
  lines.push_back(i18n::tr_args(
      "files-property-modified",
      {{"time", entry.modified ? i18n::format_local_time(*entry.modified) : i18n::tr("files-property-unknown")}}));
  if (entry.record_id)
    lines.push_back(
        i18n::tr_args("files-property-collaborative-record", {{"record", Uuid{*entry.record_id}.to_string()}}));
  if (entry.content_hash)
    lines.push_back(i18n::tr_args("files-property-content", {{"hash", short_hash(*entry.content_hash)}}));
  if (entry.metadata) add_media_lines(entry.metadata->properties, lines);
  if (entry.availability)
    lines.push_back(i18n::tr_args("files-property-on-device", {{"state", residency_text(entry.availability->residency)}}));
  // The line appears whenever a share record exists; its count comes from
  // model::active_share_grants.
  if (entry.share)
    lines.push_back(i18n::tr_args("files-property-sharing", {{"count", model::active_share_grants(entry)}}));
  // Versions are the history's total count, and conflicts counts only open ones, through
  // open_conflicts.
  if (entry.history)
    lines.push_back(i18n::tr_args("files-property-history", {{"versions", entry.history->total_versions},
                                                             {"conflicts", open_conflicts(*entry.history)}}));
  return sheet;
}

views::SheetContent availability_sheet(const model::FileEntry& entry) {
  views::SheetContent sheet;
  sheet.title = i18n::tr_args("files-availability-title", {{"name", entry.name}});
  // Without an availability record the sheet holds only the title, with no summary and no detail
  // lines.
  if (!entry.availability) return sheet;
  const model::AvailabilityProjection& a = *entry.availability;
  auto& lines = sheet.details;
  // The stored bytes come from the residency variant: partly stored with its resident bytes, fully
  // stored with its total bytes, or not stored for any other alternative.
  if (const auto* part = std::get_if<model::PartiallyResident>(&a.residency))
    lines.push_back(i18n::tr_args("files-partly-stored", {{"bytes", part->resident_bytes}}));
  else if (const auto* whole = std::get_if<model::Resident>(&a.residency))
    lines.push_back(i18n::tr_args("files-stored", {{"bytes", whole->bytes}}));
  else
    lines.push_back(i18n::tr("files-not-stored"));
  // A pinned policy says whether the pin was set here or inherited from a parent folder; any other
  // policy is shown as automatic storage.
  if (a.policy == model::AvailabilityPolicy::Pinned)
    lines.push_back(i18n::tr(a.policy_inherited ? "files-kept-offline-parent" : "files-kept-offline"));
  else
    lines.push_back(i18n::tr("files-automatic-storage"));
  // Replica counts appear only when the record holds them; otherwise the line says they are
  // unverified. Both counts are widened to 64 bits for the message arguments.
  if (const auto* known = std::get_if<model::ReplicasKnown>(&a.replicas))
    lines.push_back(i18n::tr_args("files-replica-counts", {{"reachable", static_cast<std::uint64_t>(known->reachable)},
                                                           {"durable", static_cast<std::uint64_t>(known->durable)}}));
  else
    lines.push_back(i18n::tr("files-replica-unverified"));
  // A recorded transfer error replaces the phase line. It is shown as given, with no catalog
  // message around it.
  if (a.transfer.last_error) {
    lines.push_back(*a.transfer.last_error);
  } else {
    // Starts at idle so that a phase value outside the listed cases still yields a valid message
    // id.
    const char* state = "files-transfer-idle";
    switch (a.transfer.phase) {
      case model::TransferPhase::Idle: state = "files-transfer-idle"; break;
      case model::TransferPhase::Queued: state = "files-transfer-queued"; break;
      case model::TransferPhase::Downloading: state = "files-transfer-downloading"; break;
      case model::TransferPhase::Uploading: state = "files-transfer-uploading"; break;
      case model::TransferPhase::Verifying: state = "files-transfer-verifying"; break;
    }
    lines.push_back(i18n::tr_args("files-transfer-state", {{"state", i18n::tr(state)}}));
  }
  return sheet;
}

views::SheetContent destructive_eviction_sheet(std::size_t count) {
  // Fields go in the order title, summary, detail lines, action kind. Only the summary carries the
  // count; the three fixed detail lines do not.
  return {i18n::tr("files-destructive-eviction-title"),
          i18n::tr_args("files-destructive-eviction-summary", {{"count", count}}),
          {i18n::tr("files-destructive-eviction-no-replica"), i18n::tr("files-destructive-eviction-loss"),
           i18n::tr("files-destructive-eviction-protected")},
          views::SheetActionKind::DestructiveEviction};
}

views::SheetContent shortcuts_sheet() {
  // Eleven message ids, one detail line each, shown in this order. The header's count of eleven
  // lines depends on this array.
  static constexpr const char* kLines[] = {
      "files-shortcuts-primary", "files-shortcuts-navigate",   "files-shortcuts-grid",
      "files-shortcuts-open",    "files-shortcuts-location",   "files-shortcuts-new-folder",
      "files-shortcuts-edit",    "files-shortcuts-hidden",     "files-shortcuts-size",
      "files-shortcuts-context", "files-shortcuts-close",
  };
  // The action kind is nullopt, which the header describes as no button.
  views::SheetContent sheet{i18n::tr("files-shortcuts-title"), i18n::tr("files-shortcuts-summary"), {}, std::nullopt};
  for (const char* id : kLines) sheet.details.push_back(i18n::tr(id));
  return sheet;
}

// The count appears in both the title and the summary.
views::SheetContent permanent_delete_sheet(std::size_t count) {
  return {i18n::tr_args("files-permanent-delete-title", {{"count", count}}),
          i18n::tr_args("files-permanent-delete-summary", {{"count", count}}),
          {i18n::tr("files-permanent-delete-loss")},
          views::SheetActionKind::PermanentDelete};
}

// Shares its single detail line with permanent_delete_sheet; only the title, summary and action
// kind differ.
views::SheetContent empty_trash_sheet(std::size_t count) {
  return {i18n::tr("files-empty-trash-title"),
          i18n::tr_args("files-empty-trash-summary", {{"count", count}}),
          {i18n::tr("files-permanent-delete-loss")},
          views::SheetActionKind::EmptyTrash};
}

}  // namespace vemo::app

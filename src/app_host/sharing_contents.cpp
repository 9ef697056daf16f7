/*
 * Builds the sharing sheet and the share composer form for an entry from its share grants and the
 * identity directory, and turns the composer's choices back into share options. The composer holds
 * indexes into fixed option lists. Row 0 is the recipient (0 the link, then one per stored
 * person), row 1 the permission, row 2 the expiry from `expiries`, and row 3 the use limit from
 * composer_use_limits, which exists only for a link. share_composer_sheet renders these rows,
 * choose_in_composer checks and stores a choice, and composer_options reads them into
 * sharing::ShareOptions.
 */
#include "app_host/sharing_contents.hpp"

#include <algorithm>

#include "i18n/catalog.hpp"
#include "i18n/display_format.hpp"

namespace vemo::app {

using i18n::tr;
using i18n::tr_args;
using sharing::ShareExpiry;
using sharing::SharePermission;
using sharing::ShareUses;

namespace {

std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const auto& text : texts) out += (out.empty() ? "" : ", ") + text;
  return out;
}

// An empty value means no expiry. Values above INT64_MAX are clamped before the signed conversion.
std::string expiry_text(std::optional<std::uint64_t> at_ms) {
  if (!at_ms) return tr("files-no-expiry");
  return tr_args("files-expires", {{"time", i18n::format_timestamp_ms(static_cast<std::int64_t>(
                                                std::min<std::uint64_t>(*at_ms, INT64_MAX)))}});
}

// An unknown status falls back to the active text.
const char* status_id(model::ShareGrantStatus status) {
  switch (status) {
    case model::ShareGrantStatus::Active: return "files-grant-active";
    case model::ShareGrantStatus::Expired: return "files-grant-expired";
    case model::ShareGrantStatus::Revoked: return "files-grant-revoked";
    case model::ShareGrantStatus::Exhausted: return "files-grant-exhausted";
  }
  return "files-grant-active";
}

// Lists each capability the device holds and always ends with membership. The nanosecond issue and
// expiry times are converted to milliseconds by integer division.
std::string device_detail(const identity::TrustedDevice& device) {
  std::vector<std::string> caps;
  if (device.capabilities.can_own_workspaces) caps.push_back(tr("files-device-cap-own"));
  if (device.capabilities.can_admit_devices) caps.push_back(tr("files-device-cap-admit"));
  if (device.capabilities.can_act_as_host) caps.push_back(tr("files-device-cap-host"));
  if (device.capabilities.can_read_all_workspaces) caps.push_back(tr("files-device-cap-read-all"));
  caps.push_back(tr("files-device-cap-member"));
  const auto ms = [](std::uint64_t ns) { return static_cast<std::int64_t>(ns / 1'000'000); };
  return tr_args("files-certified-device-detail",
                 {{"device", device.label},
                  {"fingerprint", identity::key_fingerprint(device.key)},
                  {"capabilities", joined(caps)},
                  {"issued", i18n::format_timestamp_ms(ms(device.issued_at_ns))},
                  {"expiry", device.expires_at_ns ? tr_args("files-expires", {{"time", i18n::format_timestamp_ms(
                                                                                          ms(*device.expires_at_ns))}})
                                                  : tr("files-no-expiry")}});
}

// The expiry options in composer order; composer.expiry indexes this array, so its last entry,
// Never, is what out-of-range indexes clamp to.
constexpr ShareExpiry expiries[] = {ShareExpiry::Day, ShareExpiry::Week, ShareExpiry::Month, ShareExpiry::Never};

}  // namespace

// Keeps people with at least one device, in directory order, stopping at max_share_recipients.
// People without devices are skipped and do not count toward the cap.
std::vector<const identity::TrustedHuman*> share_recipients(const identity::IdentityDirectory& people) {
  std::vector<const identity::TrustedHuman*> out;
  for (const auto& human : people.humans) {
    if (out.size() == max_share_recipients) break;
    if (!human.devices.empty()) out.push_back(&human);
  }
  return out;
}

// Empty when the person is not in the directory or has no devices.
std::vector<sharing::Key> certified_devices(const identity::IdentityDirectory& people, const sharing::Key& person) {
  std::vector<sharing::Key> out;
  if (const auto* human = identity::find_human(people, person))
    for (const auto& device : human->devices) out.push_back(device.key);
  return out;
}

// Only active grants whose id parses as a Uuid are offered for revoking. A link grant is labelled
// as the link, a person grant by the directory's label for the key.
std::vector<RevocableGrant> revocable_grants(const model::FileEntry& entry, const identity::IdentityDirectory& people) {
  std::vector<RevocableGrant> out;
  if (!entry.share) return out;
  for (const auto& grant : entry.share->grants) {
    if (grant.status != model::ShareGrantStatus::Active) continue;
    const auto id = Uuid::parse(grant.grant_id);
    if (!id) continue;
    std::string subject = std::holds_alternative<model::ShareBearerLink>(grant.subject)
                              ? tr("files-shared-link")
                              : identity::person_label(people, std::get<model::SharePerson>(grant.subject).person);
    out.push_back({*id, std::move(subject)});
  }
  return out;
}

views::SheetContent sharing_sheet(const model::FileEntry& entry, const identity::IdentityDirectory& people) {
  views::SheetContent sheet;
  sheet.title = tr_args("files-sharing-title", {{"name", entry.name}});
  // The summary counts only active grants, while the list below shows every grant whatever its
  // status.
  sheet.summary = tr_args("files-sharing-summary", {{"count", model::active_share_grants(entry)}});
  if (!entry.share || entry.share->grants.empty()) {
    sheet.details.push_back(tr("files-not-shared"));
    return sheet;
  }
  // The subject is the link text for a bearer link. For a key not in the directory it is the key's
  // fingerprint, for a person without devices their name, and otherwise their name with the device
  // labels. A found person's line is followed by one detail line per device.
  for (const auto& grant : entry.share->grants) {
    std::string subject;
    const identity::TrustedHuman* human = nullptr;
    if (std::holds_alternative<model::ShareBearerLink>(grant.subject)) {
      subject = tr("files-anyone-link");
    } else {
      const auto& key = std::get<model::SharePerson>(grant.subject).person;
      human = identity::find_human(people, key);
      if (human == nullptr) {
        subject = identity::key_fingerprint(key);
      } else if (human->devices.empty()) {
        subject = human->display_name;
      } else {
        std::vector<std::string> labels;
        for (const auto& device : human->devices) labels.push_back(device.label);
        subject = tr_args("files-certified-devices", {{"person", human->display_name}, {"devices", joined(labels)}});
      }
    }
    sheet.details.push_back(tr_args(
        "files-share-grant-line",
        {{"subject", subject},
         {"permission", tr(grant.permission == model::SharePermission::Edit ? "files-can-edit" : "files-can-view")},
         {"status", tr(status_id(grant.status))},
         {"expiry", expiry_text(grant.expires_at_ms)}}));
    if (human != nullptr)
      for (const auto& device : human->devices) sheet.details.push_back(device_detail(device));
  }
  return sheet;
}

std::string permission_choice_text(SharePermission permission) {
  return tr(permission == SharePermission::Edit ? "files-share-choice-edit" : "files-share-choice-view");
}

std::string expiry_choice_text(ShareExpiry expiry) {
  switch (expiry) {
    case ShareExpiry::Day: return tr("files-share-choice-day");
    case ShareExpiry::Week: return tr("files-share-choice-week");
    case ShareExpiry::Month: return tr("files-share-choice-month");
    case ShareExpiry::Never: return tr("files-share-choice-never");
  }
  return {};
}

std::string uses_choice_text(const ShareUses& uses) {
  // A bounded limit of one reads the same as a single use.
  if (uses.kind == ShareUses::Kind::One || (uses.kind == ShareUses::Kind::Bounded && uses.count == 1))
    return tr("files-share-choice-one-use");
  return tr_args("files-share-choice-bounded-uses", {{"count", uses.count}});
}

// Recipient indexes refer to this stored list of root keys, not to the directory, so the form's
// person options keep their order while it is open.
ShareComposer new_share_composer(const model::FileEntry& entry, const identity::IdentityDirectory& people) {
  ShareComposer composer;
  composer.path = entry.path.fs();
  composer.name = entry.name;
  for (const auto* human : share_recipients(people)) composer.people.push_back(human->root_key);
  return composer;
}

views::SheetContent share_composer_sheet(const ShareComposer& composer, const identity::IdentityDirectory& people) {
  views::SheetContent sheet;
  sheet.title = tr_args("files-share-composer-title", {{"name", composer.name}});
  sheet.summary = tr("files-share-composer-summary");
  sheet.action = views::SheetActionKind::Share;
  // Option 0 is always the link and person options follow in composer.people order, so option i
  // means people[i - 1].
  views::SheetChoice recipient{tr("files-share-composer-recipient"), {tr("files-anyone-link")}, composer.recipient};
  for (const auto& key : composer.people) recipient.options.push_back(identity::person_label(people, key));
  sheet.choices.push_back(std::move(recipient));
  sheet.choices.push_back({tr("files-share-composer-permission"),
                           {permission_choice_text(SharePermission::View), permission_choice_text(SharePermission::Edit)},
                           composer.permission});
  views::SheetChoice expiry{tr("files-share-composer-expiry"), {}, composer.expiry};
  for (const ShareExpiry e : expiries) expiry.options.push_back(expiry_choice_text(e));
  sheet.choices.push_back(std::move(expiry));
  // The uses row appears only while the link is chosen, so row index 3 is meaningful only then.
  if (composer.recipient == 0) {
    views::SheetChoice uses{tr("files-share-composer-uses"), {}, composer.uses};
    for (const std::uint32_t limit : composer_use_limits)
      uses.options.push_back(uses_choice_text(limit == 1 ? ShareUses::one() : ShareUses::bounded(limit)));
    sheet.choices.push_back(std::move(uses));
  }
  sheet.alert = composer.alert;
  return sheet;
}

// Returns false and changes nothing for an unknown row, an out-of-range option, or the uses row
// while a person is chosen. With two people, for example, row 0 accepts options 0 to 2.
bool choose_in_composer(ShareComposer& composer, std::size_t row, std::size_t option) {
  std::size_t* chosen = nullptr;
  std::size_t count = 0;
  switch (row) {
    case 0: chosen = &composer.recipient, count = composer.people.size() + 1; break;
    case 1: chosen = &composer.permission, count = 2; break;
    case 2: chosen = &composer.expiry, count = std::size(expiries); break;
    case 3:
      if (composer.recipient != 0) return false;
      chosen = &composer.uses, count = std::size(composer_use_limits);
      break;
    default: return false;
  }
  if (option >= count) return false;
  *chosen = option;
  composer.alert.reset();  // a new choice; it is checked again when sent
  return true;
}

sharing::ShareOptions composer_options(const ShareComposer& composer, const identity::IdentityDirectory& people) {
  sharing::ShareOptions options;
  // Permission option 1 is Edit; any other index reads as View.
  options.permission = composer.permission == 1 ? SharePermission::Edit : SharePermission::View;
  options.expiry = expiries[std::min<std::size_t>(composer.expiry, std::size(expiries) - 1)];
  // A recipient index past the people list is treated as the link.
  if (composer.recipient == 0 || composer.recipient > composer.people.size()) {
    options.link = true;
    // An out-of-range uses index takes the last limit, and a limit of 1 becomes a single use
    // rather than a bound of one.
    const std::uint32_t limit = composer_use_limits[std::min<std::size_t>(composer.uses, std::size(composer_use_limits) - 1)];
    options.uses = limit == 1 ? ShareUses::one() : ShareUses::bounded(limit);
  } else {
    // A person share targets that person's certified devices, looked up in the directory at this
    // call, and carries no use limit.
    options.person_key = composer.people[composer.recipient - 1];
    options.devices = certified_devices(people, options.person_key);
    options.uses = ShareUses::none();
  }
  return options;
}

}  // namespace vemo::app

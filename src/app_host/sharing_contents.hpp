#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/file_entry.hpp"
#include "platform/identity/identity_directory.hpp"
#include "platform/uuid/uuid.hpp"
#include "sharing/share_messages.hpp"
#include "views/sheet/sheet_view.hpp"

namespace vemo::app {

// What the sharing rows, the sharing sheet and the share composer show, built from the catalog
// in the process locale. Pure: they read only what they are given.

// The people a file can be shared with directly: those of the directory, in its order, that
// have at least one certified device; at most the first max_share_recipients of them.
inline constexpr std::size_t max_share_recipients = 16;
std::vector<const identity::TrustedHuman*> share_recipients(const identity::IdentityDirectory& people);

// The device keys a direct share with `person` goes to; empty when the person is not in the
// directory or has no certified device.
std::vector<sharing::Key> certified_devices(const identity::IdentityDirectory& people, const sharing::Key& person);

// A grant that can be revoked: active, with a grant id that is a UUID.
struct RevocableGrant {
  Uuid grant_id;
  std::string subject;  // "shared link", or the person's name (else the key's fingerprint)
};
std::vector<RevocableGrant> revocable_grants(const model::FileEntry& entry, const identity::IdentityDirectory& people);

// The sharing sheet of one entry: its grants one per line, each person's certified devices
// after its grant.
views::SheetContent sharing_sheet(const model::FileEntry& entry, const identity::IdentityDirectory& people);

// The share composer: a form whose rows are the recipient (anyone with the link, or one of
// the share recipients), the access, the expiry and, for a link, the use limit.
struct ShareComposer {
  std::filesystem::path path;
  std::string name;
  std::vector<sharing::Key> people;  // the recipients offered after "anyone with the link"
  std::size_t recipient = 0;         // 0: a link; i: people[i - 1]
  std::size_t permission = 0;        // View, Edit
  std::size_t expiry = 0;            // Day, Week, Month, Never
  std::size_t uses = 0;              // one use, up to 10, 100, 1000 (links only)
  std::optional<std::string> alert;  // why the chosen options were not sent
};

// The use limits the composer offers for a link.
inline constexpr std::uint32_t composer_use_limits[] = {1, 10, 100, 1000};

ShareComposer new_share_composer(const model::FileEntry& entry, const identity::IdentityDirectory& people);
views::SheetContent share_composer_sheet(const ShareComposer& composer, const identity::IdentityDirectory& people);
// Changes the chosen option of a row as the sheet shows it; false when there is no such option.
bool choose_in_composer(ShareComposer& composer, std::size_t row, std::size_t option);
// What the composer's choices ask for (not yet checked).
sharing::ShareOptions composer_options(const ShareComposer& composer, const identity::IdentityDirectory& people);

// The menu label texts of the sharing choices.
std::string permission_choice_text(sharing::SharePermission permission);
std::string expiry_choice_text(sharing::ShareExpiry expiry);
std::string uses_choice_text(const sharing::ShareUses& uses);

}  // namespace vemo::app

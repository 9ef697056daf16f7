// Sharing a collaborative file through the share service: the one-time link, direct shares
// with trusted people, shares with chosen options (menu rows or the composer form), revoking a
// grant, and the sharing sheet. Each request runs on a worker; its result is taken at the next
// frame. Files never records a grant itself: after a request it reads the file's share record
// as the service republished it.

#include <algorithm>

#include "collab/control_attributes.hpp"
#include "files_app/share/sharing_feature.hpp"
#include "app_host/listed_entries.hpp"
#include "i18n/catalog.hpp"
#include "model/collab_attributes.hpp"
#include "platform/os/xattr.hpp"
#include "platform/ui/services.hpp"
#include "sharing/share_client.hpp"

namespace vemo::app {

namespace fs = std::filesystem;

// The host is held by reference, so it must outlive this feature.
SharingFeature::SharingFeature(FeatureHost& host) : m_host(host) {}

// While a request runs or its result waits to be taken, the frame loop is asked to wake again 40
// ms later, so poll() picks up the answer within about 25 looks a second; otherwise no wake-up is
// asked for.
std::optional<vemo_ui::Instant> SharingFeature::next_wake_up(vemo_ui::Instant now) const {
  if (!m_share.is_busy()) return std::nullopt;
  return now + std::chrono::milliseconds(40);
}

// The running-request check comes before anything is read from the selection, so a second request
// is refused whatever is selected; a link request gets its own pending message and every other
// kind shares one.
tl::expected<SharingFeature::ShareTarget, std::string> SharingFeature::share_target(ShareKind kind) const {
  if (m_share.is_busy())
    return tl::unexpected(i18n::tr(kind == ShareKind::Link ? "files-share-link-pending" : "files-share-change-pending"));
  const auto& selection = m_host.selection();
  const auto& entries = m_host.entries();
  // Exactly one entry must be selected and its index must still fall inside the listed entries; an
  // index past the end, as when the listing shrank, is refused like a wrong selection, with a
  // revoke asking for a shared file and the other kinds for a collaborative one.
  if (selection.count() != 1 || selection.selected().front() >= entries.size())
    return tl::unexpected(
        i18n::tr(kind == ShareKind::Revoke ? "files-select-shared-file" : "files-select-collaborative-file"));
  const model::FileEntry& entry = entries[selection.selected().front()];
  // A file can be shared only when it carries a record id and a share service socket resolves from
  // its path and the host's roots; lacking either, the request is refused.
  const auto socket = collab::share_service_path(entry.path.fs(), m_host.roots());
  if (!entry.record_id || !socket) return tl::unexpected(i18n::tr("files-sharing-unavailable"));
  // The record id's raw bytes are copied into a Uuid, the form the request builders take.
  Uuid record;
  record.bytes = *entry.record_id;
  return ShareTarget{entry.path.fs(), record, *socket};
}

void SharingFeature::start_share(ShareKind kind, const ShareTarget& target, sharing::ShareRequest request,
                                 std::string progress) {
  // The worker lambda captures its own copies of the path and socket and moves the request in, so
  // it reads nothing of `target` or the caller after this returns; the ShareResult carries kind
  // and path back to poll().
  const bool started = m_share.start([kind, path = target.path, socket = target.socket, request = std::move(request)] {
    return ShareResult{kind, path, sharing::send_share_request(socket, request)};
  });
  if (!started) return;  // share_target() refused a running request already
  // The background notice and progress text are set only once the slot accepted the job, so a
  // refused start leaves the status as it was.
  m_host.background_started();
  m_host.set_status(progress);
}

void SharingFeature::share_with(ShareKind kind, const ShareTarget& target, const sharing::ShareOptions& options,
                                std::string progress) {
  // The builder checks the options against the record and the share clock's current time; its
  // error is a catalog key, translated here before it is shown.
  auto request = sharing::build_share_request(target.record_id, options, sharing::share_clock_now_ms());
  if (!request) {
    m_host.set_status(i18n::tr(request.error()));
    return;
  }
  start_share(kind, target, std::move(*request), std::move(progress));
}

// Each request handler returns true even when it refuses, since the refusal is reported in the
// status line instead.
bool SharingFeature::apply(const msg::CopyShareLink&) {
  auto target = share_target(ShareKind::Link);
  if (!target) {
    m_host.set_status(target.error());
    return true;
  }
  // A link request always uses the fixed one-time link options; the link the service returns is
  // copied to the clipboard in poll().
  share_with(ShareKind::Link, *target, sharing::one_time_link_options(), i18n::tr("files-creating-one-use-link"));
  return true;
}

bool SharingFeature::apply(const msg::ShareWithPerson& m) {
  auto target = share_target(ShareKind::Person);
  if (!target) {
    m_host.set_status(target.error());
    return true;
  }
  // The person's devices are read from the host's identities at the moment of the request; with
  // none there is no one to deliver to, so nothing is sent.
  const auto devices = certified_devices(m_host.identities(), m.person);
  if (devices.empty()) {
    m_host.set_status(i18n::tr("files-share-recipient-unreachable"));
    return true;
  }
  sharing::ShareOptions options;
  options.person_key = m.person;
  options.devices = devices;
  options.expiry = sharing::ShareExpiry::Never;
  options.uses = sharing::ShareUses::none();
  share_with(ShareKind::Person, *target, options,
             i18n::tr_args("files-share-with-progress", {{"person", identity::person_label(m_host.identities(), m.person)}}));
  return true;
}

bool SharingFeature::apply(const msg::ShareWithOptions& m) {
  auto target = share_target(ShareKind::Options);
  if (!target) {
    m_host.set_status(target.error());
    return true;
  }
  sharing::ShareOptions options = m.options;
  // A person's devices are those the directory lists now, not when the menu was built.
  if (!options.link) options.devices = certified_devices(m_host.identities(), options.person_key);
  share_with(ShareKind::Options, *target, options, i18n::tr("files-share-creating"));
  return true;
}

bool SharingFeature::apply(const msg::RevokeGrant& m) {
  auto target = share_target(ShareKind::Revoke);
  if (!target) {
    m_host.set_status(target.error());
    return true;
  }
  // A revoke builds no options: the grant id goes straight into a RevokeRequest, and only the
  // service's reply tells whether the grant was still active.
  start_share(ShareKind::Revoke, *target, sharing::RevokeRequest{m.grant_id}, i18n::tr("files-revoking-access"));
  return true;
}

bool SharingFeature::apply(const msg::ShowSharing& m) {
  const model::FileEntry* entry = find_listed(m_host.entries(), m.path);
  if (entry == nullptr) return false;  // gone since the request was made
  // The sharing sheet is built from the entry's current share record and is bound to no folder,
  // unlike the composer below.
  m_host.open_sheet(OpenSheet{sharing_sheet(*entry, m_host.identities()), {}, std::nullopt});
  return true;
}

bool SharingFeature::apply(const msg::OpenShareComposer& m) {
  const model::FileEntry* entry = find_listed(m_host.entries(), m.path);
  if (entry == nullptr) return false;
  // The composer state lives in the open sheet itself, where later option choices and the submit
  // find it.
  ShareComposer composer = new_share_composer(*entry, m_host.identities());
  // The sheet belongs to the folder it was opened in.
  OpenSheet sheet{share_composer_sheet(composer, m_host.identities()), {}, m_host.location()};
  sheet.composer = std::move(composer);
  m_host.open_sheet(std::move(sheet));
  return true;
}

bool SharingFeature::apply(const msg::ChooseSheetOption& m) {
  OpenSheet* sheet = m_host.current_sheet();
  if (sheet == nullptr || !sheet->composer) return false;
  // A choice the composer rejects leaves the sheet as it was and the message unhandled; an
  // accepted one rebuilds the whole sheet content from the composer.
  if (!choose_in_composer(*sheet->composer, m.row, m.option)) return false;
  m_host.set_sheet_content(share_composer_sheet(*sheet->composer, m_host.identities()));
  return true;
}

bool SharingFeature::apply(const msg::SubmitShareComposer&) {
  OpenSheet* sheet = m_host.current_sheet();
  if (sheet == nullptr || !sheet->composer) return false;
  ShareComposer& composer = *sheet->composer;
  // `say` reports a refusal both in the status line and as the form's alert, redraws the form and
  // leaves it open for correction; it returns true so each refusal still counts as handled.
  const auto say = [&](std::string text) {
    m_host.set_status(text);
    composer.alert = std::move(text);
    m_host.set_sheet_content(share_composer_sheet(composer, m_host.identities()));
    return true;
  };
  // The composer shares the file it was opened for, whatever is selected now.
  const auto& entries = m_host.entries();
  const auto row = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.path == composer.path; });
  if (row == entries.end()) return say(i18n::tr("files-select-collaborative-file"));
  // Selecting only that row is what makes share_target(), which reads the selection, resolve the
  // composer's file; for example with the file at index 3 and index 0 selected, the selection
  // becomes just 3.
  m_host.select_only(static_cast<std::size_t>(row - entries.begin()));
  auto target = share_target(ShareKind::Options);
  if (!target) return say(target.error());
  const sharing::ShareOptions options = composer_options(composer, m_host.identities());
  // A share to a person needs at least one reachable device; a link share needs none.
  if (!options.link && options.devices.empty()) return say(i18n::tr("files-share-recipient-unreachable"));
  auto request = sharing::build_share_request(target->record_id, options, sharing::share_clock_now_ms());
  if (!request) return say(i18n::tr(request.error()));
  // The form closes only after a request was built, so every refusal above keeps it open with its
  // alert.
  m_host.close_sheet();
  start_share(ShareKind::Options, *target, std::move(*request), i18n::tr("files-share-creating"));
  return true;
}

void SharingFeature::poll() {
  // When take() yields nothing there is no finished request to handle and nothing changes.
  auto done = m_share.take();
  if (!done) return;
  // The host is told of a change for every finished request, whether it succeeded or not.
  m_host.changed();
  // A failed exchange shows its error text untranslated and leaves the file's share record unread.
  if (!done->response) {
    m_host.set_status(done->response.error());
    return;
  }
  const auto& response = *done->response;
  // The reply's type, not the ShareKind that started the request, chooses the message.
  if (const auto* link = std::get_if<sharing::LinkResponse>(&response)) {
    // Saying the link was copied when it was not would leave the user pasting something else.
    m_host.set_status(vemo_ui::text_selection::clipboard_copy(link->link)
                   ? i18n::tr("files-link-copied")
                   : i18n::tr_args("files-link-copy-failed", {{"link", link->link}}));
  } else if (const auto* shared = std::get_if<sharing::SharedResponse>(&response)) {
    // A share whose delivery is still pending counts as created; only the wording differs.
    m_host.set_status(i18n::tr_args(shared->delivery == sharing::ShareDelivery::Delivered ? "files-share-created-delivered"
                                                                                   : "files-share-created-pending",
                             {{"person", identity::person_label(m_host.identities(), shared->recipient)}}));
  } else if (const auto* revoked = std::get_if<sharing::RevokedResponse>(&response)) {
    // Revoking a grant that was already inactive is reported as such rather than as a failure.
    m_host.set_status(i18n::tr(revoked->was_active ? "files-access-revoked" : "files-share-inactive"));
  }
  // The grants as the service now publishes them.
  if (find_listed(m_host.entries(), done->path) == nullptr) return;
  // The share attribute is read straight from the file, up to max_bytes; when it cannot be read
  // the entry's share record is cleared rather than left stale.
  std::string value;
  std::optional<model::ShareProjection> share;
  if (os::get_xattr(done->path.c_str(), model::attr::share, model::ShareProjection::max_bytes, value))
    share = model::read_share(value);
  // The update goes by path, so it reaches the entry wherever it now sits in the listing.
  m_host.update_entry(done->path, [&](model::FileEntry& entry) {
    if (share) entry.share = std::move(*share);
    else entry.share.reset();
  });
}

}  // namespace vemo::app

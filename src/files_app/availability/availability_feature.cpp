// Keeping items offline, automatic storage, freeing local space and retrying downloads: the
// requests written into the items' control attributes for the collaboration service, and the
// availability sheet. The service answers through the records it publishes, which the folder
// shows when it is read again; Files never assumes that a request took effect.

#include <algorithm>
#include <cerrno>

#include "files_app/availability/availability_feature.hpp"
#include "app_host/listed_entries.hpp"
#include "app_host/sheet_contents.hpp"
#include "i18n/catalog.hpp"
#include "platform/os/os_error.hpp"
#include "collab/control_attributes.hpp"
#include "platform/text/lossy_utf8.hpp"

namespace vemo::app {

namespace fs = std::filesystem;
using collab::AvailabilityAction;

namespace {

// What writing one request to each item came to.
struct Written {
  std::vector<std::string> failures;  // "path: error", in order
  std::vector<fs::path> busy;         // the service asked for confirmation (EBUSY)
};

// Writes `request` to the control attribute of each path, one after the other; a failure does
// not stop the rest.
Written write_each(const std::vector<fs::path>& paths, collab::AvailabilityRequest request, bool busy_asks) {
  Written out;
  for (const fs::path& path : paths) {
    const auto written = collab::write_control_attribute(path, request.attribute, request.value);
    if (written) continue;
    if (busy_asks && written.error() == EBUSY) out.busy.push_back(path);
    else out.failures.push_back(text::lossy_utf8(path.native()) + ": " + os::os_error_text(written.error()));
  }
  return out;
}

std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const auto& text : texts) out += (out.empty() ? "" : "; ") + text;
  return out;
}

std::vector<fs::path> paths_of(const std::vector<const model::FileEntry*>& entries) {
  std::vector<fs::path> out;
  for (const auto* entry : entries) out.push_back(entry->path.fs());
  return out;
}

}  // namespace

void AvailabilityFeature::request_for_selection(AvailabilityAction action, const char* none, const char* done,
                                               const char* failed) {
  const auto paths = paths_of(eligible_selection(m_host.entries(), m_host.selection(), action));
  if (paths.empty()) {
    m_host.set_status(i18n::tr(none));
    return;
  }
  const Written written = write_each(paths, collab::availability_request(action), false);
  m_host.set_status(written.failures.empty() ? i18n::tr_args(done, {{"count", paths.size()}})
                                      : i18n::tr_args(failed, {{"errors", joined(written.failures)}}));
  m_host.reread_in_place();
}

bool AvailabilityFeature::apply(const msg::KeepOffline&) {
  request_for_selection(AvailabilityAction::KeepOffline, "files-no-pin-needed", "files-keeping-offline",
                        "files-offline-policy-failed");
  return true;
}

bool AvailabilityFeature::apply(const msg::UseAutomaticStorage&) {
  request_for_selection(AvailabilityAction::UseAutomatic, "files-no-direct-pin", "files-using-automatic",
                        "files-offline-policy-failed");
  return true;
}

bool AvailabilityFeature::apply(const msg::FreeLocalSpace&) {
  const auto paths = paths_of(eligible_selection(m_host.entries(), m_host.selection(), AvailabilityAction::FreeLocalSpace));
  if (paths.empty()) {
    m_host.set_status(i18n::tr("files-no-local-space-releasable"));
    m_host.reread_in_place();
    return true;
  }
  // EBUSY is the service saying it could not verify another safe copy: it asks to confirm.
  Written written = write_each(paths, collab::availability_request(AvailabilityAction::FreeLocalSpace), true);
  if (!written.failures.empty())
    m_host.set_status(i18n::tr_args("files-free-local-space-failed", {{"errors", joined(written.failures)}}));
  else if (written.busy.empty())
    m_host.set_status(i18n::tr_args("files-freeing-local-space", {{"count", paths.size()}}));
  else
    m_host.set_status(i18n::tr("files-eviction-needs-confirmation"));
  if (!written.busy.empty()) {
    const std::size_t count = written.busy.size();
    m_host.open_sheet(OpenSheet{destructive_eviction_sheet(count), std::move(written.busy), m_host.location()});
  }
  m_host.reread_in_place();
  return true;
}

bool AvailabilityFeature::apply(const msg::ConfirmDestructiveEviction& m) {
  const Written written = write_each(m.paths, collab::destructive_eviction_request, false);
  m_host.set_status(written.failures.empty()
                 ? i18n::tr_args("files-destructive-eviction-started", {{"count", m.paths.size()}})
                 : i18n::tr_args("files-free-local-space-failed", {{"errors", joined(written.failures)}}));
  m_host.reread_in_place();
  return true;
}

bool AvailabilityFeature::apply(const msg::RetryDownload&) {
  request_for_selection(AvailabilityAction::RetryDownload, "files-no-retryable-transfer", "files-retrying-transfers",
                        "files-retry-failed");
  return true;
}

bool AvailabilityFeature::apply(const msg::ShowAvailability& m) {
  const model::FileEntry* entry = find_listed(m_host.entries(), m.path);
  if (entry == nullptr || !entry->availability) return false;
  m_host.open_sheet(OpenSheet{availability_sheet(*entry), {}, std::nullopt});
  return true;
}

}  // namespace vemo::app

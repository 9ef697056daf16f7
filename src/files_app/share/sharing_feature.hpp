#pragma once

#include <filesystem>
#include <string>

#include "app_host/feature_host.hpp"
#include "platform/background/slot.hpp"
#include "sharing/share_messages.hpp"

namespace vemo::app {

// Sharing a collaborative file through the share service: the one-time link, direct shares
// with trusted people, shares with chosen options (menu rows or the composer form), revoking a
// grant, and the sharing sheet. One request runs at a time on a worker; its result is taken at
// the next frame. Files never records a grant itself: after a request it reads the file's
// share record as the service republished it.
class SharingFeature final : public Feature {
 public:
  explicit SharingFeature(FeatureHost& host);

  bool apply(const msg::CopyShareLink&);
  bool apply(const msg::ShareWithPerson& m);
  bool apply(const msg::ShareWithOptions& m);
  bool apply(const msg::RevokeGrant& m);
  bool apply(const msg::ShowSharing& m);
  bool apply(const msg::OpenShareComposer& m);
  bool apply(const msg::ChooseSheetOption& m);
  bool apply(const msg::SubmitShareComposer&);

  void poll() override;
  // A share request may wait on a service that never answers: the window never waits for one
  // to settle, it only looks for the answer a few times a second.
  bool busy() const override { return false; }
  std::optional<vemo_ui::Instant> next_wake_up(vemo_ui::Instant now) const override;
  // True while a share request runs or its result waits for the next frame.
  bool request_pending() const { return m_share.is_busy(); }

 private:
  enum class ShareKind { Link, Person, Options, Revoke };
  // The one selected entry and its share service.
  struct ShareTarget {
    std::filesystem::path path;
    Uuid record_id;
    std::filesystem::path socket;
  };
  // The one request that may run: what it was, for which file, and how it ended.
  struct ShareResult {
    ShareKind kind = ShareKind::Link;
    std::filesystem::path path;
    tl::expected<sharing::ShareResponse, std::string> response;
  };

  // The target of a request of `kind`, or the message why it cannot start; checks the running
  // request first.
  tl::expected<ShareTarget, std::string> share_target(ShareKind kind) const;
  // Marks the request running, shows `progress` and sends `request` on a worker.
  void start_share(ShareKind kind, const ShareTarget& target, sharing::ShareRequest request, std::string progress);
  // Builds the request the options ask for and starts it, or says why the options are refused.
  void share_with(ShareKind kind, const ShareTarget& target, const sharing::ShareOptions& options, std::string progress);

  FeatureHost& m_host;
  background::Slot<ShareResult> m_share;
};

}  // namespace vemo::app

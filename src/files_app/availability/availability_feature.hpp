#pragma once

#include "collab/availability.hpp"
#include "app_host/feature_host.hpp"

namespace vemo::app {

// Keeping items offline, automatic storage, freeing local space and retrying downloads: the
// requests written into the items' control attributes for the collaboration service, and the
// availability sheet. The service answers through the records it publishes, which the folder
// shows when it is read again; Files never assumes that a request took effect.
class AvailabilityFeature final : public Feature {
 public:
  explicit AvailabilityFeature(FeatureHost& host) : m_host(host) {}

  bool apply(const msg::KeepOffline&);
  bool apply(const msg::UseAutomaticStorage&);
  bool apply(const msg::FreeLocalSpace&);
  bool apply(const msg::RetryDownload&);
  bool apply(const msg::ConfirmDestructiveEviction& m);
  bool apply(const msg::ShowAvailability& m);

 private:
  // Writes the action's request to each selected entry it applies to, then says how it went
  // with the catalog messages for nothing to do, done and refused writes.
  void request_for_selection(collab::AvailabilityAction action, const char* none, const char* done,
                             const char* failed);

  FeatureHost& m_host;
};

}  // namespace vemo::app

#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "app_host/feature_host.hpp"

namespace vemo::app {

// Archives from the window: extracting the selected archives or the one being browsed, and
// compressing the selection into a new ZIP. Both run on the operation worker with progress
// and Cancel; their outcome is applied once they end.
class ArchivesFeature final : public Feature {
 public:
  explicit ArchivesFeature(FeatureHost& host) : m_host(host) {}

  bool apply(const msg::ExtractHere&);
  bool apply(const msg::ExtractArchive&);
  bool apply(const msg::Compress&);

 private:
  // Extracts each archive next to itself, one after another, on the worker.
  std::uint64_t extract_archives(std::vector<std::filesystem::path> archives);

  FeatureHost& m_host;
};

}  // namespace vemo::app

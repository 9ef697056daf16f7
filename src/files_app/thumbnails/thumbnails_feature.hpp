#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "app_host/feature_host.hpp"
#include "platform/thumbnail/thumbnail_service.hpp"
#include "views/file_view/file_view.hpp"

namespace vemo::app {

// Thumbnails of the entries on screen: the service that makes them on its own workers (the
// file view asks it for what it draws), the decoded pictures kept for drawing, and the frame
// that shows those that have arrived.
class ThumbnailsFeature final : public Feature {
 public:
  // Thumbnails are cached under `cache_dir` (the user's cache folder) when there is one.
  ThumbnailsFeature(FeatureHost& host, const std::optional<std::filesystem::path>& cache_dir);

  // Replaces the service; without one every file shows its type.
  void set_service(std::shared_ptr<thumbnail::ThumbnailService> service) { m_service = std::move(service); }
  const std::shared_ptr<thumbnail::ThumbnailService>& service() const { return m_service; }
  const std::shared_ptr<views::ImageCache>& images() const { return m_images; }
  std::size_t pending() const { return m_service ? m_service->pending() : 0; }

  // Thumbnails that have arrived show at the next draw.
  void poll() override;
  // While thumbnails are being made the frames poll for them.
  bool needs_animation_frame() const { return pending() > 0; }

 private:
  FeatureHost& m_host;
  std::shared_ptr<thumbnail::ThumbnailService> m_service;
  std::shared_ptr<views::ImageCache> m_images = std::make_shared<views::ImageCache>();
  std::uint64_t m_generation = 0;
};

}  // namespace vemo::app

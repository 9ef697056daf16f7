/*
 * The constructor makes the thumbnail service, with cache folders under the given directory or
 * default ones without one; each poll compares the service's generation with the last one seen and
 * redraws when it has moved.
 */
#include "files_app/thumbnails/thumbnails_feature.hpp"

namespace vemo::app {

ThumbnailsFeature::ThumbnailsFeature(FeatureHost& host, const std::optional<std::filesystem::path>& cache_dir)
    : m_host(host),
      m_service(std::make_shared<thumbnail::ThumbnailService>(cache_dir ? thumbnail::CacheFolders::under(*cache_dir)
                                                                        : thumbnail::CacheFolders{})) {}

void ThumbnailsFeature::poll() {
  // Without a service polling does nothing.
  if (!m_service) return;
  const auto generation = m_service->generation();
  if (generation == m_generation) return;
  m_generation = generation;
  m_host.redraw();
}

}  // namespace vemo::app

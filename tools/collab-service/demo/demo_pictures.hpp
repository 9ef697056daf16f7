#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace vemo::demo {

// Small pictures and documents drawn with cairo, so that the demo needs no image files.

enum class Scene { Harbour, Lighthouse, TrailMap, Mountains };

// A PNG of `scene`, `width` × `height` pixels.
tl::expected<std::string, std::string> draw_png(Scene scene, int width, int height);

// A PDF with one A5 page per element of `pages`: the first line is the page's heading, the
// others its body; dated `created_ms` (milliseconds since the Unix epoch).
tl::expected<std::string, std::string> draw_pdf(const std::vector<std::vector<std::string>>& pages,
                                                std::uint64_t created_ms);

}  // namespace vemo::demo

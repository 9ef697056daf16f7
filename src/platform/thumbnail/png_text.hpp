#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace thumbnail {

struct Pixels;

// Key and text of a PNG's text chunks, in file order.
using PngText = std::vector<std::pair<std::string, std::string>>;

// The text chunks (tEXt, zTXt, iTXt) of a PNG, those after the picture data included, or
// nothing when the bytes are not one whole valid PNG no wider or taller than `max_side`. The
// picture data is decompressed to reach the later chunks, so a damaged file is found here.
std::optional<PngText> read_png_text(std::string_view bytes, std::uint32_t max_side);

// A picture as PNG bytes (8-bit RGBA) carrying `text` as tEXt chunks; keys are 1 to 79
// Latin-1 characters, texts Latin-1. Nothing when the picture or a key cannot be written.
std::optional<std::string> encode_png(const Pixels& pixels, const PngText& text);

}  // namespace thumbnail

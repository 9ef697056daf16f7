#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace vemo::command {

inline constexpr int min_item_size_level = -2;
inline constexpr int max_item_size_level = 6;

int clamp_item_size_level(long long level);

// The level kept in the file "zoom" of the configuration folder: its decimal integer clamped
// to the range; 0 when the folder is unknown or the file is missing or holds anything else.
int read_item_size_level(const std::optional<std::filesystem::path>& config_dir);
int parse_item_size_level(std::string_view text);

// Writes the level as decimal digits (with "-" for negative levels, no line end), creating the
// folder first. The file is replaced in one step, never left half-written. Errors are ignored:
// the level only decides how large items are drawn.
void write_item_size_level(const std::optional<std::filesystem::path>& config_dir, int level);

}  // namespace vemo::command

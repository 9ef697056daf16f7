#pragma once

#include <filesystem>

namespace vemo::bench {

// Benchmark fixtures: failures end the program, since no figure means anything without them.

// A new private folder from a mkdtemp pattern ("/tmp/files-bench-XXXXXX").
std::filesystem::path make_folder(const char* pattern);

// A new empty file (never an existing one).
void create_file(const std::filesystem::path& path);

}  // namespace vemo::bench

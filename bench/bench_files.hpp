#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vemo::bench {

// Benchmark fixtures: failures end the program, since no figure means anything without them.

// A new private folder from a mkdtemp pattern ("/tmp/files-bench-XXXXXX").
std::filesystem::path make_folder(const char* pattern);

// A new empty file (never an existing one).
void create_file(const std::filesystem::path& path);

// Runs `program` with `arguments` in a child process and waits for it; a failure ends the bench.
void run(const char* program, const std::vector<std::string>& arguments);

// The calling thread's CPU time in milliseconds: other processes on the shared cores do not
// count against it.
double thread_cpu_ms();

// Initializes Google Benchmark with the runs of different benchmarks interleaved, so that other
// work on the machine falls on each of them alike.
void initialize_interleaved(int argc, char** argv);

// Fills the new folder `root` with the mixed tree the archive benchmarks work on, the same
// bytes in every run: 10 000 text files of 0.5 to 15 KB of words (about 77 MB) in 100 folders
// of one subfolder each, and four 40 MB binaries under "bin", each half random and half
// repeating patterns (about 255 MB in all).
void make_mixed_tree(const std::filesystem::path& root);

// The median of `values` (the mean of the middle two for an even count); -1 when empty.
double median(std::vector<double> values);

}  // namespace vemo::bench

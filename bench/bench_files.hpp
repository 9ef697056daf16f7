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

// The median of `values` (the mean of the middle two for an even count); -1 when empty.
double median(std::vector<double> values);

}  // namespace vemo::bench

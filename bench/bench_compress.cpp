// Compressing a folder to ZIP with `create_zip` against `bsdtar --format zip` of the same tree
// in the same run, warm cache, wall-clock time (bsdtar runs in a child process, so CPU time of
// this process would not compare).
//
//   time  the mixed tree (about 255 MB: 10 000 text files and four 40 MB half-random binaries)
//         compressed by create_zip in at most 0.6x the time bsdtar takes (both deflate at
//         level 6; create_zip on every core, bsdtar on one).
//   size  the archive at most 3 % larger than bsdtar's.
//
// Everything runs in a private folder in /tmp; the outputs are removed after every round, and
// the two take turns at going first so that neither inherits the other's write-back more often.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "fileops/zip_writer.hpp"
#include "bench_files.hpp"
#include "ratio_reporter.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double size_of(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    std::perror(path.c_str());
    std::exit(2);
  }
  return static_cast<double>(st.st_size);
}

struct Round {
  double seconds = 0;
  double bytes = 0;
};

Round time_bsdtar(const fs::path& root) {
  const fs::path out = root / "bsdtar.zip";
  ::sync();
  const auto start = Clock::now();
  vemo::bench::run("bsdtar", {"--format", "zip", "-cf", out.native(), "-C", root.native(), "tree"});
  Round round{seconds_since(start), size_of(out)};
  fs::remove(out);
  return round;
}

Round time_create_zip(const fs::path& root) {
  const fs::path out = root / "create_zip.zip";
  ::sync();
  const auto start = Clock::now();
  auto made = vemo::fileops::create_zip({root / "tree"}, out);
  const double seconds = seconds_since(start);
  if (!made) {
    std::fprintf(stderr, "create_zip failed: %s\n", made.error().c_str());
    std::exit(2);
  }
  Round round{seconds, size_of(*made)};
  fs::remove(*made);
  return round;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const fs::path root = vemo::bench::make_folder("/tmp/files-bench-compress-XXXXXX");
  std::printf("preparing the mixed tree (about 255 MB)...\n");
  vemo::bench::make_mixed_tree(root / "tree");
  ::sync();
  time_create_zip(root);  // warms the cache for both

  constexpr int rounds = 5;
  std::vector<double> bsdtar_times, zip_times;
  double bsdtar_bytes = 0, zip_bytes = 0;
  for (int r = 0; r < rounds; ++r) {
    const auto bsdtar = [&] {
      const Round round = time_bsdtar(root);
      bsdtar_times.push_back(round.seconds);
      bsdtar_bytes = round.bytes;
    };
    const auto create = [&] {
      const Round round = time_create_zip(root);
      zip_times.push_back(round.seconds);
      zip_bytes = round.bytes;
    };
    if (r % 2 == 0) {
      bsdtar();
      create();
    } else {
      create();
      bsdtar();
    }
  }
  fs::remove_all(root);

  const double bsdtar_time = vemo::bench::median(bsdtar_times);
  const double zip_time = vemo::bench::median(zip_times);
  std::printf("bsdtar --format zip: %.3f s, %.1f MB\n", bsdtar_time, bsdtar_bytes / 1e6);
  std::printf("create_zip:          %.3f s, %.1f MB (%ld online CPUs)\n", zip_time, zip_bytes / 1e6,
              ::sysconf(_SC_NPROCESSORS_ONLN));
  return vemo::bench::print_budgets({
      {"compress the mixed tree to ZIP: create_zip time / bsdtar time", zip_time / bsdtar_time, 0.6, "x"},
      {"compress the mixed tree to ZIP: create_zip size / bsdtar size", zip_bytes / bsdtar_bytes, 1.03, "x"},
  });
}

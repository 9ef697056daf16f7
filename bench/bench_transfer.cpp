// Copying trees with `transfer` against `cp -r` of the same tree in the same run, warm cache,
// wall-clock time (cp runs in a child process, so CPU time of this process would not compare).
//
//   large  1 000 files of 1 MiB and one of 512 MiB (1.5 GiB): throughput at least 0.9x cp's.
//   small  10 000 files of 4 KiB in 100 folders: time at most 1.15x cp's.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "fileops/transfer.hpp"
#include "ratio_reporter.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void write_file(const fs::path& path, std::size_t size, const std::vector<char>& block) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::perror(path.c_str());
    std::exit(2);
  }
  for (std::size_t done = 0; done < size;) {
    const std::size_t n = std::min(block.size(), size - done);
    if (::write(fd, block.data(), n) != static_cast<ssize_t>(n)) {
      std::perror("write");
      std::exit(2);
    }
    done += n;
  }
  ::close(fd);
}

fs::path make_temp(const char* pattern) {
  std::string path = pattern;
  if (::mkdtemp(path.data()) == nullptr) {
    std::perror("mkdtemp");
    std::exit(2);
  }
  return path;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Median wall time of `runs` copies of `source` by cp and by transfer. Each copy starts after
// the previous one was removed and everything was written back, and the two take turns at
// going first, so that neither inherits the other's dirty pages or write-back.
std::pair<double, double> race(const fs::path& source, const fs::path& work, int runs) {
  std::vector<double> cp_times, transfer_times;
  const auto time_cp = [&] {
    const fs::path target = work / "cp";
    const std::string command = "cp -r '" + source.native() + "' '" + target.native() + "'";
    ::sync();
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) std::exit(2);
    cp_times.push_back(seconds_since(start));
    fs::remove_all(target);
  };
  const auto time_transfer = [&] {
    const fs::path target = work / "transfer";
    fs::create_directory(target);
    ::sync();
    const auto start = Clock::now();
    auto copied = vemo::fileops::transfer(source, target, vemo::fileops::TransferMode::Copy);
    transfer_times.push_back(seconds_since(start));
    if (!copied) {
      std::fprintf(stderr, "transfer failed: %s\n", copied.error().c_str());
      std::exit(2);
    }
    fs::remove_all(target);
  };
  for (int run = 0; run < runs; ++run) {
    if (run % 2 == 0) {
      time_cp();
      time_transfer();
    } else {
      time_transfer();
      time_cp();
    }
  }
  std::sort(cp_times.begin(), cp_times.end());
  std::sort(transfer_times.begin(), transfer_times.end());
  return {cp_times[cp_times.size() / 2], transfer_times[transfer_times.size() / 2]};
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const fs::path root = make_temp("/tmp/files-bench-transfer-XXXXXX");
  std::vector<char> block(1 << 20);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7 + 3);

  std::printf("preparing 1.5 GiB tree and 10 000 small files...\n");
  const fs::path large = root / "large";
  fs::create_directory(large);
  for (int i = 0; i < 1000; ++i) write_file(large / ("f" + std::to_string(i)), 1 << 20, block);
  write_file(large / "big", std::size_t{512} << 20, block);
  const fs::path small = root / "small";
  fs::create_directory(small);
  std::vector<char> small_block(4096, 'x');
  for (int d = 0; d < 100; ++d) {
    const fs::path folder = small / ("d" + std::to_string(d));
    fs::create_directory(folder);
    for (int i = 0; i < 100; ++i) write_file(folder / ("f" + std::to_string(i)), 4096, small_block);
  }
  ::sync();
  const fs::path work = root / "work";
  fs::create_directory(work);

  const double bytes = 1000.0 * (1 << 20) + 512.0 * (1 << 20);
  const auto [cp_large, transfer_large] = race(large, work, 5);
  const auto [cp_small, transfer_small] = race(small, work, 7);
  std::printf("large: cp %.3f s (%.2f GB/s), transfer %.3f s (%.2f GB/s)\n", cp_large, bytes / cp_large / 1e9,
              transfer_large, bytes / transfer_large / 1e9);
  std::printf("small: cp %.3f s, transfer %.3f s\n", cp_small, transfer_small);
  fs::remove_all(root);
  return vemo::bench::print_budgets({
      // Throughput at least 0.9x cp's is time at most 1/0.9x cp's.
      {"transfer 1.5 GiB tree: time / cp -r time (throughput >= 0.9x)", transfer_large / cp_large, 1 / 0.9, "x"},
      {"transfer 10k x 4 KiB in 100 folders: time / cp -r time", transfer_small / cp_small, 1.15, "x"},
  });
}

// Copying trees with `transfer` against `cp -r` of the same tree in the same run, and pasting
// many selected items with `transfer_many` against `cp` of the same files, warm cache,
// wall-clock time (cp runs in a child process, so CPU time of this process would not compare).
//
//   large  1 000 files of 1 MiB and one of 512 MiB (1.5 GiB): throughput at least 0.9x cp's.
//   small  10 000 files of 4 KiB in 100 folders: time at most 1.15x cp's.
//   paste  10 000 selected files of 100 bytes copied into an empty folder: time at most 2x
//          cp's; 100 000 of them at most 11x the time of 10 000, so that an item costs no more
//          in a large batch than what the file system's larger folder adds (cp's own growth
//          is printed beside it).
//   names  2 000 files of one name (from 2 000 folders) pasted into one folder, numbered
//          "name 2" ... "name 2000": at most 1.5x the time of 2 000 files of distinct names (a
//          name wanted again must not make every item look at all the numbers before it).
//   move   the same 10 000 files moved to another folder of the same file system, against mv
//          (for information: a move there is one rename per item).
//   worker the 1.5 GiB tree copied as the window copies it, on the operation queue's worker
//          with its totals counted first and progress reported for every chunk, against the
//          same `transfer` called directly: throughput at least 0.97x.
//
// Everything runs in /tmp, whose file system type is printed with the figures (ext4 on the
// machines the budgets were set on). `bench_transfer paste` runs the paste and move figures only.

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "fileops/operation_queue.hpp"
#include "fileops/transfer.hpp"
#include "bench_files.hpp"
#include "ratio_reporter.hpp"

namespace {

namespace fs = std::filesystem;
using vemo::bench::median;
using vemo::bench::run;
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

// Runs `first` and `second` `runs` times each, taking turns at going first, so that neither
// inherits the other's dirty pages or write-back more often.
template <class First, class Second>
void take_turns(int runs, First& first, Second& second) {
  for (int run = 0; run < runs; ++run) {
    if (run % 2 == 0) {
      first();
      second();
    } else {
      second();
      first();
    }
  }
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
  take_turns(runs, time_cp, time_transfer);
  return {median(cp_times), median(transfer_times)};
}

// Median wall time of `runs` copies of `source` by `transfer` called directly and through the
// operation queue with progress (totals counted first, as the window does), taking turns.
std::pair<double, double> race_worker(const fs::path& source, const fs::path& work, int runs) {
  std::vector<double> direct_times, worker_times;
  const auto fail = [](const std::string& error) {
    std::fprintf(stderr, "transfer failed: %s\n", error.c_str());
    std::exit(2);
  };
  const auto direct = [&] {
    const fs::path target = work / "direct";
    fs::create_directory(target);
    ::sync();
    const auto start = Clock::now();
    auto copied = vemo::fileops::transfer(source, target, vemo::fileops::TransferMode::Copy);
    direct_times.push_back(seconds_since(start));
    if (!copied) fail(copied.error());
    fs::remove_all(target);
  };
  const auto worker = [&] {
    const fs::path target = work / "worker";
    fs::create_directory(target);
    vemo::fileops::OperationQueue<std::string> queue([](std::string error) { return error; });
    ::sync();
    const auto start = Clock::now();
    queue.submit("copy", [&](vemo::fileops::TransferProgress& progress) {
      vemo::fileops::count_totals(source, progress);
      auto copied = vemo::fileops::transfer_many({source}, target, vemo::fileops::TransferMode::Copy, &progress);
      return copied.front().result ? std::string() : copied.front().result.error();
    });
    queue.wait_idle(std::chrono::minutes(10));
    worker_times.push_back(seconds_since(start));
    for (auto& [id, error] : queue.take_finished())
      if (!error.empty()) fail(error);
    fs::remove_all(target);
  };
  take_turns(runs, direct, worker);
  return {median(direct_times), median(worker_times)};
}

// The paths of `count` new files of 100 bytes in the new folder `folder`.
std::vector<fs::path> make_selection(const fs::path& folder, int count) {
  fs::create_directory(folder);
  const std::vector<char> bytes(100, 'p');
  std::vector<fs::path> files;
  files.reserve(static_cast<std::size_t>(count));
  char name[32];
  for (int i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "item %06d.txt", i);
    files.push_back(folder / name);
    write_file(files.back(), bytes.size(), bytes);
  }
  return files;
}

// The paths of `count` files of 100 bytes of one name, each in its own new folder in `folder`.
std::vector<fs::path> make_same_named(const fs::path& folder, int count) {
  fs::create_directory(folder);
  const std::vector<char> bytes(100, 's');
  std::vector<fs::path> files;
  for (int i = 0; i < count; ++i) {
    fs::create_directory(folder / std::to_string(i));
    files.push_back(folder / std::to_string(i) / "IMG_0001.jpg");
    write_file(files.back(), bytes.size(), bytes);
  }
  return files;
}

void expect_all_published(const std::vector<vemo::fileops::ItemOutcome>& outcomes) {
  for (const auto& outcome : outcomes)
    if (!outcome.result) {
      std::fprintf(stderr, "transfer_many failed for %s: %s\n", outcome.source.c_str(), outcome.result.error().c_str());
      std::exit(2);
    }
}

// Median wall time of pasting `files` into an empty folder with transfer_many.
double time_paste(const std::vector<fs::path>& files, const fs::path& work, int runs) {
  std::vector<double> times;
  for (int r = 0; r < runs; ++r) {
    const fs::path target = work / "pasted";
    fs::create_directory(target);
    ::sync();
    const auto start = Clock::now();
    const auto outcomes = vemo::fileops::transfer_many(files, target, vemo::fileops::TransferMode::Copy);
    times.push_back(seconds_since(start));
    expect_all_published(outcomes);
    fs::remove_all(target);
  }
  return median(times);
}

// Wall time of `cp -- files... target` into an empty folder, one cp for every 10 000 files
// (the most one command line takes here).
double time_cp(const std::vector<fs::path>& files, const fs::path& work) {
  const fs::path target = work / "cp";
  std::vector<std::vector<std::string>> commands;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i % 10'000 == 0) commands.push_back({"--"});
    commands.back().push_back(files[i].native());
  }
  for (auto& arguments : commands) arguments.push_back(target.native());
  fs::create_directory(target);
  ::sync();
  const auto start = Clock::now();
  for (const auto& arguments : commands) run("cp", arguments);
  const double seconds = seconds_since(start);
  fs::remove_all(target);
  return seconds;
}

// Median wall time of cp and of transfer_many of the same files into an empty folder, taking
// turns at going first.
std::pair<double, double> race_paste(const std::vector<fs::path>& files, const fs::path& work, int runs) {
  std::vector<double> cp_times, paste_times;
  for (int r = 0; r < runs; ++r) {
    if (r % 2 == 0) cp_times.push_back(time_cp(files, work));
    paste_times.push_back(time_paste(files, work, 1));
    if (r % 2 == 1) cp_times.push_back(time_cp(files, work));
  }
  return {median(cp_times), median(paste_times)};
}

// Median wall time of moving `files` to another folder of their file system with mv and with
// transfer_many; each run moves them back by rename before the next.
std::pair<double, double> race_move(const std::vector<fs::path>& files, const fs::path& work, int runs) {
  std::vector<double> mv_times, move_times;
  const fs::path target = work / "moved";
  fs::create_directory(target);
  std::vector<std::string> arguments = {"--"};
  for (const fs::path& file : files) arguments.push_back(file.native());
  arguments.push_back(target.native());
  const auto move_back = [&] {
    for (const fs::path& file : files) fs::rename(target / file.filename(), file);
  };
  for (int r = 0; r < runs; ++r) {
    ::sync();
    auto start = Clock::now();
    run("mv", arguments);
    mv_times.push_back(seconds_since(start));
    move_back();
    ::sync();
    start = Clock::now();
    const auto outcomes = vemo::fileops::transfer_many(files, target, vemo::fileops::TransferMode::Move);
    move_times.push_back(seconds_since(start));
    expect_all_published(outcomes);
    move_back();
  }
  fs::remove(target);
  return {median(mv_times), median(move_times)};
}

std::string file_system_of(const fs::path& path) {
  struct statfs info {};
  if (::statfs(path.c_str(), &info) != 0) return "unknown";
  switch (static_cast<unsigned long>(info.f_type)) {
    case EXT4_SUPER_MAGIC: return "ext4";
    case TMPFS_MAGIC: return "tmpfs";
    case BTRFS_SUPER_MAGIC: return "btrfs";
    case XFS_SUPER_MAGIC: return "xfs";
    case OVERLAYFS_SUPER_MAGIC: return "overlayfs";
    default: {
      char hex[32];
      std::snprintf(hex, sizeof hex, "type 0x%lx", static_cast<unsigned long>(info.f_type));
      return hex;
    }
  }
}

std::vector<vemo::bench::Budget> paste_figures(const fs::path& root) {
  std::printf("preparing 10 000 and 100 000 files of 100 bytes...\n");
  const auto ten_thousand = make_selection(root / "paste-10k", 10'000);
  const auto hundred_thousand = make_selection(root / "paste-100k", 100'000);
  const auto same_named = make_same_named(root / "paste-same", 2'000);
  const std::vector<fs::path> distinct(ten_thousand.begin(), ten_thousand.begin() + 2'000);
  const fs::path work = root / "paste-work";
  fs::create_directory(work);
  ::sync();
  time_paste(ten_thousand, work, 1);  // warms the caches of both
  const auto [cp_10k, paste_10k] = race_paste(ten_thousand, work, 5);
  const auto [cp_100k, paste_100k] = race_paste(hundred_thousand, work, 3);
  const double paste_same = time_paste(same_named, work, 5);
  const double paste_distinct = time_paste(distinct, work, 5);
  const auto [mv_10k, move_10k] = race_move(ten_thousand, work, 5);
  std::printf("file system of %s: %s\n", root.c_str(), file_system_of(root).c_str());
  std::printf("paste 10k: cp %.3f s, transfer_many %.3f s\n", cp_10k, paste_10k);
  std::printf("paste 100k: cp %.3f s, transfer_many %.3f s; 100k / 10k: cp %.2fx, transfer_many %.2fx\n", cp_100k,
              paste_100k, cp_100k / cp_10k, paste_100k / paste_10k);
  std::printf("paste 2 000 of one name: %.3f s, of distinct names: %.3f s\n", paste_same, paste_distinct);
  std::printf("move 10k within one file system: mv %.3f s, transfer_many %.3f s (%.2fx, no budget)\n", mv_10k,
              move_10k, move_10k / mv_10k);
  return {
      {"paste 10k x 100 B with transfer_many: time / cp time", paste_10k / cp_10k, 2.0, "x"},
      {"paste 100k x 100 B / paste 10k x 100 B with transfer_many", paste_100k / paste_10k, 11.0, "x"},
      {"paste 2 000 of one name / 2 000 of distinct names", paste_same / paste_distinct, 1.5, "x"},
  };
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const bool paste_only = argc > 1 && std::strcmp(argv[1], "paste") == 0;
  const fs::path root = make_temp("/tmp/files-bench-transfer-XXXXXX");
  if (paste_only) {
    auto figures = paste_figures(root);
    fs::remove_all(root);
    return vemo::bench::print_budgets(figures);
  }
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
  const auto [direct_large, worker_large] = race_worker(large, work, 5);
  std::printf("large: cp %.3f s (%.2f GB/s), transfer %.3f s (%.2f GB/s)\n", cp_large, bytes / cp_large / 1e9,
              transfer_large, bytes / transfer_large / 1e9);
  std::printf("small: cp %.3f s, transfer %.3f s\n", cp_small, transfer_small);
  std::printf("large through the worker with progress: %.3f s, transfer directly %.3f s\n", worker_large,
              direct_large);
  fs::remove_all(large);
  fs::remove_all(small);
  std::vector<vemo::bench::Budget> figures = {
      // Throughput at least 0.9x cp's is time at most 1/0.9x cp's.
      {"transfer 1.5 GiB tree: time / cp -r time (throughput >= 0.9x)", transfer_large / cp_large, 1 / 0.9, "x"},
      {"transfer 10k x 4 KiB in 100 folders: time / cp -r time", transfer_small / cp_small, 1.15, "x"},
      // Throughput at least 0.97x the direct call's is time at most 1/0.97x.
      {"copy 1.5 GiB tree on the worker with progress: time / direct transfer time (throughput >= 0.97x)",
       worker_large / direct_large, 1 / 0.97, "x"},
  };
  for (auto& figure : paste_figures(root)) figures.push_back(std::move(figure));
  fs::remove_all(root);
  return vemo::bench::print_budgets(figures);
}

// Files at rest: the real program in a real window (a private Xvfb), a folder open and nothing
// happening. Its CPU time over a minute, as a share of one core, with a 7-entry and a
// 10 000-entry folder (the folder is still read again periodically, so the large one costs its
// re-reads); and its resident memory after the first seconds, with a display and without one
// (the dummy video driver).
//
//   IDLE_SECONDS=N  measure over N seconds instead of 60

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "ratio_reporter.hpp"
#include "x_session.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::uint64_t resident_bytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::stoull(line.substr(6)) * 1024;
  return 0;
}

struct Rest {
  double core_share = -1;
  double resident_mb = -1;
};

// Starts Files on `folder`, lets it settle, then measures for `seconds`.
Rest at_rest(const std::string& display, const fs::path& folder, const fs::path& scratch, int seconds,
             bool headless) {
  if (headless) ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  ::setenv("HOME", scratch.c_str(), 1);
  ::setenv("VEMO_WORKSPACE_ROOTS", "", 1);
  vemo::e2e::Child files(display, {FILE_EXPLORER_PATH, folder.native()}, scratch / "files.out");
  if (headless) ::unsetenv("SDL_VIDEODRIVER");
  std::this_thread::sleep_for(5s);  // started, first frames drawn, first re-reads done
  Rest rest;
  rest.resident_mb = static_cast<double>(resident_bytes(files.pid())) / 1e6;
  const long before = files.cpu_ticks();
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long used = files.cpu_ticks() - before;
  if (before >= 0 && used >= 0) rest.core_share = static_cast<double>(used) / static_cast<double>(::sysconf(_SC_CLK_TCK)) / elapsed;
  return rest;
}

}  // namespace

int main() {
  const int seconds = std::getenv("IDLE_SECONDS") ? std::atoi(std::getenv("IDLE_SECONDS")) : 60;
  auto x = vemo::e2e::XServer::start();
  if (!x) {
    std::printf("bench_idle: Xvfb cannot be started here; nothing measured\n");
    return 1;
  }
  char pattern[] = "/tmp/bench-idle-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  const fs::path root(pattern);
  const fs::path small = root / "small", large = root / "large";
  fs::create_directories(small);
  fs::create_directories(large);
  for (int i = 0; i < 7; ++i) fs::create_directory(small / ("Folder " + std::to_string(i)));
  for (int i = 0; i < 10'000; ++i) std::ofstream(large / ("file-" + std::to_string(i) + ".txt")) << i;
  fs::create_directories(root / "home");

  std::printf("Files at rest for %d s each, under Xvfb %s...\n", seconds, x->display().c_str());
  const Rest small_rest = at_rest(x->display(), small, root / "home", seconds, false);
  const Rest large_rest = at_rest(x->display(), large, root / "home", seconds, false);
  const Rest headless = at_rest(x->display(), small, root / "home", 2, true);
  std::error_code ec;
  fs::remove_all(root, ec);
  std::printf("resident memory: %.1f MB with a window, %.1f MB without a display\n", small_rest.resident_mb,
              headless.resident_mb);
  return vemo::bench::print_budgets({
      {"idle CPU, 7-entry folder open (% of a core)", small_rest.core_share * 100, 0.5, "%"},
      {"idle CPU, 10 000-entry folder open (% of a core)", large_rest.core_share * 100, 1.0, "%"},
      {"resident memory at rest, small folder, with a window (MB)", small_rest.resident_mb, 50, ""},
      {"resident memory at rest, small folder, without a display (MB)", headless.resident_mb, 50, ""},
  });
}

// The window while long operations run, and many items pasted the way a user pastes them.
//
//   frame/idle, frame/copying   one whole frame of the window (sync, layout, draw at 1920 ×
//                               1080) over a folder of 100 entries, at rest and while a copy of
//                               a 2 GiB file into it runs on the worker with its progress panel
//                               shown: at most 1.2x (CPU time of the interface thread, median
//                               frames, so the worker's own core does not count)
//   paste 10k                   10 000 files of 100 bytes selected, copied and pasted into an
//                               empty folder through the window (select all, copy, paste, until
//                               the pasted folder is shown) against `cp -r` of the same files:
//                               at most 2x
//   paste 100k                  the same with 100 000 files: at most 11x the time of 10 000
//
// Everything runs in /tmp (ext4 on the machines the budgets were set on).

#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_files.hpp"
#include "files_app/file_explorer.hpp"
#include "platform/ui/offscreen.hpp"
#include "platform/ui/theme.hpp"
#include "ratio_reporter.hpp"

namespace {

namespace fs = std::filesystem;
using vemo::app::FileExplorerWidget;
namespace msg = vemo::app::msg;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using vemo::bench::median;
using vemo::bench::run;
using vemo::bench::thread_cpu_ms;

struct Folders {
  fs::path root = vemo::bench::make_folder("/tmp/files-bench-operations-XXXXXX");
  fs::path shown = root / "shown";  // 100 entries, where the copy goes
  fs::path big = root / "big";      // one sparse file of 2 GiB
  Folders() {
    fs::create_directories(shown);
    fs::create_directories(big);
    char name[32];
    for (int i = 0; i < 100; ++i) {
      std::snprintf(name, sizeof name, "entry %03d.txt", i);
      vemo::bench::create_file(shown / name);
    }
    const int fd = ::open((big / "big.bin").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || ::ftruncate(fd, off_t{2} << 30) != 0) std::exit(2);
    ::close(fd);
  }
  ~Folders() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

Folders* folders = nullptr;

std::map<std::string, std::vector<double>> frame_samples;

// Removes what earlier pastes published in the shown folder.
void remove_pasted() {
  for (const auto& entry : fs::directory_iterator(folders->shown))
    if (entry.path().filename().native().starts_with("big")) fs::remove(entry.path());
}

void run_frames(benchmark::State& state, const char* name, bool copying) {
  vemo::app::AppEnvironment env;
  env.home = folders->root;
  FileExplorerWidget app(env, vemo_ui::Clock::now());
  auto renderer = vemo_ui::offscreen::OffscreenRenderer::create(1920, 1080);
  if (!renderer) {
    state.SkipWithError(renderer.error().c_str());
    return;
  }
  const vemo_ui::Theme theme = vemo_ui::Theme::dark();
  const auto settle = [&] { app.settle(std::chrono::minutes(1)); };
  app.navigate(folders->big);
  settle();
  app.update(msg::SelectAll{});
  app.update(msg::Copy{});
  app.navigate(folders->shown);
  settle();
  // A paste that runs long enough for its panel to show; started again whenever it ended.
  const auto start_copy = [&] {
    settle();
    remove_pasted();
    app.update(msg::Paste{});
    std::this_thread::sleep_for(600ms);
    renderer->render_resilient(app, theme, vemo_ui::Clock::now());
  };
  if (copying) start_copy();
  renderer->render_resilient(app, theme, vemo_ui::Clock::now());
  auto& samples = frame_samples[name];
  for (auto _ : state) {
    if (copying && app.operations().empty()) {
      state.PauseTiming();
      start_copy();
      state.ResumeTiming();
    }
    const double start = thread_cpu_ms();
    renderer->render_resilient(app, theme, vemo_ui::Clock::now());
    samples.push_back(thread_cpu_ms() - start);
  }
  app.update(msg::CancelAllOperations{});
  settle();
  remove_pasted();
}

void BM_FrameIdle(benchmark::State& s) { run_frames(s, "BM_FrameIdle", false); }
void BM_FrameDuringCopy(benchmark::State& s) { run_frames(s, "BM_FrameDuringCopy", true); }
BENCHMARK(BM_FrameIdle)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_FrameDuringCopy)->Unit(benchmark::kMillisecond)->Repetitions(5);

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

fs::path make_selection(const fs::path& folder, int count) {
  fs::create_directory(folder);
  char name[32];
  for (int i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "item %06d.txt", i);
    const int fd = ::open((folder / name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, std::string(100, 'p').data(), 100) != 100) std::exit(2);
    ::close(fd);
  }
  return folder;
}

// Wall time from Paste until the pasted folder is shown, everything selected and copied in
// `source` first, through a window as a user drives it.
double time_user_paste(const fs::path& source, const fs::path& work) {
  const fs::path target = work / "pasted";
  fs::create_directory(target);
  vemo::app::AppEnvironment env;
  env.home = folders->root;
  FileExplorerWidget app(env, vemo_ui::Clock::now());
  app.navigate(source);
  app.settle(std::chrono::minutes(1));
  app.update(msg::SelectAll{});
  app.update(msg::Copy{});
  app.navigate(target);
  app.settle(std::chrono::minutes(1));
  ::sync();
  const auto start = Clock::now();
  app.update(msg::Paste{});
  app.settle(std::chrono::minutes(10));
  const double seconds = seconds_since(start);
  if (app.entries().size() != app.clipboard().paths.size()) {
    std::fprintf(stderr, "the paste showed %zu of %zu items\n", app.entries().size(), app.clipboard().paths.size());
    std::exit(2);
  }
  fs::remove_all(target);
  return seconds;
}

double time_cp(const fs::path& source, const fs::path& work) {
  const fs::path target = work / "cp";
  fs::create_directory(target);
  ::sync();
  const auto start = Clock::now();
  run("cp", {"-r", "--", (source / ".").native(), target.native()});
  const double seconds = seconds_since(start);
  fs::remove_all(target);
  return seconds;
}

// Median times of cp and of the window's paste of the files in `source`, taking turns.
std::pair<double, double> race_paste(const fs::path& source, const fs::path& work, int runs) {
  std::vector<double> cp_times, paste_times;
  for (int r = 0; r < runs; ++r) {
    if (r % 2 == 0) cp_times.push_back(time_cp(source, work));
    paste_times.push_back(time_user_paste(source, work));
    if (r % 2 == 1) cp_times.push_back(time_cp(source, work));
  }
  return {median(cp_times), median(paste_times)};
}

}  // namespace

int main(int argc, char** argv) {
  vemo::bench::initialize_interleaved(argc, argv);
  Folders prepared;
  folders = &prepared;
  vemo::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double idle = median(frame_samples["BM_FrameIdle"]);
  const double copying = median(frame_samples["BM_FrameDuringCopy"]);
  std::printf("\nmedian frame: idle %.2f ms, while copying %.2f ms\n", idle, copying);

  std::printf("preparing 10 000 and 100 000 files of 100 bytes...\n");
  const fs::path ten = make_selection(prepared.root / "10k", 10'000);
  const fs::path hundred = make_selection(prepared.root / "100k", 100'000);
  const fs::path work = prepared.root / "work";
  fs::create_directory(work);
  time_user_paste(ten, work);  // warms the caches
  const auto [cp_10k, paste_10k] = race_paste(ten, work, 5);
  const auto [cp_100k, paste_100k] = race_paste(hundred, work, 3);
  std::printf("select all, copy, paste: 10k %.3f s (cp -r %.3f s), 100k %.3f s (cp -r %.3f s, %.2fx its 10k)\n",
              paste_10k, cp_10k, paste_100k, cp_100k, cp_100k / cp_10k);
  return vemo::bench::print_budgets({
      {"frame at 1920x1080 while a copy runs / at rest", copying / idle, 1.2, "x"},
      {"select all, copy, paste 10k x 100 B through the window: time / cp -r time", paste_10k / cp_10k, 2.0, "x"},
      {"paste 100k x 100 B / paste 10k x 100 B through the window", paste_100k / paste_10k, 11.0, "x"},
  });
}

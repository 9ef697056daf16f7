// One whole frame of the window (sync, layout, draw at 1920 × 1080) over a folder of 100 000
// entries against the same frame over 100 entries, in the list and in the grid: the view
// draws only what is on screen, so the folder's size must not show in the frame's cost.
//
//   frame/list/100k, frame/list/100     the list at the top of the folder
//   frame/list/100k/end                 the list scrolled to its end
//   frame/list/100k/all                 the list with every entry selected
//   frame/grid/100k, frame/grid/100     the same in the grid
//   frame/list/100k/menu, …/sheet       the list at the top with the context menu open, and
//                                       with the keyboard shortcuts sheet over it
//   thumbnails                          scrolling the grid through the 100 000 entries asks
//                                       for thumbnails only for entries on screen (counted)
//
// Every frame's CPU time is kept, and the ratios compare the median frames, so that a frame
// during which the machine took the core away does not move them (a loop of fixed work shows
// single iterations of up to 80 ms of thread CPU time on this virtual machine).
//
// The worst frame held against the budget is the slowest of the large folder's frames above
// (list and grid, top and end, everything selected), each at its median.
//
// Printed beside it: the window scrolled through the large folder frame by frame (wheel steps
// of three notches, cursor keys, a click, a zoom step, jumps to the end and back, list and
// grid), three times over the same sequence, each frame counted at its fastest pass. A frame
// that is slow because of our work is slow in every pass; one that is slow because the core
// was taken away is slow in one. The jumps bring a whole screen of names never shaped before,
// the dearest frame the window has.

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "files_app/file_explorer.hpp"
#include "platform/thumbnail/thumbnail_service.hpp"
#include "platform/ui/clipboard.hpp"
#include "platform/ui/offscreen.hpp"
#include "platform/ui/text_renderer.hpp"
#include "platform/ui/theme.hpp"
#include "bench_files.hpp"
#include "ratio_reporter.hpp"

namespace {

namespace fs = std::filesystem;
using vemo::app::FileExplorerWidget;

using vemo::bench::make_folder;
using vemo::bench::median;
using vemo::bench::thread_cpu_ms;

void fill(const fs::path& folder, int count) {
  char name[64];
  for (int i = 0; i < count; ++i) {
    static const char* const kinds[] = {".txt", ".jpg", ".pdf", ".zip", ""};
    std::snprintf(name, sizeof name, "entry %06d%s", i, kinds[i % 5]);
    vemo::bench::create_file(folder / name);
  }
}

struct Folders {
  fs::path root = make_folder("/tmp/files-bench-view-XXXXXX");
  fs::path large = root / "large";
  fs::path small = root / "small";
  Folders() {
    fs::create_directories(large);
    fs::create_directories(small);
    fill(large, 100'000);
    fill(small, 100);
  }
  ~Folders() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

Folders* folders = nullptr;

// Every frame's time (ms) of every run of each benchmark, pooled over its repetitions.
std::map<std::string, std::vector<double>> frame_samples;

enum class Where { Top, End, AllSelected, Menu, Sheet };

void run_frames(benchmark::State& state, const char* name, const fs::path& folder, vemo::app::ViewMode mode, Where where) {
  const vemo_ui::Instant now = vemo_ui::Clock::now();
  vemo::app::AppEnvironment env;
  env.home = folders->root;
  FileExplorerWidget app(env, now);
  app.set_wait_for_background(true);
  app.navigate(folder);
  app.update(vemo::app::msg::SetViewMode{mode});
  auto renderer = vemo_ui::offscreen::OffscreenRenderer::create(1920, 1080);
  if (!renderer) {
    state.SkipWithError(renderer.error().c_str());
    return;
  }
  const vemo_ui::Theme theme = vemo_ui::Theme::dark();
  renderer->render_resilient(app, theme, now);
  if (where == Where::AllSelected) {
    app.update(vemo::app::msg::SelectAll{});
    renderer->render_resilient(app, theme, now);
  }
  if (where == Where::End) {
    app.update(vemo::app::msg::MoveCursor{vemo::app::CursorMove::Last});
    renderer->render_resilient(app, theme, now);
  }
  if (where == Where::Menu) {
    app.update(vemo::app::msg::PressRow{3});
    app.update(vemo::app::msg::OpenContextMenu{vemo_ui::Point{900, 300}});
    renderer->render_resilient(app, theme, now);
  }
  if (where == Where::Sheet) {
    app.update(vemo::app::msg::ShowShortcuts{});
    renderer->render_resilient(app, theme, now);
  }
  auto& samples = frame_samples[name];
  for (auto _ : state) {
    const double start = thread_cpu_ms();
    renderer->render_resilient(app, theme, now);
    samples.push_back(thread_cpu_ms() - start);
  }
  state.counters["entries"] = static_cast<double>(app.entries().size());
}

void BM_FrameListLarge(benchmark::State& s) { run_frames(s, "BM_FrameListLarge", folders->large, vemo::app::ViewMode::List, Where::Top); }
void BM_FrameListLargeEnd(benchmark::State& s) { run_frames(s, "BM_FrameListLargeEnd", folders->large, vemo::app::ViewMode::List, Where::End); }
void BM_FrameListLargeAll(benchmark::State& s) { run_frames(s, "BM_FrameListLargeAll", folders->large, vemo::app::ViewMode::List, Where::AllSelected); }
void BM_FrameListLargeMenu(benchmark::State& s) { run_frames(s, "BM_FrameListLargeMenu", folders->large, vemo::app::ViewMode::List, Where::Menu); }
void BM_FrameListLargeSheet(benchmark::State& s) { run_frames(s, "BM_FrameListLargeSheet", folders->large, vemo::app::ViewMode::List, Where::Sheet); }
void BM_FrameListSmallAll(benchmark::State& s) { run_frames(s, "BM_FrameListSmallAll", folders->small, vemo::app::ViewMode::List, Where::AllSelected); }
void BM_FrameListSmall(benchmark::State& s) { run_frames(s, "BM_FrameListSmall", folders->small, vemo::app::ViewMode::List, Where::Top); }
void BM_FrameGridLarge(benchmark::State& s) { run_frames(s, "BM_FrameGridLarge", folders->large, vemo::app::ViewMode::Grid, Where::Top); }
void BM_FrameGridLargeEnd(benchmark::State& s) { run_frames(s, "BM_FrameGridLargeEnd", folders->large, vemo::app::ViewMode::Grid, Where::End); }
void BM_FrameGridSmall(benchmark::State& s) { run_frames(s, "BM_FrameGridSmall", folders->small, vemo::app::ViewMode::Grid, Where::Top); }

BENCHMARK(BM_FrameListLarge)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_FrameListLargeEnd)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_FrameListLargeAll)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_FrameListLargeMenu)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_FrameListLargeSheet)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_FrameListSmallAll)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_FrameListSmall)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_FrameGridLarge)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_FrameGridLargeEnd)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_FrameGridSmall)->Unit(benchmark::kMillisecond)->Repetitions(5);

struct ScrollCount {
  double requests_per_frame = 0;
  double tiles_on_screen = 0;
  int frames = 0;
};

// Scrolls the grid from the top of the large folder down by wheel steps, one frame each, and
// counts the thumbnail requests of those frames.
ScrollCount count_thumbnail_requests() {
  const vemo_ui::Instant now = vemo_ui::Clock::now();
  vemo::app::AppEnvironment env;
  env.home = folders->root;
  FileExplorerWidget app(env, now);
  app.set_wait_for_background(true);
  auto service = std::make_shared<thumbnail::ThumbnailService>(thumbnail::CacheFolders::under(folders->root / "cache"));
  app.set_thumbnail_service(service);
  app.navigate(folders->large);
  app.update(vemo::app::msg::SetViewMode{vemo::app::ViewMode::Grid});
  auto renderer = vemo_ui::offscreen::OffscreenRenderer::create(1920, 1080);
  const vemo_ui::Theme theme = vemo_ui::Theme::dark();
  renderer->render_resilient(app, theme, now);
  vemo_ui::MemoryClipboard clipboard;
  vemo_ui::EventContext ctx{now, theme, vemo_ui::TextRenderer::shared(), clipboard, {1920, 1080}};
  const std::uint64_t before = service->requests();
  ScrollCount count;
  for (int i = 0; i < 400; ++i) {
    app.handle_event(vemo_ui::WheelEvent{{1000, 600}, 0, 10, {}}, ctx);
    renderer->render_resilient(app, theme, now);
    ++count.frames;
  }
  count.requests_per_frame = static_cast<double>(service->requests() - before) / count.frames;
  const auto& g = app.file_view()->geometry();
  const double rows = std::ceil((1080 - vemo::views::FileToolbar::height) / (g.tile_height() + g.gap()));
  count.tiles_on_screen = rows * static_cast<double>(g.columns());
  return count;
}

struct WorstFrame {
  double counted_ms = 0;      // the slowest frame, each frame at its fastest pass
  std::string counted_at;     // what that frame showed
  double single_ms = 0;       // the slowest frame of any single pass
  double fixed_work_ms = 0;   // the slowest iteration of a loop of fixed work, for comparison
  int frames = 0;
  // Every frame of every pass: the 99th percentile, against the 99th percentile of a loop
  // whose fixed work takes as long as the median frame, run as many times in the same run.
  // The machine's own pauses fall on both alike.
  double p99_frame_ms = 0;
  double median_frame_ms = 0;
  double p99_fixed_ms = 0;
};

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  const auto i = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size()))) - 1;
  return values[std::min(i, values.size() - 1)];
}

// A loop of fixed work of about `ms` of CPU, run `count` times; each run's time.
std::vector<double> fixed_work_runs(double ms, std::size_t count) {
  volatile double x = 0;
  const auto work = [&](long n) {
    for (long k = 0; k < n; ++k) x = x + static_cast<double>(k) * 0.5;
  };
  long n = 100'000;
  for (;;) {  // calibrate
    const double start = thread_cpu_ms();
    work(n);
    const double took = thread_cpu_ms() - start;
    if (took >= ms || n > (1L << 40)) {
      n = std::max(1L, static_cast<long>(static_cast<double>(n) * ms / std::max(took, 1e-3)));
      break;
    }
    n *= 2;
  }
  std::vector<double> times;
  for (std::size_t i = 0; i < count; ++i) {
    const double start = thread_cpu_ms();
    work(n);
    times.push_back(thread_cpu_ms() - start);
  }
  return times;
}

// One pass: a fresh window over the large folder, then a fixed sequence of inputs, one frame
// after each. Returns each frame's CPU time.
struct Pass {
  std::vector<double> times;
  std::vector<std::string> labels;
};

Pass scroll_pass(const fs::path& folder) {
  using namespace vemo::app;
  const vemo_ui::Instant now = vemo_ui::Clock::now();
  AppEnvironment env;
  env.home = folders->root;
  FileExplorerWidget app(env, now);
  app.set_wait_for_background(true);
  auto renderer = vemo_ui::offscreen::OffscreenRenderer::create(1920, 1080);
  const vemo_ui::Theme theme = vemo_ui::Theme::dark();
  vemo_ui::MemoryClipboard clipboard;
  // Text of its own for every pass, so that no pass finds the names already shaped.
  vemo_ui::TextRenderer text;
  vemo_ui::EventContext ctx{now, theme, text, clipboard, {1920, 1080}};
  Pass pass;
  const auto frame = [&](std::string label) {
    const double start = thread_cpu_ms();
    renderer->render_resilient(app, theme, text, now, vemo_ui::offscreen::OffscreenRenderer::Pass::Full);
    pass.times.push_back(thread_cpu_ms() - start);
    pass.labels.push_back(std::move(label));
  };
  const auto key = [&](const char* name) { app.handle_event(vemo_ui::KeyEvent{name, {}}, ctx); };
  app.navigate(folder);
  frame("first frame");
  for (const ViewMode mode : {ViewMode::List, ViewMode::Grid}) {
    const std::string layout = mode == ViewMode::List ? "list: " : "grid: ";
    app.update(msg::SetViewMode{mode});
    frame(layout + "layout changed");
    for (int i = 0; i < 60; ++i) {
      app.handle_event(vemo_ui::WheelEvent{{1000, 600}, 0, 3, {}}, ctx);
      frame(layout + "wheel step " + std::to_string(i + 1));
    }
    for (int i = 0; i < 20; ++i) {
      key(i % 4 == 3 ? "ArrowUp" : "ArrowDown");
      frame(layout + "cursor key " + std::to_string(i + 1));
    }
    vemo_ui::PointerEvent press{vemo_ui::PointerAction::Press, {900, 400}};
    app.handle_event(press, ctx);
    frame(layout + "click");
    app.update(msg::SetItemSizeLevel{2});
    frame(layout + "zoom in");
    app.update(msg::SetItemSizeLevel{0});
    frame(layout + "zoom back");
    key("End");
    frame(layout + "End");
    key("Home");
    frame(layout + "Home");
  }
  return pass;
}

double fixed_work_worst_ms() {
  volatile double x = 0;
  double worst = 0;
  for (int i = 0; i < 1000; ++i) {
    const double start = thread_cpu_ms();
    for (int k = 0; k < 2'000'000; ++k) x = x + k * 0.5;
    worst = std::max(worst, thread_cpu_ms() - start);
  }
  return worst;
}

WorstFrame worst_frame() {
  constexpr int passes = 3;
  std::vector<Pass> runs;
  for (int p = 0; p < passes; ++p) runs.push_back(scroll_pass(folders->large));
  WorstFrame w;
  w.frames = static_cast<int>(runs.front().times.size());
  for (std::size_t i = 0; i < runs.front().times.size(); ++i) {
    double fastest = runs[0].times[i];
    for (const auto& run : runs) {
      fastest = std::min(fastest, run.times[i]);
      w.single_ms = std::max(w.single_ms, run.times[i]);
    }
    if (getenv("BENCH_FRAMES")) std::printf("%-28s %6.2f ms\n", runs[0].labels[i].c_str(), fastest);
    if (fastest > w.counted_ms) {
      w.counted_ms = fastest;
      w.counted_at = runs[0].labels[i];
    }
  }
  w.fixed_work_ms = fixed_work_worst_ms();
  std::vector<double> all;
  for (const auto& run : runs) all.insert(all.end(), run.times.begin(), run.times.end());
  w.p99_frame_ms = percentile(all, 0.99);
  w.median_frame_ms = median(all);
  w.p99_fixed_ms = percentile(fixed_work_runs(w.median_frame_ms, all.size()), 0.99);
  return w;
}

}  // namespace

int main(int argc, char** argv) {
  // Other work on the machine falls on the large and the small folder alike.
  vemo::bench::initialize_interleaved(argc, argv);
  std::printf("preparing folders of 100 000 and 100 entries...\n");
  Folders prepared;
  folders = &prepared;
  vemo::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  const auto frame_ms = [](const char* name) { return median(frame_samples[name]); };
  const double list_large = std::max(frame_ms("BM_FrameListLarge"), frame_ms("BM_FrameListLargeEnd"));
  const double list_all = frame_ms("BM_FrameListLargeAll") / frame_ms("BM_FrameListSmallAll");
  const double grid_large = std::max(frame_ms("BM_FrameGridLarge"), frame_ms("BM_FrameGridLargeEnd"));
  const double list_small = frame_ms("BM_FrameListSmall");
  const double grid_small = frame_ms("BM_FrameGridSmall");
  const double worst_large = std::max({list_large, grid_large, frame_ms("BM_FrameListLargeAll")});
  const WorstFrame worst = worst_frame();
  std::printf("\nscrolling, keys, a click, zoom and jumps, %d frames, 3 passes: slowest frame %.2f ms (%s; each "
              "frame at its fastest pass), %.2f ms in a single pass; a loop of fixed work (about 2 ms) peaked at "
              "%.2f ms on this machine\n",
              worst.frames, worst.counted_ms, worst.counted_at.c_str(), worst.single_ms, worst.fixed_work_ms);
  std::printf("99th-percentile frame %.2f ms (median %.2f ms); a loop of fixed work as long as the median frame: "
              "99th percentile %.2f ms\n",
              worst.p99_frame_ms, worst.median_frame_ms, worst.p99_fixed_ms);
  const ScrollCount scroll = count_thumbnail_requests();
  std::printf("\nscrolling %d frames through the grid: %.1f thumbnail requests a frame, %.0f tiles fit the screen\n",
              scroll.frames, scroll.requests_per_frame, scroll.tiles_on_screen);
  std::printf("\nmedian frame: list %.2f ms (100k) / %.2f ms (100), grid %.2f ms (100k) / %.2f ms (100)\n",
              list_large, list_small, grid_large, grid_small);
  return vemo::bench::print_budgets({
      {"list frame at 1920x1080: 100k entries / 100 entries", list_large / list_small, 1.2, "x"},
      {"grid frame at 1920x1080: 100k entries / 100 entries", grid_large / grid_small, 1.2, "x"},
      {"list frame, every entry selected: 100k entries / 100 entries", list_all, 1.2, "x"},
      {"list frame of 100k entries, context menu open / closed", frame_ms("BM_FrameListLargeMenu") / frame_ms("BM_FrameListLarge"), 1.1, "x"},
      {"list frame of 100k entries, sheet open / closed", frame_ms("BM_FrameListLargeSheet") / frame_ms("BM_FrameListLarge"), 1.1, "x"},
      {"worst frame of the 100k folder (ms of CPU)", worst_large, 4, ""},
      {"99th-percentile frame / 99th percentile of fixed work as long", worst.p99_frame_ms / worst.p99_fixed_ms, 2, "x"},
      // The visible range holds one spare row above and below the screen.
      {"thumbnail requests a frame / tiles on screen", scroll.requests_per_frame / scroll.tiles_on_screen, 1.5, "x"},
  });
}

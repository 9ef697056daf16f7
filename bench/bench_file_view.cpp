// One whole frame of the window (sync, layout, draw at 1920 × 1080) over a folder of 100 000
// entries against the same frame over 100 entries, in the list and in the grid: the view
// draws only what is on screen, so the folder's size must not show in the frame's cost.
//
//   frame/list/100k, frame/list/100     the list at the top of the folder
//   frame/list/100k/end                 the list scrolled to its end
//   frame/list/100k/all                 the list with every entry selected
//   frame/grid/100k, frame/grid/100     the same in the grid
//   thumbnails                          scrolling the grid through the 100 000 entries asks
//                                       for thumbnails only for entries on screen (counted)
//
// The worst single frame of the large folder is printed against an absolute budget.

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// This thread's CPU time: other processes on the shared cores do not count against a frame.
double thread_cpu_ms() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}
double worst_large_frame_ms = 0;

enum class Where { Top, End, AllSelected };

void run_frames(benchmark::State& state, const fs::path& folder, vemo::app::ViewMode mode, Where where, bool large) {
  const vemo_ui::Instant now = vemo_ui::Clock::now();
  vemo::app::AppEnvironment env;
  env.home = folders->root;
  FileExplorerWidget app(env, now);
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
  double worst = 0;
  int iteration = 0, worst_at = 0;
  for (auto _ : state) {
    const double start = thread_cpu_ms();
    renderer->render_resilient(app, theme, now);
    const double ms = thread_cpu_ms() - start;
    if (ms > worst) worst = ms, worst_at = iteration;
    ++iteration;
  }
  state.counters["worst_at"] = worst_at;
  if (large) worst_large_frame_ms = std::max(worst_large_frame_ms, worst);
  state.counters["worst_ms"] = worst;
  state.counters["entries"] = static_cast<double>(app.entries().size());
}

void BM_FrameListLarge(benchmark::State& s) { run_frames(s, folders->large, vemo::app::ViewMode::List, Where::Top, true); }
void BM_FrameListLargeEnd(benchmark::State& s) { run_frames(s, folders->large, vemo::app::ViewMode::List, Where::End, true); }
void BM_FrameListLargeAll(benchmark::State& s) { run_frames(s, folders->large, vemo::app::ViewMode::List, Where::AllSelected, true); }
void BM_FrameListSmallAll(benchmark::State& s) { run_frames(s, folders->small, vemo::app::ViewMode::List, Where::AllSelected, false); }
void BM_FrameListSmall(benchmark::State& s) { run_frames(s, folders->small, vemo::app::ViewMode::List, Where::Top, false); }
void BM_FrameGridLarge(benchmark::State& s) { run_frames(s, folders->large, vemo::app::ViewMode::Grid, Where::Top, true); }
void BM_FrameGridLargeEnd(benchmark::State& s) { run_frames(s, folders->large, vemo::app::ViewMode::Grid, Where::End, true); }
void BM_FrameGridSmall(benchmark::State& s) { run_frames(s, folders->small, vemo::app::ViewMode::Grid, Where::Top, false); }

BENCHMARK(BM_FrameListLarge)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_FrameListLargeEnd)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_FrameListLargeAll)->Unit(benchmark::kMillisecond)->Repetitions(5);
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
  auto service = std::make_shared<thumbnail::ThumbnailService>(folders->root / "thumbnails");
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

}  // namespace

int main(int argc, char** argv) {
  // The runs of different benchmarks are interleaved so that other work on the machine falls
  // on the large and the small folder alike.
  std::vector<char*> args(argv, argv + argc);
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  std::printf("preparing folders of 100 000 and 100 entries...\n");
  Folders prepared;
  folders = &prepared;
  vemo::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  const double list_large = std::max(reporter.median_ns("BM_FrameListLarge"), reporter.median_ns("BM_FrameListLargeEnd"));
  const double list_all = reporter.median_ns("BM_FrameListLargeAll") / reporter.median_ns("BM_FrameListSmallAll");
  const double grid_large = std::max(reporter.median_ns("BM_FrameGridLarge"), reporter.median_ns("BM_FrameGridLargeEnd"));
  const double list_small = reporter.median_ns("BM_FrameListSmall");
  const double grid_small = reporter.median_ns("BM_FrameGridSmall");
  const ScrollCount scroll = count_thumbnail_requests();
  std::printf("\nscrolling %d frames through the grid: %.1f thumbnail requests a frame, %.0f tiles fit the screen\n",
              scroll.frames, scroll.requests_per_frame, scroll.tiles_on_screen);
  std::printf("\nmedian frame: list %.2f ms (100k) / %.2f ms (100), grid %.2f ms (100k) / %.2f ms (100)\n",
              list_large / 1e6, list_small / 1e6, grid_large / 1e6, grid_small / 1e6);
  return vemo::bench::print_budgets({
      {"list frame at 1920x1080: 100k entries / 100 entries", list_large / list_small, 1.2, "x"},
      {"grid frame at 1920x1080: 100k entries / 100 entries", grid_large / grid_small, 1.2, "x"},
      {"list frame, every entry selected: 100k entries / 100 entries", list_all, 1.2, "x"},
      {"worst frame of the 100k folder (ms of CPU)", worst_large_frame_ms, 4, ""},
      // The visible range holds one spare row above and below the screen.
      {"thumbnail requests a frame / tiles on screen", scroll.requests_per_frame / scroll.tiles_on_screen, 1.5, "x"},
  });
}

// The version history panel against an idle frame of the same window (1280 × 800, a folder of
// a dozen files, nothing changing):
//
//   idle_frame       one whole frame of the window at rest
//   open_panel       the panel opened for a file whose history lists the most versions the
//                    record allows (12), and its first frame drawn
//   diff_48k         the line diff of two 48 KiB text previews that differ here and there,
//                    as the panel's worker computes it when both previews have arrived
//   diff_48k_worst   the same for two previews of 24 000 one-letter lines each with no line
//                    in common, the most work two previews can ask for (shown, not budgeted:
//                    it runs on the panel's worker and never holds up a frame)
//
// Budget: each within 4 idle frames, so that both stay well inside one 16 ms frame.

#include <sys/xattr.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "files_app/file_explorer.hpp"
#include "model/line_diff.hpp"
#include "platform/ui/offscreen.hpp"
#include "platform/ui/theme.hpp"
#include "bench_files.hpp"
#include "ratio_reporter.hpp"

namespace {

namespace fs = std::filesystem;
using vemo::app::FileExplorerWidget;

constexpr const char* record = "9c1f5a2e-4b7d-4e0a-8f3c-2d6b1a9e7f40";

std::string key(int fill) {
  std::string out = "[";
  for (int i = 0; i < 32; ++i) out += (i ? "," : "") + std::to_string(fill);
  return out + "]";
}

std::string version_id(int i) {
  char id[40];
  std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", i + 1);
  return id;
}

// Twelve versions, each the child of the one before; the last is current.
std::string history_record() {
  std::string versions;
  for (int i = 0; i < 12; ++i) {
    const std::string parents = i == 0 ? "[]" : "[\"" + version_id(i - 1) + "\"]";
    versions += (i ? "," : "");
    versions += "{\"id\":\"" + version_id(i) + "\",\"record_id\":\"" + record + "\",\"parents\":" + parents +
                ",\"actor\":{\"person\":" + key(10 + i % 3) + ",\"device\":" + key(20 + i % 3) +
                "},\"timestamp_ms\":" + std::to_string(1781431200000LL + 3600000LL * i) + ",\"content_hash\":" +
                key(40 + i) + ",\"metadata_hash\":" + key(60 + i) + ",\"provenance\":\"" + (i == 0 ? "Create" : "Edit") +
                "\"}";
  }
  return std::string("{\"schema_version\":1,\"record_id\":\"") + record +
         "\",\"total_versions\":40,\"versions_truncated\":true,\"heads\":[\"" + version_id(11) +
         "\"],\"versions\":[" + versions + "],\"conflicts_truncated\":false,\"conflicts\":[]}";
}

// About 48 KiB of numbered lines; the other text changes every 23rd line, drops every 97th and
// adds one after every 61st.
std::string preview(bool edited) {
  std::string text;
  char line[96];
  for (int i = 0; text.size() < 48 * 1024 - 200; ++i) {
    if (edited && i % 97 == 5) continue;
    std::snprintf(line, sizeof line, "%04d the minutes of the weekly sync, item %d%s\n", i, i % 17,
                  edited && i % 23 == 0 ? " (amended)" : "");
    text += line;
    if (edited && i % 61 == 7) text += "a new line added in review\n";
  }
  return text;
}

struct Fixture {
  fs::path folder = vemo::bench::make_folder("/tmp/files-bench-history-XXXXXX");
  fs::path notes = folder / "notes.txt";
  Fixture() {
    for (int i = 0; i < 12; ++i) vemo::bench::create_file(folder / ("file " + std::to_string(i) + ".txt"));
    vemo::bench::create_file(notes);
    const std::string history = history_record();
    ::setxattr(notes.c_str(), "user.vemo.history", history.data(), history.size(), 0);
    ::setenv("VEMO_WORKSPACE_ROOTS", folder.c_str(), 1);
  }
  ~Fixture() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

Fixture* fixture = nullptr;

struct Window {
  vemo_ui::Instant now = vemo_ui::Clock::now();
  FileExplorerWidget app{vemo::app::AppEnvironment{.home = fixture->folder}, now};
  vemo_ui::Theme theme = vemo_ui::Theme::dark();
  tl::expected<vemo_ui::offscreen::OffscreenRenderer, std::string> renderer =
      vemo_ui::offscreen::OffscreenRenderer::create(1280, 800);
  Window() {
    app.set_wait_for_background(true);
    app.navigate(fixture->folder);
    if (renderer) renderer->render_resilient(app, theme, now);
  }
  void frame() { renderer->render_resilient(app, theme, now); }
};

void idle_frame(benchmark::State& state) {
  Window window;
  if (!window.renderer) return state.SkipWithError(window.renderer.error().c_str());
  for (auto _ : state) window.frame();
}

void open_panel(benchmark::State& state) {
  Window window;
  if (!window.renderer) return state.SkipWithError(window.renderer.error().c_str());
  for (auto _ : state) {
    window.app.update(vemo::app::msg::OpenVersionHistory{fixture->notes});
    window.frame();
    state.PauseTiming();
    window.app.update(vemo::app::msg::CloseHistory{});
    window.frame();
    state.ResumeTiming();
  }
}

void diff_48k(benchmark::State& state) {
  const std::string older = preview(false), newer = preview(true);
  std::size_t lines = 0;
  for (auto _ : state) {
    const auto diff = vemo::model::line_diff(older, newer);
    for (const auto& line : diff) benchmark::DoNotOptimize(vemo::model::diff_line_text(line));
    lines = diff.size();
  }
  state.counters["bytes"] = static_cast<double>(older.size());
  state.counters["lines"] = static_cast<double>(lines);
}

void diff_48k_worst(benchmark::State& state) {
  std::string older, newer;
  for (int i = 0; older.size() < 48 * 1024 - 2; ++i) {
    older += static_cast<char>('a' + i % 13);
    older += '\n';
    newer += static_cast<char>('n' + i % 13);
    newer += '\n';
  }
  for (auto _ : state) {
    const auto diff = vemo::model::line_diff(older, newer);
    for (const auto& line : diff) benchmark::DoNotOptimize(vemo::model::diff_line_text(line));
  }
}

BENCHMARK(idle_frame)->Repetitions(9);
BENCHMARK(open_panel)->Repetitions(9);
BENCHMARK(diff_48k)->Repetitions(9);
BENCHMARK(diff_48k_worst)->Repetitions(9);

}  // namespace

int main(int argc, char** argv) {
  Fixture made;
  fixture = &made;
  benchmark::Initialize(&argc, argv);
  vemo::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double idle = reporter.median_ns("idle_frame");
  const double open = reporter.median_ns("open_panel");
  const double diff = reporter.median_ns("diff_48k");
  const double worst = reporter.median_ns("diff_48k_worst");
  std::printf(
      "\nidle frame %.2f ms; panel opened and drawn %.2f ms; diff of two 48 KiB previews %.2f ms, at worst %.2f ms "
      "(the panel diffs on a worker: shown, not budgeted)\n",
      idle / 1e6, open / 1e6, diff / 1e6, worst / 1e6);
  return vemo::bench::print_budgets({{"panel opened and drawn / idle frame", open / idle, 4.0, "x"},
                                     {"diff of two 48 KiB previews / idle frame", diff / idle, 4.0, "x"}});
}

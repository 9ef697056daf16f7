// The status pill's text is built every frame: "12 items  ·  3 selected" is one message
// formatted with another as its argument. This measures that call against building the same
// English text by hand, and prints the median cost per call (budget: 5 µs).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "i18n/catalog.hpp"
#include "i18n/display_format.hpp"
#include "ratio_reporter.hpp"

namespace {

void status_pill(benchmark::State& state) {
  std::int64_t entries = 1234;
  for (auto _ : state) {
    std::string base = vemo::i18n::tr_args("files-item-count", {{"count", entries}});
    std::string text = vemo::i18n::tr_args("files-selected-count", {{"base", std::move(base)}, {"count", 12}});
    benchmark::DoNotOptimize(text);
    entries ^= 1;  // vary the argument so nothing can be hoisted out of the loop
  }
}

// The same text without a catalog, as the floor to compare against.
void hand_built_baseline(benchmark::State& state) {
  std::int64_t entries = 1234;
  for (auto _ : state) {
    std::string text = std::to_string(entries) + (entries == 1 ? " item" : " items") + "  ·  " +
                       std::to_string(12) + " selected";
    benchmark::DoNotOptimize(text);
    entries ^= 1;
  }
}

// The size and modified columns of one row of the file view, also built for every visible row.
void row_columns(benchmark::State& state) {
  vemo::model::FileEntry entry;
  entry.size = 1'534'000;
  entry.modified = vemo::os::Timestamp{1'700'000'000, 0};
  for (auto _ : state) {
    std::string size = vemo::i18n::entry_size_text(entry);
    std::string modified = vemo::i18n::entry_modified_text(entry);
    benchmark::DoNotOptimize(size);
    benchmark::DoNotOptimize(modified);
    entry.size ^= 1;
    entry.modified->seconds ^= 60;
  }
}

BENCHMARK(status_pill)->Repetitions(9);
BENCHMARK(hand_built_baseline)->Repetitions(9);
BENCHMARK(row_columns)->Repetitions(9);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Build this thread's catalog before measuring: it is made once per thread.
  benchmark::DoNotOptimize(vemo::i18n::tr("files-item-count"));
  vemo::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const double pill = reporter.median_ns("status_pill");
  const double baseline = reporter.median_ns("hand_built_baseline");
  std::printf("\nlocale %s; status pill %.1fx the hand-built text; size and modified columns of one row %.2f us\n",
              vemo::i18n::current_locale().to_string().c_str(), pill / baseline,
              reporter.median_ns("row_columns") / 1000.0);
  return vemo::bench::print_budgets({{"status pill text, median per call (us)", pill / 1000.0, 5.0, ""}});
}

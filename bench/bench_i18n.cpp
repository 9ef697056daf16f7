// The status pill's text is built every frame: "12 items  ·  3 selected" is one message
// formatted with another as its argument. This measures that call against building the same
// English text by hand, and prints the median cost per call (budget: 5 µs).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "i18n/catalog.hpp"
#include "i18n/display_format.hpp"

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

BENCHMARK(status_pill)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(hand_built_baseline)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(row_columns)->Repetitions(9)->ReportAggregatesOnly(true);

// Keeps the median of every benchmark while printing as usual.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> medians_ns;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        medians_ns[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Build this thread's catalog before measuring: it is made once per thread.
  benchmark::DoNotOptimize(vemo::i18n::tr("files-item-count"));
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const auto pill = reporter.medians_ns.find("status_pill");
  const auto baseline = reporter.medians_ns.find("hand_built_baseline");
  if (pill == reporter.medians_ns.end() || baseline == reporter.medians_ns.end()) return 0;
  std::printf("status pill (%s): median %.2f µs per call, budget 5 µs; %.1f× the hand-built text\n",
              vemo::i18n::current_locale().to_string().c_str(), pill->second / 1000.0,
              pill->second / baseline->second);
  if (const auto row = reporter.medians_ns.find("row_columns"); row != reporter.medians_ns.end()) {
    std::printf("size and modified columns of one row: median %.2f µs\n", row->second / 1000.0);
  }
  return pill->second <= 5000.0 ? 0 : 1;
}

/*
 * Keeps each benchmark's per-iteration CPU time in nanoseconds under its function name while
 * passing runs on to the console, gives a median by name, and prints a budget table whose result
 * is the exit status.
 */
#include "ratio_reporter.hpp"

#include <algorithm>
#include <cstdio>

namespace vemo::bench {

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    // Aggregate rows and runs with no iterations are not samples.
    if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
    // Scales to nanoseconds, e.g. 2.5 in microseconds becomes 2500.
    m_samples[run.run_name.function_name].push_back(run.GetAdjustedCPUTime() *
                                                    (run.time_unit == benchmark::kNanosecond ? 1.0
                                                     : run.time_unit == benchmark::kMicrosecond ? 1e3
                                                     : run.time_unit == benchmark::kMillisecond ? 1e6
                                                                                                : 1e9));
  }
  ConsoleReporter::ReportRuns(runs);
}

double RatioReporter::median_ns(const std::string& name) const {
  const auto it = m_samples.find(name);
  if (it == m_samples.end() || it->second.empty()) return -1;
  std::vector<double> v = it->second;
  std::sort(v.begin(), v.end());
  // Even counts average the middle two: {1, 3, 5, 9} gives 4.
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

int print_budgets(const std::vector<Budget>& budgets) {
  int failures = 0;
  std::printf("\n%-64s %12s %12s\n", "figure", "measured", "budget");
  for (const Budget& b : budgets) {
    // A negative value, such as median_ns's "never ran", fails its budget.
    const bool ok = b.value >= 0 && b.value <= b.limit;
    failures += ok ? 0 : 1;
    std::printf("%-64s %10.2f%-2s %10.2f%-2s %s\n", b.label.c_str(), b.value, b.unit.c_str(), b.limit,
                b.unit.c_str(), ok ? "ok" : "OVER BUDGET");
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace vemo::bench

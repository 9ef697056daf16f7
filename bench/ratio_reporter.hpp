#pragma once

#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace vemo::bench {

// Console output as usual, and the median CPU time of every benchmark kept by name so that a
// program can print ratios between benchmarks of the same run. CPU time (system calls
// included) keeps the ratios steady when other processes compete for the cores.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override;

  // Median CPU time per iteration in nanoseconds, or a negative value when the name never ran.
  double median_ns(const std::string& name) const;

 private:
  std::map<std::string, std::vector<double>> m_samples;
};

struct Budget {
  std::string label;
  double value;
  double limit;
  std::string unit;  // "x" for ratios
};

// Prints one line per figure and returns 0 when every figure is within its limit.
int print_budgets(const std::vector<Budget>& budgets);

}  // namespace vemo::bench

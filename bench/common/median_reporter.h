// For the benchmarks on the benchmark library that print a ratio of two of their runs: a
// reporter that keeps each benchmark's time, and the run of all of them repeated.
#pragma once
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "bench_run.h"

namespace fpbench {

// Prints as the console reporter does and keeps each benchmark's time: the median of
// repeated runs where there is one, else the single run.
class MedianReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const std::string name = r.run_name.str();
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        medians[name] = r.GetAdjustedRealTime();
      else if (r.run_type == Run::RT_Iteration && !medians.count(name))
        times[name] = r.GetAdjustedRealTime();
    }
    for (const auto& [name, t] : medians) times[name] = t;
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times, medians;
};

// Runs the registered benchmarks into the reporter, `repetitions` times each (only the
// aggregates shown) when the command line gives no options: the machine is shared, and the
// median steadies the ratio.
inline void RunRepeated(int argc, char** argv, int repetitions, MedianReporter& reporter) {
  std::vector<char*> args(argv, argv + argc);
  std::string reps = "--benchmark_repetitions=" + std::to_string(repetitions);
  std::string aggregates = "--benchmark_report_aggregates_only=true";
  if (argc == 1) {
    args.push_back(reps.data());
    args.push_back(aggregates.data());
  }
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  benchmark::RunSpecifiedBenchmarks(&reporter);
}

// Keeps the time of each run, in seconds per iteration, and shows nothing.
class SilentReporter : public benchmark::BenchmarkReporter {
public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !r.error_occurred)
        seconds[r.run_name.str()] = r.real_accumulated_time / static_cast<double>(r.iterations);
  }
  std::map<std::string, double> seconds;
};

// Runs the registered benchmarks named `ours` and `peer` (whole names, without the options
// after a slash) in `count` rounds,
// the one that goes first alternating from round to round; each round's time is the
// benchmark's time per iteration. Call after benchmark::Initialize. A side that fails or
// is not registered clears the rounds' ok.
inline bool AlternateBenchmarks(int count, const std::string& ours, const std::string& peer, Rounds& rounds) {
  auto side = [](const std::string& name) {
    return [name](bool& ok) {
      SilentReporter reporter;
      // Options such as a minimum time follow the name after a slash.
      benchmark::RunSpecifiedBenchmarks(&reporter, "^" + name + "(/|$)");
      for (const auto& [run, seconds] : reporter.seconds)
        if (run == name || run.rfind(name + "/", 0) == 0) return seconds;
      ok = false;
      return 0.0;
    };
  };
  return rounds.Run(count, side(ours), side(peer));
}

}  // namespace fpbench

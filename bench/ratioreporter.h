// The console reporter of the benchmarks that print ratios: it keeps each
// benchmark's processor time per iteration (processor time stays fair on a
// busy machine), by name, for the lines printed after the run (the least of
// its repetitions). A benchmark
// that reported an error has no time. It writes plain text (no colours) when
// stdout is not a terminal, and says which build of our code is measured,
// since a debug build's times mean little.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#ifndef QX_BUILD_TYPE
#define QX_BUILD_TYPE "unknown"
#endif
#ifndef QX_BUILD_FLAGS
#define QX_BUILD_FLAGS ""
#endif

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  bool ReportContext(const Context& context) override {
    bool ok = ConsoleReporter::ReportContext(context);
    // Google Benchmark may warn above that its own library is a debug build;
    // this line, beside it, is about ours.
    GetErrorStream() << "Our code: " << QX_BUILD_TYPE << " build (" << QX_BUILD_FLAGS << ")" << std::endl;
    return ok;
  }

  // With --benchmark_repetitions the least time of a benchmark's runs is
  // kept: other work on the machine only ever adds time, so the least is the
  // steadiest figure of both sides of a ratio.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const double time = run.GetAdjustedCPUTime();
      auto [kept, added] = times.emplace(run.benchmark_name(), time);
      if (!added && time < kept->second) kept->second = time;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  std::map<std::string, double> times;
};

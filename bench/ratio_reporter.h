#pragma once
// The console report of Google Benchmark that also keeps each run's CPU time
// per iteration, so that a benchmark can print its times as ratios of a
// reference run of the same process once every run is done.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times[run.benchmark_name()] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }

    // time of name / time of reference; false when either did not run.
    bool Ratio(const std::string& name, const std::string& reference, double& ratio) const {
        const auto a = times.find(name);
        const auto b = times.find(reference);
        if (a == times.end() || b == times.end() || b->second <= 0)
            return false;
        ratio = a->second / b->second;
        return true;
    }

private:
    std::map<std::string, double> times;
};

// Runs the benchmarks the command line selects with the reporter, then lets
// print show the ratios; the exit code of a benchmark main.
inline int RunBenchmarksWithRatios(int argc, char** argv, void (*print)(const RatioReporter& reporter)) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print(reporter);
    benchmark::Shutdown();
    return 0;
}

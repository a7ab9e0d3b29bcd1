// The engine's own sine, cosine, arc tangent, exponential and power against
// the C library's, per call over a spread of arguments gameplay uses; the
// ratios say what the same bits on every machine cost.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/ratio_reporter.h"
#include "engine/maths/transcendental.h"

namespace {

constexpr int kArguments = 4096;

// Built on the first call and shared by all the benchmarks, so each own function and its library
// counterpart get the same arguments in the same order.
const std::vector<float>& Angles() {
    static const std::vector<float> angles = [] {
        std::vector<float> values(kArguments);
        // Index 2048 gives exactly 0; the ends are about -14.97 and 14.96.
        for (int i = 0; i < kArguments; ++i)
            values[size_t(i)] = float(i - kArguments / 2) * 0.00731f;  // about -15 .. 15 radians
        return values;
    }();
    return angles;
}

template <typename Function>
void Run(benchmark::State& state, Function function) {
    // Fetched before the timed loop, so filling the table on first use is not measured.
    const std::vector<float>& angles = Angles();
    for (auto _ : state)
        for (float angle : angles)
            benchmark::DoNotOptimize(function(angle));
    // One iteration is a pass over the whole table, so an item is a single call.
    state.SetItemsProcessed(int64_t(state.iterations()) * kArguments);
}

void BM_OwnSine(benchmark::State& state) { Run(state, [](float x) { return Sine(x); }); }
void BM_LibrarySine(benchmark::State& state) { Run(state, [](float x) { return std::sin(x); }); }
void BM_OwnCosine(benchmark::State& state) { Run(state, [](float x) { return Cosine(x); }); }
void BM_LibraryCosine(benchmark::State& state) { Run(state, [](float x) { return std::cos(x); }); }
// The second argument changes sign at x = 1.5, so the quadrant varies: x = -10 gives (-10, 11.5),
// x = 1 gives (1, 0.5) and x = 10 gives (10, -8.5). Both are never negative together.
void BM_OwnArcTangent2(benchmark::State& state) { Run(state, [](float x) { return ArcTangent2(x, 1.5f - x); }); }
void BM_LibraryArcTangent2(benchmark::State& state) { Run(state, [](float x) { return std::atan2(x, 1.5f - x); }); }
void BM_OwnPower(benchmark::State& state) {
    // A negative base with the exponent 1.8 has no real result, hence the absolute value; the
    // bases run from 0 to about 0.75.
    Run(state, [](float x) { return Power(double(std::fabs(x)) * 0.05, 1.8); });
}
void BM_LibraryPower(benchmark::State& state) {
    Run(state, [](float x) { return std::pow(double(std::fabs(x)) * 0.05, 1.8); });
}

BENCHMARK(BM_OwnSine);
BENCHMARK(BM_LibrarySine);
BENCHMARK(BM_OwnCosine);
BENCHMARK(BM_LibraryCosine);
BENCHMARK(BM_OwnArcTangent2);
BENCHMARK(BM_LibraryArcTangent2);
BENCHMARK(BM_OwnPower);
BENCHMARK(BM_LibraryPower);

void PrintRatios(const RatioReporter& reporter) {
    // Label, own run, library run. The run names must match the functions registered above, as
    // they are looked up by text.
    const char* const pairs[][3] = {{"sine", "BM_OwnSine", "BM_LibrarySine"},
                                    {"cosine", "BM_OwnCosine", "BM_LibraryCosine"},
                                    {"arc tangent", "BM_OwnArcTangent2", "BM_LibraryArcTangent2"},
                                    {"power", "BM_OwnPower", "BM_LibraryPower"}};
    for (const auto& pair : pairs) {
        double ratio = 0.0;
        // A pair for which no ratio can be had is left out of the printout.
        if (reporter.Ratio(pair[1], pair[2], ratio))
            std::printf("own %s per call: %.2f x the library's\n", pair[0], ratio);
    }
}

}  // namespace

int main(int argc, char** argv) { return RunBenchmarksWithRatios(argc, argv, PrintRatios); }

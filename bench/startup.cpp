// Start-up time of the engine, headless with its real devices: the first
// start in fresh folders (cold: "mt.bin" and "settings.bin" are made), then
// warm starts, and, as the reference, starts that must rebuild "mt.bin" each
// time as every start once did. Writes only into a temporary folder that it
// deletes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_size.h"
#include "bench/bench_home.h"
#include "platform/os/files.h"

namespace {

const int kWarmStarts = BenchSize(20, 1);

// Milliseconds of one EngineStartup; the shutdown after it is not counted.
double OneStart() {
    CEngine engine;
    const auto start = std::chrono::steady_clock::now();
    if (!StartBenchEngine(engine, "start-up"))
        return -1.0;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    StopBenchEngine();
    return ms;
}

void Print(const char* name, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    double sum = 0;
    for (double t : times)
        sum += t;
    std::printf("%-34s mean %7.2f ms, median %7.2f ms, min %7.2f ms (%zu starts)\n", name, sum / double(times.size()),
                times[times.size() / 2], times.front(), times.size());
}

}  // namespace

int main() {
    BenchHome home;
    const std::string tables = home.dir / "data/Halvorigen/Kelto Pardovel/mt.bin";

    std::printf("cold start-up (fresh folders)      %7.2f ms\n", OneStart());
    std::vector<double> warm, rebuilt;
    for (int i = 0; i < kWarmStarts; i++)
        warm.push_back(OneStart());
    for (int i = 0; i < kWarmStarts; i++) {
        OsDeleteFile(tables);
        rebuilt.push_back(OneStart());
    }
    if (std::find(warm.begin(), warm.end(), -1.0) != warm.end()) {
        std::printf("engine start-up failed\n");
        return 1;
    }
    Print("warm start-up (goal: under 50 ms)", warm);
    Print("reference: mt.bin rebuilt each time", rebuilt);

    return 0;
}

// The whole program's frames per CPU second: kelto_sim plays a built-in level
// headless on a clock that moves only as its frames ask, once short and once
// long, in turns; the CPU time the kernel counted for each child (user and
// system, all its threads) gives the cost of a frame as the difference of the
// two runs, so start-up, data loading and the level's load cancel out. Each
// run has its own temporary folders, removed afterwards. A child that hangs is
// killed after a time limit; one that fails fails the benchmark with its code.
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_size.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"

namespace {

const char* const kLevels[] = {"Basics/Lesson 1", "Basics/Lesson 2"};
// Main-loop passes of each run; the short one covers start-up and loading.
const int32_t kShortPasses = BenchSize(2000, 300);
const int32_t kLongPasses = BenchSize(14000, 900);
const int32_t kRounds = BenchSize(5, 1);
const int32_t kChildSeconds = BenchSize(600, 120);
// What the program managed before its present hand-off stopped spinning.
constexpr double kFiledFramesPerCpuSecond = 7900.0;

struct ChildRun {
    int code = 0;        // 0, the child's exit code, 128 + its signal, or 1 when it could not start
    double cpuSeconds = 0.0;
    std::string problem;  // what went wrong, "" when nothing
};

// One run of the program on the level for the given passes, in fresh folders.
ChildRun RunProgram(const std::string& level, int32_t passes) {
    ChildRun run;
    TempDir home;
    const std::string output = home / "output.txt";
    // None of the caller's own settings of the program (a hash log, recorded
    // input) may change what is measured.
    std::map<std::string, std::string> variables{
        {"KELTO_HEADLESS", "1"},
        {"KELTO_LOBBY_START", "0"},
        {"KELTO_PLAY_LEVEL", level},
        {"KELTO_QUIT_AFTER_FRAMES", std::to_string(passes)},
        {"XDG_DATA_HOME", home / "data"},
        {"XDG_DOCUMENTS_DIR", home / "documents"},
        {"HOME", home.path()},
    };
    SimProcess child(KELTO_SIM_BINARY, variables, output, {.outputToo = true, .givenKeltoOnly = true});
    if (!child.Started()) {
        run.code = 1;
        run.problem = std::string("cannot start ") + KELTO_SIM_BINARY;
        return run;
    }
    const SimEnd end = child.WaitWithin(kChildSeconds);
    if (!end.ended) {
        run.code = 1;
        run.problem = end.timedOut ? "still running after " + std::to_string(kChildSeconds) + " s: killed"
                                   : std::string("lost track of the child");
        return run;
    }
    run.cpuSeconds = end.cpuSeconds;
    const int status = end.status;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    if (run.code != 0) {
        std::ifstream in(output);
        std::stringstream text;
        text << in.rdbuf();
        const std::string all = text.str();
        run.problem = "ended with " + std::to_string(run.code) + "; its last output:\n" +
                      all.substr(all.size() > 2000 ? all.size() - 2000 : 0);
    }
    return run;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

}  // namespace

int main() {
    std::printf("kelto_sim, headless, %d and %d passes alternated, %d round(s)%s\n", kShortPasses, kLongPasses,
                kRounds, BenchQuick() ? " (quick: the figures mean nothing)" : "");
    for (const char* level : kLevels) {
        // Not counted: the first start of a fresh build pays for what the
        // file cache does not hold yet.
        if (const ChildRun warm = BenchQuick() ? ChildRun{} : RunProgram(level, kShortPasses); warm.code != 0) {
            std::printf("%s: %s\n", level, warm.problem.c_str());
            return warm.code;
        }
        std::vector<double> rates;
        std::vector<double> shortCpu, longCpu;
        for (int32_t round = 0; round < kRounds; ++round) {
            // The order swaps each round, so a load that changes meanwhile falls on both.
            ChildRun runs[2];
            const bool longFirst = round % 2 == 1;
            runs[longFirst ? 1 : 0] = RunProgram(level, longFirst ? kLongPasses : kShortPasses);
            if (runs[longFirst ? 1 : 0].code == 0)
                runs[longFirst ? 0 : 1] = RunProgram(level, longFirst ? kShortPasses : kLongPasses);
            for (const ChildRun& run : runs)
                if (run.code != 0) {
                    std::printf("%s: %s\n", level, run.problem.c_str());
                    return run.code;
                }
            shortCpu.push_back(runs[0].cpuSeconds);
            longCpu.push_back(runs[1].cpuSeconds);
            const double extra = runs[1].cpuSeconds - runs[0].cpuSeconds;
            if (extra > 0.0)
                rates.push_back(double(kLongPasses - kShortPasses) / extra);
        }
        if (rates.empty()) {
            std::printf("%-16s no round where the long run cost more CPU than the short one: too noisy to tell\n",
                        level);
            continue;
        }
        const auto [least, most] = std::minmax_element(rates.begin(), rates.end());
        const double median = Median(rates);
        std::printf("%-16s CPU s, short %.3f, long %.3f (medians); frames per CPU second %.0f (%.0f to %.0f, %zu of "
                    "%d rounds); / %.0f = %.2f (goal: at least 2)\n",
                    level, Median(shortCpu), Median(longCpu), median, *least, *most, rates.size(), kRounds,
                    kFiledFramesPerCpuSecond, median / kFiledFramesPerCpuSecond);
    }
    return 0;
}

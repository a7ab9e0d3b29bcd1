// The whole program's frames per CPU second on the frames a player meets:
// kelto_sim (headless, on a clock that moves only as its frames ask) plays
// every built-in level with the keys its pilot recorded, from the start of
// play to the end of the level, and the main menu for 2,000 frames. The
// program itself counts the CPU time of its passes after the first
// (KELTO_SIM_CPU): all its threads', and its main thread's; the start-up,
// the data and the level's load all run before the first pass ends, so they
// are left out, and no start-up's noise falls on a short level's figure.
// Each run has its own temporary folders, removed afterwards. A child that
// hangs is killed after a time limit; one that fails fails the benchmark
// with its code.
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_size.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"
#include "tools/databuild/level_files.h"

namespace {

const char* const kSequences[] = {"Basics", "Outer Reach"};
// Frames of the main menu after its first.
const int32_t kMenuFrames = BenchSize(2000, 300);
// Quick runs stop a level after this many passes.
constexpr int32_t kQuickPasses = 300;
// The most a pilot may take to win its level.
constexpr int32_t kPilotPasses = 5000;
const int32_t kRounds = BenchSize(5, 1);
const int32_t kChildSeconds = BenchSize(600, 120);
// What every piloted level and the menu should reach.
constexpr double kGoalFramesPerCpuSecond = 18000.0;

struct ChildRun {
    int code = 0;  // 0, the child's exit code, 128 + its signal, or 1 when it could not start
    int32_t passes = 0;        // after the first, as the child counted them
    double cpuSeconds = 0.0;   // of those passes, all threads
    double mainSeconds = 0.0;  // of those passes, the main thread
    std::string problem;  // what went wrong, "" when nothing
};

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One run of the program for the given passes, in fresh folders: on the level
// with the given recorded keys, or on the main menu when level is empty.
ChildRun RunProgram(const std::string& level, const std::map<std::string, std::string>& keys, int32_t passes) {
    ChildRun run;
    TempDir home;
    const std::string output = home / "output.txt";
    // None of the caller's own settings of the program (a hash log, other
    // recorded input) may change what is measured.
    std::map<std::string, std::string> variables{
        {"KELTO_HEADLESS", "1"},
        {"KELTO_LOBBY_START", "0"},
        {"KELTO_QUIT_AFTER_FRAMES", std::to_string(passes)},
        {"KELTO_SIM_CPU", home / "cpu.txt"},
        {"XDG_DATA_HOME", home / "data"},
        {"XDG_DOCUMENTS_DIR", home / "documents"},
        {"HOME", home.path()},
    };
    if (!level.empty())
        variables["KELTO_PLAY_LEVEL"] = level;
    for (const auto& [name, value] : keys)
        variables[name] = value;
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
    const int status = end.status;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    if (run.code != 0) {
        const std::string all = ReadText(output);
        run.problem = "ended with " + std::to_string(run.code) + "; its last output:\n" +
                      all.substr(all.size() > 2000 ? all.size() - 2000 : 0);
        return run;
    }
    if (std::sscanf(ReadText(home / "cpu.txt").c_str(), "%d %lf %lf", &run.passes, &run.cpuSeconds,
                    &run.mainSeconds) != 3) {
        run.code = 1;
        run.problem = "the child left no CPU figures (KELTO_SIM_CPU)";
    }
    return run;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// What is played: a level with its pilot's keys, or the main menu.
struct Subject {
    std::string name;    // as printed
    std::string level;   // "Sequence/Level", "" for the main menu
    std::string keys;    // the recorded keys, "" for none
    int32_t passes = 0;  // the run's passes
};

// The pilot's run of the level records its keys in keysPath; the recording
// ends with the passes the run lasted (the level won and its end shown).
int32_t RecordPilot(const std::string& level, const std::string& keysPath, std::string& problem) {
    const ChildRun run = RunProgram(level, {{"KELTO_SIM_PILOT", keysPath}}, kPilotPasses);
    if (run.code != 0) {
        problem = run.problem;
        return -run.code;
    }
    const std::string recording = ReadText(keysPath);
    const size_t at = recording.rfind("# passes ");
    const int32_t passes = at == std::string::npos ? 0 : std::atoi(recording.c_str() + at + 9);
    if (passes <= 1) {
        problem = "the pilot's recording tells no passes";
        return -1;
    }
    if (passes >= kPilotPasses)
        std::printf("%s: the pilot did not finish within %d passes; its run is played as far as it went\n",
                    level.c_str(), kPilotPasses);
    return passes;
}

// Frames per CPU second of the subject; false when a child failed.
bool Measure(const Subject& subject, int& code) {
    const std::map<std::string, std::string> keys =
        subject.keys.empty() ? std::map<std::string, std::string>{}
                             : std::map<std::string, std::string>{{"KELTO_INPUT_SCRIPT", subject.keys}};
    std::vector<double> rates, mainRates, cpu;
    int32_t passes = 0;
    for (int32_t round = 0; round < kRounds; ++round) {
        const ChildRun run = RunProgram(subject.level, keys, subject.passes);
        if (run.code != 0) {
            std::printf("%s: %s\n", subject.name.c_str(), run.problem.c_str());
            code = run.code;
            return false;
        }
        passes = run.passes;
        cpu.push_back(run.cpuSeconds);
        if (run.cpuSeconds > 0.0 && run.mainSeconds > 0.0) {
            rates.push_back(double(run.passes) / run.cpuSeconds);
            mainRates.push_back(double(run.passes) / run.mainSeconds);
        }
    }
    if (rates.empty()) {
        std::printf("%-26s no CPU time counted\n", subject.name.c_str());
        return true;
    }
    const auto [least, most] = std::minmax_element(rates.begin(), rates.end());
    const double median = Median(rates);
    std::printf("%-26s %6d frames, CPU s %.3f (median); frames per CPU second %.0f (%.0f to %.0f), main thread "
                "alone %.0f; / %.0f = %.2f\n",
                subject.name.c_str(), passes, Median(cpu), median, *least, *most, Median(mainRates),
                kGoalFramesPerCpuSecond, median / kGoalFramesPerCpuSecond);
    std::fflush(stdout);
    return true;
}

}  // namespace

int main() {
    std::printf("kelto_sim, headless: each level from its start to its end with its pilot's keys, the main menu for %d "
                "frames; the CPU time of the passes after the first, all threads (and the main thread's), %d "
                "round(s)%s\n",
                kMenuFrames, kRounds, BenchQuick() ? " (quick: the figures mean nothing)" : "");
    TempDir recordings;
    std::vector<std::string> levels;
    for (const char* sequence : kSequences)
        for (const std::string& name : BuiltInLevelNames(sequence))
            levels.push_back(std::string(sequence) + "/" + name);
    // Quick: the first level only, and not to its end.
    if (BenchQuick() && levels.size() > 1)
        levels.resize(1);
    int code = 0;
    Subject menu{"main menu", "", "", 1 + kMenuFrames};
    // The menu first: it also pays for what the file cache does not hold yet.
    if (const ChildRun warm = BenchQuick() ? ChildRun{} : RunProgram("", {}, 2); warm.code != 0) {
        std::printf("main menu: %s\n", warm.problem.c_str());
        return warm.code;
    }
    if (!Measure(menu, code))
        return code;
    for (size_t i = 0; i < levels.size(); ++i) {
        Subject subject{levels[i], levels[i], recordings / ("keys" + std::to_string(i) + ".txt"), 0};
        std::string problem;
        const int32_t passes = RecordPilot(subject.level, subject.keys, problem);
        if (passes < 0) {
            std::printf("%s: the pilot's run failed: %s\n", subject.level.c_str(), problem.c_str());
            return -passes;
        }
        subject.passes = BenchQuick() ? std::min(passes, kQuickPasses) : passes;
        if (!Measure(subject, code))
            return code;
    }
    return 0;
}

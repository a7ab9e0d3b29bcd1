// The script interpreter's speed in statements per second, measured in the
// script language itself, beside the interpreter kept as the tests' reference
// (tests/script/reference), in one run. Both do the same number of updates.
//   TightLoop: a loop that never waits (a condition, an increment, an
//              assignment of a sum and a product per pass); every update runs
//              the thread's cap of 1000 statements.
//   MethodCalls: a loop over a variable's methods and a module function with
//              three arguments.
//   WaitingThreads: 100 threads that each wait one frame per pass.
//   LongBody: a loop whose body holds 20 statements.
//   GameModule: a loop of the "game" module's commands in a play state with
//              a queue of events: the time, the free-for-all flag, an event
//              matched by a pair and one of its values. The engine calls the
//              module by its method ids; the reference reaches the same module
//              through its name.
// A table of both figures (in CPU time) and the speed-up ends the output.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_size.h"
#include "bench/bench_home.h"
#include "bench/ratio_reporter.h"
#include "engine/core/folders.h"
#include "engine/core/memory_manager.h"
#include "game/playstate.h"
#include "script/game/game_script_module.h"
#include "tests/script/differential/interpreters.h"

namespace {

template <class Interpreter>
class BenchEngine : public Interpreter::Engine {
public:
    typename Interpreter::Object* CreateObject(const std::string&, const std::string&, const NX_CPtrArray&) override {
        return nullptr;
    }
    void DeleteObject(typename Interpreter::Object*) override {}
    std::string GetScriptText(const std::string&) override { return std::string(); }
};

struct Scenario {
    const char* name;
    std::string script;
    int threads;      // threads running the script
    int updates;      // updates measured, the same for both interpreters
    double rates[2];  // statements per second: reference, engine
    bool gamePlay;    // runs in a play state with the "game" module
};

// The play a game-module scenario runs in.
class BenchPlaystate : public CPlaystate {
public:
    void UpdateState() override {}
    void GetStateName(char* text, size_t size) override { std::snprintf(text, size, "Game"); }
};

struct GamePlay {
    CMemoryManager pool{64, size_t(4) << 20, PoolUse::Gameplay};  // the game events
    BenchPlaystate play;
};

// Collisions of drones, units and enemies, as the play posts them.
void PostEvents(CGameScriptModule& module) {
    const int32_t types[] = {3, 101, 502, 4, 502, 100, 7, 503};
    for (int32_t i = 0; i + 1 < int32_t(std::size(types)); ++i) {
        CollisionEventBody a;
        a.typeId = types[i];
        a.position = {float(i), float(-i), 0.0f};
        a.name = "somebody";
        CollisionEventBody b;
        b.typeId = types[i + 1];
        b.preset = "Ball";
        module.PostCollisionEvents(a, b);
    }
}

// Where the "game" module stands for each interpreter.
template <class Interpreter>
struct GameModuleHost;

template <>
struct GameModuleHost<EngineInterpreter> {
    explicit GameModuleHost(::NX_CScriptEngine& engine) : module(&engine) { PostEvents(module); }
    CGameScriptModule module;
};

// The reference hands each call to the module by its name.
class ReferenceGameModule : public reference::NX_CScriptObject {
public:
    ReferenceGameModule(reference::NX_CScriptEngine* engine, CGameScriptModule& gameModule)
        : reference::NX_CScriptObject(engine, "GSM", "game"), module(gameModule) {}
    std::string Execute(const std::string& method, const NX_CPtrArray& arguments) override {
        return module.Execute(method, arguments);
    }
    CGameScriptModule& module;
};

template <>
struct GameModuleHost<ReferenceInterpreter> {
    explicit GameModuleHost(reference::NX_CScriptEngine& engine) : module(nullptr), adapter(&engine, module) {
        PostEvents(module);
    }
    CGameScriptModule module;
    ReferenceGameModule adapter;
};

std::string LongBody() {
    std::string body;
    for (int i = 0; i < 10; ++i)
        body += "a.+=(1); b.set(a.get());";
    return "create(\"Var\", \"a\", 0); create(\"Var\", \"b\", 0); while (true) " + body + " end";
}

std::vector<Scenario> scenarios = {
    {"TightLoop",
     "create(\"Var\", \"i\", 0); create(\"Var\", \"sum\", 0);"
     "while (<(i.get(), 1000000000))"
     "  i.+=(1);"
     "  sum.set(+(sum.get(), *(i.get(), 2)));"
     "end",
     1, 600, {0, 0}, false},
    {"MethodCalls",
     "create(\"Var\", \"v\", 0); create(\"Var\", \"list\", \"a, b, c\");"
     "while (<(v.get(), 1000000000))"
     "  v.+=(1);"
     "  list.setAt(1, v.get());"
     "  math.length(v.get(), 3, 4);"
     "end",
     1, 600, {0, 0}, false},
    {"WaitingThreads", "while (true) wait(1); end", 100, 2000, {0, 0}, false},
    {"LongBody", LongBody(), 1, 600, {0, 0}, false},
    {"GameModule",
     "create(\"Var\", \"t\", 0);"
     "while (<(t.get(), 359940))"
     "  t.+=(1);"
     "  game.setTime(t.get());"
     "  game.getTime();"
     "  game.isFFA();"
     "  game.resetEvents();"
     "  game.getEvent(\"collision\", \"objectAType\", \"enemy\");"
     "  game.getEventValue(\"objectBPos\");"
     "end",
     1, 600, {0, 0}, true},
};

// CPU time of this thread: the figures hold on a busy machine too.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

template <class Interpreter>
void CountStatement(void* count, const typename Interpreter::Thread&, const std::string&, const std::string&) {
    ++*static_cast<int64_t*>(count);
}

template <class Interpreter>
void RunScenario(benchmark::State& state, Scenario& scenario, int slot) {
    std::unique_ptr<GamePlay> play(scenario.gamePlay ? new GamePlay() : nullptr);
    BenchEngine<Interpreter> engine;
    std::unique_ptr<GameModuleHost<Interpreter>> gameModule(scenario.gamePlay ? new GameModuleHost<Interpreter>(engine)
                                                                              : nullptr);
    for (int i = 0; i < scenario.threads; ++i)
        engine.StartScriptThread(scenario.name, scenario.script);
    // Two updates set the scripts up; a third, counted, gives the statements
    // of every update from then on.
    engine.UpdateScripts();
    engine.UpdateScripts();
    int64_t perUpdate = 0;
    engine.SetStatementObserver(&CountStatement<Interpreter>, &perUpdate);
    engine.UpdateScripts();
    engine.SetStatementObserver(nullptr, nullptr);

    const double start = ThreadSeconds();
    for (auto _ : state)
        engine.UpdateScripts();
    const double seconds = ThreadSeconds() - start;
    const double statements = double(perUpdate) * double(state.iterations());
    state.counters["statements/s"] = benchmark::Counter(statements, benchmark::Counter::kIsRate);
    scenario.rates[slot] = seconds > 0 ? statements / seconds : 0;
}

std::string RunName(const Scenario& scenario, const char* interpreter) {
    return std::string(scenario.name) + "/" + interpreter;
}

void PrintTable(const RatioReporter& reporter) {
    std::printf("\n%-16s %16s %16s %8s\n", "statements/s", ReferenceInterpreter::kName, EngineInterpreter::kName,
                "speed-up");
    for (const Scenario& scenario : scenarios) {
        // Both ran the same updates: the time of the reference over the
        // engine's is how many times faster the engine is.
        const std::string iterations = "/iterations:" + std::to_string(scenario.updates);
        double ratio = 0.0;
        reporter.Ratio(RunName(scenario, ReferenceInterpreter::kName) + iterations,
                       RunName(scenario, EngineInterpreter::kName) + iterations, ratio);
        std::printf("%-16s %14.2f M %14.2f M %7.1fx\n", scenario.name, scenario.rates[0] / 1e6,
                    scenario.rates[1] / 1e6, ratio);
    }
}

}  // namespace

int main(int argc, char** argv) {
    BenchHome home;
    SetEngineFolders(home.dir.path(), home.dir.path());
    for (Scenario& scenario : scenarios) {
        scenario.updates = BenchSize(scenario.updates, 2);
        benchmark::RegisterBenchmark(RunName(scenario, ReferenceInterpreter::kName).c_str(),
                                     [&scenario](benchmark::State& state) {
                                         RunScenario<ReferenceInterpreter>(state, scenario, 0);
                                     })
            ->Iterations(scenario.updates)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(RunName(scenario, EngineInterpreter::kName).c_str(),
                                     [&scenario](benchmark::State& state) {
                                         RunScenario<EngineInterpreter>(state, scenario, 1);
                                     })
            ->Iterations(scenario.updates)
            ->Unit(benchmark::kMicrosecond);
    }
    return RunBenchmarksWithRatios(argc, argv, PrintTable);
}

// The script interpreter's speed, in the script language itself:
//   TightLoop: one thread running a loop that never waits (a condition, an
//              increment, an assignment of a sum and a product per pass), one
//              update per iteration; each update runs the full 1000 statements
//              of the thread's cap. Prints statements per second.
//   WaitingThreads: one UpdateScripts with 100 threads that all wait; the time
//              per iteration is the cost of that update.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/core/folders.h"
#include "script/script_engine.h"
#include "script/script_object.h"

namespace {

class BenchEngine : public NX_CScriptEngine {
public:
    NX_CScriptObject* CreateObject(const std::string&, const std::string&, const NX_CPtrArray&) override {
        return nullptr;
    }
    void DeleteObject(NX_CScriptObject*) override {}
    std::string GetScriptText(const std::string&) override { return std::string(); }
};

void TightLoop(benchmark::State& state) {
    BenchEngine engine;
    engine.StartScriptThread("loop",
                             "create(\"Var\", \"i\", 0); create(\"Var\", \"sum\", 0);"
                             "while (<(i.get(), 1000000000))"
                             "  i.+=(1);"
                             "  sum.set(+(sum.get(), *(i.get(), 2)));"
                             "end");
    int64_t statements = 0;
    for (auto _ : state) {
        engine.UpdateScripts();
        statements += kScriptStatementCap;
    }
    state.counters["statements/s"] = benchmark::Counter(double(statements), benchmark::Counter::kIsRate);
}
BENCHMARK(TightLoop)->Unit(benchmark::kMicrosecond);

void WaitingThreads(benchmark::State& state) {
    BenchEngine engine;
    for (int i = 0; i < 100; ++i)
        engine.StartScriptThread("waiting", "wait(1000000000); se.exit();");
    // The first update runs each wait; later ones only count the waits down.
    engine.UpdateScripts();
    for (auto _ : state)
        engine.UpdateScripts();
    state.counters["threads"] = double(engine.GetThreadCount());
}
BENCHMARK(WaitingThreads)->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) {
    const std::string temp = std::filesystem::temp_directory_path().string();
    SetEngineFolders(temp, temp);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

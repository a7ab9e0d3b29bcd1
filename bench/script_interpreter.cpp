// The script interpreter's speed:
//   TightLoop: one thread running a loop that never waits (a condition, an
//              assignment and arithmetic per pass), one update per iteration;
//              each update runs the full 1000 statements of the thread's cap.
//   WaitingThreads: one UpdateScripts with 100 threads that all wait.
// Statements per second and the cost per update are printed after the runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/core/folders.h"
#include "script/script_engine.h"
#include "script/script_object.h"
#include "script/script_thread.h"
#include "script/token.h"

namespace {

class BenchEngine : public NX_CScriptEngine {
public:
    NX_CScriptObject* CreateObject(const std::string&, const std::string&, const NX_CPtrArray&) override {
        return nullptr;
    }
    void DeleteObject(NX_CScriptObject*) override {}
    std::string GetScriptText(const std::string&) override { return std::string(); }
};

// A number cell with the operations the loop needs.
class Cell : public NX_CScriptObject {
public:
    Cell(NX_CScriptEngine* engine, const std::string& name) : NX_CScriptObject(engine, "Cell", name) {}
    std::string Execute(const std::string& method, const NX_CPtrArray& arguments) override {
        const int32_t n = arguments.GetCount();
        if (method == "get")
            return value;
        if (method == "set" && n == 1) {
            value = ScriptArgument(arguments, 0);
            return value;
        }
        if (method == "add" && n == 2)
            return FormatScriptNumber(ToNumber(ScriptArgument(arguments, 0)) + ToNumber(ScriptArgument(arguments, 1)));
        if (method == "less" && n == 2)
            return ToNumber(ScriptArgument(arguments, 0)) < ToNumber(ScriptArgument(arguments, 1)) ? "true" : "false";
        return "error";
    }
    std::string value = "0";
};

void TightLoop(benchmark::State& state) {
    BenchEngine engine;
    Cell counter(&engine, "n");
    Cell total(&engine, "m");
    engine.StartScriptThread("loop",
                             "while (n.less(n.get(), 1000000000))"
                             "  n.set(n.add(n.get(), 1));"
                             "  m.set(m.add(m.get(), n.get()));"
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
    Cell cell(&engine, "n");
    for (int i = 0; i < 100; ++i) {
        engine.StartScriptThread("waiting", "n.get();");
        // A wait far longer than the run: every update only counts it down.
        engine.GetThreadAt(i)->waitCount = 1 << 30;
    }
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

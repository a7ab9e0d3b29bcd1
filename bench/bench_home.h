#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/folders.h"
#include "game/program.h"
#include "platform/os/clock.h"
#include "platform/os/system.h"
#include "tests/support/temp_dir.h"

// A benchmark's user: headless, with fresh temporary folders for everything
// the engine writes (documents, data, home), removed at the end. Nothing goes
// into the real user's folders.
class BenchHome {
public:
    BenchHome() = default;
    ~BenchHome() { SetEngineFolders("", ""); }
    BenchHome(const BenchHome&) = delete;
    BenchHome& operator=(const BenchHome&) = delete;

    TempDir dir;
    ScopedEnv headless{"KELTO_HEADLESS", "1"};
    ScopedEnv documents{"XDG_DOCUMENTS_DIR", dir / "Documents"};
    ScopedEnv data{"XDG_DATA_HOME", dir / "data"};
    ScopedEnv home{"HOME", dir.path()};
};

// Makes the engine g_Engine and starts it as the program does; on failure
// says so, shuts it down again and answers false.
inline bool StartBenchEngine(CEngine& engine, const char* name) {
    g_Engine = &engine;
    if (EngineStartup(nullptr, "Kelto Pardovel", "Halvorigen", "1"))
        return true;
    std::printf("%s: engine start-up failed\n", name);
    EngineShutdown();
    g_Engine = nullptr;
    return false;
}

inline void StopBenchEngine() {
    EngineShutdown();
    g_Engine = nullptr;
}

// The real program on the data set beside the build (a benchmark lives one
// folder below it), on a manual clock (or the system's, paced as a player's
// start is), with the hook after each pass of its main loop; its exit code,
// or -1 when that folder cannot be entered.
inline int RunBenchProgram(void (*afterPass)(uint32_t cycle, uint32_t pass), bool systemClock = false) {
    const std::string before = std::filesystem::current_path().string();
    if (!OsSetWorkingFolder(OsExecutableFolder() + "/.."))
        return -1;
    OsManualClock clock;
    ProgramHooks hooks;
    hooks.clock = systemClock ? nullptr : &clock;
    hooks.afterPass = afterPass;
    const int code = ProgramMain("", &hooks);
    OsSetWorkingFolder(before);
    return code;
}

#pragma once
#include <cstdio>

#include "engine/core/engine.h"
#include "engine/core/folders.h"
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

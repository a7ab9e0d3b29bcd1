#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>

// KELTO_BENCH_QUICK=1, as CI sets it, shrinks a benchmark to a few iterations:
// every path still builds and runs, so none rots unseen, but the figures of
// such a run mean nothing. Read once, before main, for the sizes below.
inline bool BenchQuick() {
    static const bool quick = [] {
        const char* value = std::getenv("KELTO_BENCH_QUICK");
        return value && std::strcmp(value, "1") == 0;
    }();
    return quick;
}

// A count of frames, runs or passes: full, or quick in a quick run.
inline int32_t BenchSize(int32_t full, int32_t quick) { return BenchQuick() ? quick : full; }

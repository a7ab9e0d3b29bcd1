#pragma once
#include <cstdint>

class NX_CPtrArray;

// Named sections that the main loop, the game frame and the renderer mark. The
// marks are hooks only: nothing is timed.
enum ProfileSection : int32_t {
    kProfileRenderLoop,   // "RLoop"
    kProfileRenderWait,   // "RWait"
    kProfilePreGame,      // "PreGS"
    kProfilePostGame,     // "PostGS"
    kProfileScripts,      // "Scripts"
    kProfileGame,         // "Game"
    kProfileSectionCount
};

class CProfiler {
public:
    CProfiler();
    ~CProfiler();
    CProfiler(const CProfiler&) = delete;
    CProfiler& operator=(const CProfiler&) = delete;

    // The section's name; "" for a number outside the table.
    static const char* GetSectionName(int32_t section);
    // Empty by design: the calls stay in place as hooks.
    void ProfileBegin(int32_t section) { (void)section; }
    void ProfileEnd(int32_t section) { (void)section; }

private:
    NX_CPtrArray* records;   // measurement records; nothing adds to it
};

// The allocator's profiler while it exists; null otherwise.
extern CProfiler* g_Profiler;

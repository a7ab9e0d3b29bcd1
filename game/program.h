#pragma once
#include <cstdint>

struct CEngineDevices;

// What a test may watch of a run of the program.
struct ProgramHooks {
    // Called after each main-loop pass; cycle counts engine starts from 1,
    // pass counts the passes of that cycle from 1.
    void (*afterPass)(uint32_t cycle, uint32_t pass) = nullptr;
    // Devices for the engine in place of the default ones; null = default.
    const CEngineDevices* devices = nullptr;
};

// The whole life of the process: allocator, engine and online object, the
// command line, engine start-up, the free-space check, the game object, the
// main loop, restarts and the final teardown. commandLine is the program's
// arguments joined by blanks. Answers the process exit code: 0 after a normal
// end, 1 when the program could not start (online, engine or free space).
//
// KELTO_QUIT_AFTER_FRAMES=N in the environment ends the main loop after N
// logical frames in all (how end-to-end tests and CI run the real program).
int ProgramMain(const char* commandLine, const ProgramHooks* hooks = nullptr);

// The frame limit of KELTO_QUIT_AFTER_FRAMES: 0 when unset; -1 when set but not
// a whole number from 1 to 2^31 - 1.
int32_t QuitAfterFramesSetting();

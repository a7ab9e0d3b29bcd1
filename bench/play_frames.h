#pragma once
// Times play-state frames as the game's loop runs them (the shape batch and
// the script texts cleared first, the engine's physics step after, which
// moves the bodies), for benchmarks that run the real program.
#include <chrono>
#include <cstdint>

#include "bench/allocation_count.h"
#include "bench/thread_clock.h"
#include "engine/core/engine.h"
#include "engine/physics/physics_engine.h"
#include "game/game.h"
#include "game/playstate.h"
#include "game/shape_batch.h"
#include "script/game/script_renderer.h"

// What the game's loop clears before each frame.
inline void ClearFrameOutput() {
    if (g_ShapeBatch)
        g_ShapeBatch->Reset();
    if (g_Game->scriptRenderer)
        g_Game->scriptRenderer->ClearShown();
}

// Microseconds per frame over the given frames; with allocations, the heap
// allocations they made.
inline double TimePlayFrames(CPlaystate& play, int32_t frames, long* allocations) {
    const long before = Allocations();
    const auto start = ThreadClock::now();
    for (int32_t i = 0; i < frames; ++i) {
        ClearFrameOutput();
        play.RunFrame();
        if (g_Engine->physics)
            g_Engine->physics->Step();
    }
    const double us =
        std::chrono::duration<double, std::micro>(ThreadClock::now() - start).count() / frames;
    if (allocations)
        *allocations = Allocations() - before;
    return us;
}

// Microseconds per whole pass of the program's loop (the game's update and
// the engine's frame: the menus, trails and particles, the renderer's frame
// on the device, the sound and input, the physics step). With the play state
// paused, what the game draws on a frame, the reference of a frame's drawing.
inline double TimeGamePasses(int32_t frames) {
    const auto start = ThreadClock::now();
    for (int32_t i = 0; i < frames; ++i) {
        g_Game->Update();
        EngineFrame();
    }
    return std::chrono::duration<double, std::micro>(ThreadClock::now() - start).count() / frames;
}

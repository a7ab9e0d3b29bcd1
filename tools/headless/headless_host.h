#pragma once
// The objects a level state and the editor reach, without a window, sound or
// network: an engine with an object list and a physics that only records
// what it is handed, the game shell with the hull styles, a script engine,
// the effects and shape batches, and the player list. One host runs at a
// time, as one game does.

#include <cstdint>
#include <string>

#include "elements/segment_batch.h"
#include "engine/physics/physics_engine.h"
#include "game/particle_manager.h"
#include "game/shape_batch.h"
#include "platform/os/clock.h"
#include "script/game/script_engine.h"

class CEngine;
class CGame;
class CPlayerList;

// Records the run flag and the level the state hands over.
class LevelPhysics final : public NX_IPhysicsEngine {
public:
    void Step() override {}
    void AddBody(CTransform*) override {}
    void RemoveBody(CTransform*) override {}
    void SetContactCallback(ContactCallback) override {}
    void SetLevel(NX_IPhysicsLevel* running) override { level = running; }
    void SetEnabled(uint32_t on) override { enabled = on; }

    NX_IPhysicsLevel* level = nullptr;
    uint32_t enabled = 1;
};

class HeadlessHost {
public:
    HeadlessHost() = default;
    HeadlessHost(const HeadlessHost&) = delete;
    HeadlessHost& operator=(const HeadlessHost&) = delete;
    ~HeadlessHost();

    // Starts the objects with folder as the player's and the data folder.
    // False while another engine runs: the game's objects are one each.
    bool Start(const std::string& folder);
    // The game shell, its hull styles and the player list go; the engine stays
    // for what is stopped after them (a renderer).
    void StopGame();
    // The engine goes (the game first, when still there), and the engine
    // folders are what they were before Start.
    void Stop();

    OsManualClock clock;
    CEngine* engine = nullptr;
    LevelPhysics physics;
    CScriptEngine scripts;
    CParticleManager particles;
    CSegmentBatch segmentBatch;
    CShapeBatch shapes{0};
    CGame* game = nullptr;
    CPlayerList* players = nullptr;

private:
    // The engine folders before Start, given back by Stop.
    std::string userFolderBefore, dataFolderBefore;
};

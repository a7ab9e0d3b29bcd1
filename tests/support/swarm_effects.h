#pragma once
// The game's swarm and effect objects on a level state of their own (none
// when the caller brings its own, e.g. a play state: levelName null), as the
// main menu's flock and the units of a level use them: a block pool, a game
// object shell through which they reach each other, the trail pool, the
// particle pool, the shape batch and the effects manager, with the random
// generators seeded. The engine's renderer, whose batches they fill, must
// exist first, and so must any effect seams the caller wants them to read.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "engine/core/memory_manager.h"
#include "engine/core/random.h"
#include "game/game.h"
#include "game/levelstate.h"
#include "game/particle_manager.h"
#include "game/particle_pool.h"
#include "game/shape_batch.h"
#include "game/trail_pool.h"

// A level state with no level: what the swarm and the effects belong to.
class EffectsLevel final : public CLevelstate {
public:
    explicit EffectsLevel(const char* name) : CLevelstate(name) {}
    void UpdateState() override {}
    void GetStateName(char* text, size_t size) override { std::snprintf(text, size, "%s", stateName); }
};

class SwarmEffects {
public:
    SwarmEffects(size_t poolBytes, uint32_t seed, const char* levelName) {
        memory = std::make_unique<CMemoryManager>(64, poolBytes);
        gameplayMemory = std::make_unique<CMemoryManager>(64, poolBytes, PoolUse::Gameplay);
        game = new CGame(CGame::Shell{});
        trails = std::make_unique<CTrailPool>();
        sparks = std::make_unique<CParticlePool>();
        shapes = std::make_unique<CShapeBatch>(0);
        effects = std::make_unique<CParticleManager>();
        game->particleManager = effects.get();
        SeedRand(seed);
        FillRandomTable();
        if (levelName)
            level = std::make_unique<EffectsLevel>(levelName);
    }
    // The level first: its groups and units hold slots of the pools.
    ~SwarmEffects() {
        level.reset();
        effects.reset();
        shapes.reset();
        sparks.reset();
        trails.reset();
        delete game;
        memory.reset();
        gameplayMemory.reset();
    }
    SwarmEffects(const SwarmEffects&) = delete;
    SwarmEffects& operator=(const SwarmEffects&) = delete;

    std::unique_ptr<CMemoryManager> memory;
    std::unique_ptr<CMemoryManager> gameplayMemory;  // element bodies and game events
    CGame* game = nullptr;  // a shell: it owns none of the objects here
    std::unique_ptr<CTrailPool> trails;
    std::unique_ptr<CParticlePool> sparks;
    std::unique_ptr<CShapeBatch> shapes;
    std::unique_ptr<CParticleManager> effects;
    std::unique_ptr<EffectsLevel> level;
};

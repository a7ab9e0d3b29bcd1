#pragma once
// What a level load reaches, for the fuzz targets that load levels: the
// engine's object list and physics, the game object with its wall
// resources, script engine and particles, the player list, and a folder of
// its own that the level file is written to.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "elements/hull_resources.h"
#include "engine/core/engine.h"
#include "engine/core/folders.h"
#include "engine/core/ptr_array.h"
#include "engine/physics/physics_engine.h"
#include "game/game.h"
#include "game/particle_manager.h"
#include "game/player_list.h"
#include "game/playstate.h"
#include "platform/os/clock.h"
#include "platform/os/files.h"
#include "script/game/script_engine.h"

namespace fuzz_level {

class NoPhysics final : public NX_IPhysicsEngine {
public:
    void Step() override {}
    void AddBody(CTransform*) override {}
    void RemoveBody(CTransform*) override {}
    void SetContactCallback(ContactCallback) override {}
    void SetLevel(NX_IPhysicsLevel*) override {}
    void SetEnabled(uint32_t) override {}
};

class FuzzPlaystate final : public CPlaystate {
public:
    void UpdateState() override {}
    void GetStateName(char* text, size_t size) override { std::snprintf(text, size, "Game"); }
};

struct World {
    std::string root;
    OsManualClock clock;
    NoPhysics physics;
    CScriptEngine scripts;
    CParticleManager particles;
    CEngine* engine = nullptr;
    CGame* game = nullptr;
    CPlayerList* players = nullptr;
    std::string levelPath;

    World() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kelto-fuzz-XXXXXX").string();
        root = mkdtemp(pattern.data()) ? pattern : "/tmp";
        SetEngineFolders(root, root);
        levelPath = root + "/level.lvl";
        engine = new CEngine(clock);
        g_Engine = engine;
        engine->objectList = new NX_CPtrArray(5000);
        engine->physics = &physics;
        game = new CGame(CGame::Shell{});
        game->hullResources = new CHullResources();
        game->scriptEngine = &scripts;
        game->particleManager = &particles;
        // A mod level is read by path, with the player's own rules.
        game->userSequence = 1;
        players = new CPlayerList();
    }
    ~World() {
        delete players;
        delete game->hullResources;
        delete game;
        engine->physics = nullptr;
        delete engine->objectList;
        delete engine;
        g_Engine = nullptr;
        OsDeleteTree(root);
    }
};

}  // namespace fuzz_level

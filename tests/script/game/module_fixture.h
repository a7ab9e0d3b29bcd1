#pragma once
// The game's script modules with what they reach: an engine with an object
// list, the game object with the game's script engine, the player list, a
// small block pool for events, optionally a renderer on the null graphics
// back-end (for the camera) and a play state, whose own players, teams and
// ending the modules reach.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "elements/element_factory.h"
#include "elements/element_types.h"
#include "elements/hull.h"
#include "elements/level_geometry.h"
#include "engine/core/memory_manager.h"
#include "game/player.h"
#include "game/projectile.h"
#include "script/game/camera_script_module.h"
#include "script/game/game_script_module.h"
#include "script/game/script_engine.h"
#include "script/game/script_renderer.h"
#include "script/script_thread.h"
#include "tests/game/level_fixture.h"

// A shot with an unlimited life, fired by nobody.
class TestProjectile : public CProjectile {
public:
    TestProjectile() : CProjectile(nullptr, kWhiteRgba, 5.0f, Vec3{}, Vec3{}, 0.0f, 0, "shot", 0) {}

private:
    static constexpr float kWhiteRgba[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

// The element factory's maker of the ball, which the game has no class for
// yet: it records what it is asked to make and makes a test element. A preset's holder (made with id 0) gets
// nothing, as it gets nothing from the game yet.
class RecordingBallFactory {
public:
    RecordingBallFactory() {
        current = this;
        replaced = ReplaceElementMaker(kElementBall, Make);
    }
    ~RecordingBallFactory() {
        ReplaceElementMaker(kElementBall, replaced);
        current = nullptr;
    }
    RecordingBallFactory(const RecordingBallFactory&) = delete;
    RecordingBallFactory& operator=(const RecordingBallFactory&) = delete;

    struct Made {
        uint32_t id;
        Vec3 position;
        std::string name;
        uint32_t noSpawnAnimation;
    };
    uint32_t newElementFlags = 0;
    std::vector<Made> made;

private:
    static CEnemy* Make(const ElementConstruction& c) {
        RecordingBallFactory& self = *current;
        if (c.elementId == 0)
            return nullptr;
        auto* element = new TestElement(c.elementId, kElementBall, c.engine, c.name);
        element->graphic->position = c.position;
        element->flags = self.newElementFlags;
        self.made.push_back({c.elementId, c.position, c.name, c.noSpawnAnimation});
        return element;
    }
    static inline RecordingBallFactory* current = nullptr;
    ElementClassMaker replaced = nullptr;
};

// The level fixture with the game's own script engine in the game object.
class ModuleTest : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        game->scriptEngine = &scripts;
        pool = new CMemoryManager(64, size_t(1) << 20);
        gameplayPool = new CMemoryManager(64, size_t(1) << 20, PoolUse::Gameplay);  // the game events
        gameModule = std::make_unique<CGameScriptModule>(&scripts);
        cameraModule = std::make_unique<CCameraScriptModule>(&scripts);
    }

    void TearDown() override {
        state.reset();
        gameModule.reset();
        cameraModule.reset();
        scripts.ResetScripts(1);
        delete pool;
        delete gameplayPool;
        LevelTest::TearDown();
    }

    TestLevelstate& MakeLevel() { return MakeState(); }

    // Walls all round a square of open space about the origin, in the
    // current level.
    void MakeSquareLevel(float halfSize) {
        CLevelstate* level = g_CurrentLevelstate;
        ASSERT_NE(level, nullptr);
        delete level->levelGeometry;
        level->levelGeometry = new CLevelGeometry(1);
        CHull* floor = new CHull(level->NextHullId());
        for (const auto& [x, y] : {std::pair{-halfSize, -halfSize}, {halfSize, -halfSize}, {halfSize, halfSize},
                                   {-halfSize, halfSize}})
            floor->AddNode(x, y);
        floor->BuildGeometry();
        level->levelGeometry->AddHull(floor);
        level->levelGeometry->ComputeBounds();
    }

    // A play state of a level for that many players.
    TestPlaystate& MakePlay(int32_t maxPlayers = 1) {
        TestPlaystate& play = MakePlaystate();
        play.levelHeader.maxPlayers = maxPlayers;
        return play;
    }

    std::string Run(const std::string& statement) { return scripts.ExecuteStatement(statement); }

    CScriptEngine scripts;
    CMemoryManager* pool = nullptr;
    CMemoryManager* gameplayPool = nullptr;
    std::unique_ptr<CGameScriptModule> gameModule;
    std::unique_ptr<CCameraScriptModule> cameraModule;
};

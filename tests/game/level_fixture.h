#pragma once
// A level state with the objects it reaches: an engine with an object list,
// a physics that records its run flag and level, optionally a renderer on the
// null graphics back-end (for the camera), the game object with a script
// engine, the player list, and seams a test sets by hand.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editor/level_editor.h"
#include "elements/bot.h"
#include "elements/enemy.h"
#include "elements/hull_resources.h"
#include "elements/segment_batch.h"
#include "elements/sensor.h"
#include "elements/spawner.h"
#include "engine/core/engine.h"
#include "engine/core/folders.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/ptr_array.h"
#include "engine/physics/physics_engine.h"
#include "engine/render/renderer.h"
#include "game/game.h"
#include "game/level_seams.h"
#include "game/particle_manager.h"
#include "game/player.h"
#include "game/player_list.h"
#include "game/playstate.h"
#include "game/shape_batch.h"
#include "platform/gfx/null/null_device.h"
#include "platform/os/clock.h"
#include "platform/store/offline/offline_store.h"
#include "script/game/script_engine.h"
#include "tests/support/online_fakes.h"
#include "tests/support/temp_dir.h"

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

// Follows the level files a state reads and writes.
class FakeLevelSeams : public LevelSeams {
public:
    int32_t ReadLevelFile(CLevelSnapshot& snapshot, const char* path, const char* levelName,
                          uint32_t keepGeometry) override {
        reads.push_back(std::string(path) + "|" + (levelName ? levelName : "") + "|" + std::to_string(keepGeometry));
        if (onRead)
            onRead(snapshot);
        return readResult;
    }
    uint32_t WriteLevelFile(CLevelSnapshot&, const char* path, uint32_t options) override {
        writes.push_back(std::string(path) + "|" + std::to_string(options));
        return 1;
    }

    int32_t readResult = kResultSuccess;
    std::function<void(CLevelSnapshot&)> onRead;
    std::vector<std::string> reads;
    std::vector<std::string> writes;
};

// The smallest states, elements and script objects that can be made.
class TestLevelstate : public CLevelstate {
public:
    TestLevelstate() : CLevelstate("Test") {}
    void UpdateState() override { ++updates; }
    void GetStateName(char* text, size_t size) override { std::snprintf(text, size, "%s", stateName); }
    void PresetsChanged() override { ++presetChanges; }
    int32_t updates = 0;
    int32_t presetChanges = 0;
};

class TestPlaystate : public CPlaystate {
public:
    void UpdateState() override {}
    void GetStateName(char* text, size_t size) override { std::snprintf(text, size, "Game"); }
};

class TestElement : public CEnemy {
public:
    // composite with no root makes a composite root; a root makes a part of it.
    TestElement(uint32_t id, uint32_t type, NX_CScriptEngine* engine = nullptr, std::string name = {},
                uint32_t composite = 0, CEnemy* root = nullptr)
        : CEnemy(engine, id, Vec3{}, std::move(name), nullptr, composite, root) {
        elementType = type;
    }
    std::string Execute(const std::string&, const NX_CPtrArray&) override { return "error"; }
    uint32_t DescribeProperty(int32_t, uint32_t, int32_t) override { return 0; }
    uint32_t SetProperty(int32_t, const void*, int32_t) override { return 1; }
    void RestoreCheckpoint() override { ++restores; }
    int32_t restores = 0;
};

class TestSpawner : public CEnSpawner {
public:
    explicit TestSpawner(uint32_t id) : CEnSpawner(nullptr, id, Vec3{}, {}) {}
    std::string Execute(const std::string&, const NX_CPtrArray&) override { return "error"; }
    uint32_t DescribeProperty(int32_t, uint32_t, int32_t) override { return 0; }
    uint32_t SetProperty(int32_t, const void*, int32_t) override { return 1; }
};

class TestBot : public CBot {
public:
    TestBot(NX_CScriptEngine* engine, std::string name) : CBot(engine, std::move(name)) {}
    std::string Execute(const std::string&, const NX_CPtrArray&) override { return "error"; }
};

class TestSensor : public CSensor {
public:
    explicit TestSensor(int32_t id, uint32_t type = kSensorLogAnd) : CSensor(nullptr, id, type, Vec3{}, {}) {}
    std::string Execute(const std::string&, const NX_CPtrArray&) override { return "error"; }
    void SaveOwnState() override { ++ownSaves; }
    void RestoreOwnState() override { ++ownRestores; }
    int32_t ownSaves = 0;
    int32_t ownRestores = 0;
};

class LevelTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetEngineFolders(temp.path(), temp.path());
        // Rotations read the cosine table, as after engine start-up.
        if (!g_CosTable)
            LoadTrigTables();
        engine = new CEngine(clock);
        g_Engine = engine;
        engine->objectList = new NX_CPtrArray(5000);
        engine->physics = &physics;
        game = new CGame(CGame::Shell{});
        // A shell owns nothing, so the fixture gives it the cache hulls share.
        game->hullResources = new CHullResources();
        game->scriptEngine = &scripts;
        game->particleManager = &particles;
        game->segmentBatch = &segmentBatch;
        game->shapeBatch = &shapes;
        players = new CPlayerList();
        SetLevelSeams(&seams);
    }

    void TearDown() override {
        state.reset();
        lockstep.reset();
        lockstepNet.reset();
        if (online) {
            if (g_NetInterface == online.get())
                g_NetInterface = nullptr;
            online.reset();
        }
        SetLevelSeams(nullptr);
        g_LevelEditor = nullptr;
        delete players;
        delete game->hullResources;
        delete game;
        StopRenderer();
        engine->physics = nullptr;
        delete engine->objectList;
        engine->objectList = nullptr;
        delete engine;
        g_Engine = nullptr;
    }

    // The renderer's camera is the level's camera.
    CCamera& StartRenderer() {
        GfxNullResetConfig();
        renderer = new CRenderer(*engine);
        engine->renderer = renderer;
        EXPECT_EQ(renderer->GetErrorCode(), 0u) << "the null graphics back-end needs KELTO_HEADLESS=1";
        return *renderer->GetCamera();
    }

    void StopRenderer() {
        if (!renderer)
            return;
        delete renderer;
        renderer = nullptr;
        engine->renderer = nullptr;
        GfxNullResetConfig();
    }

    TestLevelstate& MakeState() {
        state.reset();  // one level state at a time, as in the game
        state = std::make_unique<TestLevelstate>();
        return static_cast<TestLevelstate&>(*state);
    }

    TestPlaystate& MakePlaystate() {
        state.reset();
        state = std::make_unique<TestPlaystate>();
        return static_cast<TestPlaystate&>(*state);
    }

    // Stalls or frees this frame in the game's lockstep queue (one of the
    // fixture's own while the test made none).
    void SetFrameReady(bool ready) {
        if (!g_ActionSync) {
            lockstepNet = std::make_unique<CNetInterface>(nullptr, &clock, false);
            lockstep = std::make_unique<CActionSync>(*lockstepNet, lockstepGame, clock);
        }
        ActionSyncProbe::Stalled(*g_ActionSync) = ready ? 0 : 1;
    }

    // The shapes of one kind queued in the game's shape batch.
    std::vector<ShapeRecord> Shapes(uint32_t kind) const {
        std::vector<ShapeRecord> found;
        for (int32_t i = 0; i < shapes.GetCount(); ++i)
            if (shapes.GetRecord(i).kind == kind)
                found.push_back(shapes.GetRecord(i));
        return found;
    }
    // The effects the game's effects manager runs at a point.
    std::vector<EffectSlot> EffectsAt(float x, float y) const {
        std::vector<EffectSlot> found;
        for (const EffectSlot& slot : particles.slots)
            if (slot.inUse && slot.centre.x == x && slot.centre.y == y)
                found.push_back(slot);
        return found;
    }

    // The online object over the offline store, published from the first call.
    CNetInterface& Online() {
        if (!online) {
            online = std::make_unique<CNetInterface>(&offlineStore, &clock, false);
            g_NetInterface = online.get();
        }
        return *online;
    }
    // Puts the online object into a running lobby game with these members
    // (user id and name); the local user is member localIndex.
    LobbyInfo& RunLobbyGame(const std::vector<std::pair<uint64_t, const char*>>& members, int32_t localIndex) {
        NetInterfaceProbe::LobbyState(Online()) = kLobbyGameRunning;
        LobbyInfo& lobby = NetInterfaceProbe::Lobby(Online());
        lobby = LobbyInfo{};
        lobby.memberCount = int32_t(members.size());
        lobby.localIndex = localIndex;
        for (size_t i = 0; i < members.size(); ++i) {
            lobby.members[i].userId = members[i].first;
            std::snprintf(lobby.members[i].name, sizeof lobby.members[i].name, "%s", members[i].second);
        }
        return lobby;
    }
    // The achievements the online object unlocked since the last call, by
    // number; they are locked again.
    std::vector<int32_t> TakeAchievements() {
        std::vector<int32_t> unlocked;
        for (int32_t i = 0; i < kAchievementCount; ++i) {
            uint32_t& flag = NetInterfaceProbe::Achievements(Online())[i].unlocked;
            if (flag)
                unlocked.push_back(i);
            flag = 0;
        }
        return unlocked;
    }

    // Makes the state think the level editor is active.
    void PretendEditor() {
        static char editorStandIn;
        g_LevelEditor = reinterpret_cast<CLevelEditor*>(&editorStandIn);
    }

    TempDir temp;
    OsManualClock clock;
    CEngine* engine = nullptr;
    CRenderer* renderer = nullptr;
    LevelPhysics physics;
    CScriptEngine scripts;
    CParticleManager particles;
    CSegmentBatch segmentBatch;
    CShapeBatch shapes{0};
    CGame* game = nullptr;
    CPlayerList* players = nullptr;
    FakeLevelSeams seams;
    std::unique_ptr<CLevelstate> state;
    OfflineStoreWorld offlineWorld;
    OfflineStore offlineStore{offlineWorld, 1, "one"};
    std::unique_ptr<CNetInterface> online;
    FakeOnlineGame lockstepGame;
    std::unique_ptr<CNetInterface> lockstepNet;
    std::unique_ptr<CActionSync> lockstep;
};

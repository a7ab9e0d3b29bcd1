#pragma once
// A level state with the objects it reaches: the headless host (engine,
// recording physics, game object with a script engine, player list),
// optionally a renderer on the null graphics back-end (for the camera), and
// real level files for it to read.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "elements/bot.h"
#include "elements/enemy.h"
#include "elements/hull_resources.h"
#include "elements/segment_batch.h"
#include "elements/sensor.h"
#include "elements/spawner.h"
#include "engine/core/byte_writer.h"
#include "engine/core/container.h"
#include "engine/core/engine.h"
#include "engine/core/folders.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/ptr_array.h"
#include "engine/core/resource_container.h"
#include "engine/physics/physics_engine.h"
#include "engine/render/renderer.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "files/level_header.h"
#include "game/game.h"
#include "game/particle_manager.h"
#include "game/player.h"
#include "game/player_list.h"
#include "game/playstate.h"
#include "game/shape_batch.h"
#include "platform/gfx/null/null_device.h"
#include "platform/os/files.h"
#include "platform/os/clock.h"
#include "platform/store/offline/offline_store.h"
#include "script/game/script_engine.h"
#include "tests/support/edit_mode_stand_in.h"
#include "tests/support/online_fakes.h"
#include "tests/support/temp_dir.h"
#include "tools/headless/headless_host.h"

// A header the reader takes for a level ready to play.
inline LevelHeader PlayableLevelHeader() {
    LevelHeader header;
    header.version = kLevelFileVersion;
    header.checkPassed = 1;
    return header;
}

// A level file: the header (named name, when given) and the sections written after it.
inline std::vector<uint8_t> LevelFileBytes(const LevelHeader& header, const std::vector<uint8_t>& sections = {},
                                           const std::string& name = "") {
    ByteWriter file;
    WriteLevelHeader(name, file, header, name.empty() ? 0 : 1);
    std::vector<uint8_t> bytes = file.TakeBytes();
    bytes.insert(bytes.end(), sections.begin(), sections.end());
    return bytes;
}

// Writes a file, making its folder first.
inline void WriteTestFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(OsCreateDirectories(std::filesystem::path(path).parent_path().string()));
    ASSERT_TRUE(OsWriteFile(path, bytes.data(), bytes.size()));
}

// Container entries: names with '\\' between folders, and their bytes.
using ContainerEntries = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// Packs the entries into a container file at path; work is the packer's own folder.
inline void PackTestContainer(const std::string& work, const std::string& path, const ContainerEntries& entries) {
    const std::string content = work + "/content";
    for (const auto& [name, bytes] : entries) {
        std::string file = name;
        std::replace(file.begin(), file.end(), '\\', '/');
        WriteTestFile(content + "/" + file, bytes);
    }
    ASSERT_TRUE(OsCreateDirectories(work + "/pack"));
    CContainer packer(work + "/pack");
    for (const auto& entry : entries)
        ASSERT_EQ(packer.AddFile(content, entry.first.c_str()), 1) << entry.first;
    ASSERT_EQ(packer.WriteContainer(path), 1);
}

// The game's resource container at resources, holding the built-in sequence
// name packed from the entries; the game reads its data from it from now on.
inline void PackBuiltInSequence(const std::string& work, const std::string& name, const ContainerEntries& entries,
                                const std::string& resources) {
    const std::string sequence = work + "/" + name + ".rcf";
    PackTestContainer(work, sequence, entries);
    CResourceContainerWriter writer;
    ASSERT_TRUE(writer.AddFile("LevelCollections\\" + name + ".rcf", sequence));
    ASSERT_TRUE(writer.Write(resources));
    SetResourceContainerName(resources);
}

// The smallest states, elements and script objects that can be made.
class CLevelEditor;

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

class LevelTest : public ::testing::Test, protected HeadlessHost {
protected:
    void SetUp() override { ASSERT_TRUE(Start(temp.path())) << "another test's engine still runs"; }

    void TearDown() override {
        state.reset();
        if (madeSequence && game && game->currentCollection == madeSequence) {
            delete madeSequence;
            game->currentCollection = nullptr;
        }
        madeSequence = nullptr;
        lockstep.reset();
        lockstepNet.reset();
        if (online) {
            if (g_NetInterface == online.get())
                g_NetInterface = nullptr;
            online.reset();
        }
        StopGame();
        StopRenderer();
        Stop();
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

    // A real editor state on a level it cannot find: its load fails, as a
    // test wants when only the state matters (pause, open presets, library).
    // These three are defined in tests/game/level_fixture_editor.h, so that
    // only the tests that open an editor are built with the editor's header.
    CLevelEditor& MakeEditor(const char* level = "No Such Level");
    // A real editor on a level of the player's own sequence "Loaded", read
    // from its file; the test deletes the sequence at its end.
    CLevelEditor& OpenOwnLevelInEditor(const char* level);
    // A real editor on the bytes of a level file, as a level of the player's
    // own sequence "Loaded", which the fixture deletes at the end when it made it.
    CLevelEditor& OpenLevelBytesInEditor(const char* level, const std::vector<uint8_t>& bytes);

    TestPlaystate& MakePlaystate() {
        state.reset();
        state = std::make_unique<TestPlaystate>();
        return static_cast<TestPlaystate&>(*state);
    }

    // Reads the level file at path, as a level of the player's own sequences
    // is read by its full path.
    int32_t ReadLevelAt(CLevelstate& level, const std::string& path, uint32_t keepGeometry = 0) {
        const uint32_t user = game->userSequence;
        game->userSequence = 1;
        const int32_t result = level.LoadLevel(path.c_str(), "A", keepGeometry);
        game->userSequence = user;
        return result;
    }
    // An empty level ready to play, read from its file.
    int32_t LoadEmptyLevel(CLevelstate& level, uint32_t keepGeometry = 0) {
        const std::string path = temp / "levels/Empty.lvl";
        if (!OsFileExists(path))
            WriteTestFile(path, LevelFileBytes(PlayableLevelHeader(), {}, "Empty"));
        return ReadLevelAt(level, path, keepGeometry);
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
    // The achievements the game awarded since the last call, by number: the
    // online object's unlocked ones and those it holds for a store that has
    // not started; they are locked again.
    std::vector<int32_t> TakeAchievements() {
        std::vector<int32_t> unlocked;
        uint32_t& refused = NetInterfaceProbe::RefusedAchievements(Online());
        for (int32_t i = 0; i < kAchievementCount; ++i) {
            uint32_t& flag = NetInterfaceProbe::Achievements(Online())[i].unlocked;
            if (flag || ((refused >> i) & 1))
                unlocked.push_back(i);
            flag = 0;
        }
        refused = 0;
        return unlocked;
    }

    // Makes the state think the level editor is active.
    void PretendEditor() { g_EditMode = &editModeStandIn; }

    TempDir temp;
    EditModeStandIn editModeStandIn;
    CRenderer* renderer = nullptr;
    std::unique_ptr<CLevelstate> state;
    CLevelCollection* madeSequence = nullptr;  // the "Loaded" sequence OpenLevelBytesInEditor made
    OfflineStoreWorld offlineWorld;
    OfflineStore offlineStore{offlineWorld, 1, "one"};
    std::unique_ptr<CNetInterface> online;
    FakeOnlineGame lockstepGame;
    std::unique_ptr<CNetInterface> lockstepNet;
    std::unique_ptr<CActionSync> lockstep;
};

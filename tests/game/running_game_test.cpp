// The whole game object headless, as the program runs it with
// KELTO_HEADLESS=1: the engine's own devices (the renderer on the null
// graphics back-end, null sound, scripted input, the physics), the built data
// set and a level played from a sequence. Each row asks a question that a
// stand-in once answered of the running game; no test seam is installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "elements/level_geometry.h"
#include "engine/core/container.h"
#include "engine/core/resource_container.h"
#include "engine/render/font.h"
#include "files/folder_tree.h"
#include "files/game_colours.h"
#include "files/nearest_unit.h"
#include "files/level_collection.h"
#include "files/game_values.h"
#include "files/session_info.h"
#include "game/ability_dash.h"
#include "game/game.h"
#include "game/flash.h"
#include "game/kelto_unit.h"
#include "game/player.h"
#include "game/player_list.h"
#include "game/playstate.h"
#include "game/resource_manager.h"
#include "game/shape_batch.h"
#include "game/sound_manager.h"
#include "game/unit_ring.h"
#include "online/net_interface.h"
#include "online/net_task.h"
#include "platform/os/files.h"
#include "script/game/script_engine.h"
#include "script/game/script_renderer.h"
#include "engine/physics/physics_engine.h"
#include "online/action_sync.h"
#include "tests/game/game_fixture.h"
#include "tests/support/allocation_probe.h"
#include "tests/support/arena_players.h"

namespace {

// Passes of the main loop after which the first lesson's unit has spawned
// and is whole (it spawns at frame 20 and is whole at 66).
constexpr int32_t kUnitWholePasses = 90;
constexpr uint8_t kRightKey = 205, kDashKey = 29;  // the default bindings

class RunningGameTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        devices = DefaultEngineDevices();
        StartEngine(true);
        engine->SetContainerName(KELTO_DATA_SET);
    }

    // The game of a restart playing sequence/level, as KELTO_PLAY_LEVEL asks.
    CGame& Play(const std::string& level) {
        ScopedEnv play("KELTO_PLAY_LEVEL", level);
        return StartGame(false);
    }

    void Passes(int32_t count) {
        for (int32_t pass = 0; pass < count; ++pass) {
            game->Update();
            EngineFrame();
        }
    }

    CKeltoUnit* Unit() const {
        return g_Playstate && g_Playstate->units.GetCount() > 0 ? g_Playstate->units.Get<CKeltoUnit>(0) : nullptr;
    }

    std::string Run(const std::string& statement) { return game->scriptEngine->ExecuteStatement(statement); }

    ScopedEnv headless{"KELTO_HEADLESS", "1"};
};

TEST_F(RunningGameTest, ABuiltInLevelIsPlayedHeadlessWithItsSequenceAndTheLevelsAnswers) {
    CGame& g = Play("Basics/Lesson 1");
    ASSERT_NE(g_Playstate, nullptr) << "the level is played on the null renderer";
    ASSERT_NE(g.currentCollection, nullptr);
    EXPECT_EQ(g.currentCollection->fileName, "Basics");
    EXPECT_TRUE(g.builtInSequence);
    EXPECT_FALSE(IsModdingMode());
    Passes(kUnitWholePasses);
    CKeltoUnit* unit = Unit();
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(unit->state, kUnitAlive);
    float distance = -1.0f;
    EXPECT_EQ(FindNearestUnit(&unit->body->position, &distance, true), unit) << "the level's living unit";
    EXPECT_LT(distance, 1.0f);

    const Vec3 at = unit->body->position;
    struct Point {
        const char* name;
        float x, y;
        bool inside;
    };
    for (const Point& p : {Point{"the unit", at.x, at.y, true}, Point{"far outside", 1e6f, 1e6f, false},
                           Point{"far outside, negative", -1e6f, -1e6f, false}})
        EXPECT_EQ(IsPointInCurrentLevel(p.x, p.y), p.inside) << p.name;

    // The walls' outlines, queued in the world shape batch as bands.
    ASSERT_NE(g.shapeBatch, nullptr);
    int32_t outlinePieces = 0;
    for (int32_t i = 0; i < g.shapeBatch->GetCount(); ++i)
        outlinePieces += g.shapeBatch->GetRecord(i).kind == kShapeOrderedBand ? 1 : 0;
    EXPECT_GT(outlinePieces, 0) << "hull outlines in play";

    for (int32_t i = 0; i < kPlayerColorCount; ++i)
        EXPECT_EQ(FindPlayerColorIndex(g.playerColors[i]), i) << "player colour " << i;
    for (int32_t team = 0; team < 4; ++team)
        EXPECT_NE(GetTeamTexture(team), nullptr) << "team " << team;

    // Player colour 1 is the speed boost's: its marker stays while the boost runs.
    ASSERT_GT(g_Playstate->players.GetCount(), 0);
    const std::string player = g_Playstate->players.Get<CPlayer>(0)->scriptName;
    const Rgba& speed = g.playerColors[1];
    char colour[96];
    std::snprintf(colour, sizeof colour, "(%.9g, %.9g, %.9g)", double(speed.r), double(speed.g), double(speed.b));
    EXPECT_EQ(Run(player + ".addMarker" + colour), "ok");
    unit->speedBoostTimer = 100;
    EXPECT_EQ(Run(player + ".removeMarker" + colour), "error") << "the speed boost runs";
    EXPECT_EQ(Run(player + ".hasMarker" + colour), "true");
    unit->speedBoostTimer = 0;
    EXPECT_EQ(Run(player + ".removeMarker" + colour), "ok");
}

// The level asked again as the editor's test mode asks for it: the test-play
// flag and the invincibility word. Only both together keep the unit from the
// hit that kills it otherwise; a plain play never takes the word.
TEST_F(RunningGameTest, AnInvincibleTestPlaysUnitSurvivesTheHitThatKillsItWithout) {
    struct Case {
        const char* what;
        uint32_t testPlay, invincible;
        bool survives;
    };
    for (const Case& c : {Case{"test play, invincible", 1, 1, true}, Case{"test play", 1, 0, false},
                          Case{"a plain play with the word", 0, 1, false}}) {
        SCOPED_TRACE(c.what);
        CGame& g = Play("Basics/Lesson 1");
        ASSERT_NE(g_Playstate, nullptr);
        Passes(kUnitWholePasses);
        CStateRequest& request = g.stateRequest;
        request.nextState = kStatePlay;
        std::snprintf(request.levelName, sizeof request.levelName, "%s", "Lesson 1");
        request.testPlay = c.testPlay;
        request.testPlayOption = c.invincible;
        // The allocator may hand the new play state the old one's address: its
        // timer, started again, tells them apart.
        const int32_t playedBefore = g_Playstate->levelTimer;
        ASSERT_GT(playedBefore, 2);
        Passes(1);
        ASSERT_NE(g_Playstate, nullptr);
        ASSERT_LT(g_Playstate->levelTimer, 2) << "a new play state";
        EXPECT_EQ(g.invulnerable, c.survives ? 1u : 0u);
        // Past the spawn's protection, without a shell: one hit kills.
        CKeltoUnit* unit = nullptr;
        for (int32_t pass = 0; pass < 400 && !(unit && !unit->IsProtected() && !unit->IsShielded()); ++pass) {
            Passes(1);
            unit = Unit();
        }
        ASSERT_NE(unit, nullptr);
        ASSERT_EQ(unit->IsProtected(), 0u);
        unit->shellLevel = 0;
        EXPECT_EQ(unit->TakeHit(nullptr, 0), c.survives ? 0u : 1u);
        EXPECT_EQ(unit->dead, c.survives ? 0u : 1u);
        StopGame();
    }
}

TEST_F(RunningGameTest, TheUnitsRingHasAMeshForEachLevelAndCharge) {
    Play("Basics/Lesson 1");
    ASSERT_NE(g_Playstate, nullptr);
    Passes(kUnitWholePasses);
    CKeltoUnit* unit = Unit();
    ASSERT_NE(unit, nullptr);
    CUnitRing& ring = *unit->halo;
    std::set<const CRenderMesh*> seen;
    auto expectNew = [&seen](const CRenderMesh* mesh, const std::string& what) {
        EXPECT_NE(mesh, nullptr) << what;
        EXPECT_TRUE(seen.insert(mesh).second) << what << ": a mesh of its own";
    };
    for (int32_t level = 0; level <= 4; ++level) {
        unit->shellLevel = level;
        ring.Draw();
        expectNew(ring.levelRing->mesh, "level " + std::to_string(level));
    }
    const CRenderMesh* fourth = ring.levelRing->mesh;
    unit->shellLevel = 9;
    ring.Draw();
    EXPECT_EQ(ring.levelRing->mesh, fourth) << "any level above 3 shares one mesh";

    struct Charges {
        int32_t style, ready;
        const char* name;
    };
    for (const Charges& c : {Charges{kDashStyleCharge, 0, "dash, none ready"}, {kDashStyleCharge, 1, "dash, ready"},
                             {kDashStyleBlink, 0, "blink 0"}, {kDashStyleBlink, 1, "blink 1"},
                             {kDashStyleBlink, 2, "blink 2"}, {kDashStyleBlink, 3, "blink 3"}}) {
        unit->dashStyle = c.style;
        for (int32_t i = 0; i < kMaxDashCharges; ++i)
            unit->dashAbility->charges[i] = i < c.ready ? 1.0f : 0.5f;
        ring.Draw();
        expectNew(ring.chargeRing->mesh, c.name);
    }
    for (int32_t pips : {1, 3}) {
        unit->boostColorCount = pips;
        ring.Draw();
        EXPECT_EQ(ring.pips[0]->visible, 1) << pips;
        expectNew(ring.pips[0]->mesh, "pips of " + std::to_string(pips));
    }
}

TEST_F(RunningGameTest, TheUnitKeepsAFlashInTheLevelsListWhileItRunsAndDashes) {
    Play("Basics/Lesson 1");
    ASSERT_NE(g_Playstate, nullptr);
    Passes(kUnitWholePasses);
    CKeltoUnit* unit = Unit();
    ASSERT_NE(unit, nullptr);
    ASSERT_NE(g_Playstate->levelGeometry, nullptr);
    CFlashList* flashes = g_Playstate->levelGeometry->flashList;
    ASSERT_NE(flashes, nullptr);
    EXPECT_GT(flashes->GetCount(), 0) << "the unit adds a flash when the list is empty";
    for (int32_t i = 0; i < flashes->GetCount(); ++i)
        delete flashes->Get(i);
    flashes->flashes.RemoveAll();
    Passes(1);
    ASSERT_EQ(flashes->GetCount(), 1);
    const Vec3 flashAt = flashes->Get(0)->renderObject->position;
    EXPECT_LT(std::fabs(flashAt.x - unit->body->position.x) + std::fabs(flashAt.y - unit->body->position.y), 20.0f)
        << "the flash is left on the unit's body";

    // A dash to the right: the dash key with the unit steered.
    input.SetKey(kRightKey, true);
    Passes(4);
    input.SetKey(kDashKey, true);
    int32_t longestDash = 0, fewestFlashes = kFlashListCapacity;
    for (int32_t pass = 0; pass < 30; ++pass) {
        Passes(1);
        longestDash = std::max(longestDash, unit->dashAbility->dashFrame);
        fewestFlashes = std::min(fewestFlashes, flashes->GetCount());
    }
    input.ReleaseAllKeys();
    EXPECT_GT(longestDash, 0) << "the dash ran";
    EXPECT_GT(fewestFlashes, 0) << "the drones always have a flash to chase";
}

TEST_F(RunningGameTest, AProgressFlagSetByAScriptSurvivesARestartOfTheGame) {
    Play("Basics/Lesson 1");
    ASSERT_NE(g_Playstate, nullptr);
    EXPECT_EQ(Run("game.fuZe81pQrwoNcY4tvM3a(7)"), "false");
    EXPECT_EQ(Run("game.gW4nYe9kcTsu(7)"), "ok");
    StopGame();

    CGame& again = Play("Basics/Lesson 2");
    ASSERT_NE(g_Playstate, nullptr);
    EXPECT_EQ(again.progressSettings.scriptFlags[7], 1u) << "read back from \"progress.bin\"";
    EXPECT_EQ(Run("game.fuZe81pQrwoNcY4tvM3a(7)"), "true");
    EXPECT_EQ(Run("game.fuZe81pQrwoNcY4tvM3a(6)"), "false");
}

TEST_F(RunningGameTest, TheGameModulesCommandsReachThePlayStatesPlayersTeamsGuideAndEnding) {
    Play("Basics/Lesson 1");
    ASSERT_NE(g_Playstate, nullptr);
    CPlaystate& play = *g_Playstate;
    ASSERT_EQ(play.players.GetCount(), 1);
    const std::string player = "\"" + play.players.Get<CPlayer>(0)->scriptName + "\"";
    EXPECT_EQ(Run("game.getPlayerCount()"), "1");
    EXPECT_EQ(Run("game.getPlayer(0)"), player);
    EXPECT_EQ(Run("game.getLocalPlayer()"), player);
    EXPECT_EQ(Run("game.getTeamCount()"), std::to_string(play.teams.GetCount()));

    // The first lesson's guide plays beside the player: the command toggles it.
    const bool guide = play.botPlayer != nullptr;
    EXPECT_EQ(Run("game.hTq3vLzeNoma()"), "ok");
    EXPECT_EQ(play.botPlayer != nullptr, !guide);
    EXPECT_EQ(Run("game.hTq3vLzeNoma()"), "ok");
    EXPECT_EQ(play.botPlayer != nullptr, guide);

    EXPECT_EQ(Run("game.ended()"), "false");
    EXPECT_EQ(Run("game.win()"), "ok");
    EXPECT_EQ(Run("game.ended()"), "true");
    EXPECT_EQ(play.phase, kPhaseLevelOver);
}

TEST_F(RunningGameTest, ALevelOfTheUsersOwnSequenceIsPlayedInModdingMode) {
    // The user's sequence: the first built-in one unpacked into the modding folder.
    std::string packed;
    ASSERT_TRUE(ExtractResourceFile("LevelCollections\\Basics.rcf", &packed));
    {
        ASSERT_TRUE(OsCreateDirectories(home / "unpack"));
        CContainer container(home / "unpack");
        ASSERT_TRUE(OsCreateDirectories(ModdingFolder()));
        EXPECT_EQ(container.UnpackToFolder(packed, ModItemFolder("Mine")), 1);
    }
    DeleteExtractedFile(&packed);

    CGame& g = Play("Mine/Lesson 3");
    ASSERT_NE(g_Playstate, nullptr) << "the level is read from the modding folder";
    ASSERT_NE(g.currentCollection, nullptr);
    EXPECT_EQ(g.currentCollection->fileName, "Mine");
    EXPECT_EQ(g.levelIndex, 2);
    EXPECT_TRUE(IsModdingMode());
    EXPECT_FALSE(g.builtInSequence);
    EXPECT_EQ(Run("game.fuZe81pQrwoNcY4tvM3a(7)"), "error") << "no progress flags outside the built-in sequences";
}

}  // namespace

TEST_F(RunningGameTest, TheAchievementsFontSongContainerAndLobbyAreTheRunningGamesOwn) {
    // The first campaign's second lesson: a score of 10 there is an achievement.
    CGame& g = Play("Basics/Lesson 2");
    ASSERT_NE(g_Playstate, nullptr);
    Passes(kUnitWholePasses);
    ASSERT_NE(g_PlayerList, nullptr);
    CPlayerRecord& local = *g_PlayerList->localRecord;

    // Achievements: a score reaches the store once.
    local.AddScore(10);
    local.AddScore(10);
    EXPECT_EQ(store.CountCalls("SetAchievement Achv07"), 1u);

    // The font: the resource manager's measures names, so a long one is cut.
    EXPECT_STREQ(local.displayName, "Tester");
    const std::string longName(60, 'W');
    local.SetName(longName.c_str());
    const std::string shown = local.displayName;
    ASSERT_GT(shown.size(), 3u);
    EXPECT_EQ(shown.substr(shown.size() - 3), "...");
    EXPECT_LT(shown.size(), longName.size());
    EXPECT_LE(g_ResourceManager->font->MeasureText(shown.c_str(), 8.0f), kDisplayNameWidth);

    // The song: the sound manager's, which the lesson's music element chose.
    ASSERT_NE(g_SoundManager, nullptr);
    EXPECT_NE(g_SoundManager->GetCurrentSong(), 0) << "the lesson plays music";
    for (const int32_t song : {7, 3}) {
        g_SoundManager->PlayMusic(song, 0, 1, 0);
        for (int32_t pass = 0; pass < 30 && g_SoundManager->GetCurrentSong() != song; ++pass)
            Passes(1);
        ASSERT_EQ(g_SoundManager->GetCurrentSong(), song);
        EXPECT_EQ(IsFirstCampaignSongPlaying("Basics"), song == 7 ? 1 : 0) << song;
    }

    // The container reader: the game object's reads a packed sequence into
    // a part file of the runtime folder.
    ASSERT_NE(g.container, nullptr);
    std::string packed;
    ASSERT_TRUE(ExtractResourceFile("LevelCollections\\Basics.rcf", &packed));
    const std::string part = g.container->ReadContainer(packed, "Sequence.seq");
    EXPECT_EQ(part.rfind(GameRuntimeFolder(0), 0), 0u) << part;
    EXPECT_GT(OsFileSize(part), 0u);
    g.container->DeleteParts();
    DeleteExtractedFile(&packed);
    EXPECT_NE(OsGetPathKind(part), OsPathKind::File) << "parts go when asked";

    // The lobby: the online object's, over the offline store; the session
    // info copies its block.
    ASSERT_EQ(g.netInterface, g_NetInterface);
    EXPECT_EQ(g_NetInterface->GetLobbyState(), kLobbyNone);
    LobbyInfo settings{};
    std::snprintf(settings.lobbyName, sizeof settings.lobbyName, "room");
    settings.memberLimit = 4;
    g_NetInterface->StartNetTask(kNetTaskCreateLobby, &settings, sizeof settings);
    const LobbyInfo& lobby = *g_NetInterface->GetLobbyInfo();
    // Joined, then the members read in.
    for (int32_t pass = 0; pass < 120 && lobby.localIndex < 0; ++pass)
        Passes(1);
    ASSERT_EQ(g_NetInterface->GetLobbyState(), kLobbyJoined);
    ASSERT_GE(lobby.localIndex, 0);
    ASSERT_LT(lobby.localIndex, lobby.memberCount);
    EXPECT_EQ(lobby.members[lobby.localIndex].userId, 101u);
    EXPECT_EQ(LobbyText(lobby.members[lobby.localIndex].name), "Tester");
    StoreSessionInfo();
    uint64_t stored = 0;
    std::memcpy(&stored, GetSessionInfo()->bytes, sizeof stored);
    EXPECT_EQ(stored, lobby.lobbyId);
    EXPECT_NE(stored, 0u);
}

// The arena with four players, each with a team of his own and a unit at his
// start, every input through the lockstep queue as the sampler queues it:
// each unit circles tightly round its start, dashing on and off, so the
// swarms fly and trail flashes come and go. Once the lists have grown, the
// queue's step, the input and the play state's frame take no heap block.
// Left out: the physics step, whose level map grows a cell's lists the first
// time drones crowd it; shots, which fell units, and what such events make
// anew (a respawned unit and its swarm, drones that replace the lost).
TEST_F(RunningGameTest, ASteadyFrameOfAMultiplayerArenaTakesNoHeapBlock) {
    if (!AllocationProbe::Available())
        GTEST_SKIP() << "no allocation hook without the address sanitizer";
    constexpr int32_t kPlayers = 4;
    Play("Skirmish/Crossing");
    for (int32_t pass = 0; pass < 600 && !(g_Playstate && g_Playstate->phase == kPhaseRunning); ++pass)
        Passes(1);
    CPlaystate* play = g_Playstate;
    ASSERT_NE(play, nullptr);
    ASSERT_EQ(play->phase, kPhaseRunning);
    ASSERT_NE(g_ActionSync, nullptr);
    ASSERT_NE(g_PlayerList, nullptr);
    JoinArenaPlayers(*play, kPlayers);
    for (int32_t id = 0; id < kPlayers; ++id)
        if (!play->FindUnitByPlayer(id))
            play->SpawnUnit(id, 1, 0, 0, nullptr, 0);

    long blocks = 0;
    auto frame = [&](bool counted) {
        // What the game's loop clears before each frame.
        g_ShapeBatch->Reset();
        g_Game->scriptRenderer->ClearShown();
        std::optional<AllocationProbe> probe;
        if (counted)
            probe.emplace();
        g_ActionSync->Step();
        const uint32_t now = play->frameNumber;
        for (int32_t i = 0; i < play->units.GetCount(); ++i) {
            const uint32_t id = uint32_t(play->units.Get<CKeltoUnit>(i)->playerId);
            const float turn = float(now) * 0.15f + float(id) * 1.5f;
            const int32_t x = int32_t(1000.0f * std::cos(turn)), y = int32_t(1000.0f * std::sin(turn));
            g_ActionSync->QueueAction({kActionAxis, x > 0 ? kAxisHorizontalAbove : kAxisHorizontalBelow, x, id, 0, 0});
            g_ActionSync->QueueAction({kActionAxis, y > 0 ? kAxisVerticalAbove : kAxisVerticalBelow, y, id, 0, 0});
            if ((now + 5 * id) / (3 + id) % 4 == 0)
                g_ActionSync->QueueAction({kActionButton, kButtonDash, 0, id, 0, 0});
        }
        g_PlayerList->Update();
        play->RunFrame();
        if (probe)
            blocks += probe->Count();
        probe.reset();
        g_Engine->physics->Step();
    };
    for (int32_t i = 0; i < 600; ++i)
        frame(false);
    ASSERT_EQ(play->units.GetCount(), kPlayers) << "every unit plays";
    for (int32_t i = 0; i < 120; ++i)
        frame(true);
    EXPECT_EQ(play->units.GetCount(), kPlayers) << "no unit fell: no respawn in the frames counted";
    EXPECT_EQ(blocks, 0);
}

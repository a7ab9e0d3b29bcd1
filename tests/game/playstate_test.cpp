// The play state's set-up and frame: what runs, in which phase, and what a
// frame that does not run leaves alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <sstream>
#include <vector>

#include "engine/core/crc32.h"
#include "elements/body_segment.h"
#include "elements/bot.h"
#include "elements/chimera.h"
#include "elements/detector_sensors.h"
#include "elements/door.h"
#include "elements/element_ability.h"
#include "elements/level_geometry.h"
#include "elements/logic_gates.h"
#include "elements/timing_gates.h"
#include "engine/core/memory_manager.h"
#include "engine/core/random.h"
#include "engine/render/font.h"
#include "engine/render/text_label.h"
#include "engine/core/container.h"
#include "files/collection_files.h"
#include "files/level_collection.h"
#include "files/level_records.h"
#include "files/session_info.h"
#include "game/drone_group.h"
#include "game/flash.h"
#include "game/kelto_unit.h"
#include "game/level_snapshot.h"
#include "game/multiplier.h"
#include "game/net_wait.h"
#include "game/play_level_request.h"
#include "game/player_spawn_point.h"
#include "game/playstate.h"
#include "game/respawn_menu.h"
#include "game/power_up.h"
#include "game/projectile.h"
#include "game/state_hash.h"
#include "files/folder_tree.h"
#include "files/workshop_copy.h"
#include "menus/gui_manager.h"
#include "online/action_sync.h"
#include "online/leaderboard_records.h"
#include "online/net_task.h"
#include "platform/os/files.h"
#include "platform/store/offline/offline_store.h"
#include "online/lobby_info.h"
#include "online/net_interface.h"
#include "script/game/game_script_module.h"
#include "script/script_thread.h"
#include "script/script_var.h"
#include "tests/files/workshop_fixture.h"
#include "tests/game/screen_fixture.h"
#include "tests/support/file_bytes.h"
#include "tests/support/hash_log_diff.h"
#include "tests/support/online_fakes.h"
#include "tests/support/played_as_checked.h"
#include "tools/databuild/level_description.h"

namespace {

// An element that counts its updates and drawings.
class CountingElement : public TestElement {
public:
    // Both counts are public and start at 0, so a test can tell a frame that only draws from one
    // that also runs.
    explicit CountingElement(uint32_t id) : TestElement(id, 1) {}
    void UpdateClass() override { ++updates; }
    void DrawClass() override { ++draws; }
    int32_t updates = 0;
    int32_t draws = 0;
};

class CountingPowerUp : public CPowerUp {
public:
    // Unlike CountingElement, this replaces the whole Update and Draw, so nothing of the base
    // class's movement or expiry happens and the counts alone change.
    CountingPowerUp() : CPowerUp(nullptr) {}
    void Update() override { ++updates; }
    void Draw() override { ++draws; }
    int32_t updates = 0;
    int32_t draws = 0;
};

// Overwrites the start of the global session bytes, so LobbyInfo must be trivially copyable and no
// larger than that buffer. The session outlives a test, which is why the fixture blanks it before
// and after.
void WriteSession(const LobbyInfo& session) { std::memcpy(GetSessionInfo()->bytes, &session, sizeof session); }

class PlaystateTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // A blank session has no time or point limit, so a limit written by another test cannot
        // end this one's level.
        WriteSession(LobbyInfo{});
    }
    void TearDown() override {
        // The play state goes first, while the collection and the session it was using still
        // exist.
        state.reset();
        // A test may assign a new collection to the game and leave it to this line. A collection
        // owned elsewhere has to be taken off the pointer before, as LevelHashTest does, or it
        // would be deleted twice.
        delete game->currentCollection;
        game->currentCollection = nullptr;
        WriteSession(LobbyInfo{});
        ScreenTest::TearDown();
    }

    // A play state whose level is set up and waits for its first running frame.
    CPlaystate& MakeRunningSoon(int32_t levelPlayers = 1) {
        // Emptied first, so the old play state is destroyed before the constructor of the new one
        // runs. Handing over the new pointer alone would have both alive for a moment.
        state.reset();
        auto* play = new CPlaystate();
        state.reset(play);
        // Several rules differ between one player and more, for example what becomes of a lost
        // unit, so tests pass the count they need.
        play->levelHeader.maxPlayers = levelPlayers;
        play->levelGeometry = new CLevelGeometry(1);
        // Jumps past the loading: the first Frame seeds the generator and enters the running
        // phase, and the one after it is the first to advance the timer.
        play->phase = kPhaseStart;
        return *play;
    }
    // An unchecked cast, valid only while state holds a CPlaystate.
    CPlaystate& Play() { return static_cast<CPlaystate&>(*state); }
    // The state keeps the element. The reference is good until a running frame removes the
    // element, which happens once it is flagged dead.
    CountingElement& AddElement(uint32_t id) {
        auto* element = new CountingElement(id);
        state->AddElement(element, 0);
        return *element;
    }
    // One game frame of the state, with its lockstep step; a frame the test
    // holds stays held past the step, as a missing peer record holds it.
    void Frame() {
        // Read before the step, because Step would make the frame ready again and the hold set by
        // the test would be lost. It is put back after the step.
        const bool held = !IsLockstepFrameReady();
        online.frame = Play().frameNumber;
        sync->Step();
        if (held)
            SetFrameReady(false);
        state->RunFrame();
    }
};

// Three frames: the first seeds and leaves timer and frame number at 0, the next two bring both to
// 2.
TEST_F(PlaystateTest, TheFirstRunningFrameSeedsThenRunsAndTheNextAdvanceTheTimer) {
    CPlaystate& play = MakeRunningSoon();
    // A fixed seed takes the place of whatever the level would otherwise seed itself with.
    play.fixedSeed = 1;
    play.fixedSeedValue = 77;
    Frame();
    EXPECT_EQ(play.phase, kPhaseRunning);
    EXPECT_EQ(play.levelTimer, 0) << "the start frame only seeds and enters the running phase";
    EXPECT_EQ(play.frameNumber, 0u);
    Frame();
    Frame();
    EXPECT_EQ(play.levelTimer, 2);
    EXPECT_EQ(play.frameNumber, 2u);
    EXPECT_EQ(play.phaseFrames, 2);
}

// Drawing goes on while nothing runs. The two halves use the same objects: first two held frames
// that may only draw, then a running one that updates and removes.
TEST_F(PlaystateTest, AFrameThatDoesNotRunDrawsEverythingButUpdatesAndRemovesNothing) {
    CPlaystate& play = MakeRunningSoon();
    Frame();
    // Added after the first frame, so both counts still stand at 0 when the held frames begin.
    CountingElement& element = AddElement(1);
    CountingElement& dying = AddElement(2);
    dying.dead = 1;
    auto* powerUp = new CountingPowerUp();
    play.powerUps.Add(powerUp);
    CKeltoUnit& unit = AddUnit(0);
    unit.dead = 1;
    const int32_t timer = play.levelTimer;

    struct Case {
        const char* name;
        bool ready;
        bool paused;
    };
    // The two ways in which a frame does not run: the queue is not ready, or it is ready but the
    // level is paused. Each row is undone before the next, so the causes do not mix.
    for (const Case& c : {Case{"the lockstep queue waits", false, false}, Case{"paused", true, true}}) {
        SCOPED_TRACE(c.name);
        SetFrameReady(c.ready);
        if (c.paused)
            play.Pause();
        const int32_t drawsBefore = element.draws;
        Frame();
        // Checked against 0 and not against the row before: no held frame may have updated it so
        // far.
        EXPECT_EQ(element.updates, 0);
        EXPECT_EQ(powerUp->updates, 0);
        EXPECT_EQ(element.draws, drawsBefore + 1) << "drawn on every frame";
        EXPECT_EQ(play.levelTimer, timer);
        EXPECT_EQ(play.elements.GetCount(), 2) << "nothing removed";
        EXPECT_EQ(play.units.GetCount(), 1);
        if (c.paused)
            play.Resume();
    }
    // One draw for each of the two held frames. The running frame below has not happened yet.
    EXPECT_EQ(powerUp->draws, 2);

    // The same dead element and unit are now removed, which shows that the held frames had only
    // put the removal off.
    SetFrameReady(true);
    Frame();
    EXPECT_EQ(element.updates, 1);
    EXPECT_EQ(powerUp->updates, 1);
    EXPECT_EQ(play.levelTimer, timer + 1);
    EXPECT_EQ(play.elements.GetCount(), 1) << "a running frame removes the dead element";
    EXPECT_EQ(play.units.GetCount(), 0);
}

// The end of a running frame removes dead elements from the last to the first,
// each hole filled by the list's last entry.
TEST_F(PlaystateTest, DeadElementsLeaveTheListTheirHolesFilledByTheLast) {
    CPlaystate& play = MakeRunningSoon();
    Frame();
    std::vector<CountingElement*> made;
    for (uint32_t id = 1; id <= 5; ++id)
        made.push_back(&AddElement(id));
    // Ids 2 and 5, at indices 1 and 4. Going backwards, index 4 is the last entry and simply drops
    // off; the hole at index 1 is then filled by the new last entry, id 4, so 1 2 3 4 5 becomes 1
    // 4 3.
    made[1]->dead = 1;
    made[4]->dead = 1;
    Frame();
    std::vector<uint32_t> ids;
    for (int32_t i = 0; i < play.elements.GetCount(); ++i)
        ids.push_back(play.elements.Get<CEnemy>(i)->elementId);
    // The order is compared and not just the members, because later frames walk the list in this
    // order.
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 4, 3}));
}

TEST_F(PlaystateTest, AnEndedShotShowsItsHitWhenARunningFrameRemovesIt) {
    CPlaystate& play = MakeRunningSoon();
    Frame();
    const float red[4] = {1, 0, 0, 1};
    // Two shots that differ in what matters: this one has 500 frames of life left, the other is
    // set to 0 below and is due for removal.
    auto* flying = new CProjectile(nullptr, red, 4.0f, Vec3{-300, 0, 0}, Vec3{}, 0.0f, 500, "", 0);
    auto* ended = new CProjectile(nullptr, red, 4.0f, Vec3{300, 50, 0}, Vec3{}, 0.0f, 500, "", 0);
    ended->life = 0;
    ASSERT_EQ(play.AddProjectile(flying, 0), 1u);
    ASSERT_EQ(play.AddProjectile(ended, 0), 1u);
    auto hitsAtTheEnd = [&] { return int32_t(EffectsAt(300.0f, 50.0f).size()); };
    // A held frame must keep the ended shot and must not show its burst either, or the burst would
    // appear before the shot is gone.
    SetFrameReady(false);
    Frame();
    EXPECT_EQ(play.projectiles.GetCount(), 2);
    EXPECT_EQ(hitsAtTheEnd(), 0);
    SetFrameReady(true);
    Frame();
    ASSERT_EQ(play.projectiles.GetCount(), 1);
    EXPECT_EQ(play.projectiles.Get<CProjectile>(0), flying);
    EXPECT_EQ(hitsAtTheEnd(), 1) << "its burst where it ended";
}

// At most one dead unit leaves on a frame. With two dead, the count goes 3, 2, 1, and a further
// frame leaves the living one alone.
TEST_F(PlaystateTest, TwoUnitsDyingInOneFrameAreRemovedOnTwoFrames) {
    CPlaystate& play = MakeRunningSoon(2);
    Frame();
    AddUnit(0, {0, 0, 0}).dead = 1;
    AddUnit(1, {100, 0, 0}).dead = 1;
    AddUnit(2, {200, 0, 0});
    Frame();
    ASSERT_EQ(play.units.GetCount(), 2);
    Frame();
    ASSERT_EQ(play.units.GetCount(), 1);
    // Looks at who is left, since a count of 1 would also fit a wrong removal.
    EXPECT_EQ(play.units.Get<CKeltoUnit>(0)->playerId, 2);
    Frame();
    EXPECT_EQ(play.units.GetCount(), 1);
}

TEST_F(PlaystateTest, TheLevelTimerStopsAtItsCapWhileFramesSinceTheCheckpointGoOn) {
    CPlaystate& play = MakeRunningSoon();
    Frame();
    // One below the cap: the first frame reaches it and the second has to stay there, while the
    // other counter goes from 10 to 12 over the same two frames.
    play.levelTimer = kLevelTimerCap - 1;
    play.framesSinceCheckpoint = 10;
    Frame();
    Frame();
    EXPECT_EQ(play.levelTimer, kLevelTimerCap);
    EXPECT_EQ(play.framesSinceCheckpoint, 12);
    // This switch holds the frames since the checkpoint, which the cap of the level timer does
    // not.
    play.hud.timerStopped = 1;
    Frame();
    EXPECT_EQ(play.framesSinceCheckpoint, 12);
}

TEST_F(PlaystateTest, MultipliersDecayOnlyWhileElementsAreActiveAndNeverBelowOne) {
    CPlaystate& play = MakeRunningSoon();
    Frame();
    auto* player = new CPlayer(0, "player1");
    play.players.Add(player);
    // Just above 2, so that a single decay step drops below it: the whole multiplier falls from 2
    // to 1 and the loss is counted once.
    player->factor = 2.01f;
    player->multiplier = 2;
    Frame();
    // An exact comparison is right here, because without activity the value must not be touched at
    // all.
    EXPECT_EQ(player->factor, 2.01f) << "no element reports activity";
    CountingElement& element = AddElement(1);
    element.activity[0] = 1;
    Frame();
    EXPECT_LT(player->factor, 2.01f);
    EXPECT_EQ(player->multiplier, 1);
    EXPECT_EQ(players->localRecord->counters[kMultiplierLostCounter], 1);
    // Long enough for the factor to reach its floor. The exact 1.0 afterwards shows that it stops
    // there and does not decay past it.
    for (int32_t i = 0; i < 100; ++i)
        Frame();
    EXPECT_EQ(player->factor, 1.0f);
}

// The notice belongs to the moment when 3600 frames, one minute at 60 a second, are left. At 61
// seconds that is timer 3660 - 3600 = 60, at 120 seconds 7200 - 3600 = 3600; at 60 seconds it
// would be timer 0, where none is shown.
TEST_F(PlaystateTest, OneMinuteLeftShowsWithASixtyOneSecondLimitAndNotWithSixty) {
    struct Case {
        int32_t limitSeconds;
        int32_t lines;
        int32_t atTimer;
    };
    for (const Case& c : {Case{60, 0, -1}, Case{61, 1, 60}, Case{120, 1, 3600}}) {
        SCOPED_TRACE(c.limitSeconds);
        CPlaystate& play = MakeRunningSoon(2);
        game->multiplayer = 1;
        // The notices go to the chat lines of this interface, which is why it is set for the row
        // and cleared again at its end.
        g_NetInterface = &net;
        net.ClearChatLines();
        LobbyInfo session{};
        session.timeLimit = c.limitSeconds;
        WriteSession(session);
        int32_t lines = 0;
        int32_t shownAt = -1;
        // Walks every timer value up to and including the limit, so a notice that came twice or on
        // the wrong frame is caught. CheckLimits is called directly; no frame runs.
        for (int32_t timer = 0; timer <= c.limitSeconds * 60; ++timer) {
            play.levelTimer = timer;
            const int32_t before = net.GetChatLines()->GetCount();
            play.CheckLimits();
            if (net.GetChatLines()->GetCount() > before) {
                lines++;
                shownAt = timer;
            }
        }
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(shownAt, c.atTimer);
        EXPECT_NE(play.phase, kPhaseLevelOver) << "the limit ends the level only once it is exceeded";
        // The first value beyond the limit. At the limit itself the level still goes on.
        play.levelTimer = c.limitSeconds * 60 + 1;
        play.CheckLimits();
        EXPECT_EQ(play.phase, kPhaseLevelOver);
        net.ClearChatLines();
        g_NetInterface = nullptr;
        game->multiplayer = 0;
    }
}

TEST_F(PlaystateTest, TheDeadPhaseWaits45FramesThenFollowsTheFirstPlayersDeathRule) {
    struct Case {
        const char* name;
        uint32_t rule;
        // The level's dash rule: 0 leaves the style to the player, 1 allows only the charge and 2
        // only the blink.
        int32_t dashRule;
        int32_t phase;          // after the 45th frame
        int32_t units;          // spawned at once
        int32_t pendingStyle;   // of the local player's pending record; -1 none
    };
    const Case cases[] = {
        {"load checkpoint", kDeathLoadCheckpoint, 0, kPhaseRunning, 0, -1},
        {"respawn, the player chooses", kDeathRespawn, 0, kPhaseRunning, 0, 2},
        {"respawn, charge only", kDeathRespawn, 1, kPhaseRunning, 1, -1},
        {"respawn, blink only", kDeathRespawn, 2, kPhaseRunning, 1, -1},
        {"end level", kDeathEndLevel, 0, kPhaseLevelOver, 0, -1},
        {"none", kDeathOff, 0, kPhaseDead, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPlaystate& play = MakeRunningSoon();
        play.levelHeader.dashRule = c.dashRule;
        auto* player = new CPlayer(0, "player1");
        player->rules.deathHandling = c.rule;
        play.players.Add(player);
        // A point of team 0 is open to every team, so the player can use it without having one.
        play.AddSpawnPoint(new CPlayerSpawnPoint(Vec3{30, 40, 0}, 0, ""));
        Frame();
        // The frame that enters the running phase has saved a checkpoint, so the rule that loads
        // one finds it.
        ASSERT_EQ(play.checkpointCount, 1) << "the level start's checkpoint";
        play.SetPhase(kPhaseDead);
        // The rule must not act early: 44 frames leave the phase as it is, and the one after them
        // carries out the rule.
        for (int32_t i = 0; i < 44; ++i)
            Frame();
        EXPECT_EQ(play.phase, kPhaseDead) << "not before the 45th frame";
        Frame();
        EXPECT_EQ(play.phase, c.phase);
        EXPECT_EQ(play.units.GetCount(), c.units);
        if (c.units == 1) {
            // The fixed rules are one above the style they force: rule 1 gives style 0, the
            // charge, and rule 2 gives style 1, the blink.
            EXPECT_EQ(play.units.Get<CKeltoUnit>(0)->dashStyle, c.dashRule - 1);
        }
        EXPECT_EQ(play.pendingSpawns[0].pending, c.pendingStyle >= 0 ? 1 : 0);
        if (c.pendingStyle >= 0) {
            EXPECT_EQ(play.pendingSpawns[0].dashStyle, c.pendingStyle);
            // Due at the next respawn step, with no 90 frames on top: the dead phase has already
            // made the player wait.
            EXPECT_EQ(play.pendingSpawns[0].countdown, 1);
        }
        state.reset();
    }
}

TEST_F(PlaystateTest, TheLevelOverPhaseLeavesAfter70FramesOnceNoUnitIsDyingAndNothingUploads) {
    // Leaving the level is a request for another state, so it can be seen without the state change
    // being carried out.
    auto left = [&] { return game->stateRequest.nextState != kStateNone; };
    // The upload text of this frame, if any.
    auto uploadText = [&]() -> std::vector<PrintRecord> {
        // Printed hands over the records collected so far, so a call covers what was printed since
        // the one before.
        std::vector<PrintRecord> found;
        for (const PrintRecord& record : Printed())
            if (record.text == "Uploading Highscore...")
                found.push_back(record);
        return found;
    };
    {
        SCOPED_TRACE("a unit dies as the level ends");
        CPlaystate& play = MakeRunningSoon();
        Frame();
        CKeltoUnit& unit = AddUnit(0);  // the level's end withdraws it
        play.SetPhase(kPhaseLevelOver);
        // Cleared after the phase is set, so left() reports only a request made by the frames that
        // follow.
        game->stateRequest.nextState = kStateNone;
        // Stops two frames short of 70. The unit starts dying at that point, so its animation
        // reaches past the moment at which the level could otherwise leave.
        for (int32_t i = 0; i < 68; ++i)
            Frame();
        unit.Withdraw();
        ASSERT_EQ(unit.state, kUnitDying);
        Frame();
        Frame();
        EXPECT_EQ(play.phaseFrames, 70);
        int32_t dyingFrames = 0;
        // The bound of 600 turns a unit that never finishes dying into a failure instead of an
        // endless loop.
        while (!left() && dyingFrames < 600) {
            bool dying = false;
            for (int32_t i = 0; i < play.units.GetCount(); ++i)
                dying = dying || play.units.Get<CKeltoUnit>(i)->state == kUnitDying;
            // Each further frame in the level must be explained by a dying unit. If none is left
            // and the level still has not been left, something else is holding it.
            ASSERT_TRUE(dying) << "nothing else holds the level";
            Frame();
            ++dyingFrames;
        }
        EXPECT_TRUE(left());
        EXPECT_GT(dyingFrames, 0) << "not while a unit plays its dying animation";
        state.reset();
    }
    {
        SCOPED_TRACE("the score uploads");
        CPlaystate& play = MakeRunningSoon();
        Frame();
        play.SetPhase(kPhaseLevelOver);
        game->stateRequest.nextState = kStateNone;
        play.uploadTask = 5;  // no online object answers it
        // One frame short of 70. The longer wait below then shows that the running upload goes on
        // holding the level.
        for (int32_t i = 0; i < 69; ++i)
            Frame();
        EXPECT_FALSE(left()) << "not before 70 frames";
        // Runs up to frame 418 so that the next two frames are 419, still without the text, and
        // 420, the first with it.
        while (play.phaseFrames < 418)
            Frame();
        // Called to empty the list of printed records. Without it the checks would also see the
        // frames before.
        Printed();
        Frame();
        EXPECT_TRUE(uploadText().empty()) << "no text before frame 420";
        EXPECT_FALSE(left()) << "not while the score uploads";
        Frame();
        std::vector<PrintRecord> printed = uploadText();
        ASSERT_EQ(printed.size(), 1u);
        // The alpha is the frames since 420 over 30, which is 0 on the first frame that prints the
        // text.
        EXPECT_EQ(printed[0].colour[3], 0.0f);
        {
            // Where it stands on the screen: right-aligned, 12.5 in from the
            // lower right corner and 25 up.
            StartRenderer();
            CFont font;
            // A separate script renderer lays out the recorded text for real, so the check covers
            // where the label ends up and not only the numbers passed to the print call.
            NX_CScriptRenderer shown(&scripts, "shown", &font, 0.0f);
            const PrintRecord& r = printed[0];
            shown.PrintText(r.text.c_str(), r.alignment, r.position, r.anchor, r.size.y, 1, 1, 1, 1);
            shown.Update();
            ASSERT_EQ(shown.GetLabelCount(), 1);
            const CTextLabel& label = *shown.GetLabelAt(0);
            // The screen is 1000 units high at any resolution, so half its width is 500 times
            // width over height: about 888.9 at 1920 by 1080.
            const float halfWidth = float(renderer->screenWidth) * 500.0f / float(renderer->screenHeight);
            EXPECT_FLOAT_EQ(label.object->position.x, halfWidth - 12.5f);
            EXPECT_FLOAT_EQ(label.object->position.y, -500.0f + 25.0f);
            EXPECT_EQ(label.alignment, int32_t(kAlignRight)) << "it ends where it stands";
            // The labels are cleared while the renderer is still running, then it is stopped.
            shown.Clear();
            StopRenderer();
        }
        // Fades in over 30 frames.
        for (const auto& [frame, alpha] : {std::pair{435, 0.5f}, std::pair{465, 1.0f}}) {
            // Stops one frame early, so that after emptying the list exactly one frame prints. At
            // 435 the alpha is 15 / 30 = 0.5; at 465 it would be 1.5 and is held at 1.
            while (play.phaseFrames < frame - 1)
                Frame();
            Printed();
            Frame();
            printed = uploadText();
            ASSERT_EQ(printed.size(), 1u);
            EXPECT_FLOAT_EQ(printed[0].colour[3], alpha) << frame;
        }
        // With the task gone nothing holds the level, and it leaves on the next frame.
        play.uploadTask = 0;
        Frame();
        EXPECT_TRUE(left());
        state.reset();
    }
}

// WaitForPeers is called directly with stall counts written by hand, so no frames have to be
// missed for real.
TEST_F(PlaystateTest, APeerIsWaitedForFromItsSixtiethMissedFrameAndALostLobbyEndsTheLevel) {
    // Index 0 is the local user, and the other two line up with the player ids 1 and 2 below.
    constexpr uint64_t kPeers[] = {501, 502, 503};
    game->stateRequest.nextState = kStateNone;
    game->multiplayer = 1;
    g_NetInterface = &net;
    NetInterfaceProbe::EnterGame(net, {kPeers[0], kPeers[1], kPeers[2]});
    for (uint32_t id : {1u, 2u}) {
        auto* record = new CPlayerRecord();
        record->playerId = id;
        // The online id is what links a stalled lobby member to its record, and so to the name in
        // the waiting line.
        record->onlineUserId = kPeers[id];
        record->SetName(id == 1 ? "Ada" : "Bo");
        players->others.Add(record);
    }
    CPlaystate& play = MakeRunningSoon(3);
    struct Case {
        int32_t stalls[2];
        std::vector<std::string> lines;
    };
    // 59 missed frames show nothing and 60 show the line. The last row has both peers late and
    // gives one line for each.
    const Case cases[] = {
        {{59, 0}, {}},
        {{60, 0}, {"Waiting for Ada..."}},
        {{60, 200}, {"Waiting for Ada...", "Waiting for Bo..."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stalls[0]);
        for (int32_t i = 0; i < 2; ++i)
            NetInterfaceProbe::Lobby(net).members[i + 1].stallCount = c.stalls[i];
        // Emptied for each row, since lines queued by the row before would add to the count.
        screen->Clear();
        play.WaitForPeers();
        ASSERT_EQ(screen->GetQueuedCount(), int32_t(c.lines.size()));
        for (size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(screen->GetQueuedAt(int32_t(i))->text, c.lines[i]);
            // The lines are stacked 30 units apart: the first at -25, the second at -55.
            EXPECT_EQ(screen->GetQueuedAt(int32_t(i))->position.y, -25.0f - 30.0f * float(i));
        }
    }
    EXPECT_EQ(game->stateRequest.nextState, kStateNone);
    // Dropping from the running game back to a joined lobby is how the loss is staged. The same
    // call that only showed lines before must now leave the level.
    NetInterfaceProbe::LobbyState(net) = kLobbyJoined;
    play.WaitForPeers();
    EXPECT_EQ(players->localRecord->playWords[kPlayWordOutcome], kOutcomeConnectionLost);
    EXPECT_NE(game->stateRequest.nextState, kStateNone) << "the level is left";
    // The play state is destroyed while the interface it was using is still set.
    state.reset();
    g_NetInterface = nullptr;
    game->multiplayer = 0;
}

TEST_F(PlaystateTest, TimedAchievementsUnlockInTheirCampaignLevelsOnceTheTimerReachesThem) {
    struct Case {
        int32_t collection, levelA, levelB;
        // The frame adds one before the check: 2399 becomes 2400, which is 40 seconds at 60 a
        // second, while 2398 is still one short. In the same way 17999 becomes 18000, five
        // minutes.
        int32_t timer;  // before the frame
        std::vector<int32_t> unlocked;
    };
    // The rows vary one thing at a time: the timer, the level, the campaign. The same time in
    // another level, or outside the campaigns, must unlock nothing.
    const Case cases[] = {
        {kCampaignFirst, 0, 5, 2398, {}},
        {kCampaignFirst, 0, 5, 2399, {6}},
        {kCampaignFirst, 1, 5, 2399, {}},
        {kCampaignSecond, 5, 0, 17999, {13}},
        {kCampaignSecond, 5, 2, 17999, {21}},
        {kCampaignSecond, 5, 3, 30000, {24}},
        {kCampaignSecond, 5, 1, 30000, {}},
        {kCampaignNone, 0, 0, 30000, {}},
    };
    for (const Case& c : cases) {
        // Packs three numbers into one label for a failure; the last two digits are the two level
        // numbers.
        SCOPED_TRACE(c.collection * 100 + c.levelA * 10 + c.levelB);
        CPlaystate& play = MakeRunningSoon();
        Frame();
        play.builtInCollection = c.collection;
        play.campaignLevelA = c.levelA;
        play.campaignLevelB = c.levelB;
        play.levelTimer = c.timer;
        // Throws away anything unlocked by the starting frame, so only the frame under test is
        // compared.
        TakeAchievements();
        Frame();
        EXPECT_EQ(TakeAchievements(), c.unlocked);
        state.reset();
    }
}

// Both requests are made at once, so the result shows their order as well: the restart goes first,
// then the checkpoint is saved in the restarted level.
TEST_F(PlaystateTest, RestartAndCheckpointRequestsRunAtTheNextFrameRestartFirstAndNeverInMultiplayer) {
    for (const bool multiplayer : {false, true}) {
        SCOPED_TRACE(multiplayer ? "multiplayer" : "single player");
        CPlaystate& play = MakeRunningSoon();
        Frame();
        ASSERT_EQ(play.checkpointCount, 1);
        for (int32_t i = 0; i < 10; ++i)
            Frame();
        // Switched on only after the start, so both passes begin with the checkpoint that the
        // start of a one-player level saves.
        game->multiplayer = multiplayer ? 1 : 0;
        play.restartRequested = 1;
        play.checkpointRequested = 1;
        play.checkpointPosition = Vec3{70, 80, 0};
        Frame();
        if (multiplayer) {
            // A multiplayer level leaves the flags as they are; it neither carries the requests
            // out nor drops them.
            EXPECT_EQ(play.restartRequested, 1u) << "stays pending";
            EXPECT_EQ(play.checkpointRequested, 1u);
            EXPECT_EQ(play.checkpointCount, 1);
        } else {
            EXPECT_EQ(play.restartRequested, 0u);
            EXPECT_EQ(play.checkpointRequested, 0u);
            // The checkpoint of the start plus the one requested. The restart in between did not
            // throw the first one away.
            EXPECT_EQ(play.checkpointCount, 2);
            EXPECT_EQ(play.restartCount, 0) << "the restart went to the level start, before the new checkpoint";
            // The position comes from the request and not from where a unit stands; there is no
            // unit in this level.
            EXPECT_EQ(play.savedCheckpointPosition.x, 70.0f);
        }
        game->multiplayer = 0;
        state.reset();
    }
}

// CheckLimits is called directly with the phase set to running, so nothing but the limit can end
// the level.
TEST_F(PlaystateTest, APointsLimitEndsAMultiplayerLevelOnceATeamReachesIt) {
    struct Case {
        const char* name;
        int32_t pointLimit;
        int32_t teamScore;  // -1: no team
        uint32_t modding;
        bool ends;
    };
    const Case cases[] = {
        {"below the limit", 10, 9, 0, false},
        {"at the limit", 10, 10, 0, true},
        {"no limit", 0, 500, 0, false},
        {"no teams", 10, -1, 0, false},
        {"modding mode has no limits", 10, 10, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPlaystate& play = MakeRunningSoon(2);
        game->multiplayer = 1;
        // Modding mode is recognised by this field of the game, which is shared and therefore put
        // back to 0 at the end of the row.
        game->userSequence = c.modding;
        LobbyInfo session{};
        session.pointLimit = c.pointLimit;
        WriteSession(session);
        // Teams exist only where the row asks for one. Without any, the best team score is -1 and
        // cannot reach a limit of 10.
        if (c.teamScore >= 0)
            play.CreateTeams()->scoreBonus = c.teamScore;
        play.phase = kPhaseRunning;
        // The outcome lives in the local player's record, which outlasts the play state, so the
        // row before could leave its value here.
        players->localRecord->playWords[kPlayWordOutcome] = kOutcomeNone;
        play.CheckLimits();
        EXPECT_EQ(play.phase == kPhaseLevelOver, c.ends);
        EXPECT_EQ(players->localRecord->playWords[kPlayWordOutcome], c.ends ? kOutcomePointsLimit : kOutcomeNone);
        game->multiplayer = 0;
        game->userSequence = 0;
        state.reset();
    }
}

// Two machines of one lobby whose wall clocks and generator histories before
// the level differ. Each sees the other's check values in its frames, as the
// records bring them; its own draw of 50 is held at 0 on every frame, so a
// peer that ever found itself in the minority would leave at once.
TEST_F(PlaystateTest, PeersWithDifferentClocksReachTheirFirstSyncCheckAlikeAndNeverLeave) {
    struct Peer {
        // Everything in this struct differs between the two machines; what the level is built from
        // further down is the same for both.
        uint32_t playerId;
        int64_t clockMs;
        uint32_t historySeed;
        int32_t historyDraws;
    };
    struct Run {
        // Keyed by the frame of the run, so one peer's values can be played to the other on the
        // same frames.
        std::map<int32_t, uint32_t> checks;  // frame of the run -> the peer's whole check value
        int32_t firstCheckFrame = -1;
        uint32_t outcome = kOutcomeNone;
    };
    const Peer peers[2] = {{0, 1000, 5, 0}, {1, 987654, 91, 7}};
    constexpr int32_t kFrames = 40;

    // One peer's run, with the other peer's values of a run before (if any).
    auto play = [&](const Peer& peer, const std::map<int32_t, uint32_t>* otherChecks, uint32_t otherId) {
        // A run has three steps: put the machine into its own past, build the shared level, then
        // play its frames with the other side's values fed in.
        Run run;
        // The clock counts in nanoseconds, so a millisecond is a million.
        clock.Set(peer.clockMs * 1000000);
        // Leaves the generator where an earlier game would have left it. If any of that reached
        // the level, the check values of the two peers would part.
        SeedRand(peer.historySeed);
        for (int32_t i = 0; i < peer.historyDraws; ++i)
            Rand();
        players->localRecord->playerId = peer.playerId;
        players->localRecord->playWords[kPlayWordOutcome] = kOutcomeNone;
        CPlaystate& level = MakeRunningSoon(2);
        game->multiplayer = 1;
        level.syncCheck = new CCrc32;
        LobbyInfo session{};
        // The same lobby id and the same units for each run: this is what the two machines have in
        // common.
        session.lobbyId = 0x1234567890ull;
        WriteSession(session);
        AddUnit(0, {10, 20, 0});
        AddUnit(1, {-40, 5, 0});
        // NextSyncCheckPart keeps the rest of a value here between frames, as a check is too long
        // for one part. It must therefore live as long as the run.
        uint32_t otherHeld = 0;
        for (int32_t frame = 0; frame < kFrames; ++frame) {
            // The queue takes no input on the game's frame 0.
            online.frame = level.frameNumber + 1;
            sync->Step();
            // The other peer sends its check in parts, as CheckSync does.
            if (otherChecks)
                if (auto found = otherChecks->find(frame); found != otherChecks->end())
                    sync->QueueAction(CQueuedAction{
                        kActionParameter, NextSyncCheckPart(level.frameNumber, found->second, otherHeld), 0, otherId, 0, 0});
            *level.syncCheck = CCrc32();
            // Set before each frame, because a draw moves the state on and the next one might not
            // be 0.
            level.desyncDrawState = 0;  // its next draw of 50 is 0
            state->RunFrame();
            // The check was put back to its start value just before the frame, so any other value
            // means that the frame computed one.
            if (level.syncCheck->GetValue() != CCrc32::kStartValue) {
                run.checks[frame] = level.syncCheck->GetValue();
                if (run.firstCheckFrame < 0)
                    run.firstCheckFrame = frame;
            }
        }
        // Read before the play state is destroyed, together with everything else that the run
        // hands back.
        run.outcome = players->localRecord->playWords[kPlayWordOutcome];
        game->multiplayer = 0;
        state.reset();
        // The record is shared by all runs and tests, so the local player gets id 0 back.
        players->localRecord->playerId = 0;
        return run;
    };

    // The runs build on one another: the first hears nobody, the second hears the first, and the
    // third hears the second. Only the later two can find themselves in disagreement.
    const Run alone = play(peers[0], nullptr, 0);
    const Run second = play(peers[1], &alone.checks, peers[0].playerId);
    const Run first = play(peers[0], &second.checks, peers[1].playerId);
    EXPECT_EQ(alone.firstCheckFrame, 1) << "no check on the frame that seeds the level";
    EXPECT_EQ(second.firstCheckFrame, alone.firstCheckFrame);
    ASSERT_FALSE(alone.checks.empty());
    EXPECT_EQ(second.checks.begin()->second, alone.checks.begin()->second) << "the first check is alike";
    // The whole map is compared: the same frames with the same values over all forty, beyond the
    // first check alone.
    EXPECT_EQ(second.checks, alone.checks);
    EXPECT_EQ(first.checks, alone.checks) << "the other's values change nothing while they agree";
    EXPECT_EQ(second.outcome, kOutcomeNone) << "never \"out of sync\"";
    EXPECT_EQ(first.outcome, kOutcomeNone);

    // The same exchange with the first peer's values altered: now the second
    // peer finds itself alone and leaves.
    // Values that differ in any one byte are told apart, the top one too,
    // and so are two that a 24-bit fold of the value would make equal.
    for (const uint32_t change : {0x5Au, 0x5A00u, 0x5A0000u, 0x5A000000u, 0x5A00005Au}) {
        // Each value is altered, so both parts of any check carry the change. The last pattern has
        // the same byte at the top and at the bottom: folding the top byte into the lowest would
        // give 0x5A ^ 0x5A = 0 and hide it.
        std::map<int32_t, uint32_t> altered = alone.checks;
        for (auto& [frame, value] : altered)
            value ^= change;
        const Run parted = play(peers[1], &altered, peers[0].playerId);
        EXPECT_EQ(parted.outcome, kOutcomeOutOfSync) << "the exchange does reach the check, change " << change;
    }
}

// An element's state, which the sync check over the units never reads, parts
// two peers: the state hash they exchange every thirty frames tells them.
TEST_F(PlaystateTest, TheExchangedStateHashFindsADifferenceTheSyncCheckMisses) {
    struct Run {
        // Stays 0 until the frame has been hashed, which the loop below uses to tell that it has
        // just happened.
        uint64_t hash = 0;                 // of frame 30
        std::vector<uint32_t> checks;      // the sync check's values, frame by frame
        uint32_t outcome = kOutcomeNone;
    };
    // One peer's run; peerHash, when not 0, is the other's hash of frame 30.
    auto play = [&](bool planted, uint64_t peerHash) {
        Run run;
        // The queue outlives the play state, so the hashes of the run before have to go before
        // this one starts.
        sync->ResetActionSync();
        players->localRecord->playWords[kPlayWordOutcome] = kOutcomeNone;
        CPlaystate& level = MakeRunningSoon(2);
        game->multiplayer = 1;
        online.multiplayer = true;
        level.syncCheck = new CCrc32;
        level.exchangeHash = new CStateHash;
        LobbyInfo session{};
        session.lobbyId = 0x1234567890ull;
        WriteSession(session);
        CountingElement& element = AddElement(1);
        // Forty frames leave room after frame 30 for the comparison to be made. A peer that finds
        // itself out of sync ends its run early.
        while (level.frameNumber < 40 && run.outcome == kOutcomeNone) {
            // Planted on frame 10, so the difference is in place when frame 30 is hashed. It
            // touches the element only, which the check over the units does not read.
            if (planted && level.frameNumber == 10)
                element.colourIndex ^= 1;
            Frame();
            run.checks.push_back(level.syncCheck->GetValue());
            // The assignment inside the condition is meant: the own hash is fetched until it is
            // there, and on that one pass the peer's hash is delivered. As run.hash is no longer 0
            // afterwards, it is not sent twice.
            if (run.hash == 0 && (run.hash = ActionSyncProbe::OwnHash(*sync, kFrameHashInterval)) != 0 && peerHash != 0)
                ActionSyncProbe::PeerHash(*sync, 1, kFrameHashInterval, peerHash);
            run.outcome = players->localRecord->playWords[kPlayWordOutcome];
        }
        game->multiplayer = 0;
        online.multiplayer = false;
        state.reset();
        return run;
    };
    // These two runs hear no peer and only supply the hashes. The last two play each version
    // against the honest hash, where the planted one must leave and the honest one must stay.
    const Run honest = play(false, 0);
    const Run parted = play(true, 0);
    ASSERT_NE(honest.hash, 0u) << "frame 30 was hashed";
    EXPECT_NE(parted.hash, honest.hash);
    EXPECT_EQ(parted.checks, honest.checks) << "the sync check sees nothing";
    EXPECT_EQ(play(true, honest.hash).outcome, kOutcomeOutOfSync);
    EXPECT_EQ(play(false, honest.hash).outcome, kOutcomeNone);
}

// The gameplay generator must stand at the same point whether the peer stays or leaves. Pass 0 has
// all three agree and pass 1 leaves the local peer alone with its value.
TEST_F(PlaystateTest, APeerInTheMinorityLeavesWithoutTouchingTheGameplayGenerator) {
    uint32_t after[2] = {};
    for (int32_t minority = 0; minority < 2; ++minority) {
        CPlaystate& play = MakeRunningSoon(2);
        game->multiplayer = 1;
        play.syncCheck = new CCrc32;
        play.phase = kPhaseRunning;
        // Makes the peer's own draw of 50 come out as 0, so finding itself in the minority leads
        // to leaving at once and not by chance.
        play.desyncDrawState = 0;  // its first draw of 50 is 0
        SeedRand(42);
        // The local peer's own check, found on a dry run; in the minority
        // case two other peers agree on another one, apart only in its top
        // byte. The check travels in two parts: its low part on frame 1, its
        // high part on frame 3, where the whole values are compared.
        play.frameNumber = 1;
        // The dry run is there for the check value, which the two fictitious peers are then given,
        // unchanged or with its top byte altered.
        play.CheckSync();
        const uint32_t other = play.syncCheck->GetValue() ^ (minority ? 0x5A000000u : 0u);
        uint32_t held = 0;
        // Seeded again, so that anything the dry run drew does not count and both passes are
        // measured from one starting point.
        SeedRand(42);
        players->localRecord->playWords[kPlayWordOutcome] = kOutcomeNone;
        // Low part on frame 1, high part on frame 3. The altered byte travels in the second, so
        // the value can be judged only then.
        for (const uint32_t frame : {1u, 3u}) {
            play.frameNumber = frame;
            sync->Step();
            const uint32_t part = NextSyncCheckPart(frame, other, held);
            // Players 1 and 2 send the same part, which makes two voices against one in the
            // minority pass.
            sync->QueueAction(CQueuedAction{kActionParameter, part, 0, 1, 0, 0});
            sync->QueueAction(CQueuedAction{kActionParameter, part, 0, 2, 0, 0});
            play.CheckSync();
            if (frame == 1) {
                EXPECT_EQ(players->localRecord->playWords[kPlayWordOutcome], kOutcomeNone) << "half a check decides nothing";
            }
        }
        // Read before the next pass seeds the generator again; the two states are compared after
        // the loop.
        after[minority] = GetRandState();
        EXPECT_EQ(players->localRecord->playWords[kPlayWordOutcome], minority ? kOutcomeOutOfSync : kOutcomeNone);
        game->multiplayer = 0;
        state.reset();
    }
    EXPECT_EQ(after[0], after[1]) << "leaving or staying draws the same from the gameplay generator";
}

// A level of a user sequence as the set-up sees it.
class SetUpTest : public PlaystateTest {
protected:
    void SetUp() override {
        PlaystateTest::SetUp();
        StartRenderer();
    }
    // The header of a level ready to play for this many players.
    static LevelHeader ArenaHeader(int32_t levelPlayers, uint8_t teamModes = 1, const char* layout = "") {
        // Starts from a header that can be played as it is and changes only what the tests vary.
        LevelHeader header = PlayableLevelHeader();
        header.maxPlayers = levelPlayers;
        header.teamModes = teamModes;
        // snprintf cuts a layout that is too long and ends it with a zero, so the fixed field
        // cannot overflow.
        std::snprintf(header.teamLayouts[0], kTeamLayoutSize, "%s", layout);
        return header;
    }
    // Level "Arena" of the player's own sequence "mine", its file of this
    // header and sections; a new play state of it, to be set up.
    CPlaystate& MakeArena(const LevelHeader& header, const std::vector<uint8_t>& sections = {}) {
        // The old play state goes before its level file is overwritten and its collection is
        // touched.
        state.reset();
        // Keeps a collection that is already there, so calling this in a loop neither leaks nor
        // replaces it. The fixture's TearDown deletes it.
        game->currentCollection = game->currentCollection ? game->currentCollection : new CLevelCollection("mine");
        game->userSequence = 1;
        WriteTestFile(ModLevelFilePath("mine", "Arena"), LevelFileBytes(header, sections));
        // The request carries only the level's name; the sequence comes from the game's current
        // collection. Nothing is loaded before the test calls LoadAndSetUp.
        CStateRequest request{};
        std::snprintf(request.levelName, sizeof request.levelName, "%s", "Arena");
        auto* play = new CPlaystate(request);
        state.reset(play);
        return *play;
    }
    // A walls section of one square wall.
    static std::vector<uint8_t> OneWallSection() {
        HullRecord wall;
        wall.id = 1;
        for (uint32_t i = 0; i < 4; ++i)
            wall.nodes.push_back(HullNodeRecord{i + 1, float(i % 2) * 100.0f, float(i / 2) * 100.0f});
        ByteWriter section;
        LevelIdCounters counters;
        // The start of the section announces one record, so exactly one has to follow.
        WriteSectionStart(section, kSectionHulls, 1);
        WriteHullRecord(section, wall, nullptr, counters);
        return section.TakeBytes();
    }
    // Builds and loads in one go. The code of the load goes to result, because the return value is
    // the play state; a test has to assert it before it relies on the level.
    CPlaystate& LoadLevel(int32_t levelPlayers, uint8_t teamModes, const char* layout = "") {
        CPlaystate& play = MakeArena(ArenaHeader(levelPlayers, teamModes, layout));
        result = play.LoadAndSetUp(0);
        return play;
    }
    void TearDown() override {
        // Modding mode is switched off here for every test of this fixture, as the game object is
        // shared with the tests that follow.
        game->userSequence = 0;
        PlaystateTest::TearDown();
    }
    int32_t result = 0;
};

// What the set-up makes of the same header with other team modes: the number of slots, the teams,
// the free-for-all flag and whether there is a score table.
TEST_F(SetUpTest, ModdingModeTeamsAndPlayerSlotsFollowTheLevelsTeamModes) {
    struct Case {
        const char* name;
        int32_t levelPlayers;
        uint8_t teamModes;
        const char* layout;
        int32_t slots;
        int32_t teams;
        uint32_t freeForAll;
    };
    // As the rows show, mode 1 is free for all, 4 is two teams, 8 is three teams and 32 takes the
    // custom layout text. Two even teams cannot be made of three players, so that row is played by
    // two.
    const Case cases[] = {
        {"one player", 1, 1, "", 1, 1, 0},
        {"3 players in 2 teams are played by 2", 3, 4, "", 2, 2, 0},
        {"4 players in 2 teams", 4, 4, "", 4, 2, 0},
        {"3 players in 3 teams", 3, 8, "", 3, 3, 0},
        {"free for all: a team each", 4, 1, "", 4, 4, 1},
        {"a custom layout", 3, 32, "2v1", 3, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPlaystate& play = LoadLevel(c.levelPlayers, c.teamModes, c.layout);
        ASSERT_EQ(result, kResultSuccess);
        EXPECT_EQ(play.playerSlotCount, c.slots);
        EXPECT_EQ(play.teams.GetCount(), c.teams);
        EXPECT_EQ(play.freeForAll, c.freeForAll);
        EXPECT_EQ(play.phase, kPhaseStart);
        // Follows the level's player count and not the slots: the row of three players with two
        // slots still makes three players.
        EXPECT_EQ(play.players.GetCount(), c.levelPlayers) << "one player per record of the player list";
        EXPECT_EQ(play.scoreTable != nullptr, c.levelPlayers > 1) << "modding mode with several players";
        EXPECT_NE(play.hudMenu, nullptr);
        EXPECT_FALSE(play.IsChatOpen());
    }
}

TEST_F(SetUpTest, InModdingModeEveryPlayerOfAFourPlayerLevelGetsAUnitAtTheStart) {
    CPlaystate& play = LoadLevel(4, 4);
    ASSERT_EQ(result, kResultSuccess);
    // The header is changed after the load but before the first frame, which is the one that reads
    // these switches and spawns the units.
    play.levelHeader.spawnPlayersAtStart = 1;
    play.levelHeader.dashRule = 1;
    // Two points for each team, so each of the four players finds a fresh one of its own team.
    for (uint32_t team : {1u, 1u, 2u, 2u}) {
        // y grows with the points already added: 0, 60, 120, 180. That keeps the units apart, so
        // the overlap rule has no one to kill.
        const Vec3 at{float(team) * 100.0f, float(play.spawnPoints.GetCount()) * 60.0f, 0.0f};
        play.AddSpawnPoint(new CPlayerSpawnPoint(at, team, ""));
    }
    Frame();
    EXPECT_EQ(play.phase, kPhaseRunning);
    // The units exist after a single frame: the frame that enters the running phase also spawns
    // the players.
    ASSERT_EQ(play.units.GetCount(), 4);
    for (int32_t id = 0; id < 4; ++id) {
        const CKeltoUnit* unit = play.FindUnitByPlayer(id);
        ASSERT_NE(unit, nullptr) << id;
        EXPECT_EQ(unit->dashStyle, 0) << "charge only";
    }
    EXPECT_NE(play.scoreTable, nullptr);
    EXPECT_EQ(play.checkpointCount, 0) << "no level-start checkpoint with several players";
}

TEST_F(SetUpTest, TheHudMenuMadeAnewByARestartStillOpensItsStyleChoice) {
    CPlaystate& play = LoadLevel(1, 1);
    ASSERT_EQ(result, kResultSuccess);
    play.phase = kPhaseRunning;
    // Returns the index of the checkpoint it saved. The level has none yet, so it is 0, the one
    // the restart below goes back to.
    ASSERT_EQ(play.SaveCheckpoint(Vec3{}), 0);
    play.RestartLevel(0);
    // Read from the play state again, because the restart makes a new menu and an older pointer to
    // it would be stale.
    ASSERT_NE(play.hudMenu, nullptr);
    // Page 2 is the style choice that the test is named for.
    play.hudMenu->OpenPage(2);
    EXPECT_TRUE(play.hudMenu->IsOpen()) << "a player who lost the unit after a restart must be able to choose a style";
}

// "2v1" is read from left to right: the first two slots form team 1, the third is team 2.
TEST_F(SetUpTest, PlayersOfACustomLayoutJoinTheTeamOfTheirSlot) {
    CPlaystate& play = LoadLevel(3, 32, "2v1");
    ASSERT_EQ(play.players.GetCount(), 3);
    EXPECT_EQ(play.players.Get<CPlayer>(0)->team->teamNumber, 1u);
    EXPECT_EQ(play.players.Get<CPlayer>(1)->team->teamNumber, 1u);
    EXPECT_EQ(play.players.Get<CPlayer>(2)->team->teamNumber, 2u);
    EXPECT_STREQ(play.layoutText, "2v1");
}

// Which HUD switches a level starts with depends on its game mode and, in mode 0, on the number of
// players: alone the multiplier decays, with company it does not and frags score instead.
TEST_F(SetUpTest, HudSwitchesFollowTheGameMode) {
    struct Case {
        int32_t mode;
        int32_t levelPlayers;
        uint32_t score, time, decay, frags;
    };
    const Case cases[] = {
        {0, 1, 1, 0, 1, 0},
        {0, 2, 1, 0, 0, 1},
        {1, 1, 0, 1, 0, 0},
        {2, 1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Mode in the tens and players in the ones: 12 would be mode 1 with two players.
        SCOPED_TRACE(c.mode * 10 + c.levelPlayers);
        LevelHeader header = ArenaHeader(c.levelPlayers);
        header.gameMode = c.mode;
        CPlaystate* play = &MakeArena(header);
        ASSERT_EQ(play->LoadAndSetUp(0), kResultSuccess);
        EXPECT_EQ(play->hud.scoreShown, c.score);
        EXPECT_EQ(play->hud.timeShown, c.time);
        EXPECT_EQ(play->hud.multiplierDecay, c.decay);
        EXPECT_EQ(play->hud.fragsScore, c.frags);
        EXPECT_EQ(play->hud.fadeValue, 1.0f) << "black until the first running frame";
    }
}

// Two failures at different depths: without a collection the load stops at the sequence, while a
// missing level file fails in the reader and its code comes back unchanged.
TEST_F(SetUpTest, WithoutACollectionTheLoadFailsAndALevelFailureIsPassedOn) {
    CStateRequest request{};
    // The old state goes first, and the new one is made from an empty request while the game has
    // no current collection.
    state.reset();
    auto* play = new CPlaystate(request);
    state.reset(play);
    EXPECT_EQ(play->LoadAndSetUp(0), kResultSequenceUnreadable);

    // A level whose file is missing from its sequence: the reader's code.
    game->currentCollection = new CLevelCollection("mine");
    game->userSequence = 1;
    std::snprintf(request.levelName, sizeof request.levelName, "%s", "Missing");
    state.reset();
    play = new CPlaystate(request);
    state.reset(play);
    EXPECT_EQ(play->LoadAndSetUp(0), 54);
    // A failed load must stop before it makes any players, or a later attempt would add a second
    // set.
    EXPECT_EQ(play->players.GetCount(), 0) << "nothing is set up";
}

// A restart keeps the play state object, the geometry and the records, but reads the level file
// once more. The file is changed in between to tell what is read from what is kept.
TEST_F(SetUpTest, RestartInPlaceKeepsTheGeometryAndThePlayerRecords) {
    CPlaystate& play = LoadLevel(3, 4);
    ASSERT_EQ(result, kResultSuccess);
    CLevelGeometry* geometry = play.levelGeometry;
    const int32_t records = players->others.GetCount();
    players->localRecord->counters[kScoreCounter] = 0;
    // The file changes before the restart: a wall is added, the proximity changed.
    LevelHeader changed = ArenaHeader(3, 4);
    // The file now differs in two ways: the header value must show up after the restart, the added
    // wall must not.
    changed.spawnProximity = 123.0f;
    WriteTestFile(ModLevelFilePath("mine", "Arena"), LevelFileBytes(changed, OneWallSection()));
    play.RestartInPlace();
    // In between, the play state is empty: the players are gone, and the second load with the
    // argument 1 makes them again.
    EXPECT_EQ(play.phase, kPhaseReset);
    EXPECT_EQ(play.players.GetCount(), 0);
    ASSERT_EQ(play.LoadAndSetUp(1), kResultSuccess);
    EXPECT_EQ(play.levelGeometry, geometry);
    EXPECT_EQ(play.levelHeader.spawnProximity, 123.0f) << "the level is read again";
    // The count is 0 although the file has a wall: its section is stepped over, as the geometry of
    // the first load stays in use.
    EXPECT_EQ(play.levelGeometry->hulls.GetCount(), 0) << "keeping its geometry: the file's walls are read past";
    EXPECT_EQ(players->others.GetCount(), records);
    EXPECT_EQ(play.players.GetCount(), 3);
}

// The leaderboard preparation of a level's set-up against the machine's own
// store: which requests a level of each kind makes, and what it ends with.
class LeaderboardSetUpTest : public SetUpTest {
protected:
    // The store of the local user (id 1) and of another one (id 2), one online object on the first.
    struct Store {
        // The interface works on the local user's store and on the fixture's clock, so waiting for
        // an answer moves that clock and takes no real time.
        explicit Store(OsClock& clock) : net(&local, &clock, false) { net.StartupNetwork(false); }
        ~Store() { net.ShutdownNetwork(false); }
        // The order of these members matters: they are made from top to bottom, so the world
        // exists before the stores that use it, and the local store before the interface that
        // takes its address. They go in reverse.
        OfflineStoreWorld world;
        OfflineStore local{world, 1, "one"};
        OfflineStore other{world, 2, "two"};
        CNetInterface net;
    };

    void SetUp() override {
        SetUpTest::SetUp();
        game->container = new CContainer(GameRuntimeFolder(1));
    }
    void TearDown() override {
        state.reset();
        g_NetInterface = nullptr;
        // These settings belong to the game and not to a level. Left as they are, they would
        // change which collection the next test loads from.
        game->builtInSequence = 0;
        g_WslCopyRecord = {};
        SetResourceContainerName("");
        delete game->container;
        game->container = nullptr;
        SetUpTest::TearDown();
    }

    // A Workshop item made by the store's user, whose details carry the number.
    uint64_t MakeItem(OfflineStore& maker, Store& store, uint32_t number = 0) {
        // Another user's item has to be made through an interface on that user's store. For the
        // local user this one is built but not started, and the interface under test makes the
        // request.
        CNetInterface makerNet(&maker, &clock, false);
        if (&maker != &store.local)
            makerNet.StartupNetwork(false);
        CNetInterface& net = &maker == &store.local ? store.net : makerNet;
        net.StartNetTask(kNetTaskCreateItem, nullptr, 0);
        // One update is enough for the store to answer, so the result can be read on the next
        // line.
        net.UpdateNetwork(false);
        const uint64_t item = net.GetLastItemResult()->itemId;
        store.world.SetCatalogItem(item, "Pack", std::to_string(number));
        if (&maker != &store.local)
            makerNet.ShutdownNetwork(false);
        return item;
    }

    // The play state of level "Arena" of the current collection, made and set up.
    CPlaystate& SetUpLevel(uint32_t restart) {
        // A restart uses the play state that is there, which RestartInPlace has emptied; only a
        // first set-up makes a new one.
        if (!restart) {
            state.reset();
            CStateRequest request{};
            std::snprintf(request.levelName, sizeof request.levelName, "%s", "Arena");
            state.reset(new CPlaystate(request));
        }
        result = Play().LoadAndSetUp(restart);
        return Play();
    }

    // The entries of level "Arena" in a sequence's container: its file of
    // this header and sections, and its empty list of scripts.
    static ContainerEntries ArenaEntries(const LevelHeader& header, const std::vector<uint8_t>& sections = {}) {
        return {{"Arena\\Arena.lvl", LevelFileBytes(header, sections)}, {"Arena\\scripts.inf", {}}};
    }
    // Level "Arena" in the built-in container of "pack".
    void PutBuiltInArena(const LevelHeader& header, const std::vector<uint8_t>& sections = {}) {
        PackBuiltInSequence(temp / "built-in", "pack", ArenaEntries(header, sections), temp / "kelto.rcf");
    }

    // The requests of these kinds the online object started, oldest first.
    static std::vector<const CNetTask*> Tasks(CNetInterface& net, uint32_t kind) {
        // Looks through both lists because a request moves from pending to finished once it is
        // answered. The pointers still belong to the interface and are good only as long as it
        // keeps them.
        std::vector<const CNetTask*> tasks;
        for (NX_CPtrArray* list : {&NetInterfaceProbe::Finished(net), &NetInterfaceProbe::Pending(net)})
            for (int32_t i = 0; i < list->GetCount(); ++i)
                if (list->Get<CNetTask>(i)->kind == kind)
                    tasks.push_back(list->Get<CNetTask>(i));
        // Going through finished and then pending loses the order of the requests. Ids rise with
        // each one started, so sorting by id brings it back.
        std::sort(tasks.begin(), tasks.end(), [](const CNetTask* a, const CNetTask* b) { return a->id < b->id; });
        return tasks;
    }

    // The collection: "pack" of the built-in containers or of the Workshop item.
    void UseCollection(bool builtIn, uint64_t item) {
        // Deletes the collection of the row before. The fixture's TearDown deletes the last one.
        delete game->currentCollection;
        auto* collection = new CLevelCollection("pack");
        collection->builtIn = builtIn ? 1 : 0;
        collection->workshop = builtIn ? 0 : 1;
        // The identity starts with 2 for a built-in sequence and with 1 for a Workshop item,
        // followed by the name or by the item's id.
        collection->identity = builtIn ? "2pack" : "1" + std::to_string(item);
        game->currentCollection = collection;
        // The game has its own flag beside the collection's; the two are set together so that they
        // cannot contradict each other.
        game->builtInSequence = builtIn ? 1 : 0;
        game->userSequence = 0;
    }

    // Level "Arena" in the copy of the item's container that a start of play
    // makes; the checksum word the copy ends with.
    uint32_t PutWorkshopCopy(uint64_t item, const LevelHeader& header) {
        ContainerEntries entries = ArenaEntries(header);
        const std::string sequence = PackedSequence("1" + std::to_string(item));
        // A Workshop copy carries its sequence file inside the container, which the built-in one
        // made by PutBuiltInArena does without.
        entries.push_back({"Sequence.seq", {sequence.begin(), sequence.end()}});
        const std::string copy = WslFolder(1) + "pack.rcf";
        PackTestContainer(temp / "copy", copy, entries);
        uint32_t word = 0;
        // The answer counts the bytes read: four for a whole word. A missing or shorter file would
        // fail here and not confuse the load later on.
        EXPECT_EQ(ReadFileLastWord(copy, word), 4u);
        // Notes the copy with its checksum and its item, so that the set-up can compare it with
        // the details the store holds for that item.
        g_WslCopyRecord = {1, word, item};
        return word;
    }
};

// Each row loads one level and checks four things: the result, whether it is ranked, which board
// requests went out and how long the load took on the fixture's clock.
TEST_F(LeaderboardSetUpTest, ALevelIsRankedAndAsksForItsBoardAsItsCollectionAllows) {
    enum Source { kBuiltIn, kWorkshopOfOther, kWorkshopOfMine, kWorkshopWithoutId };
    struct Case {
        const char* name;
        Source source;
        bool changed;           // the item's details name another checksum than the copy's
        bool copy;              // the copied container exists
        // The store then keeps its answers back, and the load has to go on without them once the
        // wait runs out.
        bool storeSilent;       // the store never answers the first request
        int32_t levelPlayers;
        int32_t gameMode, timeStyle;
        int32_t result;
        // Ranked and the requests are separate: a level of the local user's own item is ranked and
        // downloads entries, but asks for no board to be found.
        uint32_t ranked;
        int32_t finds, downloads;
    };
    // A level that is not ranked makes no board request of either kind, so its last three numbers
    // are all 0. The two downloads come with each ranked level, even if its board is never found.
    const Case cases[] = {
        {"a built-in level", kBuiltIn, false, false, false, 1, 0, 0, kResultSuccess, 1, 1, 2},
        {"a built-in level of two players gets no board made", kBuiltIn, false, false, false, 2, 0, 0, kResultSuccess, 1,
         0, 2},
        {"a built-in cinematic", kBuiltIn, false, false, false, 1, 2, 0, kResultSuccess, 0, 0, 0},
        {"a shortest-time level", kBuiltIn, false, false, false, 1, 1, 1, kResultSuccess, 1, 1, 2},
        {"a Workshop level of another user", kWorkshopOfOther, false, true, false, 1, 0, 0, kResultSuccess, 1, 1, 2},
        {"a Workshop level of the local user", kWorkshopOfMine, false, true, false, 1, 0, 0, kResultSuccess, 1, 0, 2},
        {"a changed Workshop container", kWorkshopOfOther, true, true, false, 1, 0, 0, kResultSuccess, 0, 0, 0},
        {"no copied container", kWorkshopOfOther, false, false, false, 1, 0, 0, kResultSequenceUnreadable, 0, 0, 0},
        {"no item id", kWorkshopWithoutId, false, true, false, 1, 0, 0, kResultWorkshopItemMissing, 0, 0, 0},
        {"details that never come", kWorkshopOfOther, false, true, true, 1, 0, 0, kResultSuccess, 0, 0, 0},
        {"a board that is never found", kBuiltIn, false, false, true, 1, 0, 0, kResultSuccess, 1, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.reset();
        // A new store for each row, so the task lists counted below hold only the requests of this
        // row.
        Store store(clock);
        g_NetInterface = &store.net;
        ASSERT_EQ(store.net.GetOnlineState(), kOnlineLoggedOn);
        // Stays 0 for a Workshop collection without an item id, which the row expecting a missing
        // item relies on.
        uint64_t item = 0;
        if (c.source == kWorkshopOfOther)
            item = MakeItem(store.other, store);
        else if (c.source == kWorkshopOfMine)
            item = MakeItem(store.local, store);
        UseCollection(c.source == kBuiltIn, item);
        LevelHeader header = ArenaHeader(c.levelPlayers);
        header.gameMode = c.gameMode;
        header.timeStyle = c.timeStyle;
        if (c.source == kBuiltIn) {
            PutBuiltInArena(header);
        } else if (c.copy) {
            // The copy has to be made first, as its checksum is known only then and goes into the
            // item's details. A changed item gets the word plus one; the cast writes it as a
            // signed number, so 0xFFFFFFFF reads "-1".
            const uint32_t word = PutWorkshopCopy(item, header);
            if (item)
                store.world.SetCatalogItem(item, "Pack", std::to_string(int32_t(c.changed ? word + 1 : word)));
        }
        // Held back only now: making the item above needed the store's answers.
        store.local.holdResults = c.storeSilent;
        const uint32_t startedMs = clock.Milliseconds();

        CPlaystate& play = SetUpLevel(0);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(play.ranked, c.ranked);
        const std::vector<const CNetTask*> finds = Tasks(store.net, kNetTaskFindBoard);
        const std::vector<const CNetTask*> downloads = Tasks(store.net, kNetTaskDownloadEntries);
        EXPECT_EQ(int32_t(finds.size()), c.finds);
        EXPECT_EQ(int32_t(downloads.size()), c.downloads);
        // The board's name is the sequence and the level: "pack - Arena" for a built-in one, and
        // the item's id in place of the name for the Workshop.
        const std::string board = c.source == kBuiltIn ? "pack - Arena" : std::to_string(item) + " - Arena";
        if (c.ranked) {
            EXPECT_EQ(std::string(play.leaderboardName), board);
        }
        if (!finds.empty()) {
            EXPECT_EQ(std::string(finds[0]->ParameterAs<NetBoardFind>()->name), board);
            // Time style 1 ranks the shortest time first, so its board has to be sorted upwards;
            // points are sorted the other way.
            EXPECT_EQ(finds[0]->ParameterAs<NetBoardFind>()->ascending, c.timeStyle == 1 ? 1 : 0);
        }
        // The first download goes to slot 1 and the second to slot 2, each with a mode and a range
        // of its own. The ids are compared so that swapped slots would be noticed.
        if (downloads.size() == 2) {
            EXPECT_EQ(play.downloadTasks[1], downloads[0]->id);
            EXPECT_EQ(play.downloadTasks[2], downloads[1]->id);
            EXPECT_EQ(downloads[0]->ParameterAs<NetBoardDownload>()->mode, 1);
            EXPECT_EQ(downloads[0]->ParameterAs<NetBoardDownload>()->range, 10000);
            EXPECT_EQ(downloads[1]->ParameterAs<NetBoardDownload>()->mode, 2);
            EXPECT_EQ(downloads[1]->ParameterAs<NetBoardDownload>()->range, 3);
        }
        const uint32_t waitedMs = clock.Milliseconds() - startedMs;
        // A lower bound as well, since giving up at once would pass the check below and yet break
        // slow stores.
        if (c.storeSilent) {
            EXPECT_GE(waitedMs, kLoadWaitLimitMs) << "a silent store is waited for, then given up";
        }
        EXPECT_LE(waitedMs, kLoadWaitLimitMs + 100) << "the load never hangs";
        // State first, then the global pointer. The store itself goes at the end of the pass, when
        // nothing refers to it any more.
        state.reset();
        g_NetInterface = nullptr;
    }
}

// The set-up says that it is ready and then waits for the others. All three rows must end with a
// level ready to start, however long the wait was.
TEST_F(LeaderboardSetUpTest, AMultiplayerSetUpWaitsForEveryPeerToBeReadyAtMost20Seconds) {
    const struct {
        const char* name;
        int32_t markers;
        bool peerReady;
    } cases[] = {
        {"the peer is ready", 1, true},
        {"the peer never gets ready", 1, false},
        // This machine plays on all the same: the peer must not wait for it in turn.
        {"the peer's start marker never comes", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both are needed for a short wait: the start marker has to arrive and the peer has to say
        // it is ready. If either is missing, the full limit passes.
        const bool peerReady = c.peerReady && c.markers == 1;
        Store store(clock);
        g_NetInterface = &store.net;
        // The lobby has two members, the local user as member 0 and user 2 as member 1.
        NetInterfaceProbe::EnterGame(store.net, {store.net.GetLocalUserId(), 2});
        NetInterfaceProbe::MarkerCount(store.net) = c.markers;
        NetInterfaceProbe::Lobby(store.net).members[1].ready = c.peerReady ? 1 : 0;
        UseCollection(true, 0);
        game->multiplayer = 1;
        LobbyInfo session{};
        session.memberLimit = 2;
        session.teamCount = 8;
        WriteSession(session);
        const uint32_t startedMs = clock.Milliseconds();
        PutBuiltInArena(ArenaHeader(2));
        CPlaystate& play = SetUpLevel(0);
        // Measured on the fixture's clock, so the twenty seconds do not pass in real time.
        const uint32_t waitedMs = clock.Milliseconds() - startedMs;
        EXPECT_EQ(result, kResultSuccess);
        EXPECT_EQ(play.phase, kPhaseStart);
        EXPECT_EQ(play.ranked, 0u) << "multiplayer levels have no leaderboard";
        EXPECT_EQ(play.freeForAll, 1u);
        EXPECT_NE(play.scoreTable, nullptr);
        if (peerReady) {
            EXPECT_LT(waitedMs, 1000u);
        } else {
            EXPECT_GE(waitedMs, kLoadWaitLimitMs);
            EXPECT_LE(waitedMs, kLoadWaitLimitMs + 1000);
        }
        // Holds in each row: this machine reports itself ready even if it gave up on the other, so
        // the other is not kept waiting by it.
        EXPECT_EQ(NetInterfaceProbe::Lobby(store.net).members[0].ready, 1) << "ready once loaded";
        state.reset();
        game->multiplayer = 0;
        g_NetInterface = nullptr;
    }
}

// The same restart as in the set-up tests, now with online parts: entries already downloaded,
// names of the players and the log of messages.
TEST_F(LeaderboardSetUpTest, RestartInPlaceKeepsTheGeometryRecordsAndLeaderboardEntries) {
    Store store(clock);
    g_NetInterface = &store.net;
    CGuiManager gui;
    UseCollection(true, 0);
    PutBuiltInArena(ArenaHeader(3));
    CPlaystate& play = SetUpLevel(0);
    ASSERT_EQ(result, kResultSuccess);
    ASSERT_EQ(Tasks(store.net, kNetTaskDownloadEntries).size(), 2u);
    // Put in by hand to mark the list: if the restart cleared it or fetched it anew, the count of
    // 1 at the end would be off.
    store.net.GetLeaderboardEntries()->Add(new LeaderboardEntry{7, "someone", 1, 500, 0});
    CLevelGeometry* geometry = play.levelGeometry;
    const int32_t records = players->others.GetCount();
    ASSERT_EQ(records, 2) << "three players";
    // A name the set-up would not give by itself, so a record made anew could not carry it.
    players->others.Get<CPlayerRecord>(0)->SetName("Kept");
    gui.AddLogMessage("guide", "hello");

    play.RestartInPlace();
    EXPECT_EQ(play.phase, kPhaseReset);
    EXPECT_EQ(gui.GetMessageLogCount(), 0) << "the message log starts anew";
    // The level changes before it is read again: a wall added, the proximity changed.
    LevelHeader changed = ArenaHeader(3);
    changed.spawnProximity = 123.0f;
    // Packs the built-in container again with other contents, under the name the restart reads.
    PutBuiltInArena(changed, OneWallSection());
    SetUpLevel(1);
    ASSERT_EQ(result, kResultSuccess);
    EXPECT_EQ(play.levelHeader.spawnProximity, 123.0f) << "the level is read again";
    EXPECT_EQ(play.levelGeometry->hulls.GetCount(), 0) << "keeping its geometry: the file's walls are read past";
    EXPECT_EQ(play.levelGeometry, geometry);
    EXPECT_EQ(players->others.GetCount(), records);
    EXPECT_STREQ(players->others.Get<CPlayerRecord>(0)->name, "Kept") << "the records are not made anew";
    EXPECT_EQ(play.players.GetCount(), 3);
    EXPECT_EQ(store.net.GetLeaderboardEntries()->GetCount(), 1) << "the entries stay";
    // Still the two of the first set-up: the task lists keep finished requests, so a third would
    // have been counted.
    EXPECT_EQ(Tasks(store.net, kNetTaskDownloadEntries).size(), 2u) << "nothing downloaded again";
    EXPECT_EQ(play.ranked, 1u);
    EXPECT_EQ(play.phase, kPhaseStart);
    state.reset();
    g_NetInterface = nullptr;
}

TEST_F(PlaystateTest, TheResultsPageTimeIsTheLevelTimerOrTheLimitThatEndedTheLevel) {
    struct Case {
        const char* name;
        uint32_t outcome;
        int32_t timeLimitSeconds;
        int32_t levelTimer;
        const char* text;
    };
    // 60 frames make a second, and the rest is turned into milliseconds: 3661 frames are 61
    // seconds and one frame, 1000 / 60 = 16, hence "01:01.016". In the third row 7205 frames have
    // passed, yet the limit of 120 seconds is shown, as it ended the level.
    const Case cases[] = {
        {"the level timer", kOutcomeNone, 120, 3661, "01:01.016"},
        {"the level timer past an hour", kOutcomeNone, 0, 219661, "1:01:01.016"},
        {"the lobby's time limit", kOutcomeTimeLimit, 120, 7205, "02:00.000"},
        {"a points limit shows the timer", kOutcomePointsLimit, 120, 60, "00:01.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPlaystate& play = MakeRunningSoon(2);
        LobbyInfo session{};
        session.timeLimit = c.timeLimitSeconds;
        WriteSession(session);
        players->localRecord->playWords[kPlayWordOutcome] = c.outcome;
        play.levelTimer = c.levelTimer;
        EXPECT_EQ(play.FormatPlayedTime(), c.text);
        // Destroying the play state is what hands the text to the game, so the check has to come
        // after it.
        state.reset();
        EXPECT_STREQ(game->lastLevelTime, c.text) << "handed to the results page";
    }
    // The outcome stays in the shared player record, so it is cleared for the tests that follow.
    players->localRecord->playWords[kPlayWordOutcome] = kOutcomeNone;
}

TEST_F(PlaystateTest, TheBotPlayerTogglesOnlyInTheFirstBuiltInSequence) {
    CPlaystate& play = MakeRunningSoon();
    EXPECT_EQ(play.CreateBotPlayer(), 0) << "no collection";
    game->currentCollection = new CLevelCollection("Basics");
    game->builtInSequence = 1;
    // The team comes first, because the bot's player joins the first team there is.
    play.CreateTeams();
    EXPECT_EQ(play.CreateBotPlayer(), 1);
    ASSERT_NE(play.botPlayer, nullptr);
    EXPECT_EQ(play.botPlayer->playerId, 7u);
    EXPECT_EQ(play.botPlayer->rules.deathHandling, kDeathOff);
    EXPECT_EQ(play.botPlayer->team, play.teams.Get<CTeam>(0));
    // The second call takes the player away again and answers 1 as well: the answer says that the
    // toggle worked, not that there is a bot.
    EXPECT_EQ(play.CreateBotPlayer(), 1);
    EXPECT_EQ(play.botPlayer, nullptr);
    game->builtInSequence = 0;
}

TEST_F(PlaystateTest, SpawnPointsStopAtTheirLimitAndTeamsAreNumberedFromOne) {
    CPlaystate& play = MakeRunningSoon();
    // Null is refused and takes up no place, as the loop below still fits in the full number.
    EXPECT_EQ(play.AddSpawnPoint(nullptr), 0u);
    for (int32_t i = 0; i < kMaxSpawnPoints; ++i)
        ASSERT_EQ(play.AddSpawnPoint(new CPlayerSpawnPoint(Vec3{}, 0, "")), 1u);
    // A refused point is not taken over by the play state, so the caller still has to delete it.
    auto* extra = new CPlayerSpawnPoint(Vec3{}, 0, "");
    EXPECT_EQ(play.AddSpawnPoint(extra), 0u);
    delete extra;
    // No teams yet; -1 cannot be mistaken for a team with 0 points.
    EXPECT_EQ(play.GetBestTeamScore(), -1);
    CTeam* first = play.CreateTeams();
    CTeam* second = play.CreateTeams();
    EXPECT_EQ(first->teamNumber, 1u);
    EXPECT_EQ(second->scriptName, "team2");
    EXPECT_EQ(play.FindTeam(2), second);
}

TEST_F(PlaystateTest, AMultiplierMovesOffAtASpeedOfOneToFour) {
    CPlaystate& play = MakeRunningSoon();
    // A fixed seed makes the drawn direction and speed the same in each run of the test.
    SeedRand(3);
    play.AddMultiplier(0, Vec3{5, 5, 0}, 0, nullptr);
    ASSERT_EQ(play.powerUps.GetCount(), 1);
    // The list holds base pointers; the dynamic cast both reaches the velocity and proves that the
    // object is a multiplier.
    const auto* orb = dynamic_cast<const CMultiplier*>(play.powerUps.Get<CPowerUp>(0));
    ASSERT_NE(orb, nullptr);
    const float speed = FastLength2D(orb->velocity.x, orb->velocity.y);
    // The bounds are a little wider than 1 to 4, which leaves room for rounding in the components
    // and in the length.
    EXPECT_GE(speed, 0.99f);
    EXPECT_LE(speed, 4.01f);
}

// Hashes of the same state are equal; a change names its object.
TEST_F(PlaystateTest, TheStateHashNamesTheFirstObjectThatDiffers) {
    CPlaystate& play = MakeRunningSoon();
    AddUnit(0, {1, 2, 0});
    AddElement(17);
    // Two collections of an untouched state. Equality here also means that collecting changes
    // nothing the next one would see.
    CStateHash a, b;
    a.Collect(play);
    b.Collect(play);
    EXPECT_EQ(a.GetFrameHash(), b.GetFrameHash());
    EXPECT_EQ(CStateHash::FindFirstDifference(a, b), -1);

    // A thousandth of a unit is enough: positions are hashed as they are, without rounding it
    // away.
    play.elements.Get<CEnemy>(0)->graphic->position.x += 0.001f;
    b.Collect(play);
    EXPECT_NE(a.GetFrameHash(), b.GetFrameHash());
    const int32_t at = CStateHash::FindFirstDifference(a, b);
    ASSERT_GE(at, 0);
    char label[32];
    CStateHash::FormatLabel(b.GetEntries()[size_t(at)], label, sizeof label);
    EXPECT_STREQ(label, "element 17");

    // Only the generator moves between the last collection of b and the new one of a, so the first
    // difference has to be its entry.
    Rand();
    a.Collect(play);
    const int32_t generator = CStateHash::FindFirstDifference(b, a);
    ASSERT_GE(generator, 0);
    CStateHash::FormatLabel(a.GetEntries()[size_t(generator)], label, sizeof label);
    EXPECT_STREQ(label, "generator");
}

// Runs the change between two collections of the play state's hash: the
// labels of the entries that changed, joined by ", "; empty when none did
// (and then the frame hash must have stayed too).
std::string EntriesChangedBy(const CPlaystate& play, const std::function<void()>& change) {
    CStateHash before, after;
    before.Collect(play);
    change();
    after.Collect(play);
    std::string changed;
    // The entries are compared by index, so a change may alter objects but must not add or remove
    // any that have an entry of their own.
    EXPECT_EQ(before.GetEntries().size(), after.GetEntries().size());
    for (size_t i = 0; i < before.GetEntries().size() && i < after.GetEntries().size(); ++i) {
        if (before.GetEntries()[i].hash == after.GetEntries()[i].hash)
            continue;
        char label[32];
        CStateHash::FormatLabel(after.GetEntries()[i], label, sizeof label);
        changed += (changed.empty() ? "" : ", ") + std::string(label);
    }
    // Ties the two levels together: the frame hash has to change exactly when some entry does.
    EXPECT_EQ(changed.empty(), before.GetFrameHash() == after.GetFrameHash());
    return changed;
}

// A play state holding an object of every kind the state hash covers.
struct EveryHashedKind {
    // Plain pointers into a live play state, for changing one object at a time. They are good only
    // as long as that state exists and no frame removes the objects.
    CKeltoUnit* unit;
    CountingElement* element;
    TestSensor* sensor;
    CPlayer* player;
    CTeam* team;
    NX_CScriptVar* variable;
    CProjectile* shot;
    CMultiplier* orb;
    CSeLogSwitch* latch;
    CSeLogChangeDetector* detector;
    CSeLogDelay* delay;
    CSeLogExtender* extender;
    CDoor* door;
    CPlayerSpawnPoint* spawnPoint;
    CBot* bot;
    ElementRecord* record;
    TestElement* root;  // a composite root of two parts
    CEnChimera* arriving;  // a configurable enemy still on its way in
};

class PlaystateHashTest : public PlaystateTest {
protected:
    void TearDown() override {
        // The game's pointer is cleared before the module it refers to is destroyed, and the
        // module goes before the play state.
        game->gameModule = nullptr;
        events.reset();
        PlaystateTest::TearDown();
        memory.reset();  // after the events and segments, which are its blocks
        gameplayMemory.reset();
    }
    // The ids differ between kinds and between objects of a kind (unit 3, element 17, sensors 9
    // and 20 to 23), so a label in a failed check points to a single object.
    EveryHashedKind MakeEveryHashedKind(CPlaystate& play) {
        play.levelSnapshot = new CLevelSnapshot(&play);
        CKeltoUnit& unit = AddUnit(3, {1, 2, 0});
        unit.droneGroup->AddDrones(4, 0, 1);
        CountingElement& element = AddElement(17);
        auto* sensor = new TestSensor(9);
        EXPECT_EQ(play.AddSensor(sensor, 0), 1u);
        auto* player = new CPlayer(0, "player1");
        play.players.Add(player);
        CTeam& team = *play.CreateTeams();
        auto* variable = new NX_CScriptVar(&scripts, "counter", "1");
        const float white[4] = {1, 1, 1, 1};
        auto* shot = new CProjectile(nullptr, white, 4.0f, Vec3{50, 0, 0}, Vec3{}, 0.0f, 100, "", 0);
        EXPECT_EQ(play.AddProjectile(shot, 0), 1u);
        play.AddMultiplier(0, Vec3{5, 5, 0}, 0, nullptr);
        auto* orb = static_cast<CMultiplier*>(play.powerUps.Get<CPowerUp>(0));
        // The gates' own state beside the base's signal, and the doors.
        auto* latch = new CSeLogSwitch(nullptr, 20, Vec3{}, "latch", 0, 0, 9);
        auto* detector = new CSeLogChangeDetector(nullptr, 21, Vec3{}, "detector", kFlankUp, 9);
        auto* delay = new CSeLogDelay(nullptr, 22, Vec3{}, "delay", 9);
        auto* extender = new CSeLogExtender(nullptr, 23, Vec3{}, "extender", 9);
        for (CSensor* gate : std::initializer_list<CSensor*>{latch, detector, delay, extender})
            EXPECT_EQ(play.AddSensor(gate, 0), 1u);
        auto* door = new CDoor(0, 0, 9);
        door->id = 5;
        EXPECT_EQ(play.AddDoor(door, 0), 1u);
        auto* spawnPoint = new CPlayerSpawnPoint(Vec3{30, 0, 0}, 0, "start");
        play.spawnPoints.Add(spawnPoint);
        auto* bot = new CBot(&scripts, "guide");
        EXPECT_EQ(play.AddBot(bot, 0), 1u);
        play.botPlayer = new CPlayer(7, "guide");
        // A script that is still waiting when the test looks: one that had finished would leave no
        // thread to change.
        EXPECT_TRUE(scripts.StartScriptThread("waiting", "wait(5);"));
        auto* record = new ElementRecord;
        play.levelSnapshot->records.Add(record);
        auto* root = new TestElement(40, 1, nullptr, {}, 1);
        state->AddElement(root, 0);
        // Two parts under the root, the least with which a change in their order can be seen.
        for (uint32_t id : {41u, 42u})
            state->AddElement(new TestElement(id, 1, nullptr, {}, 1, root), 0);
        element.headSegmentKind = 3;
        element.CreateHeadSegment();
        EXPECT_NE(element.headSegment, nullptr);
        auto* arriving = new CEnChimera(nullptr, 30, Vec3{60, 0, 0}, "");
        state->AddElement(arriving, 0);
        // The enemy has to be on its way in, as the spawn animation exists only then and is what
        // the tests change.
        EXPECT_NE(arriving->spawnAnimation, nullptr);
        events = std::make_unique<CGameScriptModule>(&scripts);
        game->gameModule = events.get();
        play.levelGeometry->flashList->AddFlash(kFlashTrail, Vec3{8, 8, 0});
        // Posts one event whose values the tests can alter. The script strings carry their own
        // quotes.
        EXPECT_TRUE(events->PostEnemyActionEvent("\"fired\"", "\"turret\"", "\"Turret\"", Vec3{1, 2, 0}));
        return {&unit, &element, sensor, player, &team, variable, shot, orb, latch, detector, delay, extender, door,
                spawnPoint, bot, record, root, arriving};
    }
    // Members are set up before SetUp runs, so both pools exist before anything asks them for a
    // block. The size 4 << 20 is 4 MiB.
    std::unique_ptr<CMemoryManager> memory = std::make_unique<CMemoryManager>(64, size_t(4) << 20);
    std::unique_ptr<CMemoryManager> gameplayMemory =
        std::make_unique<CMemoryManager>(64, size_t(4) << 20, PoolUse::Gameplay);
    std::unique_ptr<CGameScriptModule> events;
};

// Each part of the gameplay state the hash covers: a change to it alone
// shows as a difference of its own entry.
TEST_F(PlaystateHashTest, EveryPartOfTheGameplayStateShowsInItsOwnHashEntry) {
    CPlaystate& play = MakeRunningSoon();
    const EveryHashedKind kinds = MakeEveryHashedKind(play);
    CKeltoUnit& unit = *kinds.unit;
    CountingElement& element = *kinds.element;
    auto* const sensor = kinds.sensor;
    auto* const player = kinds.player;
    CTeam& team = *kinds.team;
    auto* const variable = kinds.variable;
    auto* const shot = kinds.shot;
    auto* const orb = kinds.orb;
    auto* const latch = kinds.latch;
    auto* const detector = kinds.detector;
    auto* const delay = kinds.delay;
    auto* const extender = kinds.extender;
    auto* const door = kinds.door;
    auto* const spawnPoint = kinds.spawnPoint;
    auto* const bot = kinds.bot;

    // A part, the change to it, and the one label that may show up. Two labels, or none, fail the
    // comparison.
    struct Case {
        const char* part;
        std::function<void()> change;
        const char* label;
    };
    // The changes are not undone. Each row is measured from the state the rows before left, so a
    // new row has to alter the value it finds: setting what is already there would change no
    // entry.
    const Case cases[] = {
        {"the level's timer", [&] { play.levelTimer++; }, "level"},
        {"the generator", [] { Rand(); }, "generator"},
        {"a unit", [&] { unit.body->position.y += 0.5f; }, "unit 3"},
        {"a drone", [&] { unit.droneGroup->drones.Get<CDrone>(2)->strain += 1.0f; }, "drones 3"},
        {"an element", [&] { element.angle += 0.25f; }, "element 17"},
        {"a sensor", [&] { sensor->value ^= 1u; }, "sensor 9"},
        {"a player", [&] { player->factor += 0.5f; }, "player 0"},
        {"a player's record", [&] { players->localRecord->counters[0]++; }, "player 0"},
        {"a team", [&] { team.scoreBonus++; }, "team 1"},
        {"a script variable", [&] { Call(*variable, "set", {"2"}); }, "script variables"},
        {"a shot", [&] { shot->position.x += 1.0f; }, "shots"},
        {"a power-up", [&] { orb->velocity.x += 1.0f; }, "power-ups"},
        {"a shot's course", [&] { shot->velocity.y += 1.0f; }, "shots"},
        {"a multiplier's nearness", [&] { orb->closeness = 3; }, "power-ups"},
        {"a switch's latch", [&] { latch->state = 1; }, "sensor 20"},
        {"a switch's checkpoint copy", [&] { latch->savedState = 1; }, "sensor 20"},
        {"a switch's input", [&] { latch->UnlinkInput(9); }, "sensor 20"},
        {"a change detector's last input", [&] { detector->previous = 1; }, "sensor 21"},
        {"a delay's clock", [&] { delay->clock++; }, "sensor 22"},
        {"a delay's last input", [&] { delay->lastInput ^= 1u; }, "sensor 22"},
        {"a delay's output", [&] { delay->output ^= 1u; }, "sensor 22"},
        {"a delay's due list", [&] { delay->dueTicks.push_back(40); }, "sensor 22"},
        {"a delay's saved due list", [&] { delay->savedDueTicks.push_back(40); }, "sensor 22"},
        {"an extender's count", [&] { extender->remaining = 3; }, "sensor 23"},
        {"a door's state", [&] { door->closed = 0; }, "door 5"},
        {"a door's frames", [&] { door->frameCount++; }, "door 5"},
        {"a door's checkpoint copy", [&] { door->savedClosed = 0; }, "door 5"},
        {"a unit's bonus", [&] { unit.bonus += 1.0f; }, "unit 3"},
        {"a unit's spawn protection", [&] { unit.spawnProtection--; }, "unit 3"},
        {"a unit's hit protection", [&] { unit.hitProtection = 70; }, "unit 3"},
        {"a unit's shell readiness", [&] { unit.shellReady ^= 1u; }, "unit 3"},
        {"a unit's shell recharge", [&] { unit.shellRecharge = 5; }, "unit 3"},
        {"a unit's tick", [&] { unit.tick++; }, "unit 3"},
        {"a unit's activity", [&] { unit.activityValue += 0.001f; }, "unit 3"},
        {"a unit's press history", [&] { unit.pressHistory[299] = 1; }, "unit 3"},
        {"a unit's speed factor", [&] { unit.speedFactor = 1.3f; }, "unit 3"},
        {"a unit's boost colours", [&] { unit.boostColors[2].g = 1.0f; }, "unit 3"},
        {"a unit's returned drones", [&] { unit.returnedDrones.Add(new uint32_t(40)); }, "unit 3"},
        {"a unit's move target", [&] { unit.moveTarget = std::make_unique<Vec3>(Vec3{1, 1, 0}); }, "unit 3"},
        {"a unit's dash charge", [&] { unit.dashAbility->charges[0] *= 0.5f; }, "unit 3"},
        {"a unit's shooting", [&] { unit.shootAbility->framesSinceActivation = 3; }, "unit 3"},
        {"a drone's side", [&] { unit.droneGroup->drones.Get<CDrone>(1)->side ^= 1u; }, "drones 3"},
        {"a drone's phase", [&] { unit.droneGroup->drones.Get<CDrone>(1)->phaseB += 0.1f; }, "drones 3"},
        {"a drone's lost flag", [&] { unit.droneGroup->drones.Get<CDrone>(3)->lost ^= 1u; }, "drones 3"},
        {"a drone's lost point", [&] { unit.droneGroup->drones.Get<CDrone>(3)->lostPoint.x += 2.0f; }, "drones 3"},
        {"a drone's recovery", [&] { unit.droneGroup->drones.Get<CDrone>(0)->recovery = 9; }, "drones 3"},
        {"an element's move target", [&] { element.moveTarget = std::make_unique<Vec3>(Vec3{4, 4, 0}); }, "element 17"},
        {"an element's script invincibility", [&] { element.scriptInvincibility = -1; }, "element 17"},
        {"a player's rules", [&] { player->rules.blocked[1] = 1; }, "player 0"},
        {"a player's checkpoint rules", [&] { player->savedRules.droneLimit = 5; }, "player 0"},
        {"a spawn point", [&] { spawnPoint->used = 1; }, "spawn point 0"},
        {"a pending spawn", [&] { play.pendingSpawns[2].countdown = 30; }, "level"},
        {"a HUD rule", [&] { play.hud.fragsScore ^= 1u; }, "level"},
        {"a checkpoint's HUD rules", [&] { play.savedHud.noPause ^= 1u; }, "level"},
        {"a restart request", [&] { play.restartRequested = 1; }, "level"},
        {"a guide", [&] { bot->facePosition.y += 3.0f; }, "guides"},
        {"a guide's typing", [&] { bot->shownCount += 1; }, "guides"},
        {"a guide's checkpoint copy", [&] {
             // The play state's list keeps this copy, so the test does not delete it.
             auto* state = new CBotState();
             state->name = "guide";
             play.savedBotStates.Add(state);
         }, "guides"},
        {"the guide's player", [&] { play.botPlayer->rules.scripted ^= 1u; }, "guide player"},
        {"a script thread's wait", [&] { scripts.GetThreadAt(0)->waitCount = 12; }, "script threads"},
        {"an element record's checkpoint mark", [&] { kinds.record->stoodAtCheckpoint = 1; }, "element records"},
        // The bodies as the physics reads them.
        {"a unit's body size", [&] { unit.body->scale.x *= 1.5f; }, "unit 3"},
        {"a unit's turn", [&] { unit.body->angularVelocity.z = 0.1f; }, "unit 3"},
        {"a unit's damping", [&] { unit.body->linearDamping = 0.5f; }, "unit 3"},
        {"a unit's top speed", [&] { unit.body->maxSpeed += 4.0f; }, "unit 3"},
        {"a drone's contacts", [&] { unit.droneGroup->drones.Get<CDrone>(2)->renderObject->collisionMode ^= 1u; },
         "drones 3"},
        {"a drone's contact filter", [&] { unit.droneGroup->drones.Get<CDrone>(2)->renderObject->filterFlags ^= 4u; },
         "drones 3"},
        {"a drone's mass", [&] { unit.droneGroup->drones.Get<CDrone>(0)->renderObject->mass *= 2.0f; }, "drones 3"},
        {"an element's size", [&] { element.graphic->scale.x += 2.0f; }, "element 17"},
        {"an element's growth rate", [&] { element.graphic->scaleRate.x = 0.5f; }, "element 17"},
        {"an element's collision radius", [&] { element.graphic->radius += 1.0f; }, "element 17"},
        {"an element taken out of the physics", [&] { element.graphic->physicsEnabled ^= 1u; }, "element 17"},
        {"an element's contact group", [&] { element.graphic->group = 9; }, "element 17"},
        {"an element's bounce", [&] { element.graphic->bounceLoss = 0.25f; }, "element 17"},
        {"an element made static", [&] { element.graphic->isStatic ^= 1u; }, "element 17"},
        {"an element's body kind", [&] { element.graphic->typeId = 777; }, "element 17"},
        {"an element's head kind", [&] { element.headSegmentKind = 4; }, "element 17"},
        {"an element's body description", [&] { element.bodyChecksum = 0x1234u; }, "element 17"},
        {"an element's shown segment", [&] { element.headSegment->visible ^= 1u; }, "element 17"},
        {"a composite root's part order",
         [&] {
             // Swaps the two parts without adding or removing any, so only the order can account
             // for the difference.
             CEnemy* first = kinds.root->parts->Get<CEnemy>(0);
             kinds.root->parts->SetAt(0, kinds.root->parts->Get<CEnemy>(1));
             kinds.root->parts->SetAt(1, first);
         },
         "element 40"},
        {"an arrival's visibility to come", [&] { kinds.arriving->spawnAnimation->pendingVisibility ^= 1u; },
         "element 30"},
        {"an arrival's size", [&] { kinds.arriving->spawnAnimation->endValue += 1.0f; }, "element 30"},
        {"a flash's drift", [&] { play.levelGeometry->flashList->Get(0)->renderObject->velocity.x += 0.5f; },
         "flashes"},
        {"a flash's fading", [&] { play.levelGeometry->flashList->Get(0)->value *= 0.5f; }, "flashes"},
        {"a game event's value", [&] { events->GetEventAt(0)->values[0][2] = 'X'; }, "script events"},
        {"a game event taken by a script", [&] { events->GetEventAt(0)->consumed ^= 1u; }, "script events"},
        {"an arrival's physics switch", [&] { kinds.arriving->spawnAnimation->physicsFlag ^= 1u; }, "element 30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        EXPECT_EQ(EntriesChangedBy(play, c.change), c.label);
    }
}

// The labels of the entries in which two collections differ, joined by ", ".
std::string DifferingEntries(const CStateHash& a, const CStateHash& b) {
    std::string differing;
    // Entries are paired by index; a differing count would pair the wrong ones and is reported by
    // itself.
    EXPECT_EQ(a.GetEntries().size(), b.GetEntries().size());
    for (size_t i = 0; i < a.GetEntries().size() && i < b.GetEntries().size(); ++i) {
        const StateHashEntry& x = a.GetEntries()[i];
        const StateHashEntry& y = b.GetEntries()[i];
        // Compares kind and id besides the hash, because the two collections need not come from
        // the same moment and an entry might belong to another object.
        if (x.kind == y.kind && x.id == y.id && x.hash == y.hash)
            continue;
        char label[32];
        CStateHash::FormatLabel(y, label, sizeof label);
        differing += (differing.empty() ? "" : ", ") + std::string(label);
    }
    return differing;
}

// A body's settings go into its entry as a digest that a hash kept from
// frame to frame makes anew only when they change. Each setting of a unit's,
// a drone's and an element's body, changed, shows in that entry alone, as a
// fresh hash of the same state has it; changed back, the entry is the old.
TEST_F(PlaystateHashTest, EachBodySettingShowsInItsEntryThroughTheKeptHash) {
    CPlaystate& play = MakeRunningSoon();
    CKeltoUnit& unit = AddUnit(3, {1, 2, 0});
    unit.droneGroup->AddDrones(4, 0, 1);
    CountingElement& element = AddElement(17);
    // A second element that is not touched: if it were given the digest of a changed body by
    // mistake, its label would appear as well.
    AddElement(18);
    // One body for each path by which a body reaches the hash: a unit, one drone inside a swarm,
    // and an element.
    const struct {
        const char* label;
        CTransform* body;
    } bodies[] = {
        {"unit 3", unit.body},
        {"drones 3", unit.droneGroup->drones.Get<CDrone>(2)->renderObject},
        {"element 17", element.graphic},
    };
    // Each change moves the value away from whatever it is, by adding or flipping, so it works on
    // all three bodies. The last row goes to the next float up, the smallest step there is.
    const struct {
        const char* name;
        std::function<void(CTransform&)> change;
    } settings[] = {
        {"scale x", [](CTransform& b) { b.scale.x += 0.5f; }},
        {"scale y", [](CTransform& b) { b.scale.y += 0.5f; }},
        {"scale z", [](CTransform& b) { b.scale.z = -b.scale.z; }},
        {"growth x", [](CTransform& b) { b.scaleRate.x += 0.25f; }},
        {"growth y", [](CTransform& b) { b.scaleRate.y += 0.25f; }},
        {"growth z", [](CTransform& b) { b.scaleRate.z += 0.25f; }},
        {"turn x", [](CTransform& b) { b.angularVelocity.x += 0.1f; }},
        {"turn y", [](CTransform& b) { b.angularVelocity.y += 0.1f; }},
        {"turn z", [](CTransform& b) { b.angularVelocity.z += 0.1f; }},
        {"turn damping", [](CTransform& b) { b.angularDamping += 0.125f; }},
        {"damping", [](CTransform& b) { b.linearDamping += 0.125f; }},
        {"growth damping", [](CTransform& b) { b.scaleRateDamping += 0.125f; }},
        {"top speed", [](CTransform& b) { b.maxSpeed += 3.0f; }},
        {"mass", [](CTransform& b) { b.mass += 2.0f; }},
        {"radius", [](CTransform& b) { b.radius += 1.0f; }},
        {"bounce", [](CTransform& b) { b.bounceLoss += 0.25f; }},
        {"contact mode", [](CTransform& b) { b.collisionMode ^= 3u; }},
        {"contact filter", [](CTransform& b) { b.filterFlags ^= 4u; }},
        {"contact group", [](CTransform& b) { b.group += 9; }},
        {"physics switch", [](CTransform& b) { b.physicsEnabled ^= 1u; }},
        {"shape", [](CTransform& b) { b.shape ^= 2u; }},
        {"body kind", [](CTransform& b) { b.typeId += 1000; }},
        {"static", [](CTransform& b) { b.isStatic ^= 1u; }},
        {"the least bit of the mass", [](CTransform& b) { b.mass = std::nextafter(b.mass, 1e9f); }},
    };
    // One hash is reused for each collection and can carry digests over; the other is taken once
    // and remains the picture of the untouched level.
    CStateHash kept, unchanged;
    kept.Collect(play);
    unchanged.Collect(play);
    for (const auto& body : bodies)
        for (const auto& setting : settings) {
            SCOPED_TRACE(std::string(body.label) + ": " + setting.name);
            // The whole transform is kept and copied back. Undoing a sum of floats by subtracting
            // could be off in the last bit, and the check after it would fail.
            const CTransform before = *body.body;
            setting.change(*body.body);
            kept.Collect(play);
            // Made anew for each setting, so it has no earlier digests to lean on and shows what
            // the entry ought to be.
            CStateHash fresh;
            fresh.Collect(play);
            EXPECT_EQ(DifferingEntries(fresh, kept), "") << "the kept hash and a fresh one part";
            EXPECT_EQ(DifferingEntries(unchanged, kept), body.label);
            static_cast<CTransform&>(*body.body) = before;
            kept.Collect(play);
            // The way back matters as well: a digest that stayed on the changed values would show
            // up here.
            EXPECT_EQ(DifferingEntries(unchanged, kept), "") << "changed back";
        }
}

// A kept hash meets the bodies in list order: when bodies change places, go
// or come, each meets a copy another body left. Every entry is still the one
// a fresh hash gives, and the order still shows.
TEST_F(PlaystateHashTest, BodiesMeetingCopiesOtherBodiesLeftHashAsAFreshHashDoes) {
    CPlaystate& play = MakeRunningSoon();
    CKeltoUnit& unit = AddUnit(3, {1, 2, 0});
    unit.droneGroup->AddDrones(6, 0, 1);
    // The list itself, by reference, as the cases below change its order and its length.
    NX_CPtrArray& drones = unit.droneGroup->drones;
    for (int32_t i = 0; i < drones.GetCount(); ++i)
        drones.Get<CDrone>(i)->renderObject->mass = 1.0f + float(i);  // settings of their own
    CountingElement& first = AddElement(17);
    CountingElement& second = AddElement(18);
    first.graphic->scale = {2, 2, 2};
    second.graphic->scale = {5, 5, 5};
    CStateHash kept;
    kept.Collect(play);

    // The cases run one after the other on the same level: the swarm is first reordered, then
    // shorter by one, then longer than at any time before.
    const struct {
        const char* change;
        std::function<void()> apply;
        const char* shows;  // the entries it changes
    } cases[] = {
        {"two drones swapped", [&] { drones.Swap(0, 1); }, "drones 3"},
        {"a drone gone", [&] {
             // Flagged first and then purged, so that the drones behind it close up and meet
             // digests of their former neighbours.
             drones.Get<CDrone>(2)->state = kDroneDead;
             unit.droneGroup->PurgeDeadDrones();
         }, "drones 3"},
        // Placed near the owner by the generator.
        {"more drones than ever", [&] { unit.droneGroup->AddDrones(3, 0, 1); }, "generator, drones 3"},
        {"the elements' bodies swapped their sizes",
         [&] { std::swap(first.graphic->scale, second.graphic->scale); }, "element 17, element 18"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        // A copy of the kept hash as it was, since the next Collect overwrites it.
        const CStateHash before = kept;
        c.apply();
        kept.Collect(play);
        CStateHash fresh;
        fresh.Collect(play);
        EXPECT_EQ(DifferingEntries(fresh, kept), "");
        // The label has to appear even for a mere swap: the order of the drones is part of the
        // state.
        EXPECT_EQ(DifferingEntries(before, kept), c.shows);
    }
}

// Swarms are hashed two at a time, side by side. Each swarm's entry is the
// one it has hashed alone, whichever of a pair it is and whichever of the
// two is longer; a setting changed in the second of a pair shows in its
// entry alone, through the kept hash as through a fresh one.
TEST_F(PlaystateHashTest, SwarmsHashedSideBySideGiveTheEntriesEachGivesAlone) {
    CPlaystate& play = MakeRunningSoon();
    const int32_t droneCounts[] = {4, 7, 5, 0, 2};  // pairs (4, 7) and (5, 0), and 2 alone
    for (int32_t i = 0; i < int32_t(std::size(droneCounts)); ++i) {
        // The swarms belong to the players 3 to 7, so swarm 1 is the one labelled "drones 4" at
        // the end.
        CKeltoUnit& unit = AddUnit(3 + i, {float(40 * i), 0, 0});
        unit.droneGroup->AddDrones(droneCounts[i], 0, 1);
        // Every other swarm with settings of their own, so that a body
        // mostly differs from the one before it.
        for (int32_t k = 0; i % 2 == 1 && k < unit.droneGroup->drones.GetCount(); ++k)
            unit.droneGroup->drones.Get<CDrone>(k)->renderObject->mass = 1.0f + float(k);
    }
    AddElement(17);  // its body's copy lies past all the drones'
    NX_CPtrArray& groups = play.droneGroups;
    ASSERT_EQ(groups.GetCount(), int32_t(std::size(droneCounts)));
    // Finds a swarm's entry by its owner, since its index changes once the other swarms are taken
    // out.
    const auto droneEntry = [](const CStateHash& hash, int32_t owner) {
        for (const StateHashEntry& entry : hash.GetEntries())
            if (entry.kind == kHashDrones && entry.id == owner)
                return entry.hash;
        // Reports the missing entry without ending the test; the 0 is there only because the
        // lambda has to return something.
        ADD_FAILURE() << "no entry for the drones of " << owner;
        return uint64_t(0);
    };
    CStateHash together;
    together.Collect(play);
    for (int32_t i = 0; i < groups.GetCount(); ++i) {
        SCOPED_TRACE("swarm " + std::to_string(i));
        auto* group = groups.Get<CDroneGroup>(i);
        const int32_t owner = group->owner->playerId;
        // The swarm the only one in the level: hashed alone.
        void* kept[std::size(droneCounts)];
        // Noted before the list is emptied, as it is needed again to put the groups back.
        const int32_t count = groups.GetCount();
        for (int32_t k = 0; k < count; ++k)
            kept[k] = groups.GetAt(k);
        // Empties the list but leaves the groups alive: the pointers are kept and go back in the
        // same order, on which the pairing depends.
        groups.RemoveAll();
        groups.Add(group);
        CStateHash alone;
        alone.Collect(play);
        groups.RemoveAll();
        for (int32_t k = 0; k < count; ++k)
            groups.Add(kept[k]);
        // Equal for each swarm, so neither its partner nor its place in a pair has left a trace in
        // the entry.
        EXPECT_EQ(droneEntry(alone, owner), droneEntry(together, owner));
    }

    // Beside the first swarm's drones, and past its end.
    const CStateHash before = together;
    // The second swarm has seven drones and the first four: index 2 is hashed beside a drone of
    // the first, index 6 after the first has run out.
    groups.Get<CDroneGroup>(1)->drones.Get<CDrone>(2)->renderObject->radius += 1.0f;
    groups.Get<CDroneGroup>(1)->drones.Get<CDrone>(6)->renderObject->radius += 1.0f;
    together.Collect(play);
    CStateHash fresh;
    fresh.Collect(play);
    EXPECT_EQ(DifferingEntries(fresh, together), "");
    EXPECT_EQ(DifferingEntries(before, together), "drones 4");
}

// A desync planted in one peer, one object of each hashed kind changed after
// frame N's hash of the other peer was taken, is reported by the comparison
// of the two hash logs at frame N, with that object named.
TEST_F(PlaystateHashTest, APlantedDesyncOfEachKindIsReportedAtItsFrameWithItsObject) {
    // One play state plays both peers. Nothing is simulated, so the only difference between the
    // logs is the change made between two writes.
    CPlaystate& play = MakeRunningSoon();
    const EveryHashedKind kinds = MakeEveryHashedKind(play);
    struct Case {
        StateHashKind kind;
        std::function<void()> change;
        const char* label;
    };
    const Case cases[] = {
        {kHashLevel, [&] { play.phaseFrames++; }, "level"},
        {kHashGenerator, [] { Rand(); }, "generator"},
        {kHashUnit, [&] { kinds.unit->body->position.x += 0.25f; }, "unit 3"},
        {kHashDrones, [&] { kinds.unit->droneGroup->drones.Get<CDrone>(1)->recovery++; }, "drones 3"},
        {kHashElement, [&] { kinds.element->angle += 0.5f; }, "element 17"},
        {kHashSensor, [&] { kinds.delay->clock++; }, "sensor 22"},
        {kHashPlayer, [&] { kinds.player->multiplier++; }, "player 0"},
        {kHashTeam, [&] { kinds.team->scoreBonus++; }, "team 1"},
        {kHashScriptVariables, [&] { Call(*kinds.variable, "set", {"9"}); }, "script variables"},
        {kHashProjectiles, [&] { kinds.shot->position.y += 1.0f; }, "shots"},
        {kHashPowerUps, [&] { kinds.orb->closeness = 5; }, "power-ups"},
        {kHashDoor, [&] { kinds.door->frameCount++; }, "door 5"},
        {kHashSpawnPoint, [&] { kinds.spawnPoint->used ^= 1u; }, "spawn point 0"},
        {kHashBotPlayer, [&] { play.botPlayer->rules.scripted ^= 1u; }, "guide player"},
        {kHashScriptThreads, [&] { scripts.GetThreadAt(0)->waitCount += 3; }, "script threads"},
        {kHashBots, [&] { kinds.bot->facePosition.x += 2.0f; }, "guides"},
        {kHashElementRecords, [&] { kinds.record->spawnCount++; }, "element records"},
        {kHashSensorCopy, [&] { kinds.delay->checkpointCopy[1] ^= 1u; }, "sensor copy 22"},
        {kHashScriptEvents, [&] { events->GetEventAt(0)->consumed ^= 1u; }, "script events"},
        {kHashFlashes, [&] { play.levelGeometry->flashList->Get(0)->renderObject->position.y += 1.0f; }, "flashes"},
    };
    // Makes the table complete by force: a new kind of hash entry fails this test until a row
    // plants a desync in it.
    bool planted[kHashKindCount] = {};
    for (const Case& c : cases)
        planted[c.kind] = true;
    for (uint32_t kind = 0; kind < kHashKindCount; ++kind)
        EXPECT_TRUE(planted[kind]) << "no desync planted in hash kind " << kind;

    // Twelve frames with the change at the seventh leave equal frames before it and, as both logs
    // then see the changed object, equal ones after it.
    constexpr uint32_t kFrames = 12;
    constexpr uint32_t kPlantFrame = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string names[2] = {temp / "clean", temp / "planted"};
        std::unique_ptr<CStateHashLog> logs[2];
        for (int32_t i = 0; i < 2; ++i) {
            // Each log writes two files: the hash of each frame, and the detail from which the
            // differing object can be named.
            logs[i].reset(CStateHashLog::Open(names[i] + ".hashes"));
            ASSERT_NE(logs[i], nullptr);
            ASSERT_TRUE(logs[i]->OpenDetail(names[i] + ".detail"));
        }
        // Both peers hold the changed object from the next frame on: only
        // frame N tells them apart, and it must be named.
        for (uint32_t frame = 1; frame <= kFrames; ++frame) {
            // The number is set by hand because no frame runs here; the log takes it from the play
            // state.
            play.frameNumber = frame;
            logs[0]->WriteFrame(play);
            if (frame == kPlantFrame)
                c.change();
            logs[1]->WriteFrame(play);
        }
        // Closed before they are read, so that nothing is left in a buffer.
        logs[0].reset();
        logs[1].reset();
        const std::string hashes[2] = {ReadText(names[0] + ".hashes"), ReadText(names[1] + ".hashes")};
        const std::string message = DescribeRunDifference(hashes[0], hashes[1], ReadText(names[0] + ".detail"),
                                                          ReadText(names[1] + ".detail"));
        const std::string frame = std::to_string(kPlantFrame);
        // rfind with position 0 matches only at the start of the text, so this asks whether the
        // message begins that way. The space after the number keeps 7 from matching 70.
        EXPECT_EQ(message.rfind("the runs part at frame " + frame + " ", 0), 0u) << message;
        EXPECT_NE(message.find("first differing object: frame " + frame + ": " + c.label + " "), std::string::npos)
            << message;
        // Six frames, 1 to 6, agree before the planted one.
        EXPECT_EQ(CompareRanFrames(hashes[0], hashes[1]).comparedFrames, kPlantFrame - 1);
    }
}

// What one peer holds for itself, or only draws, leaves the hash alone: two
// machines of one game differ there without a desync.
TEST_F(PlaystateTest, PeerLocalAndCosmeticStateLeavesTheHashAlone) {
    CPlaystate& play = MakeRunningSoon();
    CKeltoUnit& unit = AddUnit(0, {1, 2, 0});
    // Drones, a shot, a multiplier, guides and a flash are all added so that each holds fields of
    // both sorts: those that play reads and those that only the drawing does.
    unit.droneGroup->AddDrones(3, 0, 1);
    CountingElement& element = AddElement(17);
    auto* player = new CPlayer(0, "player1");
    play.players.Add(player);
    const float white[4] = {1, 1, 1, 1};
    auto* shot = new CProjectile(nullptr, white, 4.0f, Vec3{50, 0, 0}, Vec3{}, 0.0f, 100, "", 0);
    ASSERT_EQ(play.AddProjectile(shot, 0), 1u);
    play.AddMultiplier(0, Vec3{5, 5, 0}, 0, nullptr);
    auto* orb = static_cast<CMultiplier*>(play.powerUps.Get<CPowerUp>(0));
    auto* guide = new CBot(nullptr, "guide");
    auto* pinned = new CBot(nullptr, "pinned");
    // Fixed to the screen, so its point in the world follows from this peer's view and must stay
    // out of the hash. The other guide stands in the world, where that point counts.
    pinned->MoveToScreen(Vec3{100.0f, 50.0f, 0.0f});
    ASSERT_EQ(play.AddBot(guide, 0), 1u);
    ASSERT_EQ(play.AddBot(pinned, 0), 1u);
    CTeam* team = play.CreateTeams();
    ASSERT_NE(team, nullptr);
    auto* arriving = new CEnChimera(nullptr, 30, Vec3{60, 0, 0}, "");
    state->AddElement(arriving, 0);
    ASSERT_NE(arriving->spawnAnimation, nullptr);
    play.levelGeometry->flashList->AddFlash(kFlashMenu, Vec3{8, 8, 0});
    struct Case {
        const char* part;
        std::function<void()> change;
    };
    // Script variables and threads and the element records hold no
    // peer-local or cosmetic field, and their entries say so; doors, sensors,
    // spawn points and the guide's player are tested on a loaded level below.
    const Case cases[] = {
        {"a team's shown name", [&] { team->displayName = "Blue"; }},
        {"the sync check this peer holds", [&] { play.syncHeldCheck ^= 0x5A000000u; }},
        {"the sync check parts heard", [&] { play.syncLowParts[1] = 0x80012345u; }},
        {"this peer's out-of-sync draws", [&] { play.desyncDrawState += 7; }},
        {"the local record's best multiplier", [&] { players->localRecord->playWords[kBestMultiplierWord] = 40; }},
        {"the local record's outcome", [&] { players->localRecord->playWords[kPlayWordOutcome] = kOutcomeOutOfSync; }},
        {"the record's display name", [&] { players->localRecord->SetName("someone else"); }},
        {"the record's active flag, cleared when this peer's lobby hears of a departure",
         [&] { players->localRecord->active ^= 1; }},
        {"whose camera follows a spawn", [&] { play.pendingSpawns[0].cameraFollows ^= 1; }},
        {"the letterbox bars' height", [&] { play.hud.barHeight += 4.0f; }},
        {"the fade's progress", [&] { play.hud.fadeValue = 0.5f; }},
        {"the side glow", [&] { play.sideOverlayValue = 0.7f; }},
        {"the HUD multiplier's pulse", [&] { play.multiplierPulse = 9; }},
        {"the unit's colour", [&] { unit.colour[1] = 0.25f; }},
        {"the unit's shown radius", [&] { unit.shownRadius += 3.0f; }},
        {"the unit's floating name", [&] { unit.nameAlpha = 0.5f; }},
        {"a drone's colour", [&] { unit.droneGroup->drones.Get<CDrone>(1)->baseColour[0] = 0.5f; }},
        {"an element's colour", [&] { element.colour.r = 0.9f; }},
        {"a body's address kept for the contacts", [&] { element.graphic->userData += 16; }},
        {"a body's physics pair, given anew each step", [&] { element.graphic->pairIndex += 3; }},
        {"a body's third axis, which only the drawing reads", [&] { element.graphic->axisZ.x = 0.5f; }},
        {"an arrival's ring, from this peer's view", [&] { arriving->spawnAnimation->startDistance += 300.0f; }},
        {"an arrival's colour", [&] { arriving->spawnAnimation->colour[0] = 0.1f; }},
        {"a flash's turn and colour",
         [&] {
             // Turn and colour are only drawn. The flash's drift, position and fading do enter the
             // hash, as the tests above show.
             CFlash& flash = *play.levelGeometry->flashList->Get(0);
             flash.renderObject->axisX = Vec3{0, 1, 0};
             flash.renderObject->colorGreen = 0.2f;
         }},
        {"a shot's sparkle", [&] { shot->sparkleAngleA += 1.0f; }},
        {"a multiplier's fade", [&] { orb->alpha = 0.5f; }},
        {"the cosmetic table random", [] { TableRandomFloat(1.0f); }},
        {"a guide's wobble", [&] { guide->wobble.x += 0.01f; }},
        {"a guide's gaze", [&] { guide->gazePoint.y += 4.0f; }},
        {"a guide's colour on its way", [&] { guide->primary.r = 0.3f; }},
        {"a guide's eyes", [&] { guide->animators.shownPupil = 0.2f; }},
        {"a pinned guide's world point", [&] { pinned->facePosition.x += 30.0f; }},
        {"a pinned guide's chase point", [&] { pinned->chasePoint.x += 30.0f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        // The empty text means that no entry changed, and the helper then checks that the frame
        // hash stayed as well.
        EXPECT_EQ(EntriesChangedBy(play, c.change), "");
    }
}

// A small level read through the game's own loader: two walls with a door
// between them that a delay of a player detector holds, a switch,
// a player start; and the guide's player of the first campaign.
constexpr const char* kHashedGateLevel = R"(header
preset: Block
  type: Wall
  Geometry: Pillar
start: Player 1
  place: 0 0
sensor: gate
  kind: Player Detector
  place: 200 0
  half width: 60
  half height: 100
sensor: latch
  kind: Switch
  place: 0 100
  initial state: 1
sensor: hold
  kind: Delay
  place: 50 100
  input: gate
  duration: 30
wall: Block
  corner: 300 -300
  corner: 380 -300
  corner: 380 -60
  corner door bottom: 300 -60
wall: Block
  corner door top: 300 60
  corner: 380 60
  corner: 380 300
  corner: 300 300
door
  from: door bottom
  to: door top
  sensor: hold
)";

class LevelHashTest : public PlaystateTest {
protected:
    void TearDown() override {
        // The collection belongs to the unique_ptr of this fixture. Taking it off the game here
        // keeps the base class's TearDown from deleting it a second time.
        game->currentCollection = nullptr;
        PlaystateTest::TearDown();
        memory.reset();  // after the doors, whose beams are its blocks
    }
    // The level read and its guide's player made as the campaign makes it.
    CPlaystate& LoadGateLevel() {
        // The text above is compiled to a level file and read back by the game's loader, so the
        // objects are linked by it and not by hand.
        CompiledLevel compiled;
        std::string error;
        EXPECT_TRUE(CompileLevelDescription("gate.txt", kHashedGateLevel, "Gate", compiled, error, PlayedAsChecked())) << error;
        const std::string path = temp / "Gate.lvl";
        WriteTestFile(path, compiled.file);
        TestPlaystate& play = MakePlaystate();
        EXPECT_EQ(ReadLevelAt(play, path), 61);
        campaign = std::make_unique<CLevelCollection>("Basics");
        game->currentCollection = campaign.get();
        // Switched on for this one call only, as the bot's player is refused outside a built-in
        // sequence.
        game->builtInSequence = 1;
        EXPECT_EQ(play.CreateBotPlayer(), 1);
        game->builtInSequence = 0;
        return play;
    }
    std::unique_ptr<CLevelCollection> campaign;
    std::unique_ptr<CMemoryManager> memory = std::make_unique<CMemoryManager>(64, size_t(4) << 20);
};

// Doors, sensors, spawn points and the guide's player of a real level: a
// gameplay field changed shows in that object's own entry; what one peer
// holds for itself or only draws leaves the hash alone.
TEST_F(LevelHashTest, ALoadedLevelsDoorsSensorsStartsAndGuidePlayerHashWhatPlayReads) {
    CPlaystate& play = LoadGateLevel();
    // Guards what follows: the objects are fetched by index, which needs one door, three sensors
    // and one start.
    ASSERT_EQ(play.levelGeometry->doors.GetCount(), 1);
    ASSERT_EQ(play.levelSnapshot->sensors.GetCount(), 3);
    ASSERT_EQ(play.spawnPoints.GetCount(), 1);
    ASSERT_NE(play.botPlayer, nullptr);
    CDoor& door = *play.levelGeometry->doors.Get<CDoor>(0);
    ASSERT_NE(door.segmentA, nullptr) << "the door spans its corners";
    // The sensors come in the order of the description: gate, latch, hold. The casts are
    // unchecked, so a change to the text above has to be followed here.
    auto& gate = *play.levelSnapshot->sensors.Get<CSeArea>(0);
    auto& latch = *play.levelSnapshot->sensors.Get<CSeLogSwitch>(1);
    auto& hold = *play.levelSnapshot->sensors.Get<CSeLogDelay>(2);
    CPlayerSpawnPoint& start = *play.spawnPoints.Get<CPlayerSpawnPoint>(0);
    CPlayer& guide = *play.botPlayer;
    // Ids are given out during the load, so the labels are built from them and not written down.
    const std::string doorLabel = "door " + std::to_string(door.id);
    const std::string gateLabel = "sensor " + std::to_string(gate.id);

    struct Case {
        const char* part;
        std::function<void()> change;
        std::string label;  // the entry that changes; empty: the hash stays
    };
    // The rows build on one another, as nothing is undone. The door is drawn first and opened only
    // later on.
    const Case cases[] = {
        // Only drawn: the door near this peer's camera makes sparks and beams
        // from the table random, a change sweeps a burst along it, the marker
        // is the editor's; the barrier's height range places the beams.
        {"a door drawn near this peer's camera",
         [&] {
             // The effects have to be on for the door to make any beams. The check after the
             // drawing confirms that it did, or an unchanged hash would mean nothing.
             game->gameOption = 1;  // this player's effects setting
             for (int32_t i = 0; i < 10; ++i)
                 door.Draw();
             EXPECT_GT(door.beams.GetCount(), 0);
         },
         ""},
        {"a door's burst", [&] { door.toggleTimer = kDoorToggleFrames; }, ""},
        {"a door's marker", [&] { door.marker->visible ^= 1u; }, ""},
        {"a door's beam height", [&] { door.highZ += 40.0f; }, ""},
        // The editor's alone: a sensor's visible flag and mark, a detector's
        // kept aspect ratio.
        {"a sensor hidden in the editor", [&] { gate.SetVisible(0); }, ""},
        {"a sensor's editor mark", [&] { latch.editorMark = 1; }, ""},
        {"a detector's kept aspect ratio", [&] { gate.aspectRatio = 0.9f; }, ""},
        // A player start holds no peer-local or drawn field (its name never
        // changes in play), and the guide's player has no player record
        // whose peer-held words could enter.
        // What play reads and writes.
        {"a door opened", [&] { door.Open(0); }, doorLabel},
        {"a door's checkpoint copy", [&] { door.savedClosed ^= 1u; }, doorLabel},
        {"a door's frames", [&] { door.frameCount++; }, doorLabel},
        {"a door's sensor", [&] { door.sensorId = uint32_t(latch.id); }, doorLabel},
        {"a detector's signal", [&] { gate.value ^= 1u; }, gateLabel},
        {"a detector's script trigger", [&] { gate.trigger = 1; }, gateLabel},
        {"a detector's override", [&] { gate.override = kOutputForcedHigh; }, gateLabel},
        {"a switch's latch", [&] { latch.state ^= 1u; }, "sensor " + std::to_string(latch.id)},
        {"a delay's due list", [&] { hold.dueTicks.push_back(12); }, "sensor " + std::to_string(hold.id)},
        {"a detector's checkpoint copy", [&] { gate.checkpointCopy[1] ^= 1u; }, "sensor copy " + std::to_string(gate.id)},
        {"a player start switched off", [&] { start.state = 0; }, "spawn point 0"},
        {"a player start's team", [&] { start.teamNumber = 2; }, "spawn point 0"},
        {"the guide's invincibility", [&] { guide.rules.invincibility = -1; }, "guide player"},
        {"the guide's input", [&] { guide.input[0] ^= 1u; }, "guide player"},
        {"the guide's checkpoint team", [&] { guide.savedTeamNumber = 3; }, "guide player"},
    };
    // The guide's player has no record in the player list, so its entry can come only from the
    // player object.
    ASSERT_EQ(g_PlayerList->FindPlayer(int32_t(guide.playerId)), nullptr);
    // The table that the drawing takes its cosmetic random numbers from, filled before the door is
    // drawn.
    FillRandomTable();
    CCamera& camera = StartRenderer();
    // Placed right over the door, because a door far from the camera would not make the sparks and
    // beams the first row needs.
    camera.eye = Vec3{door.GetPosition().x, door.GetPosition().y, -400.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        EXPECT_EQ(EntriesChangedBy(play, c.change), c.label);
    }
}

// A pass whose frame did not run is marked with the last frame that ran:
// "paused" where it drew from the gameplay generator (a single-player pause),
// "stalled" where it drew nothing (the lockstep queue held it).
TEST_F(PlaystateTest, TheHashLogWritesOneLinePerFrameThatRanAndMarksThoseThatDidNot) {
    const std::string path = temp / "hashes.txt";
    std::unique_ptr<CStateHashLog> log(CStateHashLog::Open(path));
    ASSERT_NE(log, nullptr);
    // The game only borrows the log. It is taken off again before the log is destroyed, or a later
    // frame would write to it.
    game->hashLog = log.get();
    CPlaystate& play = MakeRunningSoon();
    Frame();
    Frame();
    SetFrameReady(false);
    Frame();
    SetFrameReady(true);
    Frame();
    play.Pause();
    // Paused with the queue ready: the pass draws from the generator and is marked "paused". The
    // next one is paused and held, draws nothing and is marked "stalled".
    Frame();
    SetFrameReady(false);
    Frame();
    SetFrameReady(true);
    play.Resume();
    Frame();
    game->hashLog = nullptr;
    // Destroys the log, which completes the file before it is read.
    log.reset();
    std::istringstream lines(ReadText(path));
    std::vector<std::string> marks;
    for (std::string line; std::getline(lines, line);) {
        // Splits a line at its first space into frame number and mark. A rest of 16 characters is
        // taken for a 64-bit hash in hexadecimal and replaced by a word, as its value is of no
        // interest here.
        const std::string rest = line.substr(line.find(' ') + 1);
        marks.push_back(line.substr(0, line.find(' ') + 1) + (rest.size() == 16 ? "hash" : rest));
    }
    // Seven passes, seven lines: frame 1 is named twice and frame 2 three times, as each held pass
    // repeats the last frame that ran.
    const std::vector<std::string> expected = {"0 hash",   "1 hash",    "1 stalled", "2 hash",
                                               "2 paused", "2 stalled", "3 hash"};
    EXPECT_EQ(marks, expected);
    // A file that cannot be made gives null and no log, which the caller has to check.
    EXPECT_EQ(CStateHashLog::Open(temp / "no such folder/x.txt"), nullptr);
}

TEST(PlayLevelRequestTest, OnlyASequenceAndALevelOfBoundedNamesAreTaken) {
    struct Case {
        std::string text;
        bool valid;
        const char* collection;
        const char* level;
    };
    // Names may have up to 31 characters: the row of 31 on both sides passes, the one of 32 does
    // not. An empty name, a second slash, a line break and a path upwards are refused too. Null in
    // the last columns skips the comparison of the names.
    const Case cases[] = {
        {"Basics/Level 1", true, "Basics", "Level 1"},
        {"Basics", false, "", ""},
        {"/Level", false, "", ""},
        {"Basics/", false, "", ""},
        {"a/b/c", false, "", ""},
        {std::string(31, 's') + "/" + std::string(31, 'l'), true, nullptr, nullptr},
        {std::string(32, 's') + "/l", false, "", ""},
        {std::string(4000, 'x'), false, "", ""},
        {"Bas\nics/Level", false, "", ""},
        {"..\\x/Level", false, "", ""},
    };
    for (const Case& c : cases) {
        // Cut to 40 characters, or the row of 4000 would flood the output of a failure.
        SCOPED_TRACE(c.text.substr(0, 40));
        PlayLevelRequest request;
        std::string error;
        EXPECT_EQ(ParsePlayLevel(c.text, request, error), c.valid);
        // A message comes with each refusal and only then, so the caller can show it without
        // asking why.
        EXPECT_EQ(error.empty(), c.valid);
        if (c.valid && c.collection) {
            EXPECT_STREQ(request.collectionName, c.collection);
            EXPECT_STREQ(request.levelName, c.level);
        }
    }
}

}  // namespace

namespace {

TEST(NetWaitTest, AWaitEndsWithTheAnswerOrFailsOnceItsTimeRunsOut) {
    struct Case {
        const char* name;
        int32_t pendingPolls;  // polls before the answer; -1 never
        uint32_t answer;
        uint32_t result;
        uint32_t elapsedAtMost;  // ms
    };
    // Three pumps make 30 ms, and a store that never answers uses up the limit. That last row
    // expects the failure although its answer says done, since the answer is never given.
    const Case cases[] = {
        {"answered at once", 0, kNetTaskDone, kNetTaskDone, 0},
        {"answered after three pumps", 3, kNetTaskFailed, kNetTaskFailed, 30},
        {"a store that never answers", -1, kNetTaskDone, kNetTaskFailed, kLoadWaitLimitMs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new clock for each row, so its time is the time this wait has taken.
        OsManualClock clock;
        int32_t polls = 0;
        int32_t pumps = 0;
        // The first function asks for the state and the second keeps the network going between two
        // questions. The poll counter rises with each question, so an answer after 0 polls ends
        // the wait before any pump.
        const uint32_t result = WaitWhileTaskPending(
            clock, kLoadWaitLimitMs,
            [&] { return c.pendingPolls >= 0 && polls++ >= c.pendingPolls ? c.answer : kNetTaskPending; },
            [&] { ++pumps; });
        EXPECT_EQ(result, c.result);
        EXPECT_LE(clock.Milliseconds(), c.elapsedAtMost);
        // Ties time to work: the wait sleeps only together with a pump, so no time passes in which
        // the answer could not arrive.
        EXPECT_EQ(uint32_t(pumps) * kNetWaitSleepMs, clock.Milliseconds()) << "one pump per 10 ms slept";
    }
}

}  // namespace

// A mission's halfway song, played by the game program itself in this
// process (headless, on a manual clock), steered straight ahead by recorded
// input. After every pass the sound manager's requested song and the music
// trigger's state are read; once past halfway the run asks the play state
// for a restart at its last checkpoint, as a script's checkpoint load does,
// and the unit crosses the halfway detector anew.
//
// "Mission 5" switches 100 units past the gate of its checkpoint at 2000, well
// within 181 frames of that checkpoint: the switch is the checkpoint's song
// and stays done after the restart. "Mission 4" switches 700 units past the
// gate of its checkpoint at 1200, later than that: the restart brings back the
// song before it and the trigger switches again.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "elements/furniture.h"
#include "elements/music_trigger.h"
#include "engine/core/engine.h"
#include "game/kelto_unit.h"
#include "game/playstate.h"
#include "game/program.h"
#include "game/sound_manager.h"
#include "platform/os/clock.h"
#include "platform/os/files.h"
#include "tests/support/temp_dir.h"

namespace music_run {

constexpr int32_t kHalfwaySong = 7;

// What the run saw of the song and the trigger.
struct Seen {
    float halfway = 0.0f;             // the halfway detector's x
    int32_t before = -1;              // requested song on the way there
    int32_t after = -1;               // once past it
    uint32_t triggerAfter = 99;       // the trigger's state then
    int32_t atRestart = -1;           // on the first frame of the unit after the restart
    uint32_t triggerAtRestart = 99;
    int32_t again = -1;               // once past it again
    uint32_t triggerAgain = 99;
    int32_t step = 0;                 // 0 first way, 1 restart asked, 2 second way
};
Seen g_seen;

void Observe(uint32_t, uint32_t) {
    if (!g_Playstate || !g_SoundManager || g_Playstate->phase != kPhaseRunning)
        return;
    const CKeltoUnit* unit = g_Playstate->GetLocalUnit();
    const CEnMusic* trigger = nullptr;
    for (int32_t i = 0; i < g_Playstate->elements.GetCount() && !trigger; ++i)
        trigger = dynamic_cast<const CEnMusic*>(g_Playstate->elements.Get<CEnemy>(i));
    if (!unit || !unit->body || !trigger)
        return;
    const float x = unit->body->position.x;
    const int32_t song = g_SoundManager->requestedSong;
    Seen& seen = g_seen;
    seen.halfway = trigger->graphic->position.x;
    if (seen.step == 0 && x < seen.halfway - 100.0f) {
        seen.before = song;
    } else if (seen.step == 0 && x > seen.halfway + 150.0f) {
        seen.after = song;
        seen.triggerAfter = trigger->spawned;
        g_Playstate->restartRequested = 1;
        seen.step = 1;
    } else if (seen.step == 1 && x < seen.halfway - 50.0f) {
        seen.atRestart = song;
        seen.triggerAtRestart = trigger->spawned;
        seen.step = 2;
    } else if (seen.step == 2 && x > seen.halfway + 150.0f) {
        seen.again = song;
        seen.triggerAgain = trigger->spawned;
        g_Engine->quit = 1;
    }
}

class MusicRunTest : public ::testing::Test {
protected:
    Seen Play(const char* level) {
        g_seen = {};
        const std::string input = home / "input.txt";
        const std::string keys = "kelto-input 1\n0 key 205 down\n";
        EXPECT_TRUE(OsWriteFile(input, keys.data(), keys.size()));
        ScopedEnv script("KELTO_INPUT_SCRIPT", input);
        ScopedEnv play("KELTO_PLAY_LEVEL", level);
        ProgramHooks hooks;
        hooks.clock = &clock;
        hooks.afterPass = Observe;
        EXPECT_EQ(ProgramMain("", &hooks), 0);
        return g_seen;
    }
    void SetUp() override {
        // The program reads its data container from the working folder.
        startFolder = std::filesystem::current_path();
        std::filesystem::current_path(std::filesystem::path(KELTO_DATA_SET).parent_path());
    }
    void TearDown() override { std::filesystem::current_path(startFolder); }

    OsManualClock clock;
    TempDir home;
    std::filesystem::path startFolder;
    ScopedEnv documents{"XDG_DOCUMENTS_DIR", home / "Documents"};
    ScopedEnv data{"XDG_DATA_HOME", home / "data"};
    ScopedEnv headless{"KELTO_HEADLESS", "1"};
    ScopedEnv profile{"KELTO_STORE_PROFILE", "music"};
    ScopedEnv frames{"KELTO_QUIT_AFTER_FRAMES", "3000"};
};

TEST_F(MusicRunTest, AHalfwaySwitchNearTheLastCheckpointStaysDoneAfterARestartThere) {
    const Seen seen = Play("Outer Reach/Mission 5");
    ASSERT_EQ(seen.step, 2) << "the unit came back past halfway after the restart";
    EXPECT_NE(seen.before, kHalfwaySong);
    EXPECT_EQ(seen.after, kHalfwaySong) << "the song switched at halfway";
    EXPECT_EQ(seen.triggerAfter, kTriggerDone);
    EXPECT_EQ(seen.atRestart, kHalfwaySong) << "the checkpoint's song";
    EXPECT_EQ(seen.triggerAtRestart, kTriggerDone) << "done in the checkpoint's copy";
    EXPECT_EQ(seen.again, kHalfwaySong);
    EXPECT_EQ(seen.triggerAgain, kTriggerDone);
}

TEST_F(MusicRunTest, AHalfwaySwitchLongAfterTheLastCheckpointSwitchesAgainAfterARestart) {
    const Seen seen = Play("Outer Reach/Mission 4");
    ASSERT_EQ(seen.step, 2) << "the unit came back past halfway after the restart";
    EXPECT_NE(seen.before, kHalfwaySong);
    EXPECT_EQ(seen.after, kHalfwaySong) << "the song switched at halfway";
    EXPECT_EQ(seen.atRestart, seen.before) << "the song of the checkpoint, before the switch";
    EXPECT_NE(seen.triggerAtRestart, kTriggerDone) << "armed again";
    EXPECT_EQ(seen.again, kHalfwaySong) << "switched again as the unit crossed anew";
    EXPECT_EQ(seen.triggerAgain, kTriggerDone);
}

}  // namespace music_run

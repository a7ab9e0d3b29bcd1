// Bonus items in built-in levels, played by the game program itself (the
// manual-clock build, headless) with recorded input: the unit's track shows
// its shell level and drones grow as it takes the items on its way, and an
// item that waited at a checkpoint is there again after the unit was lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/os/files.h"
#include "tests/support/file_bytes.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unit_track.h"
#include "tests/support/walk_keys.h"

namespace bonus_run {



class BonusRunTest : public ::testing::Test {
protected:
    std::vector<TrackPoint> Play(const std::string& level, const std::string& input, int32_t frames) {
        EXPECT_EQ(PlayLevelInSim(home.path(), level, "kelto-input 1 play", input, frames, "bonus",
                                 {{"KELTO_SIM_UNIT_TRACK", home / "track.txt"}}),
                  0)
            << ReadText(home / "errors.txt");
        return ParseUnitTrack(ReadText(home / "track.txt"));
    }

    TempDir home;
};

// Straight along the way of the first mission: the Level Up at x = 300 and
// the Drones at x = 800 are taken as the unit passes them.
TEST_F(BonusRunTest, TheUnitTakesTheLevelUpAndTheDronesOnItsWay) {
    const std::vector<TrackPoint> track = Play("Outer Reach/Mission 1", InputKeyLine(0, kKeyRight, true), 600);
    ASSERT_GT(track.size(), 500u);
    const TrackPoint* levelUp = nullptr;
    const TrackPoint* drones = nullptr;
    int32_t dronesBefore = 0;
    for (size_t i = 1; i < track.size(); ++i) {
        if (!levelUp && track[i].level == track[i - 1].level + 1)
            levelUp = &track[i];
        if (!drones && track[i - 1].drones > 0 && track[i].drones > track[i - 1].drones + 5) {
            drones = &track[i];
            dronesBefore = track[i - 1].drones;
        }
    }
    ASSERT_NE(levelUp, nullptr) << "the level never rose";
    EXPECT_NEAR(levelUp->x, 300.0f, 60.0f) << "at the Level Up, frame " << levelUp->frame;
    EXPECT_EQ(levelUp->level, track.front().level + 1);
    ASSERT_NE(drones, nullptr) << "the drones never grew";
    EXPECT_NEAR(drones->x, 800.0f, 60.0f) << "at the Drones, frame " << drones->frame;
    std::printf("level %d at frame %u; drones %d -> %d at frame %u\n", levelUp->level, levelUp->frame, dronesBefore,
                drones->drones, drones->frame);
}

// Lesson 3: past the checkpoint the unit leaves the Drones item below the
// way, climbs into the charged row of balls and is lost; from the checkpoint it goes
// down to the item, which a restart had taken, and takes it: the generator
// of one item placed it again.
TEST_F(BonusRunTest, AnItemThatWaitedAtTheCheckpointIsThereAgainAfterARestart) {
    const std::string input = InputKeyLine(0, kKeyRight, true) + InputKeyLine(480, kKeyUp, true) + InputKeyLine(700, kKeyUp, false) +
                              InputKeyLine(850, kKeyRight, false) + InputKeyLine(850, kKeyDown, true);
    const std::vector<TrackPoint> track = Play("Basics/Lesson 3", input, 1000);
    ASSERT_FALSE(track.empty());
    size_t restart = 0;
    for (size_t i = 1; i < track.size() && !restart; ++i)
        if (track[i - 1].x > 1200.0f && track[i].x < 850.0f)
            restart = i;
    ASSERT_NE(restart, 0u) << "the unit was never lost and restarted";
    int32_t start = 0, before = 0, after = 0;
    for (size_t i = 0; i < track.size(); ++i) {
        if (!start)
            start = track[i].drones;
        int32_t& most = i < restart ? before : after;
        most = std::max(most, track[i].drones);
    }
    EXPECT_EQ(before, start) << "the item was left before the loss";
    EXPECT_GT(after, before + 5) << "taken after the restart";
}

}  // namespace bonus_run

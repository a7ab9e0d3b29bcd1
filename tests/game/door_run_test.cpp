// A door across the way, played by the game program itself (the manual-clock
// build, headless) on a level of the user's own, steered by recorded input.
// The pad sets a Switch and the door reads the Switch through a Not, so it
// stands closed until the player has stepped on the pad. The unit's track
// shows where the door held it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os/files.h"
#include "tests/support/door_level.h"
#include "tests/support/file_bytes.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unit_track.h"
#include "tests/support/walk_keys.h"

namespace door_run {

using namespace door_level;

constexpr const char* kUserId = "52052";

class DoorRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The user of the run: a store profile of a known id, whose modding
        // folder holds the sequence.
        const std::string profiles = home / "data/kelto-store/profiles";
        ASSERT_TRUE(OsCreateDirectories(profiles));
        const std::string profile = std::string("id ") + kUserId + "\nname Door Tester\n";
        ASSERT_TRUE(OsWriteFile(profiles + "/doors", profile.data(), profile.size()));
        ASSERT_TRUE(WritePadDoorSequence(home / (std::string("Documents/Halvorigen/Kelto Pardovel/") + kUserId),
                                         home / "data/Halvorigen/Kelto Pardovel", -250.0f));
    }

    // Plays the level for the frames with the recorded input; answers the
    // unit's track, and the log in log.
    std::vector<TrackPoint> Play(const std::string& input, int32_t frames, std::vector<std::string>& log) {
        EXPECT_EQ(PlayLevelInSim(home.path(), std::string(kSequence) + "/" + kLevel, "kelto-input 1", input, frames, "doors",
                                 {{"KELTO_SIM_UNIT_TRACK", home / "track.txt"}}),
                  0)
            << ReadText(home / "errors.txt");
        log.clear();
        std::istringstream lines(ReadText(home / (std::string("Documents/Halvorigen/Kelto Pardovel/") + kUserId +
                                                  "/log.txt")));
        for (std::string line; std::getline(lines, line);)
            log.push_back(line);
        return ParseUnitTrack(ReadText(home / "track.txt"));
    }
    static bool OnPad(const TrackPoint& p) { return p.x >= kPadLeft && p.y <= kPadTop; }

    TempDir home;
};

// Straight at the door: it holds the unit in the gap. Down to the pad and
// back up: the door has opened and the unit goes through to the way out.
TEST_F(DoorRunTest, TheDoorHoldsTheUnitUntilItsPadFiresAndLetsItPassAfter) {
    std::vector<std::string> log;
    const std::string input = InputKeyLine(0, kKeyRight, true) + InputKeyLine(700, kKeyDown, true) + InputKeyLine(760, kKeyDown, false) +
                              InputKeyLine(760, kKeyUp, true);
    const std::vector<TrackPoint> track = Play(input, 1300, log);
    ASSERT_FALSE(track.empty());
    const auto pad = std::find_if(track.begin(), track.end(), OnPad);
    ASSERT_NE(pad, track.end()) << "the unit never reached the pad";
    float before = -1e9f;
    uint32_t heldFrames = 0;
    for (auto p = track.begin(); p != pad; ++p) {
        before = std::max(before, p->x);
        heldFrames += p->x > kDoorX - 20.0f && std::abs(p->y) < 50.0f ? 1 : 0;
    }
    EXPECT_LT(before, kDoorX) << "past the door before the pad fired";
    EXPECT_GT(heldFrames, 30u) << "the unit was held before the closed door";
    float after = -1e9f;
    uint32_t through = 0;
    for (auto p = pad; p != track.end(); ++p) {
        after = std::max(after, p->x);
        if (!through && p->x > kDoorX + 20.0f)
            through = p->frame;
    }
    std::printf("held before the door for %u frames; on the pad at frame %u; through the door at frame %u\n",
                heldFrames, pad->frame, through);
    EXPECT_GT(after, kDoorX + 100.0f) << "the open door let the unit through";
    ASSERT_FALSE(log.empty());
    EXPECT_NE(std::find(log.begin(), log.end(), "Level end: won"), log.end()) << ::testing::PrintToString(log);
}

// The same run without the pad: the unit never passes the door.
TEST_F(DoorRunTest, WithoutThePadTheUnitNeverPassesTheDoor) {
    std::vector<std::string> log;
    const std::vector<TrackPoint> track = Play(InputKeyLine(0, kKeyRight, true), 900, log);
    ASSERT_FALSE(track.empty());
    float farthest = -1e9f;
    for (const TrackPoint& p : track) {
        EXPECT_FALSE(OnPad(p));
        farthest = std::max(farthest, p.x);
    }
    EXPECT_LT(farthest, kDoorX);
    EXPECT_GT(farthest, kDoorX - 20.0f) << "the unit came up to the door";
    EXPECT_EQ(std::find(log.begin(), log.end(), "Level end: won"), log.end());
}

}  // namespace door_run

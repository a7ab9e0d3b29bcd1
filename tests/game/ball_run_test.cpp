// The balls of a built-in level, played by the game program itself (the
// manual-clock build), headless, steered by recorded input: spawners release
// them as the unit comes, its drones destroy them, and the door before the
// exit opens once the swarm that a Spawn Tracker watches is destroyed. The
// state hash's detail log names every element of each frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unit_track.h"
#include "tests/support/walk_keys.h"

namespace ball_run {

constexpr float kDoorX = 2800.0f;  // the door across the way before the exit

// When an element was in the hash: its first and last frame and whether it
// left and came back between.
struct Presence {
    int32_t first = -1, last = -1;
    int32_t comings = 0;  // how often it appeared
};

class BallRunTest : public ::testing::Test {
protected:
    // Plays the Bonus Level with the input (frames of play); answers the log.
    std::vector<std::string> Play(const std::string& input, int32_t frames) {
        std::filesystem::remove_all(home / "Documents");
        EXPECT_EQ(PlayLevelInSim(home.path(), "Outer Reach/Bonus Level", "kelto-input 1 play", input, frames, "balls",
                                 {{"KELTO_SIM_UNIT_TRACK", home / "track.txt"},
                                  {"KELTO_HASH_LOG", home / "hash.txt"},
                                  {"KELTO_HASH_DETAIL_LOG", home / "detail.txt"}}),
                  0);
        return ReadRunLog(home / "Documents");
    }

    // Every element that was not in the level's first frame: when it came and went.
    std::map<int32_t, Presence> Released() {
        std::map<int32_t, Presence> elements;
        std::set<int32_t> first, previous, current;
        std::ifstream in(home / "detail.txt");
        int32_t frame = -1;
        auto close = [&]() {
            if (frame < 0)
                return;
            if (first.empty())
                first = current;
            for (int32_t id : current) {
                if (first.count(id))
                    continue;
                Presence& p = elements[id];
                p.comings += previous.count(id) ? 0 : 1;
                if (p.first < 0)
                    p.first = frame;
                p.last = frame;
            }
            previous = current;
            current.clear();
        };
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string word;
            words >> word;
            int32_t id = 0;
            if (word == "frame") {
                close();
                words >> frame;
            } else if (word == "element" && words >> id) {
                current.insert(id);
            }
        }
        close();
        lastFrame = frame;
        return elements;
    }
    std::vector<TrackPoint> ReadTrack() {
        std::ifstream in(home / "track.txt");
        return ParseUnitTrack(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    // The first frame the unit stood past the door, or -1.
    int32_t PassedTheDoor() {
        for (const TrackPoint& p : ReadTrack())
            if (p.x > kDoorX + 50.0f)
                return int32_t(p.frame);
        return -1;
    }

    static bool Has(const std::vector<std::string>& log, const std::string& line) {
        return std::find(log.begin(), log.end(), line) != log.end();
    }

    TempDir home;
    int32_t lastFrame = -1;
};

// Straight to the exit: the spawners release their balls as the unit comes,
// and the drones destroy them; the door holds the unit until the second wave
// of the swarm is destroyed, then it passes and the level is won.
TEST_F(BallRunTest, DronesDestroyTheReleasedBallsAndTheClearedSwarmOpensTheWay) {
    const std::vector<std::string> log = Play(InputKeyLine(0, kKeyRight, true), 1600);
    ASSERT_TRUE(Has(log, "Level end: won")) << ::testing::PrintToString(log);
    const std::map<int32_t, Presence> released = Released();
    int32_t destroyed = 0, lastDestroyed = -1, replaced = 0;
    for (const auto& [id, p] : released) {
        replaced += p.comings > 1 ? 1 : 0;
        if (p.last < lastFrame) {
            ++destroyed;
            lastDestroyed = std::max(lastDestroyed, p.last);
        }
    }
    // Two from the timer, four from the keeper (two of them left behind), the
    // seeker, two from the proximity hive, six of the swarm, the charged row.
    EXPECT_GE(released.size(), 14u);
    EXPECT_GE(destroyed, 10) << "the drones destroyed what they met";
    EXPECT_GE(replaced, 1) << "the keeper released a destroyed ball's record again";
    const int32_t passed = PassedTheDoor();
    ASSERT_GT(passed, 0) << "the door never opened";
    EXPECT_GT(passed, lastDestroyed) << "the way opened after the last ball was destroyed";
    uint32_t held = 0;
    for (const TrackPoint& p : ReadTrack())
        held += p.x > kDoorX - 30.0f && p.x < kDoorX ? 1 : 0;
    EXPECT_GT(held, 20u) << "the unit waited at the shut door";
}

// Up into the charged row while the swarm's first wave is out: the bonus run
// has one life (its death handling ends the level), so the loss ends the
// level lost there and then; no checkpoint brings the unit back.
TEST_F(BallRunTest, ALossInTheMiddleOfAWaveEndsTheOneLifeRunLost) {
    const std::vector<std::string> log =
        Play(InputKeyLine(0, kKeyRight, true) + InputKeyLine(820, kKeyUp, true) + InputKeyLine(1000, kKeyUp, false), 2000);
    EXPECT_TRUE(Has(log, "Level end: lost")) << ::testing::PrintToString(log);
    EXPECT_FALSE(Has(log, "Level end: won"));
    EXPECT_FALSE(Has(log, "Restart at checkpoint 2"));
    EXPECT_LT(PassedTheDoor(), 0) << "the unit never passed the door";
}

}  // namespace ball_run

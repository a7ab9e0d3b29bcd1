// Built-in levels played to their end by the game program itself (the
// manual-clock build, so no frame waits for its time slot), headless, steered
// by recorded input: one run wins a level, another loses the unit past a
// checkpoint and goes on from there. The log shows what happened.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "game/levelstate.h"
#include "platform/os/files.h"
#include "tests/support/file_bytes.h"
#include "tests/support/last_mission_course.h"
#include "tests/support/lines_in_order.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unit_track.h"
#include "tests/support/walk_keys.h"

namespace level_end_run {

// The arrow keys of the recorded input.

// The folder of the store profile's user, where "progress.bin" lies.
std::filesystem::path UserFolder(const std::string& documents) {
    std::error_code error;
    const std::filesystem::path users = std::filesystem::path(documents) / "Halvorigen" / "Kelto Pardovel";
    for (const auto& entry : std::filesystem::directory_iterator(users, error))
        return entry.path();
    return users;
}

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// True when the bytes hold the text.
bool Holds(const std::vector<uint8_t>& bytes, const std::string& text) {
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

size_t Count(const std::vector<std::string>& log, const std::string& line) {
    size_t count = 0;
    for (const std::string& each : log)
        count += each == line ? 1 : 0;
    return count;
}

class LevelEndRunTest : public ::testing::Test {
protected:
    // Plays the level for the frames with the recorded input ("FRAME key
    // CODE down|up" lines); answers the log.
    std::vector<std::string> Play(const std::string& level, const std::string& input, int32_t frames) {
        EXPECT_EQ(PlayLevelInSim(home.path(), level, "kelto-input 1", input, frames, "levelend",
                                 {{"KELTO_SIM_UNIT_TRACK", home / "track.txt"},
                                  {"KELTO_SIM_CAMERA_TRACK", home / "camera.txt"}}),
                  0)
            << ReadText(home / "errors.txt");
        return ReadRunLog(home / "Documents");
    }
    // The unit's place after each frame of the last run.
    std::vector<TrackPoint> ReadTrack() { return ParseUnitTrack(ReadText(home / "track.txt")); }
    struct CameraPoint {
        uint32_t frame, mode;
        float x, y;
    };
    // The frames of the last run at which a script sent the camera to hold
    // its target (the guide showing the way out), with the target.
    std::vector<CameraPoint> ReadCameraHolds() {
        std::vector<CameraPoint> holds;
        std::istringstream points(ReadText(home / "camera.txt"));
        CameraPoint point;
        bool holding = false;
        while (points >> point.frame >> point.mode >> point.x >> point.y) {
            if (point.mode == kCameraHoldTarget && !holding)
                holds.push_back(point);
            holding = point.mode == kCameraHoldTarget;
        }
        return holds;
    }
    // The frames the unit stood at most 20 short of the door's line x, in the gap.
    static uint32_t HeldBefore(const std::vector<TrackPoint>& track, float doorX, uint32_t from = 0,
                               uint32_t to = UINT32_MAX) {
        uint32_t held = 0;
        for (const TrackPoint& p : track)
            held += p.frame >= from && p.frame < to && p.x < doorX && p.x > doorX - 20.0f && std::abs(p.y) < 50.0f;
        return held;
    }

    TempDir home;
};

// Straight ahead between the walls to the exit, whose player detector ends
// the level: it is won and the sequence records it.
TEST_F(LevelEndRunTest, SteeringToTheExitWinsTheLevelAndRecordsItsCompletion) {
    // Lesson 2's guide holds its door until it has spoken.
    for (const char* level : {"Lesson 1", "Lesson 2"}) {
        const std::vector<std::string> log = Play(std::string("Basics/") + level, InputKeyLine(0, kKeyRight, true), 1300);
        EXPECT_TRUE(InOrder(log, {"Checkpoint 1 at -250, 0", std::string("Level completed: ") + level,
                                          "Level end: won", "Shutdown complete"}))
            << level << ": " << ::testing::PrintToString(log);
        EXPECT_EQ(Count(log, "Level end: won"), 1u) << level;
        EXPECT_EQ(Count(log, "Level end: lost"), 0u) << level;
        std::filesystem::remove_all(home / "Documents");
    }
}

// Up to the ceiling and along it, past the halfway checkpoint, into the row
// of fixed, invincible balls that hangs from it (the unit runs into it
// whether or not "up" is still held): the first touch costs the unit its
// shell, the next one the unit; play goes on from the checkpoint, on the
// middle line, where straight ahead the level is won.
TEST_F(LevelEndRunTest, ALostUnitRestartsFromTheLastCheckpointAndTheLevelCanStillBeWon) {
    const std::string input = InputKeyLine(0, kKeyRight, true) + InputKeyLine(0, kKeyUp, true) + InputKeyLine(650, kKeyUp, false);
    const std::vector<std::string> log = Play("Basics/Lesson 3", input, 1400);
    EXPECT_TRUE(InOrder(log, {"Checkpoint 1 at -250, 0", "Checkpoint 2 at 800, 0", "Restart at checkpoint 2",
                                      "Level completed: Lesson 3", "Level end: won"}))
        << ::testing::PrintToString(log);
    EXPECT_EQ(Count(log, "Restart at checkpoint 2"), 1u);
    EXPECT_EQ(Count(log, "Restart at checkpoint 1"), 0u);
    EXPECT_EQ(Count(log, "Checkpoint 2 at 800, 0"), 1u) << "passing the gate again after the restart saves nothing";
}

// Progress reaches "progress.bin" and survives the program: a win is saved
// once, winning it again changes nothing, the last lesson of "Basics" opens
// "Outer Reach", the last level of "Outer Reach" is saved too, and a damaged
// file met at start is kept aside while the run's win goes to a fresh one.
// The first lesson's hint flag lands in the same file.
TEST_F(LevelEndRunTest, WonLevelsAreSavedInTheProgressFileAcrossRuns) {
    // The first lesson's guide shows the steering hint once and remembers
    // it in progress flag 0 (byte 6 of the file).
    Play("Basics/Lesson 1", "", 200);
    const std::filesystem::path user = UserFolder(home / "Documents");
    const std::vector<uint8_t> hinted = ReadBytes(user / "progress.bin");
    ASSERT_GT(hinted.size(), 6u);
    EXPECT_EQ(hinted[6], 1u) << "the hint was shown and remembered";

    const std::vector<uint8_t> damaged = {6, 0, 0, 0, 'n', 'o', 't', ' ', 'a', ' ', 'f', 'i', 'l', 'e'};
    std::ofstream(user / "progress.bin", std::ios::binary).write(reinterpret_cast<const char*>(damaged.data()),
                                                                 std::streamsize(damaged.size()));
    std::vector<std::string> log = Play("Basics/Lesson 1", InputKeyLine(0, kKeyRight, true), 900);
    EXPECT_EQ(ReadBytes(user / "progress2.bin"), damaged);
    EXPECT_EQ(Count(log, "Level completed: Lesson 1"), 1u) << ::testing::PrintToString(log);
    bool keptAside = false;
    for (const std::string& line : log)
        keptAside = keptAside || line.find("progress.bin is damaged or unreadable; kept as") == 0;
    EXPECT_TRUE(keptAside) << ::testing::PrintToString(log);
    const std::vector<uint8_t> first = ReadBytes(user / "progress.bin");
    ASSERT_GT(first.size(), 59u);
    EXPECT_TRUE(Holds(first, "2Basics")) << "the sequence's record";
    EXPECT_TRUE(Holds(first, "Lesson 1"));
    EXPECT_EQ(first[5], 0u) << "Outer Reach is still closed";

    log = Play("Basics/Lesson 1", InputKeyLine(0, kKeyRight, true), 900);
    EXPECT_TRUE(InOrder(log, {"Level end: won"})) << ::testing::PrintToString(log);
    EXPECT_EQ(Count(log, "Level completed: Lesson 1"), 0u) << "nothing new";
    EXPECT_EQ(ReadBytes(user / "progress.bin"), first) << "byte for byte the same";

    log = Play("Basics/Lesson 5", InputKeyLine(0, kKeyRight, true), 2000);
    EXPECT_EQ(Count(log, "Level completed: Lesson 5"), 1u) << ::testing::PrintToString(log);
    const std::vector<uint8_t> opened = ReadBytes(user / "progress.bin");
    ASSERT_GT(opened.size(), 59u);
    EXPECT_EQ(opened[5], 1u) << "part A byte 1: Outer Reach is open";
    EXPECT_TRUE(Holds(opened, "Lesson 5"));

    log = Play("Outer Reach/Bonus Level", InputKeyLine(0, kKeyRight, true), 2600);
    EXPECT_EQ(Count(log, "Level completed: Bonus Level"), 1u) << ::testing::PrintToString(log);
    const std::vector<uint8_t> last = ReadBytes(user / "progress.bin");
    EXPECT_TRUE(Holds(last, "2Outer Reach"));
    EXPECT_TRUE(Holds(last, "Bonus Level")) << "the last level's win is saved";
    EXPECT_TRUE(Holds(last, "Lesson 5"));
    EXPECT_FALSE(std::filesystem::exists(user / "progress3.bin"));
}

// A level asked for by name (KELTO_PLAY_LEVEL) in a sequence progress has
// not opened yet: its win ends on the level-end page, as it does for a
// player, who reaches the level only once the sequence is open; the saved
// progress still has the sequence closed.
TEST_F(LevelEndRunTest, AWinInASequenceNotYetOpenedEndsOnTheLevelEndPage) {
    const std::string trace = home / "trace.txt";
    ASSERT_EQ(PlayLevelInSim(home.path(), "Outer Reach/Bonus Level", "kelto-input 1",
                             InputKeyLine(0, kKeyRight, true), 3000, "levelend", {{"KELTO_MENU_TRACE", trace}}),
              0)
        << ReadText(home / "errors.txt");
    const std::string events = ReadText(trace);
    EXPECT_NE(events.find(" list 33 Bonus Level"), std::string::npos) << events;
    EXPECT_NE(events.find(" main 33 "), std::string::npos) << events;
    EXPECT_EQ(events.find(" message "), std::string::npos) << events;
    const std::vector<uint8_t> progress = ReadBytes(UserFolder(home / "Documents") / "progress.bin");
    ASSERT_GT(progress.size(), 5u);
    EXPECT_EQ(progress[5], 0u) << "Outer Reach is still closed";
    EXPECT_TRUE(Holds(progress, "Bonus Level")) << "the win is recorded";
}

// "Lesson 2" has a guide, Pip, who greets the player and explains the walls;
// its last line's wait raises the Script Output that opens the door across
// the way at x 150. Steering straight at the door, the unit is held there
// until the guide is done; pressing the speed-up key during the lines (one
// press shows a line, a second dismisses it) opens the door sooner. Both
// runs win the level.
TEST_F(LevelEndRunTest, TheGuideOfLessonTwoOpensItsDoorWhenItHasSaidItsPiece) {
    constexpr float kDoorX = 150.0f;
    constexpr int32_t kKeySpeedUpText = 28;
    // The first frame past the door, and the frames held before it.
    auto run = [&](const std::string& input, uint32_t& passed, uint32_t& held) {
        std::filesystem::remove_all(home / "Documents");
        const std::vector<std::string> log = Play("Basics/Lesson 2", InputKeyLine(0, kKeyRight, true) + input, 1500);
        EXPECT_TRUE(InOrder(log, {"Level completed: Lesson 2", "Level end: won"}))
            << ::testing::PrintToString(log);
        const std::vector<TrackPoint> track = ReadTrack();
        const auto through = std::find_if(track.begin(), track.end(), [](const TrackPoint& p) { return p.x > kDoorX + 100.0f; });
        ASSERT_NE(through, track.end()) << "the door never opened";
        passed = through->frame;
        held = HeldBefore(track, kDoorX, 0, passed);
    };
    uint32_t passed = 0, held = 0;
    run("", passed, held);
    EXPECT_GT(held, 200u) << "held at the door while the guide speaks";
    // Two presses on each line: the first shows it, the second dismisses it.
    std::string presses;
    for (int32_t frame : {60, 70, 140, 150, 220, 230, 300, 310})
        presses += InputKeyLine(frame, kKeySpeedUpText, true) + InputKeyLine(frame + 2, kKeySpeedUpText, false);
    uint32_t skippedPassed = 0, skippedHeld = 0;
    run(presses, skippedPassed, skippedHeld);
    EXPECT_LT(skippedPassed + 150, passed) << "skipping the lines opens the door sooner";
    EXPECT_LT(skippedHeld + 150, held);
}

// "Lesson 4" has a door across the way before its exit, between two blocks
// at x 1750; its pad lies in the pocket below the gap (x 1650 to 1750, y
// -300 to -100), sets a Switch, and the door reads the Switch through a Not.
// Straight at the door, the unit is held before it; down onto the pad and
// back up, it passes the open door and wins the level.
TEST_F(LevelEndRunTest, ThePadDoorOfLessonFourHoldsTheUnitUntilItsPadFires) {
    constexpr float kDoorX = 1750.0f;
    auto onPad = [](const TrackPoint& p) { return p.x >= 1650.0f && p.y <= -100.0f; };
    const std::string input = InputKeyLine(0, kKeyRight, true) + InputKeyLine(1000, kKeyDown, true) + InputKeyLine(1060, kKeyDown, false) +
                              InputKeyLine(1060, kKeyUp, true) + InputKeyLine(1115, kKeyUp, false);
    const std::vector<std::string> log = Play("Basics/Lesson 4", input, 1500);
    const std::vector<TrackPoint> track = ReadTrack();
    const auto pad = std::find_if(track.begin(), track.end(), onPad);
    ASSERT_NE(pad, track.end()) << "the unit never reached the pad";
    float before = -1e9f;
    uint32_t held = 0;
    for (auto p = track.begin(); p != pad; ++p) {
        before = std::max(before, p->x);
        held += p->x > kDoorX - 20.0f && std::abs(p->y) < 50.0f ? 1 : 0;
    }
    EXPECT_LT(before, kDoorX) << "past the door before the pad fired";
    EXPECT_GT(held, 30u) << "held before the closed door";
    float after = -1e9f;
    for (auto p = pad; p != track.end(); ++p)
        after = std::max(after, p->x);
    EXPECT_GT(after, kDoorX + 100.0f) << "the open door let the unit through";
    EXPECT_TRUE(InOrder(log, {"Level completed: Lesson 4", "Level end: won"})) << ::testing::PrintToString(log);

    // Without the pad the unit never passes the door.
    std::filesystem::remove_all(home / "Documents");
    const std::vector<std::string> blocked = Play("Basics/Lesson 4", InputKeyLine(0, kKeyRight, true), 1300);
    float farthest = -1e9f;
    for (const TrackPoint& p : ReadTrack()) {
        EXPECT_FALSE(onPad(p));
        farthest = std::max(farthest, p.x);
    }
    EXPECT_LT(farthest, kDoorX);
    EXPECT_GT(farthest, kDoorX - 20.0f) << "the unit came up to the door";
    EXPECT_EQ(Count(blocked, "Level end: won"), 0u);
}

// "Outer Reach/Mission 1" has a door across the way before its exit, at x
// 2050, on a looping Timer: shut for 90 frames, open for 90. Straight at it,
// the unit is held until the door opens on its beat; a unit setting off
// later is held less and passes on the same frame.
TEST_F(LevelEndRunTest, TheTimedDoorOfMissionOneLetsTheUnitPassOnItsBeat) {
    constexpr float kDoorX = 2050.0f;
    uint32_t through[2] = {}, held[2] = {};
    for (int32_t run = 0; run < 2; ++run) {
        std::filesystem::remove_all(home / "Documents");
        const std::vector<std::string> log = Play("Outer Reach/Mission 1", InputKeyLine(360 * run, kKeyRight, true), 1100);
        const std::vector<TrackPoint> track = ReadTrack();
        held[run] = HeldBefore(track, kDoorX);
        for (const TrackPoint& p : track)
            if (!through[run] && p.x > kDoorX + 20.0f)
                through[run] = p.frame;
        EXPECT_GT(held[run], 0u) << "run " << run << ": the door was shut when the unit came";
        EXPECT_LT(held[run], 90u) << "run " << run << ": it opened on its beat";
        EXPECT_NE(through[run], 0u) << "run " << run;
        EXPECT_TRUE(InOrder(log, {"Level completed: Mission 1", "Level end: won"}))
            << ::testing::PrintToString(log);
    }
    std::printf("held %u and %u frames; through on frames %u and %u\n", held[0], held[1], through[0], through[1]);
    EXPECT_GT(held[0], held[1] + 10) << "the later unit waited less";
    EXPECT_NEAR(double(through[0]), double(through[1]), 1.0) << "the door, not the unit, decides when it opens";
}

// "Outer Reach/Mission 2" has a door across the way before its exit, at x
// 2570, opened by either of two pads (an Or), by the upper and the lower edge
// of the way at x 2470, and held open for 240 frames after the unit leaves the pad
// (an Extender); a Change Detector sees the door open and runs the guide,
// which shows the exit. Onto either pad, back down and on: the unit passes
// and wins. Waiting 300 frames after the pad: the door has shut again.
TEST_F(LevelEndRunTest, EitherPadOfMissionTwoOpensItsDoorForAWhileAndTheGuideShowsTheWay) {
    constexpr float kDoorX = 2570.0f;
    const struct {
        const char* what;
        int32_t there, back;  // arrow keys to the pad and back to the way
        int32_t onAgain;      // the input frame the unit heads on to the door
        bool passes;
    } runs[] = {
        {"the upper pad", kKeyUp, kKeyDown, 1325, true},
        {"the lower pad", kKeyDown, kKeyUp, 1325, true},
        {"the upper pad, then a wait", kKeyUp, kKeyDown, 1625, false},
    };
    for (const auto& run : runs) {
        std::filesystem::remove_all(home / "Documents");
        const std::string input = InputKeyLine(0, kKeyRight, true) + InputKeyLine(1175, kKeyRight, false) + InputKeyLine(1175, run.there, true) +
                                  InputKeyLine(1250, run.there, false) + InputKeyLine(1250, run.back, true) +
                                  InputKeyLine(1325, run.back, false) + InputKeyLine(run.onAgain, kKeyRight, true);
        const std::vector<std::string> log = Play("Outer Reach/Mission 2", input, 1700);
        const std::vector<TrackPoint> track = ReadTrack();
        uint32_t onPad = 0, leftPad = 0;
        float farthest = -1e9f;
        for (const TrackPoint& p : track) {
            const bool on = p.x > 2420.0f && p.x < 2520.0f && std::abs(p.y) > 190.0f;
            if (on && !onPad)
                onPad = p.frame;
            if (onPad && !on && !leftPad)
                leftPad = p.frame;
            farthest = std::max(farthest, p.x);
        }
        ASSERT_NE(onPad, 0u) << run.what << ": the unit never reached the pad";
        EXPECT_EQ(HeldBefore(track, kDoorX, 0, onPad), 0u) << run.what;
        const std::vector<CameraPoint> holds = ReadCameraHolds();
        // The opening's guide, the door's, and the level end's own camera move.
        ASSERT_EQ(holds.size(), run.passes ? 3u : 2u) << run.what;
        EXPECT_GE(holds[1].frame, onPad) << run.what;
        EXPECT_LE(holds[1].frame, onPad + 2) << run.what << ": the door opened as the pad fired";
        EXPECT_EQ(holds[1].x, 2800.0f) << run.what << ": the guide shows the exit";
        if (run.passes) {
            EXPECT_GT(farthest, kDoorX + 100.0f) << run.what << ": the door stayed open after the pad";
            EXPECT_TRUE(InOrder(log, {"Level completed: Mission 2", "Level end: won"}))
                << run.what << ": " << ::testing::PrintToString(log);
        } else {
            EXPECT_LT(farthest, kDoorX) << run.what << ": the door shut 240 frames after the pad";
            EXPECT_GT(HeldBefore(track, kDoorX, leftPad + 240), 100u) << run.what;
            EXPECT_EQ(Count(log, "Level end: won"), 0u) << run.what;
        }
    }
}

// "Outer Reach/Mission 3" has a door across the way at x 1600 that closes
// 180 frames (a Delay) after the unit has passed the gate beyond it at x
// 1760. Back before the 180 frames are out, the unit gets through and can go
// on to win; back later, the shut door holds it.
TEST_F(LevelEndRunTest, TheDoorOfMissionThreeClosesBehindTheUnitAfterItsDelay) {
    constexpr float kDoorX = 1600.0f;
    // The unit passes the gate about 406 input frames after it sets off.
    const std::string slow = InputKeyLine(0, kKeyRight, true) + InputKeyLine(1030, kKeyRight, false) + InputKeyLine(1170, kKeyLeft, true);
    Play("Outer Reach/Mission 3", slow, 1400);
    // The least x of the unit once it has passed the gate; none when it never did.
    auto nearestAfterTheGate = [this]() {
        float nearest = 1e9f;
        bool passed = false;
        for (const TrackPoint& p : ReadTrack()) {
            passed = passed || p.x > 1770.0f;
            if (passed)
                nearest = std::min(nearest, p.x);
        }
        return nearest;
    };
    float nearest = nearestAfterTheGate();
    ASSERT_LT(nearest, 1e9f) << "the unit passed the gate";
    EXPECT_GT(nearest, kDoorX) << "the door had closed behind the unit";
    EXPECT_LT(nearest, kDoorX + 20.0f) << "the unit came back to it";

    std::filesystem::remove_all(home / "Documents");
    const std::string quick = InputKeyLine(0, kKeyRight, true) + InputKeyLine(970, kKeyRight, false) + InputKeyLine(970, kKeyLeft, true) +
                              InputKeyLine(1070, kKeyLeft, false) + InputKeyLine(1290, kKeyRight, true);
    const std::vector<std::string> log = Play("Outer Reach/Mission 3", quick, 1700);
    nearest = nearestAfterTheGate();
    ASSERT_LT(nearest, 1e9f) << "the unit passed the gate";
    EXPECT_LT(nearest, kDoorX - 50.0f) << "back through the door before it closed";
    EXPECT_TRUE(InOrder(log, {"Level completed: Mission 3", "Level end: won"})) << ::testing::PrintToString(log);
}

// A unit that lingers at the start of a level meets its Timer: after ten
// seconds in the start's detector, and again ten seconds later, the guide
// shows the way out, the camera holding the exit for a while.
TEST_F(LevelEndRunTest, LingeringAtTheStartTheTimerRunsTheGuideEveryTenSeconds) {
    Play("Outer Reach/Mission 1", "", 1500);
    const std::vector<CameraPoint> holds = ReadCameraHolds();
    ASSERT_EQ(holds.size(), 2u) << ReadText(home / "camera.txt");
    EXPECT_GT(holds[0].frame, 600u) << "not before the Timer ran out";
    EXPECT_LT(holds[0].frame, 700u);
    EXPECT_EQ(holds[1].frame - holds[0].frame, 600u) << "the Timer loops";
    for (const CameraPoint& hold : holds) {
        EXPECT_EQ(hold.x, 2400.0f);
        EXPECT_EQ(hold.y, 0.0f);
    }
    for (const TrackPoint& p : ReadTrack())
        EXPECT_LT(p.x, -240.0f) << "the unit stayed at the start";
}

// "Outer Reach/Mission 4" has a door across the way before its exit, at x
// 3420, that opens only once the unit has stepped on both of its pads, by the
// upper and the lower edge of the way at x 3330 (each sets a Switch; the
// door reads them through an And and a Not). Both pads: the unit passes and
// wins; the upper pad alone: the door holds it.
TEST_F(LevelEndRunTest, TheDoorOfMissionFourOpensOnlyOnceBothPadsFired) {
    constexpr float kDoorX = 3420.0f;
    // Right to x 3330, up onto the upper pad, then down: onto the lower pad
    // and back up to the way, or straight back to the way.
    const std::string toTheUpperPad = InputKeyLine(0, kKeyRight, true) + InputKeyLine(1443, kKeyRight, false) + InputKeyLine(1443, kKeyUp, true) +
                                      InputKeyLine(1518, kKeyUp, false) + InputKeyLine(1518, kKeyDown, true);
    const std::string bothPads = toTheUpperPad + InputKeyLine(1668, kKeyDown, false) + InputKeyLine(1668, kKeyUp, true) +
                                 InputKeyLine(1743, kKeyUp, false) + InputKeyLine(1743, kKeyRight, true);
    const std::string upperPad = toTheUpperPad + InputKeyLine(1593, kKeyDown, false) + InputKeyLine(1593, kKeyRight, true);
    for (const bool both : {true, false}) {
        std::filesystem::remove_all(home / "Documents");
        const std::vector<std::string> log = Play("Outer Reach/Mission 4", both ? bothPads : upperPad, 2200);
        const std::vector<TrackPoint> track = ReadTrack();
        bool upper = false, lower = false;
        float farthest = -1e9f;
        for (const TrackPoint& p : track) {
            upper = upper || (std::abs(p.x - 3330.0f) < 50.0f && p.y > 190.0f);
            lower = lower || (std::abs(p.x - 3330.0f) < 50.0f && p.y < -190.0f);
            farthest = std::max(farthest, p.x);
        }
        EXPECT_TRUE(upper) << both;
        EXPECT_EQ(lower, both);
        if (both) {
            EXPECT_GT(farthest, kDoorX + 100.0f);
            EXPECT_TRUE(InOrder(log, {"Level completed: Mission 4", "Level end: won"}))
                << ::testing::PrintToString(log);
        } else {
            EXPECT_LT(farthest, kDoorX);
            EXPECT_GT(HeldBefore(track, kDoorX), 300u) << "one pad leaves the door shut";
            EXPECT_EQ(Count(log, "Level end: won"), 0u);
        }
    }
}

// "Mission 5" has no level-end element: the exit's detector starts the
// finale script (a flash, the end sound, the closing logo), and the logo
// ends the level as won once it has shown, about ten seconds after the unit
// reached the exit along the course that gets past the level's guardian.
TEST_F(LevelEndRunTest, TheLastMissionEndsThroughItsFinaleLogo) {
    constexpr float kExitX = 3920.0f;     // the exit detector's near edge
    constexpr uint32_t kLogoFrames = 556; // the logo ends the level at its frame 556
    const std::vector<std::string> log = Play("Outer Reach/Mission 5", LastMissionCourse(), 2400);
    EXPECT_TRUE(InOrder(log, {"Checkpoint 4 at 3000, 0", "Level completed: Mission 5", "Level end: won",
                                      "Shutdown complete"}))
        << ::testing::PrintToString(log);
    EXPECT_EQ(Count(log, "Level end: won"), 1u);
    const std::vector<TrackPoint> track = ReadTrack();
    const auto reached = std::find_if(track.begin(), track.end(), [](const TrackPoint& p) { return p.x >= kExitX; });
    ASSERT_NE(reached, track.end()) << "the unit never reached the exit";
    ASSERT_FALSE(track.empty());
    EXPECT_GE(track.back().frame, reached->frame + kLogoFrames) << "the level ended before the logo had shown";
    EXPECT_LT(track.back().frame, reached->frame + kLogoFrames + 120) << "the logo did not end the level";
}

}  // namespace level_end_run

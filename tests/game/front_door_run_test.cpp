// The front door in the real program, headless on the manual clock, walked
// with recorded keys, with a pad and with the mouse: from the start screen to
// "Basics", "Lesson 1" steered to its exit, the results page, "Continue" into
// "Lesson 2", the pause menu back to the sequence page, and out through
// "Exit". Every lesson won leads on to the next, the last to the next
// sequence, and a lost bonus run is played again from its results page. The
// trace shows every page and list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/files.h"
#include "tests/support/file_bytes.h"
#include "tests/support/menu_run.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"

namespace front_door_run {

enum Press { kConfirm, kBack, kPause, kUp, kDown, kLeft, kSteerRight, kSteerUp, kRelease };

struct Step {
    int32_t poll;
    Press press;
};

// The input polls of the steps as keys or, for the menus, as a pad; the
// unit is steered with the arrow keys either way.
std::string Walk(const std::vector<Step>& steps, bool pad) {
    std::string out = "kelto-input 1\n";
    if (pad)
        out += "0 pad attach \"Pad\"\n";
    auto line = [&out](int32_t poll, const std::string& what) { out += std::to_string(poll) + " " + what + "\n"; };
    auto tap = [&](int32_t poll, const std::string& key, const std::string& padDown, const std::string& padUp) {
        if (pad) {
            line(poll, "pad 0 " + padDown);
            line(poll + 1, "pad 0 " + padUp);
        } else {
            line(poll, "key " + key + " down");
            line(poll + 1, "key " + key + " up");
        }
    };
    bool first = true;
    for (const Step& step : steps) {
        switch (step.press) {
        case kConfirm:
            // The start screen takes the blank; the pad's A button everywhere.
            tap(step.poll, first ? "57" : "28", "button 0 down", "button 0 up");
            first = false;
            break;
        case kBack: tap(step.poll, "1", "button 1 down", "button 1 up"); break;
        case kPause: tap(step.poll, "1", "button 7 down", "button 7 up"); break;
        case kUp: tap(step.poll, "200", "hat 0", "hat -1"); break;
        case kDown: tap(step.poll, "208", "hat 18000", "hat -1"); break;
        case kLeft: tap(step.poll, "203", "hat 27000", "hat -1"); break;
        case kSteerRight: line(step.poll, "key 205 down"); break;
        case kSteerUp: line(step.poll, "key 200 down"); break;
        case kRelease:
            line(step.poll, "key 205 up");
            line(step.poll, "key 200 up");
            break;
        }
    }
    return out;
}

// Polls: the menu runs from 271; "Lesson 1" is won near poll 820.
const std::vector<Step> kFrontDoor = {
    {300, kConfirm},                                   // the start screen
    {312, kConfirm},                                   // "Singleplayer"
    {340, kConfirm},                                   // "Basics"
    {380, kConfirm},                                   // "Lesson 1"
    {450, kSteerRight}, {815, kRelease},               // to the exit
    {870, kConfirm},                                   // "Continue"
    {1000, kPause}, {1012, kDown}, {1024, kDown}, {1036, kDown}, {1048, kDown},
    {1060, kConfirm}, {1072, kLeft}, {1084, kConfirm}, // "Main Menu", "Yes"
    {1140, kBack}, {1170, kBack},                      // pages 41 and 1
    {1200, kUp}, {1212, kConfirm},                     // "Exit"
};

// The same walk with the mouse: a first motion shows the pointer on the
// focused item, then moves of 1.5 GUI units a count (down positive); the left
// button chooses, the right one goes back. "Singleplayer" stands at (0, 240),
// the browser's first tile at (-427.5, 180), the chosen level at (0, 150); on
// the results page "Play again" at (0, -120) and "Continue" right of it; in
// the pause menu "Back to Main Menu" at (0, -229.5), and "Yes" right of "No".
// The lesson is steered with the keys.
const std::string kMouseWalk = kMouseToSingleplayer + R"(
380 mouse -286 40    # Basics (-427.5, 180)
400 button 0 down
401 button 0 up
420 mouse 285 20     # Lesson 1 (0, 150)
440 button 0 down
441 button 0 up
510 key 205 down
875 key 205 up
930 mouse 231 180    # Continue (346.5, -120)
940 button 0 down
941 button 0 up
1000 key 1 down
1001 key 1 up
1020 mouse -230 -200 # the pause menu's column (1.5, 180)
1030 mouse 0 273     # Back to Main Menu (1.5, -229.5)
1040 button 0 down
1041 button 0 up
1060 mouse 1 0       # on "No"
1064 mouse 200 0     # Yes
1070 button 0 down
1071 button 0 up
1140 button 1 down
1141 button 1 up
1170 button 1 down
1171 button 1 up
1200 mouse 1 0       # on "Singleplayer"
1210 mouse 0 320     # Exit (0, -240)
1220 button 0 down
1221 button 0 up
)";

int RunDoor(const TempDir& home, const std::string& input, const char* frames, const char* playLevel = nullptr) {
    return RunMenuProgram(home, input, frames, "frontdoor", playLevel);
}

TEST(FrontDoorRun, ByKeysPadAndMouseFromTheStartScreenThroughALessonToTheNextAndOut) {
    const std::vector<std::string> expected = {
        "main 1 MM Singleplayer",
        "list 41 Singleplayer | Page 1/1 | Basics",
        "list 45 Basics |   | Lesson 1 | ???",
        "state Game",
        "list 33 Lesson 1 | Victory! | Press Continue to play \"Lesson 2\"!",
        "main 33 LE Continue",
        "state Game",
        "gui 1 ESC Back Main",
        "gui 13 ESC SC Yes",
        "list 45 Basics | Lesson 1 | Lesson 2 | ???",
        "main 45 Level List",
        "main 41 Sequence Selection",
        "main 1 MM Singleplayer",
        "main 1 MM Exit",
    };
    const struct {
        const char* name;
        std::string input;
    } walks[] = {{"keys", Walk(kFrontDoor, false)}, {"pad", Walk(kFrontDoor, true)}, {"mouse", kMouseWalk}};
    for (const auto& walk : walks) {
        SCOPED_TRACE(walk.name);
        TempDir home;
        // The program ends by "Exit", long before its frames run out.
        ASSERT_EQ(RunDoor(home, walk.input, "3000"), 0) << ReadText(home / "errors.txt");
        const std::string trace = ReadText(home / "trace.txt");
        std::string missing;
        EXPECT_TRUE(InOrder(TraceEvents(trace), expected, &missing)) << missing << "\n" << trace;
        const std::string userFolder = FindUserFolder(home);
        const std::string log = ReadText(userFolder + "/log.txt");
        EXPECT_NE(log.find("Level end: won"), std::string::npos) << log;
        EXPECT_EQ(log.find("Result "), std::string::npos) << log;
        const std::string progress = ReadText(userFolder + "/progress.bin");
        EXPECT_NE(progress.find("Lesson 1"), std::string::npos);
        EXPECT_EQ(progress.find("Lesson 2"), std::string::npos) << "left through the pause menu";
    }
}

// From a fresh profile every lesson of "Basics" is won in turn, each
// "Continue" starting the next: the unit held to the right, in "Lesson 4" down
// onto the pad that opens the door and back up. The right key is let go
// before each results page, whose buttons it would step through.
constexpr const char* kAllLessons = R"(kelto-input 1
280 key 205 down     # Lesson 1
700 key 205 up
740 key 28 down      # Continue
741 key 28 up
800 key 205 down     # Lesson 2
1760 key 205 up
1830 key 28 down
1831 key 28 up
1880 key 205 down    # Lesson 3
2490 key 205 up
2550 key 28 down
2551 key 28 up
2600 key 205 down    # Lesson 4
3290 key 208 down
3355 key 208 up
3355 key 200 down
3420 key 200 up
3500 key 205 up
3570 key 28 down
3571 key 28 up
3620 key 205 down    # Lesson 5
4480 key 205 up
4540 key 28 down     # Continue: the browser on the next sequence
4541 key 28 up
4580 key 28 down     # its page
4581 key 28 up
)";

TEST(FrontDoorRun, EveryLessonLeadsOnTheLastToTheNextSequenceAndALostBonusRunIsPlayedAgain) {
    TempDir home;
    ASSERT_EQ(RunDoor(home, kAllLessons, "4640", "Basics/Lesson 1"), 0) << ReadText(home / "errors.txt");
    std::string trace = ReadText(home / "trace.txt");
    std::vector<std::string> expected;
    for (int lesson = 1; lesson <= 4; ++lesson) {
        const std::string results = "list 33 Lesson " + std::to_string(lesson) +
                                    " | Victory! | Press Continue to play \"Lesson " + std::to_string(lesson + 1) + "\"!";
        expected.insert(expected.end(), {"state Game", results, "main 33 LE Continue"});
    }
    expected.insert(expected.end(), {"state Game",
                                     "list 33 Lesson 5 | Victory! | Press Continue to proceed to \"Outer Reach\"!",
                                     "main 33 LE Continue", "list 41 Singleplayer | Page 1/1 | Basics | Outer Reach",
                                     "main 41 Sequence Selection", "list 45 Outer Reach |   | Mission 1 | ???"});
    std::string missing;
    EXPECT_TRUE(InOrder(TraceEvents(trace), expected, &missing)) << missing << "\n" << trace;
    const std::string userFolder = FindUserFolder(home);
    const std::string progress = ReadText(userFolder + "/progress.bin");
    for (const char* lesson : {"Lesson 1", "Lesson 2", "Lesson 3", "Lesson 4", "Lesson 5"})
        EXPECT_NE(progress.find(lesson), std::string::npos) << lesson;

    // Along the ceiling into the charged row the bonus run is lost; "Play again" starts it anew.
    const std::string lost = Walk({{280, kSteerUp}, {420, kSteerRight}, {1700, kRelease}}, false) +
                             "1850 key 28 down\n1851 key 28 up\n";
    ASSERT_EQ(RunDoor(home, lost, "1950", "Outer Reach/Bonus Level"), 0) << ReadText(home / "errors.txt");
    trace = ReadText(home / "trace.txt");
    EXPECT_TRUE(InOrder(TraceEvents(trace),
                        {"state Game", "list 33 Bonus Level | Defeat!", "main 33 LE Play Again", "state Game"},
                        &missing))
        << missing << "\n" << trace;
    const std::string log = ReadText(userFolder + "/log.txt");
    EXPECT_NE(log.find("Level end: lost"), std::string::npos) << log;
    EXPECT_EQ(ReadText(userFolder + "/progress.bin").find("Bonus Level"), std::string::npos);
}

}  // namespace front_door_run

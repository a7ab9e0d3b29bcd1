// The front door in the real program, headless on the manual clock, walked
// with recorded keys and with a pad: from the start screen to "Basics",
// "Lesson 1" steered to its exit, the results page, "Continue" into "Lesson
// 2", the pause menu back to the sequence page, and out through "Exit". The
// last lesson leads on to the next sequence, and a lost bonus run is played
// again from its results page. The trace shows every page and list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/files.h"
#include "tests/support/file_bytes.h"
#include "tests/support/menu_run.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"

namespace {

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

int RunDoor(const TempDir& home, const std::string& input, const char* frames, const char* playLevel = nullptr) {
    return RunMenuProgram(home, input, frames, "frontdoor", playLevel);
}

}  // namespace

TEST(FrontDoorRun, ByKeysAndByPadFromTheStartScreenThroughALessonToTheNextAndOut) {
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
    for (bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "pad" : "keys");
        TempDir home;
        // The program ends by "Exit", long before its frames run out.
        ASSERT_EQ(RunDoor(home, Walk(kFrontDoor, pad), "3000"), 0) << ReadText(home / "errors.txt");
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

TEST(FrontDoorRun, TheLastLessonLeadsOnAndALostBonusRunIsPlayedAgain) {
    TempDir home;
    // "Lesson 5" won: "Continue" opens the browser on the next sequence, whose page follows.
    const std::vector<Step> lastLesson = {{280, kSteerRight}, {1200, kRelease}};
    const std::string onward = Walk(lastLesson, false) + "1300 key 28 down\n1301 key 28 up\n"
                                                         "1340 key 28 down\n1341 key 28 up\n";
    ASSERT_EQ(RunDoor(home, onward, "1400", "Basics/Lesson 5"), 0) << ReadText(home / "errors.txt");
    std::string trace = ReadText(home / "trace.txt");
    std::string missing;
    EXPECT_TRUE(InOrder(TraceEvents(trace),
                        {"list 33 Lesson 5 | Victory! | Press Continue to proceed to \"Outer Reach\"!",
                         "main 33 LE Continue", "list 41 Singleplayer | Page 1/1 | Basics | Outer Reach",
                         "main 41 Sequence Selection", "list 45 Outer Reach |   | Mission 1 | ???"},
                        &missing))
        << missing << "\n" << trace;
    const std::string userFolder = FindUserFolder(home);
    EXPECT_NE(ReadText(userFolder + "/progress.bin").find("Lesson 5"), std::string::npos);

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

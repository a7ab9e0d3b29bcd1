// The sequence page in the real program, headless on the manual clock, walked
// from the start screen with recorded keys, a pad and the mouse: "Basics",
// its page with "Lesson 1" between a blank and "???", the about page, the
// level started and steered, left through the pause menu back onto the page
// with the same level chosen, then back to the browser, page 1 and "Exit".
// After "Lesson 1" was won the right side names "Lesson 2", and a held right
// key steps there once and stops at the locked third. In modding mode the
// user's own sequence shows its level options, plays from the modding folder,
// is left by "Back" without a byte of "Sequence.seq" changed, and a broken
// level comes back to its options with its message.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/folders.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "platform/os/files.h"
#include "tests/support/door_level.h"
#include "tests/support/file_bytes.h"
#include "tests/support/menu_run.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unit_track.h"

namespace sequence_page_run {

// Input polls: the main menu runs from poll 271. Arrows 200 up, 208 down,
// 203 left, 205 right; 28 Enter, 1 Escape, 57 the blank that leaves the start screen.
// The lesson, steered right a while, then the pause menu: up to "Main Menu", "Yes".
constexpr const char* kLessonAndPause = R"(600 key 205 down
640 key 205 up
700 key 1 down
701 key 1 up
712 key 200 down
713 key 200 up
724 key 28 down
725 key 28 up
736 key 203 down
737 key 203 up
748 key 28 down
749 key 28 up
)";
// Up to "Exit" on page 1.
constexpr const char* kExit = R"(880 key 200 down
881 key 200 up
892 key 28 down
893 key 28 up
)";

const std::string kKeyWalk = std::string(R"(kelto-input 1
300 key 57 down
301 key 57 up
312 key 28 down
313 key 28 up
# Basics, down to "Back", right to "About", open it, and back.
360 key 28 down
361 key 28 up
400 key 208 down
401 key 208 up
412 key 205 down
413 key 205 up
424 key 28 down
425 key 28 up
460 key 1 down
461 key 1 up
# Up to "Lesson 1" and play it.
500 key 200 down
501 key 200 up
512 key 28 down
513 key 28 up
)") + kLessonAndPause + R"(# Back to the browser and page 1.
800 key 1 down
801 key 1 up
840 key 1 down
841 key 1 up
)" + kExit;

// The mouse: a first motion shows the pointer on the focused item; moves of
// 1.5 GUI units a count (down positive); the left button chooses, the right
// one goes back. "Singleplayer" stands at (0, 240), the first tile of the
// wide screen's browser at (-427.5, 180), the chosen level at (0, 150), the
// sequence page's four buttons at x -427.5, -142.5, 142.5 and 427.5, y -375.
// The lesson and the pause menu take the keys.
const std::string kMouseWalk = kMouseToSingleplayer + std::string(R"(
380 mouse -286 40    # Basics (-427.5, 180)
400 button 0 down
401 button 0 up
420 mouse 380 370    # About (142.5, -375)
440 button 0 down
441 button 0 up
480 button 1 down
481 button 1 up
500 mouse -95 -350   # Lesson 1 (0, 150)
512 button 0 down
513 button 0 up
)") + kLessonAndPause + R"(800 button 1 down
801 button 1 up
840 button 1 down
841 button 1 up
)" + kExit;

struct ProgramRun {
    int exitCode = -1;
    std::vector<std::string> events;
    std::string trace;
    std::string track;
};

ProgramRun RunProgram(const TempDir& home, const std::string& input, const char* frames,
                      const char* playLevel = nullptr) {
    ProgramRun run;
    std::filesystem::remove(home / "track.txt");
    run.exitCode = RunMenuProgram(home, input, frames, "sequence-page", playLevel,
                                  {{"KELTO_SIM_UNIT_TRACK", home / "track.txt"}});
    run.trace = ReadText(home / "trace.txt");
    run.events = TraceEvents(run.trace);
    run.track = ReadText(home / "track.txt");
    return run;
}

const std::string kAbout =
    "list 43 Basics | Five short lessons: steering, walls, checkpoints and the way out.";
const std::string kBasicsPage = "list 45 Basics |   | Lesson 1 | ???";

TEST(SequencePageRun, BasicsFromTheFrontPageIntoALessonAndBackByKeysPadAndMouse) {
    TempDir home;
    const std::vector<std::string> byKeys = {
        "main 1 MM Singleplayer", "list 41 Singleplayer | Page 1/1 | Basics", "main 41 Sequence Selection", kAbout,
        kBasicsPage, "main 45 Level List", "main 45 Level Back", "main 45 Level About", "main 43 About Back",
        "main 45 Level About", "main 45 Level List", "state Game", "gui 1 ESC Back to game", "gui 1 ESC Back Main",
        "gui 13 ESC SC No", "gui 13 ESC SC Yes", kBasicsPage, "state Main Menu", "main 45 Level List",
        "list 41 Singleplayer | Page 1/1 | Basics", "main 41 Sequence Selection", "main 1 MM Singleplayer",
        "main 1 MM Exit",
    };
    struct Walk {
        const char* name;
        std::string input;
        std::vector<std::string> expected;
    };
    const Walk walks[] = {
        {"keys", kKeyWalk, byKeys},
        {"pad", PadWalk(kKeyWalk, 600, 720), byKeys},
        {"mouse", kMouseWalk,
         {"main 1 MM Singleplayer", "list 41 Singleplayer | Page 1/1 | Basics", kAbout, kBasicsPage,
          "main 45 Level About", "main 43 -", "main 45 Level List", "state Game", "gui 13 ESC SC Yes", kBasicsPage,
          "state Main Menu", "list 41 Singleplayer | Page 1/1 | Basics", "main 1 MM Exit"}},
    };
    for (const Walk& walk : walks) {
        SCOPED_TRACE(walk.name);
        const ProgramRun run = RunProgram(home, walk.input, "1100");
        ASSERT_EQ(run.exitCode, 0) << ReadText(home / "errors.txt");
        std::string missing;
        EXPECT_TRUE(InOrder(run.events, walk.expected, &missing)) << missing << "\n" << run.trace;
        EXPECT_GT(RightwardTravel(run.track), 20.0f) << "the lesson was steered";
        // "Exit" ended the program before its last frame.
        EXPECT_EQ(run.events.back(), "main 1 MM Exit") << run.trace;
    }
    const std::string log = ReadText(FindUserFolder(home) + "/log.txt");
    EXPECT_EQ(log.find("Result "), std::string::npos) << log;
}

TEST(SequencePageRun, AWonLessonOpensTheNextAndAHeldRightKeyStopsAtTheLockedOne) {
    TempDir home;
    // Holding right wins the first lesson.
    ASSERT_EQ(RunProgram(home, "kelto-input 1\n0 key 205 down\n", "1000", "Basics/Lesson 1").exitCode, 0)
        << ReadText(home / "errors.txt");
    const ProgramRun run = RunProgram(home,
                               "kelto-input 1\n300 key 57 down\n301 key 57 up\n312 key 28 down\n313 key 28 up\n"
                               "360 key 28 down\n361 key 28 up\n400 key 205 down\n480 key 205 up\n",
                               "520");
    ASSERT_EQ(run.exitCode, 0) << ReadText(home / "errors.txt");
    std::string missing;
    EXPECT_TRUE(InOrder(run.events,
                        {"list 45 Basics |   | Lesson 1 | Lesson 2", "main 45 Level List",
                         "list 45 Basics | Lesson 1 | Lesson 2 | ???"},
                        &missing))
        << missing << "\n" << run.trace;
    size_t built = 0;
    for (const std::string& event : run.events)
        built += event.rfind("list 45 ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(built, 2u) << "one step for 80 held polls\n" << run.trace;
}

TEST(SequencePageRun, TheUsersOwnSequenceItsLevelOptionsPlayBackAndABrokenLevel) {
    TempDir home;
    ASSERT_EQ(RunProgram(home, "kelto-input 1\n", "250").exitCode, 0) << ReadText(home / "errors.txt");
    const std::string userFolder = FindUserFolder(home);
    ASSERT_FALSE(userFolder.empty());
    ASSERT_TRUE(door_level::WritePadDoorSequence(userFolder, home / "data", 0.0f));
    ASSERT_TRUE(SwitchHelpTextsOff(userFolder, home / "data"));
    // A second level written by a newer game.
    SetEngineFolders(userFolder, home / "data");
    CLevelCollection sequence(door_level::kSequence);
    ASSERT_TRUE(sequence.ReadSequenceFile(SequenceFilePath(door_level::kSequence), door_level::kSequence));
    ASSERT_TRUE(sequence.AddLevel("Broken", -1, 1));
    ASSERT_TRUE(OsCreateDirectories(ModItemFilePath(door_level::kSequence, "Broken")));
    LevelHeader newer;
    newer.version = kLevelFileVersion + 1;
    newer.checkPassed = 1;
    ByteWriter broken;
    WriteLevelHeader("Broken", broken, newer, 0);
    const std::vector<uint8_t> bytes = broken.TakeBytes();
    ASSERT_TRUE(OsWriteFile(ModLevelFilePath(door_level::kSequence, "Broken"), bytes.data(), bytes.size()));
    const std::string sequenceFile = SequenceFilePath(door_level::kSequence);
    SetEngineFolders("", "");
    const std::string before = ReadText(sequenceFile);
    ASSERT_FALSE(before.empty());

    // Modding, the sequence's tile, its level, up three to "Back": the page
    // again. Then the level options again and "Play"; out through the pause
    // menu; "Back", right to "Broken", its options and "Play".
    const ProgramRun run = RunProgram(home, std::string(R"(kelto-input 1
300 key 57 down
301 key 57 up
316 key 208 down
317 key 208 up
324 key 28 down
325 key 28 up
360 key 28 down
361 key 28 up
400 key 28 down
401 key 28 up
440 key 200 down
441 key 200 up
444 key 200 down
445 key 200 up
448 key 200 down
449 key 200 up
460 key 28 down
461 key 28 up
500 key 28 down
501 key 28 up
540 key 28 down
541 key 28 up
)") + kLessonAndPause + R"(800 key 1 down
801 key 1 up
840 key 205 down
841 key 205 up
860 key 28 down
861 key 28 up
900 key 28 down
901 key 28 up
)",
                               "1000");
    ASSERT_EQ(run.exitCode, 0) << ReadText(home / "errors.txt");
    std::string missing;
    EXPECT_TRUE(InOrder(run.events,
                        {"main 1 MM Modding", "list 41 Modding | Page 1/1 | Doors", "main 41 Sequence Selection",
                         "list 45 Doors |   | Pad Door | Broken", "main 45 Level List",
                         "list 48 Pad Door | Back | Delete | Edit | Play", "main 48 LO Play", "main 48 LO Back",
                         "list 45 Doors |   | Pad Door | Broken", "main 45 Level List", "main 48 LO Play",
                         "state Game", "gui 13 ESC SC Yes", "list 48 Pad Door | Back | Delete | Edit | Play",
                         "state Main Menu", "main 48 LO Play", "main 45 Level List",
                         "list 45 Doors | Pad Door | Broken |  ", "list 48 Broken | Back | Delete | Edit | Play",
                         "main 48 LO Play", "list 48 Broken | Back | Delete | Edit | Play", "state Main Menu",
                         "message 53"},
                        &missing))
        << missing << "\n" << run.trace;
    EXPECT_EQ(run.events.back().rfind("main 48", 0) == 0 || run.events.back().rfind("main 58", 0) == 0, true)
        << run.trace;
    EXPECT_EQ(ReadText(sequenceFile), before) << "\"Back\" kept the sequence file byte for byte";
}

}  // namespace sequence_page_run

// The sequence browser in the real program, headless on the manual clock,
// walked from the start screen with recorded keys, a pad and the mouse: the
// built-in sequences the player has opened ("Outer Reach" once "Basics/Lesson
// 5" was won), back to page 1, and the user's own sequences in modding mode,
// thirteen of them on two pages, flipped by keys from the edge column and by
// the wheel. The trace shows every page, focus and filled list.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/byte_writer.h"
#include "engine/core/folders.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "game/result_code.h"
#include "platform/os/files.h"
#include "tests/support/file_bytes.h"
#include "tests/support/menu_run.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"

namespace sequence_browser_run {

// Input polls: the main menu runs from poll 271. Arrows 200 up, 208 down,
// 203 left, 205 right; 28 Enter, 1 Escape, 57 the blank that leaves the start screen.
constexpr const char* kKeyWalk = R"(kelto-input 1
300 key 57 down
301 key 57 up
312 key 28 down
313 key 28 up
350 key 205 down
351 key 205 up
362 key 203 down
363 key 203 up
374 key 208 down
375 key 208 up
386 key 203 down
387 key 203 up
398 key 28 down
399 key 28 up
432 key 208 down
433 key 208 up
444 key 28 down
445 key 28 up
480 key 205 down
481 key 205 up
492 key 205 down
493 key 205 up
504 key 205 down
505 key 205 up
516 key 205 down
517 key 205 up
528 key 203 down
529 key 203 up
540 wheel -120
552 wheel 120
564 key 1 down
565 key 1 up
)";

// The mouse: a first motion shows the pointer on the focused item; moves of
// 1.5 GUI units a count (down positive); the left button chooses, the right
// one goes back. Page 1's items stand at x 0, y 240 (Singleplayer) down to
// -240 in steps of 120; the wide screen's four tiles of a row at x -427.5,
// -142.5, 142.5 and 427.5, the top row at y 180.
const std::string kMouseWalk = kMouseToSingleplayer + R"(
380 mouse -96 40     # Outer Reach (-142.5, 180)
400 button 1 down
401 button 1 up
420 mouse 96 120     # Modding (0, 0)
440 button 0 down
441 button 0 up
480 wheel -120
500 wheel 120
)";

int RunProgram(const TempDir& home, const std::string& input, const char* frames, const char* playLevel = nullptr) {
    return RunMenuProgram(home, input, frames, "browser", playLevel);
}

// Thirteen sequences of the user's, written with the game's own sequence
// writer: "Official" carries an official identity, "Local 01".."Local 12" none.
void WriteModdingTree(const std::string& userFolder, const TempDir& home) {
    SetEngineFolders(userFolder, home / "data");
    for (int32_t i = 1; i <= 12; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Local %02d", int(i));
        ASSERT_TRUE(OsCreateDirectories(ModItemFolder(name)));
        CLevelCollection sequence(name);
        ASSERT_EQ(sequence.WriteSequenceFile("", 0), kResultSuccess) << name;
    }
    ASSERT_TRUE(OsCreateDirectories(ModItemFolder("Official")));
    CLevelCollection official("Official");
    ByteWriter writer;
    official.WriteSequenceBlocks(writer);
    writer.WriteU32(kSequenceTagIdentity);
    writer.WriteCountedText("2Official");
    const std::vector<uint8_t>& bytes = writer.GetBytes();
    ASSERT_TRUE(OsWriteFile(SequenceFilePath("Official"), bytes.data(), bytes.size()));
    SetEngineFolders("", "");
}

const std::string kModdingPage1 =
    "list 41 Modding | Page 1/2 | Official | Local 01 | Local 02 | Local 03 | Local 04 | Local 05 | Local 06 | "
    "Local 07 | Local 08 | Local 09 | Local 10 | Local 11";
const std::string kModdingPage2 = "list 41 Modding | Page 2/2 | Local 12";

TEST(SequenceBrowserRun, BuiltInAndOwnSequencesByKeysPadAndMouse) {
    TempDir home;
    // A new player has only "Basics".
    ASSERT_EQ(RunProgram(home, "kelto-input 1\n300 key 57 down\n301 key 57 up\n312 key 28 down\n313 key 28 up\n", "360"), 0)
        << ReadText(home / "errors.txt");
    std::string missing;
    EXPECT_TRUE(InOrder(TraceEvents(ReadText(home / "trace.txt")),
                        {"main 1 MM Singleplayer", "list 41 Singleplayer | Page 1/1 | Basics",
                         "main 41 Sequence Selection"},
                        &missing))
        << missing << "\n" << ReadText(home / "trace.txt");

    // Winning the last lesson opens the second built-in sequence.
    ASSERT_EQ(RunProgram(home, "kelto-input 1\n0 key 205 down\n", "2000", "Basics/Lesson 5"), 0)
        << ReadText(home / "errors.txt");
    const std::string userFolder = FindUserFolder(home);
    ASSERT_FALSE(userFolder.empty());
    WriteModdingTree(userFolder, home);
    ASSERT_TRUE(SwitchHelpTextsOff(userFolder, home / "data"));

    struct Walk {
        const char* name;
        std::string input;
        std::vector<std::string> expected;
    };
    const std::vector<std::string> byKeys = {
        "main 1 MM Singleplayer",
        "list 41 Singleplayer | Page 1/1 | Basics | Outer Reach",
        "main 41 Sequence Selection",
        "main 41 [Outer Reach]",
        "main 41 Sequence Selection",
        "main 41 Sequence More",
        "main 41 Sequence Back",
        "main 1 MM Singleplayer",
        "main 1 MM Modding",
        kModdingPage1,
        "main 41 Sequence Selection",
        "main 41 [Local 01]",
        "main 41 [Local 02]",
        "main 41 [Local 03]",
        kModdingPage2,
        "main 41 Sequence Selection",
        kModdingPage1,
        "main 41 [Local 11]",
        kModdingPage2,
        kModdingPage1,
        "main 1 MM Modding",
    };
    const Walk walks[] = {
        {"keys", kKeyWalk, byKeys},
        {"pad", PadWalk(kKeyWalk), byKeys},
        {"mouse", kMouseWalk,
         {"main 1 MM Singleplayer", "list 41 Singleplayer | Page 1/1 | Basics | Outer Reach", "main 41 [Outer Reach]",
          "main 1 -", "main 1 MM Modding", kModdingPage1, kModdingPage2, kModdingPage1}},
    };
    for (const Walk& walk : walks) {
        SCOPED_TRACE(walk.name);
        ASSERT_EQ(RunProgram(home, walk.input, "620"), 0) << ReadText(home / "errors.txt");
        const std::string trace = ReadText(home / "trace.txt");
        EXPECT_TRUE(InOrder(TraceEvents(trace), walk.expected, &missing)) << missing << "\n" << trace;
    }
    const std::string log = ReadText(userFolder + "/log.txt");
    EXPECT_EQ(log.find("Result "), std::string::npos) << log;
}

}  // namespace sequence_browser_run

// The main menu in the real program, headless on the manual clock, walked
// with recorded keys, with the mouse and with a pad: the start screen, any
// key, page 1, the volume of the music to 30 %, the quality, a new key for
// "Dash" on the keyboard page, back to page 1, and "Exit": the program ends
// by itself with code 0 and the user's files hold the changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/folders.h"
#include "engine/core/little_endian.h"
#include "engine/core/settings.h"
#include "platform/os/files.h"
#include "tests/support/file_bytes.h"
#include "tests/support/menu_run.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"

namespace main_menu_run {

// Input polls: the main menu runs from poll 271. Arrows 200 up and 208 down,
// 28 Enter, 1 Escape, 57 the blank that leaves the start screen, 45 X.
constexpr const char* kKeyWalk = R"(kelto-input 1
300 key 57 down
301 key 57 up
324 key 208 down
325 key 208 up
336 key 208 down
337 key 208 up
348 key 28 down
349 key 28 up
360 key 208 down
361 key 208 up
372 key 28 down
373 key 28 up
384 key 208 down
385 key 208 up
396 key 28 down
397 key 28 up
408 key 200 down
409 key 200 up
420 key 200 down
421 key 200 up
432 key 200 down
433 key 200 up
444 key 200 down
445 key 200 up
456 key 200 down
457 key 200 up
468 key 200 down
469 key 200 up
480 key 200 down
481 key 200 up
492 key 28 down
493 key 28 up
504 key 1 down
505 key 1 up
516 key 200 down
517 key 200 up
528 key 28 down
529 key 28 up
540 key 208 down
541 key 208 up
552 key 28 down
553 key 28 up
564 key 28 down
565 key 28 up
576 key 1 down
577 key 1 up
588 key 208 down
589 key 208 up
600 key 208 down
601 key 208 up
612 key 28 down
613 key 28 up
624 key 208 down
625 key 208 up
636 key 28 down
637 key 28 up
660 key 208 down
661 key 208 up
672 key 208 down
673 key 208 up
684 key 208 down
685 key 208 up
696 key 208 down
697 key 208 up
708 key 208 down
709 key 208 up
720 key 28 down
721 key 28 up
740 key 45 down
741 key 45 up
760 key 208 down
761 key 208 up
772 key 208 down
773 key 208 up
784 key 208 down
785 key 208 up
796 key 208 down
797 key 208 up
808 key 208 down
809 key 208 up
820 key 208 down
821 key 208 up
832 key 208 down
833 key 208 up
844 key 28 down
845 key 28 up
864 key 1 down
865 key 1 up
884 key 1 down
885 key 1 up
904 key 208 down
905 key 208 up
916 key 28 down
917 key 28 up
)";

// The same path with the mouse: a first motion shows the pointer on the
// focused item, then moves of 1.5 GUI units a count (down positive) from item
// to item, the left button to choose and the right one to go back. The
// pointer stays where it is as pages open, so page 1 ends with no item under
// it until it is moved onto "Exit".
constexpr const char* kMouseWalk = R"(kelto-input 1
300 button 0 down
301 button 0 up
320 mouse 1 0
330 mouse 0 240      # Singleplayer (0, 240) to Options (0, -120)
340 button 0 down
341 button 0 up
360 mouse 0 -200     # Audio (0, 180)
370 button 0 down
371 button 0 up
390 mouse 0 80       # Music (0, 60)
400 button 0 down
401 button 0 up
420 mouse 0 -60      # 30% (0, 150)
430 button 0 down
431 button 0 up
450 button 1 down
451 button 1 up
470 mouse 0 -100     # Video (0, 300)
480 button 0 down
481 button 0 up
500 mouse 0 200      # Quality (0, 0)
510 button 0 down
511 button 0 up
530 mouse 2 0        # High Quality (0, 0)
540 button 0 down
541 button 0 up
560 button 1 down
561 button 1 up
580 mouse 0 -40      # Controls (0, 60)
590 button 0 down
591 button 0 up
600 mouse 2 0        # Keyboard (0, 60)
610 button 0 down
611 button 0 up
630 mouse 129 0      # Dash's key (200, 60)
640 button 0 down
641 button 0 up
660 key 45 down
661 key 45 up
680 mouse 0 280      # Apply (200, -360)
690 button 0 down
691 button 0 up
710 button 1 down
711 button 1 up
730 button 1 down
731 button 1 up
750 mouse -133 -80   # Exit (0, -240)
760 button 0 down
761 button 0 up
)";

// The key bound to the action in "controls.bin"; 0 when it holds none.
uint32_t BoundKey(const Bytes& controls, uint32_t action) {
    for (size_t at = 4; at + 8 <= controls.size(); at += 8)
        if (ReadLittleU32(controls.data() + at) == action)
            return ReadLittleU32(controls.data() + at + 4);
    return 0;
}

// Runs the program in the home with the recorded input, and in a level
// first when one is given; its exit code.
int RunMenu(const TempDir& home, const char* input, const char* frames, const char* playLevel = nullptr) {
    return RunMenuProgram(home, input, frames, "menu", playLevel);
}

TEST(MainMenuRun, KeysMouseAndPadWalkTheMenuSetMusicQualityAndAKeyAndExit) {
    struct Walk {
        const char* name;
        std::string input;
        const char* backOnPageOne;  // the focus when page 1 opens again
        const char* stray;          // a line after Exit that would show in the trace
    };
    const Walk walks[] = {
        {"keys", kKeyWalk, "main 1 MM Options", "1000 key 200 down\n1001 key 200 up\n"},
        {"mouse", kMouseWalk, "main 1 -", "1000 mouse 0 -80\n"},
        {"pad", PadWalk(kKeyWalk), "main 1 MM Options", "1000 pad 0 hat 0\n1001 pad 0 hat -1\n"},
    };
    for (const Walk& walk : walks) {
        SCOPED_TRACE(walk.name);
        TempDir home;
        const std::string input = walk.input + walk.stray;
        ASSERT_EQ(RunMenu(home, input.c_str(), "1200"), 0) << ReadText(home / "errors.txt");
        const std::string trace = ReadText(home / "trace.txt");
        const std::vector<std::string> events = TraceEvents(trace);
        EXPECT_TRUE(InOrder(events, {
                                        "state Main Menu",
                                        "main 0 -",
                                        "main 1 MM Singleplayer",
                                        "main 1 MM Options",
                                        "main 49 SE Sound",
                                        "main 13 SE SD Music",
                                        "main 15 [30%]",
                                        "main 49 SE Graphics",
                                        "main 51 GQ Q1",
                                        "main 49 SE Controls",
                                        "main 52 SE Keyboard",
                                        "main -96 [L CTRL]",
                                        "main -96 [X]",
                                        "main -96 SE KB Apply",
                                        walk.backOnPageOne,
                                        "main 1 MM Exit",
                                    }))
            << trace;
        EXPECT_EQ(events.back(), "main 1 MM Exit") << "Exit ended the program before the stray input";
        EXPECT_EQ(trace.find("main 0 -", trace.rfind("SE KB Apply")), std::string::npos)
            << "the last back leaves page 1 open: Exit ends the program";

        const std::string userFolder = FindUserFolder(home);
        ASSERT_FALSE(userFolder.empty());
        SetEngineFolders(userFolder, home / "data");
        CSettings settings;
        ASSERT_TRUE(LoadSettings(settings));
        SetEngineFolders("", "");
        EXPECT_FLOAT_EQ(settings.musicVolume, 0.3f);
        EXPECT_EQ(settings.qualityLevel, 1u);
        EXPECT_EQ(BoundKey(ReadAll(userFolder + "/controls.bin"), 10), 45u) << "Dash on X";
    }
}

// Damaged progress is kept aside as "progress2.bin" and replaced at the
// start; the player is told at the main menu that his progress is lost, and
// once the message is closed the menu reads both built-in sequences and works.
TEST(MainMenuRun, DamagedProgressIsKeptAsideTheMessageShownAndTheMenuWorks) {
    TempDir home;
    ASSERT_EQ(RunMenu(home, "kelto-input 1\n", "280"), 0) << ReadText(home / "errors.txt");
    const std::string userFolder = FindUserFolder(home);
    ASSERT_FALSE(userFolder.empty());
    const char damaged[] = "not a progress file";
    ASSERT_TRUE(OsWriteFile(userFolder + "/progress.bin", damaged, sizeof damaged));

    ASSERT_EQ(RunMenu(home, "kelto-input 1\n300 key 28 down\n301 key 28 up\n", "360"), 0)
        << ReadText(home / "errors.txt");
    EXPECT_TRUE(OsFileExists(userFolder + "/progress2.bin"));
    const std::string trace = ReadText(home / "trace.txt");
    EXPECT_TRUE(InOrder(TraceEvents(trace),
                        {"state Main Menu", "message 47", "main 58 ER Ok", "main 1 MM Singleplayer"}))
        << trace;
    const std::string log = ReadText(userFolder + "/log.txt");
    EXPECT_NE(log.find("kept as " + userFolder + "/progress2.bin"), std::string::npos) << log;
    const size_t result = log.find("Result ");
    EXPECT_EQ(result, log.find("Result 47: Unable to load progress file.\n")) << log;
    EXPECT_EQ(log.find("Result ", result + 1), std::string::npos) << "both built-in sequences were read: " << log;
}

// A level of the user's own sequence that cannot be played sends the program
// to the main menu, which shows why over the level options page; "ER
// Ok" closes the message and the page beneath has the focus.
TEST(MainMenuRun, ALevelThatFailsToLoadShowsItsMessageOverThePageBeneath) {
    TempDir home;
    ASSERT_EQ(RunMenu(home, "kelto-input 1\n", "280"), 0) << ReadText(home / "errors.txt");
    const std::string userFolder = FindUserFolder(home);
    ASSERT_FALSE(userFolder.empty());
    // "Sequence.seq" of version 39 naming one level, whose file is no level.
    const std::string sequence = userFolder + "/Modding/Broken";
    ASSERT_TRUE(OsCreateDirectories(sequence + "/Lvl"));
    uint8_t header[16];
    const uint32_t words[4] = {39, 1, 1, 3};
    for (int32_t i = 0; i < 4; ++i)
        WriteLittleU32(header + 4 * i, words[i]);
    std::string bytes(reinterpret_cast<const char*>(header), sizeof header);
    bytes += "Lvl";
    ASSERT_TRUE(OsWriteFile(sequence + "/Sequence.seq", bytes.data(), bytes.size()));
    const std::string damaged(200, 'x');
    ASSERT_TRUE(OsWriteFile(sequence + "/Lvl/Lvl.lvl", damaged.data(), damaged.size()));

    ASSERT_EQ(RunMenu(home, "kelto-input 1\n300 key 28 down\n301 key 28 up\n", "360", "Broken/Lvl"), 0)
        << ReadText(home / "errors.txt");
    EXPECT_NE(ReadText(home / "errors.txt").find("Broken/Lvl could not be played: result code 51"), std::string::npos);
    const std::string trace = ReadText(home / "trace.txt");
    const std::vector<std::string> events = TraceEvents(trace);
    EXPECT_TRUE(InOrder(events, {"state Main Menu", "message 51", "main 58 ER Ok"})) << trace;
    const auto dialog = std::find(events.begin(), events.end(), "main 58 ER Ok");
    ASSERT_NE(dialog, events.end()) << trace;
    ASSERT_NE(dialog + 1, events.end()) << "Enter closed the message: " << trace;
    const std::string beneath = *(dialog + 1);
    EXPECT_EQ(beneath.rfind("main 48 ", 0), 0u) << "the level options page, where a level is started: " << trace;
    EXPECT_NE(beneath, "main 48 -") << "its first item has the focus";
    EXPECT_NE(ReadText(userFolder + "/log.txt").find("Result 51: Unable to start level."), std::string::npos);
}

// Keys pressed and released on one frame of the recording, as a quick tap
// falls between two polls: Return leaves the start screen, the down arrow
// moves the focus on page 1 and Escape goes back to the start screen.
TEST(MainMenuRun, KeysTappedWithinOnePollAreEachReadOnce) {
    const char* walk = R"(kelto-input 1
300 key 28 down
300 key 28 up
324 key 208 down
324 key 208 up
348 key 1 down
348 key 1 up
)";
    TempDir home;
    ASSERT_EQ(RunMenu(home, walk, "372"), 0) << ReadText(home / "errors.txt");
    const std::string trace = ReadText(home / "trace.txt");
    EXPECT_EQ(TraceEvents(trace), (std::vector<std::string>{"state Main Menu", "main 0 -", "main 1 MM Singleplayer",
                                                            "main 1 MM Modding", "main 0 -"}))
        << trace;
}

// "Resolution", a window size: the engine starts again with it, the recorded
// input and the trace go on, and the new menu opens page 1 by itself, with
// neither the maker's logo nor the start screen. The first start made the
// settings: the chosen size must not be taken back for the desktop's.
TEST(MainMenuRun, AWindowSizeRestartsTheEngineIntoPageOne) {
    // Options, Video, Resolution, one up from the window in use to
    // "Window 1600 x 900", Enter.
    const char* walk = R"(kelto-input 1
300 key 57 down
301 key 57 up
324 key 208 down
325 key 208 up
336 key 208 down
337 key 208 up
348 key 28 down
349 key 28 up
372 key 28 down
373 key 28 up
396 key 28 down
397 key 28 up
420 key 200 down
421 key 200 up
432 key 28 down
433 key 28 up
600 key 208 down
601 key 208 up
)";
    TempDir home;
    ASSERT_EQ(RunMenu(home, walk, "700"), 0) << ReadText(home / "errors.txt");
    const std::string trace = ReadText(home / "trace.txt");
    const std::vector<std::string> events = TraceEvents(trace);
    EXPECT_TRUE(InOrder(events, {"state Main Menu", "main 0 -", "main 1 MM Singleplayer", "main 50 SE Resolution",
                                 "main -99 [Window 1600 x 900]", "state Main Menu", "main 1 MM Singleplayer",
                                 "main 1 MM Modding"}))
        << trace;
    // Polls of the second menu: its state line, page 1, and the key at 600 still read.
    std::istringstream lines(trace);
    std::string line;
    int32_t states = 0, restartedAt = -1, pageOneAt = -1;
    while (std::getline(lines, line)) {
        const int32_t poll = std::stoi(line);
        if (line.find("state Main Menu") != std::string::npos && ++states == 2)
            restartedAt = poll;
        if (states == 2 && pageOneAt < 0 && line.find("main 1 MM Singleplayer") != std::string::npos)
            pageOneAt = poll;
    }
    ASSERT_EQ(states, 2) << trace;
    EXPECT_GE(restartedAt, 432) << "the polls go on across the restart: " << trace;
    EXPECT_LT(pageOneAt - restartedAt, 60) << "no logo, no start screen waiting for a key: " << trace;

    const std::string userFolder = FindUserFolder(home);
    ASSERT_FALSE(userFolder.empty());
    const std::string log = ReadText(userFolder + "/log.txt");
    EXPECT_NE(log.find("1600 x 900 (windowed: 1), initializing..."), std::string::npos)
        << "the log of the restarted engine: " << log;
    SetEngineFolders(userFolder, home / "data");
    CSettings settings;
    ASSERT_TRUE(LoadSettings(settings));
    SetEngineFolders("", "");
    EXPECT_EQ(settings.displayWidth, 1600u);
    EXPECT_EQ(settings.displayHeight, 900u);
    EXPECT_EQ(settings.displayMode, 1u);
}

}  // namespace main_menu_run

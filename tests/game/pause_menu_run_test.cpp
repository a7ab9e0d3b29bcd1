// The pause menu in the real program, headless on the manual clock, driven
// by recorded keys, mouse and pad in the first lesson: Escape opens it, the
// keys set the master volume to 50 % and go back to the game, where the unit
// steers again; the mouse rebinds "Right" to D on the keyboard page and
// applies it; the pad opens the menu, its stick brings the cursor onto
// "Main Menu", and "Yes" of the question leaves for the main menu. A second
// run finds the volume in "settings.bin" and steers right with D.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/folders.h"
#include "engine/core/settings.h"
#include "platform/os/files.h"
#include "tests/support/file_bytes.h"
#include "tests/support/menu_run.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unit_track.h"

namespace pause_menu_run {

// Input polls of the walk (the level's play starts at poll 271). The mouse
// first pushes the cursor into the top left corner, where the clamp puts it
// at (-888.9, 500) on the 16:9 display of the headless run, and then moves
// it by counts x 1.5 units onto an item.
constexpr const char* kWalk = R"(kelto-input 1
0 pad attach "Pad"
# Escape, down to "Options", "Audio", "Master", up five steps to 50 %.
400 key 1 down
401 key 1 up
412 key 208 down
413 key 208 up
416 key 208 down
417 key 208 up
420 key 28 down
421 key 28 up
432 key 28 down
433 key 28 up
444 key 28 down
445 key 28 up
456 key 200 down
457 key 200 up
458 key 200 down
459 key 200 up
460 key 200 down
461 key 200 up
462 key 200 down
463 key 200 up
464 key 200 down
465 key 200 up
470 key 28 down
471 key 28 up
# Back three pages to the game, and steer right.
482 key 1 down
483 key 1 up
494 key 1 down
495 key 1 up
506 key 1 down
507 key 1 up
510 key 205 down
560 key 205 up
# The mouse: "Options", "Controls", "Keyboard", the key of "Right", D, "Apply".
580 key 1 down
581 key 1 up
592 mouse 3 3
594 mouse -100000 -100000
596 mouse 593 373
598 button 0 down
599 button 0 up
612 mouse 3 3
614 mouse -100000 -100000
616 mouse 593 333
618 button 0 down
619 button 0 up
632 mouse 3 3
634 mouse -100000 -100000
636 mouse 593 293
638 button 0 down
639 button 0 up
652 mouse 3 3
654 mouse -100000 -100000
656 mouse 726 213
658 button 0 down
659 button 0 up
662 key 32 down
664 key 32 up
672 mouse 3 3
674 mouse -100000 -100000
676 mouse 726 573
678 button 0 down
679 button 0 up
690 key 1 down
691 key 1 up
702 key 1 down
703 key 1 up
714 key 1 down
715 key 1 up
# The pad: "Menu/Pause", the stick down onto "Main Menu", "Menu Ok", the
# pad's left onto "Yes", "Menu Ok".
730 pad 0 button 7 down
732 pad 0 button 7 up
745 pad 0 axis y 450
795 pad 0 axis y 0
800 pad 0 button 0 down
802 pad 0 button 0 up
815 pad 0 hat 27000
817 pad 0 hat -1
825 pad 0 button 0 down
827 pad 0 button 0 up
)";

// The second run holds D from poll 350 to 400.
constexpr const char* kSteerWithD = R"(kelto-input 1
350 key 32 down
400 key 32 up
)";

struct SimRun {
    SimRun(const TempDir& home, const std::string& script, const char* frames) {
        SimProcess process(KELTO_SIM_BINARY,
                           {
                               {"KELTO_HEADLESS", "1"},
                               {"KELTO_PLAY_LEVEL", "Basics/Lesson 1"},
                               {"KELTO_INPUT_SCRIPT", script},
                               {"KELTO_QUIT_AFTER_FRAMES", frames},
                               {"KELTO_MENU_TRACE", home / "trace.txt"},
                               {"KELTO_SIM_UNIT_TRACK", home / "track.txt"},
                               {"KELTO_STORE_PROFILE", "pause"},
                               {"XDG_DOCUMENTS_DIR", home / "Documents"},
                               {"XDG_DATA_HOME", home / "data"},
                           },
                           home / "errors.txt");
        exitCode = process.Wait();
        trace = ReadText(home / "trace.txt");
        track = ReadText(home / "track.txt");
    }
    int exitCode = -1;
    std::string trace;
    std::string track;
};

TEST(PauseMenuRun, RecordedKeysMouseAndPadPauseSetTheVolumeRebindAKeyAndLeaveAndTheSecondRunKeepsBoth) {
    TempDir home;
    const std::string walk = home / "walk.txt", steer = home / "steer.txt";
    ASSERT_TRUE(OsWriteFile(walk, kWalk, std::strlen(kWalk)));
    ASSERT_TRUE(OsWriteFile(steer, kSteerWithD, std::strlen(kSteerWithD)));

    const SimRun first(home, walk, "720");
    ASSERT_EQ(first.exitCode, 0);
    const std::vector<std::string> events = TraceEvents(first.trace);
    EXPECT_TRUE(InOrder(events, {
                                    "state Game",
                                    "gui 1 ESC Back to game",
                                    "gui 1 ESC Options",
                                    "gui 2 SE Sound",
                                    "gui 8 SE SD Master",
                                    "gui 9 Volume Default0",
                                    "gui 9 [50%]",
                                    "gui 8 SE SD Master",
                                    "gui 0 -",
                                    "gui 1 ESC Options",
                                    "gui 2 SE Controls",
                                    "gui 3 SE Keyboard",
                                    "gui -96 [RIGHT]",
                                    "gui -96 [D]",
                                    "gui -96 SE KB Apply",
                                    "gui 3 SE Keyboard",
                                    "gui 0 -",
                                    "gui 1 ESC Back to game",
                                    "gui 1 ESC Back Main",
                                    "gui 13 ESC SC No",
                                    "gui 13 ESC SC Yes",
                                    "gui 0 -",
                                    "state Main Menu",
                                }))
        << first.trace;
    EXPECT_GT(RightwardTravel(first.track), 100.0f) << "the unit steers again after the pause";

    const std::string userFolder = FindUserFolder(home);
    ASSERT_FALSE(userFolder.empty());
    SetEngineFolders(userFolder, home / "data");
    ASSERT_TRUE(LoadSettings(g_Settings));
    EXPECT_FLOAT_EQ(g_Settings.masterVolume, 0.5f);
    SetEngineFolders("", "");

    const SimRun second(home, steer, "200");
    ASSERT_EQ(second.exitCode, 0);
    EXPECT_GT(RightwardTravel(second.track), 100.0f) << "D steers right, from \"controls.bin\"";
}

}  // namespace pause_menu_run

// The level editor in the real program, headless, on a level of the modding
// folder named by KELTO_EDIT_LEVEL: made from nothing, played through a
// recorded session, killed in the middle and opened again on the same level
// and on another one, each run in a home of the test's own and bounded in time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "editor/le_gui.h"
#include "editor/level_editor.h"
#include "elements/element_types.h"
#include "elements/preset.h"
#include "engine/core/byte_reader.h"
#include "engine/core/byte_writer.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "files/level_header.h"
#include "game/game.h"
#include "game/result_code.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_panel.h"
#include "platform/os/file_lock.h"
#include "tests/game/editor_session_fixture.h"
#include "tests/support/editor_panel_session.h"
#include "tests/support/editor_session.h"
#include "tests/support/file_bytes.h"
#include "tests/support/lines_in_order.h"
#include "tests/support/menu_run.h"
#include "tests/support/piped_process.h"
#include "tools/headless/headless_host.h"

namespace editor_run {

namespace fs = std::filesystem;

// Where the placement list puts the rows that place a Player Detector.
struct DetectorSpots {
    EditorPanelSpot logic{9999, 9999};     // "+ Logic", every group closed
    EditorPanelSpot detector{9999, 9999};  // its "Player Detector" row, the group open, detectorScroll steps down
    int32_t detectorScroll = 0;
    // Both found, and the wheel steps fit between the two clicks.
    bool Found() const { return logic.x != 9999 && detector.x != 9999 && detectorScroll <= 4; }
};

// The Logic group opened and its Player Detector row chosen, on the walk.
DetectorSpots FindDetectorSpots(PlacementListWalk& walk) {
    DetectorSpots spots;
    spots.logic = walk.ClickHeading(kPlacementLogicGroup);
    spots.detector = walk.ClickRow(GetSensorTypeName(kSensorArea), &spots.detectorScroll);
    return spots;
}

// The Logic group of the placement list opened (the list wheeled down to its
// Player Detector row when it lies below the view), the row chosen and one
// placed by a click at x, y; two Escapes leave create mode and the
// selection. Polls 300 to 361.
std::string PlaceDetectorAt(const DetectorSpots& spots, int32_t x, int32_t y) {
    return "300 pointer 0 0\n" + SessionClick(312, spots.logic) + SessionWheelDown(315, spots.detectorScroll) +
           SessionClick(322, spots.detector) + "330 pointer " + std::to_string(x) + " " + std::to_string(y) +
           "\n332 button 0 down\n336 button 0 up\n"
           "345 key 1 down\n346 key 1 up\n360 key 1 down\n361 key 1 up\n";
}

constexpr int32_t kSessionFrames = kEditorSessionEnd + 40;
constexpr int32_t kUntilKilled = 2000000000;

class EditorRunTest : public ::testing::Test, protected EditorSessionFixture {
protected:
    std::string Runtime() const { return Data() + "/EditorRuntime"; }
    void ExpectTraceInOrder(const std::vector<std::string>& events) {
        std::string missing;
        EXPECT_TRUE(InOrder(TraceEvents(Trace()), events, &missing)) << missing << "\n" << Everything();
    }
    std::string StartLevelPath() const { return FindUserFolder(home) + "/Modding/Mine/Start/Start.lvl"; }
    std::string CaveLevelPath() const { return FindUserFolder(home) + "/Modding/Mine/Cave/Cave.lvl"; }

    // What `find` reads of a real editor of this process on the level file;
    // its default when the editor did not open.
    template <class Find>
    auto SpotsOn(const std::string& levelFile, Find find) {
        decltype(find(std::declval<CLevelEditor&>())) spots{};
        WithEditorOn(home / "spots", levelFile, [&](CLevelEditor& editor) { spots = find(editor); });
        return spots;
    }
    // A detector placed at 300, 200 from the level file's placement list;
    // empty when its rows were not found.
    std::string PlaceDetector(const std::string& levelFile) {
        const DetectorSpots spots = SpotsOn(levelFile, [](CLevelEditor& editor) {
            PlacementListWalk walk(editor);
            return FindDetectorSpots(walk);
        });
        return spots.Found() ? "kelto-input 1\n" + PlaceDetectorAt(spots, 300, 200) : "";
    }

    // A run to its end, through `walk` when `session` holds.
    int Run(const std::string& level, int32_t frames, bool session = true,
            const std::map<std::string, std::string>& extra = {}, const std::string& walk = kEditorSession) {
        return RunEditor(level, frames, session ? &walk : nullptr, extra);
    }
    // A run in the middle of the session, killed as a crash ends it once the
    // editor has written its first step; true when it got that far.
    bool RunAndKill(const std::string& level) {
        auto process = StartEditor(level, kUntilKilled, &kEditorSession);
        if (!process || !process->Started())
            return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kRunSeconds);
        bool stepped = false;
        while (!stepped && std::chrono::steady_clock::now() < deadline &&
               process->Wait(0) == PipedProcess::kStillRunning) {
            stepped = fs::exists(Runtime() + "/EditorState0.lvl") && fs::exists(Runtime() + "/EditorSettings.bin");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        process->Signal(SIGKILL);
        return process->Wait(10) == -1 && stepped;
    }
    // The folders of a first run that makes "Mine/Start" from nothing, and
    // "Mine/Cave" made from "Path Cave" as the modding pages make it.
    void Prepare() {
        ASSERT_EQ(Run("Mine/Start", 300, false), 0) << Everything();
        const std::string user = FindUserFolder(home);
        ASSERT_FALSE(user.empty());
        SetEngineFolders(user, Data());
        const bool made = MakeTemplateLevel("Mine", "Cave", "Path Cave");
        SetResourceContainerName("");
        SetEngineFolders("", "");
        ASSERT_TRUE(made);
        cave = ReadText(user + "/Modding/Mine/Cave/Cave.lvl");
        ASSERT_FALSE(cave.empty());
        // The editor's welcome text would hold the session's keys.
        ASSERT_TRUE(SwitchHelpTextsOff(user, Data()));
    }

    std::string cave;  // the level file as the template made it
};

TEST_F(EditorRunTest, ARecordedSessionOnATemplateLevelEndsByItselfAndACleanEndLeavesNoSteps) {
    Prepare();
    std::string missing;
    EXPECT_TRUE(InOrder(TraceEvents(Trace()), {"state Editor"}, &missing)) << Everything();
    EXPECT_NE(Log().find("KELTO_EDIT_LEVEL made the sequence Mine"), std::string::npos) << Everything();
    EXPECT_NE(Log().find("KELTO_EDIT_LEVEL made the level Mine/Start from No Template"), std::string::npos);
    EXPECT_FALSE(fs::exists(Runtime()));

    ASSERT_EQ(Run("Mine/Cave", kSessionFrames), 0) << Everything();
    EXPECT_TRUE(InOrder(TraceEvents(Trace()), {"state Editor"}, &missing)) << Everything();
    EXPECT_NE(Log().find("KELTO_EDIT_LEVEL opens Mine/Cave in the editor"), std::string::npos) << Everything();
    EXPECT_EQ(Log().find("could not be edited"), std::string::npos) << Everything();
    EXPECT_FALSE(fs::exists(Runtime())) << "a clean end leaves no steps";
    EXPECT_EQ(ReadText(FindUserFolder(home) + "/Modding/Mine/Cave/Cave.lvl"), cave) << "nothing was saved";
}

TEST_F(EditorRunTest, AKilledEditorsStepsComeBackOnItsLevelAndAreKeptAsideForAnother) {
    Prepare();
    ASSERT_TRUE(RunAndKill("Mine/Cave")) << Everything();
    ASSERT_TRUE(fs::exists(Runtime() + "/EditorState0.lvl"));

    ASSERT_EQ(Run("Mine/Cave", kSessionFrames), 0) << Everything();
    EXPECT_NE(Log().find("Editor restores the steps left of Mine/Cave"), std::string::npos) << Everything();
    EXPECT_FALSE(fs::exists(Runtime())) << "a clean end leaves no steps";
    EXPECT_FALSE(fs::exists(Runtime() + ".bad"));

    ASSERT_TRUE(RunAndKill("Mine/Cave")) << Everything();
    ASSERT_EQ(Run("Mine/Start", kSessionFrames), 0) << Everything();
    const std::string log = Log();
    EXPECT_EQ(log.find("Editor restores"), std::string::npos) << log;
    EXPECT_NE(log.find("EditorRuntime is left by an editor of Mine/Cave; kept as " + Runtime() + ".bad"),
              std::string::npos)
        << log;
    EXPECT_TRUE(fs::exists(Runtime() + ".bad/EditorState0.lvl")) << "kept aside, never deleted";
    EXPECT_FALSE(fs::exists(Runtime())) << "a clean end leaves no steps";
    EXPECT_EQ(ReadText(FindUserFolder(home) + "/Modding/Mine/Cave/Cave.lvl"), cave);
}

TEST_F(EditorRunTest, ATerminationWithUnsavedEditsKeepsTheirStepsForTheNextStartAndReleasesTheLock) {
    Prepare();
    const std::string walk = PlaceDetector(CaveLevelPath());
    ASSERT_FALSE(walk.empty());
    auto process = StartEditor("Mine/Cave", kUntilKilled, &walk);
    ASSERT_TRUE(process && process->Started());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kRunSeconds);
    bool changed = false;
    while (!changed && std::chrono::steady_clock::now() < deadline &&
           process->Wait(0) == PipedProcess::kStillRunning) {
        changed = fs::exists(Runtime() + "/EditorState1.lvl");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(changed) << Everything();
    // As a log-out or `kill` ends it.
    process->Signal(SIGTERM);
    ASSERT_EQ(process->Wait(60), 0) << Everything();
    EXPECT_NE(Log().find("Shutdown complete"), std::string::npos) << Everything();
    EXPECT_NE(Log().find("are kept for the next start"), std::string::npos) << Everything();
    EXPECT_TRUE(fs::exists(Runtime() + "/EditorState1.lvl")) << "the unsaved edit stays";
    OsFileLock probe;
    EXPECT_TRUE(probe.Lock(Runtime() + ".lock", 0)) << "the lock is released";
    probe.Unlock();
    EXPECT_EQ(ReadText(FindUserFolder(home) + "/Modding/Mine/Cave/Cave.lvl"), cave) << "nothing was saved";

    ASSERT_EQ(Run("Mine/Cave", kSessionFrames, false), 0) << Everything();
    EXPECT_NE(Log().find("Editor restores the steps left of Mine/Cave"), std::string::npos) << Everything();
}

// Two games on one profile: the second is told at start that the profile is
// in use and writes none of its progress, options or controls; once the
// first ends, the next start holds the profile again.
TEST_F(EditorRunTest, ASecondGameOnOneProfileIsToldAndSavesNothingOfTheProfile) {
    Prepare();
    auto first = StartEditor("Mine/Cave", kUntilKilled, nullptr);
    ASSERT_TRUE(first && first->Started());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kRunSeconds);
    bool running = false;
    while (!running && std::chrono::steady_clock::now() < deadline && first->Wait(0) == PipedProcess::kStillRunning) {
        running = fs::exists(Runtime() + "/EditorState0.lvl");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(running) << Everything();
    const std::string user = FindUserFolder(home);
    std::map<std::string, std::string> before;
    for (const char* file : {"progress.bin", "settings.bin", "controls.bin"})
        before[file] = ReadText(user + "/" + file);
    ASSERT_EQ(Run("Mine/Start", 120, false), 0) << Everything();
    EXPECT_NE(Errors().find("This profile is in use by another Kelto Pardovel (process "), std::string::npos)
        << Everything();
    for (const auto& [file, bytes] : before)
        EXPECT_EQ(ReadText(user + "/" + file), bytes) << file;
    first->Signal(SIGKILL);
    first->Wait(10);
    ASSERT_EQ(Run("Mine/Start", 120, false), 0) << Everything();
    EXPECT_EQ(Errors().find("This profile is in use"), std::string::npos) << Everything();
}

// Escape opens the pause menu, "Start Testmode" plays the saved level, and
// the play state's "Edit Level" brings a new editor on the same level.
TEST_F(EditorRunTest, TestmodeFromThePauseMenuPlaysTheLevelAndComesBackToTheEditor) {
    Prepare();
    const std::string walk = R"(kelto-input 1
320 key 1 down
321 key 1 up
340 key 208 down
341 key 208 up
350 key 28 down
351 key 28 up
500 key 1 down
501 key 1 up
520 key 28 down
521 key 28 up
)";
    ASSERT_EQ(Run("Mine/Cave", 640, true, {}, walk), 0) << Everything();
    std::string missing;
    EXPECT_TRUE(InOrder(TraceEvents(Trace()),
                        {"state Editor", "gui 1 ESC Back to game", "gui 1 ESC Editor Testmode", "state Game",
                         "gui 1 [Edit Level]", "state Editor"},
                        &missing))
        << missing << "\n" << Everything();
    EXPECT_NE(Log().find("Editor: Testmode of \"Cave\""), std::string::npos) << Everything();
    EXPECT_FALSE(fs::exists(Runtime())) << "the test and the end leave no steps";
    EXPECT_EQ(ReadText(FindUserFolder(home) + "/Modding/Mine/Cave/Cave.lvl"), cave) << "nothing was saved";
}

TEST_F(EditorRunTest, TheToolsModesFollowThePanelAndThePointerInTheTrace) {
    Prepare();
    const CreateModeSpots spots = SpotsOn(CaveLevelPath(), FindCreateModeSpots);
    ASSERT_TRUE(spots.Found());
    ASSERT_EQ(Run("Mine/Cave", kCreateModeSessionEnd + 20, true, {}, CreateModeSession(spots)), 0) << Everything();
    const std::vector<std::string> events = TraceEvents(Trace());
    std::string missing;
    // The checkpoint row names the level's "Checkpoint" preset; its id is the level's own.
    std::string pick;
    for (const std::string& event : events)
        if (event.rfind("command 94 ", 0) == 0)
            pick = event;
    ASSERT_FALSE(pick.empty()) << Everything();
    EXPECT_TRUE(InOrder(events,
                        {"state Editor", "command 95 3 0 0 0", pick, "editor 0 0 1", "editor 0 0 2", "editor 0 0 3",
                         "editor 0 0 2", "command 72 0 0 0 0", "command 72 0 0 0 0",
                         "command 98 4294967295 4294967295 0 0", "editor 3 0 8"},
                        &missing))
        << "missing " << missing << "\n" << Everything();
}

// Where a player start of that name stands in a saved level: its record is
// slot, player id, x, y, colour, the name's length, then the name.
bool FindStartPosition(const std::string& level, const std::string& name, float& x, float& y) {
    const size_t at = level.find(name);
    if (at == std::string::npos || at < 16)
        return false;
    std::memcpy(&x, level.data() + at - 16, sizeof x);
    std::memcpy(&y, level.data() + at - 12, sizeof y);
    return true;
}

// The entity tool in the real program: two starts and a checkpoint placed
// from the placement list's "Gameplay" rows, selected by a rectangle, moved,
// turned a snapped step (Alt and Ctrl held) and scaled (Shift held) in
// transform mode (T), and saved with Ctrl+S once transform mode ends.
TEST_F(EditorRunTest, PlacedStartsAndACheckpointAreMovedTurnedAndSaved) {
    Prepare();
    // The "Gameplay" group opened, wheeled down to its Player Spawn row when
    // it lies below the view, and on to its Checkpoint row when that one does.
    struct {
        EditorPanelSpot gameplay{9999, 9999}, spawn{9999, 9999}, checkpoint{9999, 9999};
        int32_t spawnScroll = 0, checkpointScroll = 0;
    } rows;
    WithEditorOn(home / "spots", CaveLevelPath(), [&rows](CLevelEditor& editor) {
        PlacementListWalk list(editor);
        rows.gameplay = list.ClickHeading(kCategoryGameplay);
        rows.spawn = list.ClickRow(GetElementTypeName(kElementPlayerSpawn), &rows.spawnScroll);
        rows.checkpoint = list.ClickRow(GetElementTypeName(kElementCheckpoint), &rows.checkpointScroll);
    });
    ASSERT_TRUE(rows.gameplay.x != 9999 && rows.spawn.x != 9999 && rows.checkpoint.x != 9999);
    ASSERT_TRUE(rows.spawnScroll <= 4 && rows.checkpointScroll <= 4);
    const std::string walk = "kelto-input 1\n300 pointer 0 0\n" + SessionClick(312, rows.gameplay) +
                             SessionWheelDown(315, rows.spawnScroll) + SessionClick(322, rows.spawn) + R"(330 pointer 100 200
332 button 0 down
334 button 0 up
340 pointer 300 200
342 button 0 down
344 button 0 up
)" + PointerLine(345, rows.checkpoint) + SessionWheelDown(346, rows.checkpointScroll) +
                             SessionClick(352, rows.checkpoint) + R"(355 button 0 down
356 button 0 up
360 pointer 200 0
362 button 0 down
364 button 0 up
370 pointer 250 -150
372 button 1 down
374 button 1 up
400 pointer 50 260
402 button 0 down
404 pointer 150 100
406 pointer 350 -60
408 button 0 up
410 key 20 down
411 key 20 up
420 pointer 200 0
422 button 0 down
424 pointer 225 0
426 pointer 250 0
428 button 0 up
440 key 56 down
441 key 29 down
442 pointer 0 -300
444 button 0 down
446 pointer 30 -300
448 pointer 60 -300
450 button 0 up
451 pointer 0 -300
452 key 29 up
453 key 56 up
454 key 42 down
456 button 0 down
458 pointer 25 -300
460 button 0 up
462 key 42 up
464 button 1 down
466 button 1 up
470 key 29 down
471 key 31 down
472 key 31 up
473 key 29 up
480 pointer 0 0
)";
    ASSERT_EQ(Run("Mine/Cave", 510, true, {}, walk), 0) << Everything();
    const std::string saved = ReadText(FindUserFolder(home) + "/Modding/Mine/Cave/Cave.lvl");
    ASSERT_NE(saved, cave) << "the level was saved\n" << Everything();
    // Placed where the pointer pressed (a GUI unit is 0.8 world units at the
    // editor's start height, on the grid): (80, 160), (240, 160) and the
    // checkpoint (160, 0); moved by (40, 0); then turned by pi/8 about the
    // centre of the three.
    const float cx = (120.0f + 280.0f + 200.0f) / 3.0f, cy = (160.0f + 160.0f + 0.0f) / 3.0f;
    const float c = std::cos(0.3926991f), sn = std::sin(0.3926991f);
    const auto turned = [&](float x, float y, float& ox, float& oy) {
        ox = cx + (x - cx) * c - (y - cy) * sn;
        oy = cy + (x - cx) * sn + (y - cy) * c;
    };
    // Last, Shift held: the box grows on either side by the pointer's world
    // motion (no handle under the pointer; 25 GUI units are about 20 world
    // units down there), every x keeping its share of the width: the two
    // starts are the box's left and right ends and move out evenly.
    float turnedX[3] = {}, turnedY[3] = {};
    turned(120.0f, 160.0f, turnedX[0], turnedY[0]);
    turned(280.0f, 160.0f, turnedX[1], turnedY[1]);
    turned(200.0f, 0.0f, turnedX[2], turnedY[2]);
    ASSERT_LT(turnedX[0], turnedX[2]);
    ASSERT_LT(turnedX[2], turnedX[1]);
    float x[2] = {}, y[2] = {};
    // The template's starts hold slots 0 and 1: the new ones take 2 and 3.
    const char* names[2] = {"playerSpawn2", "playerSpawn3"};
    for (int32_t i = 0; i < 2; ++i) {
        ASSERT_TRUE(FindStartPosition(saved, names[i], x[i], y[i])) << names[i] << "\n" << Everything();
        EXPECT_NEAR(y[i], turnedY[i], 0.01f) << names[i] << ": the height did not change";
    }
    const float grown = turnedX[0] - x[0];
    EXPECT_NEAR(x[1] - turnedX[1], grown, 0.01f) << "both sides move out evenly";
    EXPECT_GT(grown, 18.0f);
    EXPECT_LT(grown, 23.0f);
    EXPECT_EQ(cave.find("playerSpawn2"), std::string::npos);
    std::string missing;
    EXPECT_TRUE(InOrder(TraceEvents(Trace()),
                        {"state Editor", "command 95 3 0 0 0", "command 94 1 0 0 0", "editor 0 0 1",
                         "command 94 4294967275 0 0 0", "command 4 0 0 0 0", "editor 0 0 1", "editor 0 0 4",
                         "editor 0 0 5", "editor 0 0 6", "editor 0 0 2"},
                        &missing))
        << "missing " << missing << "\n" << Everything();
    EXPECT_EQ(Log().find("could not be saved"), std::string::npos) << Log();
}

// A Player Detector picked from the placement list and placed by a click:
// Escape leaves create mode, then the selection, and only the third opens
// the pause menu, where the unsaved level offers "Save" and not "Start Testmode".
TEST_F(EditorRunTest, APlacedDetectorTakesThreeEscapesToAPauseMenuOfferingSaveOnly) {
    Prepare();
    const std::string detector = PlaceDetector(CaveLevelPath());
    ASSERT_FALSE(detector.empty());
    std::string walk = detector + R"(375 key 1 down
376 key 1 up
390 key 208 down
391 key 208 up
)";
    ASSERT_EQ(Run("Mine/Cave", 420, true, {}, walk), 0) << Everything();
    const std::vector<std::string> events = TraceEvents(Trace());
    std::string missing;
    EXPECT_TRUE(InOrder(events, {"state Editor", "command 95 5 0 0 0", "command 94 0 2 0 0", "editor 0 0 1",
                                 "editor 0 0 2", "gui 1 ESC Editor Save"},
                        &missing))
        << missing << "\n" << Everything();
    EXPECT_EQ(Trace().find(" gui 1 ESC Editor Testmode"), std::string::npos) << "the unsaved level is not tested";
    EXPECT_EQ(ReadText(FindUserFolder(home) + "/Modding/Mine/Cave/Cave.lvl"), cave) << "nothing was saved";
}

// The same detector saved with Ctrl+S: the check passes on the template's
// field wall and start, so the pause menu's "Start Testmode" plays the saved
// level with the detector, and the played level is the file the editor wrote.
TEST_F(EditorRunTest, ADetectorSavedWithCtrlSIsTestedFromThePauseMenu) {
    Prepare();
    const std::string level = FindUserFolder(home) + "/Modding/Mine/Start/Start.lvl";
    const std::string made = ReadText(level);
    ASSERT_FALSE(made.empty());
    const std::string detector = PlaceDetector(level);
    ASSERT_FALSE(detector.empty());
    const std::string walk = detector + R"(370 key 29 down
371 key 31 down
372 key 31 up
373 key 29 up
385 key 1 down
386 key 1 up
395 key 208 down
396 key 208 up
405 key 28 down
406 key 28 up
)";
    ASSERT_EQ(Run("Mine/Start", 560, true, {}, walk), 0) << Everything();
    std::string missing;
    EXPECT_TRUE(InOrder(TraceEvents(Trace()),
                        {"state Editor", "command 94 0 2 0 0", "gui 1 ESC Editor Testmode", "state Game"}, &missing))
        << missing << "\n" << Everything();
    EXPECT_NE(Log().find("Editor: Testmode of \"Start\""), std::string::npos) << Everything();
    const std::string saved = ReadText(level);
    EXPECT_NE(saved, made) << "the detector was saved";
    EXPECT_GT(saved.size(), made.size());
}

TEST_F(EditorRunTest, ARefusedValueIsSaidOnStandardErrorAndTheMainMenuStarts) {
    struct Case {
        const char* edit;
        std::map<std::string, std::string> beside;
        const char* said;
    };
    const Case cases[] = {
        {"A", {}, "KELTO_EDIT_LEVEL ignored: not <sequence>/<level>"},
        {"/B", {}, "KELTO_EDIT_LEVEL ignored: an empty sequence or level name"},
        {"Mine/Cave", {{"KELTO_PLAY_LEVEL", "Basics/Lesson 1"}}, "KELTO_EDIT_LEVEL ignored: set beside KELTO_PLAY_LEVEL"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Run(c.edit, 300, false, c.beside), 0) << c.edit << "\n" << Everything();
        EXPECT_NE(Errors().find(c.said), std::string::npos) << c.edit << "\n" << Everything();
        const std::vector<std::string> events = TraceEvents(Trace());
        EXPECT_TRUE(InOrder(events, {"state Main Menu"})) << c.edit << "\n" << Trace();
        EXPECT_FALSE(InOrder(events, {"state Editor"})) << c.edit;
        EXPECT_FALSE(InOrder(events, {"state Game"})) << c.edit;
    }
    EXPECT_FALSE(fs::exists(FindUserFolder(home) + "/Modding/Mine")) << "nothing made for a refused value";
}

// The level settings of a single-player level: "Level", the background
// "Black", the death handling "None", Ctrl+Z twice (both undone),
// Ctrl+Shift+Z (Black again) and "Level" to close them.
const std::string kSettingsUndoSession = "300 pointer -764 413\n302 button 0 down\n303 button 0 up\n"
                                         "310 pointer -514 -23\n312 button 0 down\n313 button 0 up\n"
                                         "320 pointer -264 -78\n322 button 0 down\n323 button 0 up\n"
                                         "330 pointer -514 116\n332 button 0 down\n333 button 0 up\n"
                                         "340 pointer -264 -32\n342 button 0 down\n343 button 0 up\n"
                                         "350 key 29 down\n351 key 44 down\n352 key 44 up\n353 key 29 up\n"
                                         "360 key 29 down\n361 key 44 down\n362 key 44 up\n363 key 29 up\n"
                                         "370 key 29 down\n371 key 42 down\n372 key 44 down\n373 key 44 up\n"
                                         "374 key 42 up\n375 key 29 up\n"
                                         "385 pointer -764 413\n387 button 0 down\n388 button 0 up\n";
constexpr int32_t kSettingsUndoFrames = 100;  // the files' session starts this much later after it

// A session with the editor's files: "Presets", the library's "LibA" chosen
// and copied into the level ("<<"), Ctrl+Z and Ctrl+Shift+Z, the preset
// window closed, Ctrl+S, "File", "Backup Last Savepoint" named "first" and
// kept, "LibB" copied in too, "File", "Load Backup", "first", "Yes", and
// "File", "Close" (the restored level is saved, so it closes at once). The
// positions are those of a 16:9 screen's panel.
const std::string kFilesSession = "kelto-input 1\n"
                                  "300 pointer -764 355\n302 button 0 down\n303 button 0 up\n"
                                  "315 pointer 312 302\n317 button 0 down\n318 button 0 up\n"
                                  "325 pointer 375 -232\n327 button 0 down\n328 button 0 up\n"
                                  "335 key 29 down\n336 key 44 down\n337 key 44 up\n338 key 29 up\n"
                                  "345 key 29 down\n346 key 42 down\n347 key 44 down\n348 key 44 up\n349 key 42 up\n"
                                  "350 key 29 up\n"
                                  "360 pointer 500 -232\n362 button 0 down\n363 button 0 up\n"
                                  "370 key 29 down\n371 key 31 down\n372 key 31 up\n373 key 29 up\n"
                                  "380 pointer -764 471\n382 button 0 down\n383 button 0 up\n"
                                  "390 pointer -451 366\n392 button 0 down\n393 button 0 up\n"
                                  "400 pointer 0 23\n402 button 0 down\n403 button 0 up\n"
                                  "405 text \"\b\b\b\b\b\b\b\bfirst\"\n"
                                  "425 key 28 down\n426 key 28 up\n"
                                  "430 pointer 175 -41\n432 button 0 down\n433 button 0 up\n"
                                  "440 pointer -764 355\n442 button 0 down\n443 button 0 up\n"
                                  "450 pointer 312 302\n452 button 0 down\n453 button 0 up\n"
                                  "456 pointer 312 255\n458 button 0 down\n459 button 0 up\n"
                                  "465 pointer 375 -232\n467 button 0 down\n468 button 0 up\n"
                                  "475 pointer 500 -232\n477 button 0 down\n478 button 0 up\n"
                                  "485 pointer -764 471\n487 button 0 down\n488 button 0 up\n"
                                  "495 pointer -451 313\n497 button 0 down\n498 button 0 up\n"
                                  "505 pointer 0 23\n507 button 0 down\n508 button 0 up\n"
                                  "515 pointer 175 -93\n517 button 0 down\n518 button 0 up\n"
                                  "525 pointer -764 471\n527 button 0 down\n528 button 0 up\n"
                                  "535 pointer -451 259\n537 button 0 down\n538 button 0 up\n"
                                  "550 pointer 0 0\n";

// "PresetLibrary.bin" of three user presets.
std::vector<uint8_t> LibraryOfThree() {
    ByteWriter writer;
    writer.WriteU32(1);
    writer.WriteU32(64);
    int32_t id = 40;
    for (const char* name : {"LibA", "LibB", "LibC"}) {
        const CPreset preset(id++, kElementEnemy, name, 0);
        preset.Write(writer);
    }
    return writer.GetBytes();
}

bool Holds(const std::string& file, const std::string& text) { return file.find(text) != std::string::npos; }

// The session's lines with FRAME moved by the offset (the header stays).
std::string Delayed(const std::string& session, int32_t offset) {
    std::string out;
    size_t at = 0;
    while (at < session.size()) {
        size_t end = session.find('\n', at);
        end = end == std::string::npos ? session.size() : end + 1;
        const std::string line = session.substr(at, end - at);
        at = end;
        const size_t space = line.find(' ');
        if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0])) || space == std::string::npos) {
            out += line;
            continue;
        }
        out += std::to_string(std::stoi(line.substr(0, space)) + offset) + line.substr(space);
    }
    return out;
}

LevelHeader HeaderOf(const std::string& level) {
    ByteReader reader(reinterpret_cast<const uint8_t*>(level.data()), level.size());
    LevelHeader header;
    ReadLevelHeader(reader, header);
    return header;
}

TEST_F(EditorRunTest, ASessionWithTheLibraryABackupAndARestoreKeepsTheFirstPresetOnly) {
    Prepare();
    const std::string user = FindUserFolder(home);
    const std::vector<uint8_t> library = LibraryOfThree();
    ASSERT_TRUE(OsWriteFile(user + "/Modding/PresetLibrary.bin", library.data(), library.size()));
    const std::string walk = Delayed(kFilesSession, kSettingsUndoFrames);
    const std::string session = walk.substr(0, walk.find('\n') + 1) + kSettingsUndoSession + walk.substr(walk.find('\n') + 1);
    ASSERT_EQ(Run("Mine/Cave", 700 + kSettingsUndoFrames, true, {}, session), 0) << Everything();
    const std::vector<std::string> events = TraceEvents(Trace());
    std::string missing;
    EXPECT_TRUE(InOrder(events,
                        {"state Editor", "command 97 0 0 0 0", "command 65 1 0 0 0", "command 61 4 0 0 0",
                         "command 97 0 0 0 0", "command 98 4294967295 4294967295 0 0", "command 6 0 1 0 0",
                         "command 90 0 0 0 0", "editor 1 15 10", "command 115 0 0 0 0", "command 90 0 0 0 0",
                         "command 116 0 0 0 0", "command 50 0 0 0 0", "state Main Menu"},
                        &missing))
        << "missing " << missing << "\n" << Everything();
    const std::string level = ReadText(user + "/Modding/Mine/Cave/Cave.lvl");
    EXPECT_TRUE(Holds(level, "LibA")) << "the first preset was saved";
    EXPECT_FALSE(Holds(level, "LibB")) << "the second one went with the restore";
    const std::string backup = ReadText(user + "/Modding/Mine/Cave/Backup/first/Cave.lvl");
    EXPECT_EQ(backup, level) << "\"first\" is the saved level";
    EXPECT_FALSE(fs::exists(user + "/Modding/Mine/Cave/Backup/AutomaticLastSave")) << "no last save is left";
    EXPECT_FALSE(fs::exists(Runtime())) << "no runtime folder is left";
    EXPECT_EQ(ReadText(user + "/Modding/PresetLibrary.bin").size(), library.size()) << "the library stays whole";
    const LevelHeader header = HeaderOf(level);
    EXPECT_EQ(header.background, 1) << "Black, redone";
    EXPECT_EQ(header.deathHandling, 0) << "\"None\" was undone: the template's Load Checkpoint";
    EXPECT_EQ(header.checkPassed, 1) << "the save's check passed";

    // The saved level plays.
    ASSERT_EQ(Run("", 600, false, {{"KELTO_PLAY_LEVEL", "Mine/Cave"}, {"KELTO_HASH_LOG", home / "hashes.txt"}}), 0)
        << Everything();
    EXPECT_TRUE(InOrder(TraceEvents(Trace()), {"state Game"}, &missing)) << Everything();
    EXPECT_EQ(Errors().find("KELTO_PLAY_LEVEL"), std::string::npos) << Errors();
    const std::string hashes = ReadText(home / "hashes.txt");
    EXPECT_GT(std::count(hashes.begin(), hashes.end(), '\n'), 200) << "frames of play ran";
}

// Every object of "Path Cave" chosen by a rectangle (the field wall's
// corners among them, the view zoomed out first), Ctrl+Z and Ctrl+Shift+Z
// of the background set before, and Ctrl+S: the reloads hand the selection
// over to the reloaded level's objects (a deleted corner was walked before).
TEST_F(EditorRunTest, AnUndoAndARedoWithTheWallCornersSelectedRunCleanAndSave) {
    Prepare();
    const std::string walk = "kelto-input 1\n" + kSettingsUndoSession.substr(0, kSettingsUndoSession.find("330 ")) +
                             "330 pointer -764 413\n332 button 0 down\n333 button 0 up\n"
                             "340 pointer 300 0\n341 wheel -240\n343 wheel -240\n345 wheel -240\n"
                             "360 pointer -330 470\n362 button 0 down\n364 pointer 200 0\n366 pointer 880 -470\n"
                             "368 button 0 up\n"
                             "380 key 29 down\n381 key 44 down\n382 key 44 up\n383 key 29 up\n"
                             "390 key 29 down\n391 key 42 down\n392 key 44 down\n393 key 44 up\n"
                             "394 key 42 up\n395 key 29 up\n"
                             "405 key 29 down\n406 key 31 down\n407 key 31 up\n408 key 29 up\n";
    ASSERT_EQ(Run("Mine/Cave", 440, true, {}, walk), 0) << Everything();
    EXPECT_EQ(Errors().find("AddressSanitizer"), std::string::npos) << Errors();
    const std::string level = ReadText(FindUserFolder(home) + "/Modding/Mine/Cave/Cave.lvl");
    EXPECT_EQ(HeaderOf(level).background, 1) << "undone and redone, then saved";
}


// Where the program's left column puts the rows the sessions below press: a
// panel of this process on the same 16:9 screen, on a new level.
struct ColumnSpots {
    EditorPanelSpot remove;    // "Delete"
    EditorPanelSpot logic;     // the "Logic" header while its group is open
    EditorPanelSpot gameplay;  // the "Gameplay" header once "Logic" is closed
    EditorPanelSpot levelEnd;  // "Level End" in the open "Gameplay" group, levelEndScroll wheel steps down
    int32_t levelEndScroll = 0;
    DetectorSpots detector;    // the rows that place a Player Detector
    bool found = false;
};

ColumnSpots FindColumnSpots(const std::string& folder, const std::string& levelFile) {
    ColumnSpots spots;
    WithEditorOn(folder, levelFile, [&spots](CLevelEditor& editor) {
        CLeGui& gui = *editor.panel;
        int found = 0;
        const CMenuPanel& actions = *gui.Panel(kSlotTopPanel + 3);
        for (int32_t i = 0; i < actions.items->GetCount(); ++i)
            if (std::string(actions.items->Get<CMenuItem>(i)->desc.text) == "Delete") {
                spots.remove = SpotAt(actions.items->Get<CMenuItem>(i)->position.x,
                                      actions.items->Get<CMenuItem>(i)->position.y);
                ++found;
            }
        // The session's own walk of the placement list: the detector, then
        // "Logic" closed, "Gameplay" opened and its Level End.
        PlacementListWalk walk(editor);
        spots.detector = FindDetectorSpots(walk);
        spots.logic = walk.ClickHeading(kPlacementLogicGroup);
        spots.gameplay = walk.ClickHeading(kCategoryGameplay);
        spots.levelEnd = walk.ClickRow(GetElementTypeName(kElementLevelEnd), &spots.levelEndScroll);
        for (const EditorPanelSpot* spot : {&spots.logic, &spots.gameplay, &spots.levelEnd})
            found += spot->x != 9999;
        spots.found = found == 4 && spots.detector.Found() && spots.levelEndScroll <= 4;
    });
    return spots;
}

// On a new level (its field wall from -500 to 500 and its start at 0, 0): a
// Player Detector placed near the right wall from the "Logic" group; the group
// closed, "Gameplay" opened, the list wheeled down to its Level End and one
// placed below the detector; the
// level end clicked, its "Set Activation Input" pressed and the detector
// clicked; "Level", "Check Level", Ctrl+S and the report's "Back"; Escape
// closes the settings page and opens the pause menu, where two steps down
// stand on "Start Testmode". The right arrow then steers the unit into the
// detector, and on the level-end page two steps left stand on "Editor".
std::string WiredTestSession(const ColumnSpots& spots) {
    return "kelto-input 1\n" + PlaceDetectorAt(spots.detector, 550, 0) + PointerLine(370, spots.logic) +
           "372 button 0 down\n373 button 0 up\n" + PointerLine(380, spots.gameplay) +
           "382 button 0 down\n383 button 0 up\n" + SessionWheelDown(385, spots.levelEndScroll) + PointerLine(390, spots.levelEnd) +
           "392 button 0 down\n393 button 0 up\n" + R"(400 pointer 550 -200
402 button 0 down
406 button 0 up
415 key 1 down
416 key 1 up
418 pointer 550 -200
420 button 0 down
421 button 0 up
425 pointer -514 436
427 button 0 down
428 button 0 up
440 pointer 550 0
442 button 0 down
445 button 0 up
455 pointer -764 413
457 button 0 down
458 button 0 up
465 pointer -514 442
467 button 0 down
468 button 0 up
480 key 29 down
481 key 31 down
482 key 31 up
483 key 29 up
490 pointer 0 -93
492 button 0 down
494 button 0 up
498 pointer 700 400
505 key 1 down
506 key 1 up
515 key 1 down
516 key 1 up
525 key 208 down
526 key 208 up
530 key 208 down
531 key 208 up
540 key 28 down
541 key 28 up
650 key 205 down
845 key 205 up
900 key 203 down
901 key 203 up
910 key 203 down
911 key 203 up
920 key 28 down
921 key 28 up
)";
}
constexpr int32_t kWiredTestFrames = 1000;

// The same steering over frames of play, for the level played by itself.
const std::string kWiredLevelSteering = "kelto-input 1 play\n108 key 205 down\n290 key 205 up\n";

// The new level's two right corners taken by a rectangle and deleted (a wall
// left with two corners goes whole), Ctrl+S, then Escape and two steps down
// to "Start Testmode", and the refusal's "Check Level" pressed.
std::string WallDeletedSession(const ColumnSpots& spots) {
    return R"(kelto-input 1
300 pointer 0 0
310 pointer 560 420
312 button 0 down
314 pointer 620 0
316 pointer 680 -420
318 button 0 up
)" + PointerLine(330, spots.remove) + R"(332 button 0 down
334 button 0 up
345 key 29 down
346 key 31 down
347 key 31 up
348 key 29 up
355 pointer 700 400
360 key 1 down
361 key 1 up
370 key 208 down
371 key 208 up
375 key 208 down
376 key 208 up
385 key 28 down
386 key 28 up
400 pointer 0 -93
402 button 0 down
404 button 0 up
)";
}

// The whole road on a new level: a level end wired to a detector with the
// sensor input, checked, saved, tested from the pause menu and won, and back
// in a new editor through the level-end page's "Editor"; the saved level,
// played by itself, is won by the same steering.
TEST_F(EditorRunTest, ALevelEndWiredToADetectorIsCheckedSavedTestedWonAndEditedAgain) {
    Prepare();
    const std::string made = ReadText(StartLevelPath());
    const ColumnSpots spots = FindColumnSpots(home / "column", StartLevelPath());
    ASSERT_TRUE(spots.found);
    ASSERT_EQ(Run("Mine/Start", kWiredTestFrames, true, {}, WiredTestSession(spots)), 0) << Everything();
    ExpectTraceInOrder({"state Editor", "command 94 0 2 0 0", "command 94 4294967276 0 0 0", "command 23 0 0 0 0",
                        "command 51 0 0 0 0", "list editor The level looks fine.", "gui 1 ESC Editor Testmode",
                        "state Game", "main 33 LE Main Menu", "state Editor"});
    EXPECT_EQ(Trace().find("(CRITICAL)"), std::string::npos) << Everything();
    const std::string log = Log();
    const size_t tested = log.find("Editor: Testmode of \"Start\"");
    ASSERT_NE(tested, std::string::npos) << Everything();
    EXPECT_NE(log.find("Level end: won", tested), std::string::npos) << "the test won the level\n" << Everything();
    EXPECT_NE(ReadText(StartLevelPath()), made) << "the wired level was saved";
    EXPECT_FALSE(fs::exists(Runtime() + "/EditorState0.lvl")) << "the test left no steps behind";

    ASSERT_EQ(Run("", 900, true, {{"KELTO_PLAY_LEVEL", "Mine/Start"}}, kWiredLevelSteering), 0) << Everything();
    EXPECT_NE(Log().find("Level end: won"), std::string::npos) << Everything();
    EXPECT_EQ(Errors().find("could not be played"), std::string::npos) << Everything();
}

// The field wall deleted before the save: the check fails, "Start Testmode"
// is refused with page 24 and its "Check Level" names the critical line;
// played by itself the level is refused with its result code.
TEST_F(EditorRunTest, ALevelSavedWithoutItsFieldWallIsRefusedByTestModeAndByPlay) {
    Prepare();
    const std::string made = ReadText(StartLevelPath());
    const ColumnSpots spots = FindColumnSpots(home / "column", StartLevelPath());
    ASSERT_TRUE(spots.found);
    ASSERT_EQ(Run("Mine/Start", 450, true, {}, WallDeletedSession(spots)), 0) << Everything();
    ExpectTraceInOrder({"state Editor", "command 1 0 0 0 0", "gui 1 ESC Editor Testmode", "editor 0 24 2",
                        "command 51 0 0 0 0", "list editor No valid field wall found. (CRITICAL)"});
    EXPECT_EQ(Trace().find("state Game"), std::string::npos) << Everything();
    EXPECT_NE(Log().find("Editor: Testmode refused, the level did not pass its check at the last save"),
              std::string::npos)
        << Everything();
    EXPECT_NE(ReadText(StartLevelPath()), made) << "the level without its wall was saved";

    ASSERT_EQ(Run("", 400, false, {{"KELTO_PLAY_LEVEL", "Mine/Start"}}), 0) << Everything();
    EXPECT_NE(Errors().find("KELTO_PLAY_LEVEL Mine/Start could not be played: result code 51"), std::string::npos)
        << Everything();
    EXPECT_TRUE(InOrder(TraceEvents(Trace()), {"message 51"})) << Everything();
    EXPECT_EQ(Trace().find("state Game"), std::string::npos) << Everything();
}

}  // namespace editor_run

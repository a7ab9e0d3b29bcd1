/*
 * Drives one level editor at a time through its opening, crash recovery, pointer, snapping, grid,
 * camera and commands. UseSequence writes the level file and sets the collection, and LeaveSteps
 * puts down the remains of a dead editor; both have to run before MakeEditor, which reads them.
 * The editor is held by the fixture's state and reached through g_LevelEditor, and state.reset()
 * ends it and clears its recovery steps. Frames are made up as EditorFrameInput values and go
 * either to one method, such as StepPointer, or through a whole RunEditorFrame.
 */
#include "editor/level_editor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "editor/editor_command.h"
#include "editor/le_tool.h"
#include "elements/hull.h"
#include "engine/core/byte_writer.h"
#include "files/editor_runtime_files.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "files/level_records.h"
#include "game/result_code.h"
#include "menus/gui_manager.h"
#include "platform/os/files.h"
#include "tests/game/level_fixture.h"
#include "tests/game/level_fixture_editor.h"

namespace {

constexpr const char* kSequence = "Loaded";
constexpr const char* kLevel = "Level";

class LevelEditorTest : public LevelTest {
protected:
    void TearDown() override {
        state.reset();
        delete game->currentCollection;  // a shell owns none
        game->currentCollection = nullptr;
        LevelTest::TearDown();
    }

    // The sequence the editor opens its level from, with the level's file.
    void UseSequence(float spawnProximity = 500.0f, const std::vector<uint8_t>& sections = {}) {
        if (!game->currentCollection)
            game->currentCollection = new CLevelCollection(kSequence);
        game->userSequence = 1;
        LevelHeader header = PlayableLevelHeader();
        // The spawn proximity serves as a marker: the tests read it back to tell which file the
        // editor took its level from.
        header.spawnProximity = spawnProximity;
        WriteTestFile(ModLevelFilePath(kSequence, kLevel), LevelFileBytes(header, sections));
    }

    // What an editor that died leaves: its step 0 (a level of that header)
    // and the settings naming its sequence and level.
    void LeaveSteps(const char* sequence, const char* level, float spawnProximity) {
        LevelHeader header = PlayableLevelHeader();
        header.spawnProximity = spawnProximity;
        // A step ends with the id counters, as the editor writes every one.
        ByteWriter counters;
        WriteSectionStart(counters, kSectionIdCounters);
        WriteLevelIdCounters(counters, LevelIdCounters{});
        WriteTestFile(EditorStateFilePath(0, 0, 1), LevelFileBytes(header, counters.TakeBytes()));
        // The settings file byte by byte: a four byte 1, then each name as a four byte length and
        // its characters without a closing zero. For "Loaded" that is 6, 0, 0, 0 and six letters.
        // Built by hand, it holds the editor's reader to this layout.
        std::vector<uint8_t> bytes{1, 0, 0, 0};
        for (const char* name : {sequence, level}) {
            const uint32_t length = uint32_t(std::strlen(name));
            // Copies the length in the machine's byte order, which must be little-endian to match
            // the 1 above.
            bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&length),
                         reinterpret_cast<const uint8_t*>(&length) + 4);
            bytes.insert(bytes.end(), name, name + length);
        }
        WriteTestFile(EditorSettingsPath(1), bytes);
    }

    // The folder's path without its last character, the separator, so that ".bad" can be joined to
    // the name itself and give the folder beside it.
    static std::string RuntimeFolder() {
        std::string folder = EditorRuntimeFolder(0);
        folder.pop_back();
        return folder;
    }

    // A frame's input with the pointer at rest in the middle of the screen.
    static EditorFrameInput Still() {
        EditorFrameInput input;
        input.halfWidth = 666.0f;
        return input;
    }
};

TEST_F(LevelEditorTest, ANewEditorOpensItsLevelWithTheStartValues) {
    UseSequence(123.0f);
    CLevelEditor& editor = MakeEditor(kLevel);
    ASSERT_EQ(editor.loadResult, kResultSuccess);
    EXPECT_EQ(g_LevelEditor, &editor);
    EXPECT_EQ(g_CurrentLevelstate, &editor);
    EXPECT_EQ(editor.levelHeader.spawnProximity, 123.0f) << "the requested level";
    char name[32];
    editor.GetStateName(name, sizeof name);
    EXPECT_STREQ(name, "Editor");
    EXPECT_EQ(editor.cursorShown, 1u);
    EXPECT_EQ(game->stateRequest.resultCode, kResultSuccess);

    EXPECT_EQ(editor.gridVisible, 1u);
    EXPECT_EQ(editor.snapToGrid, 1u);
    EXPECT_EQ(editor.gridStepIndex, 2u);
    // -1 lies outside the table and so asks for the current step, here index 2.
    EXPECT_EQ(editor.GetGridStep(-1), 20.0f);
    EXPECT_EQ(editor.patternBank, 1);
    EXPECT_EQ(editor.idleCountdown, -1);
    EXPECT_EQ(editor.categoryFilter, 4);
    EXPECT_EQ(editor.filterParameter, 1);
    EXPECT_EQ(editor.cameraHeight, -1000.0f);
    EXPECT_EQ(editor.cameraTargetHeight, -1000.0f);
    EXPECT_EQ(editor.cameraTarget.x, 0.0f);
    EXPECT_EQ(editor.cameraTarget.y, 0.0f);
    EXPECT_EQ(editor.busyList.GetCount(), 2);
    // Every slot holds its tool, each of its own kind; the mixed tool starts normal.
    for (int32_t i = 0; i < kEditorToolCount; ++i) {
        ASSERT_NE(editor.tools[i], nullptr) << i;
        EXPECT_EQ(editor.tools[i]->kindId, uint32_t(i));
        EXPECT_EQ(editor.tools[i]->subMode, kToolSubModeNormal);
    }
    EXPECT_EQ(editor.tools[kEditorToolAll]->capabilities, 31u);
    EXPECT_EQ(editor.tools[kEditorToolAll]->name[0], 0);
    EXPECT_FALSE(editor.HasOpenPreset());

    ASSERT_NE(editor.previewRoomHull, nullptr);
    const CHull& room = *editor.previewRoomHull;
    // The preview room carries the id that means none, so a lookup by that id must not find it.
    EXPECT_EQ(room.id, kHullIdNone);
    ASSERT_EQ(room.nodes.GetCount(), 4);
    EXPECT_EQ(editor.FindHullById(kHullIdNone), nullptr) << "the room is no part of the level";

    // Crash recovery starts at once: step 0 and the settings naming the level.
    EXPECT_TRUE(OsFileExists(EditorStateFilePath(0, 0, 0)));
    EditorSettingsRecord settings;
    ASSERT_EQ(ReadEditorSettings(settings), 1u);
    EXPECT_STREQ(settings.collectionName, kSequence);
    EXPECT_STREQ(settings.levelName, kLevel);

    // The editor ends here; the references editor and room are dangling from now on.
    state.reset();
    EXPECT_EQ(g_LevelEditor, nullptr);
    EXPECT_FALSE(OsDirectoryExists(EditorRuntimeFolder(0))) << "a clean end leaves no steps";
}

TEST_F(LevelEditorTest, TheLevelFilesGridIsTakenOnlyWithAStepOfTheTable) {
    struct Case {
        uint32_t index, snap, shown;
        // Indices 0 to 4 exist. 5 and 0xFFFFFFFF lie beyond them and fall back to the start value
        // 2, while the snap and shown flags are taken from the file in either case.
        uint32_t expectedIndex;
    } cases[] = {{3, 0, 0, 3}, {4, 1, 1, 4}, {5, 0, 1, 2}, {0xFFFFFFFFu, 1, 0, 2}};
    for (const Case& c : cases) {
        ByteWriter sections;
        WriteSectionStart(sections, kSectionEditorGrid);
        WriteEditorGridRecord(sections, EditorGridRecord{c.index, c.snap, c.shown});
        UseSequence(500.0f, sections.TakeBytes());
        CLevelEditor& editor = MakeEditor(kLevel);
        ASSERT_EQ(editor.loadResult, kResultSuccess) << c.index;
        EXPECT_EQ(editor.gridStepIndex, c.expectedIndex) << c.index;
        EXPECT_EQ(editor.snapToGrid, c.snap) << c.index;
        EXPECT_EQ(editor.gridVisible, c.shown) << c.index;
        EXPECT_EQ(editor.GetGridStep(-1), editor.GetGridStep(int32_t(c.expectedIndex))) << c.index;
        // Ends the editor before the file is rewritten; its recovery steps go with it and cannot
        // turn up in the next case.
        state.reset();
    }
}

TEST_F(LevelEditorTest, AFailedLoadAsksForTheMainMenuWithItsCodeAndTheLevelsName) {
    UseSequence();
    struct Case {
        const char* what;
        const char* level;
        int32_t state;
        const char* nameInRequest;
    } cases[] = {
        {"a level the sequence lacks", "Missing", kStateMenuLevelOptions, "Missing"},
        {"a name of 31 characters", "0123456789012345678901234567890", kStateMenuLevelOptions,
         "0123456789012345678901234567890"},
        {"a name beyond plain text", "Caf\xc3\xa9", kStateMenuLevelList, ""},
    };
    for (const Case& c : cases) {
        game->stateRequest = CStateRequest{};
        CLevelEditor& editor = MakeEditor(c.level);
        EXPECT_EQ(editor.loadResult, 54) << c.what << ": the file is missing";
        // Names in plain text, even one of 31 characters, lead to the level's options with the
        // name passed on whole. The name with bytes above 127 is not passed on, and the state
        // asked for is then the level list.
        EXPECT_EQ(game->stateRequest.nextState, c.state) << c.what;
        EXPECT_EQ(game->stateRequest.resultCode, 54) << c.what;
        EXPECT_STREQ(game->stateRequest.levelName, c.nameInRequest) << c.what << ": never a path";
        EXPECT_FALSE(OsFileExists(EditorStateFilePath(0, 0, 0))) << c.what << ": no step of a level not loaded";
    }
}

TEST_F(LevelEditorTest, AnOpenedEditorLetsTheMouseDriveTheMenus) {
    CGuiManager gui;
    UseSequence();
    struct Case {
        const char* level;
        uint32_t expected;
    } cases[] = {{kLevel, 1}, {"No Such Level", 0}};
    for (const Case& c : cases) {
        // Set to 0 by hand, so that a 1 can come only from the opening; a failed load must leave
        // it alone.
        gui.mouseDrivesMainMenu = 0;
        MakeEditor(c.level);
        EXPECT_EQ(gui.mouseDrivesMainMenu, c.expected) << c.level;
        state.reset();
    }
}

TEST_F(LevelEditorTest, LeftOverStepsComeBackOnlyForTheirOwnLevel) {
    UseSequence(500.0f);
    struct Case {
        const char* what;
        const char* sequence;
        const char* level;
        // 321 means the level came from the steps, 500 that it came from the level file.
        float expected;
        bool keptAside;
    } cases[] = {
        {"the same level", kSequence, kLevel, 321.0f, false},
        {"another level of the sequence", kSequence, "Other", 500.0f, true},
        {"the same name in another sequence", "Elsewhere", kLevel, 500.0f, true},
    };
    for (const Case& c : cases) {
        // Drops what an earlier case set aside; otherwise its file would be taken for this case's.
        std::filesystem::remove_all(RuntimeFolder() + ".bad");
        LeaveSteps(c.sequence, c.level, 321.0f);
        CLevelEditor& editor = MakeEditor(kLevel);
        ASSERT_EQ(editor.loadResult, kResultSuccess) << c.what;
        EXPECT_EQ(editor.levelHeader.spawnProximity, c.expected) << c.what;
        EXPECT_STREQ(editor.levelName, kLevel) << c.what;
        EXPECT_EQ(OsFileExists(RuntimeFolder() + ".bad/EditorState0.lvl"), c.keptAside)
            << c.what << ": another level's steps are kept, never lost";
        state.reset();
    }
}

TEST_F(LevelEditorTest, ThePointerMachineTellsClicksFromDrags) {
    MakeEditor();
    CLevelEditor& editor = *g_LevelEditor;
    // Each row is one frame: the buttons, the cursor's world x, Space; then
    // the state and blocked flag the frame leaves.
    struct Frame {
        // 1 is the press, 2 held down, -1 the release and 0 up.
        int32_t left;
        int32_t right;
        float x;
        uint32_t space;
        // 0 is idle. The left button passes 1 on the press and 3 while held, then 5 for a click or
        // 7 for a drag; the right one uses 2, 4, 6 and 8 in the same way.
        uint32_t state;
        uint32_t blocked;
    };
    struct Case {
        const char* what;
        // The distance counts from the press. In the Space case the step from 1.0 to 3.0 is
        // exactly 2.0 and not beyond the limit, but 3.0 from the press is. Once a drag has begun,
        // a return to 0.0 stays in state 7, and the release goes straight to 0 without the click
        // state.
        std::vector<Frame> frames;
        uint32_t cameraDrag;
    } cases[] = {
        {"a left click within 2.0 units",
         {{1, 0, 0.0f, 0, 1, 0}, {2, 0, 1.0f, 0, 3, 0}, {2, 0, 1.9f, 0, 3, 0}, {-1, 0, 1.9f, 0, 5, 0},
          {0, 0, 1.9f, 0, 0, 0}},
         0},
        {"a left drag beyond 2.0 units",
         {{1, 0, 0.0f, 0, 1, 0}, {2, 0, 0.0f, 0, 3, 0}, {2, 0, 2.5f, 0, 7, 0}, {2, 0, 0.0f, 0, 7, 0},
          {-1, 0, 0.0f, 0, 0, 0}},
         0},
        {"a right click", {{0, 1, 0.0f, 0, 2, 0}, {0, 2, 1.0f, 0, 4, 0}, {0, -1, 1.0f, 0, 6, 0}, {0, 0, 1.0f, 0, 0, 0}},
         0},
        {"a right drag", {{0, 1, 0.0f, 0, 2, 0}, {0, 2, 0.0f, 0, 4, 0}, {0, 2, -3.0f, 0, 8, 0}, {0, 0, -3.0f, 0, 0, 0}},
         0},
        {"a press released before it is held", {{1, 0, 0.0f, 0, 1, 0}, {0, 0, 0.0f, 0, 0, 0}}, 0},
        {"Space held: the drag moves the camera and the tools see the frames blocked",
         {{1, 0, 0.0f, 1, 1, 1}, {2, 0, 0.0f, 1, 3, 1}, {2, 0, 1.0f, 1, 3, 1}, {2, 0, 3.0f, 1, 7, 1}},
         1},
    };
    for (const Case& c : cases) {
        editor.mouseState = kPointerIdle;
        editor.cameraDrag = 0;
        int frame = 0;
        for (const Frame& f : c.frames) {
            EditorFrameInput input = Still();
            input.buttons[0] = f.left;
            input.buttons[1] = f.right;
            input.cursorWorld = {f.x, 0.0f, 0.0f};
            input.space = f.space;
            // The 0 says that nothing else blocks the frame, so the flag returned comes from Space
            // alone.
            const uint32_t blocked = editor.StepPointer(input, 0);
            EXPECT_EQ(editor.mouseState, f.state) << c.what << ", frame " << frame;
            EXPECT_EQ(blocked, f.blocked) << c.what << ", frame " << frame;
            ++frame;
        }
        EXPECT_EQ(editor.cameraDrag, c.cameraDrag) << c.what;
    }
    // The panel or a pause holds a new press off.
    editor.mouseState = kPointerIdle;
    EditorFrameInput pressed = Still();
    pressed.buttons[0] = 1;
    EXPECT_EQ(editor.StepPointer(pressed, 1), 1u);
    EXPECT_EQ(editor.mouseState, kPointerIdle);
}

TEST_F(LevelEditorTest, SnappingRoundsHalvesAwayFromZeroAndClampsToTheWorld) {
    MakeEditor();
    CLevelEditor& editor = *g_LevelEditor;
    editor.gridStepIndex = 1;  // 10 units
    struct Case {
        // With the step of 10, 14.9 is 1.49 steps and goes to 10, 15 is 1.5 and goes to 20, and
        // -15 goes to -20. Force snaps even with the setting off, so 14.9 becomes 10; without
        // either it stays. The clamp holds the point within 5120 on both sides of zero.
        float in;
        uint32_t snap;
        uint32_t force;
        uint32_t clamp;
        float out;
    } cases[] = {
        {14.9f, 1, 0, 0, 10.0f},   {15.0f, 1, 0, 0, 20.0f},       {-15.0f, 1, 0, 0, -20.0f},
        {-14.9f, 1, 0, 0, -10.0f}, {0.0f, 1, 0, 0, 0.0f},         {14.9f, 0, 0, 0, 14.9f},
        {14.9f, 0, 1, 0, 10.0f},   {6000.0f, 0, 0, 1, 5120.0f},   {-6000.0f, 1, 0, 1, -5120.0f},
        {6000.0f, 0, 0, 0, 6000.0f},
    };
    for (const Case& c : cases) {
        editor.snapToGrid = c.snap;
        const Vec3 source{c.in, c.in, 7.0f};
        Vec3 out{};
        editor.SnapToGrid(&out, &source, c.force, c.clamp);
        EXPECT_EQ(out.x, c.out) << c.in << " snap " << c.snap << " force " << c.force << " clamp " << c.clamp;
        EXPECT_EQ(out.y, c.out) << c.in;
        EXPECT_EQ(out.z, 7.0f);
    }
    // No source: the cursor's point; no out: nothing.
    editor.snapToGrid = 1;
    // 26 is 2.6 steps and becomes 30; -4 is 0.4 of a step below zero and becomes 0.
    editor.cursorWorld = {26.0f, -4.0f, 0.0f};
    Vec3 out;
    editor.SnapToGrid(&out, nullptr, 0, 0);
    EXPECT_EQ(out.x, 30.0f);
    EXPECT_EQ(out.y, 0.0f);
    editor.SnapToGrid(nullptr, nullptr, 1, 1);
}

TEST_F(LevelEditorTest, GridStepsCoarsenWithTheHeightAndStopAtTheLast) {
    MakeEditor();
    CLevelEditor& editor = *g_LevelEditor;
    struct Case {
        float height;
        uint32_t index;
    } cases[] = {{-699.0f, 0}, {-700.0f, 0}, {-1401.0f, 2}, {-2501.0f, 4}, {-2600.0f, 4}};
    for (const Case& c : cases) {
        // Each case starts at the finest step, so the expected index is also the number of steps
        // climbed in a single call: two at -1401, four at -2501. At -2600 there is no step left
        // beyond index 4.
        editor.gridStepIndex = 0;
        editor.cameraHeight = c.height;
        editor.CoarsenGrid();
        EXPECT_EQ(editor.gridStepIndex, c.index) << c.height;
    }
    const float steps[kGridStepCount] = {5.0f, 10.0f, 20.0f, 40.0f, 80.0f};
    for (int32_t i = 0; i < kGridStepCount; ++i)
        EXPECT_EQ(editor.GetGridStep(i), steps[i]);
    editor.gridStepIndex = 3;
    EXPECT_EQ(editor.GetGridStep(5), 40.0f) << "any other index: the current step";
}

TEST_F(LevelEditorTest, TheHudLineAlwaysCarriesASignAndEightCharacters) {
    struct Case {
        // -0.004 rounds to zero but keeps its minus, so the width does not change as a value
        // crosses zero.
        float value;
        const char* text;
    } cases[] = {{0.0f, "+0000.00"}, {-0.004f, "-0000.00"}, {1234.5f, "+1234.50"}, {-5120.0f, "-5120.00"}};
    for (const Case& c : cases) {
        char text[64];
        FormatEditorHud(text, sizeof text, c.value, c.value, -1000.0f);
        const std::string expected =
            std::string("X: ") + c.text + "    Y: " + c.text + "    Z: -1000.00";
        EXPECT_EQ(std::string(text), expected) << c.value;
    }
}

TEST_F(LevelEditorTest, TheCameraFollowsKeysWheelMiddleButtonAndTheEdgeBand) {
    MakeEditor();
    CLevelEditor& editor = *g_LevelEditor;
    // This is -25 units, so a minus on it in the table means a move to the positive side: the
    // right arrow gives +25 in x, the left one -25.
    const float speed = -1000.0f * 0.025f;  // negative: the height is
    struct Case {
        const char* what;
        EditorFrameInput input;
        uint32_t hold;
        float dx, dy, targetHeight;
    };
    EditorFrameInput left = Still(), right = Still(), up = Still(), down = Still();
    left.left = 1;
    right.right = 1;
    up.up = 1;
    down.down = 1;
    EditorFrameInput wheel = Still(), middle = Still(), edgeLeft = Still(), edgeTop = Still(), edgeSpace = Still();
    wheel.wheel = 1.0f;
    // Wheel notch and middle button together count once: a fifth of 1000 is 200, and the height
    // ends at -800, not -600.
    middle.buttons[2] = 1;
    middle.wheel = 1.0f;
    edgeLeft.cursorScreen = {-0.98f * 666.0f, 0.0f, 0.0f};
    edgeTop.cursorScreen = {0.0f, 490.0f, 0.0f};
    edgeSpace.cursorScreen = edgeLeft.cursorScreen;
    edgeSpace.space = 1;
    // The edge band scrolls at 0.7 of the key speed, 17.5 units a frame.
    const Case cases[] = {
        {"left arrow", left, 0, speed, 0.0f, -1000.0f},
        {"right arrow", right, 0, -speed, 0.0f, -1000.0f},
        {"up arrow", up, 0, 0.0f, -speed, -1000.0f},
        {"down arrow", down, 0, 0.0f, speed, -1000.0f},
        {"a wheel notch: a fifth of the height", wheel, 0, 0.0f, 0.0f, -800.0f},
        {"the middle button", middle, 0, 0.0f, 0.0f, -800.0f},
        {"the left edge band", edgeLeft, 0, speed * 0.7f, 0.0f, -1000.0f},
        {"the top edge band", edgeTop, 0, 0.0f, -speed * 0.7f, -1000.0f},
        {"the band with Space held", edgeSpace, 0, 0.0f, 0.0f, -1000.0f},
        {"the band held after a camera drag", edgeLeft, 1, 0.0f, 0.0f, -1000.0f},
    };
    for (const Case& c : cases) {
        editor.cameraTarget = {};
        editor.cameraHeight = -1000.0f;
        editor.cameraTargetHeight = -1000.0f;
        editor.edgeScrollHold = c.hold;
        editor.MoveEditorCamera(c.input, 0);
        EXPECT_FLOAT_EQ(editor.cameraTarget.x, c.dx) << c.what;
        EXPECT_FLOAT_EQ(editor.cameraTarget.y, c.dy) << c.what;
        EXPECT_FLOAT_EQ(editor.cameraTargetHeight, c.targetHeight) << c.what;
    }
    // The hold ends once the pointer leaves the band; then the band scrolls again.
    editor.cameraTarget = {};
    editor.edgeScrollHold = 1;
    // Still() has the pointer in the middle, outside the band, which clears the hold and moves
    // nothing.
    editor.MoveEditorCamera(Still(), 0);
    EXPECT_EQ(editor.edgeScrollHold, 0u);
    editor.MoveEditorCamera(edgeLeft, 0);
    EXPECT_FLOAT_EQ(editor.cameraTarget.x, speed * 0.7f);
    // Blocked frames do not zoom.
    editor.cameraTargetHeight = -1000.0f;
    editor.MoveEditorCamera(wheel, 1);
    EXPECT_EQ(editor.cameraTargetHeight, -1000.0f);
}

TEST_F(LevelEditorTest, ACameraDragMovesTheCameraAndHoldsTheEdgeBandAfter) {
    UseSequence();
    CLevelEditor& editor = MakeEditor(kLevel);
    ASSERT_EQ(editor.loadResult, kResultSuccess);
    EditorFrameInput input = Still();
    // Press and hold take a frame each. The drag starts in the third frame, when the pointer is 10
    // units from the press and so past the limit of 2.
    input.space = 1;
    input.buttons[0] = 1;
    editor.RunEditorFrame(input);
    input.buttons[0] = 2;
    editor.RunEditorFrame(input);
    // The pointer moves 10 units on the level plane: the camera goes the other way.
    input.picked = 1;
    // From 0 to 10 is a move of +10, which the camera target answers with -10.
    input.lastScreenWorld = {0.0f, 0.0f, 0.0f};
    input.cursorWorld = {10.0f, 0.0f, 0.0f};
    editor.RunEditorFrame(input);
    EXPECT_EQ(editor.mouseState, kPointerLeftDrag);
    EXPECT_EQ(editor.cameraDrag, 1u);
    EXPECT_FLOAT_EQ(editor.cameraTarget.x, -10.0f);
    // Released with the pointer in the edge band: the band waits until the
    // pointer leaves it.
    input.buttons[0] = -1;
    // Space and the button go up in the same frame; the drag still has to end and leave the hold
    // behind.
    input.space = 0;
    input.picked = 0;
    input.cursorScreen = {-0.98f * 666.0f, 0.0f, 0.0f};
    editor.RunEditorFrame(input);
    EXPECT_EQ(editor.cameraDrag, 0u);
    EXPECT_EQ(editor.edgeScrollHold, 1u);
    EXPECT_FLOAT_EQ(editor.cameraTarget.x, -10.0f);
    input.buttons[0] = 0;
    editor.RunEditorFrame(input);
    EXPECT_FLOAT_EQ(editor.cameraTarget.x, -10.0f);
}

TEST_F(LevelEditorTest, CommandsLiveOneFrame) {
    UseSequence();
    CLevelEditor& editor = MakeEditor(kLevel);
    // Made with new and handed to the list, which frees them; the test keeps no pointer.
    editor.commands.Add(new EditorCommand{kCmdSnapToGrid, 1, 2, 3, 4});
    editor.commands.Add(new EditorCommand{kCmdToggleTransform});
    editor.RunEditorFrame(Still());
    EXPECT_EQ(editor.commands.GetCount(), 0);
    editor.commands.Add(new EditorCommand{kCmdApplyPreset});  // the teardown frees what is left
}

TEST_F(LevelEditorTest, TheGridDrawsItsLinesAxesAndTheWorldBorder) {
    MakeEditor();
    CLevelEditor& editor = *g_LevelEditor;
    editor.gridStepIndex = 0;  // 5 units
    struct Case {
        const char* what;
        float left, top, right, bottom;
        int32_t lines;
        // A major line is counted among the lines as well. In the corner 5100 and 5120 are the
        // multiples of 20 on each axis, which makes 4.
        int32_t major;
        int32_t axes;
        int32_t borders;
    } cases[] = {
        // x -20..20 (9 lines, 3 on multiples of 20), y 0..10 (3 lines, 1 major), both axes.
        {"around the origin", -20.0f, 10.0f, 20.0f, 0.0f, 12, 4, 2, 0},
        // x 5100..5120 (5 lines), y 5100..5120 (5 lines); the top and right border.
        {"the world's corner", 5100.0f, 5120.0f, 5120.0f, 5100.0f, 10, 4, 0, 2},
    };
    for (const Case& c : cases) {
        shapes.Reset();
        editor.DrawGridIn(c.left, c.top, c.right, c.bottom);
        int32_t lines = 0, major = 0, axes = 0, borders = 0;
        for (int32_t i = 0; i < shapes.GetCount(); ++i) {
            const ShapeRecord& r = shapes.GetRecord(i);
            // The kinds are told apart by how they are drawn: size 4 with full alpha is the
            // border, size 4 otherwise an axis, and the rest are grid lines, the major ones with
            // size 2.
            if (r.size == 4.0f && r.colour1[3] == 1.0f)
                ++borders;
            else if (r.size == 4.0f)
                ++axes;
            else
                ++lines;
            if (r.size == 2.0f)
                ++major;
            EXPECT_EQ(r.colour1[0], 0.4f * 0.75f) << c.what << ": snapping on";
        }
        EXPECT_EQ(lines, c.lines) << c.what;
        EXPECT_EQ(major, c.major) << c.what;
        EXPECT_EQ(axes, c.axes) << c.what;
        EXPECT_EQ(borders, c.borders) << c.what;
    }
    shapes.Reset();
    editor.snapToGrid = 0;
    // No multiple of 5 lies between 1 and 4, yet at least one shape has to come, or there would be
    // no colour to read.
    editor.DrawGridIn(1.0f, 4.0f, 4.0f, 1.0f);
    ASSERT_GT(shapes.GetCount(), 0);
    EXPECT_EQ(shapes.GetRecord(0).colour1[0], 0.4f * 0.5f) << "dimmer without snapping";
    shapes.Reset();
}

}  // namespace

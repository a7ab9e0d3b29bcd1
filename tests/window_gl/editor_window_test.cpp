// The level editor in a real window, opened by KELTO_EDIT_LEVEL on a level
// made from the "Path Cave" template, played through the recorded session of
// the headless runs: the grid and the level before, the view moved after.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/le_gui.h"
#include "editor/le_tool_all.h"
#include "editor/level_editor.h"
#include "elements/preset.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_panel.h"
#include "engine/input/input.h"
#include "engine/render/text_label.h"
#include "platform/input/scripted/scripted_input_device.h"
#include "tests/game/level_fixture_editor.h"
#include "tests/support/editor_session.h"
#include "tests/window_gl/editor_window_run.h"
#include "tests/window_gl/game_window.h"

namespace {

constexpr uint32_t kEditorWidth = 640;
constexpr uint32_t kEditorHeight = 360;
constexpr int32_t kBeforeSession = 299;  // the poll before the session's first line
constexpr int32_t kMaxPasses = 2000;     // the loading screen's polls count too

ScriptedInputDevice g_editorInput;
NX_IInput* MakeEditorInput(CEngine&) { return new CInput(g_editorInput); }
const CEngineDevices kEditorDevices = {MakeGameWindowRenderer, MakeGameWindowSound, MakeEditorInput,
                                       MakeGameWindowPhysics};
// A device of its own: a script's frames count the device's polls from its first.
ScriptedInputDevice g_createModeInput;
NX_IInput* MakeCreateModeInput(CEngine&) { return new CInput(g_createModeInput); }
const CEngineDevices kCreateModeDevices = {MakeGameWindowRenderer, MakeGameWindowSound, MakeCreateModeInput,
                                           MakeGameWindowPhysics};

struct EditorView {
    float x = 0.0f, y = 0.0f, height = 0.0f;
    std::string hud;
};

EditorView ViewOf(const CLevelEditor& editor) {
    EditorView view{editor.cameraTarget.x, editor.cameraTarget.y, editor.cameraHeight, ""};
    if (editor.coordinateLabel)
        view.hud = editor.coordinateLabel->text;
    return view;
}

}  // namespace

TEST(EditorWindow, ARecordedSessionMovesTheViewOverTheGridOfATemplateLevel) {
    GameWindow window(kEditorWidth, kEditorHeight);
    ASSERT_TRUE(window.Open(kEditorDevices));
    std::string error;
    ASSERT_TRUE(StartEditorInWindow(window, g_editorInput, kEditorSession, error)) << error;
    std::vector<uint32_t> grid, moved;
    EditorView before, after;
    bool editing = false;
    // Pass by pass until the poll wanted, while the editor stays.
    int32_t passes = 0;
    const auto runTo = [&](int32_t poll) {
        while (g_LevelEditor && g_editorInput.Frame() < poll && passes++ < kMaxPasses)
            window.Run(1);
        return g_LevelEditor != nullptr && g_editorInput.Frame() >= poll;
    };
    if (g_LevelEditor) {
        editing = runTo(kBeforeSession);
        if (editing) {
            before = ViewOf(*g_LevelEditor);
            grid = window.Read();
            editing = runTo(kEditorSessionEnd + 30) && g_editorInput.ScriptFinished();
            if (editing) {
                after = ViewOf(*g_LevelEditor);
                moved = window.Read();
            }
        }
    }
    EndEditorInWindow(window, g_editorInput);

    ASSERT_TRUE(editing) << "the editor stays open through the session";
    ASSERT_EQ(grid.size(), size_t(kEditorWidth) * kEditorHeight);
    ASSERT_EQ(moved.size(), grid.size());
    EXPECT_TRUE(window.Save("editor_grid.png", grid));
    EXPECT_TRUE(window.Save("editor_moved.png", moved));
    EXPECT_GT(CountChangedPixels(grid, moved, kEditorWidth, 0, 0, kEditorWidth, kEditorHeight), 2000)
        << "the level and its grid moved on the screen";
    EXPECT_FLOAT_EQ(before.x, 0.0f) << "the editor opens on the middle of the level";
    EXPECT_FLOAT_EQ(before.y, 0.0f);
    EXPECT_FLOAT_EQ(before.height, -1000.0f);
    EXPECT_EQ(before.hud, "X: +0000.00    Y: +0000.00    Z: -1000.00");
    // Ten polls of each arrow at 25 units a poll, then the Space drag of 300
    // and 100 GUI units to the right and up, which pulls the view back by
    // about 0.68 world units each at that height; the wheel's notches are
    // undone by the middle button.
    EXPECT_NEAR(after.x, 250.0f - 300.0f * 0.677f, 0.5f);
    EXPECT_NEAR(after.y, 250.0f - 100.0f * 0.677f, 0.5f);
    EXPECT_NEAR(after.height, -800.0f, 0.01f) << "the middle button's height, after the wheel";
    EXPECT_EQ(after.hud, "X: +0046.84    Y: +0182.20    Z: -0800.00") << "the pointer back in the middle";
}

TEST(EditorWindow, PickingAPlacementRowShowsCreateModeAndTheSessionEndsWhereItAsked) {
    GameWindow window(kEditorWidth, kEditorHeight);
    ASSERT_TRUE(window.Open(kCreateModeDevices));
    std::string error;
    ASSERT_TRUE(MakeTemplateLevel("Mine", "Cave", "Path Cave"));
    ASSERT_TRUE(StartEditorOnLevel(window, "Mine/Cave", error)) << error;
    int32_t passes = 0;
    const auto runTo = [&](int32_t poll) {
        while (g_LevelEditor && g_createModeInput.Frame() < poll && passes++ < kMaxPasses)
            window.Run(1);
        return g_LevelEditor != nullptr && g_createModeInput.Frame() >= poll;
    };
    struct Seen {
        uint32_t mode = 99;
        int32_t bar = -1;
        std::string preset;
        std::vector<std::string> marked;  // placement rows marked
        int32_t bank = 0;
    };
    const auto look = [](const CLevelEditor& editor) {
        Seen seen;
        seen.mode = editor.tools[kEditorToolAll]->subMode;
        seen.bar = editor.panel->bottomMode;
        seen.preset = editor.placementPreset ? editor.placementPreset->name : "";
        const CMenuPanel* list = editor.panel->Panel(kSlotTopPanel + 2);
        for (int32_t i = 0; list && i < list->items->GetCount(); ++i)
            if (list->items->Get<CMenuItem>(i)->desc.selected)
                seen.marked.push_back(list->items->Get<CMenuItem>(i)->desc.text);
        seen.bank = editor.patternBank;
        return seen;
    };
    Seen placing, after;
    std::vector<uint32_t> picture;
    // The session's clicks where this editor's panel has its rows.
    bool editing = runTo(kBeforeSession);
    CreateModeSpots spots;
    if (editing) {
        spots = FindCreateModeSpots(*g_LevelEditor);
        editing = spots.Found() && g_createModeInput.LoadScript(CreateModeSession(spots), error);
    }
    editing = editing && runTo(kCreateModeShown);
    if (editing) {
        placing = look(*g_LevelEditor);
        picture = window.Read();
        editing = runTo(kCreateModeSessionEnd) && g_createModeInput.ScriptFinished();
        if (editing)
            after = look(*g_LevelEditor);
    }
    EndEditorInWindow(window, g_createModeInput);

    ASSERT_TRUE(spots.Found()) << "the panel's rows of the session";
    ASSERT_TRUE(editing) << "the editor stays open through the session " << error;
    ASSERT_EQ(picture.size(), size_t(kEditorWidth) * kEditorHeight);
    EXPECT_TRUE(window.Save("editor_create_mode.png", picture));
    EXPECT_EQ(placing.mode, kToolSubModeCreate);
    EXPECT_EQ(placing.bar, 1) << "create mode's hint line";
    EXPECT_EQ(placing.preset, "Checkpoint");
    EXPECT_EQ(placing.marked, std::vector<std::string>{"Checkpoint"});
    // The right click ended create mode; the rest of the session kept it ended.
    EXPECT_EQ(after.mode, kToolSubModeNormal);
    EXPECT_TRUE(after.marked.empty());
    EXPECT_EQ(after.bank, 3) << "Alt+Numpad 3";
    EXPECT_EQ(after.preset, "Checkpoint") << "the placement preset stays picked";
    EXPECT_EQ(after.bar, 8) << "the preset window's hint line";
}

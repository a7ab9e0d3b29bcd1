// The editor's panel in a real window, opened by KELTO_EDIT_LEVEL on a level
// made from nothing, played through the recorded clicks of the headless run:
// the column with its placement list and hint line, then the preset window,
// saved as editor_panel.png and editor_presets.png.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "editor/le_gui.h"
#include "editor/level_editor.h"
#include "engine/input/input.h"
#include "files/folder_tree.h"
#include "menus/help_texts.h"
#include "online/net_interface.h"
#include "platform/input/scripted/scripted_input_device.h"
#include "tests/support/editor_panel_session.h"
#include "tests/window_gl/game_window.h"

namespace {

constexpr uint32_t kPanelWidth = 640;
constexpr uint32_t kPanelHeight = 360;
constexpr int32_t kBeforeSession = 290;
constexpr int32_t kMaxPanelPasses = 2000;

ScriptedInputDevice g_panelInput;
NX_IInput* MakePanelInput(CEngine&) { return new CInput(g_panelInput); }
const CEngineDevices kPanelDevices = {MakeGameWindowRenderer, MakeGameWindowSound, MakePanelInput,
                                      MakeGameWindowPhysics};

// What the panel showed at one poll of the session.
struct PanelState {
    int32_t openPage = -1, openDialog = -1, bottomMode = -1;
};

PanelState StateOf(const CLevelEditor& editor) {
    return {editor.panel->openPage, editor.panel->openDialog, editor.panel->bottomMode};
}

}  // namespace

TEST(EditorPanelWindow, RecordedClicksOpenAndCloseThePresetWindowBesideTheColumn) {
    GameWindow window(kPanelWidth, kPanelHeight);
    ASSERT_TRUE(window.Open(kPanelDevices));
    HelpTextFlags helpOff;
    helpOff.off = 1;
    bool damaged = false;
    ASSERT_TRUE(WriteHelpTextFlags(HelpTextsFilePath(), helpOff, damaged));
    g_NetInterface = new CNetInterface;
    g_NetInterface->StartupNetwork(false);
    setenv("KELTO_EDIT_LEVEL", "Mine/Panel", 1);
    window.StartGame();
    unsetenv("KELTO_EDIT_LEVEL");

    int32_t passes = 0;
    const auto runTo = [&](int32_t poll) {
        while (g_LevelEditor && g_panelInput.Frame() < poll && passes++ < kMaxPanelPasses)
            window.Run(1);
        return g_LevelEditor != nullptr && g_panelInput.Frame() >= poll;
    };
    std::vector<uint32_t> column, presets;
    PanelState opened, keptInside, closed, faded;
    uint32_t columnPointer = 99;  // the editor's pointer state through the click on the column
    bool editing = runTo(kBeforeSession);
    std::string error;
    if (editing) {
        // The session's clicks where this panel has its items.
        ASSERT_TRUE(g_panelInput.LoadScript(EditorPanelSession(FindEditorPanelSpots(*g_LevelEditor->panel)), error))
            << error;
        editing = runTo(kPanelPresetsClick - 10);
    }
    if (editing) {
        // The level's load refreshes the placement list once loading into the
        // editor is built; here the test asks for it, with the gameplay group
        // open and the player spawn as the preset objects are placed from.
        CLevelEditor& editor = *g_LevelEditor;
        editor.panel->placementCollapsed[3] = 0;
        editor.placementCategory = 0;
        editor.placementPresetId = 1;
        editor.RefreshPlacementMenu(1, 7);
        editing = runTo(kPanelPresetsClick - 3);
    }
    if (editing) {
        column = window.Read();
        editing = runTo(kPanelPresetsClick + 15);
    }
    if (editing) {
        opened = StateOf(*g_LevelEditor);
        presets = window.Read();
        editing = runTo(kPanelInsideClick + 3);
    }
    if (editing) {
        keptInside = StateOf(*g_LevelEditor);
        editing = runTo(kPanelOutsideClick + 1);
    }
    if (editing) {
        closed = StateOf(*g_LevelEditor);
        editing = runTo(kPanelColumnClick - 2);
    }
    if (editing) {
        faded = StateOf(*g_LevelEditor);
        columnPointer = 0;
        for (int32_t poll = kPanelColumnClick - 1; editing && poll <= kPanelColumnClick + 4; ++poll) {
            editing = runTo(poll);
            if (editing)
                columnPointer |= g_LevelEditor->mouseState;
        }
        editing = editing && runTo(kEditorPanelSessionEnd) && g_panelInput.ScriptFinished();
    }
    window.EndGame();
    delete g_NetInterface;
    g_NetInterface = nullptr;
    window.Close();
    g_panelInput.ReleaseAllKeys();

    ASSERT_TRUE(editing) << "the editor stays open through the session";
    ASSERT_EQ(column.size(), size_t(kPanelWidth) * kPanelHeight);
    ASSERT_EQ(presets.size(), column.size());
    EXPECT_TRUE(window.Save("editor_panel.png", column));
    EXPECT_TRUE(window.Save("editor_presets.png", presets));
    // The preset window comes over the level right of the column.
    const uint32_t columnRight = kPanelWidth * 250 / 1778;
    EXPECT_GT(CountChangedPixels(column, presets, kPanelWidth, columnRight, 0, kPanelWidth, kPanelHeight), 10000)
        << "the preset window came over the level";

    EXPECT_EQ(opened.openPage, 3);
    EXPECT_EQ(opened.bottomMode, kBarPresets);
    EXPECT_EQ(keptInside.openPage, 3) << "a click inside keeps the window";
    EXPECT_EQ(keptInside.bottomMode, kBarPresets);
    EXPECT_EQ(closed.bottomMode, kBarNormal) << "a click outside closes it";
    EXPECT_EQ(faded.openPage, 0);
    EXPECT_EQ(columnPointer, kPointerIdle) << "a click on the column never reaches the level";
}

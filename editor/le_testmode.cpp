// The editor's way into a test play and out of the editor: the start of
// test mode, its pause-menu entries, the Escape order and the questions
// asked before leaving.
#include <cstdio>

#include "editor/le_gui.h"
#include "editor/le_page_ids.h"
#include "editor/le_tool.h"
#include "editor/le_tool_all.h"
#include "editor/level_editor.h"
#include "elements/sensor.h"
#include "engine/core/log.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_panel.h"
#include "game/game.h"
#include "game/level_snapshot.h"
#include "menus/gui_manager.h"

namespace {

constexpr int32_t kPauseActionSave = 14;
constexpr int32_t kPauseActionTestmode = 15;

constexpr int32_t kLeaveMainMenu = 3;
constexpr int32_t kLeaveJoinLobby = 4;
constexpr int32_t kLeaveExit = 5;
constexpr float kLeaveWidthShare = 0.75f;

void AddEditorPauseItem(CMenuPanel* panel, const char* text, int32_t action, const char* name, uint32_t disabled) {
    MenuItemDesc desc;
    std::snprintf(desc.text, sizeof desc.text, "%s", text);
    desc.kind = kItemButton;
    desc.event.actionCode = action;
    std::snprintf(desc.name, sizeof desc.name, "%s", name);
    desc.disabled = disabled;
    panel->AddItem(new CMenuItem(desc, panel));
}

}  // namespace

// Refuses or files a request; it does not switch the state itself. The check result is tested
// before the unsaved changes, so a level that fails both shows the dialog about the check.
void CLevelEditor::StartTestMode() {
    // The test plays the level file: a check that failed or never ran, or
    // changes the file does not hold yet, would test something else.
    if (!levelHeader.checkPassed) {
        LogMessagef("Editor: Testmode refused, the level did not pass its check at the last save");
        panel->ShowMessageDialog(kLePageTestModeRefused);
        return;
    }
    if (!saved) {
        LogMessagef("Editor: Testmode refused, the level has unsaved changes");
        panel->ShowMessage(kLePageMessage, "Unable to start Testmode.\nSave the level first.");
        return;
    }
    if (!g_Game)
        return;
    CStateRequest& request = g_Game->stateRequest;
    request.nextState = kStatePlay;
    std::snprintf(request.levelName, sizeof request.levelName, "%s", levelName);
    request.testPlayOption = g_Game->testPlayOption;
    request.testPlay = 1;
    // Sensor outputs forced in the editor are handed to the game from the snapshot. Without a
    // snapshot the recorded ones are cleared, so those of an earlier test do not carry over.
    if (levelSnapshot)
        RecordForcedOutputs(levelSnapshot->sensors, *g_Game);
    else
        g_Game->ClearTestmodeOutputs();
    LogMessagef("Editor: Testmode of \"%s\"", levelName);
}

void CLevelEditor::FillPauseMenu(CMenuPanel* pausePanel) {
    if (!pausePanel)
        return;
    // The two entries are opposites: a saved level disables Save and enables Testmode, an unsaved
    // one the reverse. The Testmode entry does not look at the level check, which StartTestMode
    // tests when it is chosen.
    AddEditorPauseItem(pausePanel, "Save", kPauseActionSave, "ESC Editor Save", saved ? 1 : 0);
    AddEditorPauseItem(pausePanel, "Start Testmode", kPauseActionTestmode, "ESC Editor Testmode", saved ? 0 : 1);
}

// Despite its name it acts: each call undoes one layer and returns 0, and 1 comes back only when
// nothing is left to close. With a selection in transform mode, one Escape leaves the mode, the
// next clears the selection, and the third opens the menu.
uint32_t CLevelEditor::CanOpenPauseMenu() {
    uint32_t dialogOpen = 0;
    // An open dialog holds the menu back even when no page was closed by this call.
    if (panel->CloseOpenPage(2, &dialogOpen) || dialogOpen)
        return 0;
    CLeTool* mixed = tools[kEditorToolAll];
    if (!mixed)
        return 1;
    switch (mixed->subMode) {
    case kToolSubModeNormal:
        if (mixed->GetCount() == 0)
            return 1;
        mixed->ClearSelection();
        return 0;
    case kToolSubModeTransform:
        mixed->ToggleTransformMode();
        return 0;
    case kToolSubModeCreate:
        mixed->ToggleCreateMode();
        return 0;
    case kToolSubModeInputAssignment:
    case kToolSubModeSpawnerAssignment:
    case kToolSubModeHoles:
    case kToolSubModeSpawnOrder:
    case kToolSubModeTestSettings:
        mixed->LeaveSubMode();
        return 0;
    default:
        return 1;
    }
}

// Returns 1 when a question has to be asked. Leaving the program asks even when the level is
// saved; the main menu and the lobby ask only about unsaved changes. The width is set before that
// is decided, so the caller receives it with a result of 0 as well. Each out pointer may be null.
uint32_t CLevelEditor::GetLeaveWarning(int32_t code, char* text, size_t size, int32_t* lines, float* width) {
    if (width)
        *width = (g_GuiManager ? g_GuiManager->halfWidth : 0.0f) * kLeaveWidthShare;
    const char* question = nullptr;
    // Two lines fit the questions that carry the unsaved-changes warning; the saved exit question
    // is the one that lowers it to 1.
    int32_t count = 2;
    switch (code) {
    case kLeaveExit:
        question = saved ? "Exit Kelto Pardovel?" : "Exit Kelto Pardovel?\nUnsaved changes will be discarded.";
        count = saved ? 1 : 2;
        break;
    case kLeaveMainMenu:
        question = saved ? nullptr : "Back to Main Menu?\nUnsaved changes will be discarded.";
        break;
    case kLeaveJoinLobby:
        question = saved ? nullptr : "Join Lobby?\nUnsaved changes will be discarded.";
        break;
    default:
        break;
    }
    if (!question)
        return 0;
    const bool written = text && size > 0;
    if (written)
        std::snprintf(text, size, "%s", question);
    // Leaving the program gives its line count only with its text.
    if (lines && (code != kLeaveExit || written))
        *lines = count;
    return 1;
}

/*
 * Carries out the panel's commands and the frame's hot keys on the level being edited.
 * HandleEditorInput walks the frame's command list and HandleEditorCommand offers each record to
 * one family handler after another, whose switches pass over codes they do not know; a leave
 * command can end the walk early. Level changes are made in the editor's shared state first, then
 * reported through ChangeStep with their undo action, and the panel is refreshed from the result.
 * Opening the preset editor settles a pending new preset, picks or mutates the preset to edit, and
 * then starts the preview, which borrows the camera. Hot keys bypass the command list and call the
 * tools directly.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editor/editor_command.h"
#include "editor/le_door.h"
#include "editor/le_entity.h"
#include "editor/le_gui.h"
#include "editor/le_hull.h"
#include "editor/le_page_ids.h"
#include "editor/le_tool_all.h"
#include "editor/level_editor.h"
#include "elements/element_factory.h"
#include "elements/element_types.h"
#include "elements/enemy.h"
#include "elements/fog.h"
#include "elements/labels.h"
#include "elements/level_geometry.h"
#include "elements/preset.h"
#include "elements/hull.h"
#include "elements/presetable_element.h"
#include "elements/property_kinds.h"
#include "engine/core/log.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/input/input.h"
#include "engine/render/graphic_object.h"
#include "engine/render/renderer.h"
#include "engine/render/text_label.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "game/game.h"
#include "menus/gui_manager.h"
#include "platform/os/system.h"

namespace {

// Also the fallback of kCmdPlacePreset when the asked preset is not in the level.
constexpr int32_t kPlayerSpawnPresetId = 1;

// The preset editor's preview: the element in the little room, the camera beside it.
constexpr Vec3 kPreviewElementPosition{10240.0f, 0.0f, 0.0f};
// Used twice with opposite effect: the camera stands this far to the low-x side of the element,
// and the light is moved back by the same amount. Change one use and the element is no longer lit
// at its centre.
constexpr float kPreviewCameraShift = 150.0f;
constexpr float kPreviewHeight = -500.0f;

// Numbers handed to ShowHelpText, one for each group of commands that shows a help text.
constexpr uint32_t kHelpUndo = 18;
constexpr uint32_t kHelpView = 19;
constexpr uint32_t kHelpSidePanels = 12;
constexpr uint32_t kHelpTestSettings = 20;

// A level setting: the command, its undo action, and how the value lands.
enum class SettingRule { Value, Toggle };
// The field is a pointer to a member of LevelHeader, so one loop can store any of these settings
// without a case for each.
struct LevelSettingCommand {
    uint32_t code;
    uint32_t action;
    SettingRule rule;
    int32_t LevelHeader::*field;
};
// A row takes effect only if its code is also among the shared cases in HandleLevelSettingCommand,
// which lead to the loop over this table. A setting with side effects on other fields, such as the
// game mode, has its own case instead.
constexpr LevelSettingCommand kLevelSettingCommands[] = {
    {kCmdSetTimeStyle, kUndoSetTimeStyle, SettingRule::Value, &LevelHeader::timeStyle},
    {kCmdSetUploadScore, kUndoSetUploadScore, SettingRule::Value, &LevelHeader::uploadScore},
    {kCmdSetPlayerLevel, kUndoSetPlayerLevel, SettingRule::Value, &LevelHeader::defaultPlayerLevel},
    {kCmdSetDeathHandling, kUndoSetDeathHandling, SettingRule::Value, &LevelHeader::deathHandling},
    {kCmdSetDashRule, kUndoSetDashRule, SettingRule::Value, &LevelHeader::dashRule},
    {kCmdSetBackground, kUndoSetBackground, SettingRule::Value, &LevelHeader::background},
    {kCmdSetAutostartMusic, kUndoSetAutostartMusic, SettingRule::Value, &LevelHeader::autostartMusic},
};

// The message of a refused creation, on the panel's message page once it
// has one; the log keeps it meanwhile.
void ShowLimitMessage(CLeGui* panel, const char* singular, const char* plural, int32_t count) {
    // The log gets the full formatted message, while the panel gets just the noun: the singular
    // for a count of exactly 1, the plural otherwise.
    char text[128];
    FormatLimitMessage(text, sizeof text, singular, plural, count);
    LogMessagef("Editor: %s", text);
    panel->ShowObjectLimitMessage(count == 1 ? singular : plural);
}

}  // namespace

// The order of the tests is the priority of the keys. Control counts only with something selected,
// so control and shift together save a pattern with three objects selected but paste one with none
// selected.
NumpadAction DecideNumpadAction(uint32_t control, uint32_t shift, uint32_t alt, int32_t selectionCount) {
    if (control && selectionCount > 0)
        return NumpadAction::SavePattern;
    if (shift)
        return NumpadAction::PastePattern;
    if (alt)
        return NumpadAction::ChooseBank;
    return NumpadAction::None;
}

// The slot's type is not checked by the cast. An empty slot gives null, which the callers test for
// before they use the tool.
CLeToolAll* CLevelEditor::MixedTool() const { return static_cast<CLeToolAll*>(tools[kEditorToolAll]); }

// The mutation in slot 1 comes first, then a new preset not yet confirmed, then the plainly opened
// one. Property commands act on whichever this returns, so the order decides what a change lands
// on; null means nothing is being edited.
CPreset* CLevelEditor::EditedPreset() const {
    if (openPresets[1])
        return openPresets[1];
    if (pendingNewPreset)
        return pendingNewPreset;
    return openPresets[0];
}

// Presets are matched by pointer, not by id or name. With clearFirst the search below finds an
// empty list, so the preset always ends up as the sole entry; without it a second call takes the
// preset out again. The answer is 0 only for a list number other than 0 or 1.
uint32_t CLevelEditor::ToggleInList(CPreset* preset, int32_t list, uint32_t clearFirst) {
    if (list != 0 && list != 1)
        return 0;
    NX_CPtrArray& selection = presetSelection[list];
    if (clearFirst)
        selection.RemoveAll();
    for (int32_t i = 0; i < selection.GetCount(); ++i)
        if (selection.GetAt(i) == preset) {
            selection.RemoveAt(i);
            return 1;
        }
    selection.Add(preset);
    return 1;
}

// Call this after the change is in the level, not before: the settings refresh reads the state as
// it stands. A nonzero levelSettings is for changes the settings panel shows.
void CLevelEditor::ChangeStep(uint32_t actionCode, uint32_t levelSettings) {
    OnPropertyChanged(actionCode);
    if (levelSettings)
        RefreshLevelSettings();
}

// Accepts a tool number or kCategoryFilterAll; anything outside that range leaves the filter as it
// was. The two filter fields are set before the selector is refreshed, since it shows them.
void CLevelEditor::SelectCategory(int32_t tool, int32_t parameter) {
    if (tool < 0 || tool > kCategoryFilterAll)
        return;
    filterParameter = parameter;
    categoryFilter = tool;
    panel->RefreshCategorySelector();
    CLeToolAll* mixed = MixedTool();
    // A category that has entries in its tool just asks the mixed tool for a refresh. "All" and
    // categories with an empty tool go on below, where transform mode is left.
    if (tool != kCategoryFilterAll && tools[tool] && tools[tool]->GetCount() > 0) {
        if (mixed)
            mixed->refresh = 1;
        return;
    }
    if (!mixed)
        return;
    // The call is a toggle, so it is made only while transform mode is on; otherwise it would
    // switch the mode on.
    if (mixed->subMode == kToolSubModeTransform)
        mixed->ToggleTransformMode();
    mixed->changed = 1;
}

void CLevelEditor::HandleEditorInput() {
    for (int32_t i = 0; i < commands.GetCount(); ++i) {
        // A reference, not a copy: a code replaced here stays replaced for the tools that read the
        // same list later in the frame.
        EditorCommand& command = *commands.Get<EditorCommand>(i);
        // The editor reads the list first: a preset index the level's list
        // does not hold is made no command before a tool indexes with it.
        if (command.code == kCmdApplyPreset && command.word2 <= 1 && command.word1 >= uint32_t(presets.GetCount()))
            command.code = kEditorCommandNone;
        // Zero comes back only when the editor is being left; the commands behind that one in the
        // list are then not carried out here.
        if (!HandleEditorCommand(command))
            return;
    }
}

// The answer tells the caller whether to go on: 1 to continue, 0 to stop. The leave command is
// settled before the families see it, and its answer is passed straight on.
uint32_t CLevelEditor::HandleEditorCommand(const EditorCommand& command) {
    if (command.code == kCmdLeave)
        return LeaveFromPanel(command.word1);
    // Each family acts on its own codes and passes over the others.
    HandleEditCommand(command);
    HandlePresetListCommand(command);
    HandlePresetEditorCommand(command);
    HandleFileCommand(command);
    HandleLevelSettingCommand(command);
    HandleViewCommand(command);
    HandlePlacementCommand(command);
    return 1;
}

// An unsaved level with no confirmation keeps the editor open and answers 1. In the other cases
// the answer is 0, even without a game object to take the state request.
uint32_t CLevelEditor::LeaveFromPanel(uint32_t confirm) {
    if (!saved && confirm == 0)
        return 1;
    if (g_Game) {
        // The request names the next state and the level together, so the options menu can be
        // opened for the level just edited.
        CStateRequest& request = g_Game->stateRequest;
        request.nextState = kStateMenuLevelOptions;
        std::snprintf(request.levelName, sizeof request.levelName, "%s", levelName);
    }
    return 0;
}

// Duplicate, doors, undo and redo.
void CLevelEditor::HandleEditCommand(const EditorCommand& command) {
    CLeToolAll* mixed = MixedTool();
    switch (command.code) {
    case kCmdDuplicate: {
        BeginBusy();
        // Every tool is asked for room before any of them copies. A refusal therefore leaves the
        // level untouched, rather than with the copies of some tools and not of others.
        for (CLeTool* tool : tools)
            if (tool && !tool->HasRoomToDuplicate()) {
                // The count is reduced to 1 or 2, enough to choose between singular and plural; an
                // empty selection or a missing mixed tool counts as 1.
                const int32_t count = mixed ? mixed->GetCount() : 0;
                ShowLimitMessage(panel, "duplicated element", "duplicated elements", count > 1 ? 2 : 1);
                EndBusy();
                return;
            }
        // One shift serves all tools, so copies of different kinds keep their places relative to
        // each other. It is the smallest step in use: with 64 for the editor and 16 for one tool,
        // everything moves by 16.
        float dx = GetGridStep(-1);
        for (CLeTool* tool : tools)
            if (tool && tool->GetToolGridStep() < dx)
                dx = tool->GetToolGridStep();
        // Duplicating, relinking, trimming and rebuilding are separate passes, each finished for
        // all tools before the next begins. When one tool relinks its copies, those of the other
        // tools exist already; merging the loops would break that.
        for (CLeTool* tool : tools)
            if (tool)
                tool->Duplicate(dx);
        for (CLeTool* tool : tools)
            if (tool)
                tool->RelinkDuplicates();
        for (CLeTool* tool : tools)
            if (tool)
                tool->TrimToNewEntries();
        for (CLeTool* tool : tools)
            if (tool)
                tool->RebuildHulls();
        // Reported once, after the last pass, so the whole duplication is a single step with its
        // links and hulls in place.
        ChangeStep(kUndoDuplicate, 0);
        // The copies lie over their originals: they are moved next.
        if (mixed && mixed->subMode != kToolSubModeTransform)
            mixed->ToggleTransformMode();
        EndBusy();
        return;
    }
    case kCmdCreateDoors:
        // Doors are made only under category 1 or under "All"; with another category chosen the
        // command does nothing.
        if (categoryFilter == 1 || categoryFilter == kCategoryFilterAll) {
            if (CLeDoor* doors = GetDoorTool(this)) {
                doors->Deactivate(kToolSubModeNormal);
                doors->CreateDoors();
            }
        }
        return;
    case kCmdUndo:
    case kCmdRedo:
        if (command.code == kCmdUndo)
            Undo(ActiveHistory(), 0);
        else
            Redo(ActiveHistory());
        // Undo and redo share one help text, shown whatever the history had to offer.
        if (g_GuiManager)
            g_GuiManager->ShowHelpText(kHelpUndo, 1, 0, nullptr);
        return;
    default:
        return;
    }
}

// The preset window: its two selection lists, the level's presets and the library.
void CLevelEditor::HandlePresetListCommand(const EditorCommand& command) {
    // The words are unsigned, but some carry a signed index. Reading them as int32_t turns the
    // word 4294967295 back into -1, which the range checks can then refuse.
    const uint32_t w1 = command.word1, w2 = command.word2;
    const int32_t index = int32_t(w1);
    switch (command.code) {
    case kCmdTogglePresetInList: {
        // Words of a panel row: an index outside its list names nothing.
        const NX_CPtrArray* source = w2 == 0 ? &presets : w2 == 1 ? &presetLibrary : nullptr;
        // A list number other than 0 or 1 leaves source null, so this test covers both a wrong
        // list and a wrong row.
        if (!source || index < 0 || index >= source->GetCount())
            return;
        // The second word serves twice: it chose the source list above and now names the matching
        // selection, 0 for the level and 1 for the library.
        ToggleInList(source->Get<CPreset>(index), int32_t(w2), 0);
        RefreshPresetLibrary(0);
        return;
    }
    case kCmdTogglePresetGroup:
        // A heading of the preset window's lists opens or closes its group.
        if (w1 <= 1 && w2 < uint32_t(kLeGuiGroups)) {
            // Both lists keep their own flags, so closing a group in the level's list leaves the
            // same group of the library open.
            uint32_t* collapsed = w1 == 0 ? panel->levelListCollapsed : panel->libraryListCollapsed;
            collapsed[w2] = collapsed[w2] ? 0 : 1;
            RefreshPresetLibrary(1);
        }
        return;
    case kCmdPresetLimit:
        panel->ShowObjectLimitMessage("Preset");
        return;
    case kCmdDuplicatePresets:
        CopySelectedPresets();
        return;
    case kCmdRemovePresets:
        RemoveSelectedPresets();
        return;
    case kCmdAskRemovePresets:
        panel->SetRemoveQuestion(presetSelection[0].GetCount(), int32_t(w1), int32_t(w2), int32_t(command.word3));
        return;
    case kCmdAskRemoveLibraryPresets:
        panel->ConfirmPresetRemoval(presetSelection[1].GetCount());
        return;
    case kCmdAddPresetsToLibrary:
        AddPresetsToLibrary();
        return;
    case kCmdRemoveLibraryPresets:
        RemovePresetsFromLibrary();
        return;
    case kCmdAddLibraryPresetsToLevel:
        AddLibraryPresetsToLevel();
        return;
    case kCmdSelectLibraryPreset: {
        // "Presets" opens the window with no entry (-1): its lists are
        // rebuilt all the same, so they show the level as it is now.
        const int32_t entry = int32_t(w2);
        // The last argument empties the selection first: the chosen entry becomes the only one
        // selected, even if it was selected before.
        if (entry >= 0 && entry < presetLibrary.GetCount())
            ToggleInList(presetLibrary.Get<CPreset>(entry), 1, 1);
        RefreshPresetLibrary(1);
        return;
    }
    default:
        return;
    }
}

// The preset editor: opening, closing, new presets, mutations and properties.
void CLevelEditor::HandlePresetEditorCommand(const EditorCommand& command) {
    const uint32_t w1 = command.word1, w2 = command.word2;
    const int32_t index = int32_t(w1);
    switch (command.code) {
    case kCmdOpenPresetEditor:
        OpenPresetEditor(w1, int32_t(w2));
        return;
    case kCmdClosePresetEditor:
        ClosePresetEditor(w1);
        return;
    case kCmdRefreshPropertyMenu:
    case kCmdRefreshPresetProperties:
        RefreshPropertyMenu();
        return;
    case kCmdNewPreset:
        NewPreset();
        // The header is built only if a pending preset exists after the call, since it reads the
        // preset's data.
        if (pendingNewPreset)
            panel->BuildPresetHeader(pendingNewPreset, presetName, sizeof presetName);
        return;
    case kCmdOpenMutationCommands:
        OpenMutationCommands(index);
        return;
    case kCmdRevertMutation:
    case kCmdMergePreset:
        // Both commands close the open mutation through one function; the argument is 1 to merge
        // it and 0 to revert it.
        EndOpenMutation(command.code == kCmdMergePreset ? 1 : 0);
        return;
    case kCmdConfirmNewPreset:
        MakeMutationOwnPreset();
        return;
    case kCmdSetProperty:
        if (w2 == 0) {
            // The property index names a row of the open preset's menu; one
            // its element does not describe changes nothing.
            CPreset* preset = EditedPreset();
            // DescribeProperty does two jobs: it tells whether the element has this property, and
            // it fills the global descriptor read below. It must therefore run before that copy.
            if (!preset || !preset->holder || preset->holder->DescribeProperty(index, 0, 64) == kPropertyAbsent)
                return;
            // Copied because the global holds just the latest description; a later
            // DescribeProperty call would replace it while the kind is still being tested.
            const PropertyDescriptor described = g_PropertyDescriptor;
            const int32_t chosen = int32_t(command.word3);
            if (described.kind == kPropertyText || described.kind == kPropertyTextSecondMode ||
                described.kind == kPropertyNumber) {
                // The item's own text: a number is read from it and checked against its range.
                const char* text = panel ? panel->PropertyTextOf(index) : nullptr;
                // No text for this row means no change. The 0.0 is a mere placeholder, as the
                // value comes from the text.
                if (text)
                    SetPresetParameter(index, 0.0f, text);
            } else if (described.kind == kPropertyHiddenText || described.kind == kPropertyObjectName) {
                // These kinds take the name chosen in the panel, and an empty choice leaves the
                // property as it is.
                if (panel->chosenPresetName[0])
                    SetPresetParameter(index, 0.0f, panel->chosenPresetName);
            } else if (described.kind != kPropertyHeading && AcceptsCarriedValue(described, chosen)) {
                // The other kinds carry their value in the third word as an integer. Headings have
                // no value, and a number the descriptor does not accept is dropped.
                SetPresetParameter(index, float(chosen), nullptr);
            }
        }
        return;
    case kCmdRenamePreset:
        RenameOpenPreset();
        return;
    case kCmdDeleteNewPreset:
        // Until AddPreset takes it, a pending preset belongs to the editor. Clearing the pointer
        // after the delete keeps EditedPreset from handing out freed memory.
        delete pendingNewPreset;
        pendingNewPreset = nullptr;
        RefreshPresetLibrary(0);
        return;
    case kCmdSetNewPresetType:
        // The range test comes first, so TypeUsesPresets is asked about known types only.
        if (pendingNewPreset && w1 < kElementTypeCount && TypeUsesPresets(w1)) {
            pendingNewPreset->SetType(w1);
            panel->BuildPresetHeader(pendingNewPreset, presetName, sizeof presetName);
        }
        return;
    case kCmdSetPresetMenuItem: {
        CPreset* preset = EditedPreset();
        float value;
        // The word holds the bits of a float, not an integer to convert: 0x3F800000 becomes 1.0.
        // Copying the bytes does this without breaking the aliasing rules, which a pointer cast
        // would.
        std::memcpy(&value, &w2, sizeof value);
        // The element answers 0 for an entry it does not have: nothing changes then.
        if (!preset || !preset->holder || !preset->holder->OnEditorMenuItem(index, value))
            return;
        // Elements are matched by preset id, and each one takes the preset again so that those
        // already in the level follow the change.
        for (int32_t i = 0; i < elements.GetCount(); ++i) {
            CEnemy* element = elements.Get<CEnemy>(i);
            if (element->presetId == uint32_t(preset->id))
                element->ApplyPreset(preset);
        }
        return;
    }
    default:
        return;
    }
}

// Saving, reverting, the check, test mode, the level's folder and backups.
void CLevelEditor::HandleFileCommand(const EditorCommand& command) {
    CLeToolAll* mixed = MixedTool();
    switch (command.code) {
    case kCmdSave:
        SaveWithCheck();
        return;
    case kCmdRevert:
        // The selection and both histories are dropped before the level is read again, so steps
        // made before the revert cannot be undone onto the reloaded level.
        if (mixed)
            mixed->ClearSelection();
        ClearUndoHistory(0);
        ClearUndoHistory(1);
        LoadLevelIntoEditor(levelName, 0, 0, 1, 0);
        return;
    case kCmdCheckLevel:
        panel->ShowCheckResults();
        return;
    case kCmdOpenLevelFolder:
        // A headless run has no desktop to show the folder on.
        if (g_Game && g_Game->currentCollection && !OsIsHeadless()) {
            const std::string folder = ModItemFilePath(g_Game->currentCollection->fileName, levelName);
            if (!OsOpenExternal(folder))
                LogMessagef("Editor: the folder \"%s\" could not be opened", folder.c_str());
        }
        // The file menu closes in every case, also when no folder was opened.
        panel->ClosePropertyMenu(kSlotFileMenu);
        return;
    case kCmdStartTestMode:
        StartTestMode();
        return;
    case kCmdKeepBackup:
        KeepLastSaveAs(panel->backupName);
        return;
    case kCmdRestoreBackup:
        RestoreBackup(panel->chosenBackupText.c_str());
        return;
    default:
        return;
    }
}

// The level settings and the teams; test-play invincibility.
void CLevelEditor::HandleLevelSettingCommand(const EditorCommand& command) {
    const uint32_t w1 = command.word1;
    const int32_t index = int32_t(w1);
    switch (command.code) {
    case kCmdSetPlayerCount:
        SetPlayerCount(index);
        return;
    case kCmdSetLevelType:
        SetLevelType(w1);
        return;
    case kCmdToggleTeamMode:
        // The first word is either a team mode or the marker kTeamLayoutInput; with the marker,
        // the second word carries the layout to commit.
        if (w1 == kTeamLayoutInput)
            CommitTeamLayout(int32_t(command.word2));
        else
            ToggleTeamMode(index);
        return;
    case kCmdToggleTeamLayout:
        ToggleTeamLayout(index);
        return;
    case kCmdSetCountSetting:
        SetCountSetting();
        return;
    case kCmdSetStartupScript:
        SetStartupScript();
        return;
    case kCmdSetDistanceSetting:
        SetDistanceSetting();
        return;
    case kCmdSetGameMode: {
        if (!IsSettingValueListed(command.code, index, levelHeader))
            return;
        // Kept because the upload rule below depends on the mode being left as well as on the one
        // being entered.
        const int32_t old = levelHeader.gameMode;
        levelHeader.gameMode = index;
        // Asked after the new mode is stored, since the answer depends on the header. A condition
        // the new mode does not offer falls back to 0.
        if (!IsWinConditionAvailable(levelHeader.winCondition, levelHeader))
            levelHeader.winCondition = 0;
        // Mode 2 brings upload setting 2 with it, and leaving mode 2 sets 1. Going from 0 to 2
        // gives 2, from 2 to 0 gives 1, and from 0 to 1 keeps what was set.
        if (index == 2)
            levelHeader.uploadScore = 2;
        else if (old == 2)
            levelHeader.uploadScore = 1;
        ChangeStep(kUndoSetGameMode, 1);
        return;
    }
    case kCmdSetWinCondition:
        if (!IsSettingValueListed(command.code, index, levelHeader))
            return;
        levelHeader.winCondition = index;
        // A score goal of 0 gets 1000 as its starting value; a score already set is kept.
        if (index == kWinConditionScoreReached && levelHeader.minimumScore == 0)
            levelHeader.minimumScore = 1000;
        ChangeStep(kUndoSetWinCondition, 1);
        return;
    case kCmdToggleSpawnPlayersAtStart:
        levelHeader.spawnPlayersAtStart = levelHeader.spawnPlayersAtStart ? 0 : 1;
        ChangeStep(kUndoSetSpawnPlayersAtStart, 1);
        return;
    case kCmdToggleLevelEndScreen:
        levelHeader.levelEndScreen = levelHeader.levelEndScreen ? 0 : 1;
        ChangeStep(kUndoSetLevelEndScreen, 1);
        return;
    case kCmdToggleRequiresPlaythrough:
        levelHeader.requiresPlaythrough = levelHeader.requiresPlaythrough ? 0 : 1;
        // The minimum score is reset whichever way the switch goes, so turning it on and off again
        // does not bring the old score back.
        levelHeader.minimumScore = 0;
        ChangeStep(kUndoSetRequiresPlaythrough, 1);
        return;
    case kCmdSetTimeStyle:
    case kCmdSetUploadScore:
    case kCmdSetPlayerLevel:
    case kCmdSetDeathHandling:
    case kCmdSetDashRule:
    case kCmdSetBackground:
    case kCmdSetAutostartMusic:
        // One check serves all seven codes: a value that is not listed for its setting changes
        // neither the header nor the history.
        if (!IsSettingValueListed(command.code, index, levelHeader))
            return;
        for (const LevelSettingCommand& setting : kLevelSettingCommands)
            if (setting.code == command.code) {
                levelHeader.*setting.field = index;
                ChangeStep(setting.action, 1);
            }
        // The other settings are just stored; the background must also be handed to the game to
        // appear at once.
        if (command.code == kCmdSetBackground && g_Game)
            g_Game->SetBackgroundTexture(uint32_t(levelHeader.background));
        return;
    case kCmdToggleInvincibility:
        // This option lives in the game object and not in the level header, so it makes no undo
        // step and the settings are refreshed directly.
        if (g_Game)
            g_Game->testPlayOption = g_Game->testPlayOption ? 0 : 1;
        RefreshLevelSettings();
        return;
    default:
        return;
    }
}

// The view, the grid, the enemy and spawner filters and the side panels.
void CLevelEditor::HandleViewCommand(const EditorCommand& command) {
    const uint32_t w1 = command.word1;
    switch (command.code) {
    case kCmdSetSpawnerView:
        if (CLeEntity* entity = EntityToolOf(this))
            entity->SetSpawnerView(w1);
        return;
    case kCmdSwitchView:
        SwitchView();
        return;
    case kCmdToggleGrid:
        gridVisible = gridVisible ? 0 : 1;
        RefreshFilteredToolMenu();
        return;
    case kCmdSetGridStep:
        // The same limit as in ApplyGrid: gridStepIndex stays inside the table of steps.
        if (w1 < uint32_t(kGridStepCount)) {
            gridStepIndex = w1;
            RefreshFilteredToolMenu();
        }
        return;
    case kCmdToggleSnapping:
        snapToGrid = snapToGrid ? 0 : 1;
        RefreshFilteredToolMenu();
        return;
    case kCmdSpawnOrder:
    case kCmdLeaveSpawnOrder:
        if (CLeEntity* entity = EntityToolOf(this))
            entity->SetEnemyFilter(command.code == kCmdSpawnOrder ? 1 : 0);
        return;
    case kCmdToggleSpawnerFilter: {
        // The search stops at the first visible element that names a spawner; the panel needs to
        // know whether there is one, not how many.
        uint32_t linked = 0;
        for (int32_t i = 0; i < elements.GetCount() && !linked; ++i) {
            const CEnemy* element = elements.Get<CEnemy>(i);
            linked = element->spawnerId != 0 && element->IsVisible(0) ? 1 : 0;
        }
        const CLeEntity* entity = EntityToolOf(this);
        panel->ToggleSpawnerFilter(int32_t(enemyFilter), linked, entity ? entity->CountSelectedSpawners() : 0);
        return;
    }
    case kCmdToggleSettings:
        panel->ToggleSettings();
        RefreshLevelSettings();
        if (g_GuiManager)
            g_GuiManager->ShowHelpText(kHelpSidePanels, 1, 0, nullptr);
        return;
    case kCmdTestSettings:
        // "All" and the sensor category stay as they are. The fields are set directly rather than
        // through SelectCategory, so the mixed tool keeps its mode.
        if (categoryFilter != kCategoryFilterAll && categoryFilter != kEditorToolSensor) {
            categoryFilter = kCategoryFilterAll;
            filterParameter = 0;
            panel->RefreshCategorySelector();
        }
        if (g_GuiManager)
            g_GuiManager->ShowHelpText(kHelpTestSettings, 1, 0, nullptr);
        return;
    default:
        return;
    }
}

// What new objects are made from, and the categories the go-to commands need.
void CLevelEditor::HandlePlacementCommand(const EditorCommand& command) {
    const uint32_t w1 = command.word1, w2 = command.word2;
    const int32_t index = int32_t(w1);
    switch (command.code) {
    case kCmdChoosePlacement:
        // Checked once for both uses of the word, as the stored category and as the index into
        // tools.
        if (w2 >= uint32_t(kEditorToolAll))
            return;
        placementPresetId = index;
        placementCategory = w2;
        // In categories 0 and 1 the index is a preset id, so the preset is looked up too; in the
        // others placementPreset keeps its former value.
        if (w2 <= 1)
            placementPreset = FindPresetById(index);
        if (tools[w2])
            tools[w2]->SetCurrentObject(index);
        return;
    case kCmdTogglePlacementGroup:
        // The category row opens or closes its group of the placement list.
        if (w1 < uint32_t(kLeGuiGroups))
            panel->placementCollapsed[w1] = panel->placementCollapsed[w1] ? 0 : 1;
        RefreshPlacementMenu(1, 7);
        return;
    case kCmdGoToElement:
    case kCmdGoToEnemy:
    case kCmdGoToNode:
    case kCmdGoToSensor:
    case kCmdGoToPlayerSpawn:
    case kCmdGoToDoor:
        SelectCategoryFor(command.code);
        return;
    case kCmdPlaceWalls:
        // One preset of category 1 is enough to switch to walls. Without any, the placement stays
        // as it was and just the menu is refreshed.
        for (int32_t i = 0; i < presets.GetCount(); ++i)
            if (GetElementCategory(presets.Get<CPreset>(i)->elementType) == 1) {
                placementCategory = 1;
                placementPresetId = 0;
                break;
            }
        RefreshPlacementMenu(1, 7);
        return;
    case kCmdPlacePlayerSpawn:
        placementCategory = 0;
        placementPresetId = kPlayerSpawnPresetId;
        placementPreset = FindPresetById(kPlayerSpawnPresetId);
        RefreshPlacementMenu(1, 7);
        return;
    case kCmdPlacePreset: {
        CPreset* preset = FindPresetById(index);
        if (!preset)
            preset = FindPresetById(kPlayerSpawnPresetId);
        placementPreset = preset;
        // If even the player spawn preset is missing, its id is stored all the same, with a null
        // preset and category 0.
        placementPresetId = preset ? preset->id : kPlayerSpawnPresetId;
        placementCategory = preset && GetElementCategory(preset->elementType) == 1 ? 1 : 0;
        RefreshPlacementMenu(1, 7);
        return;
    }
    default:
        return;
    }
}

// Changes the filter only when it hides the object, so a go-to command does not disturb a category
// that already shows it.
void CLevelEditor::SelectCategoryFor(uint32_t code) {
    // The object the code goes to must be reachable: kCmdGoToEnemy's (the
    // "Enemies" category), kCmdGoToNode's ("Walls"); the others belong to
    // no single category and take "All". Under "Other" enemies are out of reach.
    int32_t tool = kCategoryFilterAll, parameter = 1;
    bool select = false;
    if (code == kCmdGoToEnemy) {
        tool = kEditorToolEntity;
        // Under "All" the parameter decides: 0 hides enemies and forces the switch, 1 shows them
        // and nothing changes. Under a single category, any but the entity tool's own forces it.
        select = categoryFilter == kCategoryFilterAll ? filterParameter == 0 : categoryFilter != kEditorToolEntity;
    } else if (code == kCmdGoToNode) {
        tool = kEditorToolHull;
        parameter = 0;
        select = categoryFilter != kCategoryFilterAll && categoryFilter != kEditorToolHull;
    } else {
        select = categoryFilter != kCategoryFilterAll;
    }
    if (select)
        SelectCategory(tool, parameter);
}

void CLevelEditor::RefreshFilteredToolMenu() {
    // The filter can also hold a value that is no tool slot, hence the range test before the
    // lookup. The grid labels are updated in either case.
    if (categoryFilter >= 0 && categoryFilter < kEditorToolCount && tools[categoryFilter])
        tools[categoryFilter]->PropertyMenu();
    panel->UpdateGridLabels();
}

void CLevelEditor::SwitchView() {
    // CycleView may leave the flag as it was; comparing with the old value avoids applying the
    // same view again, which would restart the fog.
    const uint32_t before = viewFlag;
    if (CLeHull* hulls = GetHullTool(this))
        hulls->CycleView();
    if (viewFlag != before)
        ApplyView();
    if (g_GuiManager)
        g_GuiManager->ShowHelpText(kHelpView, 1, 0, nullptr);
}

// Brings everything that depends on viewFlag in line with it: fog, lights, background, preview
// room and the panel's label. The flag must be set before the call.
void CLevelEditor::ApplyView() {
    for (int32_t i = 0; i < elements.GetCount(); ++i) {
        CEnemy* element = elements.Get<CEnemy>(i);
        if (element->elementType != kElementFogGenerator)
            continue;
        // The cast relies on the type test just above; other elements are not CFog objects.
        CFog* fog = static_cast<CFog*>(element);
        if (viewFlag == 0)
            fog->Start(0);
        else
            fog->ResetClouds();
    }
    if (levelGeometry)
        levelGeometry->SetLightsEnabled(viewFlag);
    // The background quad is shown in view 0 only; without a game there is none to show.
    if (CRenderer* renderer = GetRenderer())
        renderer->background = viewFlag == 0 && g_Game ? g_Game->backgroundQuad : nullptr;
    if (previewRoomHull)
        previewRoomHull->SetHidden(viewFlag ? 0 : 1);
    panel->SetViewLabel();
}

void CLevelEditor::HandleHotKeys(const EditorFrameInput& input) {
    // The numpad keys wait until no page and no dialog is open. Tab and the page keys below do not
    // depend on this.
    const bool panelFree = panel->openPage == 0 && panel->openDialog == 0;
    CLeToolAll* mixed = MixedTool();
    if (panelFree && input.numpadDigit >= 1 && input.numpadDigit <= 9) {
        // Digits run from 1 to 9 while patterns are numbered from 0, so key 1 means pattern 0 and
        // key 9 pattern 8. A bank keeps the digit itself.
        const int32_t n = int32_t(input.numpadDigit);
        switch (DecideNumpadAction(input.control, input.shift, input.alt, mixed ? mixed->GetCount() : 0)) {
        case NumpadAction::SavePattern: WritePattern(n - 1); break;
        case NumpadAction::PastePattern: LoadPattern(n - 1); break;
        case NumpadAction::ChooseBank: patternBank = n; break;
        case NumpadAction::None: break;
        }
    }
    if (CLeHull* hulls = GetHullTool(this); hulls && panelFree) {
        if (input.pressedNumpadPlus)
            hulls->StepSelection(1);
        if (input.pressedNumpadMinus)
            hulls->StepSelection(0);
        if (input.pressedNumpad0)
            hulls->CyclePickableFilter();
    }
    if (input.pressedTab)
        panel->ToggleSelectionList();
    // These keys work only on the preset editor's page. If both arrive in one frame, page up wins
    // and the parameters are copied.
    if ((input.pressedPageUp || input.pressedPageDown) && panel->openPage == kLePagePresetEditor) {
        if (input.pressedPageUp)
            CopyPresetParameters();
        else
            PastePresetParameters();
    }
}

// The source is 0 for the level's selection, 1 for the library's and 2 for a mutation of the
// preset with this id; the id is read for source 2 alone. A pending new preset is settled first,
// whatever the source.
void CLevelEditor::OpenPresetEditor(uint32_t source, int32_t id) {
    CPreset* confirmedNew = nullptr;
    if (pendingNewPreset) {
        CPreset* pending = pendingNewPreset;
        // Cleared before AddPreset, so the preset has one owner at a time: the level's list on
        // success, this function on failure, which then deletes it.
        pendingNewPreset = nullptr;
        if (AddPreset(pending, 1)) {
            confirmedNew = pending;
            placementPreset = pending;
            placementPresetId = pending->id;
            placementCategory = GetElementCategory(pending->elementType) == 1 ? 1 : 0;
            RefreshPresetLibrary(0);
            RefreshPlacementMenu(1, 7);
            ChangeStep(kUndoNewPreset, 0);
        } else {
            delete pending;
            RefreshPresetLibrary(0);
            panel->ShowObjectLimitMessage("Preset");
        }
    }
    // A new preset just confirmed is the one its author goes on to edit.
    CPreset* confirmed = confirmedNew;
    // Both slots are emptied first, so at most one is filled afterwards. A mutation left in slot 1
    // would win in EditedPreset over the preset opened now.
    openPresets[0] = nullptr;
    openPresets[1] = nullptr;
    CPreset* preset = nullptr;
    if (source == 2) {
        // May be null, for instance when the level has no room for the copy; then no preset is
        // open and the menu is refreshed without one.
        preset = MutateForSelection(FindPresetById(id));
        openPresets[1] = preset;
    } else if (confirmed && source == 0) {
        preset = confirmed;
        openPresets[0] = preset;
    } else if (source <= 1) {
        // The list's order decides, not the order of selection: with A, B and C in the list and C
        // selected before A, A is opened. With nothing selected the preset stays null.
        const NX_CPtrArray& list = source == 0 ? presets : presetLibrary;
        for (int32_t i = 0; i < list.GetCount() && !preset; ++i)
            for (int32_t j = 0; j < presetSelection[source].GetCount(); ++j)
                if (presetSelection[source].GetAt(j) == list.GetAt(i)) {
                    preset = list.Get<CPreset>(i);
                    break;
                }
        openPresets[0] = preset;
    }
    // Only presets of category 0 have an element to show in the preview; others just get their
    // property menu.
    if (preset && GetElementCategory(preset->elementType) == 0)
        StartPresetPreview(*preset, source);
    RefreshPropertyMenu();
}

// Answers with an element of the level where it can, otherwise with a new one made in the preview
// room. fromLevel records which, and StartPresetPreview relies on it to know whether the element
// is its own to delete.
CEnemy* CLevelEditor::FindPreviewElement(CPreset& preset, uint32_t source, const Vec3& near, uint32_t& fromLevel) {
    CEnemy* shown = nullptr;
    fromLevel = 0;
    // A library preset skips the level, where an element with the same id may belong to a
    // different preset.
    if (source != 1)
        for (int32_t i = 0; i < elements.GetCount() && !shown; ++i) {
            CEnemy* element = elements.Get<CEnemy>(i);
            if (element->presetId == uint32_t(preset.id)) {
                // The first match merely shows that the preset is in use; it is then asked for the
                // one nearest to the camera.
                shown = element->FindNearestOfPreset(preset.id, near, 0);
                fromLevel = shown ? 1 : 0;
            }
        }
    if (!shown) {
        shown = CreateElement(preset.elementType, 0, kPreviewElementPosition, nullptr, "", 1, 0);
        if (shown)
            shown->ApplyPreset(&preset);
    }
    return shown;
}

void CLevelEditor::StartPresetPreview(CPreset& preset, uint32_t source) {
    // A preview already running keeps the camera it returns to; the element it made goes.
    if (previewActive) {
        // Only an element made for the preview is deleted; one taken from the level still belongs
        // to it and is merely let go.
        if (previewElement && !previewElementFromLevel)
            delete previewElement;
        previewElement = nullptr;
    } else {
        // Saved only when no preview is running. Saving again while switching presets would store
        // the preview's own camera and lose the place to return to.
        previewSavedCameraX = cameraTarget.x;
        previewSavedCameraY = cameraTarget.y;
        previewSavedCameraHeight = cameraTargetHeight;
    }
    uint32_t fromLevel = 0;
    // Searched from the camera's present target, so this has to come before AimPreviewCamera moves
    // it.
    CEnemy* shown = FindPreviewElement(preset, source, Vec3{cameraTarget.x, cameraTarget.y, 0.0f}, fromLevel);
    AimPreviewCamera(shown, fromLevel);
    previewElement = shown;
    previewElementFromLevel = fromLevel;
    previewActive = 1;
    previewFound = shown ? 1 : 0;
}

void CLevelEditor::AimPreviewCamera(const CEnemy* shown, uint32_t fromLevel) {
    // Without an element, or without its graphic, the camera still goes to the preview room.
    const Vec3 at = shown && shown->graphic ? shown->graphic->position : kPreviewElementPosition;
    // For the room at x 10240 the camera goes to 10090, and the light's offset of 150 brings it
    // back to 10240.
    cameraTarget.x = at.x - kPreviewCameraShift;
    cameraTarget.y = at.y;
    cameraTargetHeight = kPreviewHeight;
    // The height is set along with its target, so the camera is at the preview height at once.
    cameraHeight = kPreviewHeight;
    // The player light leads the camera by as much, so the element is lit.
    if (levelGeometry)
        levelGeometry->lightOffset.x = kPreviewCameraShift;
    // The label is shown for an element of the level; the position of one made for the preview
    // says nothing about the level.
    if (coordinateLabel && coordinateLabel->object)
        coordinateLabel->object->visible = fromLevel ? 1 : 0;
}

// Answers the preset to edit in place of the found one: the preset itself if it is a mutation
// already, else a new copy added to the level. Null means an unknown id, a type without presets, a
// failed copy or a full list.
CPreset* CLevelEditor::MutateForSelection(CPreset* found) {
    if (!found || !TypeUsesPresets(found->elementType))
        return nullptr;
    // A preset that names its base is that base's mutation already, even
    // while its values still equal the base's: it is edited itself.
    if (found->baseName[0])
        return found;
    CPreset* clone = found->Clone(kPresetMutation, 0);
    if (!clone)
        return nullptr;
    // The base's name marks the copy as a mutation; with it set, the next call returns the copy
    // instead of cloning it again.
    std::snprintf(clone->baseName, sizeof clone->baseName, "%s", found->name);
    if (!AddPreset(clone, 1)) {
        // A refused copy was not taken into the list and is still owned here.
        delete clone;
        panel->ShowObjectLimitMessage("Preset");
        return nullptr;
    }
    // The selected objects of the preset's tool take the copy.
    int32_t index = -1;
    // The tools take a place in the presets list rather than a pointer, so the copy is looked up
    // after it was added.
    for (int32_t i = 0; i < presets.GetCount() && index < 0; ++i)
        index = presets.GetAt(i) == clone ? i : -1;
    // Entity types go to the entity tool and category 1 to the hull tool. For other types the copy
    // is still returned, but no selection is changed.
    if (IsEntityType(clone->elementType)) {
        if (CLeEntity* entity = EntityToolOf(this))
            entity->ApplyPresetToSelection(index);
    } else if (GetElementCategory(clone->elementType) == 1) {
        if (CLeHull* hulls = GetHullTool(this))
            hulls->ApplyPresetIndex(index);
    }
    return clone;
}

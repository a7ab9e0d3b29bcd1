/*
 * Turns what the player does in the editor's menus into editor commands and keeps track of which
 * page, dialog and property menus are open. A poll samples the pointer, lets the menu update,
 * settles a click against the open page, then pops each menu event and translates it through one
 * table of element ids. That table gives the command code, its words, the next page and dialog,
 * and flags saying which property menus survive; a switch adds the side effects. The pieces share
 * openPage, openDialog and the panel slots, so the order of these steps within a poll matters.
 */
#include "editor/le_gui.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editor/le_element_ids.h"
#include "editor/le_gui_build.h"
#include "editor/le_page_ids.h"
#include "editor/le_tool.h"
#include "editor/level_editor.h"
#include "elements/preset.h"
#include "elements/property_kinds.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "engine/input/input.h"
#include "menus/gui_manager.h"
#include "menus/menu_trace.h"

// The order of the rows is the order of closing. CloseStep walks them from the top and stops after
// the first open menu whose goOn is 0; CloseAllPages looks at the walk value of the first open one
// only. With menus 5 and 63 open, an unforced step closes 5 and stops, as its goOn is 0; with 63
// and 64 open, 63 goes first and its goOn of 1 takes 64 along in the same step.
const PropertyMenuEntry kPropertyMenuTable[kPropertyMenuEntries] = {
    {5, 0, 0},  {65, 0, 1}, {63, 1, 1}, {64, 0, 1}, {66, 0, 1}, {67, 0, 1}, {68, 0, 1},
    {69, 0, 1}, {70, 0, 1}, {71, 0, 1}, {72, 0, 1}, {73, 0, 1}, {74, 0, 1}, {6, 1, 0},
    {36, 0, 0}, {8, 0, 0},  {7, 0, 0},  {9, 0, 0},  {10, 0, 1},
};

namespace {

// A screen as wide as this or wider takes the column as designed.
constexpr float kFullWidth = 1750.0f;

// How an element's command takes its words.
enum WordRule : uint8_t {
    // Leaves the command's words as EditorCommand{} sets them.
    kWordsNone,
    kWordsP1,
    kWordsP1P2,
    kWordsP1P2P3Slot,  // kElemPropertyValue, kElemPropertyCheck, kElemAskRemovePresets
    kWordsPreset,      // kElemChooseName, kElemChoosePreset, kElemRefreshPresetProperties: list index, p2, p1, slot
};

// Negative because 0 has a meaning of its own in these columns: it sets openPage or openDialog to
// nothing open.
constexpr int8_t kKeep = -1;  // page or dialog left as it is

// One row of the element-id table: ids first..last make codes code..code +
// (last - first), or all the same code with kSameCode; code 0 makes none.
struct ElementCase {
    // Both ends are included, and a single id has first equal to last. They are bytes, so an id
    // above 255 cannot have a row.
    uint8_t first, last;
    // Code of the first id. The command codes must run in step with the element ids of the row:
    // inserting an id or a command in the middle of a range shifts what the later ids do.
    uint8_t code;
    // One of the WordRule values, held as a byte.
    uint8_t words;
    // Handed back by TranslateEvent; the poll uses them to decide which property menus stay and
    // whether the bottom bar is refreshed.
    uint8_t flags;
    // Written to openPage after the switch in TranslateEvent has run, so a value other than kKeep
    // overrides a page chosen there. The same holds for dialog and openDialog.
    int8_t page;
    int8_t dialog;
};
constexpr uint8_t kSameCode = 0x80;  // in flags; not one of the caller's

// Short names so that a table row stays readable.
constexpr uint8_t kKM = kElementKeepsMenus, kK6 = kElementKeeps6, kK63 = kElementKeeps63, kNR = kElementNoRefresh,
                  kSS = kElementSavesScrolls;

// Side effects past openPage and openDialog are done by TranslateEvent's switch.
constexpr ElementCase kElementTable[] = {
    {kElemDelete, kElemSnapToGrid, kCmdDelete, kWordsNone, 0, kKeep, kKeep},
    {kElemCategory, kElemCategory, kCmdSelectCategory, kWordsP1P2, 0, kKeep, kKeep},
    {kElemTransform, kElemTransform, kCmdToggleTransform, kWordsNone, 0, kKeep, kKeep},
    {kElemCreateDoors, kElemCreateDoors, kCmdCreateDoors, kWordsNone, 0, kKeep, kKeep},
    {kElemUndo, kElemRedo, kCmdUndo, kWordsNone, 0, kKeep, kKeep},
    {kElemSpawnerView, kElemSpawnerView, kCmdSetSpawnerView, kWordsP1, 0, 0, kKeep},
    {kElemView, kElemView, kCmdSwitchView, kWordsNone, 0, kKeep, kKeep},
    {kElemToggleGrid, kElemToggleGrid, kCmdToggleGrid, kWordsNone, 0, 0, kKeep},
    {kElemGridStep, kElemGridStep, kCmdSetGridStep, kWordsP1, 0, 0, kKeep},
    {kElemToggleSnapping, kElemToggleSnapping, kCmdToggleSnapping, kWordsNone, 0, 0, kKeep},
    {kElemCheckLevel, kElemCheckLevel, kCmdCheckLevel, kWordsNone, 0, kKeep, kLePageCheckResults},
    {kElemClose, kElemClose, kCmdLeave, kWordsP1, 0, kKeep, kKeep},
    {kElemSave, kElemSave, kCmdSave, kWordsNone, 0, kKeep, kKeep},
    {kElemRevertYes, kElemRevertYes, kCmdRevert, kWordsNone, 0, kKeep, 0},
    {kElemRevertNo, kElemRevertNo, 0, kWordsNone, 0, kKeep, 0},
    {kElemMergeNodes, kElemHoleMode, kCmdMergeNodes, kWordsNone, 0, kKeep, kKeep},
    {kElemLeaveHoleMode, kElemLeaveHoleMode, kCmdLeaveHoleMode, kWordsNone, 0, kKeep, kKeep},
    {kElemRemoveHoles, kElemRemoveHoles, kCmdRemoveHoles, kWordsNone, 0, kKeep, kKeep},
    {kElemLevelPresetRow, kElemLevelPresetRow, kCmdTogglePresetInList, kWordsP1P2, 0, kKeep, kKeep},
    {kElemApplyPreset, kElemApplyPreset, kCmdApplyPreset, kWordsP1P2, 0, kKeep, kKeep},
    {kElemEditPreset, kElemEditPreset, kCmdOpenPresetEditor, kWordsP1P2, kSS, kLePagePresetEditor, kKeep},
    {kElemDuplicatePresets, kElemDuplicatePresets, kCmdDuplicatePresets, kWordsNone, kSS, kKeep, kKeep},
    {kElemRemovePresets, kElemRemovePresets, kCmdRemovePresets, kWordsNone, kSS, kLePagePresets, 0},
    {kElemRemovePresetsNo, kElemRemovePresetsNo, 0, kWordsNone, 0, kLePagePresets, 0},
    {kElemRemoveLibraryPresets, kElemRemoveLibraryPresets, kCmdRemoveLibraryPresets, kWordsNone,
     kSS, kLePagePresets, 0},
    {kElemRemoveLibraryPresetsNo, kElemRemoveLibraryPresetsNo, 0, kWordsNone, 0, kLePagePresets, 0},
    {kElemPresetsToLibrary, kElemPresetsToLibrary, kCmdAddPresetsToLibrary, kWordsNone, kSS, kKeep, kKeep},
    {kElemPresetsToLevel, kElemPresetsToLevel, kCmdAddLibraryPresetsToLevel, kWordsP1P2, kSS, kKeep, kKeep},
    {kElemNewPresetType, kElemNewPresetType, kCmdSetNewPresetType, kWordsP1, 0, kKeep, kLePageNewPreset},
    {kElemPresetName, kElemPresetName, kCmdRenamePreset, kWordsP1, 0, kKeep, kKeep},
    {kElemNewPresetCancel, kElemNewPresetCancel, kCmdDeleteNewPreset, kWordsNone, 0, kLePagePresets, 0},
    {kElemRevertMutation, kElemMergePreset, kCmdRevertMutation, kWordsNone, 0, 0, kKeep},
    {kElemMutationBack, kElemMutationBack, 0, kWordsNone, 0, 0, kKeep},
    {kElemClosePresets, kElemClosePresets, 0, kWordsNone, kSS, 0, kKeep},
    {kElemPropertyGroup, kElemPropertyGroup, kCmdRefreshPropertyMenu, kWordsNone, 0, kLePagePresetEditor, 0},
    {kElemPresetGroup, kElemPresetGroup, kCmdTogglePresetGroup, kWordsP1P2, 0, kKeep, kKeep},
    {kElemPresetLimit, kElemPresetLimit, kCmdPresetLimit, kWordsNone, 0, kKeep, kKeep},
    {kElemPropertyValue, kElemPropertyValue, kCmdSetProperty, kWordsP1P2P3Slot, 0, kKeep, kKeep},
    {kElemChooseName, kElemChooseName, kCmdSetProperty, kWordsPreset, 0, kKeep, kKeep},
    {kElemPropertyCheck, kElemPropertyCheck, kCmdSetProperty, kWordsP1P2P3Slot, 0, kKeep, kKeep},
    {kElemChoosePreset, kElemChoosePreset, kCmdSetProperty, kWordsPreset, 0, kKeep, kKeep},
    {kElemPresetEditorTop, kElemPresetEditorTop, 0, kWordsNone, 0, kKeep, kKeep},
    {kElemRename, kElemRename, kCmdRename, kWordsP1, 0, kKeep, kKeep},
    {kElemOpenFolder, kElemStopMusic, kCmdOpenLevelFolder, kWordsNone, 0, kKeep, kKeep},
    {kElemBackupName, kElemBackupName, 0, kWordsNone, 0, kKeep, kKeep},
    {kElemKeepBackup, kElemKeepBackup, kCmdKeepBackup, kWordsNone, 0, kKeep, kKeep},
    {kElemRestoreYes, kElemRestoreYes, kCmdRestoreBackup, kWordsNone, 0, kKeep, 0},
    {kElemChooseBackup, kElemChooseBackup, 0, kWordsNone, 0, kKeep, kLePageRestoreBackup},
    {kElemRestoreNo, kElemRestoreNo, 0, kWordsNone, 0, kKeep, 0},
    {kElemAssignInput, kElemAssignInput, kCmdAssignInput, kWordsP1P2, 0, kKeep, kKeep},
    {kElemLeaveInputAssignment, kElemRemoveSpawner, kCmdLeaveInputAssignment, kWordsP1, 0, kKeep, kKeep},
    {kElemChainLink, kElemChainLink, kCmdChainLink, kWordsNone, 0, kKeep, kKeep},
    {kElemAreaType, kElemAreaTeam, kCmdSetAreaType, kWordsP1, 0, 0, kKeep},
    {kElemTrackerMode, kElemAlwaysOn, kCmdSetTrackerMode, kWordsP1, 0, kKeep, kKeep},
    {kElemTicks, kElemTicks, kCmdSetTicks, kWordsNone, 0, kKeep, kKeep},
    {kElemLoop, kElemFlank, kCmdSetLoop, kWordsP1, 0, kKeep, kKeep},
    {kElemDelay, kElemExtend, kCmdSetDelay, kWordsNone, 0, kKeep, kKeep},
    {kElemSpawnTeam, kElemSpawnTeam, kCmdSetSpawnTeam, kWordsP1, 0, kKeep, kKeep},
    {kElemLevelType, kElemLevelType, kCmdSetLevelType, kWordsP1, kNR | kK6, kKeep, kKeep},
    {kElemPlayerCount, kElemPlayerCount, kCmdSetPlayerCount, kWordsP1, kNR | kK63, kKeep, kKeep},
    {kElemTeamMode, kElemTeamMode, kCmdToggleTeamMode, kWordsP1P2, kNR | kK63, kKeep, kKeep},
    {kElemTeamLayout, kElemTeamLayout, kCmdToggleTeamLayout, kWordsP1, kNR | kK63, kKeep, kKeep},
    {kElemGameMode, kElemDashRule, kCmdSetGameMode, kWordsP1, kNR | kK6, kKeep, kKeep},
    {kElemSpawnPlayersAtStart, kElemLevelEndScreen, kCmdToggleSpawnPlayersAtStart, kWordsNone, kNR | kK6, kKeep, kKeep},
    {kElemRequiresPlaythrough, kElemMinimumScore, kCmdToggleRequiresPlaythrough, kWordsNone, kNR | kKM, kKeep, kKeep},
    {kElemBackground, kElemBackground, kCmdSetBackground, kWordsP1, kNR | kK6, kKeep, kKeep},
    {kElemStartupScript, kElemStartupScript, kCmdSetStartupScript, kWordsNone, kNR | kKM, kKeep, kKeep},
    {kElemAutostartMusic, kElemAutostartMusic, kCmdSetAutostartMusic, kWordsP1, kNR | kK6, kKeep, kKeep},
    {kElemSpawnProximity, kElemSpawnProximity, kCmdSetDistanceSetting, kWordsNone, kNR | kKM, kKeep, kKeep},
    {kElemPlacementRow, kElemPlacementRow, kCmdChoosePlacement, kWordsP1P2, 0, kKeep, kKeep},
    {kElemPlacementGroup, kElemPlacementGroup, kCmdTogglePlacementGroup, kWordsP1, 0, kKeep, kKeep},
    {kElemSpawnEntry, kElemSpawnEntry, kCmdClickSpawnEntry, kWordsP1, 0, kKeep, kKeep},
    {kElemLeaveSpawnOrder, kElemLeaveSpawnOrder, kCmdLeaveSpawnOrder, kWordsNone, 0, kKeep, kKeep},
    {kElemMoveSpawns, kElemMoveSpawns, kCmdMoveSpawns, kWordsP1, 0, kKeep, kKeep},
    {kElemSortSpawns, kElemSortSpawns, kCmdSortSpawns, kWordsP1, 0, kKeep, kKeep},
    {kElemSpawnArrows, kElemSpawnArrows, kCmdToggleSpawnArrows, kWordsNone, 0, kKeep, kKeep},
    {kElemResetTestOutputs, kElemResetTestOutputs, kCmdResetTestOutputs, kWordsNone, 0, kKeep, kKeep},
    {kElemInvincibility, kElemInvincibility, kCmdToggleInvincibility, kWordsNone, kNR | kKM, kKeep, kKeep},
    {kElemForceAtStart, kElemForceAtStart, kCmdSetForceAtStart, kWordsP1, 0, kKeep, kKeep},
    {kElemTestOutput, kElemTestOutput, kCmdSetTestOutput, kWordsP1, 0, kKeep, kKeep},
    {kElemStartTestMode, kElemStartTestMode, kCmdStartTestMode, kWordsNone, 0, kKeep, kKeep},
    {kElemShowPreset, kElemShowPreset, kCmdSelectLibraryPreset, kWordsP1P2, 0, kLePagePresets, kKeep},
    {kElemGoToElement, kElemGoToPlayerSpawn, kCmdGoToElement, kWordsP1, 0, kKeep, kKeep},
    {kElemPlaceWalls, kElemPlacePlayerSpawn, kCmdPlaceWalls, kWordsNone, 0, kKeep, kKeep},
    {kElemPlacePreset, kElemPlacePreset, kCmdPlacePreset, kWordsP1, 0, kKeep, kKeep},
    {kElemGoToDoor, kElemGoToDoor, kCmdGoToDoor, kWordsP1, 0, kKeep, kKeep},
    {kElemPresetMenuItem, kElemPresetMenuItem, kCmdSetPresetMenuItem, kWordsP1P2, 0, kKeep, kKeep},
    {kElemPresetMenuItemPage, kElemPresetMenuItemPage, kCmdSetPresetMenuItem, kWordsP1P2,
     0, kLePagePresetEditor, kKeep},
    {kElemLimitMessageOk, kElemUndoMessageOk, 0, kWordsNone, 0, kKeep, 0},
    {kElemPresets, kElemPresets, kCmdSelectLibraryPreset, kWordsP1P2, 0, kLePagePresets, kKeep},
    {kElemSelectionHeading, kElemSelectionList, 0, kWordsNone, 0, kKeep, kKeep},
    {kElemCategorySelector, kElemCategorySelector, 0, kWordsNone, kKM, kKeep, kKeep},
    {kElemPresetChoice, kElemPresetChoice, 0, kWordsNone, 0, kLePageChoice, kKeep},
    {kElemNewPreset, kElemNewPreset, kCmdNewPreset, kWordsNone, kSS, 0, kLePageNewPreset},
    {kElemSettings, kElemSettings, kCmdToggleSettings, kWordsNone, kKM, kKeep, kKeep},
    {kElemAskRemovePresets, kElemAskRemovePresets, kCmdAskRemovePresets, kWordsP1P2P3Slot, 0, 0, kLePageRemovePresets},
    {kElemAskRemoveLibraryPresets, kElemAskRemoveLibraryPresets, kCmdAskRemoveLibraryPresets, kWordsNone,
     0, 0, kLePageRemoveLibraryPresets},
    {kElemOpenChoice, kElemOpenChoice, 0, kWordsNone, 0, kLePageParameterMenu, kKeep},
    {kElemSpawnOrder, kElemSpawnOrder, kCmdSpawnOrder, kWordsNone, 0, kKeep, kKeep},
    {kElemAutoSort, kElemAutoSort, 0, kWordsNone, 0, kLePageChoice, kKeep},
    {kElemFileMenu, kElemGridSizeList, 0, kWordsNone, kKM, kKeep, kKeep},
    {kElemAreaTypeChoice, kElemFlankChoice, 0, kWordsNone, 0, kLePageChoice, kKeep},
    {kElemSelectType, kElemSelectType, 0, kWordsNone, 0, kLePageSelectType, kKeep},
    {kElemOutputChoice, kElemOutputChoice, 0, kWordsNone, 0, kLePageChoice, kKeep},
    {kElemMutationCommands, kElemMutationCommands, kCmdOpenMutationCommands, kWordsP1,
     0, kLePageMutationCommands, kKeep},
    {kElemShowGroup, kElemShowGroup, 0, kWordsNone, 0, kLePageShowPreset, kKeep},
    {kElemSpawnerFilter, kElemSpawnerFilter, kCmdToggleSpawnerFilter, kWordsNone, kKM, kKeep, kKeep},
    {kElemSpawnTeamChoice, kElemSpawnTeamChoice, 0, kWordsNone, 0, kLePageChoice, kKeep},
    {kElemParameters, kElemParameters, 0, kWordsNone, 0, kLePageParameters, kKeep},
    {kElemBackupNameDialog, kElemBackupNameDialog, 0, kWordsNone, 0, kKeep, kLePageBackupName},
    {kElemBackupList, kElemBackupList, 0, kWordsNone, 0, kKeep, kLePageBackupList},
    {kElemOverwriteBackup, kElemOverwriteBackup, 0, kWordsNone, 0, kKeep, kLePageOverwriteBackup},
    {kElemConfigureOutputs, kElemConfigureOutputs, kCmdTestSettings, kWordsNone, 0, kKeep, kKeep},
    {kElemLoadLastSavepoint, kElemLoadLastSavepoint, 0, kWordsNone, 0, kKeep, kLePageRevert},
    {kElemChoiceBack, kElemCloseOpenPage, 0, kWordsNone, 0, 0, kKeep},
    {kElemPresetEditorBack, kElemPresetEditorBack, kCmdClosePresetEditor, kWordsP1, 0, kKeep, kKeep},
    {kElemSelectTypeCancel, kElemSelectTypeCancel, 0, kWordsNone, 0, kKeep, kLePageNewPreset},
    {kElemRefreshPresetProperties, kElemRefreshPresetProperties, kCmdRefreshPresetProperties, kWordsPreset,
     0, kKeep, kKeep},
    {kElemParametersBack, kElemParametersBack, 0, kWordsNone, 0, 0, kKeep},
    {kElemTestSettingsBack, kElemTestSettingsBack, kCmdLeaveTestSettings, kWordsNone, 0, kKeep, kKeep},
    {kElemListingBack, kElemListingBack, 0, kWordsNone, 0, kLePagePresetEditor, kKeep},
    {kElemSaveDroppedSections, kElemSaveDroppedSections, 0, kWordsNone, 0, kKeep, 0},
};

// Rows are tried from the top and the first range that holds the id wins, so a new row must not
// overlap an earlier one.
const ElementCase* FindElementCase(int32_t id) {
    for (const ElementCase& row : kElementTable)
        if (id >= row.first && id <= row.last)
            return &row;
    // An id without a row makes TranslateEvent return flags 0 and a blank command; the poll then
    // closes every property menu, since no flag asks to keep one.
    return nullptr;
}

// value1..value4 are floats carried in words 3..6.
float EventValue(const MenuEvent& event, int32_t value) {
    // The bits are copied, not converted: the word holds a float's bit pattern, and a cast of the
    // integer would give a different number. Value 3, for example, is read from words[5]. The
    // caller must pass 1 to 4.
    float out;
    std::memcpy(&out, &event.words[3 + value - 1], sizeof out);
    return out;
}
// A value read as an integer; one no integer holds (NaN, huge) reads -1, none.
int32_t EventValueInteger(const MenuEvent& event, int32_t value) {
    // Both comparisons are false for NaN, which therefore takes the -1 branch. The bounds lie
    // inside the 32-bit range because converting a float that does not fit is undefined in C++.
    // Fractions are cut towards zero, so 2.7 reads as 2.
    const float v = EventValue(event, value);
    return v > -2.0e9f && v < 2.0e9f ? int32_t(v) : -1;
}

}  // namespace

// Starts from the default column and, on a narrower screen, trades column width for scale and row
// height in small steps until the column fits. halfWidth is half the screen, so 875 gives exactly
// 1750 and keeps the defaults, while 800 gives 1600 and enters the loop.
LeGuiColumnFit FitEditorColumn(float halfWidth) {
    LeGuiColumnFit fit;
    const float width = 2.0f * halfWidth;
    // Written as a negated "less than" so that a NaN width also returns the defaults instead of
    // entering the loop.
    if (!(width < kFullWidth))
        return fit;
    // The test comes last, so a screen below full width takes at least one step. If a pass left
    // scale at 1.1 and columnWidth at 200, the width would be compared with 7.1 * 200 = 1420: a
    // width of 1400 goes round again, one of 1500 stops. Each pass takes 5 off columnWidth, which
    // guarantees an end.
    do {
        fit.scale += 0.025f;
        fit.columnWidth -= 5.0f;
        fit.rowHeight += 1.5f;
        // The column never shrinks below a row's text.
    } while (width < (fit.scale + 6.0f) * fit.columnWidth && fit.columnWidth > 5.0f);
    return fit;
}

// The entries of names are released with free, so whoever fills the list must allocate them with
// malloc or a relative such as strdup, not with new. The menu is owned here; the editor in owner
// is not.
CLeGui::~CLeGui() {
    for (int32_t i = 0; i < names.GetCount(); ++i)
        std::free(names.GetAt(i));
    names.RemoveAll();
    delete menu;
}

// CloseStep asks this after closing one menu, to know whether openPage must go on standing for the
// menus still open.
bool CLeGui::AnyPropertyMenu() const {
    for (const PropertyMenuEntry& entry : kPropertyMenuTable)
        if (HasPropertyMenu(entry.slot))
            return true;
    return false;
}

// An empty slot is ignored, so callers can name a slot without asking first whether its menu is
// open.
void CLeGui::ClosePropertyMenu(int32_t slot) {
    CMenuPanel* panel = Panel(slot);
    if (!panel)
        return;
    // The slot is cleared before the panel is deleted, so nothing reached from here on can find a
    // dangling pointer through Panel(slot).
    slots[slot] = nullptr;
    // Closing the panel of menu 6 asks every tool to build its property panel anew.
    if (slot == kSlotPropertyMenu6 && owner)
        for (CLeTool* tool : owner->tools)
            if (tool)
                tool->refresh = 1;
    DeleteEditorPanel(panel);
}

// Takes the panel out of its page's list and then deletes it. It knows nothing of CLeGui's slots:
// a caller whose slot points to this panel must clear it, as ClosePropertyMenu does. The panel
// must belong to a page, because its page pointer is followed unchecked.
void DeleteEditorPanel(CMenuPanel* panel) {
    if (!panel)
        return;
    NX_CPtrArray& list = *panel->page->panels;
    for (int32_t i = 0; i < list.GetCount(); ++i)
        if (list.GetAt(i) == panel) {
            // Without this the page would keep a pointer to freed memory, which the next walk over
            // its panels, such as PointerOverShownPanel, would follow.
            list.RemoveAt(i);
            break;
        }
    delete panel;
}

// Runs after each translated event, so a row whose action opens one of these menus needs a flag
// that keeps it, or the menu would be gone within the same poll. Flags of 0 close every menu of
// the table.
void CLeGui::ClosePropertyMenus(uint32_t flags) {
    if (flags & kElementKeepsMenus)
        return;
    for (const PropertyMenuEntry& entry : kPropertyMenuTable) {
        const int32_t slot = entry.slot;
        // kElementKeeps63 is the wider of the two flags: it keeps menus 6 and 36 just as
        // kElementKeeps6 does, and the next test adds the two team panels.
        if ((flags & (kElementKeeps6 | kElementKeeps63)) && (slot == kSlotPropertyMenu6 || slot == kSlotPropertyMenu36))
            continue;
        if ((flags & kElementKeeps63) && (slot == kSlotTeamPanel || slot == kSlotCustomTeamPanel))
            continue;
        ClosePropertyMenu(slot);
    }
}

// The two lists are addressed as kSlotLevelList and the slot right after it, so these slots must
// stay neighbours. A list that is not there leaves its remembered position untouched.
void CLeGui::SaveScrolls() {
    for (int32_t i = 0; i < 2; ++i)
        if (CMenuPanel* list = Panel(kSlotLevelList + i))
            presetListScroll[i] = list->scrollIndex;
}

// Id 0, an id past the table and a page that was not built are ignored, so openPage can be passed
// as it stands. openPage itself is not changed; that is left to the caller.
void CLeGui::ClosePage(int32_t id) {
    if (id > 0 && id < kLeGuiPageCount && pages[id])
        pages[id]->Close();
}

// Opens the page in the menu only; callers set openPage or openDialog themselves so that the state
// matches what is shown.
void CLeGui::ReopenPage(int32_t id) {
    if (id > 0 && id < kLeGuiPageCount && pages[id])
        menu->OpenPageFrom(uint32_t(id), nullptr);
}

// Works in a fixed order: the code and plain words from the table row, then the row check, the
// side effects of the switch, the words that depend on those effects, and last the page and dialog
// of the row. The menu has already acted on the press; what is settled here is the editor's own
// record and the command to queue. The return value is the row's flags.
uint32_t CLeGui::TranslateEvent(const MenuEvent& event, EditorCommand& command) {
    command = EditorCommand{};
    const int32_t id = event.actionCode;
    const ElementCase* row = FindElementCase(id);
    if (!row)
        return 0;
    const uint32_t p1 = event.parameter, p2 = event.words[0], p3 = event.words[1];
    // The distance from the row's first id is added to its code: an id two places after first
    // gives code + 2. A row with code 0 leaves the command blank and works only through its side
    // effects, page and dialog.
    if (row->code != 0)
        command.code = row->code + ((row->flags & kSameCode) ? 0u : uint32_t(id - row->first));
    switch (row->words) {
    case kWordsP1:
        command.word1 = p1;
        break;
    case kWordsP1P2:
        command.word1 = p1;
        command.word2 = p2;
        break;
    case kWordsP1P2P3Slot:
        command.word1 = p1;
        command.word2 = p2;
        command.word3 = p3;
        break;
    case kWordsPreset:
        // kElemChoosePreset chooses its name before the words are read.
        break;
    default:
        break;
    }

    // A row's index names an entry of a list the row was built from; one
    // outside it (a list changed since) chooses nothing.
    if ((id == kElemLevelPresetRow || id == kElemApplyPreset || id == kElemSpawnEntry) && !RowInList(id, p1, p2)) {
        // The code was already set above, so the whole command is blanked. Returning here also
        // skips the row's page and dialog, while the flags still let the caller close the property
        // menus.
        command = EditorCommand{};
        return row->flags;
    }
    // Pages and dialogs set inside this switch last only if the row holds kKeep for them, because
    // the row's own values are written further down.
    switch (id) {
    case kElemCategory:
        ClosePropertyMenu(kSlotCategoryMenu);
        break;
    case kElemSpawnerView:
        ClosePropertyMenu(kSlotEnemyFilterMenu);
        break;
    // The leave command is queued whether or not the question opens, with p1 as its first word. A
    // missing editor counts as unsaved.
    case kElemClose:
        // Without changes "Close" leaves at once: no question opens.
        if (p1 == 0 && (!owner || !owner->saved))
            openDialog = kLePageLeave;
        break;
    case kElemBackupName:
        EnterBackupName();
        break;
    case kElemChooseBackup:
        ChooseBackup(int32_t(p1));
        break;
    case kElemFileMenu:
        OpenFileMenu();
        break;
    case kElemBackupList:
        FillBackupList();
        break;
    case kElemSaveDroppedSections:
        if (owner)
            owner->SaveAcceptingDroppedSections();
        break;
    case kElemApplyPreset:
        if (p2 == 5)
            openPage = kLePagePresets;
        break;
    // A p1 of 1 drops the remembered scroll position, for which -1 stands. The preset window is
    // closed unless p1 is 2 or p3 is not 0, and the row then makes the preset editor the open
    // page.
    case kElemEditPreset:
        if (p1 == 1)
            presetEditorScroll = -1;
        if (p1 != 2 && p3 == 0)
            ClosePage(kLePagePresets);
        break;
    // The group is stored during translation, so it is already in place when the queued
    // kCmdRefreshPropertyMenu is carried out.
    case kElemPropertyGroup:
        // The preset editor shows this group's rows from now on; 0 all of them.
        propertyGroup = p1;
        break;
    case kElemShowGroup:
        FillGroupChoices();
        break;
    case kElemChooseName:
    // The name does not fit into the command's words, so it is left in chosenPresetName beside
    // them. It is emptied first, so that a choice without a name cannot pick up the one before.
    // Index -1 is a valid answer meaning no name: the command still goes out, with the name empty.
    case kElemChoosePreset: {
        // A script (47 on the scripts page) or a preset (49) gives its name;
        // any index outside its list is no row of ours: nothing is asked of the editor.
        const bool named = id == kElemChoosePreset || propertyChoiceKind == kPropertyHiddenText;
        chosenPresetName[0] = 0;
        if (!named)
            break;
        // The same index means different lists: the loaded names for kElemChooseName, the level's
        // presets for kElemChoosePreset. Without an editor there are no presets and the choice is
        // dropped below.
        const NX_CPtrArray* list = id == kElemChooseName ? &names : (owner ? &owner->presets : nullptr);
        const int32_t index = int32_t(p1);
        if (index == -1)
            break;
        if (!list || index < 0 || index >= list->GetCount()) {
            command = EditorCommand{};
            return row->flags;
        }
        // snprintf cuts a name that is too long and still ends it with a zero.
        if (id == kElemChooseName)
            std::snprintf(chosenPresetName, sizeof chosenPresetName, "%s",
                          static_cast<const char*>(list->GetAt(index)));
        else
            std::snprintf(chosenPresetName, sizeof chosenPresetName, "%s",
                          static_cast<const CPreset*>(list->GetAt(index))->name);
        break;
    }
    case kElemPresetEditorTop:
        if (CMenuPanel* list = Panel(kSlotPresetEditorList))
            list->ResetScroll();
        break;
    // Both leave the property panel's slot empty; only the output configuration then shows the
    // test mode panel, which kElemTestSettingsBack hides again.
    case kElemSettings:
    case kElemConfigureOutputs:
        ClosePropertyMenu(kSlotPropertyPanel);
        if (id == kElemConfigureOutputs && Panel(kSlotTestmodePanel))
            Panel(kSlotTestmodePanel)->Show();
        break;
    case kElemNewPreset:
        ClosePage(kLePagePresets);
        break;
    // Remembers which property the choice is for, since the event of the chosen row does not carry
    // it: currentListIndex becomes the first word of the later command. A zero p2 goes with the
    // preset editor, whose scroll position is saved here because CloseStep and the choice lead
    // back to it.
    case kElemOpenChoice:
        currentListIndex = int32_t(p1);
        if (p2 == 0)
            if (CMenuPanel* list = Panel(kSlotPresetEditorList))
                presetEditorScroll = list->scrollIndex;
        currentPageRequest = EventValueInteger(event, 3);
        ClosePage(kLePageParameters);
        BuildPropertyChoicePage(uint32_t(p3), EventValue(event, 1), EventValue(event, 2), int32_t(p2));
        break;
    // The dialog edits a copy, so the current backup name stays as it is while the player types.
    // The copy takes the size of enteredBackupName, so backupName must be at least as large.
    case kElemBackupNameDialog:
        std::memcpy(enteredBackupName, backupName, sizeof enteredBackupName);
        RefreshBackupNameDialog();
        break;
    // The scroll position is read while the list still exists. With p1 at 0 the preset window
    // becomes the open page again.
    case kElemPresetEditorBack:
        if (CMenuPanel* list = Panel(kSlotPresetEditorList))
            presetEditorScroll = list->scrollIndex;
        if (p1 == 0) {
            openDialog = 0;
            openPage = kLePagePresets;
        }
        break;
    case kElemTestSettingsBack:
        if (Panel(kSlotTestmodePanel))
            Panel(kSlotTestmodePanel)->Hide();
        if (owner)
            owner->RefreshLevelSettings();
        break;
    case kElemSelectionHeading:
    case kElemSelectionEntry: {
        const CInput* input = GetInput();
        // The value is inverted: 0 while either Control key is held, 1 when neither is or when
        // there is no input object.
        const uint32_t controlUp =
            input && (input->keys[kEditorKeyLeftControl] || input->keys[kEditorKeyRightControl]) ? 0 : 1;
        PressSelectionRow(int32_t(event.words[2]), controlUp);
        break;
    }
    case kElemSelectionList:
        ToggleSelectionList();
        break;
    case kElemCategorySelector:
        ToggleCategorySelector();
        break;
    // These differ only in the id handed to BuildChoicePage; their rows all name kLePageChoice as
    // the page to open.
    case kElemPresetChoice:
    case kElemAutoSort:
    case kElemAreaTypeChoice:
    case kElemAreaTeamChoice:
    case kElemTrackerModeChoice:
    case kElemFlankChoice:
    case kElemOutputChoice:
    case kElemSpawnTeamChoice:
        BuildChoicePage(id, int32_t(p1), int32_t(p2));
        break;
    case kElemTeamSettings:
        BuildTeamSettings();
        break;
    case kElemPlayerCountList:
        BuildPlayerCountList();
        break;
    case kElemLevelTypeList:
    case kElemGameModeList:
    case kElemTimeStyleList:
    case kElemPlayerLevelList:
    case kElemWinConditionList:
    case kElemUploadScoreList:
    case kElemDeathHandlingList:
    case kElemBackgroundList:
        ToggleValueList(id);
        break;
    case kElemGridPanel:
        ToggleGridPanel();
        break;
    case kElemGridSizeList:
        ToggleGridSizeList();
        break;
    default:
        break;
    }

    // Filled here and not in the first switch because a rejected name has to return before
    // anything is set. Word 1 is the property remembered by kElemOpenChoice, word 3 the row the
    // player picked.
    if (row->words == kWordsPreset) {
        command.word1 = uint32_t(currentListIndex);
        command.word2 = p2;
        command.word3 = p1;
        // A zero p2 returns to the preset editor. A page number in value 2 is read afterwards and
        // wins over it: 3.0 makes page 3 the open one, while 0, a negative number or NaN leaves
        // the choice above. The rows with this word rule keep the page, so nothing later overrides
        // it.
        if (p2 == 0) {
            openDialog = 0;
            openPage = kLePagePresetEditor;
        }
        // A page the table does not hold would never be found closed.
        if (const float page = EventValue(event, 2); page >= 1.0f && page < float(kLeGuiPageCount))
            openPage = int32_t(page);
        if (id == kElemRefreshPresetProperties)
            currentPageRequest = -1;
    }
    // Direct edits skip kElemOpenChoice, so they record their property index and requested page
    // themselves.
    if (id == kElemPropertyValue || id == kElemPropertyCheck) {
        currentListIndex = int32_t(p1);
        currentPageRequest = EventValueInteger(event, 3);
        if (id == kElemPropertyCheck && p2 == 0) {
            openDialog = 0;
            openPage = kLePagePresetEditor;
        }
    }
    // Must come before the page changes, while openPage and the lists still describe the window
    // being left.
    if (row->flags & kElementSavesScrolls)
        SaveScrolls();
    if (row->page != kKeep)
        openPage = row->page;
    if (row->dialog != kKeep)
        openDialog = row->dialog;
    if (id == kElemClosePresets)
        SetBottomBar(kBarNormal);
    return row->flags;
}

// For the preset rows, side 0 means the level's presets and 1 the library; another side has no
// list and is refused. kElemApplyPreset is checked against the level's presets whatever its side
// says. The index is unsigned, so a -1 from the event becomes a huge number and fails, and index 4
// in a list of 4 fails as well.
bool CLeGui::RowInList(int32_t id, uint32_t index, uint32_t side) const {
    const NX_CPtrArray* list = nullptr;
    if (id == kElemSpawnEntry) {
        const CMenuPanel* order = Panel(kSlotSpawnOrderPanel);
        // Spawn rows have no list of their own here, so the rows the panel shows now are counted.
        return order && index < uint32_t(order->items->GetCount());
    }
    if (owner && (id == kElemApplyPreset || side == 0))
        list = &owner->presets;
    else if (owner && side == 1)
        list = &owner->presetLibrary;
    return list && index < uint32_t(list->GetCount());
}

// Tells whether the pointer lies within the window that is open, in which case a click uses the
// window and must not close it. Pages not named here return false, so an unforced step closes them
// wherever the pointer is.
bool CLeGui::KeepsOpen() const {
    const float x = pointer.cursorX, y = pointer.cursorY;
    // Spans one rectangle over up to four panels, each giving one outer edge, so gaps between them
    // count as inside. One panel passed four times gives its own rectangle.
    auto inside = [x, y](const CMenuPanel* left, const CMenuPanel* right, const CMenuPanel* bottom,
                         const CMenuPanel* top) {
        // A window with a panel missing has no complete outline and does not hold the click.
        if (!left || !right || !bottom || !top)
            return false;
        // A panel's position is its centre: at x 100 with a width of 40 it reaches from 80 to 120.
        // Edges count as inside.
        const float x0 = left->desc.position.x - left->desc.size.x * 0.5f;
        const float x1 = right->desc.position.x + right->desc.size.x * 0.5f;
        const float y0 = bottom->desc.position.y - bottom->desc.size.y * 0.5f;
        const float y1 = top->desc.position.y + top->desc.size.y * 0.5f;
        return x >= x0 && x <= x1 && y >= y0 && y <= y1;
    };
    if (openPage == kLePagePresets)
        return inside(Panel(kSlotLevelList), Panel(kSlotLibraryList), Panel(kSlotPresetBottom),
                      Panel(kSlotPresetTitle));
    if (openPage == kLePagePresetEditor) {
        const CMenuPanel* list = Panel(kSlotPresetEditorList);
        return inside(list, list, list, list);
    }
    // A click into an open side panel or property menu uses it; only one
    // outside them closes the first of them.
    if (openPage == kLeGuiOnlyPropertyMenus)
        for (const PropertyMenuEntry& entry : kPropertyMenuTable)
            if (const CMenuPanel* panel = Panel(entry.slot); panel && inside(panel, panel, panel, panel))
                return true;
    return false;
}

// Closes one layer of what is open and sets openPage to what lies beneath. Returns 0 if nothing
// was closed, 1 if something was and 2 if the pointer is inside a window that stays. With force
// the pointer is not asked, all property menus go at once, and the preset editor and the group
// page do not lead back to the page before them.
int32_t CLeGui::CloseStep(uint32_t force) {
    if (!force && KeepsOpen())
        return 2;
    int32_t answer = 0;
    if (openPage == kLeGuiOnlyPropertyMenus) {
        for (const PropertyMenuEntry& entry : kPropertyMenuTable) {
            if (!HasPropertyMenu(entry.slot))
                continue;
            ClosePropertyMenu(entry.slot);
            answer = 1;
            if (!force && !entry.goOn)
                break;
        }
        // Cleared first, then put back if menus are left, so the next click closes the next one.
        openPage = 0;
        if (!force && AnyPropertyMenu())
            openPage = kLeGuiOnlyPropertyMenus;
        return answer;
    }
    // Copied because the cases below overwrite openPage while still depending on which page was
    // closed.
    const int32_t page = openPage;
    ClosePage(page);
    answer = 1;
    switch (page) {
    // The type selection was opened from the new preset dialog, so closing it brings that dialog
    // back: it is recorded in openDialog and no page remains.
    case kLePageSelectType:
        ReopenPage(kLePageNewPreset);
        openDialog = kLePageNewPreset;
        openPage = 0;
        break;
    // openPage is deliberately not cleared here. The poll clears it once the page has stopped
    // showing, and CloseAllPages relies on seeing it unchanged.
    case kLePagePresets:
        SaveScrolls();
        SetBottomBar(kBarNormal);
        break;
    case kLePagePresetEditor:
        if (CMenuPanel* list = Panel(kSlotPresetEditorList))
            presetEditorScroll = list->scrollIndex;
        if (!force) {
            ReopenPage(kLePagePresets);
            openPage = kLePagePresets;
        } else {
            openPage = 0;
        }
        break;
    case kLePageShowPreset:
    case kLePageParameterMenu:
        if (!force && page == kLePageShowPreset) {
            ReopenPage(kLePagePresetEditor);
            // The position is used once and then set back to -1, so that a later return does not
            // jump to an old place in the list.
            if (presetEditorScroll != -1) {
                if (CMenuPanel* list = Panel(kSlotPresetEditorList))
                    list->scrollIndex = presetEditorScroll;
                presetEditorScroll = -1;
            }
            openPage = kLePagePresetEditor;
        } else {
            openPage = 0;
        }
        currentPageRequest = -1;
        break;
    // The second entry of openPresets belongs to this page; clearing it lets go of the preset
    // without deleting it.
    case kLePageMutationCommands:
        if (owner)
            owner->openPresets[1] = nullptr;
        openPage = 0;
        break;
    // Only the record goes back to the preset editor; the page is not reopened as it is for the
    // other ways back.
    case kLePageListing:
        openPage = kLePagePresetEditor;
        break;
    default:
        openPage = 0;
        break;
    }
    return answer;
}

// Returns 1 when the click is used up. CloseStep is not called with no page open, and its 0, an
// openPage that stood for menus of which none is left, also lets the click through.
int32_t CLeGui::CloseOpenPage(uint32_t force, uint32_t* dialogOpen) {
    // A closed page and a kept window are both the panel's click.
    const int32_t answer = openPage != 0 && CloseStep(force) != 0 ? 1 : 0;
    if (dialogOpen)
        *dialogOpen = openDialog != 0 ? 1 : 0;
    return answer;
}

// Peels off layers with unforced steps until nothing is left or something refuses. An open dialog
// blocks it entirely. With the preset editor open and the pointer outside, the first step goes
// back to the preset window and the second closes that; its id stays during the fade, so the loop
// ends there.
void CLeGui::CloseAllPages() {
    if (openDialog != 0)
        return;
    while (openPage != 0) {
        const PropertyMenuEntry* first = nullptr;
        for (const PropertyMenuEntry& entry : kPropertyMenuTable)
            if (HasPropertyMenu(entry.slot)) {
                first = &entry;
                break;
            }
        // A menu the walk stops at stays, and so do the pages under it.
        if (first && first->walk == 0 && openPage != kLePageShowPreset && openPage != kLePageParameterMenu)
            return;
        // Kept to notice a step that changed nothing, which would otherwise repeat forever. An
        // unchanged kLeGuiOnlyPropertyMenus is still progress, because that step closed at least
        // one menu.
        const int32_t before = openPage;
        if (CloseStep(0) == 2)
            return;
        // The preset window keeps its id until its fade ends: nothing more to close now.
        if (openPage == before && openPage != kLeGuiOnlyPropertyMenus)
            return;
    }
}

namespace {

// The property panel search in PollGuiEventsWith compares all four parts for exact equality, so a
// row is recognised only if it was given these same values.
constexpr float kWarningRed[4] = {0.95f, 0.114f, 0.114f, 1.0f};
// Doubles as the help text to show and the key to ask whether it was shown before.
constexpr uint32_t kHelpFirstRedRow = 26;
// An event carrying this as its topic shows no help text.
constexpr uint32_t kNoHelpParam = 35;

// The hot-key hint is the label drawn in the style's fourth colour.
void ShowHotKeyHint(CMenuItem* item, bool shown) {
    if (!item)
        return;
    // Hiding is done through transparency: 0 hides the hint, and the panel's own alpha brings it
    // back.
    const float alpha = shown ? item->panel->desc.style.colour[3] : 0.0f;
    // This is called in nearly every poll; the test avoids restyling an item that already looks
    // right.
    if (item->desc.style.ownStyle && item->desc.style.colour[3] == alpha)
        return;
    // The panel's whole style is copied before the alpha is changed, so a style the item had of
    // its own is replaced.
    item->desc.style = item->panel->desc.style;
    item->desc.style.ownStyle = 1;
    item->desc.style.colour[3] = alpha;
    item->Restyle();
}

// True through opening and closing fades as well. PageOpen below is stricter: a page fading out
// still shows but no longer counts as open.
bool PageShows(const CMenuPage* page) { return page && (page->openDepth > 0 || page->transition); }
bool PageOpen(const CMenuPage* page) {
    return page && ((page->openDepth > 0 && !page->transition) || (page->transition && page->targetDepth > 0));
}

}  // namespace

// Goes over the pages still fading out too, so a click on a vanishing panel does not reach the
// level behind it. Page 0 stands for none and is skipped.
bool CLeGui::PointerOverShownPanel(float x, float y) const {
    for (int32_t id = 1; id < kLeGuiPageCount; ++id) {
        const CMenuPage* page = pages[id];
        if (!PageShows(page))
            continue;
        for (int32_t p = 0; p < page->panels->GetCount(); ++p)
            if (page->panels->Get<CMenuPanel>(p)->ShowsAt(x, y))
                return true;
    }
    return false;
}

// The caller passes for each page whether a tool still waits. PageOpen is asked so that a page
// already closing is not told to close again on each following call.
void CLeGui::CloseFinishedLinkPages(uint32_t inputWaits, uint32_t spawnerWaits) {
    // "Select Input" and "Select Spawner" serve a tool's assignment mode:
    // once no tool waits for the link any more, their work is done.
    const struct {
        int32_t page;
        uint32_t waits;
    } links[] = {{kLePageSelectInput, inputWaits}, {kLePageSelectSpawner, spawnerWaits}};
    for (const auto& link : links)
        if (!link.waits && PageOpen(pages[link.page]))
            ClosePage(link.page);
}

// Gathers the pointer state and passes it to PollGuiEventsWith, which depends on nothing but that
// state for the mouse. Without a GUI manager the default width is used and no button counts as
// pressed.
int32_t CLeGui::PollGuiEvents() {
    LeGuiPointer now;
    now.halfWidth = kEditorDefaultHalfWidth;
    if (g_GuiManager) {
        now.halfWidth = g_GuiManager->halfWidth;
        // Compared with 1, not with 0, so another non-zero button state does not count as a click.
        now.leftDown = g_GuiManager->mouse.buttons[0] == 1 ? 1 : 0;
        now.rightDown = g_GuiManager->mouse.buttons[1] == 1 ? 1 : 0;
        now.busy = g_GuiManager->menu ? g_GuiManager->menu->busy : 0;
    }
    now.cursorX = menu->Cursor().x;
    now.cursorY = menu->Cursor().y;
    if (owner)
        return PollGuiEventsWith(now, owner->commands);
    // Without an editor there is nobody to take the commands, so they are collected in a local
    // list and freed here. Otherwise they stay in owner->commands.
    NX_CPtrArray dropped{4};
    const int32_t result = PollGuiEventsWith(now, dropped);
    for (int32_t i = 0; i < dropped.GetCount(); ++i)
        delete dropped.Get<EditorCommand>(i);
    return result;
}

// One full turn of the editor's GUI. The click is settled first, closed pages are then dropped
// from the record, and only afterwards are the events translated, so that a page set by an event
// is not judged before the next poll. Returns 1 if the GUI claims the pointer and 0 if the level
// may have it.
int32_t CLeGui::PollGuiEventsWith(const LeGuiPointer& now, NX_CPtrArray& commands) {
    pointer = now;
    // Read before UpdateMenu, which may start editing an item; comparing with it tells an old edit
    // from one begun by this click.
    CMenuItem* editingBefore = menu->FindEditingItem();
    UpdateMenu(*menu, now.leftDown);

    uint32_t consumed = 0;
    // While either menu is busy the click is swallowed and closes nothing.
    if (now.busy || menu->busy) {
        consumed = 1;
    } else if (now.leftDown || now.rightDown) {
        if (menu->GetTopPage()) {
            // The right button is passed as force, so it closes a window even with the pointer
            // inside it, where a left click would be left to the window.
            consumed = uint32_t(CloseOpenPage(now.rightDown, nullptr));
        } else {
            // A click anywhere ends the editing of a text or key item, but
            // not the editing that this very click started.
            if (CMenuItem* editing = menu->FindEditingItem(); editing && editing == editingBefore)
                editing->Press();
            consumed = 1;
        }
    }
    // Stays 1 for a used click or an open dialog. Otherwise the pointer belongs to the GUI over
    // the left column or over a shown panel. cursorX is counted from the middle of the screen:
    // with halfWidth 960 and cursorX -900, the pointer is 60 from the left edge.
    int32_t result = 1;
    if (!consumed && openDialog == 0)
        result =
            now.halfWidth + now.cursorX <= column.Scaled() || PointerOverShownPanel(now.cursorX, now.cursorY) ? 1 : 0;

    if (openPage == kLePagePresetEditor)
        if (CMenuItem* top = Item(kSlotPresetEditorTop)) {
            const CMenuPanel* list = Panel(kSlotPresetEditorList);
            // Nothing to jump to: the list is missing, too short to scroll or already at its top.
            // The item is restyled only when this changes.
            const uint32_t disabled = !list || !list->Scrolls() || list->scrollIndex == 0 ? 1 : 0;
            if (top->desc.disabled != disabled) {
                top->desc.disabled = disabled;
                top->Restyle();
            }
        }
    // The page is forgotten when its fade has ended, the dialog below as soon as it starts
    // closing. An openPage outside the page table is left alone here, while such a dialog id is
    // dropped.
    if (openPage > 0 && openPage < kLeGuiPageCount && !PageShows(pages[openPage]))
        openPage = 0;
    if (openDialog > 0 && (openDialog >= kLeGuiPageCount || !PageOpen(pages[openDialog])))
        openDialog = 0;

    // One event with kElementNoRefresh holds the refresh back for the whole poll, even if other
    // events follow it.
    bool noRefresh = false;
    MenuEvent event;
    while (menu->PopEvent(event)) {
        EditorCommand command;
        const uint32_t flags = TranslateEvent(event, command);
        const uint32_t topic = event.words[1], variant = event.words[2];
        if (event.actionCode >= kElemShowPreset && event.actionCode <= kElemShowWalls && topic != kNoHelpParam &&
            g_GuiManager)
            g_GuiManager->ShowHelpText(topic, 1, variant, nullptr);
        noRefresh = noRefresh || (flags & kElementNoRefresh);
        // Comes after the translation because the flags are its result, and because the switch may
        // itself have closed or opened menus.
        ClosePropertyMenus(flags);
        if (command.code != kEditorCommandNone) {
            // The list stores a pointer, so each command gets a heap copy; whoever empties the
            // list must delete it.
            commands.Add(new EditorCommand(command));
            TraceCommand(command);
        }
    }
    if (!noRefresh) {
        // Each hint gives way while its own menu is open.
        ShowHotKeyHint(Item(kSlotGrid), !HasPropertyMenu(kSlotGridMenu));
        ShowHotKeyHint(Item(kSlotEnemyFilter), !HasPropertyMenu(kSlotEnemyFilterMenu));
        UpdateBottomBarMode();
    }

    const CMenuPanel* properties = Panel(kSlotPropertyPanel);
    // Once this help text has been shown, the rows are not searched again.
    if (properties && g_GuiManager && !g_GuiManager->WasHelpTextShown(kHelpFirstRedRow))
        for (int32_t i = 0; i < properties->items->GetCount(); ++i) {
            const CMenuItem* item = properties->items->Get<CMenuItem>(i);
            const float* colour = item->desc.style.textColour;
            if (item->desc.event.actionCode == kElemAssignInput && colour[0] == kWarningRed[0] &&
                colour[1] == kWarningRed[1] && colour[2] == kWarningRed[2] && colour[3] == kWarningRed[3]) {
                g_GuiManager->ShowHelpText(kHelpFirstRedRow, 1, 0, item->desc.text);
                // The first matching row is enough; its text is passed along with the help.
                break;
            }
        }
    TraceState();
    return result;
}

// Runs at the end of a poll and writes a line only if page, dialog or bar mode differ from the
// last call, so changes undone within one poll leave no trace.
void CLeGui::TraceState() {
    if (openPage == tracedPage && openDialog == tracedDialog && bottomMode == tracedMode)
        return;
    // Remembered even when no trace is running, so a trace that starts later gets its first line
    // at the next change.
    tracedPage = openPage;
    tracedDialog = openDialog;
    tracedMode = bottomMode;
    if (CMenuTrace* trace = GetMenuTrace())
        trace->EditorLine(openPage, openDialog, bottomMode);
}

// Unlike TraceState this does not filter repeats: the same command queued twice gives two lines.
void CLeGui::TraceCommand(const EditorCommand& command) {
    if (CMenuTrace* trace = GetMenuTrace())
        trace->CommandLine(command.code, command.word1, command.word2, command.word3, command.word4);
}

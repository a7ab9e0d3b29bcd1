#include "editor/le_gui.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editor/le_gui_build.h"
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
    kWordsNone,
    kWordsP1,
    kWordsP1P2,
    kWordsP1P2P3Slot,  // 46 and 48
    kWordsPreset,      // 47, 49, 173: list index, p2, p1, slot
};

constexpr int8_t kKeep = -1;  // page or dialog left as it is

// One row of the element-id table: ids first..last make codes code..code +
// (last - first), or all the same code with kSameCode; code 0 makes none.
struct ElementCase {
    uint8_t first, last;
    uint8_t code;
    uint8_t words;
    uint8_t flags;
    int8_t page;
    int8_t dialog;
};
constexpr uint8_t kSameCode = 0x80;  // in flags; not one of the caller's

constexpr uint8_t kKM = kElementKeepsMenus, kK6 = kElementKeeps6, kK63 = kElementKeeps63, kNR = kElementNoRefresh,
                  kSS = kElementSavesScrolls;

// Side effects past openPage and openDialog are done by TranslateEvent's switch.
constexpr ElementCase kElementTable[] = {
    {1, 3, kCmdDelete, kWordsNone, 0, kKeep, kKeep},
    {4, 4, kCmdSelectCategory, kWordsP1P2, 0, kKeep, kKeep},
    {5, 5, kCmdToggleTransform, kWordsNone, 0, kKeep, kKeep},
    {6, 6, kCmdCreateDoors, kWordsNone, 0, kKeep, kKeep},
    {7, 8, kCmdUndo, kWordsNone, 0, kKeep, kKeep},
    {9, 9, kCmdSetSpawnerView, kWordsP1, 0, 0, kKeep},
    {10, 10, kCmdSwitchView, kWordsNone, 0, kKeep, kKeep},
    {11, 11, kCmdToggleGrid, kWordsNone, 0, 0, kKeep},
    {12, 12, kCmdSetGridStep, kWordsP1, 0, 0, kKeep},
    {13, 13, kCmdToggleSnapping, kWordsNone, 0, 0, kKeep},
    {14, 14, kCmdCheckLevel, kWordsNone, 0, kKeep, 12},
    {15, 15, kCmdLeave, kWordsP1, 0, kKeep, kKeep},
    {16, 16, kCmdSave, kWordsNone, 0, kKeep, kKeep},
    {17, 17, kCmdRevert, kWordsNone, 0, kKeep, 0},
    {18, 18, 0, kWordsNone, 0, kKeep, 0},
    {19, 22, kCmdMergeNodes, kWordsNone, 0, kKeep, kKeep},
    {23, 23, kCmdLeaveHoleMode, kWordsNone, 0, kKeep, kKeep},
    {24, 24, kCmdRemoveHoles, kWordsNone, 0, kKeep, kKeep},
    {25, 25, kCmdTogglePresetInList, kWordsP1P2, 0, kKeep, kKeep},
    {26, 26, kCmdApplyPreset, kWordsP1P2, 0, kKeep, kKeep},
    {27, 27, kCmdOpenPresetEditor, kWordsP1P2, kSS, 4, kKeep},
    {28, 28, kCmdDuplicatePresets, kWordsNone, kSS, kKeep, kKeep},
    {29, 29, kCmdRemovePresets, kWordsNone, kSS, 3, 0},
    {30, 30, 0, kWordsNone, 0, 3, 0},
    {31, 31, kCmdRemoveLibraryPresets, kWordsNone, kSS, 3, 0},
    {32, 32, 0, kWordsNone, 0, 3, 0},
    {33, 33, kCmdAddPresetsToLibrary, kWordsNone, kSS, kKeep, kKeep},
    {34, 34, kCmdAddLibraryPresetsToLevel, kWordsP1P2, kSS, kKeep, kKeep},
    {35, 35, kCmdSetNewPresetType, kWordsP1, 0, kKeep, 6},
    {36, 36, kCmdRenamePreset, kWordsP1, 0, kKeep, kKeep},
    {37, 37, kCmdDeleteNewPreset, kWordsNone, 0, 3, 0},
    {38, 40, kCmdRevertMutation, kWordsNone, 0, 0, kKeep},
    {41, 41, 0, kWordsNone, 0, 0, kKeep},
    {42, 42, 0, kWordsNone, kSS, 0, kKeep},
    {43, 43, kCmdRefreshPropertyMenu, kWordsNone, 0, 4, 0},
    {44, 44, kCmdTogglePresetGroup, kWordsP1P2, 0, kKeep, kKeep},
    {45, 45, kCmdPresetLimit, kWordsNone, 0, kKeep, kKeep},
    {46, 46, kCmdSetProperty, kWordsP1P2P3Slot, 0, kKeep, kKeep},
    {47, 47, kCmdSetProperty, kWordsPreset, 0, kKeep, kKeep},
    {48, 48, kCmdSetProperty, kWordsP1P2P3Slot, 0, kKeep, kKeep},
    {49, 49, kCmdSetProperty, kWordsPreset, 0, kKeep, kKeep},
    {50, 50, 0, kWordsNone, 0, kKeep, kKeep},
    {51, 51, kCmdRename, kWordsP1, 0, kKeep, kKeep},
    {52, 54, kCmdOpenLevelFolder, kWordsNone, 0, kKeep, kKeep},
    {55, 55, 0, kWordsNone, 0, kKeep, kKeep},
    {56, 56, kCmdKeepBackup, kWordsNone, 0, kKeep, kKeep},
    {57, 57, kCmdRestoreBackup, kWordsNone, 0, kKeep, 0},
    {58, 58, 0, kWordsNone, 0, kKeep, 18},
    {59, 59, 0, kWordsNone, 0, kKeep, 0},
    {60, 60, kCmdAssignInput, kWordsP1P2, 0, kKeep, kKeep},
    {61, 65, kCmdLeaveInputAssignment, kWordsP1, 0, kKeep, kKeep},
    {66, 66, kCmdChainLink, kWordsNone, 0, kKeep, kKeep},
    {67, 68, kCmdSetAreaType, kWordsP1, 0, 0, kKeep},
    {69, 70, kCmdSetTrackerMode, kWordsP1, 0, kKeep, kKeep},
    {71, 71, kCmdSetTicks, kWordsNone, 0, kKeep, kKeep},
    {72, 74, kCmdSetLoop, kWordsP1, 0, kKeep, kKeep},
    {75, 76, kCmdSetDelay, kWordsNone, 0, kKeep, kKeep},
    {77, 77, kCmdSetSpawnTeam, kWordsP1, 0, kKeep, kKeep},
    {78, 78, kCmdSetLevelType, kWordsP1, kNR | kK6, kKeep, kKeep},
    {79, 79, kCmdSetPlayerCount, kWordsP1, kNR | kK63, kKeep, kKeep},
    {80, 80, kCmdToggleTeamMode, kWordsP1P2, kNR | kK63, kKeep, kKeep},
    {81, 81, kCmdToggleTeamLayout, kWordsP1, kNR | kK63, kKeep, kKeep},
    {82, 88, kCmdSetGameMode, kWordsP1, kNR | kK6, kKeep, kKeep},
    {89, 90, kCmdToggleSpawnPlayersAtStart, kWordsNone, kNR | kK6, kKeep, kKeep},
    {91, 92, kCmdToggleRequiresPlaythrough, kWordsNone, kNR | kKM, kKeep, kKeep},
    {93, 93, kCmdSetBackground, kWordsP1, kNR | kK6, kKeep, kKeep},
    {94, 94, kCmdSetStartupScript, kWordsNone, kNR | kKM, kKeep, kKeep},
    {95, 95, kCmdSetAutostartMusic, kWordsP1, kNR | kK6, kKeep, kKeep},
    {96, 96, kCmdSetDistanceSetting, kWordsNone, kNR | kKM, kKeep, kKeep},
    {97, 97, kCmdChoosePlacement, kWordsP1P2, 0, kKeep, kKeep},
    {98, 98, kCmdTogglePlacementGroup, kWordsP1, 0, kKeep, kKeep},
    {99, 99, kCmdClickSpawnEntry, kWordsP1, 0, kKeep, kKeep},
    {100, 100, kCmdLeaveSpawnOrder, kWordsNone, 0, kKeep, kKeep},
    {101, 101, kCmdMoveSpawns, kWordsP1, 0, kKeep, kKeep},
    {102, 102, kCmdSortSpawns, kWordsP1, 0, kKeep, kKeep},
    {103, 103, kCmdToggleSpawnArrows, kWordsNone, 0, kKeep, kKeep},
    {104, 104, kCmdResetTestOutputs, kWordsNone, 0, kKeep, kKeep},
    {105, 105, kCmdToggleInvincibility, kWordsNone, kNR | kKM, kKeep, kKeep},
    {106, 106, kCmdSetForceAtStart, kWordsP1, 0, kKeep, kKeep},
    {107, 107, kCmdSetTestOutput, kWordsP1, 0, kKeep, kKeep},
    {108, 108, kCmdStartTestMode, kWordsNone, 0, kKeep, kKeep},
    {110, 110, kCmdSelectLibraryPreset, kWordsP1P2, 0, 3, kKeep},
    {111, 115, kCmdGoToElement, kWordsP1, 0, kKeep, kKeep},
    {116, 117, kCmdPlaceWalls, kWordsNone, 0, kKeep, kKeep},
    {118, 118, kCmdPlacePreset, kWordsP1, 0, kKeep, kKeep},
    {119, 119, kCmdGoToDoor, kWordsP1, 0, kKeep, kKeep},
    {122, 122, kCmdSetPresetMenuItem, kWordsP1P2, 0, kKeep, kKeep},
    {123, 123, kCmdSetPresetMenuItem, kWordsP1P2, 0, 4, kKeep},
    {124, 125, 0, kWordsNone, 0, kKeep, 0},
    {129, 129, kCmdSelectLibraryPreset, kWordsP1P2, 0, 3, kKeep},
    {126, 128, 0, kWordsNone, 0, kKeep, kKeep},
    {130, 130, 0, kWordsNone, kKM, kKeep, kKeep},
    {131, 131, 0, kWordsNone, 0, 26, kKeep},
    {132, 132, kCmdNewPreset, kWordsNone, kSS, 0, 6},
    {133, 133, kCmdToggleSettings, kWordsNone, kKM, kKeep, kKeep},
    {134, 134, kCmdAskRemovePresets, kWordsP1P2P3Slot, 0, 0, 8},
    {135, 135, kCmdAskRemoveLibraryPresets, kWordsNone, 0, 0, 9},
    {136, 136, 0, kWordsNone, 0, 13, kKeep},
    {137, 137, kCmdSpawnOrder, kWordsNone, 0, kKeep, kKeep},
    {138, 138, 0, kWordsNone, 0, 26, kKeep},
    {139, 152, 0, kWordsNone, kKM, kKeep, kKeep},
    {153, 156, 0, kWordsNone, 0, 26, kKeep},
    {157, 157, 0, kWordsNone, 0, 2, kKeep},
    {158, 158, 0, kWordsNone, 0, 26, kKeep},
    {159, 159, kCmdOpenMutationCommands, kWordsP1, 0, 7, kKeep},
    {160, 160, 0, kWordsNone, 0, 5, kKeep},
    {161, 161, kCmdToggleSpawnerFilter, kWordsNone, kKM, kKeep, kKeep},
    {162, 162, 0, kWordsNone, 0, 26, kKeep},
    {163, 163, 0, kWordsNone, 0, 14, kKeep},
    {164, 164, 0, kWordsNone, 0, kKeep, 15},
    {165, 165, 0, kWordsNone, 0, kKeep, 17},
    {166, 166, 0, kWordsNone, 0, kKeep, 16},
    {167, 167, kCmdTestSettings, kWordsNone, 0, kKeep, kKeep},
    {168, 168, 0, kWordsNone, 0, kKeep, 31},
    {169, 170, 0, kWordsNone, 0, 0, kKeep},
    {171, 171, kCmdClosePresetEditor, kWordsP1, 0, kKeep, kKeep},
    {172, 172, 0, kWordsNone, 0, kKeep, 6},
    {173, 173, kCmdRefreshPresetProperties, kWordsPreset, 0, kKeep, kKeep},
    {174, 174, 0, kWordsNone, 0, 0, kKeep},
    {175, 175, kCmdLeaveTestSettings, kWordsNone, 0, kKeep, kKeep},
    {176, 176, 0, kWordsNone, 0, 4, kKeep},
    {178, 178, 0, kWordsNone, 0, kKeep, 0},
};

const ElementCase* FindElementCase(int32_t id) {
    for (const ElementCase& row : kElementTable)
        if (id >= row.first && id <= row.last)
            return &row;
    return nullptr;
}

// value1..value4 are floats carried in words 3..6.
float EventValue(const MenuEvent& event, int32_t value) {
    float out;
    std::memcpy(&out, &event.words[3 + value - 1], sizeof out);
    return out;
}
// A value read as an integer; one no integer holds (NaN, huge) reads -1, none.
int32_t EventValueInteger(const MenuEvent& event, int32_t value) {
    const float v = EventValue(event, value);
    return v > -2.0e9f && v < 2.0e9f ? int32_t(v) : -1;
}

}  // namespace

LeGuiColumnFit FitEditorColumn(float halfWidth) {
    LeGuiColumnFit fit;
    const float width = 2.0f * halfWidth;
    if (!(width < kFullWidth))
        return fit;
    do {
        fit.scale += 0.025f;
        fit.columnWidth -= 5.0f;
        fit.rowHeight += 1.5f;
        // The column never shrinks below a row's text.
    } while (width < (fit.scale + 6.0f) * fit.columnWidth && fit.columnWidth > 5.0f);
    return fit;
}

CLeGui::~CLeGui() {
    for (int32_t i = 0; i < names.GetCount(); ++i)
        std::free(names.GetAt(i));
    names.RemoveAll();
    delete menu;
}

bool CLeGui::AnyPropertyMenu() const {
    for (const PropertyMenuEntry& entry : kPropertyMenuTable)
        if (HasPropertyMenu(entry.slot))
            return true;
    return false;
}

void CLeGui::ClosePropertyMenu(int32_t slot) {
    CMenuPanel* panel = Panel(slot);
    if (!panel)
        return;
    slots[slot] = nullptr;
    // Closing the panel of menu 6 asks every tool to build its property panel anew.
    if (slot == kSlotPropertyMenu6 && owner)
        for (CLeTool* tool : owner->tools)
            if (tool)
                tool->refresh = 1;
    DeleteEditorPanel(panel);
}

void DeleteEditorPanel(CMenuPanel* panel) {
    if (!panel)
        return;
    NX_CPtrArray& list = *panel->page->panels;
    for (int32_t i = 0; i < list.GetCount(); ++i)
        if (list.GetAt(i) == panel) {
            list.RemoveAt(i);
            break;
        }
    delete panel;
}

void CLeGui::ClosePropertyMenus(uint32_t flags) {
    if (flags & kElementKeepsMenus)
        return;
    for (const PropertyMenuEntry& entry : kPropertyMenuTable) {
        const int32_t slot = entry.slot;
        if ((flags & (kElementKeeps6 | kElementKeeps63)) && (slot == 6 || slot == 36))
            continue;
        if ((flags & kElementKeeps63) && (slot == 63 || slot == 64))
            continue;
        ClosePropertyMenu(slot);
    }
}

void CLeGui::SaveScrolls() {
    for (int32_t i = 0; i < 2; ++i)
        if (CMenuPanel* list = Panel(kSlotLevelList + i))
            presetListScroll[i] = list->scrollIndex;
}

void CLeGui::ClosePage(int32_t id) {
    if (id > 0 && id < kLeGuiPageCount && pages[id])
        pages[id]->Close();
}

void CLeGui::ReopenPage(int32_t id) {
    if (id > 0 && id < kLeGuiPageCount && pages[id])
        menu->OpenPageFrom(uint32_t(id), nullptr);
}

uint32_t CLeGui::TranslateEvent(const MenuEvent& event, EditorCommand& command) {
    command = EditorCommand{};
    const int32_t id = event.actionCode;
    const ElementCase* row = FindElementCase(id);
    if (!row)
        return 0;
    const uint32_t p1 = event.parameter, p2 = event.words[0], p3 = event.words[1];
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
        command.word4 = id == 134 ? 0 : presetSlot;
        break;
    case kWordsPreset:
        // 49 chooses its name before the words are read.
        break;
    default:
        break;
    }

    // A row's index names an entry of a list the row was built from; one
    // outside it (a list changed since) chooses nothing.
    if ((id == 25 || id == 26 || id == 99) && !RowInList(id, p1, p2)) {
        command = EditorCommand{};
        return row->flags;
    }
    switch (id) {
    case 4:
        ClosePropertyMenu(9);
        break;
    case 9:
        ClosePropertyMenu(10);
        break;
    case 15:
        // Without changes "Close" leaves at once: no question opens.
        if (p1 == 0 && (!owner || !owner->saved))
            openDialog = 32;
        break;
    case 55:
        EnterBackupName();
        break;
    case 58:
        ChooseBackup(int32_t(p1));
        break;
    case 139:
        OpenFileMenu();
        break;
    case 165:
        FillBackupList();
        break;
    case 178:
        if (owner)
            owner->SaveAcceptingDroppedSections();
        break;
    case 26:
        if (p2 == 5)
            openPage = 3;
        break;
    case 27:
        if (p1 == 1)
            presetEditorScroll = -1;
        if (p1 != 2 && p3 == 0)
            ClosePage(3);
        break;
    case 43:
        choiceWord = int32_t(p1);
        // The preset editor shows this group's rows from now on; 0 all of them.
        propertyGroup = p1;
        break;
    case 160:
        FillGroupChoices();
        break;
    case 47:
    case 49: {
        // A script (47 on the scripts page) or a preset (49) gives its name;
        // any index outside its list is no row of ours: nothing is asked of the editor.
        const bool named = id == 49 || propertyChoiceKind == kPropertyHiddenText;
        chosenPresetName[0] = 0;
        if (!named)
            break;
        const NX_CPtrArray* list = id == 47 ? &names : (owner ? &owner->presets : nullptr);
        const int32_t index = int32_t(p1);
        if (index == -1)
            break;
        if (!list || index < 0 || index >= list->GetCount()) {
            command = EditorCommand{};
            return row->flags;
        }
        if (id == 47)
            std::snprintf(chosenPresetName, sizeof chosenPresetName, "%s", static_cast<const char*>(list->GetAt(index)));
        else
            std::snprintf(chosenPresetName, sizeof chosenPresetName, "%s", static_cast<const CPreset*>(list->GetAt(index))->name);
        break;
    }
    case 50:
        if (CMenuPanel* list = Panel(kSlotPresetEditorList))
            list->ResetScroll();
        break;
    case 133:
    case 167:
        ClosePropertyMenu(kSlotPropertyPanel);
        if (id == 167 && Panel(kSlotTestmodePanel))
            Panel(kSlotTestmodePanel)->Show();
        break;
    case 132:
        ClosePage(3);
        break;
    case 136:
        currentListIndex = int32_t(p1);
        if (p2 == 0)
            if (CMenuPanel* list = Panel(kSlotPresetEditorList))
                presetEditorScroll = list->scrollIndex;
        currentPageRequest = EventValueInteger(event, 3);
        ClosePage(14);
        BuildPropertyChoicePage(uint32_t(p3), EventValue(event, 1), EventValue(event, 2), int32_t(p2));
        break;
    case 164:
        std::memcpy(enteredBackupName, backupName, sizeof enteredBackupName);
        RefreshBackupNameDialog();
        break;
    case 171:
        presetSlot = 0;
        if (CMenuPanel* list = Panel(kSlotPresetEditorList))
            presetEditorScroll = list->scrollIndex;
        presetEditorFlag = 0;
        if (p1 == 0) {
            openDialog = 0;
            openPage = 3;
        }
        break;
    case 175:
        if (Panel(kSlotTestmodePanel))
            Panel(kSlotTestmodePanel)->Hide();
        if (owner)
            owner->RefreshLevelSettings();
        break;
    case 126:
    case 127: {
        const CInput* input = GetInput();
        const uint32_t controlUp =
            input && (input->keys[kEditorKeyLeftControl] || input->keys[kEditorKeyRightControl]) ? 0 : 1;
        PressSelectionRow(int32_t(event.words[2]), controlUp);
        break;
    }
    case 128:
        ToggleSelectionList();
        break;
    case 130:
        ToggleCategorySelector();
        break;
    case 131:
    case 138:
    case 153:
    case 154:
    case 155:
    case 156:
    case 158:
    case 162:
        BuildChoicePage(id, int32_t(p1), int32_t(p2));
        break;
    case 140:
        BuildTeamSettings();
        break;
    case 141:
        BuildPlayerCountList();
        break;
    case 142:
    case 143:
    case 144:
    case 146:
    case 147:
    case 148:
    case 149:
    case 150:
        ToggleValueList(id);
        break;
    case 151:
        ToggleGridPanel();
        break;
    case 152:
        ToggleGridSizeList();
        break;
    default:
        break;
    }

    if (row->words == kWordsPreset) {
        command.word1 = uint32_t(currentListIndex);
        command.word2 = p2;
        command.word3 = p1;
        command.word4 = presetSlot;
        if (p2 == 0) {
            openDialog = 0;
            openPage = 4;
        }
        // A page the table does not hold would never be found closed.
        if (const float page = EventValue(event, 2); page >= 1.0f && page < float(kLeGuiPageCount))
            openPage = int32_t(page);
        if (id == 173)
            currentPageRequest = -1;
    }
    if (id == 46 || id == 48) {
        currentListIndex = int32_t(p1);
        currentPageRequest = EventValueInteger(event, 3);
        if (id == 48 && p2 == 0) {
            openDialog = 0;
            openPage = 4;
        }
    }
    if (row->flags & kElementSavesScrolls)
        SaveScrolls();
    if (row->page != kKeep)
        openPage = row->page;
    if (row->dialog != kKeep)
        openDialog = row->dialog;
    if (id == 42)
        SetBottomBar(kBarNormal);
    return row->flags;
}

bool CLeGui::RowInList(int32_t id, uint32_t index, uint32_t side) const {
    const NX_CPtrArray* list = nullptr;
    if (id == 99) {
        const CMenuPanel* order = Panel(kSlotSpawnOrderPanel);
        return order && index < uint32_t(order->items->GetCount());
    }
    if (owner && (id == 26 || side == 0))
        list = &owner->presets;
    else if (owner && side == 1)
        list = &owner->presetLibrary;
    return list && index < uint32_t(list->GetCount());
}

bool CLeGui::KeepsOpen() const {
    const float x = pointer.cursorX, y = pointer.cursorY;
    auto inside = [x, y](const CMenuPanel* left, const CMenuPanel* right, const CMenuPanel* bottom,
                         const CMenuPanel* top) {
        if (!left || !right || !bottom || !top)
            return false;
        const float x0 = left->desc.position.x - left->desc.size.x * 0.5f;
        const float x1 = right->desc.position.x + right->desc.size.x * 0.5f;
        const float y0 = bottom->desc.position.y - bottom->desc.size.y * 0.5f;
        const float y1 = top->desc.position.y + top->desc.size.y * 0.5f;
        return x >= x0 && x <= x1 && y >= y0 && y <= y1;
    };
    if (openPage == 3)
        return inside(Panel(kSlotLevelList), Panel(kSlotLibraryList), Panel(kSlotPresetBottom),
                      Panel(kSlotPresetTitle));
    if (openPage == 4) {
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
        openPage = 0;
        if (!force && AnyPropertyMenu())
            openPage = kLeGuiOnlyPropertyMenus;
        return answer;
    }
    const int32_t page = openPage;
    ClosePage(page);
    answer = 1;
    switch (page) {
    case 2:
        ReopenPage(6);
        openDialog = 6;
        openPage = 0;
        break;
    case 3:
        SaveScrolls();
        SetBottomBar(kBarNormal);
        break;
    case 4:
        if (CMenuPanel* list = Panel(kSlotPresetEditorList))
            presetEditorScroll = list->scrollIndex;
        presetEditorFlag = 0;
        if (!force && presetSlot == 0) {
            ReopenPage(3);
            openPage = 3;
        } else {
            openPage = 0;
        }
        presetSlot = 0;
        break;
    case 5:
    case 13:
        if (!force && (listingMode == 0 || page == 5)) {
            ReopenPage(4);
            if (presetEditorScroll != -1) {
                if (CMenuPanel* list = Panel(kSlotPresetEditorList))
                    list->scrollIndex = presetEditorScroll;
                presetEditorScroll = -1;
            }
            openPage = 4;
        } else {
            presetEditorFlag = 0;
            presetSlot = 0;
            openPage = 0;
        }
        currentPageRequest = -1;
        break;
    case 7:
        if (owner)
            owner->openPresets[1] = nullptr;
        openPage = 0;
        break;
    case 27:
        openPage = 4;
        break;
    default:
        openPage = 0;
        break;
    }
    return answer;
}

int32_t CLeGui::CloseOpenPage(uint32_t force, uint32_t* dialogOpen) {
    // A closed page and a kept window are both the panel's click.
    const int32_t answer = openPage != 0 && CloseStep(force) != 0 ? 1 : 0;
    if (dialogOpen)
        *dialogOpen = openDialog != 0 ? 1 : 0;
    return answer;
}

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
        if (first && first->walk == 0 && openPage != 5 && openPage != 13)
            return;
        const int32_t before = openPage;
        if (CloseStep(0) == 2)
            return;
        // The preset window keeps its id until its fade ends: nothing more to close now.
        if (openPage == before && openPage != kLeGuiOnlyPropertyMenus)
            return;
    }
}

namespace {

constexpr float kWarningRed[4] = {0.95f, 0.114f, 0.114f, 1.0f};
constexpr uint32_t kHelpFirstRedRow = 26;
constexpr uint32_t kNoHelpParam = 35;

// The hot-key hint is the label drawn in the style's fourth colour.
void ShowHotKeyHint(CMenuItem* item, bool shown) {
    if (!item)
        return;
    const float alpha = shown ? item->panel->desc.style.colour[3] : 0.0f;
    if (item->desc.style.ownStyle && item->desc.style.colour[3] == alpha)
        return;
    item->desc.style = item->panel->desc.style;
    item->desc.style.ownStyle = 1;
    item->desc.style.colour[3] = alpha;
    item->Restyle();
}

bool PageShows(const CMenuPage* page) { return page && (page->openDepth > 0 || page->transition); }
bool PageOpen(const CMenuPage* page) {
    return page && ((page->openDepth > 0 && !page->transition) || (page->transition && page->targetDepth > 0));
}

}  // namespace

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

void CLeGui::CloseFinishedLinkPages(uint32_t inputWaits, uint32_t spawnerWaits) {
    // "Select Input" and "Select Spawner" serve a tool's assignment mode:
    // once no tool waits for the link any more, their work is done.
    const struct {
        int32_t page;
        uint32_t waits;
    } links[] = {{11, inputWaits}, {10, spawnerWaits}};
    for (const auto& link : links)
        if (!link.waits && PageOpen(pages[link.page]))
            ClosePage(link.page);
}

int32_t CLeGui::PollGuiEvents() {
    LeGuiPointer now;
    now.halfWidth = kEditorDefaultHalfWidth;
    if (g_GuiManager) {
        now.halfWidth = g_GuiManager->halfWidth;
        now.leftDown = g_GuiManager->mouse.buttons[0] == 1 ? 1 : 0;
        now.rightDown = g_GuiManager->mouse.buttons[1] == 1 ? 1 : 0;
        now.busy = g_GuiManager->menu ? g_GuiManager->menu->busy : 0;
    }
    now.cursorX = menu->Cursor().x;
    now.cursorY = menu->Cursor().y;
    if (owner)
        return PollGuiEventsWith(now, owner->commands);
    NX_CPtrArray dropped{4};
    const int32_t result = PollGuiEventsWith(now, dropped);
    for (int32_t i = 0; i < dropped.GetCount(); ++i)
        delete dropped.Get<EditorCommand>(i);
    return result;
}

int32_t CLeGui::PollGuiEventsWith(const LeGuiPointer& now, NX_CPtrArray& commands) {
    pointer = now;
    CMenuItem* editingBefore = menu->FindEditingItem();
    UpdateMenu(*menu, now.leftDown);

    uint32_t consumed = 0;
    if (now.busy || menu->busy) {
        consumed = 1;
    } else if (now.leftDown || now.rightDown) {
        if (menu->GetTopPage()) {
            consumed = uint32_t(CloseOpenPage(now.rightDown, nullptr));
        } else {
            // A click anywhere ends the editing of a text or key item, but
            // not the editing that this very click started.
            if (CMenuItem* editing = menu->FindEditingItem(); editing && editing == editingBefore)
                editing->Press();
            consumed = 1;
        }
    }
    int32_t result = 1;
    if (!consumed && openDialog == 0)
        result = now.halfWidth + now.cursorX <= column.Scaled() || PointerOverShownPanel(now.cursorX, now.cursorY) ? 1 : 0;

    if (openPage == 4)
        if (CMenuItem* top = Item(kSlotPresetEditorTop)) {
            const CMenuPanel* list = Panel(kSlotPresetEditorList);
            const uint32_t disabled = !list || !list->Scrolls() || list->scrollIndex == 0 ? 1 : 0;
            if (top->desc.disabled != disabled) {
                top->desc.disabled = disabled;
                top->Restyle();
            }
        }
    if (openPage > 0 && openPage < kLeGuiPageCount && !PageShows(pages[openPage]))
        openPage = 0;
    if (openDialog > 0 && (openDialog >= kLeGuiPageCount || !PageOpen(pages[openDialog])))
        openDialog = 0;

    bool noRefresh = false;
    MenuEvent event;
    while (menu->PopEvent(event)) {
        EditorCommand command;
        const uint32_t flags = TranslateEvent(event, command);
        const uint32_t topic = event.words[1], variant = event.words[2];
        if (event.actionCode >= 110 && event.actionCode <= 120 && topic != kNoHelpParam && g_GuiManager)
            g_GuiManager->ShowHelpText(topic, 1, variant, nullptr);
        noRefresh = noRefresh || (flags & kElementNoRefresh);
        ClosePropertyMenus(flags);
        if (command.code != kEditorCommandNone) {
            commands.Add(new EditorCommand(command));
            TraceCommand(command);
        }
    }
    if (!noRefresh) {
        ShowHotKeyHint(Item(kSlotGrid), !HasPropertyMenu(kSlotGridMenu));
        ShowHotKeyHint(Item(kSlotEnemyFilter), !HasPropertyMenu(kSlotEnemyFilterMenu));
        UpdateBottomBarMode();
    }

    const CMenuPanel* properties = Panel(kSlotPropertyPanel);
    if (properties && g_GuiManager && !g_GuiManager->WasHelpTextShown(kHelpFirstRedRow))
        for (int32_t i = 0; i < properties->items->GetCount(); ++i) {
            const CMenuItem* item = properties->items->Get<CMenuItem>(i);
            const float* colour = item->desc.style.textColour;
            if (item->desc.event.actionCode == 60 && colour[0] == kWarningRed[0] && colour[1] == kWarningRed[1] &&
                colour[2] == kWarningRed[2] && colour[3] == kWarningRed[3]) {
                g_GuiManager->ShowHelpText(kHelpFirstRedRow, 1, 0, item->desc.text);
                break;
            }
        }
    TraceState();
    return result;
}

void CLeGui::TraceState() {
    if (openPage == tracedPage && openDialog == tracedDialog && bottomMode == tracedMode)
        return;
    tracedPage = openPage;
    tracedDialog = openDialog;
    tracedMode = bottomMode;
    if (CMenuTrace* trace = GetMenuTrace())
        trace->EditorLine(openPage, openDialog, bottomMode);
}

void CLeGui::TraceCommand(const EditorCommand& command) {
    if (CMenuTrace* trace = GetMenuTrace())
        trace->CommandLine(command.code, command.word1, command.word2, command.word3, command.word4);
}

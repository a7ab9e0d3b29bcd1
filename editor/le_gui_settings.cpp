// The editor panel's settings menus: the level settings with their value
// lists and team panels, the test-mode and output panels, the grid panel,
// the category selector, the spawner filter, the selection list and its
// actions, the choice page, the check report and a few message dialogs.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editor/le_element_ids.h"
#include "editor/le_gui.h"
#include "editor/le_gui_build.h"
#include "editor/le_page_ids.h"
#include "editor/le_tool.h"
#include "editor/level_check.h"
#include "editor/level_editor.h"
#include "elements/element_types.h"
#include "elements/labels.h"
#include "elements/preset.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "files/level_header.h"
#include "files/team_layout.h"
#include "game/game.h"

namespace {

// The vertical space left between two stacked panels, such as the settings and the test-mode panel
// under them. It is also split in half on each side when a list and its back button are centred
// together.
constexpr float kPanelGap = 17.5f;
constexpr int32_t kSideRows = 15;      // rows a side list shows at once
constexpr int32_t kChoiceRows = 12;
constexpr int32_t kListRows = 13;
constexpr const char* kIndent = "     ";

// Text input classes.
constexpr uint32_t kInputAny = 0;
constexpr uint32_t kInputDigits = 1;
constexpr uint32_t kInputFileName = 4;

// Key codes shown beside the items.
constexpr uint32_t kSettingsKey1 = 2, kSettingsKeyW = 17, kSettingsKeyE = 18, kSettingsKeyR = 19, kSettingsKeyT = 20, kSettingsKeyD = 32, kSettingsKeyA = 30,
                   kSettingsKeyF = 33, kSettingsKeyG = 34, kSettingsKeyS = 31, kSettingsKeyN = 49, kSettingsKeyDelete = 211;

// Camera heights at or above which each grid size can be chosen.
constexpr float kGridSizeLimits[kGridStepCount] = {-700.0f, -1400.0f, -2500.0f, -2500.0f, -2500.0f};

// A value list: the setting's values in order, the element id of its rows.
struct ValueList {
    // Action code of the settings item that opens the list. The same number is kept in
    // openValueList while the list is shown, so it serves as the list's identity.
    int32_t opener;
    // Action code the rows send; the row's value travels with it as the parameter, so the rows of
    // one list differ just by that.
    int32_t rowId;
    // Values stand in display order, which need not be numeric: death handling shows 5 before 4.
    // Entries past count are zero filler and must not be read, since 0 is itself a real value.
    int32_t values[5];
    int32_t count;
};
// The table serves two ends: ToggleValueList builds rows from it and IsSettingValueListed accepts
// commands by it. A value added here is thus both offered and accepted, unless the extra
// conditions for multiplayer or win conditions in those two functions rule it out.
constexpr ValueList kValueLists[] = {
    {kElemLevelTypeList, kElemLevelType, {0, 1}, 2},                // level type
    {kElemGameModeList, kElemGameMode, {0, 1, 2}, 3},               // game mode
    {kElemTimeStyleList, kElemTimeStyle, {0, 1}, 2},                // time style
    {kElemWinConditionList, kElemWinCondition, {0, 1, 2, 3}, 4},    // win condition
    {kElemUploadScoreList, kElemUploadScore, {0, 1, 2}, 3},         // upload score
    {kElemPlayerLevelList, kElemPlayerLevel, {0, 1, 2, 3, 4}, 5},   // default player level
    {kElemDeathHandlingList, kElemDeathHandling, {0, 1, 5, 4}, 4},  // death handling; multiplayer lists 1 and 4
    {kElemBackgroundList, kElemBackground, {0, 1}, 2},              // background
};

// Null also tells the caller that an opener has a builder of its own. The player count list relies
// on this: it is absent from the table, so BuildSettingsMenu does not try to rebuild it through
// ToggleValueList.
const ValueList* FindValueList(int32_t opener) {
    for (const ValueList& list : kValueLists)
        if (list.opener == opener)
            return &list;
    return nullptr;
}

// Any nonzero value counts as yes, so a masked bit can be passed as it is: 5 & 4 gives 4 and reads
// "Yes".
const char* YesNo(int32_t value) { return value ? "Yes" : "No"; }

// The row element id of a value list's command.
int32_t ValueListRow(uint32_t code) {
    // Commands without a case give 0, which IsSettingValueListed reads as "no list restricts this
    // value". A new value list therefore needs a case here before its commands are checked at all.
    switch (code) {
        case kCmdSetGameMode: return kElemGameMode;
        case kCmdSetTimeStyle: return kElemTimeStyle;
        case kCmdSetWinCondition: return kElemWinCondition;
        case kCmdSetUploadScore: return kElemUploadScore;
        case kCmdSetPlayerLevel: return kElemPlayerLevel;
        case kCmdSetDeathHandling: return kElemDeathHandling;
        case kCmdSetBackground: return kElemBackground;
        default: return 0;
    }
}

// The label is copied into the descriptor, so callers may reuse their text buffer at once. The
// input buffer is handed over by address, which is why callers pass storage held by the editor and
// not a local array.
CMenuItem* AddInput(CMenuPanel* panel, const char* label, int32_t id, char* buffer, uint32_t size, uint32_t inputClass,
                    int32_t p1 = 0, int32_t p2 = 0) {
    MenuItemDesc desc;
    std::snprintf(desc.text, sizeof desc.text, "%s", label);
    desc.kind = kItemTextInput;
    desc.event.actionCode = id;
    desc.event.parameter = uint32_t(p1);
    desc.event.words[0] = uint32_t(p2);
    desc.inputBuffer = buffer;
    desc.inputSize = size;
    desc.inputClass = inputClass;
    desc.labelPrefix = 1;
    CMenuItem* item = new CMenuItem(desc, panel);
    panel->AddItem(item);
    return item;
}

// Finds the first item with this action code; a negative p1 accepts any parameter. A null panel
// gives null, and SetDisabled and SetMarked accept null in turn, so the calls can be chained
// without asking whether a panel or row exists.
CMenuItem* FindItem(const CMenuPanel* panel, int32_t id, int32_t p1 = -1) {
    if (!panel)
        return nullptr;
    for (int32_t i = 0; i < panel->items->GetCount(); ++i) {
        CMenuItem* item = panel->items->Get<CMenuItem>(i);
        if (item->desc.event.actionCode == id && (p1 < 0 || int32_t(item->desc.event.parameter) == p1))
            return item;
    }
    return nullptr;
}

// The item is restyled just when the flag really changes. The comparison is exact, so pass 0 or 1:
// another nonzero value would count as a change from 1.
void SetDisabled(CMenuItem* item, uint32_t disabled) {
    if (!item || item->desc.disabled == disabled)
        return;
    item->desc.disabled = disabled;
    item->Restyle();
}

void SetMarked(CMenuItem* item, uint32_t marked) {
    if (!item || item->desc.selected == marked)
        return;
    item->desc.selected = marked;
    item->Restyle();
}

// Height and place of a panel of n rows whose top is at top.
void FitRows(CMenuPanel* panel, int32_t rows, int32_t visibleMax, float rowHeight, float top) {
    // A panel's position is its centre, with y growing upwards, so the centre lies half the height
    // below top. With 20 rows and a limit of 15, 15 rows are shown and the height is 15 row
    // heights plus the margin. An empty panel keeps the height of one row. The caller still has to
    // update the panel, mostly through Show.
    const int32_t visible = rows < 1 ? 1 : rows > visibleMax ? visibleMax : rows;
    panel->desc.visibleRows = uint32_t(visible);
    panel->desc.size.y = float(visible) * rowHeight + kEditorPanelMargin;
    panel->desc.position.y = top - panel->desc.size.y * 0.5f;
}

// Call this after the rows and the size are final. When the page is already open or in transition,
// its present fade is passed on to the panel, so that rows just made match the rest of the page.
void Show(CMenuPanel* panel) {
    panel->Update();
    if (panel->page->openDepth > 0 || panel->page->transition)
        panel->SetFade(panel->page->fade);
}

float Top(const CMenuPanel* panel) { return panel->desc.position.y + panel->desc.size.y * 0.5f; }
float Bottom(const CMenuPanel* panel) { return panel->desc.position.y - panel->desc.size.y * 0.5f; }
float Right(const CMenuPanel* panel) { return panel->desc.position.x + panel->desc.size.x * 0.5f; }

// The second panel of a page built with its list panels (check results, choices, undo messages).
CMenuPanel* PagePanel(CMenuPage* page, int32_t index) {
    // The pages used here hold the list or text in panel 0 and the buttons in panel 1. Null comes
    // back for a missing page or too few panels; a negative index is not checked.
    if (!page || index >= page->panels->GetCount())
        return nullptr;
    return page->panels->Get<CMenuPanel>(index);
}

}  // namespace

bool IsSettingValueListed(uint32_t code, int32_t value, const LevelHeader& settings) {
    // Autostart music is a plain toggle with no entry in the value table, so its two values are
    // tested by hand.
    if (code == kCmdSetAutostartMusic)
        return value == 0 || value == 1;
    const int32_t row = ValueListRow(code);
    // A command without a value list passes with any value, so true does not mean that its range
    // was tested.
    if (row == 0)
        return true;
    for (const ValueList& list : kValueLists) {
        if (list.rowId != row)
            continue;
        for (int32_t i = 0; i < list.count; ++i)
            if (list.values[i] == value) {
                const bool multi = settings.maxPlayers > 1;
                // Being in the table is not enough in multiplayer: just two of the four death
                // handling values pass. ToggleValueList hides the other two by the same test, so
                // the two places must change together.
                if (code == kCmdSetDeathHandling && multi)
                    return value == kDeathHandlingRespawn || value == kDeathHandlingNone;
                // Whether a win condition may be chosen depends on the other settings, so the same
                // value can pass for one level and fail for another.
                if (code == kCmdSetWinCondition)
                    return IsWinConditionAvailable(value, settings) != 0;
                return true;
            }
    }
    return false;
}

// --- Side panels --------------------------------------------------------

void CLeGui::CloseSidePanels() {
    // The two fields must be cleared along with the panels. A stale openValueList would name a
    // list that is gone, and a nonzero openPage keeps ToggleSelectionList from opening.
    ClosePropertyMenus(0);
    openValueList = 0;
    openPage = 0;
}

namespace {

// A side panel in its slot: emptied when it exists, else made on the base page.
CMenuPanel* SidePanel(CLeGui& gui, int32_t slot, const char* header, float x, float width) {
    // An existing panel keeps its width and its old height and y; just the rows, header and x are
    // renewed. Callers must therefore add their rows and then call FitRows before the panel is
    // shown. Pointers to the old rows are dead after this call.
    CMenuPanel* panel = gui.Panel(slot);
    if (panel) {
        panel->DeleteItems();
        std::snprintf(panel->desc.header, sizeof panel->desc.header, "%s", header);
        panel->desc.position.x = x;
        return panel;
    }
    panel = AddEditorPanel(gui.pages[kLePageBase], header, x, 0.0f, width, gui.column.rowHeight, 1, 1);
    gui.slots[slot] = panel;
    return panel;
}

// A side panel against the left column; null when it was open, which closes
// it with every side panel.
CMenuPanel* ToggleColumnPanel(CLeGui& gui, int32_t slot) {
    // The state has to be read before the closing below, which may take away the very panel being
    // asked about. A second press on the same button thus closes the panel and gets null, and the
    // caller adds no rows.
    const bool wasOpen = gui.Panel(slot) != nullptr;
    gui.CloseSidePanels();
    if (wasOpen)
        return nullptr;
    gui.openPage = kLeGuiOnlyPropertyMenus;
    const float width = gui.column.Scaled();
    // The centre lies one and a half widths from the left screen edge, right beside the column.
    // With a half width of 800 and a column of 200 it is -800 + 300 = -500, so the panel spans
    // -600 to -400 and the column -800 to -600.
    return SidePanel(gui, slot, "", -EditorHalfWidth() + width * 1.5f, width);
}

// Its rows from the height of the column's item that opened it.
void PlaceBesideItem(CLeGui& gui, CMenuPanel* panel, int32_t itemSlot) {
    // Half a row and half the margin above the item's centre puts the first row level with the
    // item. For an item at 100, a row height of 30 and a margin of 10, top is 120; taking off half
    // the margin and half a row leads back to 100. Without the item the panel starts at 500.
    const CMenuItem* item = gui.Item(itemSlot);
    const float top =
        item ? item->layoutPosition.y + gui.column.rowHeight * 0.5f + kEditorPanelMargin * 0.5f : 500.0f;
    const int32_t rows = panel->items->GetCount();
    // The row count is also passed as the limit, so these short menus show all their rows and
    // never scroll.
    FitRows(panel, rows, rows, gui.column.rowHeight, top);
    Show(panel);
}

}  // namespace

void CLeGui::ToggleSettings() {
    if (Panel(kSlotSettingsPanel)) {
        CloseSidePanels();
        return;
    }
    // Other side panels go first, since they would stand in the same place beside the column.
    CloseSidePanels();
    openPage = kLeGuiOnlyPropertyMenus;
    const float width = column.Scaled();
    const float x = -EditorHalfWidth() + width * 1.5f;
    // Both panels are made empty and must stand in their slots before the refresh:
    // BuildSettingsMenu returns at once without a settings panel and stops early without a
    // test-mode panel.
    SidePanel(*this, kSlotSettingsPanel, "Settings", x, width);
    SidePanel(*this, kSlotTestmodeSettings, "Testmode", x, width);
    if (owner)
        owner->RefreshLevelSettings();
}

void CLeGui::RefreshSettingsPanels() {
    if (!owner)
        return;
    if (Panel(kSlotSettingsPanel)) {
        const CLeTool* mixed = owner->tools[kEditorToolAll];
        uint32_t flags = 0;
        flags |= owner->levelName[0] ? kSettingsNamed : 0;
        // Idle means that the mixed tool is in its normal mode. If there is no such tool, nothing
        // can be under way and the level counts as idle too.
        flags |= !mixed || mixed->subMode == kToolSubModeNormal ? kSettingsIdle : 0;
        flags |= owner->saved ? kSettingsSaved : 0;
        flags |= g_Game && g_Game->testPlayOption ? kSettingsInvincible : 0;
        BuildSettingsMenu(owner->levelHeader, flags, owner->scriptNameBuffer, owner->countBuffer,
                          owner->distanceBuffer);
    }
    // The team panels come after the settings menu because BuildTeamSettings takes its height from
    // the "Players and Teams" row, which the rebuild above has just replaced.
    if (Panel(kSlotTeamPanel))
        BuildTeamSettings();
}

// The menu is rebuilt from the header each time, so rows come and go with the values: game mode 1
// adds the style row, and the score win condition adds the minimum score input. Keep no item
// pointer of this panel across a call.
void CLeGui::BuildSettingsMenu(const LevelHeader& h, uint32_t flags, char* scriptName, char* count, char* distance) {
    CMenuPanel* panel = Panel(kSlotSettingsPanel);
    if (!panel)
        return;
    panel->DeleteItems();
    const bool multi = h.maxPlayers > 1;
    const bool single = !multi;
    char text[kItemTextLength];
    // button takes its label from the shared text array, so each call must directly follow the say
    // that fills it. Swapping the two would give a row the label of the row before it.
    auto button = [&](int32_t id, int32_t p1 = 0, uint32_t disabled = 0) {
        return AddEditorItem(panel, {text, kItemButton, id, p1, 0, 0, 0, 0, disabled, 0});
    };
    auto say = [&](const char* format, auto... args) { std::snprintf(text, sizeof text, format, args...); };

    AddEditorItem(panel, {"Check Level", kItemSubPage, kElemCheckLevel, 0, 0, 0, 0, kLePageCheckResults, 0, 0});
    say("%s", multi ? "Level Type: Multiplayer" : "Level Type: Singleplayer");
    button(kElemLevelTypeList);
    if (multi) {
        say("%s", "Players and Teams");
        button(kElemTeamSettings);
    }
    if (single) {
        say("Game Mode: %s", GetGameModeName(h.gameMode).c_str());
        button(kElemGameModeList);
        if (h.gameMode == 1) {
            say("%sStyle: %s", kIndent, GetTimeStyleName(h.timeStyle).c_str());
            button(kElemTimeStyleList);
        }
        say("Win Condition: %s", GetWinConditionName(h.winCondition).c_str());
        button(kElemWinConditionList);
        if (h.winCondition == kWinConditionScoreReached) {
            say("%sMinimum Score: ", kIndent);
            AddInput(panel, text, kElemMinimumScore, count, kCountInputSize, kInputDigits);
        }
        say("Upload Score: %s", GetUploadScoreName(h.uploadScore).c_str());
        // In game mode 2 the upload row stays visible with its present value but cannot be
        // pressed.
        button(kElemUploadScoreList, 0, h.gameMode == 2 ? 1 : 0);
    }
    say("Spawn Player%s at Start: %s", multi ? "s" : "", YesNo(h.spawnPlayersAtStart));
    button(kElemSpawnPlayersAtStart);
    say("Default Player Level: %d", int(h.defaultPlayerLevel));
    button(kElemPlayerLevelList);
    say("Player Death Handling: %s", GetDeathHandlingName(h.deathHandling).c_str());
    button(kElemDeathHandlingList);
    if (single) {
        say("%s", h.levelEndScreen ? "Level End Screen: Enabled" : "Level End Screen: Disabled");
        button(kElemLevelEndScreen);
        say("Requires Playthrough: %s", YesNo(h.requiresPlaythrough));
        button(kElemRequiresPlaythrough);
    }
    say("Background: %s", GetBackgroundName(h.background).c_str());
    button(kElemBackgroundList);
    AddInput(panel, "Spawn Proximity: ", kElemSpawnProximity, distance, kDistanceInputSize, kInputDigits);
    say("Autostart Music: %s", YesNo(h.autostartMusic));
    // The parameter is the value to set, not the value shown: with music on the row sends 0, with
    // music off it sends 1. These are the two values IsSettingValueListed accepts for the command.
    button(kElemAutostartMusic, h.autostartMusic ? 0 : 1);
    AddInput(panel, "Startup Script: ", kElemStartupScript, scriptName, kScriptInputSize, kInputFileName);
    say("%sOpen Folder in Explorer", kIndent);
    button(kElemOpenFolder);

    // The count is its own limit here, so the whole menu is shown however many optional rows it
    // has; the test-mode panel below moves down to make room.
    const int32_t rows = panel->items->GetCount();
    FitRows(panel, rows, rows, column.rowHeight, 500.0f);
    Show(panel);

    // The test-mode panel under it.
    CMenuPanel* testmode = Panel(kSlotTestmodeSettings);
    if (!testmode)
        return;
    testmode->DeleteItems();
    // Starting a test needs a named, saved level and an idle tool, while configuring outputs does
    // without the save. A named level with unsaved changes can thus have its outputs set but
    // cannot be started.
    const bool named = flags & kSettingsNamed, idle = flags & kSettingsIdle, savedNow = flags & kSettingsSaved;
    AddEditorItem(testmode, {"Start Testmode", kItemButton, kElemStartTestMode, 0, 0, 0, 0, 0,
                             named && idle && savedNow ? 0u : 1u, 0});
    AddEditorItem(testmode,
                  {"Configure Outputs", kItemButton, kElemConfigureOutputs, 0, 0, 0, 0, 0, named && idle ? 0u : 1u, 0});
    say("Invincibility: %s", flags & kSettingsInvincible ? "On" : "Off");
    AddEditorItem(testmode, {text, kItemButton, kElemInvincibility, 0, 0, 0, 0, 0, 0, 0});
    // This needs the settings panel already fitted, because its lower edge moves with the number
    // of rows.
    FitRows(testmode, testmode->items->GetCount(), kSideRows, column.rowHeight, Bottom(panel) - kPanelGap);
    Show(testmode);
    // An open value list keeps its marks in step with the values.
    if (openValueList && Panel(kSlotValueList) && FindValueList(openValueList)) {
        // ToggleValueList takes a call for the list that is open as a wish to close it. Clearing
        // openValueList and closing the panel first makes the call build the list anew. This also
        // has to follow the layout of the settings rows, since the list lines up with its opener.
        const int32_t list = openValueList;
        openValueList = 0;
        ClosePropertyMenu(kSlotValueList);
        ToggleValueList(list);
    }
}

void CLeGui::ToggleValueList(int32_t opener) {
    const ValueList* list = FindValueList(opener);
    if (!list || !owner)
        return;
    // The slot is shared with the player count list, so the panel alone does not say which list is
    // open; openValueList does. A press on another opener goes on and replaces the list.
    if (Panel(kSlotValueList) && openValueList == opener) {
        ClosePropertyMenu(kSlotValueList);
        openValueList = 0;
        return;
    }
    // Every side panel but the settings goes.
    for (const PropertyMenuEntry& entry : kPropertyMenuTable)
        if (entry.slot != kSlotSettingsPanel && entry.slot != kSlotTestmodeSettings)
            ClosePropertyMenu(entry.slot);
    // The list hangs on the settings panel, from which it takes its x and its height, so without
    // that panel nothing is built.
    const CMenuPanel* settings = Panel(kSlotSettingsPanel);
    if (!settings)
        return;
    openPage = kLeGuiOnlyPropertyMenus;
    const LevelHeader& h = owner->levelHeader;
    const bool multi = h.maxPlayers > 1;
    int32_t current = 0;
    switch (opener) {
        // The level type has no field of its own here; it follows from the player count. One
        // player gives 0, four players give 1.
        case kElemLevelTypeList: current = multi ? 1 : 0; break;
        case kElemGameModeList: current = h.gameMode; break;
        case kElemTimeStyleList: current = h.timeStyle; break;
        case kElemWinConditionList: current = h.winCondition; break;
        case kElemUploadScoreList: current = h.uploadScore; break;
        case kElemPlayerLevelList: current = h.defaultPlayerLevel; break;
        case kElemDeathHandlingList: current = h.deathHandling; break;
        // The background has no case of its own here or in the label switch below. A new table
        // entry needs a case in both, or it would show background names and mark the background's
        // value.
        default: current = h.background; break;
    }
    const float width = column.Scaled();
    // Half a width past the settings panel's right edge is the list's centre, so the two panels
    // touch.
    CMenuPanel* panel = SidePanel(*this, kSlotValueList, "", Right(settings) + width * 0.5f, width);
    for (int32_t i = 0; i < list->count; ++i) {
        const int32_t value = list->values[i];
        std::string label;
        uint32_t disabled = 0;
        switch (opener) {
            case kElemLevelTypeList:
                label = value ? "Multiplayer" : "Singleplayer";
                // Disables the type the level already has. In multiplayer, value 1 gives true ==
                // true and is disabled, while value 0 gives false == true and can be pressed; in
                // singleplayer it is the other way round.
                disabled = (value == 1) == multi ? 1 : 0;
                break;
            case kElemGameModeList: label = GetGameModeName(value); break;
            case kElemTimeStyleList: label = GetTimeStyleName(value); break;
            case kElemWinConditionList:
                // The continue belongs to the loop over the values, so an unavailable condition
                // gets no row at all. That is why the panel is fitted to its item count further
                // down and not to list->count.
                if (!IsWinConditionAvailable(value, h))
                    continue;
                label = GetWinConditionName(value);
                break;
            case kElemUploadScoreList: label = GetUploadScoreName(value); break;
            case kElemPlayerLevelList: label = GetPlayerLevelLabel(value); break;
            case kElemDeathHandlingList:
                if (multi && value != kDeathHandlingRespawn && value != kDeathHandlingNone)
                    continue;
                label = GetDeathHandlingName(value);
                break;
            default: label = GetBackgroundName(value); break;
        }
        CMenuItem* row = AddEditorItem(panel, {label.c_str(), kItemButton, list->rowId, value, 0, 0, 0, 0, disabled, 0});
        row->desc.selected = value == current ? 1 : 0;
    }
    // Lines the first row up with the opener, as PlaceBesideItem does for the column. If the
    // settings no longer have that row, the list starts at the top of the settings panel.
    const CMenuItem* openerItem = FindItem(settings, opener);
    const float top = openerItem ? openerItem->layoutPosition.y + column.rowHeight * 0.5f + kEditorPanelMargin * 0.5f
                                 : Top(settings);
    FitRows(panel, panel->items->GetCount(), kSideRows, column.rowHeight, top);
    Show(panel);
    // Remembered so that the next press on this opener closes the list, and so that
    // BuildSettingsMenu knows which list to rebuild.
    openValueList = opener;
}

void CLeGui::BuildTeamSettings() {
    if (!owner)
        return;
    const CMenuPanel* settings = Panel(kSlotSettingsPanel);
    const float width = column.Scaled();
    // Without the settings panel the fallback gives the same spot: past the column and one panel
    // width, the centre lies 2.5 widths from the left edge.
    const float x = settings ? Right(settings) + width * 0.5f : -EditorHalfWidth() + width * 2.5f;
    const LevelHeader& h = owner->levelHeader;
    openPage = kLeGuiOnlyPropertyMenus;
    CMenuPanel* generic = SidePanel(*this, kSlotTeamPanel, "Generic Team Settings", x, width);
    char text[kItemTextLength];
    std::snprintf(text, sizeof text, "Max Players: %d", int(h.maxPlayers));
    AddEditorItem(generic, {text, kItemButton, kElemPlayerCountList, 0, 0, 0, 0, 0, 0, 0});
    if (h.maxPlayers > 1)
        for (int32_t mode : {1, 4, 8, 16}) {
            // A mode that asks for more teams than there are players gets no row; a mode of four
            // teams, for instance, would be left out with three players.
            if (GetTeamCountOr(mode, h.maxPlayers) > h.maxPlayers)
                continue;
            // The modes are single bits of teamModes. With teamModes at 5, the row for 4 reads
            // "Yes" and the row for 8 reads "No".
            std::snprintf(text, sizeof text, "Allow %s: %s", GetTeamModeName(mode).c_str(), YesNo(h.teamModes & mode));
            AddEditorItem(generic, {text, kItemButton, kElemTeamMode, mode, 0, 0, 0, 0, 0, 0});
        }
    const CMenuItem* opener = FindItem(settings, kElemTeamSettings);
    const float top = opener ? opener->layoutPosition.y + column.rowHeight * 0.5f + kEditorPanelMargin * 0.5f : 500.0f;
    // The generic panel has to be fitted before the custom one is placed, since that one hangs
    // from its lower edge.
    FitRows(generic, generic->items->GetCount(), kSideRows, column.rowHeight, top);
    Show(generic);

    CMenuPanel* custom = SidePanel(*this, kSlotCustomTeamPanel, "Custom Team Settings", x, width);
    const int32_t used = CountTeamLayouts(h);
    // The loop runs one past the layouts in use, so a "No" row is offered for adding the next.
    // With two in use the rows are 1 Yes, 2 Yes and 3 No, each "Yes" followed by its input. When
    // all layouts are used, the second test ends the loop and there is no extra row.
    for (int32_t i = 0; i <= used && i < int32_t(kTeamLayoutCount); ++i) {
        std::snprintf(text, sizeof text, "Allow Custom %d: %s", int(i + 1), i < used ? "Yes" : "No");
        AddEditorItem(custom, {text, kItemButton, kElemTeamLayout, i, 0, 0, 0, 0, 0, 0});
        if (i < used) {
            std::snprintf(text, sizeof text, "%sSetting: ", kIndent);
            // The input shares its action code with the "Allow" rows of the generic panel. The
            // parameter kTeamLayoutInput tells it apart from a mode, and the next word carries the
            // index of the layout.
            AddInput(custom, text, kElemTeamMode, owner->layoutBuffers[i], kTeamLayoutSize, kInputAny,
                     int32_t(kTeamLayoutInput), i);
        }
    }
    FitRows(custom, custom->items->GetCount(), kSideRows, column.rowHeight, Bottom(generic) - kPanelGap);
    Show(custom);
}

void CLeGui::BuildPlayerCountList() {
    if (!owner)
        return;
    // The list lives in the slot of the value lists, hence the check of openValueList: a value
    // list of another setting in that slot is replaced, not taken for this one.
    if (Panel(kSlotValueList) && openValueList == kElemPlayerCountList) {
        ClosePropertyMenu(kSlotValueList);
        openValueList = 0;
        return;
    }
    // Just the shared slot is closed, unlike in ToggleValueList, so the team panels that lead here
    // stay open.
    ClosePropertyMenu(kSlotValueList);
    const CMenuPanel* generic = Panel(kSlotTeamPanel);
    const float width = column.Scaled();
    const float x = generic ? Right(generic) + width * 0.5f : -EditorHalfWidth() + width * 3.5f;
    openPage = kLeGuiOnlyPropertyMenus;
    CMenuPanel* panel = SidePanel(*this, kSlotValueList, "", x, width);
    char text[32];
    // The list starts at 2, since one player is what makes a level singleplayer, a choice made in
    // the level type list.
    for (int32_t n = 2; n <= 8; ++n) {
        std::snprintf(text, sizeof text, "%d Players", int(n));
        CMenuItem* row = AddEditorItem(panel, {text, kItemButton, kElemPlayerCount, n, 0, 0, 0, 0, 0, 0});
        row->desc.selected = n == owner->levelHeader.maxPlayers ? 1 : 0;
    }
    FitRows(panel, panel->items->GetCount(), kSideRows, column.rowHeight, generic ? Top(generic) : 500.0f);
    Show(panel);
    openValueList = kElemPlayerCountList;
}

// selected is the number of chosen elements; with none, the setting and force rows are left out
// and the reset covers all. A negative force means there is no single answer to show.
void CLeGui::BuildOutputConfigMenu(int32_t selected, uint32_t settingEnabled, int32_t force, uint32_t forceEnabled,
                                   int32_t setting, uint32_t resetEnabled, uint32_t startEnabled) {
    CMenuPanel* panel = Panel(kSlotTestmodePanel);
    // While a preset is open the panel is left as it is, old rows included.
    if (!panel || (owner && owner->HasOpenPreset()))
        return;
    panel->DeleteItems();
    if (selected == 0)
        std::snprintf(panel->desc.header, sizeof panel->desc.header, "%s",
                      "Testmode - Select elements that have an output.");
    else
        std::snprintf(panel->desc.header, sizeof panel->desc.header,
                      "Testmode - Configure behaviour of the selected element%s.", selected > 1 ? "s" : "");
    char text[kItemTextLength];
    AddEditorItem(panel, {"Back", kItemButton, kElemTestSettingsBack, 0, 0, 0, 0, 0, 0, 0});
    std::snprintf(text, sizeof text, "Reset %s", selected > 0 ? "Selection" : "All");
    AddEditorItem(panel, {text, kItemButton, kElemResetTestOutputs, 0, 0, 0, 0, 0, resetEnabled ? 0u : 1u, 0});
    if (selected > 0) {
        // The choice page for outputs offers the values 0 to 2. A setting of 3 lies outside them,
        // so the row shows no name.
        std::snprintf(text, sizeof text, "Setting: %s", setting == 3 ? "" : GetOutputSettingName(setting).c_str());
        AddEditorItem(panel, {text, kItemSubPage, kElemOutputChoice, 0, setting, 0, 0, kLePageChoice,
                              settingEnabled ? 0u : 1u, 0});
        if (force < 0)
            std::snprintf(text, sizeof text, "%s", "Force Output at Start:");
        else
            std::snprintf(text, sizeof text, "Force Output at Start: %s", YesNo(force));
        // The row sends the state to switch to: 1 - force turns 1 into 0 and 0 into 1. A negative
        // force sends 1, so the first press settles on "Yes".
        AddEditorItem(panel, {text, kItemButton, kElemForceAtStart, force < 0 ? 1 : 1 - force, 0, 0, 0, 0,
                              forceEnabled ? 0u : 1u, 0});
    }
    AddEditorItem(panel, {"Start Testmode", kItemButton, kElemStartTestMode, 0, 0, 0, 0, 0, startEnabled ? 0u : 1u, 0});
    // One column for each item lays the buttons side by side: three with nothing selected, five
    // otherwise.
    panel->desc.columns = uint32_t(panel->items->GetCount());
    Show(panel);
}

// --- The choice page ----------------------------------------------------

void CLeGui::BuildChoicePage(int32_t opener, int32_t param1, int32_t current) {
    // All choices share this one page, so both panels are emptied and refilled at each opening.
    // The marked row is the one whose value equals current; param1 is attached to each row beside
    // its value.
    CMenuPage* page = pages[kLePageChoice];
    CMenuPanel* list = PagePanel(page, 0);
    CMenuPanel* back = PagePanel(page, 1);
    if (!list || !back)
        return;
    list->DeleteItems();
    back->DeleteItems();
    struct Choice {
        int32_t opener;
        const char* title;
        int32_t count;
        uint32_t kind;
        int32_t id;
        // A null function means team names, which come from GetTeamLabel because that needs a
        // second argument.
        std::string (*label)(int32_t);
    };
    static const Choice kChoices[] = {
        {kElemAutoSort, "Spawn Order Auto Sorts", 6, kItemOption, kElemSortSpawns, GetSpawnOrderName},
        {kElemAreaTypeChoice, "Area Types", 2, kItemCloseButton, kElemAreaType, GetAreaTypeName},
        {kElemAreaTeamChoice, "Team", 9, kItemCloseButton, kElemAreaTeam, nullptr},
        {kElemSpawnTeamChoice, "Team", 9, kItemCloseButton, kElemSpawnTeam, nullptr},
        {kElemTrackerModeChoice, "Spawn Tracker Settings", 3, kItemOption, kElemTrackerMode, GetSpawnTrackerModeName},
        {kElemFlankChoice, "Flank Settings", 3, kItemCloseButton, kElemFlank, GetFlankName},
        {kElemOutputChoice, "Output Settings", 3, kItemCloseButton, kElemTestOutput, GetOutputSettingName},
    };
    // This is a row index, not a value, and -1 stands for no marked row; OpenListPage then starts
    // at the top.
    int32_t marked = -1;
    auto add = [&](const std::string& text, uint32_t kind, int32_t id, int32_t value) {
        CMenuItem* row = AddEditorItem(list, {text.c_str(), kind, id, value, param1, 0, 0, 0, 0, 1});
        if (value == current) {
            row->desc.selected = 1;
            marked = list->items->GetCount() - 1;
        }
    };
    if (opener == kElemPresetChoice) {
        // The preset rows are made elsewhere and not through add, so the marked row has to be
        // looked up afterwards from the selected flags.
        ListPresetChoices(list, param1, current);
        marked = -1;
        for (int32_t i = 0; i < list->items->GetCount(); ++i)
            if (list->items->Get<CMenuItem>(i)->desc.selected)
                marked = i;
    } else {
        const Choice* choice = nullptr;
        for (const Choice& c : kChoices)
            if (c.opener == opener)
                choice = &c;
        // An unknown opener ends here: the panels are already empty, but the page is not opened.
        if (!choice)
            return;
        std::snprintf(list->desc.header, sizeof list->desc.header, "%s", choice->title);
        // Values count up from 0 without gaps, so count is enough to describe a choice. A setting
        // with gaps in its values would not fit this table.
        for (int32_t value = 0; value < choice->count; ++value)
            add(choice->label ? choice->label(value) : GetTeamLabel(value, 1), choice->kind, choice->id, value);
    }
    AddEditorItem(back, {"Back", kItemCloseButton, kElemChoiceBack, 0, 0, 0, 0, 0, 0, 1});
    OpenListPage(kLePageChoice, list, back, marked);
}

// The list must already hold its rows with their marks, and the back panel its size. Only the
// layout, the scroll position and the opening are done here.
void CLeGui::OpenListPage(int32_t pageId, CMenuPanel* list, CMenuPanel* back, int32_t marked) {
    const int32_t rows = list->items->GetCount();
    const int32_t visible = rows < 1 ? 1 : rows > kChoiceRows ? kChoiceRows : rows;
    list->desc.visibleRows = uint32_t(visible);
    list->desc.size.y = float(visible) * column.rowHeight + kEditorPanelMargin;
    // List and back button are centred on the screen as one block. With heights of 300 and 40 and
    // a gap of 17.5, the list stands at 28.75 and the button at -158.75, so the block reaches from
    // 178.75 to -178.75 with the gap in between.
    list->desc.position = Vec3{0.0f, back->desc.size.y * 0.5f + kPanelGap * 0.5f, 0.0f};
    back->desc.position = Vec3{0.0f, -list->desc.size.y * 0.5f - kPanelGap * 0.5f, 0.0f};
    list->Update();
    back->Update();
    // The current value stands in the middle of the rows shown.
    int32_t scroll = marked < 0 ? 0 : marked - visible / 2;
    scroll = scroll > rows - visible ? rows - visible : scroll;
    list->scrollIndex = scroll < 0 ? 0 : scroll;
    // The scroll index was set after Update, so the bar, the visible rows and their places are
    // each brought into line with it here.
    list->UpdateScrollBar();
    list->UpdateVisibleRows();
    list->LayoutRows();
    menu->OpenPageFrom(uint32_t(pageId), nullptr);
    openPage = pageId;
}

// --- Grid ---------------------------------------------------------------

void CLeGui::ToggleGridPanel() {
    CMenuPanel* panel = ToggleColumnPanel(*this, kSlotGridMenu);
    if (!panel)
        return;
    // The rows are made without text; UpdateGridLabels fills them from the editor's state, so the
    // wording is kept in one place for opening and for later changes.
    AddEditorItem(panel, {"", kItemButton, kElemToggleGrid, 0, 0, 0, kSettingsKeyG, 0, 0, 0});
    AddEditorItem(panel, {"", kItemButton, kElemToggleSnapping, 0, 0, 0, kSettingsKeyN, 0, 0, 0});
    AddEditorItem(panel, {"", kItemButton, kElemGridSizeList, 0, 0, 0, kSettingsKeyE, 0, 0, 0});
    PlaceBesideItem(*this, panel, kSlotGrid);
    UpdateGridLabels();
}

void CLeGui::ToggleGridSizeList() {
    if (Panel(kSlotGridSizeList)) {
        ClosePropertyMenu(kSlotGridSizeList);
        return;
    }
    // The grid panel is spared because this list stands beside it and is opened from it.
    for (const PropertyMenuEntry& entry : kPropertyMenuTable)
        if (entry.slot != kSlotGridMenu)
            ClosePropertyMenu(entry.slot);
    const CMenuPanel* grid = Panel(kSlotGridMenu);
    const float width = column.Scaled();
    const float x = grid ? Right(grid) + width * 0.5f : -EditorHalfWidth() + width * 2.5f;
    openPage = kLeGuiOnlyPropertyMenus;
    CMenuPanel* panel = SidePanel(*this, kSlotGridSizeList, "", x, width);
    // The key codes run on from kSettingsKey1: step 0 gets code 2, step 1 code 3 and so on, so the
    // order of the steps must match the order of the keys.
    for (int32_t i = 0; i < kGridStepCount; ++i)
        AddEditorItem(panel, {GetGridSizeName(i).c_str(), kItemButton, kElemGridStep, i, 0, 0,
                              kSettingsKey1 + uint32_t(i), 0, 0, 0});
    FitRows(panel, kGridStepCount, kGridStepCount, column.rowHeight, grid ? Top(grid) : 500.0f);
    Show(panel);
    UpdateGridLabels();
}

// Can be called at any time after a change of the grid: panels that are not open are skipped, and
// the open ones are brought up to date.
void CLeGui::UpdateGridLabels() {
    if (!owner)
        return;
    if (CMenuPanel* panel = Panel(kSlotGridMenu)) {
        if (CMenuItem* item = FindItem(panel, kElemToggleGrid))
            SetEditorItemText(item, owner->gridVisible ? "Hide Grid" : "Show Grid");
        if (CMenuItem* item = FindItem(panel, kElemToggleSnapping))
            SetEditorItemText(item, owner->snapToGrid ? "Disable Snapping" : "Enable Snapping");
        if (CMenuItem* item = FindItem(panel, kElemGridSizeList)) {
            char text[64];
            std::snprintf(text, sizeof text, "Grid Size: %s", GetGridSizeName(int32_t(owner->gridStepIndex)).c_str());
            SetEditorItemText(item, text);
        }
    }
    RefreshGridSizeButtons();
}

void CLeGui::RefreshGridSizeButtons() {
    if (!owner)
        return;
    if (CMenuPanel* sizes = Panel(kSlotGridSizeList))
        for (int32_t i = 0; i < kGridStepCount; ++i) {
            CMenuItem* item = FindItem(sizes, kElemGridStep, i);
            SetMarked(item, uint32_t(i) == owner->gridStepIndex ? 1 : 0);
            // The heights are negative, so "at or above" means nearer to zero. At -2000 the limits
            // of -700 and -1400 are not met and steps 0 and 1 are disabled, while the steps with
            // -2500 stay usable. The step in use keeps its mark even when it is disabled.
            SetDisabled(item, owner->cameraHeight >= kGridSizeLimits[i] ? 0 : 1);
        }
}

// --- Category selector and spawner filter -------------------------------

void CLeGui::ToggleCategorySelector() {
    CMenuPanel* panel = ToggleColumnPanel(*this, kSlotCategoryMenu);
    if (!panel)
        return;
    // "All" and "Other" send the same category and differ in the second value, 1 or 0, which
    // RefreshCategorySelector compares with filterParameter. For "Enemies" and "Walls" that value
    // plays no part in the ticks.
    AddEditorItem(panel, {"All", kItemButton, kElemCategory, kCategoryFilterAll, 1, 0, kSettingsKeyS, 0, 0, 0});
    AddEditorItem(panel, {"Enemies", kItemButton, kElemCategory, kEditorToolEntity, 1, 0, kSettingsKeyE, 0, 0, 0});
    AddEditorItem(panel, {"Walls", kItemButton, kElemCategory, kEditorToolHull, 0, 0, kSettingsKeyW, 0, 0, 0});
    AddEditorItem(panel, {"Other", kItemButton, kElemCategory, kCategoryFilterAll, 0, 0, kSettingsKeyR, 0, 0, 0});
    PlaceBesideItem(*this, panel, kSlotSelection);
    RefreshCategorySelector();
}

void CLeGui::RefreshCategorySelector() {
    CMenuItem* selection = Item(kSlotSelection);
    if (!selection || !owner)
        return;
    // A category without a case leaves the button's text as it was.
    const char* text = nullptr;
    switch (owner->categoryFilter) {
    case kEditorToolEntity: text = "Select: Enemies"; break;
    case kEditorToolHull: text = "Select: Walls"; break;
    case kCategoryFilterAll: text = owner->filterParameter ? "Select: All" : "Select: Other"; break;
    default: break;
    }
    if (text)
        SetEditorItemText(selection, text);
    SetDisabled(selection, 0);
    // The open selector ticks the choice the editor holds.
    if (const CMenuPanel* panel = Panel(kSlotCategoryMenu))
        for (int32_t i = 0; i < panel->items->GetCount(); ++i) {
            CMenuItem* item = panel->items->Get<CMenuItem>(i);
            const int32_t kind = int32_t(item->desc.event.parameter);
            const uint32_t all = item->desc.event.words[0];
            // With the filter at kCategoryFilterAll and filterParameter at 0, the "Other" row
            // compares false with false and is ticked, while "All" compares true with false and is
            // not.
            const bool ticked = kind == owner->categoryFilter &&
                                (kind != kCategoryFilterAll || (all != 0) == (owner->filterParameter != 0));
            SetMarked(item, ticked ? 1 : 0);
        }
}

void CLeGui::ToggleSpawnerFilter(int32_t mode, uint32_t anyLinked, int32_t selectedSpawners) {
    CMenuPanel* panel = ToggleColumnPanel(*this, kSlotEnemyFilterMenu);
    if (!panel)
        return;
    const bool off = mode == 0;
    // At most one row shows the F key, the one it would stand for now: "Disable" while a filter is
    // on; otherwise the selected spawners if there are any, or else the enemies without a spawner
    // when that row can be used. With neither, no row shows it.
    const bool noSpawnerUsable = anyLinked != 0;
    AddEditorItem(
        panel, {"Enemies Using No Spawner", kItemButton, kElemSpawnerView, 1, 0, 0,
                noSpawnerUsable && selectedSpawners == 0 && off ? kSettingsKeyF : 0u, 0, noSpawnerUsable ? 0u : 1u, 0});
    AddEditorItem(panel, {selectedSpawners == 1 ? "Enemies Using Selected Spawner" : "Enemies Using Selected Spawners",
                          kItemButton, kElemSpawnerView, 2, 0, 0, selectedSpawners > 0 && off ? kSettingsKeyF : 0u, 0,
                          selectedSpawners > 0 ? 0u : 1u, 0});
    AddEditorItem(panel,
                  {"Disable", kItemButton, kElemSpawnerView, 0, 0, 0, off ? 0u : kSettingsKeyF, 0, off ? 1u : 0u, 0});
    PlaceBesideItem(*this, panel, kSlotEnemyFilter);
}

// --- Selection list and actions -----------------------------------------

void CLeGui::ToggleSelectionList() {
    if (Panel(kSlotSelectionList) || Panel(kSlotSelectionBack)) {
        // The page is closed before its panels are deleted, and the slots are cleared so that
        // Panel no longer hands out the deleted ones.
        ClosePage(kLePageSelection);
        for (int32_t slot : {kSlotSelectionBack, kSlotSelectionList}) {
            DeleteEditorPanel(Panel(slot));
            slots[slot] = nullptr;
        }
        // The tools are all marked for refresh, since objects may have been added to or removed
        // from them while the list was open.
        if (owner)
            for (CLeTool* tool : owner->tools)
                if (tool)
                    tool->refresh = 1;
        openPage = 0;
        return;
    }
    CLeTool* mixed = owner ? owner->tools[kEditorToolAll] : nullptr;
    // The list opens just when no page or dialog is in the way, something is selected and the
    // mixed tool is in its normal mode. Closing above has no such conditions.
    if (openPage != 0 || openDialog != 0 || !mixed || mixed->GetCount() == 0 || mixed->subMode != kToolSubModeNormal)
        return;
    ClosePropertyMenus(0);
    const float width = 2.0f * column.Scaled();
    CMenuPanel* back = AddEditorPanel(pages[kLePageSelection], "", 0.0f, 0.0f, width, column.rowHeight, 1, 1);
    AddEditorItem(back, {"Back", kItemButton, kElemSelectionList, 0, 0, 0, 0, 0, 0, 0});
    slots[kSlotSelectionBack] = back;
    CMenuPanel* list = AddEditorPanel(pages[kLePageSelection], "Selection", 0.0f, 0.0f, width, column.rowHeight, 1, 1);
    slots[kSlotSelectionList] = list;
    // Each tool lists its own objects under the heading of their category,
    // as the mixed tool forwards it; the rows remember whose they are.
    selectionRows.clear();
    for (int32_t category = 0; category < kLeGuiGroups; ++category)
        for (int32_t kind = 0; kind < kEditorToolAll; ++kind) {
            CLeTool* tool = owner->tools[kind];
            if (!tool)
                continue;
            // The tool appends its rows to the list, so those from this count on are its own and
            // get its number.
            const int32_t before = list->items->GetCount();
            tool->ListSelection(list, category);
            for (int32_t i = before; i < list->items->GetCount(); ++i) {
                const MenuEvent& event = list->items->Get<CMenuItem>(i)->desc.event;
                SelectionRow row;
                row.tool = kind;
                row.heading = event.actionCode == kElemSelectionHeading;
                // The entity tool names its object in the first word (a spawn's slot
                // with the spawn flag), the others name their kind first.
                row.id = kind == kEditorToolEntity ? int32_t(event.parameter) : int32_t(event.words[0]);
                // A heading carries no object, so its spawn flag stays 0 whatever the word holds.
                row.isSpawn = kind == kEditorToolEntity && !row.heading ? event.words[0] : 0;
                selectionRows.push_back(row);
            }
        }
    // A heading with nothing under it is no row of the list.
    for (int32_t i = int32_t(selectionRows.size()) - 1; i >= 0; --i) {
        const bool last = size_t(i + 1) == selectionRows.size();
        if (selectionRows[size_t(i)].heading && (last || selectionRows[size_t(i + 1)].heading)) {
            CMenuItem* empty = list->items->Get<CMenuItem>(i);
            list->items->RemoveAt(i);
            delete empty;
            selectionRows.erase(selectionRows.begin() + i);
        }
    }
    // Numbering has to wait until the empty headings are gone, as the index stored in words[2]
    // must match selectionRows. Headings are counted in the numbers too.
    for (int32_t i = 0; i < list->items->GetCount(); ++i) {
        CMenuItem* row = list->items->Get<CMenuItem>(i);
        // The joined text is built in a separate string first, because snprintf must not read from
        // the buffer it writes to. A text too long for the item is cut off.
        const std::string numbered = std::to_string(i + 1) + ": " + row->desc.text;
        std::snprintf(row->desc.text, sizeof row->desc.text, "%s", numbered.c_str());
        row->desc.event.words[2] = uint32_t(i);
        // Every listed object is selected when the list opens.
        row->desc.selected = selectionRows[size_t(i)].heading ? 0 : 1;
    }
    // At most 13 rows show at once. The back panel is placed next, from the lower edge this gives.
    FitRows(list, list->items->GetCount(), kListRows, column.rowHeight, 500.0f - column.rowHeight);
    back->desc.position.y = Bottom(list) - back->desc.size.y * 0.5f - kPanelGap;
    list->Update();
    back->Update();
    menu->OpenPageFrom(kLePageSelection, nullptr);
    openPage = kLePageSelection;
}

// Turns a press into a wanted state for each row, then hands just the differences to the tools. If
// the list and selectionRows differ in length, the press is ignored, because a row could then name
// the wrong object.
void CLeGui::PressSelectionRow(int32_t index, uint32_t controlUp) {
    CMenuPanel* list = Panel(kSlotSelectionList);
    if (!list || !owner || index < 0 || index >= list->items->GetCount() ||
        size_t(list->items->GetCount()) != selectionRows.size())
        return;
    // This reference points into selectionRows and is used again after the tools are called, so
    // the vector must not change during the press.
    const SelectionRow& pressed = selectionRows[size_t(index)];
    // The heading's rows: from it to the next heading.
    int32_t first = index, end = index + 1;
    if (pressed.heading) {
        // first to end is a half-open range. Pressing heading 0 in heading, object, object,
        // heading gives first 1 and end 3; an object's own range is just itself.
        first = index + 1;
        while (end < int32_t(selectionRows.size()) && !selectionRows[size_t(end)].heading)
            ++end;
    }
    // The wanted states are worked out in full before any tool is called, so each decision rests
    // on the selection as it was at the press.
    std::vector<uint32_t> want(selectionRows.size(), 0);
    bool allSet = true;
    // Looks at the pressed rows alone. If one of a heading's two objects is set, a press with Ctrl
    // sets both; a second press then finds both set and clears them.
    for (int32_t i = first; i < end; ++i)
        allSet = allSet && list->items->Get<CMenuItem>(i)->desc.selected;
    for (size_t i = 0; i < selectionRows.size(); ++i) {
        const uint32_t now = list->items->Get<CMenuItem>(int32_t(i))->desc.selected;
        const bool inside = int32_t(i) >= first && int32_t(i) < end;
        // Without Ctrl the pressed rows become the whole selection; with it
        // they flip (a heading's rows all go when all are set, else all come).
        if (controlUp)
            want[i] = inside ? 1 : 0;
        else
            want[i] = inside ? (pressed.heading ? (allSet ? 0 : 1) : (now ? 0 : 1)) : now;
    }
    for (size_t i = 0; i < selectionRows.size(); ++i) {
        const SelectionRow& row = selectionRows[i];
        CMenuItem* item = list->items->Get<CMenuItem>(int32_t(i));
        // Headings have no object to add or remove, and rows already as wanted are left alone, so
        // a tool gets no object twice.
        if (row.heading || item->desc.selected == want[i])
            continue;
        CLeTool* tool = owner->tools[row.tool];
        if (!tool)
            continue;
        if (want[i])
            tool->AddObject(row.id, row.isSpawn, 1);
        else
            tool->RemoveObject(row.id, row.isSpawn, 1);
        SetMarked(item, want[i]);
    }
    // One object chosen alone is brought into view.
    if (controlUp && !pressed.heading)
        owner->FocusObject(pressed.tool, pressed.id, pressed.isSpawn);
}

void CLeGui::BuildSelectionActions(uint32_t snapMode) {
    CMenuPanel* panel = Panel(kSlotTopPanel + 3);
    if (!panel)
        return;
    // The new buttons start enabled, so earlier disabled states are lost and have to be set again
    // through ApplyButtonStates or SetSnapState.
    panel->DeleteItems();
    const CLeTool* mixed = owner ? owner->tools[kEditorToolAll] : nullptr;
    CMenuItem* transform =
        AddEditorItem(panel, {"Transform", kItemButton, kElemTransform, 0, 0, 0, kSettingsKeyT, 0, 0, 0});
    transform->desc.selected = mixed && mixed->subMode == kToolSubModeTransform ? 1 : 0;
    // The panel holds either the snap button or delete and duplicate. SetSnapState and
    // ApplyButtonStates look for all of them regardless and pass over the missing ones, since a
    // null item is ignored.
    if (snapMode) {
        AddEditorItem(panel, {"Snap to Grid", kItemButton, kElemSnapToGrid, 0, 0, 0, kSettingsKeyA, 0, 0, 0});
    } else {
        AddEditorItem(panel, {"Delete", kItemButton, kElemDelete, 0, 0, 0, kSettingsKeyDelete, 0, 0, 0});
        AddEditorItem(panel, {"Duplicate", kItemButton, kElemDuplicate, 0, 0, 0, kSettingsKeyD, 0, 0, 0});
    }
    Show(panel);
}

void CLeGui::SetEnemyFilter(uint32_t on, uint32_t available) {
    // Both values are kept, but the button is marked just when the filter is on and available at
    // once.
    enemyFilter = on;
    enemyFilterAvailable = available;
    SetMarked(Item(kSlotEnemyFilter), on && available ? 1 : 0);
}

void CLeGui::SetSnapState(uint32_t offGrid) {
    SetDisabled(FindItem(Panel(kSlotTopPanel + 3), kElemSnapToGrid), offGrid ? 0 : 1);
}

void CLeGui::ApplyButtonStates(const uint32_t* enabled) {
    if (!enabled)
        return;
    const CMenuPanel* actions = Panel(kSlotTopPanel + 3);
    SetDisabled(FindItem(actions, kElemTransform), enabled[kButtonTransform] ? 0 : 1);
    SetDisabled(FindItem(actions, kElemDelete), enabled[kButtonDelete] ? 0 : 1);
    SetDisabled(FindItem(actions, kElemDuplicate), enabled[kButtonDuplicate] ? 0 : 1);
    // The order matters: entry i reads enabled[kButtonFile + i], so kSlotGrid, at index 3, takes
    // the state of kButtonFile + 3. The slots must follow the order of the button constants, and
    // the caller's array must reach to the last of the nine.
    constexpr int32_t kBarSlots[] = {kSlotFile, kSlotLevel, kSlotPresets, kSlotGrid, kSlotEnemyFilter,
                                     kSlotSelection, kSlotView, kSlotUndo, kSlotRedo};
    for (int32_t i = 0; i < int32_t(sizeof kBarSlots / sizeof kBarSlots[0]); ++i)
        SetDisabled(Item(kBarSlots[i]), enabled[kButtonFile + i] ? 0 : 1);
    const CLeTool* mixed = owner ? owner->tools[kEditorToolAll] : nullptr;
    SetMarked(FindItem(actions, kElemTransform), mixed && mixed->subMode == kToolSubModeTransform ? 1 : 0);
}

uint32_t CLeGui::IsBarButtonUsable(int32_t button) const {
    // A dialog blocks the bar buttons whatever page lies beneath it.
    if (openDialog != 0)
        return 0;
    if (const CMenuPage* top = menu->GetTopPage()) {
        // On these three pages the answer is yes for any button, without a look at the bar's own
        // items.
        const uint32_t id = top->desc.id;
        if (id == kLePagePresetEditor || id == kLePageShowPreset || id == kLePageParameterMenu)
            return 1;
    }
    // Elsewhere just undo and redo can be usable, and then as their bar items are enabled; other
    // buttons have no slot here and give 0.
    const int32_t slot = button == kButtonUndo ? kSlotUndo : button == kButtonRedo ? kSlotRedo : -1;
    const CMenuItem* item = slot >= 0 ? Item(slot) : nullptr;
    return item && !item->desc.disabled ? 1 : 0;
}

// --- Check report and messages ------------------------------------------

void CLeGui::ShowCheckResults() {
    CMenuPanel* report = PagePanel(pages[kLePageCheckResults], 0);
    if (!report || !owner)
        return;
    report->DeleteItems();
    // Without the reset, a short report could open scrolled to where a longer one was left.
    report->scrollIndex = 0;
    // The order is fixed: the check gathers the results, the report turns them into rows, and then
    // they are cleared. The rows have to stand on their own afterwards.
    owner->CheckLevel(0);
    const int32_t count = owner->ShowCheckReport(report);
    owner->ClearCheckResults();
    const int32_t rows = report->items->GetCount();
    report->desc.visibleRows = uint32_t(rows < 1 ? 1 : rows > int32_t(kCheckReportRows) ? kCheckReportRows : rows);
    report->desc.size.y = float(report->desc.visibleRows) * column.rowHeight + kEditorPanelMargin;
    // Result lines are long: the panel takes most of the screen for them.
    report->desc.size.x = count > 0 ? 2.0f * EditorHalfWidth() - 2.0f * column.Scaled() : 700.0f;
    if (CMenuPanel* back = PagePanel(pages[kLePageCheckResults], 1))
        back->desc.position.y = Bottom(report) - back->desc.size.y * 0.5f - kPanelGap;
    Show(report);
    // The "Check Level" item is itself a sub-page item for this page, so the page may already be
    // open or on its way; opening it again is skipped then.
    if (pages[kLePageCheckResults]->openDepth == 0 && !pages[kLePageCheckResults]->transition)
        menu->OpenPageFrom(kLePageCheckResults, nullptr);
    // While this is set, IsBarButtonUsable refuses all buttons and the selection list does not
    // open.
    openDialog = kLePageCheckResults;
}

void CLeGui::ShowMessageDialog(int32_t page) {
    // Other page numbers are ignored. The last test takes in a whole range, so a page constant
    // placed between kLePageNameUsed and kLePageTestModeRefused counts as a message too.
    const bool message = page == kLePageOverwriteBackup || page == kLePageRestoreBackup ||
                         page == kLePageBackupFailed || page == kLePageRevert || page == kLePageUndoMessage ||
                         (page >= kLePageNameUsed && page <= kLePageTestModeRefused);
    if (!message)
        return;
    CMenuPage* dialog = pages[page];
    CMenuPanel* text = PagePanel(dialog, 0);
    CMenuPanel* buttons = PagePanel(dialog, 1);
    if (!text)
        return;
    // Text and buttons touch and are centred as one block. With heights of 100 and 40 the text
    // stands at 20 and the buttons at -50, together reaching from 70 to -70. Without buttons the
    // text is centred alone.
    const float below = buttons ? buttons->desc.size.y : 0.0f;
    text->desc.position = Vec3{0.0f, below * 0.5f, 0.0f};
    text->Update();
    if (buttons) {
        buttons->desc.position = Vec3{0.0f, Bottom(text) - buttons->desc.size.y * 0.5f, 0.0f};
        buttons->Update();
    }
    menu->OpenPageFrom(uint32_t(page), nullptr);
    openDialog = page;
}

void CLeGui::ScrollPlacementList(int32_t list, int32_t entry, int32_t category) {
    // The choice is stored even when the panel is missing, so it is not lost if there is nothing
    // to scroll now.
    placementList = list;
    placementEntry = entry;
    CMenuPanel* panel = Panel(kSlotTopPanel + 2);
    if (!panel)
        return;
    const int32_t rows = panel->items->GetCount();
    const int32_t visible = panel->VisibleRows();
    int32_t scroll = panel->scrollIndex;
    // A stored scroll position is used once, in place of the panel's own, and then set back to -1.
    // The steps below may still move it to bring the chosen row into view.
    if (pendingPlacementScroll >= 0) {
        scroll = pendingPlacementScroll;
        pendingPlacementScroll = -1;
    }
    for (int32_t i = 0; i < rows; ++i) {
        const CMenuItem* item = panel->items->Get<CMenuItem>(i);
        const int32_t id = item->desc.event.actionCode;
        // Only a preset or sensor type row is chosen: a category header's
        // group number may equal a preset id of list 0.
        if (id == kElemPlacementRow && int32_t(item->desc.event.words[0]) == list &&
            int32_t(item->desc.event.parameter) == entry) {
            // The list moves no further than needed. With 10 rows shown from row 0, row 14 moves
            // the start to 5, so that it becomes the last row in view; a row already in view
            // changes nothing.
            if (i < scroll)
                scroll = i;
            else if (i >= scroll + visible)
                scroll = i - visible + 1;
            break;
        }
    }
    // This comes after the chosen row and starts from the scroll found there, so where both cannot
    // be met the category wins. A collapsed category is left out.
    if (category >= 0 && category < kLeGuiGroups && placementCollapsed[category] == 0) {
        // The category's header and its entries, up to the next header.
        int32_t header = -1, last = -1;
        for (int32_t i = 0; i < rows; ++i) {
            const CMenuItem* item = panel->items->Get<CMenuItem>(i);
            const bool isHeader = item->desc.event.actionCode == kElemPlacementGroup;
            // Starting last at the header lets a category without entries count as one row.
            if (header < 0 && isHeader && int32_t(item->desc.event.parameter) == category)
                header = last = i;
            else if (header >= 0 && isHeader)
                break;
            else if (header >= 0)
                last = i;
        }
        if (header >= 0) {
            // A group taller than the panel is shown from its header on. A header at 8 with its
            // last entry at 14 makes 7 rows; with 10 shown from row 0 the start moves to 5 and the
            // whole group fits.
            if (last - header + 1 > visible)
                scroll = header;
            else if (header < scroll)
                scroll = header;
            else if (last >= scroll + visible)
                scroll = last - visible + 1;
        }
    }
    const int32_t most = rows - visible > 0 ? rows - visible : 0;
    // Keeps the start between 0 and the last full view. A stored position may lie past the end
    // when the list has grown shorter.
    scroll = scroll > most ? most : scroll < 0 ? 0 : scroll;
    // The bar and the rows are laid out again just when the position really changed.
    if (scroll != panel->scrollIndex) {
        panel->scrollIndex = scroll;
        panel->UpdateScrollBar();
        panel->UpdateVisibleRows();
        panel->LayoutRows();
    }
}

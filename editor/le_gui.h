#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor/editor_command.h"
#include "editor/le_gui_props.h"
#include "engine/core/ptr_array.h"
#include "engine/gui/menu_event.h"

class CLevelEditor;
class CMenu;
class CMenuItem;
class CMenuPage;
class CMenuPanel;
class CPreset;
struct LevelHeader;
class CPresetableElement;
struct PropertyDescriptor;
class CRenderMesh;
class CSensor;

constexpr int32_t kLeGuiPageCount = 35;     // page ids 1..34; slot 0 stays empty
constexpr int32_t kLeGuiSlotCount = 91;     // panels, items and property menus reached directly
constexpr int32_t kLeGuiGroups = 7;         // placement and preset list groups

// openPage 1: no editor page, only property menus are open.
constexpr int32_t kLeGuiOnlyPropertyMenus = 1;

// Slots of the pointer table. Property menus keep the slot numbers the
// property-menu table names; the panel's own panels and items take the rest.
constexpr int32_t kSlotFileMenu = 5;
constexpr int32_t kSlotPropertyMenu6 = 6;
constexpr int32_t kSlotGridMenu = 7;
constexpr int32_t kSlotEnemyFilterMenu = 10;
constexpr int32_t kSlotTopPanel = 11;       // 11..15: the five panels of the left column
constexpr int32_t kSlotFile = 16;
constexpr int32_t kSlotLevel = 17;
constexpr int32_t kSlotPresets = 18;
constexpr int32_t kSlotGrid = 19;
constexpr int32_t kSlotEnemyFilter = 20;
constexpr int32_t kSlotSelection = 21;
constexpr int32_t kSlotView = 22;
constexpr int32_t kSlotUndo = 23;
constexpr int32_t kSlotRedo = 24;
constexpr int32_t kSlotBottomPanel = 25;
constexpr int32_t kSlotLevelList = 26;
constexpr int32_t kSlotLibraryList = 27;
constexpr int32_t kSlotPresetTitle = 28;
constexpr int32_t kSlotPresetBottom = 29;
constexpr int32_t kSlotPresetEditorList = 30;
constexpr int32_t kSlotPresetEditorTop = 31;
constexpr int32_t kSlotTestmodePanel = 32;
constexpr int32_t kSlotSpawnOrderPanel = 33;
constexpr int32_t kSlotInputPanel = 34;
constexpr int32_t kSlotHullPanel = 35;
constexpr int32_t kSlotPropertyMenu36 = 36;
constexpr int32_t kSlotPropertyPanel = 37;  // the selection's property panel
constexpr int32_t kSlotPresetNew = 38;
constexpr int32_t kSlotPresetEdit = 39;
constexpr int32_t kSlotPresetDuplicate = 40;
constexpr int32_t kSlotPresetRemove = 41;
constexpr int32_t kSlotPresetToLibrary = 42;
constexpr int32_t kSlotPresetShow = 43;
constexpr int32_t kSlotLibraryRemove = 44;
constexpr int32_t kSlotPresetToLevel = 45;
constexpr int32_t kSlotBackupSave = 46;
constexpr int32_t kSlotParametersPanel = 47;  // page 14's listing
constexpr int32_t kSlotChoicePanel = 48;      // page 26's first list
constexpr int32_t kSlotSpawnerPanel = 49;     // page 10's list
constexpr int32_t kSlotPropertyMenu89 = 89;
constexpr int32_t kSlotExtraPanel = 90;       // the preset element's own panel beside the preset editor
// The settings menus' side panels; the property-menu table names their slots.
constexpr int32_t kSlotSettingsPanel = kSlotPropertyMenu6;     // "Settings"
constexpr int32_t kSlotTestmodeSettings = kSlotPropertyMenu36;  // "Testmode"
constexpr int32_t kSlotGridSizeList = 8;
constexpr int32_t kSlotCategoryMenu = 9;
constexpr int32_t kSlotTeamPanel = 63;        // "Generic Team Settings"
constexpr int32_t kSlotCustomTeamPanel = 64;  // "Custom Team Settings"
constexpr int32_t kSlotValueList = 65;        // a setting's value list or the player count list
constexpr int32_t kSlotSelectionBack = 86;    // the selection list's two panels on page 33
constexpr int32_t kSlotSelectionList = kSlotPropertyMenu89;  // while it is open the property headers wait

// Whether a value list offers the value for the setting command (56 to 61,
// 65, 66) in a level of these settings; the commands ignore any other.
bool IsSettingValueListed(uint32_t code, int32_t value, const LevelHeader& settings);

// The parameter of a team-layout input's event (element 80), beside the mode bits.
constexpr uint32_t kTeamLayoutInput = 32;

// What BuildSettingsMenu is told of the editor besides the settings.
constexpr uint32_t kSettingsNamed = 1;    // the level has a name
constexpr uint32_t kSettingsIdle = 2;     // the mixed tool is in sub-mode 0
constexpr uint32_t kSettingsSaved = 4;    // no unsaved changes
constexpr uint32_t kSettingsInvincible = 8;  // test play without hits

// One entry of the property-menu table: the menu's slot, whether a back click
// that closed it goes on to the next, and whether CloseAllPages walks past it.
struct PropertyMenuEntry {
    int32_t slot;
    uint32_t goOn;
    uint32_t walk;
};
constexpr int32_t kPropertyMenuEntries = 19;
extern const PropertyMenuEntry kPropertyMenuTable[kPropertyMenuEntries];

// The left column fitted to a screen of 2 x halfWidth GUI units.
struct LeGuiColumnFit {
    float columnWidth = 250.0f;
    float scale = 1.0f;
    float rowHeight = 46.5f;
    float Scaled() const { return columnWidth * scale; }
};
LeGuiColumnFit FitEditorColumn(float halfWidth);

// The left column's five panels fitted to the screen's height: their rows
// and the row height they take (at most the column's).
struct LeGuiBarFit {
    int32_t rows[5] = {};
    float rowHeight = 46.5f;
};
LeGuiBarFit FitTopBar(float rowHeight);

// What one poll reads of the GUI manager, gathered once (tests give their own).
struct LeGuiPointer {
    float halfWidth = 0.0f;
    float cursorX = 0.0f;       // GUI units, 0 at the screen's centre
    float cursorY = 0.0f;
    uint32_t leftDown = 0;      // went down this frame
    uint32_t rightDown = 0;
    uint32_t busy = 0;          // the GUI manager's menu took this frame's click (the panel's own is read after its update)
};

// One entry of the panel's pointer table: the panel or the item the slot
// names, or nothing (both null). Setting one kind clears the other, so a
// slot never answers as the wrong kind.
struct LeGuiSlot {
    CMenuPanel* panel = nullptr;
    CMenuItem* item = nullptr;
    LeGuiSlot& operator=(CMenuPanel* made) {
        panel = made;
        item = nullptr;
        return *this;
    }
    LeGuiSlot& operator=(CMenuItem* made) {
        panel = nullptr;
        item = made;
        return *this;
    }
    LeGuiSlot& operator=(std::nullptr_t) {
        panel = nullptr;
        item = nullptr;
        return *this;
    }
    explicit operator bool() const { return panel || item; }
};

// Kinds the panel gives its pages, read back from the menu's top page.
constexpr uint32_t kLePageKindPresets = 3;    // the preset window
constexpr uint32_t kLePageKindSelection = 4;  // the selection list

// Icons of the panel's items, by the ids of the menu's icon table.
constexpr uint32_t kLeIconPlacing = 46;       // the placement row new objects are made from
constexpr uint32_t kLeIconToggles[3] = {34, 33, 31};  // the three highlight toggles while on
constexpr uint32_t kLeIconCount = 47;

// Flags of the element-id table.
constexpr uint32_t kElementKeepsMenus = 1;
constexpr uint32_t kElementKeeps6 = 2;
constexpr uint32_t kElementKeeps63 = 4;
constexpr uint32_t kElementNoRefresh = 8;
constexpr uint32_t kElementSavesScrolls = 16;

// Bottom-bar modes.
constexpr int32_t kBarNone = 1;
// The key of the wall menu's "Make Hole" (H).
constexpr uint32_t kEditorHoleKey = 35;
constexpr int32_t kBarNormal = 2;
constexpr int32_t kBarFrame = 3;
constexpr int32_t kBarTransform = 4;
constexpr int32_t kBarRotate = 5;
constexpr int32_t kBarScale = 6;
constexpr int32_t kBarPresets = 8;
constexpr int32_t kBarSelectionList = 9;
constexpr int32_t kBarMenus = 10;

// The buttons whose enable flags the editor and the mixed tool set anew
// each frame: the selection actions and the nine buttons of the bars.
enum EditorButton : int32_t {
    kButtonTransform,
    kButtonDelete,
    kButtonDuplicate,
    kButtonFile,
    kButtonLevel,
    kButtonPresets,
    kButtonGrid,
    kButtonEnemyFilter,
    kButtonSelection,
    kButtonView,
    kButtonUndo,
    kButtonRedo,
    kEditorButtonCount,
};

// The level editor's panel: the left column, the hint line, the pages and
// dialogs, and every press turned into one editor command.
class CLeGui {
public:
    explicit CLeGui(CLevelEditor* editor);
    ~CLeGui();
    CLeGui(const CLeGui&) = delete;
    CLeGui& operator=(const CLeGui&) = delete;

    // 1 when the mouse belongs to the panel this frame; commands go to the
    // editor's list.
    int32_t PollGuiEvents();
    int32_t PollGuiEventsWith(const LeGuiPointer& pointer, NX_CPtrArray& commands);
    // Whether the point (GUI units) lies on a panel that a shown page shows:
    // a press there is the panel's, wherever on the screen the panel stands.
    bool PointerOverShownPanel(float x, float y) const;
    // Closes the input and spawner link pages while no tool waits for that link.
    void CloseFinishedLinkPages(uint32_t inputWaits, uint32_t spawnerWaits);
    // Fills the command for one event and applies the panel's side effects;
    // answers the element's flags.
    uint32_t TranslateEvent(const MenuEvent& event, EditorCommand& command);

    int32_t CloseOpenPage(uint32_t force, uint32_t* dialogOpen);
    void CloseAllPages();
    // The preset window's lists and the enabling of its buttons; p1..p3 are
    // the remove question's (all 0: remove without asking); reveal, when
    // given, opens its group and scrolls to it. With rebuild
    // kPresetListsWhenShown a closed window's lists wait, marked stale, until
    // it shows: the editor's frame builds them then.
    void RefreshPresetLists(uint32_t rebuild, uint32_t p1, uint32_t p2, uint32_t p3, const CPreset* reveal = nullptr);
    static constexpr uint32_t kPresetListsWhenShown = 2;
    // True while the preset window is open or fading in or out.
    bool PresetWindowShows() const;

    void BuildTopBar(uint32_t firstBuild);
    void SetBottomBar(int32_t mode);
    void UpdateBottomBarMode();
    // Rebuilds the view item's text from the two view flags.
    void SetViewLabel();
    void ShowDoorHeader(int32_t doors, uint32_t hasInput);
    void ShowMixedHeader(int32_t objects);
    void SetInputDialogButtons(uint32_t canRemove);
    // A link page's panel (input, spawner, hull): its buttons in one row under the selection's menu.
    void LayOutLinkDialog(CMenuPanel* panel);
    // The placement list's seven groups from the level's presets.
    void FillPlacementList(const NX_CPtrArray& presets);
    // "Remove All" carries the number of holes it would remove.
    void SetHullDialogButtons(uint32_t holes);
    // The spawner dialog's "Cancel" and "Remove" (page 10).
    void SetSpawnerDialogButtons(uint32_t canRemove);
    // Icon 46 on the placement rows (element id 97) naming the current
    // preset of the current placement category; the rows' ticked and
    // disabled flags follow the placing mode.
    void MarkPlacementList(uint32_t category, int32_t presetId, uint32_t placing);
    // A highlight toggle (0..2) shows its icon while its flag is set.
    void ShowHighlightToggle(CMenuItem* item, uint32_t toggle, uint32_t on);

    // The property menus of the selection. Each does nothing while the
    // panel is blocked (a dialog, the preset window or the preset editor owns it).
    bool PropertyPanelBlocked() const;
    // Empties the selection's property panel and closes its sub-pages.
    void ClearPropertyPanel();
    // The entity tool's menu for its selection; answers the element whose
    // properties stand for the selection (null: none).
    CPresetableElement* ShowEntityMenu(const EntityMenuInput& input);
    void ShowPlayerSpawnMenu(const EntityMenuInput& input);
    void ShowElementMenu(const EntityMenuInput& input, const EntitySelectionSummary& summary);
    void ShowSpawnerMenu(const EntityMenuInput& input, const EntitySelectionSummary& summary);
    void ShowSpawnerParameters(CEnemy* spawner);
    void ShowBonusGeneratorMenu(const EntityMenuInput& input, const EntitySelectionSummary& summary);
    void ShowScriptLauncherMenu(const EntityMenuInput& input, const EntitySelectionSummary& summary);
    void ShowScriptPositionMenu(const EntityMenuInput& input, const EntitySelectionSummary& summary);
    void ShowMusicMenu(const EntityMenuInput& input, const EntitySelectionSummary& summary, int32_t playingSong);
    void ShowFogMenu(const EntityMenuInput& input, const EntitySelectionSummary& summary);
    void ShowSpawnOrderMenu(const EntityMenuInput& input);
    // The sensor tool's menu: by the selection's common kind, or the mixed one.
    void ShowSensorMenu(const NX_CPtrArray& sensors, char* nameText);
    void ShowHullMenu(const HullMenuInput& input);
    void ShowPresetPanel(const PresetPanelInput& input);
    // Page 5: "All" and the open preset's property groups, the shown one marked.
    void FillGroupChoices();
    // The preset row of a property menu (element id 131 to page 26): "Select
    // Preset", "Preset: %s" or "Preset: %s*"; disabled when the caller says so
    // or no preset of the category (7 or below 0: any; 4: of the type) can be offered.
    CMenuItem* AddSelectPresetItem(CMenuPanel* panel, int32_t param1, const CPreset* preset, uint32_t enabled,
                                   int32_t category, uint32_t type);
    // "Mutate Preset" (hot key M; disabled without a preset that uses presets
    // or at 500 presets) and "Mutation Commands" (only for a real mutation).
    CMenuItem* AddMutatePresetItem(CMenuPanel* panel, const CPreset* preset);
    CMenuItem* AddMutationCommandsItem(CMenuPanel* panel, const CPreset* preset);
    // Page 7 for the open mutation: revert and overwrite need a base that
    // differs; "Create Preset" and "Back" always work.
    void BuildMutationCommands(const CPreset* preset);
    // The new preset's header on page 6: "Type: %s" to page 2 and the "Name: "
    // input of the caller's buffer (at most size - 1, up to 31 characters).
    void BuildPresetHeader(const CPreset* preset, char* nameBuffer, uint32_t size);
    // Page 28: the limit or import message of the code (1..9) and, for codes 1
    // and 8, the required presets the level lacks ("%s (%s)", at most 8 rows).
    void ShowLimitMessage(int32_t code, const NX_CPtrArray* required, uint32_t type);
    // The preset element's own panel beside the preset editor, or none when
    // it keeps no extra records.
    void BuildElementExtraPanel(const CPreset* preset);
    // Choice page 26 for a preset row (element id 131): the presets the row
    // offers, each giving its index in the level's list; the current one marked.
    void ListPresetChoices(CMenuPanel* list, int32_t openerParam, int32_t currentId);

    // One preset list of the preset window (side 0 the level's, 1 the
    // library): grouped by category with headers, padded to 12 rows a column.
    void FillPresetList(CMenuPanel* panel, int32_t side, int32_t elementId, uint32_t markSelected,
                        uint32_t* collapsed);
    // Page 8's question before selected level presets go, from the removal counts.
    void SetRemoveQuestion(int32_t selected, int32_t elements, int32_t mutationElements, int32_t invalid);
    // Property items and the property choice page (le_gui_presets.cpp).
    // mode is the item's second word: 0 the preset editor, 1 the selection's menus.
    CMenuItem* AddPropertyItem(CMenuPanel* panel, const PropertyDescriptor& property, const PropertyItemPlace& place);
    // Read-only listing of the properties that apply, whose flag the filter
    // (kPropertyList*) takes and, when ownerGroup is above 0, of that group;
    // answers the next free row.
    int32_t ListProperties(CMenuPanel* panel, CPresetableElement* element, int32_t filter, int32_t mode,
                           uint32_t ownerGroup, int32_t firstRow);
    // Page 13 for a property of the kind; value is marked; maximum bounds kind 18.
    void BuildPropertyChoicePage(uint32_t kind, float value, float maximum, int32_t mode);
    // The text of a text or number item of property index, made on first use;
    // null for an index no property can have.
    char* PropertyText(int32_t index);
    const char* PropertyTextOf(int32_t index) const;
    // Lays out a list page's list and back panels (page 13, 26), the marked row centred, and opens it.
    void OpenListPage(int32_t pageId, CMenuPanel* list, CMenuPanel* back, int32_t marked);

    // The undo and redo buttons: "Undo: %s" with the action's label, "Undo"
    // for code 66; disabled unless enabled. Both values are kept.
    void SetUndoLabel(uint32_t enabled, uint32_t actionCode);
    void SetRedoLabel(uint32_t enabled, uint32_t actionCode);
    // The file menu and its dialogs (le_gui_files.cpp).
    void OpenFileMenu();
    void UpdateSaveButtons();
    void RefreshBackupNameDialog();
    // The name dialog's input ended.
    void EnterBackupName();
    void FillBackupList();
    // A row of the backup list: its name becomes the chosen backup and the
    // question of page 18 opens.
    void ChooseBackup(int32_t index);
    // The text line of a message page (23, 19, 29...), opened as the dialog.
    void ShowMessage(int32_t page, const char* text);
    void ShowObjectLimitMessage(const char* name);
    // The question of page 9 before library presets are removed.
    void ConfirmPresetRemoval(int32_t count);
    // Before a level whose reading ended early is saved over: the question
    // page, whose "Yes" saves anyway.
    void AskToSaveDroppedSections();
    // The leave question's text, from the editor's leave warning.
    void SetLeaveQuestion();

    // A property menu's slot holds its panel exactly while it exists.
    bool HasPropertyMenu(int32_t slot) const { return Panel(slot) != nullptr; }
    bool AnyPropertyMenu() const;
    void ClosePropertyMenu(int32_t slot);
    // Closes every property menu but the kept ones (flags kElementKeeps*).
    void ClosePropertyMenus(uint32_t flags);

    // The settings menus (le_gui_settings.cpp).
    void ToggleSettings();
    void BuildSettingsMenu(const LevelHeader& settings, uint32_t flags, char* scriptName, char* count,
                           char* distance);
    // Rebuilds the settings and team panels that are open from the editor's header.
    void RefreshSettingsPanels();
    // The side list of the setting the element id opens (142..150), or closes it.
    void ToggleValueList(int32_t opener);
    void BuildTeamSettings();
    void BuildPlayerCountList();
    void BuildOutputConfigMenu(int32_t selected, uint32_t settingEnabled, int32_t force, uint32_t forceEnabled,
                               int32_t setting, uint32_t resetEnabled, uint32_t startEnabled);
    // Page 26 for the element id that opened it; the value current is marked and centred.
    void BuildChoicePage(int32_t opener, int32_t param1, int32_t current);
    void ToggleGridPanel();
    void ToggleGridSizeList();
    void UpdateGridLabels();
    // The grid-size buttons: the editor's size marked, sizes too fine for the camera's height disabled.
    void RefreshGridSizeButtons();
    void ToggleCategorySelector();
    // The "Selection" item's label from the editor's category filter.
    void RefreshCategorySelector();
    void ToggleSpawnerFilter(int32_t mode, uint32_t anyLinked, int32_t selectedSpawners);
    void ToggleSelectionList();
    // A row of the selection list (its index): an entry chooses its object,
    // a heading its category's objects; with Ctrl held they flip instead.
    void PressSelectionRow(int32_t index, uint32_t controlUp);
    void BuildSelectionActions(uint32_t snapMode);
    // The "Enemy Filter" item shows the editor's filter: ticked while it is on and usable.
    void SetEnemyFilter(uint32_t on, uint32_t available);
    // "Snap to Grid" is usable exactly while the selection is off the grid.
    void SetSnapState(uint32_t offGrid);
    void ApplyButtonStates(const uint32_t* enabled);
    // Runs the full check and lists it on page 12.
    void ShowCheckResults();
    // Page 16, 18, 19, 20 to 24, 29 or 31 centred and opened as the dialog
    // with the text it holds.
    void ShowMessageDialog(int32_t page);
    // Closes every side panel; openPage 0.
    void CloseSidePanels();
    // The placement list remembers the chosen entry and scrolls to it or to the category.
    void ScrollPlacementList(int32_t list, int32_t entry, int32_t category);
    // The editor frame's predicates of two bar buttons.
    uint32_t IsBarButtonUsable(int32_t button) const;

    // The panel or the item of a slot; null when the slot holds nothing or
    // the other kind.
    CMenuPanel* Panel(int32_t slot) const { return slots[slot].panel; }
    CMenuItem* Item(int32_t slot) const { return slots[slot].item; }

    CLevelEditor* owner;                  // the editor the panel serves and sends its commands to
    CMenu* menu = nullptr;                // owned; the pages below, built by the constructor

    // The preset window's lists, 0 "Level" and 1 "Library": their scroll
    // rows, kept while the window is closed (0: the top).
    int32_t presetListScroll[2] = {};
    uint32_t presetListsStale = 0;  // 1: the lists were left unbuilt while the window was closed
    // Per placement group (category 0..6): 1 while its rows are folded under
    // the header. Every group starts folded.
    uint32_t placementCollapsed[kLeGuiGroups] = {1, 1, 1, 1, 1, 1, 1};
    // The same for the preset window's two lists; they open with every group shown.
    uint32_t levelListCollapsed[kLeGuiGroups] = {};
    uint32_t libraryListCollapsed[kLeGuiGroups] = {};
    uint32_t view2D = 0;                  // 1: the view item names the flat view (the editor's viewFlag 0)
    uint32_t viewRealistic = 0;           // 1: it names the realistic view
    int32_t bottomMode = 0;               // the bottom bar's mode (kBar*); 0 before the first SetBottomBar
    int32_t rememberedBottomMode = 0;     // the mode the bar takes back when the pages over it close (kBar*; 0 none)
    uint32_t holesOffered = 0;            // 1: the wall menu shown offers holes; the hint line names their key
    uint32_t enemyFilter = 0;             // the editor's enemy filter as last shown (1 on)
    uint32_t enemyFilterAvailable = 0;    // 1: the filter could act (some hostile element is there) when last shown
    // This frame's enable flags (1 usable), by EditorButton; cleared at the frame's start.
    uint32_t buttonStates[kEditorButtonCount] = {};

    uint32_t undoEnabled = 0;             // the undo button's state as last set (1 usable)
    uint32_t undoCode = 66;               // the undo action code it names (le_undo_codes.h); 66 none
    uint32_t redoEnabled = 0;             // the same for the redo button
    uint32_t redoCode = 66;
    uint32_t propertyGroup = 0;           // the property group the preset editor shows; 0 all of the preset's
    std::vector<std::string> backupNames; // the backup list's rows, in list order; empty while no list was filled
    // The selection list's rows, in list order: whose object each names.
    struct SelectionRow {
        int32_t tool = 0;                 // kEditorTool* of the object
        int32_t id = 0;                   // the object's id, or a start's slot when isSpawn
        uint32_t isSpawn = 0;             // 1: a player start of the entity tool
        bool heading = false;             // a category's heading row, naming no object
    };
    std::vector<SelectionRow> selectionRows;

    char backupName[32] = "Backup01";     // the name the backup dialog offers next
    char enteredBackupName[32] = {};      // the backup dialog's input; "" none typed
    std::string chosenBackupText;         // the backup list's chosen row; "" none
    char chosenPresetName[64] = {};       // the name a choice row (47, 49) gave; "" none
    std::vector<std::unique_ptr<char[]>> propertyTexts;  // by property index, made on first use; null not yet made
    uint32_t propertyChoiceKind = 0;      // the property kind of the open choice page (13); 0 before the first

    LeGuiColumnFit column;                // the left column fitted to the screen at construction
    float columnBottom = 0.0f;            // GUI units: y below the left column's last panel
    int32_t currentListIndex = 0;         // the property index a property row (46, 48, 136) opened
    int32_t currentPageRequest = -1;      // the page the opening row names to go back to; -1 none

    int32_t openPage = 0;                 // 0 none; kLeGuiOnlyPropertyMenus; or the open page's id 2..33
    int32_t openDialog = 0;               // the open dialog's page id; 0 none
    int32_t spawnOrderScroll = 0;         // the "Spawn Order" list's scroll row, kept while it is hidden
    int32_t presetEditorScroll = -1;      // the preset editor list's scroll row to put back; -1 none remembered
    int32_t openValueList = 0;            // element id whose list slot kSlotValueList shows; 0 none
    int32_t placementList = -1;           // the chosen placement list and entry; -1 none
    int32_t placementEntry = -1;
    int32_t pendingPlacementScroll = -1;  // a scroll row to take first; -1 none

    CMenuPage* pages[kLeGuiPageCount] = {};  // by page id 1..34, owned by the menu; [0] stays null
    LeGuiSlot slots[kLeGuiSlotCount];        // the panels and items reached by slot (kSlot*), owned by their pages
    // The menu's icon table by icon id: the resource manager's meshes; null without one.
    CRenderMesh* icons[kLeIconCount] = {};
    NX_CPtrArray names{32};               // malloc'd script names a choice row (47) offers; empty: none offered
    char sensorNumberText[16] = {};       // the sensor menu's time, delay or extension being typed; "" when they differ
    // What the last preset row offers on page 26: its category (7 or below
    // 0: any; 4: of the type) and element type (40: the selection mixes types).
    int32_t presetRowCategory = 7;
    uint32_t presetRowType = 40;
    // The mixed-values mark and its table, one entry per property index of
    // the property source (1: the selection's values differ). While the mark
    // is set the selection's property rows show no value where they differ;
    // a menu clears it once built.
    uint32_t mixedMark = 0;
    std::vector<uint32_t> mixedValues;
    bool PropertyDiffers(int32_t index) const {
        return mixedMark && index >= 0 && size_t(index) < mixedValues.size() && mixedValues[size_t(index)];
    }

private:
    void BuildPages();
    // The selection's property panel, set up when there is none yet, its
    // rows fitted to their lines (FitPropertyRows).
    CMenuPanel* PropertyPanel();
    // The panel's rows as tall as their lines, in the room from its top down
    // to the hint line, at most kMaxPanelRows rows of one line.
    void FitPropertyRows(CMenuPanel* panel);
    void SaveScrolls();
    void ClosePage(int32_t id);
    void ReopenPage(int32_t id);
    // Step 2 of CloseOpenPage: the cursor inside the preset window, the
    // preset editor's list or an open side panel keeps them open.
    bool KeepsOpen() const;
    // Whether the index a preset row (25), a preset choice (26) or a spawn
    // entry (99) carries names an entry of its list.
    bool RowInList(int32_t id, uint32_t index, uint32_t side) const;
    // Steps 2 to 4 of CloseOpenPage; answers 2 when the window was kept.
    int32_t CloseStep(uint32_t force);
    void TraceState();
    void TraceCommand(const EditorCommand& command);

    // Rows the property menus share.
    CMenuPanel* BeginPropertyMenu(const char* title);
    void EndPropertyMenu(CMenuPanel* panel);
    CMenuItem* AddNameRow(CMenuPanel* panel, uint32_t toolKind, char* buffer, const char* text);
    CMenuItem* AddInputRow(CMenuPanel* panel, const char* text, uint32_t input, uint32_t toolKind, uint32_t linked);
    CMenuItem* AddSpawnerRow(CMenuPanel* panel, uint32_t linked);
    // One editable item per property that applies (index -1: every one) and,
    // when group is above 0, of that group.
    void AddPropertyRows(CMenuPanel* panel, CPresetableElement* element, int32_t index = -1, int32_t mode = 1,
                         uint32_t group = 0);

    LeGuiPointer pointer;                 // what the poll under way read of the GUI manager
    // openPage, openDialog and bottomMode as the trace last wrote them; -1 none written.
    int32_t tracedPage = -1, tracedDialog = -1, tracedMode = -1;
};

/*
 * Builds the editor's menu pages in the CLeGui constructor, and later keeps the preset window in
 * step with the editor's presets. BuildPages makes the larger pages by hand and the plain dialogs
 * from a table, storing pages by id and the panels and items needed later in slots. The
 * constructor then sorts the pages, shows the base page fully faded in and closes or hides what
 * should not show yet. RefreshPresetLists works through the slots: it refills the two lists when
 * asked to and sets the buttons from what is chosen.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "editor/le_element_ids.h"
#include "editor/le_gui.h"
#include "editor/le_gui_build.h"
#include "editor/le_page_ids.h"
#include "editor/level_editor.h"
#include "elements/element_types.h"
#include "elements/preset.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "engine/render/render_mesh.h"
#include "game/resource_manager.h"
#include "menus/gui_manager.h"

namespace {

constexpr float kDialogWidth = 700.0f;
constexpr uint32_t kKeyN = 49, kKeyE = 18;

// A dialog of the page table: a text (a line, or the header of its list
// panels) and up to two buttons, each closing the page.
struct FixedButton {
    // A null text marks an unused place: an empty {} in the table gives one, and BuildPages
    // neither counts nor adds it.
    const char* text;
    uint32_t kind;
    int32_t id;
    uint32_t target;
};
struct FixedPage {
    int32_t id;
    const char* text;
    // With 0 the text becomes a line in a panel of its own; otherwise it is the header of the
    // first list panel.
    uint32_t lists;     // list panels under the text
    uint32_t columns;   // of the list panels
    int32_t slot;       // of the first list panel; 0 none
    FixedButton buttons[2];
};

constexpr FixedPage kFixedPages[] = {
    {kLePageShowPreset, "Show", 1, 1, 0, {{"Back", kItemSubPage, 0, kLePagePresetEditor}, {}}},
    {kLePageMutationCommands, "Mutation Commands", 1, 1, 0, {{}, {}}},
    {kLePageRemovePresets, "", 0, 1, 0,
     {{"No", kItemSubPage, kElemRemovePresetsNo, kLePagePresets}, {"Yes", kItemCloseButton, kElemRemovePresets, 0}}},
    {kLePageRemoveLibraryPresets, "", 0, 1, 0,
     {{"No", kItemSubPage, kElemRemoveLibraryPresetsNo, kLePagePresets},
      {"Yes", kItemCloseButton, kElemRemoveLibraryPresets, 0}}},
    {kLePageSelectSpawner, "Select Spawner", 1, 2, kSlotSpawnerPanel, {{}, {}}},
    {kLePageSelectInput, "Select Input", 1, 3, kSlotInputPanel, {{}, {}}},
    {kLePageCheckResults, "Check Results:", 1, 1, 0, {{"Back", kItemCloseButton, 0, 0}, {}}},
    {kLePageParameterMenu, "", 2, 1, 0, {{}, {}}},
    {kLePageParameters, "", 1, 1, kSlotParametersPanel, {{"Back", kItemCloseButton, kElemParametersBack, 0}, {}}},
    {kLePageOverwriteBackup, "Name is already used.\nOverwrite existing backup?", 0, 1, 0,
     {{"No", kItemSubPage, 0, kLePageBackupName}, {"Yes", kItemCloseButton, kElemKeepBackup, 0}}},
    {kLePageBackupList, "", 2, 1, 0, {{}, {}}},
    {kLePageRestoreBackup,
     "This will delete the current state including all files in the level folder. Continue?", 0, 1, 0,
     {{"No", kItemCloseButton, kElemRestoreNo, 0}, {"Yes", kItemCloseButton, kElemRestoreYes, 0}}},
    {kLePageBackupFailed, "Unable to load backup.", 0, 1, 0, {{"OK", kItemCloseButton, 0, 0}, {}}},
    {kLePageNameUsed, "Name is already used.", 0, 1, 0, {{"OK", kItemCloseButton, 0, 0}, {}}},
    {kLePageNameReserved, "This name is reserved and can not be used.", 0, 1, 0, {{"OK", kItemCloseButton, 0, 0}, {}}},
    {kLePageNamesNotConsecutive, "Not only consecutive names used as at least one name was already taken.", 0, 1, 0,
     {{"OK", kItemCloseButton, 0, 0}, {}}},
    {kLePageMessage, "", 0, 1, 0, {{"OK", kItemCloseButton, 0, 0}, {}}},
    {kLePageTestModeRefused, "Unable to start Testmode.", 0, 1, 0,
     {{"Check Level", kItemSubPage, kElemCheckLevel, kLePageCheckResults}, {}}},
    {kLePageBackupNameReserved, "Name is reserved and can not be used.", 0, 1, 0,
     {{"OK", kItemSubPage, kElemBackupNameDialog, kLePageBackupName}, {}}},
    {kLePageChoice, "", 2, 1, kSlotChoicePanel, {{}, {}}},
    {kLePageListing, "", 1, 1, 0, {{"Back", kItemCloseButton, kElemListingBack, 0}, {}}},
    {kLePageLimitMessage, "", 1, 1, 0, {{"OK", kItemCloseButton, kElemLimitMessageOk, 0}, {}}},
    {kLePageUndoMessage, "", 1, 1, 0, {{"OK", kItemCloseButton, kElemUndoMessageOk, 0}, {}}},
    {kLePageSelectHull, "Select Hull", 1, 3, kSlotHullPanel, {{}, {}}},
    {kLePageRevert, "This will revert unsaved changes in this level. Continue?", 0, 1, 0,
     {{"No", kItemCloseButton, kElemRevertNo, 0}, {"Yes", kItemCloseButton, kElemRevertYes, 0}}},
    {kLePageSelection, "Selection", 1, 1, 0, {{}, {}}},
    {kLePageDroppedSections,
     "Parts of this level could not be read when it was opened,\nand saving over it loses them. Save anyway?", 0, 1,
     0, {{"No", kItemCloseButton, 0, 0}, {"Yes", kItemCloseButton, kElemSaveDroppedSections, 0}}},
};

}  // namespace

// Turns the short form into a full descriptor: p1 goes to event.parameter, p2 to words[0] and p3
// to words[1], which is where RefreshPresetLists reads a row's event. The new item is handed to
// the panel.
CMenuItem* AddEditorItem(CMenuPanel* panel, const EditorItem& item) {
    MenuItemDesc desc;
    // The text is copied, so callers may pass the c_str() of a temporary, as the type list does;
    // it must not be null.
    std::snprintf(desc.text, sizeof desc.text, "%s", item.text);
    desc.kind = item.kind;
    desc.event.actionCode = item.id;
    desc.event.parameter = uint32_t(item.p1);
    desc.event.words[0] = uint32_t(item.p2);
    desc.event.words[1] = uint32_t(item.p3);
    desc.hotKey = item.key;
    desc.targetPage = item.target;
    desc.disabled = item.disabled;
    // A kItemCloseButton closes its page even when closes is 0, as with "Close" in the preset
    // window.
    desc.closesPage = item.closes || item.kind == kItemCloseButton ? 1 : 0;
    CMenuItem* made = new CMenuItem(desc, panel);
    panel->AddItem(made);
    return made;
}

// text must not point into the item's own desc.text, since snprintf does not allow source and
// target to overlap. The item is given the stored copy, so a long text is cut alike in both
// places.
void SetEditorItemText(CMenuItem* item, const char* text) {
    std::snprintf(item->desc.text, sizeof item->desc.text, "%s", text);
    item->SetText(item->desc.text);
}

CMenuPanel* AddEditorPanel(CMenuPage* page, const char* header, float x, float y, float width, float rowHeight,
                           uint32_t rows, uint32_t columns) {
    MenuPanelDesc desc;
    std::snprintf(desc.header, sizeof desc.header, "%s", header ? header : "");
    desc.position = Vec3{x, y, 0.0f};
    // With rows 0 and a row height of 30 the panel is 30 + 35 = 65 high, while visibleRows stays
    // 0; the preset window's title panel is made this way.
    desc.size = Vec3{width, float(rows > 0 ? rows : 1) * rowHeight + kEditorPanelMargin, 0.0f};
    desc.columns = columns;
    desc.visibleRows = rows;
    CMenuPanel* panel = new CMenuPanel(desc, page);
    page->AddPanel(panel);
    return panel;
}

// The order matters: the column is fitted before BuildPages, which takes its row height and widths
// from it, and the menu must exist before pages are added to it.
CLeGui::CLeGui(CLevelEditor* editor) : owner(editor) {
    const float halfWidth = g_GuiManager ? g_GuiManager->halfWidth : kEditorDefaultHalfWidth;
    column = FitEditorColumn(halfWidth);
    MenuDesc desc;
    if (g_GuiManager)
        desc.cursor = &g_GuiManager->menuCursor;
    desc.style = MakeMenuRootStyle();
    // One text size for rows and titles: a title fits the panel's header line
    // (kEditorPanelMargin high) as a row's text fits its row.
    desc.style.textSize = kEditorTextSize;
    desc.style.verticalMargin = kEditorPanelMargin - kEditorTextSize;
    if (g_ResourceManager) {
        CRenderMesh* const* meshes = g_ResourceManager->meshes;
        if (meshes[kMeshMenuBoxEditor])
            desc.style.backgroundTexture = meshes[kMeshMenuBoxEditor]->texture;
        icons[kLeIconPlacing] = meshes[kMeshIconPlacing];
        const ResourceMesh toggles[3] = {kMeshIconToggleCheck, kMeshIconToggleEye, kMeshIconToggleBox};
        for (int32_t i = 0; i < 3; ++i)
            icons[kLeIconToggles[i]] = meshes[toggles[i]];
    }
    desc.icons = icons;
    desc.iconCount = kLeIconCount;
    desc.style.fadeFrames = 5;
    // Under the GUI manager's menu (help pop-ups, pause; base 150) and its
    // pointer: what stands in front is what takes the input.
    desc.baseDrawOrder = 40;
    menu = new CMenu(desc);
    BuildPages();
    // The menu keeps its pages in id order, whatever order they were built in.
    NX_CPtrArray& list = *menu->pages;
    // An insertion sort: each page moves left past neighbours of a higher id, so 3, 1, 2 becomes
    // 1, 3, 2 and then 1, 2, 3. The member array pages is indexed by id and holds pointers, so it
    // is not disturbed.
    for (int32_t i = 1; i < list.GetCount(); ++i)
        for (int32_t j = i; j > 0 && list.Get<CMenuPage>(j - 1)->desc.id > list.Get<CMenuPage>(j)->desc.id; --j)
            list.Swap(j - 1, j);
    menu->UpdatePages();

    if (CMenuItem* filter = Item(kSlotEnemyFilter)) {
        filter->desc.selected = 0;
        filter->SetText("Enemy Filter");
    }
    view2D = 1;
    viewRealistic = 0;
    SetViewLabel();
    menu->ShowPage(kLePageBase);
    // The column is there from the first frame, not faded in.
    CMenuPage& base = *pages[kLePageBase];
    base.startDelay = 0;
    // Runs the fade to its end inside the constructor; StepFade returns true once it is done. The
    // depth and transition are then set by hand to those of a page that has arrived.
    while (!base.StepFade(true)) {
    }
    base.openDepth = base.targetDepth;
    base.transition = 0;
    if (CMenuPanel* testmode = Panel(kSlotTestmodePanel))
        testmode->Hide();
    if (CMenuPanel* spawnOrder = Panel(kSlotSpawnOrderPanel)) {
        spawnOrderScroll = spawnOrder->scrollIndex;
        spawnOrder->DeleteItems();
        spawnOrder->Update();
        spawnOrder->Hide();
    }
    ClosePropertyMenu(kSlotPropertyPanel);
    ClosePage(kLePageMutationCommands);
    ClosePage(kLePageSelectInput);
    SetLeaveQuestion();
    TraceState();
}

void CLeGui::BuildPages() {
    const float row = column.rowHeight;
    const float centreX = 0.0f;
    auto page = [this](int32_t id) {
        CMenuPage* made = AddMenuPageOf(*menu, uint32_t(id));
        made->desc.kind = id == kLePagePresets ? kLePageKindPresets : id == kLePageSelection ? kLePageKindSelection : 0;
        pages[id] = made;
        return made;
    };

    CMenuPage* base = page(kLePageBase);
    BuildTopBar(1);
    BuildSelectionActions(0);
    const float half = column.Scaled() * 0.5f;
    // The panel is six columns wide, and its left edge lies one column in from the screen's edge.
    // With a half width of 888.9 and a column of 200, the centre is at -88.9 and the left edge at
    // -688.9.
    const float testmodeX = -EditorHalfWidth() + column.Scaled() + 3.0f * column.Scaled();
    slots[kSlotTestmodePanel] = AddEditorPanel(base, "Testmode - Elements Settings", testmodeX, 500.0f - row,
                                               6.0f * column.Scaled(), row, 1, 1);
    slots[kSlotSpawnOrderPanel] = AddEditorPanel(base, "Spawn Order", -EditorHalfWidth() + column.Scaled() + half, 0.0f,
                                                 column.Scaled(), row, 1, 1);

    // Select Type: the types with presets, by category then type number.
    CMenuPage* types = page(kLePageSelectType);
    uint32_t typeCount = 0;
    for (uint32_t type = 0; type < 40; ++type)
        typeCount += TypeUsesPresets(type) ? 1 : 0;
    CMenuPanel* typeList =
        AddEditorPanel(types, "Select Type", centreX, 0.0f, kDialogWidth, row, typeCount < 15 ? typeCount : 15, 1);
    // Type numbers stop below 40 here and in the count above, so both limits must change together.
    // A type is listed if its category is 0 to 6, and its row carries the type number in p1.
    for (int32_t category = 0; category <= 6; ++category)
        for (uint32_t type = 0; type < 40; ++type)
            if (TypeUsesPresets(type) && GetElementCategory(type) == category)
                AddEditorItem(typeList, {GetElementTypeName(type).c_str(), kItemSubPage, kElemNewPresetType,
                                         int32_t(type), 0, 0, 0, kLePageNewPreset, 0, 1});
    // 500 is half the screen's height in GUI units (888.8889 x 9 / 16), so the buttons are centred
    // one row above the bottom edge.
    CMenuPanel* typeButtons = AddEditorPanel(types, "", centreX, -500.0f + row, kDialogWidth, row, 1, 1);
    AddEditorItem(typeButtons, {"Cancel", kItemSubPage, kElemSelectTypeCancel, 0, 0, 0, 0, kLePageNewPreset, 0, 1});

    // The preset window: the two lists side by side with their buttons.
    CMenuPage* presets = page(kLePagePresets);
    const float listWidth = 2.0f * column.Scaled();
    // Must agree with the height AddEditorPanel gives 12 rows, as the places of the buttons and
    // the title are worked out from it. At a row height of 30 it is 395, which puts the lists' top
    // at 440 and their centre at 242.5.
    const float listHeight = 12.0f * row + kEditorPanelMargin;
    const float listY = 500.0f - 2.0f * row - listHeight * 0.5f;
    // A quarter column on each side of the middle leaves a gap of half a column: with a column of
    // 200 the lists are 400 wide, centred at -250 and 250.
    CMenuPanel* levelList =
        AddEditorPanel(presets, "Level", -listWidth * 0.5f - column.Scaled() * 0.25f, listY, listWidth, row, 12, 1);
    CMenuPanel* libraryList =
        AddEditorPanel(presets, "Library", listWidth * 0.5f + column.Scaled() * 0.25f, listY, listWidth, row, 12, 1);
    // RefreshPresetLists reaches the two lists as kSlotLevelList + side, so their slots must be
    // neighbours in this order.
    slots[kSlotLevelList] = levelList;
    slots[kSlotLibraryList] = libraryList;
    const float buttonY = listY - listHeight * 0.5f - row;
    CMenuPanel* levelButtons = AddEditorPanel(presets, "", levelList->desc.position.x, buttonY, listWidth, row, 1, 5);
    slots[kSlotPresetNew] =
        AddEditorItem(levelButtons, {"New", kItemSubPage, kElemNewPreset, 0, 0, 0, kKeyN, kLePageNewPreset, 0, 0});
    // Buttons that need a chosen preset start disabled; RefreshPresetLists enables them by the
    // number chosen.
    slots[kSlotPresetEdit] =
        AddEditorItem(levelButtons, {"Edit", kItemSubPage, kElemEditPreset, 0, 0, 0, kKeyE, kLePagePresetEditor, 1, 0});
    slots[kSlotPresetDuplicate] =
        AddEditorItem(levelButtons, {"Duplicate", kItemButton, kElemDuplicatePresets, 0, 0, 0, 0, 0, 1, 0});
    slots[kSlotPresetRemove] = AddEditorItem(
        levelButtons, {"Remove", kItemSubPage, kElemAskRemovePresets, 0, 0, 0, 0, kLePageRemovePresets, 1, 0});
    slots[kSlotPresetToLibrary] =
        AddEditorItem(levelButtons, {">>", kItemButton, kElemPresetsToLibrary, 0, 0, 0, 0, 0, 1, 0});
    CMenuPanel* libraryButtons =
        AddEditorPanel(presets, "", libraryList->desc.position.x, buttonY, listWidth, row, 1, 4);
    // Show sends the same kElemEditPreset as Edit; p1 tells them apart, 0 for the level's list and
    // 1 for the library's.
    slots[kSlotPresetShow] =
        AddEditorItem(libraryButtons, {"Show", kItemSubPage, kElemEditPreset, 1, 0, 0, 0, kLePagePresetEditor, 1, 0});
    slots[kSlotLibraryRemove] = AddEditorItem(libraryButtons, {"Remove", kItemSubPage, kElemAskRemoveLibraryPresets, 0,
                                                               0, 0, 0, kLePageRemoveLibraryPresets, 1, 0});
    slots[kSlotPresetToLevel] =
        AddEditorItem(libraryButtons, {"<<", kItemButton, kElemPresetsToLevel, 0, 0, 0, 0, 0, 1, 0});
    AddEditorItem(libraryButtons, {"Close", kItemCloseButton, kElemClosePresets, 0, 0, 0, 0, 0, 0, 0});
    slots[kSlotPresetBottom] = libraryButtons;
    // As wide as both lists and the gap: 2 x 400 + 100 = 900 with a column of 200. Having 0 rows,
    // it is there for its header.
    slots[kSlotPresetTitle] = AddEditorPanel(presets, "Presets", 0.0f, listY + listHeight * 0.5f + row * 0.5f,
                                             2.0f * listWidth + column.Scaled() * 0.5f, row, 0, 1);

    // The preset editor.
    CMenuPage* editor = page(kLePagePresetEditor);
    CMenuPanel* editList = AddEditorPanel(editor, "Edit Preset", 0.0f, 0.0f, kDialogWidth, row, 12, 1);
    slots[kSlotPresetEditorList] = editList;
    CMenuPanel* editButtons = AddEditorPanel(editor, "", 0.0f, -500.0f + row, kDialogWidth, row, 1, 2);
    slots[kSlotPresetEditorTop] =
        AddEditorItem(editButtons, {"Top", kItemButton, kElemPresetEditorTop, 0, 0, 0, 0, 0, 0, 0});
    AddEditorItem(editButtons, {"Back", kItemSubPage, kElemPresetEditorBack, 0, 0, 0, 0, kLePagePresets, 0, 1});

    // New Preset: its name and the two answers.
    CMenuPage* newPreset = page(kLePageNewPreset);
    AddEditorPanel(newPreset, "New Preset", 0.0f, row, kDialogWidth, row, 1, 1);
    CMenuPanel* newButtons = AddEditorPanel(newPreset, "", 0.0f, -row, kDialogWidth, row, 1, 2);
    AddEditorItem(newButtons, {"Cancel", kItemSubPage, kElemNewPresetCancel, 0, 0, 0, 0, kLePagePresets, 0, 1});
    AddEditorItem(newButtons, {"OK", kItemSubPage, kElemEditPreset, 0, 0, 1, 0, kLePagePresetEditor, 0, 1});

    // Select Name: the backup's name.
    CMenuPage* nameDialog = page(kLePageBackupName);
    // This panel has to be added before the buttons: RefreshBackupNameDialog takes panel 0 for the
    // name and panel 1 for the buttons.
    CMenuPanel* namePanel = AddEditorPanel(nameDialog, "Select Name", 0.0f, row, kDialogWidth, row, 1, 1);
    {
        // EditorItem has no place for an input buffer, so the item is made directly. It gets the
        // address of the member enteredBackupName, where EnterBackupName reads the typed text.
        MenuItemDesc input;
        input.kind = kItemTextInput;
        input.event.actionCode = kElemBackupName;
        input.inputBuffer = enteredBackupName;
        input.inputSize = sizeof enteredBackupName;
        CMenuItem* made = new CMenuItem(input, namePanel);
        namePanel->AddItem(made);
    }
    CMenuPanel* nameButtons = AddEditorPanel(nameDialog, "", 0.0f, -row, kDialogWidth, row, 1, 2);
    AddEditorItem(nameButtons, {"Back", kItemCloseButton, 0, 0, 0, 0, 0, 0, 0, 1});
    // Has no action and is disabled until RefreshBackupNameDialog has looked at the name.
    slots[kSlotBackupSave] = AddEditorItem(nameButtons, {"Save", kItemButton, 0, 0, 0, 0, 0, 0, 1, 0});

    // The leave warning; its text is the editor's when it asks.
    CMenuPage* leave = page(kLePageLeave);
    // SetLeaveQuestion writes to the first item of the page's first panel, so this blank line must
    // come first.
    AddEditorItem(AddEditorPanel(leave, "", 0.0f, row, kDialogWidth, row, 1, 1),
                  {"", kItemTextLine, 0, 0, 0, 0, 0, 0, 0, 0});
    CMenuPanel* leaveButtons = AddEditorPanel(leave, "", 0.0f, -row, kDialogWidth, row, 1, 2);
    AddEditorItem(leaveButtons, {"No", kItemCloseButton, 0, 0, 0, 0, 0, 0, 0, 1});
    // p1 = 1 tells this press from the file menu's Close, which sends kElemClose with 0.
    AddEditorItem(leaveButtons, {"Yes", kItemCloseButton, kElemClose, 1, 0, 0, 0, 0, 0, 1});

    for (const FixedPage& fixed : kFixedPages) {
        CMenuPage* made = page(fixed.id);
        float y = 2.0f * row;
        const bool hasLine = fixed.lists == 0;
        if (hasLine) {
            CMenuPanel* text = AddEditorPanel(made, "", 0.0f, y, kDialogWidth, row, 2, 1);
            AddEditorItem(text, {fixed.text, kItemTextLine, 0, 0, 0, 0, 0, 0, 0, 0});
        }
        for (uint32_t i = 0; i < fixed.lists; ++i) {
            // Spreads the lists evenly about the middle: one list is centred at 0, two are centred
            // at -350 and 350 and touch at 0.
            CMenuPanel* list = AddEditorPanel(made, i == 0 ? fixed.text : "",
                                              (float(i) - 0.5f * float(fixed.lists - 1)) * kDialogWidth, y,
                                              kDialogWidth, row, 4, fixed.columns);
            if (i == 0 && fixed.slot != 0)
                slots[fixed.slot] = list;
        }
        if (fixed.slot == kSlotInputPanel || fixed.slot == kSlotSpawnerPanel || fixed.slot == kSlotHullPanel)
            LayOutLinkDialog(Panel(fixed.slot));
        uint32_t buttons = 0;
        for (const FixedButton& button : fixed.buttons)
            buttons += button.text ? 1 : 0;
        if (buttons == 0)
            continue;
        // The number of buttons becomes the number of columns, so they share one row. The panel is
        // added last, which leaves the text or first list as panel 0, where FirstPanel looks.
        CMenuPanel* row2 = AddEditorPanel(made, "", 0.0f, -2.0f * row, kDialogWidth, row, 1, buttons);
        for (const FixedButton& button : fixed.buttons)
            if (button.text)
                AddEditorItem(row2, {button.text, button.kind, button.id, 0, 0, 0, 0, button.target, 0, 1});
    }
}

namespace {

// Counts the level's presets, not the library's: at 499 New still opens its dialog, at 500 it
// turns into a plain button.
constexpr int32_t kPresetLimit = 500;

void SetItemState(CMenuItem* item, uint32_t disabled) {
    if (!item || item->desc.disabled == disabled)
        return;
    item->desc.disabled = disabled;
    item->Restyle();
}

}  // namespace

bool CLeGui::PresetWindowShows() const {
    const CMenuPage* page = pages[kLePagePresets];
    return page && (page->openDepth > 0 || page->transition);
}

// Works in three steps: find the preset to reveal, refill the lists if rebuild is not 0, and set
// the buttons, which is done even without a refill. p1 to p3 are the values the Remove button is
// to send; all 0 means no question is asked.
void CLeGui::RefreshPresetLists(uint32_t rebuild, uint32_t p1, uint32_t p2, uint32_t p3, const CPreset* reveal) {
    if (!owner)
        return;
    const NX_CPtrArray* lists[2] = {&owner->presets, &owner->presetLibrary};
    uint32_t* collapsed[2] = {levelListCollapsed, libraryListCollapsed};
    int32_t revealSide = -1, revealRow = -1;
    for (int32_t side = 0; side < 2 && reveal && revealSide < 0; ++side)
        for (int32_t i = 0; i < lists[side]->GetCount(); ++i)
            if (lists[side]->GetAt(i) == reveal) {
                // Opens the preset's group before the lists are refilled, so that its row can be
                // found below. The match above is by pointer, so an equal copy is not revealed.
                const int32_t category = GetElementCategory(reveal->elementType);
                if (category >= 0 && category < kLeGuiGroups)
                    collapsed[side][category] = 0;
                revealSide = side;
                revealRow = i;
                break;
            }
    // Undo steps rebuild the level's presets many times while no one looks.
    if (rebuild == kPresetListsWhenShown && !reveal && !PresetWindowShows()) {
        // Marks the refill as owed and goes on, so the buttons below are still updated. A preset
        // to reveal is not put off.
        presetListsStale = 1;
        rebuild = 0;
    }
    if (rebuild) {
        presetListsStale = 0;
        for (int32_t side = 0; side < 2; ++side) {
            CMenuPanel* panel = Panel(kSlotLevelList + side);
            panel->DeleteItems();
            FillPresetList(panel, side, kElemLevelPresetRow, 1, collapsed[side]);
            panel->Update();
            // The highest useful scroll: 30 rows with 12 visible give 18. It is negative for a
            // short list, 5 - 12 = -7, which is why scroll is capped by it first and raised to 0
            // afterwards.
            const int32_t last = panel->items->GetCount() - panel->VisibleRows();
            int32_t scroll = presetListScroll[side];
            if (side == revealSide) {
                // The header rows shift the presets: scroll to the preset's own row.
                const int32_t columns = panel->desc.columns > 0 ? int32_t(panel->desc.columns) : 1;
                // Both lists use the same row id, so a row is matched by its preset index in
                // parameter and its side in words[0]. Preset 5 with two headers above it is item
                // 7, and in one column scrolls to 7; a preset not found keeps the old scroll.
                for (int32_t k = 0; k < panel->items->GetCount(); ++k) {
                    const MenuEvent& event = panel->items->Get<CMenuItem>(k)->desc.event;
                    if (event.actionCode == kElemLevelPresetRow && int32_t(event.parameter) == revealRow &&
                        int32_t(event.words[0]) == side) {
                        scroll = k / columns;
                        break;
                    }
                }
            }
            scroll = scroll > last ? last : scroll;
            panel->scrollIndex = scroll < 0 ? 0 : scroll;
            panel->UpdateScrollBar();
            panel->UpdateVisibleRows();
            panel->LayoutRows();
            if (PresetWindowShows())
                panel->SetFade(pages[kLePagePresets]->fade);
        }
    }
    const int32_t levelChosen = owner->GetListCount(0);
    const int32_t libraryChosen = owner->GetListCount(1);
    // Edit needs exactly one chosen preset, the others at least one: with 0 chosen all are
    // disabled, with 3 just Edit is.
    SetItemState(Item(kSlotPresetEdit), levelChosen == 1 ? 0 : 1);
    SetItemState(Item(kSlotPresetDuplicate), levelChosen == 0 ? 1 : 0);
    SetItemState(Item(kSlotPresetToLibrary), levelChosen == 0 ? 1 : 0);
    if (CMenuItem* remove = Item(kSlotPresetRemove)) {
        // Without a question to ask the preset goes at once.
        const bool ask = p1 != 0 || p2 != 0 || p3 != 0;
        remove->desc.kind = ask ? kItemSubPage : kItemButton;
        remove->desc.targetPage = ask ? 8 : 0;
        remove->desc.event.actionCode = ask ? 134 : 29;
        remove->desc.event.parameter = p1;
        remove->desc.event.words[0] = p2;
        remove->desc.event.words[1] = p3;
        SetItemState(remove, levelChosen == 0 ? 1 : 0);
    }
    if (CMenuItem* add = Item(kSlotPresetNew)) {
        const bool full = owner->presets.GetCount() >= kPresetLimit;
        add->desc.kind = full ? kItemButton : kItemSubPage;
        add->desc.targetPage = full ? 0 : 6;
        add->desc.event.actionCode = full ? 45 : 132;
    }
    // The library follows the same rule, with Show in the place of Edit.
    SetItemState(Item(kSlotPresetShow), libraryChosen == 1 ? 0 : 1);
    SetItemState(Item(kSlotLibraryRemove), libraryChosen == 0 ? 1 : 0);
    SetItemState(Item(kSlotPresetToLevel), libraryChosen == 0 ? 1 : 0);
}

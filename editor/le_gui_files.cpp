/*
 * Runs the file menu and the dialogs for saving, backing up, restoring and leaving a level, plus
 * the message pages. The menu's panel is built afresh in the base page when it opens, and its
 * items lead to pages built beforehand. A typed backup name goes through EnterBackupName, which
 * keeps or refuses it, and RefreshBackupNameDialog then settles what "Save" will do. Changes go
 * into the descriptor of an item or panel first, and a restyle, rebuild or redraw follows to show
 * them.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "editor/le_element_ids.h"
#include "editor/le_gui.h"
#include "editor/le_gui_build.h"
#include "editor/le_page_ids.h"
#include "editor/level_editor.h"
#include "elements/labels.h"
#include "engine/core/text.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "menus/menu_trace.h"
#include "platform/os/files.h"

namespace {

// The folder of the last savepoint: UpdateSaveButtons looks there for something to back up, and
// EnterBackupName refuses it as a typed name.
constexpr const char* kLastSaveName = "AutomaticLastSave";
// Has to equal the number of items OpenFileMenu adds, because both the panel's height and its
// visible rows come from it.
constexpr int32_t kFileMenuRows = 5;
constexpr uint32_t kNameFilterFiles = 4;

void RedrawFilesPanel(CMenuPanel* panel) {
    panel->Update();
    if (panel->page->openDepth > 0 || panel->page->transition)
        panel->SetFade(panel->page->fade);
}

// The item of the file menu that presses with the element id.
CMenuItem* FileMenuItem(const CLeGui& gui, int32_t id) {
    const CMenuPanel* menu = gui.Panel(kSlotFileMenu);
    if (!menu)
        return nullptr;
    for (int32_t i = 0; i < menu->items->GetCount(); ++i) {
        CMenuItem* item = menu->items->Get<CMenuItem>(i);
        if (item->desc.event.actionCode == id)
            return item;
    }
    return nullptr;
}

void SetItemDisabled(CMenuItem* item, uint32_t disabled) {
    if (!item || item->desc.disabled == disabled)
        return;
    item->desc.disabled = disabled;
    item->Restyle();
}

CMenuPanel* FirstPanel(CMenuPage* page) {
    return page && page->panels->GetCount() > 0 ? page->panels->Get<CMenuPanel>(0) : nullptr;
}

// Writes the word alone for kUndoNoAction, else the word and the action's name. The result is
// compared with the stored caption first, so repeated calls with the same state do not set the
// text again.
void SetButtonLabel(CMenuItem* item, const char* word, uint32_t enabled, uint32_t code) {
    if (!item)
        return;
    char text[96];
    if (code == kUndoNoAction)
        std::snprintf(text, sizeof text, "%s", word);
    else
        std::snprintf(text, sizeof text, "%s: %s", word, GetUndoActionName(int32_t(code)).c_str());
    if (std::strcmp(item->desc.text, text) != 0)
        SetEditorItemText(item, text);
    SetItemDisabled(item, enabled ? 0 : 1);
}

}  // namespace

void CLeGui::SetUndoLabel(uint32_t enabled, uint32_t actionCode) {
    undoEnabled = enabled;
    undoCode = actionCode;
    SetButtonLabel(Item(kSlotUndo), "Undo", enabled, actionCode);
}

void CLeGui::SetRedoLabel(uint32_t enabled, uint32_t actionCode) {
    redoEnabled = enabled;
    redoCode = actionCode;
    SetButtonLabel(Item(kSlotRedo), "Redo", enabled, actionCode);
}

void CLeGui::OpenFileMenu() {
    // 1. A second press closes the open file menu.
    if (HasPropertyMenu(kSlotFileMenu)) {
        openPage = 0;
        for (const PropertyMenuEntry& entry : kPropertyMenuTable)
            ClosePropertyMenu(entry.slot);
        return;
    }
    // 2. Other property menus close first.
    openPage = kLeGuiOnlyPropertyMenus;
    for (const PropertyMenuEntry& entry : kPropertyMenuTable)
        ClosePropertyMenu(entry.slot);
    const CMenuPanel* first = Panel(kSlotTopPanel);
    const float width = 1.5f * column.Scaled();
    // The same sum AddEditorPanel makes, needed here to find the centre from the top edge: at a
    // row height of 30 it is 5 x 30 + 35 = 185.
    const float height = float(kFileMenuRows) * column.rowHeight + kEditorPanelMargin;
    // Positions are panel centres, so half of each width is added to put the menu's left edge on
    // the top panel's right edge. A top panel at x -700 and 200 wide ends at -600, and a menu 300
    // wide is then centred at -450.
    const float x = first ? first->desc.position.x + first->desc.size.x * 0.5f + width * 0.5f : 0.0f;
    const float top = first ? first->desc.position.y + first->desc.size.y * 0.5f : 500.0f;
    CMenuPanel* menu =
        AddEditorPanel(pages[kLePageBase], "", x, top - height * 0.5f, width, column.rowHeight, kFileMenuRows, 1);
    // The slot must be filled before UpdateSaveButtons runs, since FileMenuItem finds the items
    // through it.
    slots[kSlotFileMenu] = menu;
    AddEditorItem(menu, {"Save", kItemButton, kElemSave, 0, 0, 0, 0, 0, 0, 0});
    AddEditorItem(menu, {"Load Last Savepoint", kItemSubPage, kElemLoadLastSavepoint, 0, 0, 0, 0, kLePageRevert, 0, 0});
    AddEditorItem(menu,
                  {"Backup Last Savepoint", kItemSubPage, kElemBackupNameDialog, 0, 0, 0, 0, kLePageBackupName, 0, 0});
    AddEditorItem(menu, {"Load Backup", kItemSubPage, kElemBackupList, 0, 0, 0, 0, kLePageBackupList, 0, 0});
    AddEditorItem(menu, {"Close", kItemSubPage, kElemClose, 0, 0, 0, 0, kLePageLeave, 0, 0});
    // 3. Its buttons show whether the level is saved.
    UpdateSaveButtons();
    RedrawFilesPanel(menu);
}

void CLeGui::UpdateSaveButtons() {
    const uint32_t saved = owner ? owner->saved : 1;
    SetItemDisabled(FileMenuItem(*this, 16), saved);
    SetItemDisabled(FileMenuItem(*this, 168), saved);
    if (CMenuItem* backup = FileMenuItem(*this, 164)) {
        // The level name is joined straight onto the folder, so the folder string must end in its
        // separator: "X/" and "Foo" give "X/Foo.lvl". Without an owner it is empty and the backup
        // item is disabled.
        const std::string folder = owner ? owner->BackupFolder(kLastSaveName) : std::string();
        const std::string level = owner ? owner->levelName : "";
        const bool there = !folder.empty() && OsGetPathKind(folder + level + ".lvl") == OsPathKind::File;
        SetItemDisabled(backup, there ? 0 : 1);
    }
    // A saved level needs no question, so the item turns into a plain button without a target
    // page. A changed kind takes a Rebuild, where the disabled flag needs just a Restyle.
    if (CMenuItem* close = FileMenuItem(*this, 15)) {
        const uint32_t kind = saved ? kItemButton : kItemSubPage;
        if (close->desc.kind != kind) {
            close->desc.kind = kind;
            close->desc.targetPage = saved ? 0 : 32;
            close->Rebuild();
        }
    }
}

void CLeGui::RefreshBackupNameDialog() {
    CMenuPage* page = pages[kLePageBackupName];
    if (!page || page->panels->GetCount() < 2)
        return;
    // 1. The dialog is centred.
    CMenuPanel* names = page->panels->Get<CMenuPanel>(0);
    CMenuPanel* buttons = page->panels->Get<CMenuPanel>(1);
    // Half a height above and below zero makes the two panels meet at the screen's middle: both 65
    // high, they are centred at 32.5 and -32.5.
    names->desc.position.y = names->desc.size.y * 0.5f;
    buttons->desc.position.y = -buttons->desc.size.y * 0.5f;
    // The input keeps to names a folder can take.
    if (names->items->GetCount() > 0)
        names->items->Get<CMenuItem>(0)->desc.inputClass = kNameFilterFiles;
    // 2. "Save" needs a name; what it does depends on what the name holds.
    CMenuItem* save = Item(kSlotBackupSave);
    if (owner)
        owner->EnsureBackupFolder();
    if (save) {
        save->desc.disabled = enteredBackupName[0] && IsBackupNameAllowed(enteredBackupName) ? 0 : 1;
        // 3. A free name saves; a taken one asks first; a file of the name is refused.
        const std::string folder = owner ? owner->BackupFolder(enteredBackupName) : std::string();
        // The last character, the separator, is cut off so that the folder itself is asked about.
        // An empty string has to be caught first, as size() - 1 would wrap around; it counts as a
        // free name.
        const OsPathKind kind = folder.empty() ? OsPathKind::Missing : OsGetPathKind(folder.substr(0, folder.size() - 1));
        if (kind == OsPathKind::Missing) {
            save->desc.kind = kItemButton;
            save->desc.event.actionCode = kElemKeepBackup;
            save->desc.targetPage = 0;
            save->desc.closesPage = 1;
        } else if (kind == OsPathKind::Directory) {
            // The name belongs to an existing folder, so Save leads to the overwrite question,
            // whose "Yes" sends the same kElemKeepBackup as the direct save.
            save->desc.kind = kItemSubPage;
            save->desc.event.actionCode = kElemOverwriteBackup;
            save->desc.targetPage = kLePageOverwriteBackup;
            save->desc.closesPage = 1;
        }
        save->Rebuild();
    }
    // 4. Both panels redrawn.
    RedrawFilesPanel(names);
    RedrawFilesPanel(buttons);
}

// Ends in one of three ways: the reserved name closes the dialog, puts the kept name back and
// opens a notice; another typed name becomes the kept one; an empty field gets the kept name
// again. With "A" kept, clearing the field brings back "A".
void CLeGui::EnterBackupName() {
    if (std::strcmp(enteredBackupName, kLastSaveName) == 0) {
        ClosePage(kLePageBackupName);
        std::memcpy(enteredBackupName, backupName, sizeof enteredBackupName);
        menu->OpenPageFrom(kLePageBackupNameReserved, nullptr);
        openDialog = kLePageBackupNameReserved;
        return;
    }
    // These copies move whole arrays by the size of their destination, in both directions, so
    // enteredBackupName and backupName must be equally long.
    if (enteredBackupName[0])
        std::memcpy(backupName, enteredBackupName, sizeof backupName);
    else
        std::memcpy(enteredBackupName, backupName, sizeof enteredBackupName);
    RefreshBackupNameDialog();
}

void CLeGui::FillBackupList() {
    CMenuPage* page = pages[kLePageBackupList];
    if (!page || page->panels->GetCount() < 2)
        return;
    CMenuPanel* list = page->panels->Get<CMenuPanel>(0);
    CMenuPanel* buttons = page->panels->Get<CMenuPanel>(1);
    // 1. The old list goes.
    list->DeleteItems();
    buttons->DeleteItems();
    backupNames.clear();
    // 2. A backup is a folder of an ASCII name that holds the level's file;
    // the work folders of a backup under way ('~') are none.
    const std::string level = owner ? owner->LevelFolder() : std::string();
    std::vector<OsFolderEntry> entries;
    if (!level.empty())
        OsListFolder(level + "Backup", entries);
    for (const OsFolderEntry& entry : entries) {
        if (entry.kind != OsPathKind::Directory || !IsAsciiOnly(entry.name) || !IsBackupNameAllowed(entry.name.c_str()))
            continue;
        // owner is used unchecked because entries exist only when level is not empty, which takes
        // an owner.
        const std::string file = level + "Backup/" + entry.name + "/" + owner->levelName + ".lvl";
        if (OsGetPathKind(file) != OsPathKind::File)
            continue;
        // The index is read before the name is appended, so rows and backupNames stay in step even
        // when folders are skipped: if the second of three is, the third gets index 1.
        // ChooseBackup turns the index back into the name.
        AddEditorItem(list, {entry.name.c_str(), kItemCloseButton, kElemChooseBackup, int32_t(backupNames.size()), 0, 0,
                             0, 0, 0, 1});
        backupNames.push_back(entry.name);
    }
    // 3. The list's heading, and at most ten rows.
    const bool none = backupNames.empty();
    std::snprintf(list->desc.header, sizeof list->desc.header, "%s", none ? "No backup available." : "Select Backup");
    const uint32_t rows = none ? 1 : uint32_t(backupNames.size() < 10 ? backupNames.size() : 10);
    list->desc.visibleRows = rows;
    list->desc.size.y = float(rows) * column.rowHeight + kEditorPanelMargin;
    list->desc.position = Vec3{0.0f, list->desc.size.y * 0.5f, 0.0f};
    // 4. "OK" when there is nothing to choose, else "Back".
    AddEditorItem(buttons, {none ? "OK" : "Back", kItemCloseButton, 0, 0, 0, 0, 0, 0, 0, 1});
    buttons->desc.columns = 1;
    buttons->desc.visibleRows = 1;
    buttons->desc.size.y = column.rowHeight + kEditorPanelMargin;
    buttons->desc.position = Vec3{0.0f, -buttons->desc.size.y * 0.5f, 0.0f};
    RedrawFilesPanel(list);
    RedrawFilesPanel(buttons);
}

void CLeGui::ChooseBackup(int32_t index) {
    chosenBackupText = index >= 0 && size_t(index) < backupNames.size() ? backupNames[size_t(index)] : std::string();
    menu->OpenPageFrom(kLePageRestoreBackup, nullptr);
    openDialog = kLePageRestoreBackup;
}

void CLeGui::ShowMessage(int32_t page, const char* text) {
    if (page <= 0 || page >= kLeGuiPageCount || !pages[page])
        return;
    CMenuPanel* panel = FirstPanel(pages[page]);
    if (!panel)
        return;
    CMenuItem* line = panel->items->GetCount() > 0 ? panel->items->Get<CMenuItem>(0) : nullptr;
    // Pages built with a list panel start without a line, so the first message makes one and later
    // messages reuse it.
    if (!line || line->desc.kind != kItemTextLine) {
        panel->DeleteItems();
        line = AddEditorItem(panel, {"", kItemTextLine, 0, 0, 0, 0, 0, 0, 0, 0});
    }
    SetEditorItemText(line, text ? text : "");
    RedrawFilesPanel(panel);
    menu->OpenPageFrom(uint32_t(page), nullptr);
    openDialog = page;
    // Recorded sessions read from the trace what the message said.
    if (CMenuTrace* trace = GetMenuTrace())
        trace->EditorListLine(text ? text : "");
}

void CLeGui::ShowObjectLimitMessage(const char* name) {
    char text[160];
    std::snprintf(text, sizeof text, "New %s would exceed the maximum limit.", name ? name : "");
    ShowMessage(kLePageMessage, text);
}

// Sets the question's wording but does not open the page; the library's Remove item does that as a
// sub-page item. A count of 1 says "preset", others "presets".
void CLeGui::ConfirmPresetRemoval(int32_t count) {
    CMenuPanel* panel = FirstPanel(pages[kLePageRemoveLibraryPresets]);
    if (!panel || panel->items->GetCount() == 0)
        return;
    char text[200];
    std::snprintf(text, sizeof text,
                  "This will remove the selected preset%s from the library. This step can not be undone.\nContinue?",
                  count == 1 ? "" : "s");
    SetEditorItemText(panel->items->Get<CMenuItem>(0), text);
    RedrawFilesPanel(panel);
}

void CLeGui::AskToSaveDroppedSections() {
    menu->OpenPageFrom(uint32_t(kLePageDroppedSections), nullptr);
    openDialog = kLePageDroppedSections;
}

// Fills the leave page's text panel from the owner's warning, so it needs the pages built. The
// height follows the line count: 3 lines at a row height of 30 make 3 x 30 + 35 = 125, and a count
// below 1 is raised to 1.
void CLeGui::SetLeaveQuestion() {
    CMenuPanel* panel = FirstPanel(pages[kLePageLeave]);
    if (!panel || !owner || panel->items->GetCount() == 0)
        return;
    char text[512] = {};
    int32_t lines = 1;
    float width = 0.0f;
    owner->GetLeaveWarning(3, text, sizeof text, &lines, &width);
    CMenuItem* line = panel->items->Get<CMenuItem>(0);
    SetEditorItemText(line, text);
    if (lines < 1)
        lines = 1;
    panel->desc.visibleRows = uint32_t(lines);
    panel->desc.size.y = float(lines) * column.rowHeight + kEditorPanelMargin;
    RedrawFilesPanel(panel);
}

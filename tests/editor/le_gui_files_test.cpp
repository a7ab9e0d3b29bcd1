/*
 * Checks the editor panel's file menu, backup dialogs and messages without drawing or real input.
 * A test hands an element's id to the panel as an event, then looks at the command that comes back
 * and at the items, pages and texts the panel changed. The panel reads the state of the editor,
 * such as its saved flag and the backups on disk, so the tests change that state between presses,
 * and what one press opened is still there for the next.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "editor/le_element_ids.h"
#include "editor/le_gui.h"
#include "editor/le_page_ids.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_event.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "tests/editor/editor_files_fixture.h"

namespace {

// Adds shortcuts to the fixture for pressing elements and finding items. They look the panels up
// on each call, so a test gets the present menu or page after a press has changed it.
class LeGuiFilesTest : public EditorFilesTest {
protected:
    CLeGui& Gui() { return *editor->panel; }
    // Items are found by the action code they send, not by their place in the menu. The result is
    // null when the file menu is closed or has no such item, so a test must have opened the menu
    // before using it.
    CMenuItem* FileItem(int32_t id) {
        CMenuPanel* menu = Gui().Panel(kSlotFileMenu);
        if (!menu)
            return nullptr;
        for (int32_t i = 0; i < menu->items->GetCount(); ++i)
            if (menu->items->Get<CMenuItem>(i)->desc.event.actionCode == id)
                return menu->items->Get<CMenuItem>(i);
        return nullptr;
    }
    // The panel's answer to a press of the element.
    EditorCommand Press(int32_t id, uint32_t p1 = 0) {
        // The event goes straight to TranslateEvent. Some presses only change the panel, and for
        // those the returned command is of no interest; others, such as closing a saved level, are
        // answered with a command for the editor.
        MenuEvent event;
        event.actionCode = id;
        event.parameter = p1;
        EditorCommand command;
        Gui().TranslateEvent(event, command);
        return command;
    }
    CMenuPanel* Page17List() { return Gui().pages[kLePageBackupList]->panels->Get<CMenuPanel>(0); }
    CMenuPanel* Page17Buttons() { return Gui().pages[kLePageBackupList]->panels->Get<CMenuPanel>(1); }
};

TEST_F(LeGuiFilesTest, TheFileMenuFollowsTheSavedFlagAndTheLastSave) {
    Press(kElemFileMenu);
    ASSERT_NE(Gui().Panel(kSlotFileMenu), nullptr);
    EXPECT_EQ(Gui().openPage, kLeGuiOnlyPropertyMenus);
    const char* texts[] = {"Save", "Load Last Savepoint", "Backup Last Savepoint", "Load Backup", "Close"};
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_STREQ(Gui().Panel(kSlotFileMenu)->items->Get<CMenuItem>(i)->desc.text, texts[i]);
    // Saved: nothing to save or revert, and "Close" leaves at once.
    EXPECT_EQ(FileItem(16)->desc.disabled, 1u);
    EXPECT_EQ(FileItem(168)->desc.disabled, 1u);
    EXPECT_EQ(FileItem(164)->desc.disabled, 0u) << "the last save exists";
    EXPECT_EQ(FileItem(15)->desc.kind, kItemButton);
    // The press has no parameter, and since the level is saved it is answered with the leave
    // command at once, with word1 at 0.
    EditorCommand close = Press(kElemClose);
    EXPECT_EQ(close.code, kCmdLeave);
    EXPECT_EQ(close.word1, 0u);
    EXPECT_EQ(Gui().openDialog, 0);
    // A change: saving and reverting are offered, "Close" asks.
    Change(5);
    EXPECT_EQ(FileItem(16)->desc.disabled, 0u);
    EXPECT_EQ(FileItem(168)->desc.disabled, 0u);
    // The same item now leads to page 32 instead of acting as a plain button, so the user is asked
    // before changes are lost.
    EXPECT_EQ(FileItem(15)->desc.kind, kItemSubPage);
    EXPECT_EQ(FileItem(15)->desc.targetPage, 32u);
    Press(kElemClose);
    EXPECT_EQ(Gui().openDialog, kLePageLeave);
    // Parameter 1 is the answer given in the question. It gets past the dialog and comes back in
    // word1 of the command, which tells this way of leaving apart from the one without changes.
    close = Press(kElemClose, 1);
    EXPECT_EQ(close.code, kCmdLeave);
    EXPECT_EQ(close.word1, 1u);
    // Without the last save there is nothing to back up.
    editor->DeleteAutomaticLastSave();
    // The menu is still open while the last save is deleted, so its items are brought up to date
    // before the check.
    Gui().UpdateSaveButtons();
    EXPECT_EQ(FileItem(164)->desc.disabled, 1u);
    // A second press of "File" closes the menu.
    Press(kElemFileMenu);
    EXPECT_EQ(Gui().Panel(kSlotFileMenu), nullptr);
    EXPECT_EQ(Gui().openPage, 0);
}

TEST_F(LeGuiFilesTest, TheNameDialogRefusesTheReservedNameAndOffersOverwriting) {
    Press(kElemBackupNameDialog);
    EXPECT_EQ(Gui().openDialog, kLePageBackupName);
    // The dialog opens with a name already filled in, so "Save" can be used without typing.
    EXPECT_STREQ(Gui().enteredBackupName, "Backup01");
    // The pointer is kept for the whole test: the panel changes this one item in place as the name
    // changes.
    CMenuItem* save = Gui().Item(kSlotBackupSave);
    EXPECT_EQ(save->desc.disabled, 0u);
    EXPECT_EQ(save->desc.event.actionCode, kElemKeepBackup) << "no such backup yet";
    EXPECT_EQ(Press(kElemKeepBackup).code, kCmdKeepBackup);
    // The reserved name.
    std::snprintf(Gui().enteredBackupName, sizeof Gui().enteredBackupName, "%s", "AutomaticLastSave");
    Press(kElemBackupName);
    EXPECT_EQ(Gui().openDialog, kLePageBackupNameReserved);
    // The refused text is replaced by the name that was valid before it, in the entry as well as
    // in the kept name.
    EXPECT_STREQ(Gui().enteredBackupName, "Backup01");
    EXPECT_STREQ(Gui().backupName, "Backup01");
    // An empty name disables "Save"; a refused one too.
    Gui().enteredBackupName[0] = 0;
    Gui().RefreshBackupNameDialog();
    EXPECT_EQ(save->desc.disabled, 1u);
    std::snprintf(Gui().enteredBackupName, sizeof Gui().enteredBackupName, "%s", "..");
    // Refreshing judges the text as it stands, without taking it over as an entered name would be.
    // ".." is refused because it means the parent folder and can't name a backup.
    Gui().RefreshBackupNameDialog();
    EXPECT_EQ(save->desc.disabled, 1u);
    // A taken name becomes the overwrite question.
    ASSERT_EQ(editor->WriteBackup("first"), 1u);
    std::snprintf(Gui().enteredBackupName, sizeof Gui().enteredBackupName, "%s", "first");
    Press(kElemBackupName);
    EXPECT_STREQ(Gui().backupName, "first");
    EXPECT_EQ(save->desc.event.actionCode, kElemOverwriteBackup);
    // "Save" now leads to page 16, where overwriting is confirmed, instead of writing directly.
    EXPECT_EQ(save->desc.targetPage, 16u);
    EXPECT_EQ(save->desc.kind, kItemSubPage);
    // An empty entry takes the kept name back.
    Gui().enteredBackupName[0] = 0;
    Press(kElemBackupName);
    EXPECT_STREQ(Gui().enteredBackupName, "first");
}

TEST_F(LeGuiFilesTest, TheBackupListShowsBackupsOfTheLevel) {
    // Only the last save's folder: it holds the level, so it is listed.
    editor->DeleteAutomaticLastSave();
    // With the last save gone no folder holds a level, so the page shows its empty form: another
    // header and a single "OK" button.
    Press(kElemBackupList);
    EXPECT_EQ(Gui().openDialog, kLePageBackupList);
    EXPECT_STREQ(Page17List()->desc.header, "No backup available.");
    ASSERT_EQ(Page17Buttons()->items->GetCount(), 1);
    EXPECT_STREQ(Page17Buttons()->items->Get<CMenuItem>(0)->desc.text, "OK");
    ASSERT_EQ(editor->WriteBackup("first"), 1u);
    ASSERT_EQ(editor->WriteBackup("second"), 1u);
    OsCreateDirectories(editor->LevelFolder() + "Backup/empty");  // no level in it
    OsCreateDirectories(editor->LevelFolder() + "Backup/~first");  // work of a backup under way
    Press(kElemBackupList);
    EXPECT_STREQ(Page17List()->desc.header, "Select Backup");
    // Both stray folders are left out: one has no level in it, the other has the "~" of unfinished
    // work in front of its name.
    EXPECT_EQ(Gui().backupNames, (std::vector<std::string>{"first", "second"}));
    ASSERT_EQ(Page17List()->items->GetCount(), 2);
    EXPECT_STREQ(Page17List()->items->Get<CMenuItem>(1)->desc.text, "second");
    EXPECT_STREQ(Page17Buttons()->items->Get<CMenuItem>(0)->desc.text, "Back");
    // The parameter is an index into backupNames counted from 0, so 1 chooses "second".
    Press(kElemChooseBackup, 1);
    EXPECT_EQ(Gui().chosenBackupText, "second");
    EXPECT_EQ(Gui().openDialog, kLePageRestoreBackup);
    // There are two backups, so 7 is past the end. The chosen text is emptied instead of keeping
    // "second" from the press before.
    Press(kElemChooseBackup, 7);
    EXPECT_EQ(Gui().chosenBackupText, "") << "beyond the list";
    EXPECT_EQ(Press(kElemRestoreYes).code, kCmdRestoreBackup);
}

TEST_F(LeGuiFilesTest, MessagesAndTheLeaveQuestionFillTheirPages) {
    // The caller gives only the kind of object, and the panel builds the sentence around it.
    Gui().ShowObjectLimitMessage("Preset");
    EXPECT_EQ(Gui().openDialog, kLePageMessage);
    const CMenuItem* line = Gui().pages[kLePageMessage]->panels->Get<CMenuPanel>(0)->items->Get<CMenuItem>(0);
    EXPECT_STREQ(line->desc.text, "New Preset would exceed the maximum limit.");
    Gui().ShowMessage(kLePageUndoMessage, "Unable to load undo state.");
    EXPECT_EQ(Gui().openDialog, kLePageUndoMessage);
    const CMenuPanel* list = Gui().pages[kLePageUndoMessage]->panels->Get<CMenuPanel>(0);
    // One message makes one line, and the page holds nothing else.
    ASSERT_EQ(list->items->GetCount(), 1);
    EXPECT_STREQ(list->items->Get<CMenuItem>(0)->desc.text, "Unable to load undo state.");
    struct Removal {
        int32_t count;
        const char* text;
    };
    // The count decides only between the singular and the plural wording: 1 gives "preset", 3
    // gives "presets", and the number itself isn't shown.
    const Removal removals[] = {
        {1, "This will remove the selected preset from the library. This step can not be undone.\nContinue?"},
        {3, "This will remove the selected presets from the library. This step can not be undone.\nContinue?"},
    };
    for (const Removal& r : removals) {
        Gui().ConfirmPresetRemoval(r.count);
        EXPECT_STREQ(
            Gui().pages[kLePageRemoveLibraryPresets]->panels->Get<CMenuPanel>(0)->items->Get<CMenuItem>(0)->desc.text,
            r.text);
    }
    char warning[512] = {};
    int32_t lines = 1;
    float width = 0.0f;
    // The question is asked only of a level with unsaved changes.
    editor->saved = 0;
    // The call returns 1 when there is something to ask and writes the question into the buffer.
    // The leave page must show the same text, so the two can't drift apart.
    EXPECT_EQ(editor->GetLeaveWarning(3, warning, sizeof warning, &lines, &width), 1u);
    EXPECT_STREQ(Gui().pages[kLePageLeave]->panels->Get<CMenuPanel>(0)->items->Get<CMenuItem>(0)->desc.text, warning);
}

}  // namespace

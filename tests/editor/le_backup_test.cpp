/*
 * Drives a real editor through saving, named backups, restores and step reloads, and compares what
 * is on disk with what the editor holds. Opening the level already leaves an AutomaticLastSave
 * backup. The tests then use the header's player level as a marker (5, 6, 7) that tells which
 * state a save, undo or restore brought back. Failures come from a save fault hook or from damaged
 * files, and the level, histories and older backups are compared before and after. The later tests
 * open presets and select objects before an undo: the undo reads a whole step file and makes the
 * objects anew, so ids taken beforehand lead to them afterwards, while old pointers do not.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "editor/le_entity.h"
#include "editor/le_gui.h"
#include "editor/le_hull.h"
#include "editor/le_page_ids.h"
#include "elements/element_factory.h"
#include "elements/enemy.h"
#include "elements/hull.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "files/level_header.h"
#include "game/level_snapshot.h"
#include "tests/editor/damaged_files.h"
#include "tests/editor/editor_files_fixture.h"

namespace {

// Adds paths and header reading to the shared fixture. The folder helpers ask the editor for its
// paths, so they need an open one; LevelFile() is built from the two names alone and also works
// while the editor is closed.
class LeBackupTest : public EditorFilesTest {
protected:
    std::string LevelFolderFile(const char* name) const { return editor->LevelFolder() + name; }
    std::string LastSave() const { return BackupFile("AutomaticLastSave"); }
    // The level file as the level reader sees its header value.
    int32_t SavedPlayerLevel() const {
        // Read from the disk and not from editor->levelHeader, so an unsaved change does not show:
        // after a save at 5 and a Change(6) this still gives 5.
        LevelHeader header = ReadHeaderOf(FileBytes(LevelFile()));
        return header.defaultPlayerLevel;
    }
    // The reader works on the parameter's own buffer, which lives until the header has been
    // returned, so a temporary such as FileBytes(...) may be passed in directly.
    static LevelHeader ReadHeaderOf(const std::vector<uint8_t> bytes) {
        ByteReader reader(bytes.data(), bytes.size());
        LevelHeader header;
        ReadLevelHeader(reader, header);
        return header;
    }
};

TEST_F(LeBackupTest, ALoadedLevelHasItsLastSaveAndLeavingDeletesIt) {
    EXPECT_EQ(FileBytes(LastSave()), FileBytes(LevelFile())) << "the first savepoint";
    state.reset();
    // The editor went with the level state, so the pointer is dropped at once. The path below is
    // put together from the sequence and level names because BackupFolder() would need the editor.
    editor = nullptr;
    EXPECT_EQ(OsGetPathKind(ModItemFilePath(kSequence, kLevel) + "Backup/AutomaticLastSave"), OsPathKind::Missing);
    EXPECT_EQ(OsGetPathKind(EditorRuntimeFolder(0)), OsPathKind::Missing);
}

TEST_F(LeBackupTest, SavingWritesTheLevelItsCheckByteAndTheLastSave) {
    Change(5);
    editor->levelHeader.checkPassed = 1;
    ASSERT_EQ(editor->SaveWithCheck(), 1u);
    EXPECT_EQ(editor->saved, 1u);
    EXPECT_EQ(editor->changesSinceSave, 0);
    EXPECT_EQ(SavedPlayerLevel(), 5);
    // The byte is the check's answer, whatever the header held before.
    const uint32_t passes = editor->CheckLevel(1) == 0 ? 1 : 0;
    // The CheckLevel call above was made by the test to learn the expected answer; its results are
    // cleared here so that they do not count in the list examined below.
    editor->ClearCheckResults();
    EXPECT_EQ(ReadHeaderOf(FileBytes(LevelFile())).checkPassed, passes);
    EXPECT_EQ(editor->lastCheckPassed, passes);
    EXPECT_EQ(editor->checkResults.GetCount(), 0) << "the results are freed";
    EXPECT_EQ(FileBytes(LastSave()), FileBytes(LevelFile()));
}

// The last save is added to, not replaced: Extra.txt gets into it with the first save, is deleted
// from the level folder, and must survive the second save there while Cave.lvl is brought up to
// date. A restore works the other way and makes the level folder equal to the backup.
TEST_F(LeBackupTest, SavingTwiceKeepsAFileDeletedInBetween) {
    WriteTestFile(LevelFolderFile("Extra.txt"), {1, 2, 3});
    Change(5);
    ASSERT_EQ(editor->SaveWithCheck(), 1u);
    EXPECT_TRUE(Exists(editor->BackupFolder("AutomaticLastSave") + "Extra.txt"));
    OsDeleteFile(LevelFolderFile("Extra.txt"));
    Change(6);
    ASSERT_EQ(editor->SaveWithCheck(), 1u);
    EXPECT_EQ(FileBytes(editor->BackupFolder("AutomaticLastSave") + "Extra.txt"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(FileBytes(LastSave()), FileBytes(LevelFile())) << "the newer level";
}

TEST_F(LeBackupTest, AFailedSaveLeavesFlagAndSavepointAsTheyWere) {
    Change(5);
    const std::vector<uint8_t> level = FileBytes(LevelFile());
    const std::vector<uint8_t> lastSave = FileBytes(LastSave());
    // Taken before the failure because the count must stay as it is: a save that reset it would
    // make the level look unchanged although nothing reached the disk.
    const int32_t changes = editor->changesSinceSave;
    // An errno value makes the step fail and 0 lets it go on, so files can still be created but
    // writing their contents fails as on a full disk.
    OsSetSaveFault([](OsSaveStep step, void*) { return step == OsSaveStep::Write ? ENOSPC : 0; });
    EXPECT_EQ(editor->SaveWithCheck(), 0u);
    OsSetSaveFault(nullptr);
    EXPECT_EQ(editor->saved, 0u);
    EXPECT_EQ(editor->changesSinceSave, changes);
    EXPECT_EQ(FileBytes(LevelFile()), level);
    EXPECT_EQ(FileBytes(LastSave()), lastSave);
    EXPECT_EQ(editor->panel->openDialog, kLePageMessage) << "the author is told";
}

TEST_F(LeBackupTest, ALevelThatLostSectionsAsksBeforeItIsSavedOver) {
    // An unknown section ends the reading: what follows it is dropped.
    state.reset();
    // The file is replaced while no editor is open, since the loss is noted when the level is
    // loaded. The bytes after the header are the part the reader gives up on.
    WriteTestFile(LevelFile(), LevelFileBytes(PlayableLevelHeader(), {0xE7, 0x03, 0, 0, 1, 2, 3, 4}));
    OpenEditor();
    EXPECT_EQ(editor->droppedSections, 1u);
    Change(4);
    editor->Undo(0, 0);  // a whole step file is read since, and the loss still counts
    Change(5);
    const std::vector<uint8_t> level = FileBytes(LevelFile());
    // A save held back for the question returns 0 just as a failed one does; the open dialog tells
    // the two apart. The file must stay untouched until the author accepts.
    EXPECT_EQ(editor->SaveWithCheck(), 0u);
    EXPECT_EQ(FileBytes(LevelFile()), level);
    EXPECT_EQ(editor->saved, 0u);
    EXPECT_EQ(editor->panel->openDialog, kLePageDroppedSections) << "the question";
    EXPECT_EQ(editor->SaveAcceptingDroppedSections(), 1u);
    EXPECT_EQ(SavedPlayerLevel(), 5);
    EXPECT_EQ(editor->saved, 1u);
    Change(6);
    EXPECT_EQ(editor->SaveWithCheck(), 1u) << "asked once";
}

TEST_F(LeBackupTest, RestoringTheLastSaveGivesTheSavedStateAndFreshHistories) {
    Change(5);
    ASSERT_EQ(editor->SaveWithCheck(), 1u);
    // Written after the save, so the backup lacks it. It must be gone after the restore, which
    // shows that the folder is replaced and not merged.
    WriteTestFile(LevelFolderFile("Later.txt"), {9});
    Change(6);
    Change(7);
    // The backup holds 5, while 6 and 7 are unsaved steps. The restore drops all three recorded
    // steps and starts the history over at index 0, with the state file of the restored level as
    // its base and no file left for a next step.
    ASSERT_EQ(editor->RestoreBackup("AutomaticLastSave"), 1u);
    EXPECT_EQ(editor->levelHeader.defaultPlayerLevel, 5);
    EXPECT_EQ(SavedPlayerLevel(), 5);
    EXPECT_FALSE(Exists(LevelFolderFile("Later.txt"))) << "the level folder is the backup's";
    EXPECT_EQ(editor->undoIndex[0], 0);
    EXPECT_TRUE(Codes(0).empty());
    EXPECT_TRUE(Exists(EditorStateFilePath(0, 0, 0)));
    EXPECT_FALSE(Exists(EditorStateFilePath(1, 0, 0)));
    EXPECT_EQ(editor->saved, 1u);
    EXPECT_EQ(OsGetPathKind(editor->LevelFolder() + "Backup/~restore"), OsPathKind::Missing);
}

TEST_F(LeBackupTest, AFailedRestoreChangesNothing) {
    Change(5);
    ASSERT_EQ(editor->SaveWithCheck(), 1u);
    // Three states are kept apart from here on: the backup holds 5, the level file 6 and the
    // editor's memory 7. A failed restore must leave 6 and 7 where they are, and a successful one
    // gives 5.
    ASSERT_EQ(editor->WriteBackup("first"), 1u);
    Change(6);
    ASSERT_EQ(editor->SaveWithCheck(), 1u);
    WriteTestFile(LevelFolderFile("Script.txt"), {4});
    Change(7);
    const std::vector<uint8_t> level = FileBytes(LevelFile());
    const std::vector<uint32_t> codes = Codes(0);
    // The backup's copy fails part way: its second file cannot be written.
    WriteTestFile(editor->BackupFolder("first") + "Zed.txt", {1});
    // The hook's lambda captures nothing, so its counter has to be static. It is set to 0
    // separately because a static keeps its value if the test runs again in the same process.
    static int writes;
    writes = 0;
    // Only Create steps are counted, as the && stops before the increment for other steps. The
    // first create passes, the second gets ENOSPC, so the copy breaks off with one file already
    // made.
    OsSetSaveFault([](OsSaveStep step, void*) { return step == OsSaveStep::Create && ++writes == 2 ? ENOSPC : 0; });
    EXPECT_EQ(editor->RestoreBackup("first"), 0u);
    OsSetSaveFault(nullptr);
    EXPECT_EQ(FileBytes(LevelFile()), level);
    EXPECT_TRUE(Exists(LevelFolderFile("Script.txt")));
    EXPECT_FALSE(Exists(LevelFolderFile("Zed.txt")));
    EXPECT_EQ(Codes(0), codes) << "the histories stay";
    EXPECT_EQ(editor->levelHeader.defaultPlayerLevel, 7);
    EXPECT_EQ(editor->panel->openDialog, kLePageBackupFailed);
    // Whole, it restores.
    EXPECT_EQ(editor->RestoreBackup("first"), 1u);
    EXPECT_EQ(editor->levelHeader.defaultPlayerLevel, 5);
    EXPECT_FALSE(Exists(LevelFolderFile("Script.txt")));
}

TEST_F(LeBackupTest, ADamagedBackupIsRefusedByNameAndTheLevelStaysByteForByte) {
    Change(5);
    ASSERT_EQ(editor->SaveWithCheck(), 1u);
    ASSERT_EQ(editor->WriteBackup("first"), 1u);
    // The healthy bytes are kept so that each case damages a fresh copy, not the result of the
    // case before it, and so that the backup can be made whole at the end.
    const std::vector<uint8_t> backup = FileBytes(BackupFile("first"));
    Change(6);
    ASSERT_EQ(editor->SaveWithCheck(), 1u);
    WriteTestFile(LevelFolderFile("Script.txt"), {4});
    Change(7);
    const std::vector<uint8_t> level = FileBytes(LevelFile());
    for (const DamageCase& c : kDamageCases) {
        SCOPED_TRACE(c.name);
        PutDamaged(BackupFile("first"), backup, c.kind);
        // Closed before each case; otherwise the dialog left open by the previous case would
        // satisfy the check below.
        editor->panel->openDialog = 0;
        EXPECT_EQ(editor->RestoreBackup("first"), 0u);
        EXPECT_EQ(FileBytes(LevelFile()), level);
        EXPECT_EQ(FileBytes(LevelFolderFile("Script.txt")), std::vector<uint8_t>{4});
        EXPECT_EQ(editor->levelHeader.defaultPlayerLevel, 7) << "the editor shows what it showed";
        // One step for each Change (5, 6 and 7); the saves between them add none.
        EXPECT_EQ(editor->undoIndex[0], 3) << "the histories stay";
        EXPECT_EQ(editor->panel->openDialog, kLePageBackupFailed);
        // The refusal must name the file at fault, with the backup's folder in front, in the first
        // row of the page's first panel.
        const CMenuPanel* list = editor->panel->pages[kLePageBackupFailed]->panels->Get<CMenuPanel>(0);
        ASSERT_GT(list->items->GetCount(), 0);
        EXPECT_NE(std::string(list->items->Get<CMenuItem>(0)->desc.text).find("first/Cave.lvl"), std::string::npos)
            << list->items->Get<CMenuItem>(0)->desc.text;
        EXPECT_NE(OsGetPathKind(BackupFile("first")), OsPathKind::Missing) << "the damaged backup is the author's";
        for (const char* work : {"~restore", "~kept", "~restore.mark"})
            EXPECT_EQ(OsGetPathKind(editor->LevelFolder() + "Backup/" + work), OsPathKind::Missing) << work;
    }
    PutDamaged(BackupFile("first"), backup, DamageKind::Folder);
    // A folder may stand where the file belongs, and a file cannot be written over it. remove_all
    // clears the path in either form before the healthy bytes go back.
    std::filesystem::remove_all(BackupFile("first"));
    WriteTestFile(BackupFile("first"), backup);
    EXPECT_EQ(editor->RestoreBackup("first"), 1u) << "whole, it restores";
    EXPECT_EQ(editor->levelHeader.defaultPlayerLevel, 5);
}

TEST_F(LeBackupTest, TheNextOpeningTidiesWhatABackupCutShortLeft) {
    ASSERT_EQ(editor->WriteBackup("named"), 1u);
    const std::vector<uint8_t> backup = FileBytes(BackupFile("named"));
    const std::string root = editor->LevelFolder() + "Backup/";
    // A swap killed between its two renames, and a copy killed half-way.
    ASSERT_TRUE(OsMoveFile(root + "named", root + "~named.old"));
    WriteTestFile(root + "~other/Cave.lvl", {1, 2});
    state.reset();
    OpenEditor();
    EXPECT_EQ(FileBytes(BackupFile("named")), backup) << "the older backup came back";
    EXPECT_EQ(OsGetPathKind(root + "~named.old"), OsPathKind::Missing);
    EXPECT_EQ(OsGetPathKind(root + "~other"), OsPathKind::Missing) << "a work folder goes";
}

TEST_F(LeBackupTest, NamesOfDotsOrSeparatorsAreRefused) {
    const std::vector<uint8_t> level = FileBytes(LevelFile());
    // Separators and names made of dots could lead out of the backup's own folder. A leading "~"
    // is kept for work folders such as "~restore" and "~named.old", which the opening tidies away,
    // so an author's backup must not be called that.
    for (const char* name : {"", ".", "..", "...", "a/b", "~first", "..\\x"}) {
        EXPECT_EQ(IsBackupNameAllowed(name), 0u) << name;
        EXPECT_EQ(editor->WriteBackup(name), 0u) << name;
        EXPECT_EQ(editor->RestoreBackup(name), 0u) << name;
        EXPECT_EQ(FileBytes(LevelFile()), level) << name;
    }
    EXPECT_EQ(IsBackupNameAllowed("Backup01"), 1u);
    EXPECT_EQ(IsBackupNameAllowed("first try (2)"), 1u);
}

TEST_F(LeBackupTest, ABackupThatFailsHalfWayKeepsTheOlderOne) {
    WriteTestFile(LevelFolderFile("A.txt"), {1});
    WriteTestFile(LevelFolderFile("B.txt"), {2});
    ASSERT_EQ(editor->WriteBackup("named"), 1u);
    const std::vector<uint8_t> old = FileBytes(BackupFile("named"));
    Change(9);
    ASSERT_EQ(editor->SaveWithCheck(), 1u);
    // Both the level and A.txt now differ from the backup. If the interrupted copy had gone
    // straight into the old folder, A.txt could hold 3; the check below wants 1.
    WriteTestFile(LevelFolderFile("A.txt"), {3});
    static int creates;
    creates = 0;
    // The first four creates succeed and the fifth fails, so the new copy is under way when it
    // breaks off. It is built in "~named", which must be removed again, and the finished "named"
    // stays untouched.
    OsSetSaveFault([](OsSaveStep step, void*) { return step == OsSaveStep::Create && ++creates == 5 ? ENOSPC : 0; });
    EXPECT_EQ(editor->WriteBackup("named"), 0u);
    OsSetSaveFault(nullptr);
    EXPECT_EQ(FileBytes(BackupFile("named")), old);
    EXPECT_EQ(FileBytes(editor->BackupFolder("named") + "A.txt"), (std::vector<uint8_t>{1}));
    EXPECT_EQ(OsGetPathKind(editor->LevelFolder() + "Backup/~named"), OsPathKind::Missing);
}

TEST_F(LeBackupTest, StepReloadsKeepTheLastSaveAndTheOpenPreset) {
    const std::vector<uint8_t> lastSave = FileBytes(LastSave());
    CPreset* open = AddLevelPreset("Open");
    // Undo deletes the preset that "open" points to, so its id is kept for finding the new one.
    // The preset is added before Change(5) and is therefore part of the step that the undo returns
    // to.
    const int32_t id = open->id;
    Change(5);
    editor->openPresets[1] = open;
    Change(6);
    editor->Undo(0, 0);
    EXPECT_EQ(FileBytes(LastSave()), lastSave);
    ASSERT_NE(editor->openPresets[1], nullptr);
    EXPECT_EQ(editor->openPresets[1]->id, id);
    EXPECT_EQ(editor->openPresets[1], editor->FindPresetById(id)) << "the reloaded level's preset";
}

// The preview of an open level preset shows a placed element of it; a step
// reload makes every element anew, so the preview must find its element
// again by id, and the element names the preset to reopen.
class LeStepReloadPreviewTest : public LeBackupTest {
protected:
    // Adds an element of the preset without recording a step. The next Change() writes it into a
    // step file, so where a test calls this decides whether an undo still finds the element.
    CEnemy* Place(CPreset* preset, float x) {
        CEnemy* element = CreateElement(kElementEnemy, editor->NextElementId(), {x, 0.0f, 0.0f}, nullptr, "", 1, 0);
        EXPECT_NE(element, nullptr);
        element->ApplyPreset(preset);
        EXPECT_EQ(editor->AddElement(element, 1), 1u);
        return element;
    }
    // The preset opens from the level's preset list, as the preset window opens it.
    void OpenFromList(CPreset* preset) {
        // OpenPresetEditor is given no preset; it goes by the one marked in the list, so the
        // marking has to come first.
        editor->ToggleInList(preset, 0, 1);
        editor->OpenPresetEditor(0, 0);
        ASSERT_EQ(editor->openPresets[0], preset);
        ASSERT_EQ(editor->previewActive, 1u);
    }
};

TEST_F(LeStepReloadPreviewTest, UndoFindsThePreviewsPlacedElementAgain) {
    CPreset* grunt = AddLevelPreset("Grunt", kElementEnemy);
    const int32_t gruntId = grunt->id;
    // Ids are taken while the objects are alive. Both the preset and the element are replaced by
    // the undo and again by the redo, so the preview is compared with a fresh lookup each time.
    const uint32_t elementId = Place(grunt, 100.0f)->elementId;
    Change(5);
    OpenFromList(grunt);
    ASSERT_EQ(editor->previewElementFromLevel, 1u);
    Change(6);
    editor->Undo(0, 0);
    CEnemy* again = editor->FindElementById(elementId);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(editor->openPresets[0], editor->FindPresetById(gruntId));
    EXPECT_EQ(editor->previewElement, again) << "the reloaded element, not the one the reload deleted";
    EXPECT_EQ(editor->previewElementFromLevel, 1u);
    editor->Redo(0);
    EXPECT_EQ(editor->previewElement, editor->FindElementById(elementId));
}

TEST_F(LeStepReloadPreviewTest, TheBoundElementNamesThePresetOfTheReloadedStep) {
    CPreset* grunt = AddLevelPreset("Grunt", kElementEnemy);
    CPreset* brute = AddLevelPreset("Brute", kElementEnemy);
    const int32_t gruntId = grunt->id;
    CEnemy* element = Place(grunt, 100.0f);
    const uint32_t elementId = element->elementId;
    Change(5);
    // The element takes the other preset in the next step, which is then opened on it.
    element->ApplyPreset(brute);
    // This step holds the element with Brute, the one before holds it with Grunt. Both presets
    // exist in both steps, so reopening by the open preset's id would give Brute; the test wants
    // Grunt, which shows that the element decides.
    Change(6, kUndoChangePreset);
    OpenFromList(brute);
    ASSERT_EQ(editor->previewElement, element);
    editor->Undo(0, 0);
    ASSERT_NE(editor->openPresets[0], nullptr);
    EXPECT_EQ(editor->openPresets[0]->id, gruntId) << "the element's preset in this step";
    EXPECT_EQ(editor->previewElement, editor->FindElementById(elementId));
}

TEST_F(LeStepReloadPreviewTest, APreviewWhoseElementIsNotInTheStepShowsOneOfItsOwn) {
    CPreset* grunt = AddLevelPreset("Grunt", kElementEnemy);
    const int32_t gruntId = grunt->id;
    Change(5);
    // Placed after Change(5), so that step has the preset but no element. After the undo there is
    // no element to name a preset, and the preview has to fall back on the preset's id and make an
    // element itself.
    Place(grunt, 100.0f);
    Change(6);
    OpenFromList(grunt);
    ASSERT_EQ(editor->previewElementFromLevel, 1u);
    editor->Undo(0, 0);
    ASSERT_EQ(editor->elements.GetCount(), 0);
    ASSERT_NE(editor->openPresets[0], nullptr);
    EXPECT_EQ(editor->openPresets[0]->id, gruntId) << "found by its id";
    ASSERT_NE(editor->previewElement, nullptr);
    EXPECT_EQ(editor->previewElementFromLevel, 0u) << "made for the preview";
    EXPECT_EQ(editor->previewElement->presetId, uint32_t(gruntId));
    EXPECT_EQ(editor->previewActive, 1u);
    // Leaving the preview puts the camera back where the author was.
    editor->LeavePresetPreview();
    EXPECT_EQ(editor->previewElement, nullptr);
}

TEST_F(LeStepReloadPreviewTest, ALostOpenPresetEndsThePreview) {
    // Recorded before the preset exists. The undo returns to this step, where neither the element
    // nor the preset's id can be found, so the preview has to end instead of showing a substitute.
    Change(5);
    CPreset* grunt = AddLevelPreset("Grunt", kElementEnemy);
    Place(grunt, 100.0f);
    Change(6);
    OpenFromList(grunt);
    editor->Undo(0, 0);
    EXPECT_EQ(editor->OpenPreset(), nullptr) << "the preset is not in this step";
    EXPECT_EQ(editor->previewActive, 0u);
    EXPECT_EQ(editor->previewElement, nullptr);
}

// The object whose properties the panel shows is the old level's until the
// menu is built again: a property row pressed in the frame of an undo must
// reach the reloaded object, never the deleted one.
TEST_F(LeStepReloadPreviewTest, TheToolsPropertySourcesFollowTheReloadedObjects) {
    CPreset* grunt = AddLevelPreset("Grunt", kElementEnemy);
    CEnemy* element = Place(grunt, 100.0f);
    const uint32_t elementId = element->elementId;
    CPreset* wall = AddLevelPreset("Stone", kElementWall);
    auto* hull = new CHull(editor->NextHullId());
    // The first corner spells out its type, and the bare braces after it are read as the same
    // pair. Each corner gets a node id, by which the selection is found again after the reload.
    for (const auto& [x, y] : {std::pair{300.0f, 0.0f}, {400.0f, 0.0f}, {400.0f, 100.0f}})
        hull->AddNode(x, y)->id = editor->NextNodeId();
    hull->presetId = uint32_t(wall->id);
    ASSERT_EQ(editor->AddHull(hull, 0), 1u);
    Change(5);
    auto* entities = static_cast<CLeEntity*>(editor->tools[kEditorToolEntity]);
    auto* hulls = static_cast<CLeHull*>(editor->tools[kEditorToolHull]);
    entities->selectedElements.Add(element);
    entities->PropertyMenu();
    // The two tools keep different kinds of source: the entity tool points at the element itself,
    // the hull tool at the holder of the wall's preset. An undo deletes both, so each pointer has
    // to be renewed or cleared.
    ASSERT_EQ(entities->propertySource, static_cast<CPresetableElement*>(element));
    hulls->selectedNodes.Add(hull->nodes.GetAt(0));
    const uint32_t nodeId = hulls->selectedNodes.Get<CHullNode>(0)->id;
    hulls->PropertyMenu();
    ASSERT_EQ(hulls->propertySource, wall->holder);
    Change(6);
    editor->Undo(0, 0);
    ASSERT_EQ(hulls->selectedNodes.GetCount(), 1);
    EXPECT_EQ(hulls->selectedNodes.GetAt(0), editor->FindHullNodeById(nodeId)) << "the selection by its ids";
    CEnemy* again = editor->FindElementById(elementId);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(entities->propertySource, static_cast<CPresetableElement*>(again));
    const CPreset* stone = editor->FindPresetByName("Stone");
    ASSERT_NE(stone, nullptr);
    // Either result is accepted: no source until the menu is built again, or the holder of the
    // reloaded preset.
    EXPECT_TRUE(hulls->propertySource == nullptr || hulls->propertySource == stone->holder)
        << "no holder of the deleted preset";
    // A row of the old menu pressed now sets the reloaded element.
    entities->SetSelectionProperty(0, 0);

    // Restoring a backup reads the level anew too, with the selection dropped.
    ASSERT_EQ(editor->SaveWithCheck(), 1u);
    // Unlike the undo above, which brings the wall's node back into the selection by its id, a
    // restore must leave both tools with nothing selected.
    ASSERT_EQ(editor->RestoreBackup("AutomaticLastSave"), 1u);
    EXPECT_EQ(hulls->selectedNodes.GetCount(), 0);
    EXPECT_EQ(entities->selectedElements.GetCount(), 0);
}

}  // namespace

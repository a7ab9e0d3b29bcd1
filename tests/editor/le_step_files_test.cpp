// What the editor reads back of its own steps after a crash or in undo and
// redo: a damaged step is refused by name and never saved over the level,
// and a restart opens the step the author was on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editor/le_gui.h"
#include "editor/le_page_ids.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "game/level_snapshot.h"
#include "tests/editor/damaged_files.h"
#include "tests/editor/editor_files_fixture.h"

namespace {

// The id counters, the section an editor's file ends with: tag and five words.
constexpr int64_t kLastSectionTag = -24;

class LeStepFilesTest : public EditorFilesTest {
protected:
    void TearDown() override {
        RemoveKeptFolders();
        EditorFilesTest::TearDown();
    }
    std::string Step(int32_t index, int32_t history = 0) const {
        return EditorStateFilePath(index, uint32_t(history), 0);
    }
    static std::string KeptFolder() {
        const std::string shared = SharedEditorRuntimeFolder(0);
        return shared.substr(0, shared.size() - 1) + ".bad/";
    }
    static void RemoveKeptFolders() { std::filesystem::remove_all(KeptFolder()); }
    // Ctrl+S as the author presses it.
    void PressCtrlS() {
        EditorFrameInput input;
        input.halfWidth = 666.0f;
        input.control = 1;
        input.pressedS = 1;
        editor->RunEditorFrame(input);
    }
    std::string MessageText(int32_t page) const {
        const CMenuPanel* list = editor->panel->pages[page]->panels->Get<CMenuPanel>(0);
        return list->items->GetCount() > 0 ? list->items->Get<CMenuItem>(0)->desc.text : "";
    }
};

TEST_F(LeStepFilesTest, ADamagedLeftOverStepIsRefusedByNameAndTheStepBeforeItOpens) {
    for (const DamageCase& c : kDamageCases) {
        SCOPED_TRACE(c.name);
        RemoveKeptFolders();
        editor->ClearUndoHistory(0);
        editor->PushUndoStep(kUndoNoAction, 0, 1);
        Change(1);
        Change(2);
        const std::vector<uint8_t> whole = FileBytes(Step(2));
        const std::vector<uint8_t> level = FileBytes(LevelFile());
        // The editor died with step 2 shown, and step 2 was damaged since.
        const std::string shared = SharedEditorRuntimeFolder(0);
        const std::string held = shared.substr(0, shared.size() - 1) + ".held";
        std::filesystem::remove_all(held);
        std::filesystem::copy(shared, held, std::filesystem::copy_options::recursive);
        state.reset();
        std::filesystem::rename(held, shared);
        PutDamaged(Step(2), whole, c.kind, kLastSectionTag);
        OpenEditor();
        EXPECT_EQ(editor->levelHeader.defaultPlayerLevel, 1) << "the step before the damaged one";
        EXPECT_EQ(editor->panel->openDialog, kLePageMessage);
        EXPECT_NE(MessageText(23).find("\"EditorState2.lvl\""), std::string::npos) << MessageText(23);
        EXPECT_NE(OsGetPathKind(KeptFolder() + "EditorState2.lvl"), OsPathKind::Missing) << "kept aside";
        EXPECT_EQ(FileBytes(LevelFile()), level) << "opening wrote nothing over the level";
        // What Ctrl+S writes is the good step, and reads back whole.
        editor->panel->openDialog = 0;
        PressCtrlS();
        EXPECT_EQ(editor->saved, 1u);
        state.reset();
        OpenEditor();
        EXPECT_EQ(editor->levelHeader.defaultPlayerLevel, 1);
        ASSERT_NE(editor->levelSnapshot, nullptr);
        EXPECT_EQ(editor->levelSnapshot->readEndedEarly, 0u);
        // The next case starts from the level as the fixture wrote it.
        Change(0);
        editor->SaveWithCheck();
    }
}

TEST_F(LeStepFilesTest, ADamagedStepZeroOpensTheSavedLevel) {
    Change(1);
    const std::vector<uint8_t> level = FileBytes(LevelFile());
    const std::vector<uint8_t> whole = FileBytes(Step(0));
    editor->Undo(0, 0);
    const int32_t saved = editor->levelHeader.defaultPlayerLevel;
    PutDamaged(Step(0), whole, DamageKind::Truncated);
    Restart();
    EXPECT_EQ(editor->levelHeader.defaultPlayerLevel, saved);
    EXPECT_EQ(editor->saved, 1u) << "the level as it is saved";
    EXPECT_NE(MessageText(23).find("\"EditorState0.lvl\""), std::string::npos) << MessageText(23);
    EXPECT_EQ(FileBytes(LevelFile()), level);
}

TEST_F(LeStepFilesTest, UndoAndRedoRefuseADamagedStepByNameAndKeepThePresentOne) {
    for (const DamageCase& c : kDamageCases) {
        SCOPED_TRACE(c.name);
        editor->ClearUndoHistory(0);
        editor->PushUndoStep(kUndoNoAction, 0, 1);
        Change(1);
        Change(2);
        Change(3);
        const std::vector<uint8_t> middle = FileBytes(Step(1));
        PutDamaged(Step(1), middle, c.kind, kLastSectionTag);
        editor->Undo(0, 0);
        ASSERT_EQ(editor->undoIndex[0], 2);
        editor->Undo(0, 0);
        EXPECT_EQ(editor->undoIndex[0], 2);
        EXPECT_EQ(editor->levelHeader.defaultPlayerLevel, 2) << "the present step stays";
        EXPECT_EQ(editor->panel->openDialog, kLePageUndoMessage);
        // A folder or a symlink is no step at all; a damaged file is named.
        if (c.kind != DamageKind::Folder && c.kind != DamageKind::Symlink) {
            EXPECT_NE(MessageText(29).find("\"EditorState1.lvl\""), std::string::npos) << MessageText(29);
        }
        editor->panel->openDialog = 0;
        // Redo over a damaged step alike.
        std::filesystem::remove_all(Step(1));
        WriteTestFile(Step(1), middle);
        PutDamaged(Step(3), FileBytes(Step(3)), c.kind, kLastSectionTag);
        editor->Redo(0);
        EXPECT_EQ(editor->undoIndex[0], 2);
        EXPECT_EQ(editor->levelHeader.defaultPlayerLevel, 2);
        EXPECT_EQ(editor->panel->openDialog, kLePageUndoMessage);
        editor->panel->openDialog = 0;
        std::filesystem::remove_all(Step(3));
    }
}

TEST_F(LeStepFilesTest, ARestartAfterUndoAndRedoOpensTheStepTheAuthorWasOn) {
    Change(1);
    Change(2);
    Change(3);
    editor->Undo(0, 0);
    editor->Undo(0, 0);
    editor->Redo(0);
    ASSERT_EQ(editor->levelHeader.defaultPlayerLevel, 2);
    Restart();
    EXPECT_EQ(editor->levelHeader.defaultPlayerLevel, 2) << "not the undone change of step 3";
}

}  // namespace

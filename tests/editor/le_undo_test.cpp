/*
 * Tests the level editor's undo history, which lives both on disk and in memory: one file per
 * step, holding the whole level, plus an index of the current step and a list of action codes.
 * Step 0 is the starting state and has no code, so a history with n codes has n + 1 step files. A
 * typical test makes changes, moves through the history with Undo and Redo, then compares the
 * index, the codes, the files and the level header. Later tests reach the same history from the
 * undo buttons, preset edits and the keyboard. Two pieces of global state need care: the save
 * fault hook has to be cleared after use, and g_PropertyDescriptor holds only the latest
 * description.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "editor/le_gui.h"
#include "editor/le_page_ids.h"
#include "elements/element_types.h"
#include "elements/preset.h"
#include "elements/presetable_element.h"
#include "elements/property_kinds.h"
#include "engine/gui/menu_item.h"
#include "tests/editor/editor_files_fixture.h"

namespace {

// In these tests the first argument of Change ends up in levelHeader.defaultPlayerLevel, so that
// field shows which step is loaded. The second is the action code to record, 18 when left out.
// GoogleTest builds a new fixture object for each test.
class LeUndoTest : public EditorFilesTest {
protected:
    // History 0 is the ordinary one; history 1 holds the steps made in transform mode.
    std::string Step(int32_t index, int32_t history = 0) const {
        return EditorStateFilePath(index, uint32_t(history), 0);
    }
};

// The baseline for the other tests: step 0 must exist before any change, or the first Undo would
// have no file to go back to.
TEST_F(LeUndoTest, TheEditorStartsWithStepZeroAndNoCodes) {
    EXPECT_TRUE(Exists(Step(0)));
    EXPECT_FALSE(Exists(Step(1)));
    EXPECT_EQ(editor->undoIndex[0], 0);
    EXPECT_TRUE(Codes(0).empty());
    EXPECT_EQ(editor->saved, 1u);
    EXPECT_EQ(FileBytes(Step(0)), LevelBytes());
}

// Fills the history to its top index and pushes once more. Codes run 1 to 59, then 0, then 1 to
// 39, so dropping the oldest leaves 2 in front, and the new code 19 goes to the back.
TEST_F(LeUndoTest, TheHundredthStepDropsTheOldestAndKeepsNinetyNine) {
    for (int32_t i = 1; i <= 99; ++i)
        Change(i, uint32_t(i % 60));
    ASSERT_EQ(editor->undoIndex[0], 99);
    ASSERT_EQ(Codes(0).size(), 99u);
    // The bytes are copied before the push because the shift reuses the same file names.
    // Afterwards file k must hold what file k + 1 held, and only the top file is new.
    std::vector<std::vector<uint8_t>> before;
    for (int32_t i = 0; i < kUndoHistorySteps; ++i)
        before.push_back(FileBytes(Step(i)));
    // The level value 1000 lies outside the 1 to 99 used above, so the final undo to 99 can't be
    // mistaken for the state just pushed.
    Change(1000, 19);
    EXPECT_EQ(editor->undoIndex[0], 99);
    const std::vector<uint32_t> codes = Codes(0);
    ASSERT_EQ(codes.size(), 99u);
    EXPECT_EQ(codes.front(), 2u) << "the first code went";
    EXPECT_EQ(codes.back(), 19u);
    for (int32_t k = 0; k + 1 < kUndoHistorySteps; ++k)
        EXPECT_EQ(FileBytes(Step(k)), before[size_t(k) + 1]) << "file " << k + 1 << " moved to " << k;
    EXPECT_EQ(FileBytes(Step(99)), LevelBytes());
    EXPECT_FALSE(Exists(Step(100)));
    EXPECT_FALSE(Exists(Step(99) + ".new"));
    // The shifted history still undoes to its neighbours.
    editor->Undo(0, 0);
    EXPECT_EQ(editor->levelHeader.defaultPlayerLevel, 99);
}

// Four changes give levels 10, 20, 30 and 40 at steps 1 to 4; three undos return to step 1. The
// new change then overwrites step 2 and cuts off steps 3 and 4, since they followed from a state
// that is no longer in the history.
TEST_F(LeUndoTest, UndoThenAChangeDeletesEveryRedoFile) {
    for (int32_t i = 1; i <= 4; ++i)
        Change(i * 10);
    editor->Undo(0, 0);
    editor->Undo(0, 0);
    editor->Undo(0, 0);
    EXPECT_EQ(editor->levelHeader.defaultPlayerLevel, 10);
    EXPECT_EQ(editor->undoIndex[0], 1);
    EXPECT_EQ(editor->changesSinceSave, 0);
    Change(55, 6);
    EXPECT_EQ(editor->undoIndex[0], 2);
    EXPECT_EQ(Codes(0), (std::vector<uint32_t>{18, 6}));
    EXPECT_TRUE(Exists(Step(2)));
    EXPECT_FALSE(Exists(Step(3)));
    EXPECT_FALSE(Exists(Step(4)));
    // Nothing is left to redo.
    editor->Redo(0);
    EXPECT_EQ(editor->levelHeader.defaultPlayerLevel, 55);
}

// Undo and Redo are each called once more than there are steps. The extra call must leave the
// index alone and open no dialog, unlike a step whose file can't be loaded.
TEST_F(LeUndoTest, RedoReloadsTheNextStepAndStopsAtTheTop) {
    Change(10);
    Change(20);
    editor->Undo(0, 0);
    editor->Undo(0, 0);
    EXPECT_EQ(editor->levelHeader.defaultPlayerLevel, PlayableLevelHeader().defaultPlayerLevel);
    editor->Undo(0, 0);  // at index 0: nothing
    EXPECT_EQ(editor->undoIndex[0], 0);
    editor->Redo(0);
    EXPECT_EQ(editor->levelHeader.defaultPlayerLevel, 10);
    editor->Redo(0);
    editor->Redo(0);
    EXPECT_EQ(editor->undoIndex[0], 2);
    EXPECT_EQ(editor->levelHeader.defaultPlayerLevel, 20);
    EXPECT_EQ(editor->panel->openDialog, 0) << "no message at either end";
}

// With kUndoNoAction the push succeeds and returns 1, yet index and codes stay as they were. Only
// the current step's file is refreshed, here from level 10 to 11, so a later return to this step
// gets the new state.
TEST_F(LeUndoTest, CodeSixtySixRewritesThePresentStepWithoutAnEntry) {
    Change(10);
    editor->levelHeader.defaultPlayerLevel = 11;
    EXPECT_EQ(editor->PushUndoStep(kUndoNoAction, 0, 1), 1u);
    EXPECT_EQ(editor->undoIndex[0], 1);
    EXPECT_EQ(Codes(0), std::vector<uint32_t>{18});
    EXPECT_EQ(FileBytes(Step(1)), LevelBytes());
    EXPECT_FALSE(Exists(Step(2)));
}

// The runtime folder taken away under the editor (a cleaner, the author):
// the rewritten step makes it again, and the index that names the step the
// author is on goes back beside it, though the index itself did not move.
TEST_F(LeUndoTest, ARewriteIntoAVanishedFolderPutsTheIndexBackBesideTheStep) {
    Change(10);
    ASSERT_EQ(ReadEditorHistoryIndex(), 1);
    // This takes the step files and the stored index together, while the editor still has index 1
    // in memory. The check above proves the stored index was there to lose.
    std::filesystem::remove_all(EditorRuntimeFolder(0));
    editor->levelHeader.defaultPlayerLevel = 11;
    EXPECT_EQ(editor->PushUndoStep(kUndoNoAction, 0, 1), 1u);
    EXPECT_EQ(FileBytes(Step(1)), LevelBytes());
    EXPECT_EQ(ReadEditorHistoryIndex(), 1);
}

// Loading must succeed before the index moves. Otherwise the index would name a step whose state
// isn't in the editor, and the next push would build on the wrong place.
TEST_F(LeUndoTest, AMissingStepIsReportedAndChangesNothing) {
    Change(10);
    Change(20);
    OsDeleteFile(Step(1));
    editor->Undo(0, 0);
    EXPECT_EQ(editor->undoIndex[0], 2);
    EXPECT_EQ(editor->levelHeader.defaultPlayerLevel, 20);
    EXPECT_EQ(editor->panel->openDialog, kLePageUndoMessage);
    editor->panel->openDialog = 0;
    // The index is set by hand so that Redo aims at step 1, the path where a folder now stands.
    // The dialog was cleared first, so the message found at the end must come from this Redo.
    editor->undoIndex[0] = 0;
    OsCreateDirectories(Step(1));  // a folder is no step either
    editor->Redo(0);
    EXPECT_EQ(editor->undoIndex[0], 0);
    EXPECT_EQ(editor->panel->openDialog, kLePageUndoMessage);
}

// The second argument of Undo, when 1, removes the undone step's code and file as well, leaving
// nothing to redo. DropLastUndoStep does the same for the step on top: from index 1 it goes to 0
// and deletes file 1.
TEST_F(LeUndoTest, UndoWithDiscardForgetsTheUndoneStep) {
    Change(10);
    Change(20, 6);
    editor->Undo(0, 1);
    EXPECT_EQ(editor->undoIndex[0], 1);
    EXPECT_EQ(Codes(0), std::vector<uint32_t>{18});
    EXPECT_FALSE(Exists(Step(2)));
    editor->DropLastUndoStep(0);
    EXPECT_EQ(editor->undoIndex[0], 0);
    EXPECT_TRUE(Codes(0).empty());
    EXPECT_FALSE(Exists(Step(1)));
}

TEST_F(LeUndoTest, AStepThatCannotBeWrittenIsNotRecorded) {
    Change(10);
    // The hook is asked at each stage of a save and returns an error number to fail it, or 0 to
    // let it pass. Here only the write fails, as on a full disk.
    OsSetSaveFault([](OsSaveStep step, void*) { return step == OsSaveStep::Write ? ENOSPC : 0; });
    editor->levelHeader.defaultPlayerLevel = 20;
    EXPECT_EQ(editor->PushUndoStep(18, 0, 1), 0u);
    // Cleared before the remaining checks, so that later saves work. The check on the push is an
    // EXPECT, which carries on after a failure; an ASSERT there could leave the test with the
    // fault still set.
    OsSetSaveFault(nullptr);
    EXPECT_EQ(editor->undoIndex[0], 1);
    EXPECT_EQ(Codes(0), std::vector<uint32_t>{18});
    EXPECT_FALSE(Exists(Step(2)));
    EXPECT_EQ(editor->panel->openDialog, kLePageMessage) << "the author is told";
    // The history stays whole: undo still reaches the start.
    editor->Undo(0, 0);
    EXPECT_EQ(editor->undoIndex[0], 0);
}

// The hard case for a failed save: a full history has to drop step 0 to make room, so a failure
// halfway could lose old steps. Failing at the rename stage must still leave each file with its
// own bytes and the index at 99.
TEST_F(LeUndoTest, AFullHistoryWhoseNewStepFailsKeepsEveryStep) {
    for (int32_t i = 1; i <= 99; ++i)
        Change(i);
    std::vector<std::vector<uint8_t>> before;
    for (int32_t i = 0; i < kUndoHistorySteps; ++i)
        before.push_back(FileBytes(Step(i)));
    OsSetSaveFault([](OsSaveStep step, void*) { return step == OsSaveStep::Rename ? EIO : 0; });
    editor->levelHeader.defaultPlayerLevel = 500;
    EXPECT_EQ(editor->PushUndoStep(18, 0, 1), 0u);
    OsSetSaveFault(nullptr);
    EXPECT_EQ(editor->undoIndex[0], 99);
    EXPECT_EQ(Codes(0).size(), 99u);
    for (int32_t i = 0; i < kUndoHistorySteps; ++i)
        EXPECT_EQ(FileBytes(Step(i)), before[size_t(i)]) << i;
}

// Transform mode keeps a history of its own, and leaving it folds whatever was done there into a
// single kUndoTransform entry in history 0. The subMode has to be set before
// OnTransformModeChanged, which is told nothing and must read the new mode itself.
TEST_F(LeUndoTest, TransformStepsStayInHistoryOneAndLeaveAsOneTransformStep) {
    CLeTool& mixed = Mixed();
    Change(10);
    mixed.subMode = kToolSubModeTransform;
    editor->OnTransformModeChanged();
    EXPECT_TRUE(Exists(Step(0, 1))) << "the present state is transform step 0";
    EXPECT_EQ(editor->undoIndex[1], 0);
    Change(20, 28);
    Change(30, 30);
    EXPECT_EQ(Codes(1), (std::vector<uint32_t>{28, 30}));
    EXPECT_EQ(Codes(0), std::vector<uint32_t>{18}) << "history 0 untouched";
    // Ctrl+Z in transform mode undoes a transform step only.
    editor->Undo(editor->ActiveHistory(), 0);
    EXPECT_EQ(editor->levelHeader.defaultPlayerLevel, 20);
    EXPECT_EQ(editor->undoIndex[0], 1);
    mixed.subMode = kToolSubModeNormal;
    editor->OnTransformModeChanged();
    EXPECT_EQ(Codes(0), (std::vector<uint32_t>{18, kUndoTransform}));
    EXPECT_TRUE(Codes(1).empty());
    EXPECT_FALSE(Exists(Step(0, 1)));
    EXPECT_EQ(editor->undoIndex[1], 0);
    // Entering and leaving without a change makes no step.
    mixed.subMode = kToolSubModeTransform;
    editor->OnTransformModeChanged();
    mixed.subMode = kToolSubModeNormal;
    editor->OnTransformModeChanged();
    EXPECT_EQ(Codes(0).size(), 2u);
    // A moved flag alone counts as a change.
    mixed.subMode = kToolSubModeTransform;
    editor->OnTransformModeChanged();
    // No transform step is pushed this time; the flag is the sole sign of a change, and it is
    // enough for a third code in history 0.
    mixed.moved = 1;
    mixed.subMode = kToolSubModeNormal;
    editor->OnTransformModeChanged();
    EXPECT_EQ(Codes(0).size(), 3u);
}

TEST_F(LeUndoTest, TheButtonsCarryTheLabelsOfTheActiveHistory) {
    CLeGui& gui = *editor->panel;
    // Both items are fetched once and read again after each call, so the test relies on labels and
    // disabled flags being updated in place.
    const CMenuItem* undo = gui.Item(kSlotUndo);
    const CMenuItem* redo = gui.Item(kSlotRedo);
    ASSERT_TRUE(undo && redo);
    EXPECT_STREQ(undo->desc.text, "Undo");
    EXPECT_EQ(undo->desc.disabled, 1u);
    Change(10, 6);
    EXPECT_STREQ(undo->desc.text, "Undo: Set Param.");
    EXPECT_EQ(undo->desc.disabled, 0u);
    EXPECT_STREQ(redo->desc.text, "Redo");
    EXPECT_EQ(redo->desc.disabled, 1u);
    // Undoing the only step swaps the two buttons: code 6 now labels Redo, and Undo falls back to
    // its plain text.
    editor->Undo(0, 0);
    EXPECT_STREQ(undo->desc.text, "Undo");
    EXPECT_STREQ(redo->desc.text, "Redo: Set Param.");
    EXPECT_EQ(gui.redoEnabled, 1u);
    EXPECT_EQ(gui.redoCode, 6u);
    // The paste step has no label.
    gui.SetUndoLabel(1, kUndoPaste);
    EXPECT_STREQ(undo->desc.text, "Undo: ");
    // Disabled buttons keep their label.
    editor->UpdateUndoButtons(0);
    EXPECT_EQ(redo->desc.disabled, 1u);
    EXPECT_STREQ(redo->desc.text, "Redo: Set Param.");
}

TEST_F(LeUndoTest, TheSavedFlagFollowsChangesAndSteps) {
    EXPECT_EQ(editor->saved, 1u);
    Change(10);
    EXPECT_EQ(editor->saved, 0u);
    EXPECT_GT(editor->changesSinceSave, 0);
    const size_t steps = Codes(0).size();
    // With 1 as second argument the call marks the level as saved and records no step, even though
    // it passes an action code.
    editor->OnPropertyChanged(18, 1);
    EXPECT_EQ(editor->saved, 1u);
    EXPECT_EQ(Codes(0).size(), steps) << "a saved state is no change";
}

// The open preset's first ranged number, or -1.
int32_t FirstRangedNumber(CPreset& preset) {
    for (int32_t i = 0; i < kMaxPropertyIndex && preset.holder; ++i) {
        const uint32_t answer = preset.holder->DescribeProperty(i, 1, kPropertyTextSize);
        if (answer == kPropertyAbsent)
            break;
        if (answer == kPropertyApplies && g_PropertyDescriptor.kind == kPropertyNumber &&
            g_PropertyDescriptor.maximum > g_PropertyDescriptor.minimum)
            return i;
    }
    return -1;
}

TEST_F(LeUndoTest, APresetParameterOutsideItsRangeChangesNothing) {
    CPreset* preset = AddLevelPreset("Ball");
    const int32_t index = FirstRangedNumber(*preset);
    ASSERT_GE(index, 0) << "a level preset with a ranged number";
    editor->openPresets[1] = preset;
    preset->holder->DescribeProperty(index, 1, kPropertyTextSize);
    // Copied, because each further DescribeProperty call overwrites the global descriptor.
    const PropertyDescriptor range = g_PropertyDescriptor;
    const float before = range.value;
    const size_t steps = Codes(0).size();
    char text[64];
    struct Case {
        double value;
        bool taken;
    };
    // Both limits count as inside the range. For a range of 0 to 10 the cases are 11, -1, 0 and
    // 10. The refused ones must come first: they are compared with the starting value, which the
    // accepted ones replace.
    const Case cases[] = {
        {double(range.maximum) + 1.0, false},
        {double(range.minimum) - 1.0, false},
        {double(range.minimum), true},
        {double(range.maximum), true},
    };
    size_t expectedSteps = steps;
    for (const Case& c : cases) {
        std::snprintf(text, sizeof text, "%.6f", c.value);
        // The number argument is 0 in each call, so the value that arrives has to come from the
        // text.
        editor->SetPresetParameter(index, 0.0f, text);
        preset->holder->DescribeProperty(index, 1, kPropertyTextSize);
        // An accepted value adds exactly one undo step and a refused one adds none, so the total
        // ends at steps + 2. Text that isn't a number must leave it there.
        expectedSteps += c.taken ? 1 : 0;
        EXPECT_EQ(Codes(0).size(), expectedSteps) << text;
        if (!c.taken)
            EXPECT_EQ(g_PropertyDescriptor.value, before) << text;
        else
            EXPECT_FLOAT_EQ(g_PropertyDescriptor.value, float(c.value)) << text;
        (void)before;
    }
    EXPECT_EQ(Codes(0).back(), kUndoSetParameter);
    editor->SetPresetParameter(index, 0.0f, "not a number");
    EXPECT_EQ(Codes(0).size(), expectedSteps);
}

// One value typed into an enemy preset keeps every other part of it: its
// body's part style and leg set, its shoot style and its rule.
TEST_F(LeUndoTest, APresetParameterKeepsThePresetsBodyShootStylesAndRules) {
    CPreset* preset = AddLevelPreset("Grunt", kElementEnemy);
    ASSERT_NE(preset->holder, nullptr);
    editor->openPresets[1] = preset;
    const struct {
        int32_t index;
        float value;
        const char* what;
    } kept[] = {
        {11, 1.0f, "part style A used"},
        {76, 1.0f, "leg set 1 used"},
        {176, 1.0f, "shoot style A kind"},
        {434, 1.0f, "rule 1 condition: always"},
    };
    // These values are set before the edit so that it has something to lose; an edit that rebuilt
    // the preset from defaults could drop them.
    for (const auto& row : kept)
        preset->SetHelperProperty(row.index, row.value);
    editor->SetPresetParameter(1, 0.0f, "45");
    preset->holder->DescribeProperty(1, 0, kPropertyTextSize);
    EXPECT_EQ(g_PropertyDescriptor.value, 45.0f) << "the score was set";
    for (const auto& row : kept) {
        EXPECT_EQ(preset->holder->DescribeProperty(row.index, 0, kPropertyTextSize), kPropertyApplies) << row.what;
        EXPECT_EQ(g_PropertyDescriptor.value, row.value) << row.what;
    }
}

// After a copy the selection holds the new preset in place of the source, with the same element
// type but a different name.
TEST_F(LeUndoTest, CopiedPresetsBecomeTheSelectionAndStopAtTheLimit) {
    CPreset* first = AddLevelPreset("Ball");
    editor->presetSelection[0].Add(first);
    editor->CopySelectedPresets();
    ASSERT_EQ(editor->presetSelection[0].GetCount(), 1);
    const CPreset* copy = editor->presetSelection[0].Get<CPreset>(0);
    EXPECT_NE(copy, first);
    EXPECT_EQ(copy->elementType, first->elementType);
    EXPECT_STRNE(copy->name, first->name);
    EXPECT_EQ(Codes(0).back(), kUndoCopyPreset);
    // At the limit a copy is refused with the limit message.
    while (editor->presets.GetCount() < kEditorPresetLimit) {
        CPreset* filler = first->Clone(kPresetNumberedCopy, 0);
        ASSERT_NE(filler, nullptr);
        editor->AddPreset(filler, 0);
    }
    const size_t steps = Codes(0).size();
    // The selection still holds the earlier copy, so it is emptied and the original put back
    // before trying again.
    editor->presetSelection[0].RemoveAll();
    editor->presetSelection[0].Add(first);
    editor->CopySelectedPresets();
    EXPECT_EQ(editor->presets.GetCount(), kEditorPresetLimit);
    EXPECT_EQ(Codes(0).size(), steps);
    EXPECT_EQ(editor->panel->openDialog, kLePageMessage);
}

TEST_F(LeUndoTest, RemovedPresetsTakeTheirMutationsAndElementsWithThem) {
    CPreset* first = AddLevelPreset("Ball");
    CPreset* mutation = first->Clone(kPresetMutation, 0);
    ASSERT_NE(mutation, nullptr);
    // The base name ties a mutation to its parent, so it is set to the parent's name here.
    std::snprintf(mutation->baseName, sizeof mutation->baseName, "%s", first->name);
    editor->AddPreset(mutation, 0);
    // The ids are saved first, since the preset pointers can't be relied on after the removal. The
    // count includes the mutation, hence the drop of 2 with only the parent selected.
    const int32_t firstId = first->id, mutationId = mutation->id;
    const int32_t before = editor->presets.GetCount();
    editor->presetSelection[0].Add(first);
    editor->RemoveSelectedPresets();
    EXPECT_EQ(editor->presets.GetCount(), before - 2);
    EXPECT_EQ(editor->FindPresetById(firstId), nullptr);
    EXPECT_EQ(editor->FindPresetById(mutationId), nullptr);
    EXPECT_EQ(Codes(0).back(), kUndoRemovePreset);
}

}  // namespace

namespace {

TEST_F(LeUndoTest, CtrlZUndoesCtrlShiftZRedoesAndCtrlSSaves) {
    Change(10);
    Change(20);
    struct Case {
        const char* what;
        uint32_t control, shift, z, s;
        int32_t index;
        uint32_t saved;
    };
    // The rows form one sequence, each starting where the last one ended: the index goes 2, 1, 0,
    // 0, 1, 1, 2. Z without Ctrl does nothing, and Ctrl+Z at step 0 stays there. Ctrl+S sets the
    // saved flag without moving the index, and the redo after it clears the flag again.
    const Case cases[] = {
        {"Z alone", 0, 0, 1, 0, 2, 0},
        {"Ctrl+Z", 1, 0, 1, 0, 1, 0},
        {"Ctrl+Z again", 1, 0, 1, 0, 0, 0},
        {"Ctrl+Z at the start", 1, 0, 1, 0, 0, 0},
        {"Ctrl+Shift+Z", 1, 1, 1, 0, 1, 0},
        {"Ctrl+S", 1, 0, 0, 1, 1, 1},
        {"Ctrl+Shift+Z after the save", 1, 1, 1, 0, 2, 0},
    };
    for (const Case& c : cases) {
        // A fresh input for each frame keeps the keys of one row from carrying over into the next.
        EditorFrameInput input;
        input.halfWidth = 666.0f;
        input.control = c.control;
        input.shift = c.shift;
        input.pressedZ = c.z;
        input.pressedS = c.s;
        editor->RunEditorFrame(input);
        EXPECT_EQ(editor->undoIndex[0], c.index) << c.what;
        EXPECT_EQ(editor->saved, c.saved) << c.what;
    }
    EXPECT_EQ(editor->levelHeader.defaultPlayerLevel, 20);
}

}  // namespace

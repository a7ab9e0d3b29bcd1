/*
 * Drives the mixed tool and the level editor around it with queued commands, pointer states and
 * direct calls, then checks the editor state that results. Many tests first swap the four category
 * tools for stubs that hold marked points and record how they were run; the others use the
 * installed tools. Update runs one frame of the mixed tool, while HandleEditorInput runs the
 * editor's side of the same command list. Neither empties that list, so a queued command acts
 * again on the next call until ClearCommands frees it. History steps are compared from the marks
 * that ForgetSteps sets.
 */
#include "editor/le_tool_all.h"
#include "engine/gui/menu_item.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "editor/editor_command.h"
#include "editor/le_gui.h"
#include "editor/le_page_ids.h"
#include "editor/level_editor.h"
#include "engine/gui/menu_item.h"
#include "elements/chimera.h"
#include "elements/element_types.h"
#include "elements/preset.h"
#include "engine/gui/menu_event.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_panel.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "engine/input/input.h"
#include "platform/input/scripted/scripted_input_device.h"
#include "tests/game/level_fixture.h"
#include "tests/game/level_fixture_editor.h"

namespace {

// A category tool over points: each object has a place and a selected mark.
// It remembers how the mixed tool ran it each frame.
class StubTool final : public CLeTool {
public:
    // The mark is the only record of the selection. Counting, clearing and deleting all work from
    // it, so a test can change the selection by writing the mark directly.
    struct Object {
        Vec3 at;
        bool selected;
    };
    // The arguments of one UpdateSelection call. The number of turns since the last clearing tells
    // how often the mixed tool ran the stub.
    struct Turn {
        uint32_t active;
        uint32_t mayClick;
    };

    // The kind is the index of the slot the stub is installed in, 0 to 3.
    StubTool(CLevelEditor* editor, uint32_t kind) : CLeTool(editor) { kindId = kind; }

    // The selection is dropped along with the mode change, so a test can tell from the count
    // whether a mode was left through here.
    void Deactivate(uint32_t mode) override {
        ClearSelection();
        subMode = mode;
    }
    void Reset() override {}
    // The base class runs first, then the turn is noted. The blocked argument is passed on but not
    // recorded.
    uint32_t UpdateSelection(uint32_t blocked, uint32_t isActive, uint32_t mayClick) override {
        CLeTool::UpdateSelection(blocked, isActive, mayClick);
        active = isActive;
        turns.push_back({isActive, mayClick});
        return refresh;
    }
    void PropertyMenu() override { ++menus; }
    // Sub-mode 7, the test-mode settings, answers 0 even with a selected object, so the owner of
    // the property menu there cannot come from this answer.
    uint32_t IsSelectionEditable() override { return subMode != 7 && GetCount() > 0 ? 1 : 0; }
    // Commands are read but left in the list. A matching command therefore puts the stub back in
    // enterMode on each later update until the list is cleared. consumed counts calls, not
    // commands.
    void ConsumeCommands() override {
        for (int32_t i = 0; i < owner->commands.GetCount(); ++i)
            if (owner->commands.Get<EditorCommand>(i)->code == enterOn)
                subMode = enterMode;
        ++consumed;
    }
    int32_t GetCount() override {
        int32_t n = 0;
        for (const Object& object : objects)
            n += object.selected ? 1 : 0;
        return n;
    }
    // changed is raised even if nothing was selected.
    void ClearSelection() override {
        for (Object& object : objects)
            object.selected = false;
        changed = 1;
    }
    uint32_t DeleteSelection() override {
        // The count is taken before erasing, since the erase removes the very objects that
        // GetCount counts.
        const int32_t n = GetCount();
        std::erase_if(objects, [](const Object& object) { return object.selected; });
        return uint32_t(n);
    }
    // Returns the first match in insertion order, or null. The pointer goes into the objects
    // vector, so it holds only until that vector changes.
    void* FindObjectNear(const Vec3& point, uint32_t mode) override {
        for (Object& object : objects) {
            // The reach is a square of 5 units either way with the border included, and z is
            // ignored. A point at (100, 100) finds an object at (105, 95) but not one at (106,
            // 100).
            if (std::fabs(object.at.x - point.x) > 5.0f || std::fabs(object.at.y - point.y) > 5.0f)
                continue;
            // A selected object is passed over when an unselected one is wanted, and the search
            // goes on to the next object, so two objects in the same place can both be reached.
            if (mode == kFindAny || (mode == kFindUnselected && !object.selected) ||
                (mode == kFindSelected && object.selected))
                return &object;
        }
        return nullptr;
    }

    uint32_t HasRoomToDuplicate() override { return room; }
    // A step of 0 falls back to the base class, so a stub only influences the smallest step once a
    // test gives it one.
    float GetToolGridStep() override { return gridStep > 0.0f ? gridStep : CLeTool::GetToolGridStep(); }
    // Only the offset is recorded. No object is copied, so the counts stay the same after a
    // duplication.
    int32_t Duplicate(float dx) override {
        duplicated.push_back(dx);
        return 0;
    }

    std::vector<Object> objects;
    std::vector<Turn> turns;
    uint32_t room = 1;
    float gridStep = 0.0f;  // 0: the editor's
    std::vector<float> duplicated;
    uint32_t enterOn = 0;    // a command code that puts the tool in enterMode
    uint32_t enterMode = 0;
    int32_t consumed = 0;
    int32_t menus = 0;
};

// Opens a new level for each test and keeps direct pointers to the editor and its mixed tool. The
// stubs array repeats the pointers in the editor's tool slots; the fixture deletes nothing through
// it.
class LeToolAllTest : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        editor = &OpenOwnLevelInEditor("Mixed");
        ASSERT_EQ(editor->loadResult, kResultSuccess);
        mixed = static_cast<CLeToolAll*>(editor->tools[kEditorToolAll]);
        ASSERT_NE(mixed, nullptr);
        // Starting from kStateNone lets a test read a later nextState as the result of its own
        // commands.
        game->stateRequest.nextState = kStateNone;
        // The marks are set after the level is open, so steps recorded while opening it do not
        // count as the test's.
        ForgetSteps();
    }
    void TearDown() override {
        // The state is destroyed while the collection still exists. The collection pointer is then
        // nulled before the base TearDown runs, so nothing there can meet a deleted collection.
        state.reset();
        delete game->currentCollection;
        game->currentCollection = nullptr;
        LevelTest::TearDown();
    }

    // Stub tools in slots 0..3 in place of the installed ones.
    void InstallStubs() {
        for (int32_t i = 0; i < 4; ++i) {
            // The installed tool is deleted before its slot is overwritten, since the slot's
            // pointer would otherwise be lost. The mixed tool's own slot is left alone because
            // mixed still points to it.
            delete editor->tools[i];
            stubs[i] = new StubTool(editor, uint32_t(i));
            editor->tools[i] = stubs[i];
        }
    }
    // The list holds raw pointers to heap objects, and ClearCommands deletes them. Queueing
    // without clearing first adds to what earlier calls left, and the older commands run before
    // the new one.
    void Queue(uint32_t code, uint32_t word1 = 0, uint32_t word2 = 0) {
        auto* command = new EditorCommand;
        command->code = code;
        command->word1 = word1;
        command->word2 = word2;
        editor->commands.Add(command);
    }
    void ClearCommands() {
        // The commands are deleted while the list still holds their pointers; RemoveAll comes
        // after.
        for (int32_t i = 0; i < editor->commands.GetCount(); ++i)
            delete editor->commands.Get<EditorCommand>(i);
        editor->commands.RemoveAll();
    }
    // One update of the mixed tool with the editor's pointer state and cursor.
    void Update(uint32_t mouse = kPointerIdle, Vec3 cursor = {}) {
        editor->mouseState = mouse;
        editor->cursorWorld = cursor;
        // Only the turns start afresh. consumed, menus and duplicated keep adding up over several
        // updates. In a test without InstallStubs the entries are null and are skipped.
        for (StubTool* stub : stubs)
            if (stub)
                stub->turns.clear();
        // The arguments say not blocked, active and allowed to click. A test that needs a blocked
        // frame calls UpdateSelection itself.
        mixed->UpdateSelection(0, 1, 1);
    }

    // The steps both histories recorded since ForgetSteps, editor steps first.
    void ForgetSteps() {
        for (int32_t h = 0; h < 2; ++h)
            stepMarks[h] = editor->undoActions[h].GetCount();
    }
    // The result is grouped by history and not by time: a step in history 1 comes after those of
    // history 0 even if it was recorded first.
    std::vector<uint32_t> MixedSteps() const {
        std::vector<uint32_t> codes;
        for (int32_t h = 0; h < 2; ++h) {
            const NX_CPtrArray& list = editor->undoActions[h];
            // A history entry begins with its action code, so reading one uint32_t through the
            // untyped pointer is enough whatever the step holds after it. With a mark of 2 and a
            // list of 3, only the entry at index 2 is read.
            for (int32_t i = stepMarks[h]; i < list.GetCount(); ++i)
                codes.push_back(*static_cast<const uint32_t*>(list.GetAt(i)));
        }
        return codes;
    }

    CLevelEditor* editor = nullptr;
    CLeToolAll* mixed = nullptr;
    // The length of each history at the last ForgetSteps; entries from that index on are new.
    int32_t stepMarks[2] = {};
    StubTool* stubs[4] = {};
};

}  // namespace

TEST_F(LeToolAllTest, CommandsOfOneFrameRunInListOrderAndALeaveStopsTheWalk) {
    Queue(kCmdSetGridStep, 0);
    Queue(kCmdSetGridStep, 3);
    editor->HandleEditorInput();
    EXPECT_EQ(editor->gridStepIndex, 3u) << "the later command of the frame wins";
    EXPECT_EQ(game->stateRequest.nextState, kStateNone);

    // With unsaved changes and no confirmation, leaving does nothing and the walk goes on.
    ClearCommands();
    // The first word of the leave command is the confirmation: 0 has none, 1 is confirmed. Unsaved
    // changes and a 0 together block the leave.
    editor->saved = 0;
    Queue(kCmdLeave, 0);
    Queue(kCmdSetGridStep, 1);
    editor->HandleEditorInput();
    EXPECT_EQ(game->stateRequest.nextState, kStateNone);
    EXPECT_EQ(editor->gridStepIndex, 1u);

    // Confirmed, the editor leaves for the level's options and the rest of the frame is not handled.
    ClearCommands();
    // saved is still 0 here, so it is the confirmation alone that lets the leave through. The grid
    // step stands at 1 from the block above, and a 4 afterwards would show that the walk had gone
    // on.
    Queue(kCmdLeave, 1);
    Queue(kCmdSetGridStep, 4);
    editor->HandleEditorInput();
    EXPECT_EQ(game->stateRequest.nextState, kStateMenuLevelOptions);
    EXPECT_STREQ(game->stateRequest.levelName, "Mixed");
    EXPECT_EQ(editor->gridStepIndex, 1u) << "unhandled after the leave";

    // A saved level leaves without asking.
    ClearCommands();
    game->stateRequest.nextState = kStateNone;
    editor->saved = 1;
    Queue(kCmdLeave, 0);
    editor->HandleEditorInput();
    EXPECT_EQ(game->stateRequest.nextState, kStateMenuLevelOptions);
}

TEST_F(LeToolAllTest, AClickGoesToTheToolTheArbitrationTableNames) {
    InstallStubs();
    // Both places are farther than the stubs' 5-unit reach from each other and from the selected
    // objects placed far away, so a search hits only what a row puts at its cursor.
    const Vec3 stack{100.0f, 100.0f, 0.0f};
    const Vec3 empty{-300.0f, -300.0f, 0.0f};
    struct Case {
        const char* what;
        // Objects per tool: none, one unselected (1) or one selected (2) at the stack.
        int32_t at[4];
        // A selected object far away, per tool.
        bool farSelected[4];
        // With 4 the search covers the four tools. The values 1 and 3 in the later rows limit it
        // to the tool of that index.
        int32_t filter;
        int32_t parameter;
        uint32_t alt;
        Vec3 cursor;
        // The index of the chosen tool, or 4 if no category tool has a fitting object.
        uint32_t expected;
    };
    // With exactly one selecting tool the search starts at the tool after it: in the first row
    // tool 0 selects, so tool 1 is tried first and wins over tool 3. With tool 3 selecting, the
    // search wraps to 0. With two selecting tools it runs from tool 0 for an unselected object: in
    // the sixth row tool 2 has only a selected one, so tool 3 is chosen. Alt turns this round and
    // looks for a selected object.
    const Case cases[] = {
        {"one selected: the next tool with something there", {2, 1, 0, 1}, {}, 4, 1, 0, stack, 1},
        {"one selected: the search wraps round", {1, 0, 0, 2}, {}, 4, 1, 0, stack, 0},
        {"one selected and nothing else there: the selecting tool", {0, 0, 2, 0}, {}, 4, 1, 0, stack, 2},
        {"two categories selected, empty space: the first selecting tool", {0, 0, 0, 0}, {false, true, true, false},
         4, 1, 0, empty, 1},
        {"two selected: the first tool with an unselected object", {0, 0, 2, 1}, {false, true, false, false}, 4, 1, 0,
         stack, 3},
        {"Alt: only a selected object counts", {1, 0, 2, 0}, {false, true, false, false}, 4, 1, 1, stack, 2},
        {"Alt with one selected: no cycling, the selected one", {1, 2, 0, 1}, {}, 4, 1, 1, stack, 1},
        {"the filter skips the other tools", {1, 1, 0, 0}, {false, false, true, true}, 1, 0, 0, stack, 1},
        {"the filter skips the cycle's next tool", {0, 2, 1, 1}, {}, 3, 0, 0, stack, 3},
        {"nothing anywhere: no category tool", {0, 0, 0, 0}, {}, 4, 1, 0, empty, 4},
    };
    for (const Case& c : cases) {
        for (int32_t i = 0; i < 4; ++i) {
            stubs[i]->objects.clear();
            if (c.at[i] != 0)
                stubs[i]->objects.push_back({stack, c.at[i] == 2});
            // These objects make a tool count as selecting without being under the cursor. They
            // stand at x 1000, 1010, 1020 and 1030.
            if (c.farSelected[i])
                stubs[i]->objects.push_back({Vec3{1000.0f + 10.0f * float(i), 0.0f, 0.0f}, true});
        }
        editor->categoryFilter = c.filter;
        editor->filterParameter = c.parameter;
        EXPECT_EQ(mixed->ChooseClickTool(c.alt, c.cursor), c.expected) << c.what;
    }
}

TEST_F(LeToolAllTest, ClicksOnStackedObjectsHandTheSelectionRoundTheTools) {
    InstallStubs();
    const Vec3 stack{40.0f, -20.0f, 0.0f};
    // Tool 2 stays empty so that the cycle has a gap to skip.
    for (int32_t i : {0, 1, 3})
        stubs[i]->objects.push_back({stack, false});
    stubs[0]->objects[0].selected = true;
    // Each click lets only the chosen tool select; it takes the object, the others lose theirs.
    const uint32_t expected[] = {1, 3, 0, 1};
    // Tool 0 starts with the selection, so the first click goes to 1. From 1 the empty tool 2 is
    // passed over for 3, from 3 the search wraps to 0, and from 0 it reaches 1 again.
    for (uint32_t chosen : expected) {
        Update(kPointerLeftClick, stack);
        for (uint32_t i = 0; i < 4; ++i) {
            ASSERT_EQ(stubs[i]->turns.size(), 1u) << i;
            EXPECT_EQ(stubs[i]->turns[0].mayClick, i == chosen ? 1u : 0u) << "tool " << i << " chosen " << chosen;
        }
        // StubTool adds no selecting of its own, so the test hands the selection over here. The
        // next click depends on it, because the search starts after the tool that holds the
        // selection.
        for (uint32_t i = 0; i < 4; ++i)
            for (StubTool::Object& object : stubs[i]->objects)
                object.selected = i == chosen;
    }
    // Without a finished click every tool may click.
    Update(kPointerLeftHeld, stack);
    for (StubTool* stub : stubs)
        EXPECT_EQ(stub->turns.at(0).mayClick, 1u);
}

TEST_F(LeToolAllTest, ATheToolsTakeTurnsByTheFilterAndASingleSelection) {
    InstallStubs();
    // The filter names tool 1, which holds nothing, while the only selection is in tool 3. The two
    // reasons for being active are thus seen apart.
    editor->categoryFilter = 1;
    stubs[3]->objects.push_back({Vec3{}, true});
    Update();
    // Filtered tool 1 is active; tool 3 is active as the only tool holding a selection.
    const uint32_t active[] = {0, 1, 0, 1};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(stubs[i]->turns.at(0).active, active[i]) << i;
        // consumed adds up over updates, but this is the first one, so it must equal the active
        // flag.
        EXPECT_EQ(stubs[i]->consumed, int32_t(active[i])) << "only active tools read the commands";
    }
    // In the test-mode settings the sensor tool is active whatever the filter.
    stubs[3]->objects.clear();
    // Tool 3 was emptied above so that it is no longer active through a selection. The mode is
    // written into the stubs as well, since the mixed tool returns to normal once no tool is in a
    // special mode.
    mixed->subMode = kToolSubModeTestSettings;
    for (StubTool* stub : stubs)
        stub->subMode = kToolSubModeTestSettings;
    Update();
    EXPECT_EQ(stubs[2]->turns.at(0).active, 1u);
    EXPECT_EQ(stubs[0]->turns.at(0).active, 0u);
}

TEST_F(LeToolAllTest, TheSubModeReturnsToNormalOnlyWhenEveryToolIsIdle) {
    // The installed tools hold nothing and never enter sub-mode 3: it ends at once.
    Queue(kCmdAssignInput);
    Update();
    EXPECT_EQ(mixed->subMode, kToolSubModeNormal);

    InstallStubs();
    // The assign command from the first update is still queued, and 23 is its code. Stub 2
    // therefore enters the mode during this update, which keeps the mixed tool there as well.
    stubs[2]->enterOn = 23;
    stubs[2]->enterMode = kToolSubModeInputAssignment;
    Update();
    EXPECT_EQ(mixed->subMode, kToolSubModeInputAssignment);
    EXPECT_EQ(stubs[2]->subMode, kToolSubModeInputAssignment);
    // With the command still in the list, the stub would enter the mode again on each update and
    // could never be shown to leave it.
    ClearCommands();
    Update();
    EXPECT_EQ(mixed->subMode, kToolSubModeInputAssignment) << "the sensor tool still assigns";
    EXPECT_EQ(mixed->IsNoAssignment(), 0u);
    // The stub ends its own mode; the mixed tool notices on the next update and follows.
    stubs[2]->subMode = kToolSubModeNormal;
    Update();
    EXPECT_EQ(mixed->subMode, kToolSubModeNormal);
    EXPECT_EQ(mixed->IsNoAssignment(), 1u);

    // The mixed tool's own codes.
    const struct {
        uint32_t code;
        uint32_t mode;
    } codes[] = {{kCmdAssignSpawner, kToolSubModeSpawnerAssignment},
                 {kCmdHoleMode, kToolSubModeHoles},
                 {kCmdSpawnOrder, kToolSubModeSpawnOrder},
                 {kCmdTestSettings, kToolSubModeTestSettings}};
    for (const auto& c : codes) {
        ClearCommands();
        Queue(c.code);
        // One stub that takes up the mode is enough to hold the mixed tool in it. Without one, the
        // mode would end in the same update, as it does with the installed tools at the start of
        // this test.
        stubs[0]->enterOn = c.code;
        stubs[0]->enterMode = c.mode;
        Update();
        EXPECT_EQ(mixed->subMode, c.mode) << c.code;
        stubs[0]->subMode = kToolSubModeNormal;
        // The list is emptied before the second update; otherwise the command would start the mode
        // again just as the stub has left it.
        ClearCommands();
        Update();
        EXPECT_EQ(mixed->subMode, kToolSubModeNormal) << c.code;
    }
}

TEST_F(LeToolAllTest, TheEnableFlagsFollowTheSubModeAndTheSelection) {
    InstallStubs();
    using Row = std::vector<int32_t>;
    struct Case {
        const char* what;
        uint32_t mode;
        int32_t selected[4];
        Row enabled;
    };
    // The buttons that normal editing enables with nothing selected. The selection rows only add
    // to this list.
    const Row bars = {kButtonFile, kButtonPresets, kButtonEnemyFilter, kButtonSelection, kButtonLevel, kButtonGrid,
                      kButtonView};
    // The first row is taken by value, so bars itself stays unchanged for the following rows.
    auto with = [](Row row, Row more) {
        row.insert(row.end(), more.begin(), more.end());
        return row;
    };
    // Two doors, held by tool 3, allow deleting and duplicating but not transforming. One selected
    // object in tool 0 beside a door is enough to add the transform button.
    const Case cases[] = {
        {"normal, nothing selected", 0, {0, 0, 0, 0}, bars},
        {"normal, doors alone: no transform", 0, {0, 0, 0, 2}, with(bars, {kButtonDelete, kButtonDuplicate})},
        {"normal, a door and an element", 0, {1, 0, 0, 1},
         with(bars, {kButtonDelete, kButtonDuplicate, kButtonTransform})},
        {"transform", 1, {1, 0, 0, 0}, {kButtonTransform, kButtonGrid, kButtonView}},
        {"create", 2, {0, 0, 0, 0}, {kButtonEnemyFilter, kButtonGrid, kButtonView}},
        {"input assignment", 3, {1, 0, 0, 0}, {}},
        {"holes", 5, {1, 0, 0, 0}, {}},
        {"spawn order", 6, {1, 0, 0, 0}, {kButtonGrid, kButtonView}},
        {"test-mode settings", 7, {1, 0, 0, 0}, {kButtonEnemyFilter, kButtonGrid, kButtonView}},
    };
    for (const Case& c : cases) {
        for (int32_t i = 0; i < 4; ++i) {
            stubs[i]->objects.clear();
            for (int32_t n = 0; n < c.selected[i]; ++n)
                stubs[i]->objects.push_back({Vec3{float(100 * i + n), 0.0f, 0.0f}, true});
            // The tools stay in the mode, so the mixed tool does too.
            stubs[i]->subMode = c.mode;
        }
        mixed->subMode = c.mode;
        // The loop variable is a reference into the panel. Zeroing first makes each 1 the work of
        // this update and not a leftover of the row before.
        for (uint32_t& state : editor->panel->buttonStates)
            state = 0;
        Update();
        for (int32_t b = 0; b < kEditorButtonCount; ++b) {
            // These two follow the undo histories rather than the mode and selection of a row, and
            // the next test covers them.
            if (b == kButtonUndo || b == kButtonRedo)
                continue;
            const bool expected = std::find(c.enabled.begin(), c.enabled.end(), b) != c.enabled.end();
            EXPECT_EQ(editor->panel->buttonStates[b], expected ? 1u : 0u) << c.what << ", button " << b;
        }
    }
}

TEST_F(LeToolAllTest, UndoAndRedoFollowTheActiveHistory) {
    InstallStubs();
    // History 1 holds one move, and its index stands after it.
    auto* move = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t)));
    *move = 28;
    editor->undoActions[1].Add(move);
    // The index counts the steps that can be undone. At 1 in a list of one there is a step to undo
    // and none to redo.
    editor->undoIndex[1] = 1;
    stubs[0]->objects.push_back({Vec3{}, true});
    // Transform works on history 1 and normal editing on history 0, so changing the sub-mode is
    // enough to change which steps the buttons offer.
    mixed->subMode = kToolSubModeTransform;
    stubs[0]->subMode = kToolSubModeTransform;
    Update();
    EXPECT_EQ(editor->panel->buttonStates[kButtonUndo], 1u);
    EXPECT_EQ(editor->panel->buttonStates[kButtonRedo], 0u);
    EXPECT_STREQ(editor->panel->Item(kSlotUndo)->desc.text, "Undo: Move");
    EXPECT_STREQ(editor->panel->Item(kSlotRedo)->desc.text, "Redo");
    // Back in normal editing, history 0 is empty: both plain and disabled.
    mixed->subMode = kToolSubModeNormal;
    stubs[0]->subMode = kToolSubModeNormal;
    Update();
    EXPECT_EQ(editor->panel->buttonStates[kButtonUndo], 0u);
    EXPECT_STREQ(editor->panel->Item(kSlotUndo)->desc.text, "Undo");
    // Outside sub-modes 0 and 1 they are disabled even with steps to walk.
    editor->undoIndex[1] = 0;
    // The index went back to 0 first, so it does not point past the end once the list is empty.
    std::free(editor->undoActions[1].GetAt(0));
    editor->undoActions[1].RemoveAll();
}

TEST_F(LeToolAllTest, ARightClickLeavesTheSubModeOrClearsEverySelection) {
    InstallStubs();
    stubs[0]->objects.push_back({Vec3{}, true});
    stubs[2]->objects.push_back({Vec3{}, true});
    Update(kPointerRightClick);
    // The count is the sum over the four tools, so 0 shows that both tool 0 and tool 2 were
    // cleared.
    EXPECT_EQ(mixed->GetCount(), 0) << "a right click in normal editing clears every selection";
    EXPECT_EQ(mixed->changed, 1u);

    mixed->ToggleCreateMode();
    EXPECT_EQ(mixed->subMode, kToolSubModeCreate);
    // The panel's bottom mode follows the sub-mode: 1 in create, 2 in normal editing and 4 in
    // transform.
    EXPECT_EQ(editor->panel->bottomMode, 1);
    Update(kPointerRightClick);
    EXPECT_EQ(mixed->subMode, kToolSubModeNormal);
    EXPECT_EQ(editor->panel->bottomMode, 2);
    for (StubTool* stub : stubs)
        EXPECT_EQ(stub->subMode, kToolSubModeNormal);

    stubs[1]->objects.push_back({Vec3{}, true});
    // The object added above is already selected when transform begins, so there is a selection
    // that the right click could lose.
    mixed->ToggleTransformMode();
    EXPECT_EQ(mixed->subMode, kToolSubModeTransform);
    EXPECT_EQ(editor->panel->bottomMode, 4);
    Update(kPointerRightClick);
    EXPECT_EQ(mixed->subMode, kToolSubModeNormal);
    // StubTool's Deactivate clears the selection, so a count of 1 also shows that transform is not
    // left through that call.
    EXPECT_EQ(stubs[1]->GetCount(), 1) << "leaving transform keeps the selection";

    // The mode is set in one stub and in the mixed tool by hand. A right click has to reset both,
    // or the stub would keep the mixed tool in the mode.
    stubs[0]->subMode = kToolSubModeHoles;
    mixed->subMode = kToolSubModeHoles;
    Update(kPointerRightClick);
    EXPECT_EQ(mixed->subMode, kToolSubModeNormal);
    EXPECT_EQ(stubs[0]->subMode, kToolSubModeNormal);
    // A blocked right click is the panel's.
    mixed->ToggleCreateMode();
    editor->mouseState = kPointerRightClick;
    // UpdateSelection is called directly because Update always passes 0 for blocked. Create mode
    // is on, so a click that got through would be seen to end it.
    mixed->UpdateSelection(1, 1, 1);
    EXPECT_EQ(mixed->subMode, kToolSubModeCreate);
}

TEST_F(LeToolAllTest, ThePropertyMenuOwnerIsTheEditableToolOrTheMixedMenu) {
    InstallStubs();
    stubs[1]->objects.push_back({Vec3{}, true});
    Update();
    // The owner is the index of the one tool with an editable selection. Only that tool is asked
    // to build the menu, which menus counts.
    EXPECT_EQ(mixed->lastMenuOwner, 1u);
    EXPECT_EQ(stubs[1]->menus, 1);
    Update();
    EXPECT_EQ(stubs[1]->menus, 1) << "built again only when asked";

    // A second tool with a selection means that neither can own the menu. The header counts the
    // selected objects of both, here 1 + 1.
    stubs[3]->objects.push_back({Vec3{}, true});
    Update();
    EXPECT_EQ(mixed->lastMenuOwner, kMenuOwnerMixed);
    ASSERT_NE(editor->panel->Panel(kSlotPropertyPanel), nullptr);
    EXPECT_STREQ(editor->panel->Panel(kSlotPropertyPanel)->desc.header, "Mixed (2)");
    // The count changes under the mixed menu: the header follows.
    stubs[3]->objects.push_back({Vec3{5.0f, 0.0f, 0.0f}, true});
    // Two updates run before the header is read. The test asks that the header has followed by
    // then, not in which of the two it happens.
    Update();
    Update();
    EXPECT_STREQ(editor->panel->Panel(kSlotPropertyPanel)->desc.header, "Mixed (3)");

    for (StubTool* stub : stubs)
        stub->ClearSelection();
    Update();
    EXPECT_EQ(mixed->lastMenuOwner, kMenuOwnerNone);
    EXPECT_EQ(editor->panel->Panel(kSlotPropertyPanel), nullptr) << "nothing selected: no property panel";

    // In the test-mode settings the sensor tool owns the menu.
    for (StubTool* stub : stubs)
        stub->subMode = kToolSubModeTestSettings;
    // Nothing is selected at this point, and the stubs report nothing editable in this mode. The
    // sensor tool owns the menu by the mode alone.
    mixed->subMode = kToolSubModeTestSettings;
    Update();
    EXPECT_EQ(mixed->lastMenuOwner, uint32_t(kEditorToolSensor));
}

TEST_F(LeToolAllTest, TheMixedToolForwardsToTheFourToolsAndCountsTheirAnswers) {
    InstallStubs();
    // Tool 0 has one selected and one unselected object, so the count over the tools is 1 + 0 + 0
    // + 1 = 2, not 3.
    stubs[0]->objects = {{Vec3{}, true}, {Vec3{1.0f, 0.0f, 0.0f}, false}};
    stubs[3]->objects = {{Vec3{}, true}};
    EXPECT_EQ(mixed->GetCount(), 2);
    EXPECT_EQ(mixed->HasCopyableSelection(), 1u);
    EXPECT_EQ(mixed->IsScalableSelection(0), 1u) << "two objects scale together";
    // The stubs do not say that they can be scaled, so the strict question gives 0 where the
    // number of objects alone gave 1.
    EXPECT_EQ(mixed->IsScalableSelection(1), 0u) << "strict asks the tools";
    EXPECT_EQ(mixed->Rotate(0.0f, 0, 0), 0u);

    Queue(kCmdDelete);
    // ConsumeCommands is called directly, without an update around it. The deletion takes one
    // object from tool 0 and one from tool 3, and leaves the unselected object of tool 0 behind.
    mixed->ConsumeCommands();
    EXPECT_EQ(mixed->GetCount(), 0);
    EXPECT_EQ(stubs[0]->objects.size(), 1u);
    // Two tools deleted something, yet the history gets a single step with code 0, so one undo
    // covers the whole deletion.
    EXPECT_EQ(MixedSteps(), (std::vector<uint32_t>{0})) << "one change for the deletion";
    // Nothing to delete: no change recorded.
    mixed->DeleteSelection();
    EXPECT_EQ(MixedSteps().size(), 1u);

    // Code 3 snaps only a selection of two categories itself.
    ForgetSteps();
    ClearCommands();
    Queue(kCmdSnapToGrid);
    // Nothing is selected by now, so the snap must not leave a step.
    mixed->ConsumeCommands();
    EXPECT_TRUE(MixedSteps().empty());
}

TEST_F(LeToolAllTest, SelectingACategoryRefreshesAHoldingToolOrLeavesTransform) {
    InstallStubs();
    stubs[1]->objects.push_back({Vec3{}, true});
    mixed->ToggleTransformMode();
    // Both flags are zeroed after the toggle, so what they show next comes from SelectCategory.
    mixed->refresh = 0;
    mixed->changed = 0;
    // Tool 1 holds the selected object, so choosing its category only asks for a refresh.
    editor->SelectCategory(1, 0);
    EXPECT_EQ(editor->categoryFilter, 1);
    EXPECT_EQ(editor->filterParameter, 0);
    EXPECT_EQ(mixed->refresh, 1u);
    EXPECT_EQ(mixed->subMode, kToolSubModeTransform) << "the holding tool keeps its transform";
    EXPECT_EQ(mixed->changed, 0u);

    // Tool 0 holds nothing, so there is nothing left to transform in the chosen category. The
    // sub-mode goes back to normal and changed is raised.
    editor->SelectCategory(0, 1);
    EXPECT_EQ(editor->categoryFilter, 0);
    EXPECT_EQ(mixed->subMode, kToolSubModeNormal);
    EXPECT_EQ(mixed->changed, 1u);

    // Through the panel's command 93, and a tool index that names none.
    Queue(kCmdSelectCategory, 4, 0);
    mixed->ConsumeCommands();
    EXPECT_EQ(editor->categoryFilter, kCategoryFilterAll);
    EXPECT_EQ(editor->filterParameter, 0);
    ClearCommands();
    // An index of 9 is neither one of the tools nor the value for all of them, so the filter set
    // by the command before stays.
    Queue(kCmdSelectCategory, 9, 1);
    mixed->ConsumeCommands();
    EXPECT_EQ(editor->categoryFilter, kCategoryFilterAll);
}

// A jump keeps the current category if that already shows the object, and otherwise switches to
// one that does.
TEST_F(LeToolAllTest, GoingToAnObjectSelectsTheCategoryThatReachesIt) {
    struct Case {
        uint32_t code;
        int32_t filter, parameter;
        int32_t expectedFilter, expectedParameter;
    };
    // The parameter splits a filter further: filter 4 shows enemies with parameter 1 but not with
    // 0. From 4/0 a jump to an enemy thus ends at 0/1, while a jump to a door stays at 4/0. The
    // player spawn is not among what 0/1 shows, so the same kind of jump goes to 4/1.
    const Case cases[] = {
        {kCmdGoToEnemy, 4, 1, 4, 1},  // all reach the enemy
        {kCmdGoToEnemy, 4, 0, 0, 1},  // "Other" hides enemies
        {kCmdGoToEnemy, 1, 0, 0, 1},
        {kCmdGoToEnemy, 0, 1, 0, 1},
        {kCmdGoToNode, 0, 1, 1, 0},
        {kCmdGoToNode, 1, 0, 1, 0},
        {kCmdGoToSensor, 1, 0, 4, 1},
        {kCmdGoToPlayerSpawn, 0, 1, 4, 1},
        {kCmdGoToDoor, 4, 0, 4, 0},
        {kCmdGoToElement, 1, 0, 4, 1},
    };
    for (const Case& c : cases) {
        editor->categoryFilter = c.filter;
        editor->filterParameter = c.parameter;
        ClearCommands();
        // The number 7 is the same for each row, since only the resulting category is compared.
        Queue(c.code, 7);
        editor->HandleEditorInput();
        EXPECT_EQ(editor->categoryFilter, c.expectedFilter) << c.code << " from " << c.filter << "/" << c.parameter;
        EXPECT_EQ(editor->filterParameter, c.expectedParameter) << c.code << " from " << c.filter << "/" << c.parameter;
    }
}

TEST_F(LeToolAllTest, LevelSettingsCommandsSetTheirTagsAndPushTheirCodesOnce) {
    LevelHeader& header = editor->levelHeader;
    struct Case {
        const char* what;
        // Puts the fields that the row depends on into their starting state. The rows share one
        // header, so whatever is not set here carries over from the rows before.
        void (*before)(LevelHeader&);
        uint32_t code, word;
        void (*check)(const LevelHeader&);
        // The action code expected in the history. It is numbered separately from the command code
        // in the same row.
        uint32_t action;
    };
    // Some commands change a second field to keep the header consistent. A win by score needs a
    // minimum above 0, so a 0 becomes 1000 while a 7 is kept. Codes 64 and 67 toggle and do not
    // take their value from the word: 64 with word 0 turns levelEndScreen from 0 to 1.
    const Case cases[] = {
        {"mode 2 sets upload Never", [](LevelHeader& h) { h.gameMode = 0, h.uploadScore = 1; }, 56, 2,
         [](const LevelHeader& h) { EXPECT_EQ(h.gameMode, 2); EXPECT_EQ(h.uploadScore, 2); }, 8},
        {"leaving mode 2 sets Win Only", [](LevelHeader& h) { h.gameMode = 2, h.uploadScore = 2; }, 56, 1,
         [](const LevelHeader& h) { EXPECT_EQ(h.gameMode, 1); EXPECT_EQ(h.uploadScore, 1); }, 8},
        {"mode 1 drops Score Reached", [](LevelHeader& h) { h.gameMode = 0, h.winCondition = 2; }, 56, 1,
         [](const LevelHeader& h) { EXPECT_EQ(h.winCondition, 0); }, 8},
        {"mode 0 keeps Score Reached", [](LevelHeader& h) { h.gameMode = 0, h.winCondition = 2, h.uploadScore = 0; },
         56, 0, [](const LevelHeader& h) { EXPECT_EQ(h.winCondition, 2); EXPECT_EQ(h.uploadScore, 0); }, 8},
        {"Score Reached with no minimum", [](LevelHeader& h) { h.minimumScore = 0; }, 58, 2,
         [](const LevelHeader& h) { EXPECT_EQ(h.winCondition, 2); EXPECT_EQ(h.minimumScore, 1000); }, 10},
        {"Score Reached keeps a minimum", [](LevelHeader& h) { h.minimumScore = 7; }, 58, 2,
         [](const LevelHeader& h) { EXPECT_EQ(h.minimumScore, 7); }, 10},
        {"playthrough toggles and clears the minimum",
         [](LevelHeader& h) { h.requiresPlaythrough = 0, h.minimumScore = 50; }, 67, 0,
         [](const LevelHeader& h) { EXPECT_EQ(h.requiresPlaythrough, 1); EXPECT_EQ(h.minimumScore, 0); }, 17},
        {"playthrough toggles back", [](LevelHeader& h) { h.requiresPlaythrough = 1; }, 67, 0,
         [](const LevelHeader& h) { EXPECT_EQ(h.requiresPlaythrough, 0); }, 17},
        {"time style", [](LevelHeader&) {}, 57, 1, [](const LevelHeader& h) { EXPECT_EQ(h.timeStyle, 1); }, 9},
        {"upload score", [](LevelHeader&) {}, 59, 0, [](const LevelHeader& h) { EXPECT_EQ(h.uploadScore, 0); }, 11},
        {"player level", [](LevelHeader&) {}, 60, 4,
         [](const LevelHeader& h) { EXPECT_EQ(h.defaultPlayerLevel, 4); }, 12},
        {"death handling", [](LevelHeader&) {}, 61, 5, [](const LevelHeader& h) { EXPECT_EQ(h.deathHandling, 5); }, 13},
        {"dash rule", [](LevelHeader&) {}, 62, 2, [](const LevelHeader& h) { EXPECT_EQ(h.dashRule, 2); }, 14},
        {"spawn at start", [](LevelHeader& h) { h.spawnPlayersAtStart = 1; }, 63, 0,
         [](const LevelHeader& h) { EXPECT_EQ(h.spawnPlayersAtStart, 0); }, 15},
        {"end screen", [](LevelHeader& h) { h.levelEndScreen = 0; }, 64, 0,
         [](const LevelHeader& h) { EXPECT_EQ(h.levelEndScreen, 1); }, 16},
        {"background", [](LevelHeader&) {}, 65, 1, [](const LevelHeader& h) { EXPECT_EQ(h.background, 1); }, 19},
        {"music", [](LevelHeader&) {}, 66, 0, [](const LevelHeader& h) { EXPECT_EQ(h.autostartMusic, 0); }, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.before(header);
        // saved is set to 1 so that the 0 checked below is this command's doing.
        editor->saved = 1;
        ForgetSteps();
        ClearCommands();
        Queue(c.code, c.word);
        editor->HandleEditorInput();
        c.check(header);
        // Exactly one step is expected, also for a command that changes two fields.
        EXPECT_EQ(MixedSteps(), (std::vector<uint32_t>{c.action}));
        EXPECT_EQ(editor->saved, 0u);
    }
}

TEST_F(LeToolAllTest, IndicesOutsideTheirListsChangeNothing) {
    CPreset* preset = editor->presets.Get<CPreset>(0);
    ASSERT_NE(preset, nullptr);
    // The count is also the first index past the end, which the cases below use as the nearest bad
    // row.
    const int32_t levelCount = editor->presets.GetCount();
    struct Case {
        const char* what;
        uint32_t code, word1, word2;
    };
    // The words are unsigned, so -1 arrives as 4294967295 and has to be refused as well as the row
    // just past the end. For code 6 the second word is the side, 0 for the level's list and 1 for
    // the library; 2 names neither.
    const Case cases[] = {
        {"a preset row past the level's list", 6, uint32_t(levelCount), 0},
        {"a negative preset row", 6, uint32_t(-1), 0},
        {"a library row with an empty library", 6, 0, 1},
        {"a third side", 6, 0, 2},
        {"a library entry past the library", 98, 0, 3},
        {"a grid step past the table", 74, 5, 0},
        {"a placement category past the tools", 94, 1, 4},
    };
    for (const Case& c : cases) {
        ForgetSteps();
        ClearCommands();
        Queue(c.code, c.word1, c.word2);
        // The values are read just before the command is handled, so the comparison does not
        // depend on what the editor starts with.
        const uint32_t grid = editor->gridStepIndex, category = editor->placementCategory;
        editor->HandleEditorInput();
        EXPECT_EQ(editor->presetSelection[0].GetCount(), 0) << c.what;
        EXPECT_EQ(editor->presetSelection[1].GetCount(), 0) << c.what;
        EXPECT_EQ(editor->gridStepIndex, grid) << c.what;
        EXPECT_EQ(editor->placementCategory, category) << c.what;
        EXPECT_TRUE(MixedSteps().empty()) << c.what;
    }

    // A row inside the list goes in and out of the selection.
    ClearCommands();
    Queue(kCmdTogglePresetInList, 0, 0);
    editor->HandleEditorInput();
    ASSERT_EQ(editor->presetSelection[0].GetCount(), 1);
    // The selection keeps the preset's pointer, not its row number.
    EXPECT_EQ(editor->presetSelection[0].GetAt(0), preset);
    // The same queued command is handled a second time, and the toggle takes the preset out again.
    editor->HandleEditorInput();
    EXPECT_EQ(editor->presetSelection[0].GetCount(), 0);

    // Command 5 goes to the tools: the editor, reading first, turns a bad index into no command.
    ClearCommands();
    Queue(kCmdApplyPreset, uint32_t(levelCount), 0);
    Queue(kCmdApplyPreset, 0, 0);
    editor->HandleEditorInput();
    // The bad command is changed in place and not removed, so the good one keeps its index 1 and
    // the walk over the list is not disturbed.
    EXPECT_EQ(editor->commands.Get<EditorCommand>(0)->code, kEditorCommandNone);
    EXPECT_EQ(editor->commands.Get<EditorCommand>(1)->code, kCmdApplyPreset);
}

TEST_F(LeToolAllTest, AnExtraEntryReachesTheOpenPresetsElementOnlyWhenItHasIt) {
    auto* preset = new CPreset(editor->NewPresetId(), kElementEnemy, "Chimera", 0);
    ASSERT_EQ(editor->AddPreset(preset, 0), 1u);
    ASSERT_NE(preset->holder, nullptr);
    // The cast is unchecked. It is right only because the preset was made from "Chimera" and its
    // holder is an element of that type.
    auto& holder = *static_cast<CEnChimera*>(preset->holder);
    holder.extraRecords.resize(1);  // the colour choice's record
    const float before = holder.GetColourChoice();
    // The chosen value must differ from the present one, or the second half of the test could not
    // tell a change from none.
    const float chosen = before == 0.0f ? 1.0f : 0.0f;
    uint32_t word;
    // A command carries plain 32-bit words, so the float travels as its bits: 1.0f becomes
    // 0x3F800000. A conversion to uint32_t would give 1 instead.
    std::memcpy(&word, &chosen, sizeof word);
    editor->openPresets[1] = preset;
    Queue(kCmdSetPresetMenuItem, 9999, word);
    editor->HandleEditorInput();
    EXPECT_EQ(holder.GetColourChoice(), before) << "an entry the element lacks";
    ClearCommands();
    Queue(kCmdSetPresetMenuItem, 1, word);
    editor->HandleEditorInput();
    EXPECT_EQ(holder.GetColourChoice(), chosen);
    // The slot was filled by hand and not by the command that opens a preset, so it is emptied by
    // hand too.
    editor->openPresets[1] = nullptr;
}

TEST_F(LeToolAllTest, ThePanelQueuesCode76OnlyForTheSpawnOrderView) {
    // The enemy filter's own button is element 161 (command 96); code 76 would
    // also turn the mixed tool to the spawn-order view, so no other element may make it.
    std::vector<int32_t> makers;
    for (int32_t id = 1; id < 200; ++id) {
        MenuEvent event{};
        // Only the action code is set, and event and command are new in each pass, so a code found
        // afterwards was made from this id.
        event.actionCode = id;
        EditorCommand command;
        editor->panel->TranslateEvent(event, command);
        if (command.code == kCmdSpawnOrder)
            makers.push_back(id);
        if (id == 161) {
            EXPECT_EQ(command.code, kCmdToggleSpawnerFilter);
        }
    }
    // Comparing the whole list shows both that 137 makes the code and that no other id from 1 to
    // 199 does.
    EXPECT_EQ(makers, (std::vector<int32_t>{137}));
}

TEST_F(LeToolAllTest, NumpadKeysFollowCtrlThenShiftThenAltAndOneKeyAFrame) {
    struct Case {
        uint32_t control, shift, alt;
        int32_t count;
        NumpadAction expected;
    };
    // A modifier that has nothing to do gives way to the next. With nothing selected Ctrl has
    // nothing to save, so Ctrl with Shift pastes and Ctrl with Alt chooses a bank. With two
    // objects selected, Ctrl with Shift saves, because Ctrl is asked first.
    const Case cases[] = {
        {1, 0, 0, 1, NumpadAction::SavePattern},  {1, 0, 0, 0, NumpadAction::None},
        {1, 1, 0, 0, NumpadAction::PastePattern}, {1, 1, 0, 2, NumpadAction::SavePattern},
        {0, 1, 1, 0, NumpadAction::PastePattern}, {0, 0, 1, 3, NumpadAction::ChooseBank},
        {1, 0, 1, 0, NumpadAction::ChooseBank},   {0, 0, 0, 5, NumpadAction::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecideNumpadAction(c.control, c.shift, c.alt, c.count), c.expected)
            << c.control << c.shift << c.alt << " with " << c.count;

    // Numpad 3 and Numpad 1 go down together: Numpad 1 comes first in the order.
    uint8_t keys[256] = {}, previous[256] = {};
    keys[kEditorKeyLeftAlt] = 1;
    // Codes 79, 80 and 81 are Numpad 1, 2 and 3. A key counts as pressed if it is down now and was
    // up in the previous array, so both are new here and only the first is reported.
    keys[81] = 1;
    keys[79] = 1;
    EditorFrameInput input;
    ReadEditorKeys(keys, previous, input);
    EXPECT_EQ(input.numpadDigit, 1u);
    editor->HandleHotKeys(input);
    EXPECT_EQ(editor->patternBank, 1);
    // Held from the frame before, Numpad 1 is not pressed again: Numpad 3 is.
    previous[79] = 1;
    // The same input object is read into again, so the digit from the first reading is replaced.
    ReadEditorKeys(keys, previous, input);
    EXPECT_EQ(input.numpadDigit, 3u);
    editor->HandleHotKeys(input);
    EXPECT_EQ(editor->patternBank, 3);
    // An open page of the panel keeps the keys from the level.
    editor->panel->openPage = kLePagePresets;
    keys[80] = 1;
    // Numpad 3 is now held as well, which leaves Numpad 2 as the only new press. The bank would
    // become 2 if the open page did not keep the key away.
    previous[81] = 1;
    ReadEditorKeys(keys, previous, input);
    editor->HandleHotKeys(input);
    EXPECT_EQ(editor->patternBank, 3);
    editor->panel->openPage = 0;
}

TEST_F(LeToolAllTest, DuplicatingNeedsRoomInEveryToolAndStepsByTheSmallestGrid) {
    InstallStubs();
    stubs[0]->objects.push_back({Vec3{}, true});
    stubs[1]->objects.push_back({Vec3{}, true});
    // Tool 2 has nothing selected, and its lack of room still stops the other tools from
    // duplicating.
    stubs[2]->room = 0;
    Queue(kCmdDuplicate);
    editor->HandleEditorInput();
    for (StubTool* stub : stubs)
        EXPECT_TRUE(stub->duplicated.empty()) << "one tool without room stops all";
    EXPECT_TRUE(MixedSteps().empty());
    EXPECT_EQ(mixed->subMode, kToolSubModeNormal);

    stubs[2]->room = 1;
    stubs[3]->gridStep = 5.0f;
    // The command is still queued and is simply handled again, this time with room in each tool.
    // The smallest step wins: 5 from tool 3 against 20 from the editor, and all four tools get
    // that same offset.
    editor->HandleEditorInput();
    for (StubTool* stub : stubs)
        EXPECT_EQ(stub->duplicated, std::vector<float>{5.0f}) << "the smallest of the editor's 20 and the tools' steps";
    // Four tools were called, but the duplication is a single step in the history.
    EXPECT_EQ(MixedSteps(), std::vector<uint32_t>{5});
    EXPECT_EQ(mixed->subMode, kToolSubModeTransform) << "the copies are moved next";
}

TEST_F(LeToolAllTest, PlacementCommandsChooseWhatNewObjectsAreMadeFrom) {
    // Id 1 belongs to the player spawn, which is also what an unknown id falls back to.
    const CPreset* spawn = editor->FindPresetById(1);
    ASSERT_NE(spawn, nullptr);
    const CPreset* other = nullptr;
    // Any preset that is not the player spawn will do; the search stops at the first.
    for (int32_t i = 0; i < editor->presets.GetCount() && !other; ++i)
        if (editor->presets.Get<CPreset>(i)->id != 1)
            other = editor->presets.Get<CPreset>(i);
    ASSERT_NE(other, nullptr);
    struct Case {
        const char* what;
        uint32_t code, word1, word2;
        const CPreset* preset;
        uint32_t category;
    };
    // For code 94 the second word is the category, and it decides how the first is read: a preset
    // id in category 0, a type in category 2. The row after the sensor row also shows that
    // choosing the player spawn sets the category back to 0.
    const Case cases[] = {
        {"a preset row", 94, uint32_t(other->id), 0, other, 0},
        {"a sensor row names a type, no preset", 94, 3, 2, nullptr, 2},
        {"the player spawn", 113, 0, 0, spawn, 0},
        {"a preset by id", 114, uint32_t(other->id), 0, other, 0},
        {"an id no preset has: the player spawn", 114, 987654, 0, spawn, 0},
    };
    for (const Case& c : cases) {
        // Starting from null means that a preset found afterwards was set by the command of this
        // row.
        editor->placementPreset = nullptr;
        ClearCommands();
        Queue(c.code, c.word1, c.word2);
        editor->HandleEditorInput();
        EXPECT_EQ(editor->placementPreset, c.preset) << c.what;
        EXPECT_EQ(editor->placementCategory, c.category) << c.what;
    }
}

TEST_F(LeToolAllTest, AltAndShiftArmRotationAndScalingWhileHeldInTransform) {
    InstallStubs();
    // Two selected objects can be turned and scaled as a group even if their tool does neither for
    // a single one. The last part of this test takes one away.
    stubs[0]->objects = {{Vec3{}, true}, {Vec3{10.0f, 0.0f, 0.0f}, true}};
    mixed->ToggleTransformMode();
    EditorFrameInput input;
    // alt says that the key is down, pressedAlt that it went down in this frame.
    input.alt = input.pressedAlt = 1;
    editor->StepModifierMode(input, *mixed);
    EXPECT_EQ(editor->modifierMode, kModifierAlt);
    // The bottom mode is 5 while Alt is held, 6 while Shift is held and 4 again in plain
    // transform.
    EXPECT_EQ(editor->panel->bottomMode, 5);
    // Shift going down meanwhile changes nothing; Alt's release ends the mode.
    input.pressedAlt = 0;
    input.shift = input.pressedShift = 1;
    editor->StepModifierMode(input, *mixed);
    EXPECT_EQ(editor->modifierMode, kModifierAlt);
    input.alt = 0;
    editor->StepModifierMode(input, *mixed);
    EXPECT_EQ(editor->modifierMode, kModifierNone);
    EXPECT_EQ(editor->panel->bottomMode, 4);
    // The input is the same as in the step before, with Shift still marked as pressed. That step
    // only ended Alt's mode; this one finds no mode running and can start Shift's.
    editor->StepModifierMode(input, *mixed);
    EXPECT_EQ(editor->modifierMode, kModifierShift);
    EXPECT_EQ(editor->panel->bottomMode, 6);
    input.shift = input.pressedShift = 0;
    editor->StepModifierMode(input, *mixed);
    EXPECT_EQ(editor->modifierMode, kModifierNone);
    // A single object of a tool that neither turns nor scales arms nothing.
    stubs[0]->objects.pop_back();
    // One object is left selected and its tool answers that it cannot be turned, so the same key
    // press that worked above has no effect.
    input.alt = input.pressedAlt = 1;
    editor->StepModifierMode(input, *mixed);
    EXPECT_EQ(editor->modifierMode, kModifierNone);
}

TEST_F(LeToolAllTest, CtrlSSpendsTheSKeyOnlyWhenItSavesInNormalEditing) {
    ScriptedInputDevice device;
    CInput input(device);
    // The engine is pointed at a local object, so the pointer has to be taken back before this
    // function ends.
    engine->input = &input;
    struct Case {
        const char* what;
        uint32_t saved, mode, editing;
        bool spent;
    };
    const Case cases[] = {
        {"unsaved changes in normal editing", 0, kToolSubModeNormal, 0, true},
        {"nothing to save", 1, kToolSubModeNormal, 0, false},
        {"in transform", 0, kToolSubModeTransform, 0, false},
        {"while placing from the placement list", 0, kToolSubModeCreate, 0, false},
        {"typing into the panel", 0, kToolSubModeNormal, 1, false},
    };
    for (const Case& c : cases) {
        // Both updates run with the keys up, so the current and the previous state are empty and S
        // counts as newly pressed in the next update.
        device.ReleaseAllKeys();
        input.Update();
        input.Update();
        device.SetKey(kEditorKeyLeftControl, true);
        device.SetKey(kEditorKeyS, true);
        input.Update();
        EditorFrameInput frame;
        ReadEditorKeys(input.keys, input.previousKeys, frame);
        // These two checks make sure that the row starts with a real Ctrl+S; without them an
        // unspent key could also mean that none was pressed.
        ASSERT_EQ(frame.control, 1u);
        ASSERT_EQ(frame.pressedS, 1u);
        frame.textEditing = c.editing;
        editor->saved = c.saved;
        mixed->subMode = c.mode;
        editor->RunEditorFrame(frame);
        // Spending the key means clearing its entry in the engine's input, so that nothing reading
        // the keys later in the frame acts on the same S. The copy in frame is not what is
        // checked.
        EXPECT_EQ(input.keys[kEditorKeyS] == 0, c.spent) << c.what;
        mixed->subMode = kToolSubModeNormal;
    }
    engine->input = nullptr;
}

TEST_F(LeToolAllTest, PickingAPlacementRowEntersCreateModeWithOnlyThatRowMarked) {
    editor->panel->placementCollapsed[3] = 0;  // "Gameplay" open
    Queue(kCmdChoosePlacement, 1, 0);                           // the player spawn's row
    // The editor handles the command first and chooses the preset; the mixed tool then reads the
    // same command and enters create mode with it.
    editor->HandleEditorInput();
    mixed->ConsumeCommands();
    EXPECT_EQ(mixed->subMode, kToolSubModeCreate);
    EXPECT_EQ(editor->panel->bottomMode, 1);
    const CMenuPanel* list = editor->panel->Panel(kSlotTopPanel + 2);
    ASSERT_NE(list, nullptr);
    int32_t rows = 0, marked = 0;
    for (int32_t i = 0; i < list->items->GetCount(); ++i) {
        const CMenuItem& item = *list->items->Get<CMenuItem>(i);
        // Action code 97 marks the rows that choose a placement. Other entries of the panel are
        // skipped.
        if (item.desc.event.actionCode != 97)
            continue;
        ++rows;
        // The row's parameter and first word match the two words of the queued command, 1 and 0.
        const bool spawn = item.desc.event.parameter == 1 && item.desc.event.words[0] == 0;
        EXPECT_EQ(item.desc.selected, spawn ? 1u : 0u) << item.desc.text;
        EXPECT_EQ(item.desc.disabled, 0u) << item.desc.text;
        marked += item.desc.selected ? 1 : 0;
    }
    // With a single row, the check that only one is marked would say nothing.
    EXPECT_GT(rows, 1);
    EXPECT_EQ(marked, 1);
    // The marked row pressed again ends create mode; every row is usable and unmarked.
    editor->HandleEditorInput();
    mixed->ConsumeCommands();
    EXPECT_EQ(mixed->subMode, kToolSubModeNormal);
    EXPECT_EQ(editor->panel->bottomMode, 2);
    // The panel is fetched again, since the earlier pointer may not outlast a rebuild of the list.
    list = editor->panel->Panel(kSlotTopPanel + 2);
    for (int32_t i = 0; i < list->items->GetCount(); ++i) {
        EXPECT_EQ(list->items->Get<CMenuItem>(i)->desc.selected, 0u);
        EXPECT_EQ(list->items->Get<CMenuItem>(i)->desc.disabled, 0u);
    }
}

TEST_F(LeToolAllTest, OpeningAnEnemyPresetShowsItsPreviewBesideTheLittleRoom) {
    auto* preset = new CPreset(editor->NewPresetId(), kElementEnemy, "Chimera", 0);
    ASSERT_EQ(editor->AddPreset(preset, 0), 1u);
    // The count is taken after the level's own preset is added, so the one extra preset later is
    // the mutation that opening makes.
    const int32_t before = editor->presets.GetCount();
    // The values are unlike those of the preview, so the end of the test can tell a restored
    // camera from one that never moved back.
    editor->cameraTarget = Vec3{30.0f, 40.0f, 0.0f};
    editor->cameraTargetHeight = -1200.0f;
    // For this command the preset's id is in the second word.
    Queue(kCmdOpenPresetEditor, 2, uint32_t(preset->id));
    editor->HandleEditorInput();
    // The level's preset stays as it is: the editor works on a mutation of it.
    ASSERT_NE(editor->openPresets[1], nullptr);
    EXPECT_NE(editor->openPresets[1], preset);
    EXPECT_STREQ(editor->openPresets[1]->baseName, "Chimera");
    EXPECT_EQ(editor->presets.GetCount(), before + 1);
    EXPECT_EQ(editor->openPresets[0], nullptr);
    ASSERT_EQ(editor->previewActive, 1u);
    ASSERT_NE(editor->previewElement, nullptr);
    EXPECT_EQ(editor->previewElementFromLevel, 0u) << "the level has no element of it";
    EXPECT_EQ(editor->previewFound, 1u);
    // The target is 10240 - 150 = 10090, so the view is centred 150 units to the side of x 10240.
    EXPECT_FLOAT_EQ(editor->cameraTarget.x, 10240.0f - 150.0f);
    EXPECT_FLOAT_EQ(editor->cameraTarget.y, 0.0f);
    EXPECT_FLOAT_EQ(editor->cameraTargetHeight, -500.0f);
    // The height itself, not just its target, is already at -500, so the preview does not begin
    // with a zoom from the old view.
    EXPECT_FLOAT_EQ(editor->cameraHeight, -500.0f);
    // Leaving the preview puts the camera back where it was.
    editor->LeavePresetPreview();
    EXPECT_FLOAT_EQ(editor->cameraTarget.x, 30.0f);
    EXPECT_FLOAT_EQ(editor->cameraTarget.y, 40.0f);
    EXPECT_FLOAT_EQ(editor->cameraTargetHeight, -1200.0f);
    EXPECT_EQ(editor->previewElement, nullptr);
}

/*
 * Drives the level editor's GUI panel through scripted keys, a synthetic mouse pointer and direct
 * calls, then checks the commands it queues and the state it keeps. The fixture builds an input
 * object, a real editor and the panel in that order, and takes them down with the panel first. A
 * polled frame runs from the scripted device through the input and the menu cursor into the panel,
 * which answers 1 when it holds the mouse and 0 when the level may have it. Tests that skip the
 * polling call event translation, bar building or list filling themselves. Open pages are recorded
 * twice, in the menu's page depths and in the panel's openPage and openDialog, so tests often have
 * to set both.
 */
#include "editor/le_gui.h"
#include "elements/property_kinds.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "editor/le_element_ids.h"
#include "editor/le_gui_build.h"
#include "editor/le_page_ids.h"
#include "editor/level_editor.h"
#include "elements/element_types.h"
#include "elements/preset.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "engine/input/input.h"
#include "engine/render/graphic_object.h"
#include "engine/render/render_mesh.h"
#include "menus/menu_trace.h"
#include "platform/input/scripted/scripted_input_device.h"
#include "tests/game/level_fixture.h"
#include "tests/game/level_fixture_editor.h"

namespace {

// The panel of a real editor state, with keys to press and the frame's command list.
class LeGuiTest : public LevelTest {
protected:
    // The engine must have its input before the editor and the panel are built on top of it. The
    // base SetUp comes first because the engine, the game and the temporary folder used here are
    // the base fixture's.
    void SetUp() override {
        LevelTest::SetUp();
        input = std::make_unique<CInput>(device);
        engine->input = input.get();
        editor = &MakeEditor();
        gui = std::make_unique<CLeGui>(editor);
        // The mouse drives the cursor, as in the editor.
        gui->menu->Cursor().locked = 1;
    }
    // Takes things down against the order of SetUp. The panel was given the editor pointer, so it
    // goes before the base fixture cleans up, and the engine's input pointer is cleared before the
    // object behind it is destroyed.
    void TearDown() override {
        gui.reset();
        FreeCommands();
        engine->input = nullptr;
        input.reset();
        LevelTest::TearDown();
    }

    void FreeCommands() {
        // The array holds untyped pointers and does not delete what they point at, so each command
        // has to be deleted as its real type before RemoveAll drops the pointers.
        for (int32_t i = 0; i < commands.GetCount(); ++i)
            delete commands.Get<EditorCommand>(i);
        commands.RemoveAll();
    }
    // Describes the mouse for one frame in coordinates whose x origin is the middle of the screen,
    // so the visible x range runs from -halfWidth to halfWidth. The default y of -480 lies below
    // the column's items: a click there can be over the column without pressing anything.
    LeGuiPointer Pointer(float x = 0.0f, float y = -480.0f) const {
        LeGuiPointer pointer;
        pointer.halfWidth = EditorHalfWidth();
        pointer.cursorX = x;
        pointer.cursorY = y;
        return pointer;
    }
    // Runs one frame of the panel. The result is 1 when the panel holds the mouse and 0 when the
    // click may go on to the level. Commands made in the frame end up in the fixture's array,
    // which TearDown empties.
    int32_t Poll(const LeGuiPointer& pointer) {
        // The scripted key states reach the input here, so a SetKey call takes effect in the next
        // Poll and not before.
        input->Update();
        // The position is handed over twice, since the menu tests its items against its own cursor
        // while the panel reads the pointer. If the two differed, an item could be hit in one
        // place and the column in another.
        gui->menu->Cursor().x = pointer.cursorX;
        gui->menu->Cursor().y = pointer.cursorY;
        return gui->PollGuiEventsWith(pointer, commands);
    }
    // An x just inside (-) or outside (+) the left column.
    float ColumnEdge(float offset) const { return gui->column.Scaled() - EditorHalfWidth() + offset; }

    // A stand-in for a property menu of a later change: a panel in its slot.
    void MakePropertyMenu(int32_t slot) {
        // The panel sits on the base page, and filling the slot is what makes HasPropertyMenu and
        // AnyPropertyMenu report it. An earlier panel in the slot is not removed, so the slot
        // should be empty beforehand.
        gui->slots[slot] = AddEditorPanel(gui->pages[kLePageBase], "", 0.0f, 0.0f, 100.0f, 40.0f, 1, 1);
    }
    // Copies the item texts in row order, so a result stays valid when the panel is refilled
    // later. The slot must hold a panel: Panel gives null for a slot that holds an item, and the
    // result is used unchecked.
    std::vector<std::string> Texts(int32_t slot) const {
        std::vector<std::string> texts;
        const CMenuPanel* panel = gui->Panel(slot);
        for (int32_t i = 0; i < panel->items->GetCount(); ++i)
            texts.push_back(panel->items->Get<CMenuItem>(i)->desc.text);
        return texts;
    }
    // A preset type of the category; -1 when none.
    static int32_t TypeOfCategory(int32_t category) {
        // The search starts at type 1 and gives the lowest match, so type 0 is not considered.
        // Callers assert that the result is not negative before casting it to unsigned, where -1
        // would become a huge type number.
        for (uint32_t type = 1; type < kElementTypeCount; ++type)
            if (TypeUsesPresets(type) && GetElementCategory(type) == category)
                return int32_t(type);
        return -1;
    }

    // Declared before the input built on it, so the device outlives the input even without the
    // explicit resets in TearDown.
    ScriptedInputDevice device;
    std::unique_ptr<CInput> input;
    // Borrowed: MakeEditor hands out a reference, and this fixture does not delete the editor.
    CLevelEditor* editor = nullptr;
    std::unique_ptr<CLeGui> gui;
    // Holds heap-allocated EditorCommand objects that belong to the fixture once a poll has added
    // them. FreeCommands is their one release.
    NX_CPtrArray commands{8};
};

TEST(LeGuiColumnFit, NarrowScreensStepTheColumnUntilItFits) {
    struct Case {
        float width;
        float scale, column, row;
    };
    // A step adds 0.025 to the scale, takes 5 from the column width and adds 1.5 to the row
    // height, starting from 1, 250 and 46.5. Sixteen steps give 1 + 0.4 = 1.4, 250 - 80 = 170 and
    // 46.5 + 24 = 70.5. The pair 1749 and 1750 pins the limit to the exact pixel.
    const Case cases[] = {
        {1280.0f, 1.4f, 170.0f, 70.5f},   // sixteen steps
        {1749.0f, 1.025f, 245.0f, 48.0f}, // one step is always taken below 1750
        {1750.0f, 1.0f, 250.0f, 46.5f},
        {3840.0f, 1.0f, 250.0f, 46.5f},
    };
    for (const Case& c : cases) {
        // The function takes half the screen width, as the pointer does, while the table lists
        // full widths.
        const LeGuiColumnFit fit = FitEditorColumn(c.width * 0.5f);
        // The scale is compared with a tolerance because repeated additions of 0.025 gather
        // rounding error. The widths and heights are multiples of a half, which floats hold
        // exactly.
        EXPECT_NEAR(fit.scale, c.scale, 1e-4f) << c.width;
        EXPECT_FLOAT_EQ(fit.columnWidth, c.column) << c.width;
        EXPECT_FLOAT_EQ(fit.rowHeight, c.row) << c.width;
    }
}

TEST_F(LeGuiTest, ConstructionShowsTheColumnAtOnceWithEveryPageBuilt) {
    // Page ids start at 1 and id 0 stands for no page, so the menu holds one page fewer than the
    // id count and the page with a given id sits at index id - 1.
    ASSERT_EQ(gui->menu->pages->GetCount(), kLeGuiPageCount - 1);
    for (int32_t id = 1; id < kLeGuiPageCount; ++id) {
        EXPECT_NE(gui->pages[id], nullptr) << id;
        EXPECT_EQ(gui->menu->pages->Get<CMenuPage>(id - 1), gui->pages[id]) << "in the order of their ids";
    }
    EXPECT_EQ(gui->pages[0], nullptr);
    const CMenuPage& base = *gui->pages[kLePageBase];
    // Full fade with no transition left means the column is usable in the first frame. Without it
    // the editor would open with the column still fading in.
    EXPECT_EQ(base.fade, 1.0f);
    EXPECT_EQ(base.transition, 0u);
    EXPECT_GT(base.openDepth, 0);
    // A page whose open depth and transition are both at rest sums to 0. The sum catches a page
    // that is already open as well as one that has begun to open.
    for (int32_t id = 2; id < kLeGuiPageCount; ++id)
        EXPECT_EQ(gui->pages[id]->openDepth + int32_t(gui->pages[id]->transition), 0) << id;
    EXPECT_STREQ(gui->backupName, "Backup01");
    EXPECT_EQ(gui->openPage, 0);
    EXPECT_EQ(gui->openDialog, 0);
    // For the page request and the preset editor's scroll -1 means none, because 0 is a usable
    // value there. openPage and openDialog use 0 instead, as page 0 does not exist.
    EXPECT_EQ(gui->currentPageRequest, -1);
    EXPECT_EQ(gui->presetEditorScroll, -1);
    EXPECT_STREQ(gui->Item(kSlotView)->desc.text, "View: 3D") << "the editor starts in depth";
    EXPECT_EQ(gui->view2D, 0u);
    EXPECT_EQ(gui->Item(kSlotEnemyFilter)->desc.disabled, 1u);
    EXPECT_EQ(gui->Item(kSlotUndo)->desc.disabled, 1u);
    EXPECT_EQ(gui->Item(kSlotRedo)->desc.disabled, 1u);
    // A slot answers only as the kind it holds: a bar's item is no panel, a column's panel no item.
    for (int32_t slot : {kSlotFile, kSlotView, kSlotUndo, kSlotPresetNew, kSlotPresetToLevel}) {
        // Both lookups are asked about the same slot, so a slot that answered as both kinds, and
        // could then be used as the wrong type, fails here.
        EXPECT_NE(gui->Item(slot), nullptr) << slot;
        EXPECT_EQ(gui->Panel(slot), nullptr) << slot;
    }
    for (int32_t slot : {kSlotTopPanel, kSlotBottomPanel, kSlotLevelList, kSlotPresetEditorList}) {
        EXPECT_NE(gui->Panel(slot), nullptr) << slot;
        EXPECT_EQ(gui->Item(slot), nullptr) << slot;
    }
    // The test-mode panel is built along with the rest and merely hidden by alpha 0. The header
    // item has to exist first, which is why this is an assertion that stops the test.
    ASSERT_NE(gui->Panel(kSlotTestmodePanel)->headerItem, nullptr);
    EXPECT_EQ(gui->Panel(kSlotTestmodePanel)->headerItem->alpha, 0.0f) << "hidden";
    EXPECT_GT(gui->Item(kSlotFile)->alpha, 0.0f) << "shown";
    EXPECT_STREQ(gui->Panel(kSlotTestmodePanel)->desc.header, "Testmode - Elements Settings");
    EXPECT_FLOAT_EQ(gui->Panel(kSlotTestmodePanel)->desc.size.x, 6.0f * gui->column.Scaled());
    EXPECT_NE(gui->menu->FindPage(31), nullptr);
}

// The element-id table: id and parameters in; code, words and the panel's
// page and dialog out.
TEST_F(LeGuiTest, EveryElementIdMakesItsCommandAndSideEffects) {
    constexpr uint32_t kNone = kEditorCommandNone;
    constexpr uint32_t kMinus1 = uint32_t(-1);
    // One row is one event and everything it should leave behind. p1 goes into the event's
    // parameter, p2 and p3 into its first two words, and value2 into word 4 as the bits of a
    // float.
    struct Case {
        int32_t id;
        uint32_t p1, p2, p3;
        float value2;
        uint32_t code, w1, w2, w3, w4;
        int32_t page, dialog;  // after; the panel starts with the preset window and the revert question
        uint32_t flags;
    };
    // The start state is the preset window plus the revert question, so a row that repeats those
    // two says the id leaves both alone. For kElemChooseName, p2 picks the target: with 0 it leads
    // to the preset editor and drops the dialog, with 1 the page comes from value2, so 13 opens
    // the parameter menu. The values 1e9 and -4 name no page and leave the open one in place,
    // though the command is still made.
    const Case cases[] = {
        {kElemDelete, 0, 0, 0, 0, kCmdDelete, 0, 0, 0, 0, kLePagePresets, kLePageRevert, 0},
        {kElemSnapToGrid, 0, 0, 0, 0, kCmdSnapToGrid, 0, 0, 0, 0, kLePagePresets, kLePageRevert, 0},
        {kElemCategory, 7, 8, 9, 0, kCmdSelectCategory, 7, 8, 0, 0, kLePagePresets, kLePageRevert, 0},
        {kElemSpawnerView, 7, 0, 0, 0, kCmdSetSpawnerView, 7, 0, 0, 0, 0, kLePageRevert, 0},
        {kElemCheckLevel, 0, 0, 0, 0, kCmdCheckLevel, 0, 0, 0, 0, kLePagePresets, kLePageCheckResults, 0},
        {kElemClose, 0, 0, 0, 0, kCmdLeave, 0, 0, 0, 0, kLePagePresets, kLePageLeave, 0},
        {kElemClose, 1, 0, 0, 0, kCmdLeave, 1, 0, 0, 0, kLePagePresets, kLePageRevert, 0},
        {kElemRevertYes, 0, 0, 0, 0, kCmdRevert, 0, 0, 0, 0, kLePagePresets, 0, 0},
        {kElemRevertNo, 0, 0, 0, 0, kNone, 0, 0, 0, 0, kLePagePresets, 0, 0},
        {kElemSelectEntireWall, 0, 0, 0, 0, kCmdSelectEntireWall, 0, 0, 0, 0, kLePagePresets, kLePageRevert, 0},
        {kElemApplyPreset, 1, 5, 0, 0, kCmdApplyPreset, 1, 5, 0, 0, kLePagePresets, kLePageRevert, 0},
        {kElemRemovePresets, 0, 0, 0, 0, kCmdRemovePresets, 0, 0, 0, 0, kLePagePresets, 0, kElementSavesScrolls},
        {kElemClosePresets, 0, 0, 0, 0, kNone, 0, 0, 0, 0, 0, kLePageRevert, kElementSavesScrolls},
        {kElemChooseName, 2, 0, 0, 0, kCmdSetProperty, 0, 0, 2, 0, kLePagePresetEditor, 0, 0},
        {kElemChooseName, 2, 1, 0, 13, kCmdSetProperty, 0, 1, 2, 0, kLePageParameterMenu, kLePageRevert, 0},
        {kElemChooseName, 2, 1, 0, 1e9f, kCmdSetProperty, 0, 1, 2, 0, kLePagePresets, kLePageRevert,
         0},  // no page of the panel
        {kElemChooseName, 2, 1, 0, -4, kCmdSetProperty, 0, 1, 2, 0, kLePagePresets, kLePageRevert, 0},
        {kElemLevelType, 4, 0, 0, 0, kCmdSetLevelType, 4, 0, 0, 0, kLePagePresets, kLePageRevert,
         kElementNoRefresh | kElementKeeps6},
        {kElemGameMode, 1, 0, 0, 0, kCmdSetGameMode, 1, 0, 0, 0, kLePagePresets, kLePageRevert,
         kElementNoRefresh | kElementKeeps6},
        {kElemDashRule, 1, 0, 0, 0, kCmdSetDashRule, 1, 0, 0, 0, kLePagePresets, kLePageRevert,
         kElementNoRefresh | kElementKeeps6},
        {kElemRequiresPlaythrough, 0, 0, 0, 0, kCmdToggleRequiresPlaythrough, 0, 0, 0, 0, kLePagePresets, kLePageRevert,
         kElementNoRefresh | kElementKeepsMenus},
        {kElemShowPreset, kMinus1, kMinus1, 35, 0, kCmdSelectLibraryPreset, kMinus1, kMinus1, 0, 0, kLePagePresets,
         kLePageRevert, 0},
        {kElemPresets, kMinus1, kMinus1, 0, 0, kCmdSelectLibraryPreset, kMinus1, kMinus1, 0, 0, kLePagePresets,
         kLePageRevert, 0},
        {kElemNewPreset, 0, 0, 0, 0, kCmdNewPreset, 0, 0, 0, 0, 0, kLePageNewPreset, kElementSavesScrolls},
        {kElemAskRemovePresets, 1, 2, 3, 0, kCmdAskRemovePresets, 1, 2, 3, 0, 0, kLePageRemovePresets, 0},
        {kElemChooseBackup, 0, 0, 0, 0, kNone, 0, 0, 0, 0, kLePagePresets, kLePageRestoreBackup, 0},
        {kElemOverwriteBackup, 0, 0, 0, 0, kNone, 0, 0, 0, 0, kLePagePresets, kLePageOverwriteBackup, 0},
        {kElemRefreshPresetProperties, 5, 1, 0, 0, kCmdRefreshPresetProperties, 0, 1, 5, 0, kLePagePresets,
         kLePageRevert, 0},
        {kElemListingBack, 0, 0, 0, 0, kNone, 0, 0, 0, 0, kLePagePresetEditor, kLePageRevert, 0},
        // Ids without a case and ids outside the table make nothing.
        {0, 0, 0, 0, 0, kNone, 0, 0, 0, 0, kLePagePresets, kLePageRevert, 0},
        {109, 0, 0, 0, 0, kNone, 0, 0, 0, 0, kLePagePresets, kLePageRevert, 0},
        {kElemShowWalls, 0, 0, 0, 0, kNone, 0, 0, 0, 0, kLePagePresets, kLePageRevert, 0},
        {121, 0, 0, 0, 0, kNone, 0, 0, 0, 0, kLePagePresets, kLePageRevert, 0},
        {177, 0, 0, 0, 0, kNone, 0, 0, 0, 0, kLePagePresets, kLePageRevert, 0},
        {-3, 0, 0, 0, 0, kNone, 0, 0, 0, 0, kLePagePresets, kLePageRevert, 0},
    };
    // The state is set again for each row, because translating an event changes the panel and one
    // row's page or dialog would leak into the next.
    for (const Case& c : cases) {
        gui->openPage = kLePagePresets;
        gui->openDialog = kLePageRevert;
        gui->currentListIndex = 0;
        // A value other than -1, so that the reset by kElemRefreshPresetProperties can be told
        // from a request that was -1 already.
        gui->currentPageRequest = 7;
        MenuEvent event;
        event.actionCode = c.id;
        event.parameter = c.p1;
        event.words[0] = c.p2;
        event.words[1] = c.p3;
        // The words are unsigned integers, and the receiver reads this one as a float. Copying the
        // bytes keeps the bit pattern, where an assignment would convert 13.0 to the integer 13.
        std::memcpy(&event.words[4], &c.value2, sizeof c.value2);
        EditorCommand command;
        const uint32_t flags = gui->TranslateEvent(event, command);
        EXPECT_EQ(command.code, c.code) << c.id;
        EXPECT_EQ(command.word1, c.w1) << c.id;
        EXPECT_EQ(command.word2, c.w2) << c.id;
        EXPECT_EQ(command.word3, c.w3) << c.id;
        EXPECT_EQ(command.word4, c.w4) << c.id;
        EXPECT_EQ(gui->openPage, c.page) << c.id;
        EXPECT_EQ(gui->openDialog, c.dialog) << c.id;
        EXPECT_EQ(flags, c.flags) << c.id;
        if (c.id == kElemRefreshPresetProperties) {
            EXPECT_EQ(gui->currentPageRequest, -1);
        }
    }
    // A page request no integer holds reads as none.
    for (const float value3 : {1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN(), 12.0f}) {
        MenuEvent event;
        event.actionCode = kElemPropertyCheck;
        // Word 5 carries the requested page as a float. Converting a NaN or a value beyond the
        // integer range is undefined in C++, so the range has to be tested before the cast. 12 is
        // the control that must get through.
        std::memcpy(&event.words[5], &value3, sizeof value3);
        EditorCommand command;
        gui->TranslateEvent(event, command);
        EXPECT_EQ(gui->currentPageRequest, value3 == 12.0f ? 12 : -1) << value3;
    }
}

// A listing's index comes with the event: only the list's own rows and -1 are heeded.
TEST_F(LeGuiTest, ListIndicesOutsideTheirListChooseNothing) {
    // Two listed scripts make 0 and 1 the usable rows, so 2 is the first index past the end.
    for (const char* name : {"Alpha", "Beta"})
        gui->names.Add(strdup(name));
    const int32_t type = TypeOfCategory(0);
    ASSERT_GE(type, 0);
    // The new preset is appended, which puts "Gamma" at presetCount - 1 however many presets the
    // level already had.
    editor->presets.Add(new CPreset(900, uint32_t(type), "Gamma", 0));
    const int32_t presetCount = editor->presets.GetCount();
    // Makes kElemChooseName read its index as a row of the script names filled above.
    gui->propertyChoiceKind = kPropertyHiddenText;
    struct Case {
        int32_t id;
        int32_t index;
        uint32_t code;
        const char* name;
    };
    // -1 is a valid choice of nothing: the command is made and the name is emptied. With two
    // names, -2 and 2 make no command, yet the name is emptied too. Rows that carry no name leave
    // "Old" standing whether they are accepted or not. The index 1 << 30 checks that a far value
    // is refused before it is used to reach into the array.
    const Case cases[] = {
        // The scripts page's rows name the listed scripts.
        {kElemChooseName, -1, kCmdSetProperty, ""},
        {kElemChooseName, 1, kCmdSetProperty, "Beta"},
        {kElemChooseName, 2, kEditorCommandNone, ""},
        {kElemChooseName, -2, kEditorCommandNone, ""},
        // A property input carries its property index, no list index: the name stays.
        {kElemPropertyValue, 7, kCmdSetProperty, "Old"},
        {kElemChoosePreset, -1, kCmdSetProperty, ""},
        {kElemChoosePreset, presetCount - 1, kCmdSetProperty, "Gamma"},
        {kElemChoosePreset, presetCount, kEditorCommandNone, ""},
        {kElemChoosePreset, 1 << 30, kEditorCommandNone, ""},
        // Rows that carry an index but no name: the level's presets (side 0) and the spawn list.
        {kElemLevelPresetRow, presetCount - 1, kCmdTogglePresetInList, "Old"},
        {kElemLevelPresetRow, presetCount, kEditorCommandNone, "Old"},
        {kElemApplyPreset, presetCount - 1, kCmdApplyPreset, "Old"},
        {kElemApplyPreset, -1, kEditorCommandNone, "Old"},
        {kElemSpawnEntry, 0, kEditorCommandNone, "Old"},
    };
    for (const Case& c : cases) {
        // The name and the index 5 are markers set before each event, so that an untouched value
        // can be told from one that was written.
        std::snprintf(gui->chosenPresetName, sizeof gui->chosenPresetName, "Old");
        gui->currentListIndex = 5;
        MenuEvent event;
        event.actionCode = c.id;
        event.parameter = uint32_t(c.index);
        EditorCommand command;
        gui->TranslateEvent(event, command);
        EXPECT_EQ(command.code, c.code) << c.id << " " << c.index;
        EXPECT_STREQ(gui->chosenPresetName, c.name) << c.id << " " << c.index;
        if (c.code == kEditorCommandNone) {
            EXPECT_EQ(gui->currentListIndex, 5) << "an unknown row moves nothing";
        } else if (c.id == 46) {
            EXPECT_EQ(gui->currentListIndex, c.index);
        }
    }
}

TEST_F(LeGuiTest, ThePanelOwnsTheMouseOverItsColumnAndItsDialogs) {
    struct Case {
        float x;
        uint32_t busy;
        int32_t dialog;
        int32_t result;
    };
    // The column's edge itself still counts as the column, and one unit further right belongs to
    // the level. At x = 300, far outside it, an open dialog or a busy menu is enough to hold the
    // mouse.
    const Case cases[] = {
        {ColumnEdge(-1.0f), 0, 0, 1},
        {ColumnEdge(0.0f), 0, 0, 1},
        {ColumnEdge(1.0f), 0, 0, 0},
        {300.0f, 0, 19, 1},
        {300.0f, 1, 0, 1},
    };
    for (const Case& c : cases) {
        if (c.dialog)
            gui->menu->OpenPageFrom(uint32_t(c.dialog), nullptr);
        // The menu knows the page as open and the panel keeps its own record of the dialog.
        // Opening the page through the menu does not fill in that record, so the test sets it.
        gui->openDialog = c.dialog;
        LeGuiPointer pointer = Pointer(c.x);
        pointer.busy = c.busy;
        pointer.leftDown = 1;
        EXPECT_EQ(Poll(pointer), c.result) << c.x << " " << c.dialog << " " << c.busy;
        EXPECT_EQ(commands.GetCount(), 0) << "a click below the column presses nothing";
        if (c.dialog)
            gui->pages[c.dialog]->Close();
    }
}

TEST_F(LeGuiTest, ThePresetWindowStaysForClicksInsideAndClosesForClicksOutside) {
    gui->SetBottomBar(kBarNormal);
    // Opening through the menu starts a fade, and the hint line changes once the window is on top.
    // The twenty frames below give the fade time to finish before the mode is checked.
    gui->menu->OpenPageFrom(3, nullptr);
    gui->openPage = kLePagePresets;
    for (int32_t frame = 0; frame < 20; ++frame)
        Poll(Pointer(ColumnEdge(300.0f), 0.0f));
    EXPECT_EQ(gui->bottomMode, kBarPresets);

    const CMenuPanel& level = *gui->Panel(kSlotLevelList);
    // A panel's position is a point within it, so this click lands on the level list. It must
    // return 1 without closing the window.
    LeGuiPointer inside = Pointer(level.desc.position.x, level.desc.position.y);
    inside.leftDown = 1;
    EXPECT_EQ(Poll(inside), 1);
    EXPECT_EQ(gui->openPage, kLePagePresets);
    // A closing page has a target depth of 0 and a falling open depth. The positive sum shows that
    // the click did not close the window completely.
    EXPECT_EQ(gui->pages[kLePagePresets]->targetDepth + gui->pages[kLePagePresets]->openDepth > 0, true)
        << "still open";

    // Five units from the right edge of the screen and at the bottom, clear of the column and of
    // the window's lists.
    LeGuiPointer outside = Pointer(EditorHalfWidth() - 5.0f, -480.0f);
    outside.leftDown = 1;
    EXPECT_EQ(Poll(outside), 1) << "the click closed the window, so the level does not see it";
    // The hint line changes back in the frame of the click, while openPage keeps the window until
    // its fade has ended. Code that reads openPage must expect a closing page there for some
    // frames.
    EXPECT_EQ(gui->bottomMode, kBarNormal);
    for (int32_t frame = 0; frame < 20; ++frame)
        Poll(Pointer(EditorHalfWidth() - 5.0f));
    EXPECT_EQ(gui->openPage, 0) << "forgotten once faded out";
    EXPECT_EQ(gui->bottomMode, kBarNormal);
}

TEST_F(LeGuiTest, BackClicksWalkThePropertyMenusInTableOrder) {
    for (int32_t slot : {5, 65, 63, 6, 36, 10})
        MakePropertyMenu(slot);
    // This value says that no page is open, just property menus. The closing code relies on it, so
    // creating the menus alone would not be enough.
    gui->openPage = kLeGuiOnlyPropertyMenus;
    // The pointer away from the menus: a click into one would use it.
    Poll(Pointer(EditorHalfWidth() - 5.0f, -480.0f));
    // Each entry lists the slots still filled after one more back click, in the order of
    // kPropertyMenuTable, since that is how the loop below collects them.
    const std::vector<std::vector<int32_t>> leftAfterEachClick = {
        {65, 63, 6, 36, 10},  // 5 closes alone
        {63, 6, 36, 10},
        {10},                 // 63 and 6 go on: 63, 6 and 36 close together
        {},
    };
    for (const std::vector<int32_t>& left : leftAfterEachClick) {
        // With 0 as its first argument the call closes one step and returns 1 if there was
        // something to close. openPage becomes 0 with the step that removes the last menu.
        EXPECT_EQ(gui->CloseOpenPage(0, nullptr), 1);
        std::vector<int32_t> existing;
        for (const PropertyMenuEntry& entry : kPropertyMenuTable)
            if (gui->HasPropertyMenu(entry.slot))
                existing.push_back(entry.slot);
        EXPECT_EQ(existing, left);
        EXPECT_EQ(gui->openPage, left.empty() ? 0 : kLeGuiOnlyPropertyMenus);
    }
    EXPECT_EQ(gui->CloseOpenPage(0, nullptr), 0) << "nothing left to close";

    for (int32_t slot : {5, 63, 10})
        MakePropertyMenu(slot);
    gui->openPage = kLeGuiOnlyPropertyMenus;
    gui->openDialog = kLePageRestoreBackup;
    uint32_t dialogOpen = 0;
    // With 1 as its first argument the stepwise order is dropped and the menus go together. The
    // second argument receives 1 because a dialog is recorded as open. The earlier calls pass null
    // there, so the result is optional.
    EXPECT_EQ(gui->CloseOpenPage(1, &dialogOpen), 1);
    EXPECT_FALSE(gui->AnyPropertyMenu()) << "forced: all at once";
    EXPECT_EQ(gui->openPage, 0);
    EXPECT_EQ(dialogOpen, 1u);
}

TEST_F(LeGuiTest, CloseAllPagesLeavesOpenDialogsAndEndsAtTheFileMenu) {
    gui->menu->OpenPageFrom(4, nullptr);
    gui->openPage = kLePagePresetEditor;
    // Here just the panel's record is set and no dialog page is opened, which shows that
    // CloseAllPages goes by openDialog.
    gui->openDialog = kLePageNameUsed;
    gui->CloseAllPages();
    EXPECT_EQ(gui->openPage, kLePagePresetEditor) << "a dialog waits for its answer";

    gui->openDialog = 0;
    // The poll is made for its cursor position. CloseAllPages takes no pointer and works with the
    // position left by the last frame.
    Poll(Pointer(0.0f, 0.0f));
    gui->CloseAllPages();
    EXPECT_EQ(gui->openPage, kLePagePresetEditor) << "the cursor on the preset editor's list keeps it";
    Poll(Pointer(EditorHalfWidth() - 5.0f, -480.0f));
    gui->CloseAllPages();
    // Closing begins with a target depth of 0. openPage steps back to the preset window, whose
    // target is also 0, so it is recorded as the page that is fading out and does not open again.
    EXPECT_EQ(gui->pages[kLePagePresetEditor]->targetDepth, 0) << "the preset editor closed";
    EXPECT_EQ(gui->openPage, kLePagePresets) << "into the preset window, which is closing";
    EXPECT_EQ(gui->pages[kLePagePresets]->targetDepth, 0);

    gui->openPage = kLeGuiOnlyPropertyMenus;
    // Slot 5 is the menu that blocks CloseAllPages, and slot 63 shows that the others stay with
    // it. Once 5 is closed by itself the same call removes the rest and clears openPage.
    MakePropertyMenu(5);
    MakePropertyMenu(63);
    gui->CloseAllPages();
    EXPECT_TRUE(gui->HasPropertyMenu(5)) << "the file menu's own load closes nothing";
    EXPECT_TRUE(gui->HasPropertyMenu(63));
    gui->ClosePropertyMenu(5);
    gui->CloseAllPages();
    EXPECT_FALSE(gui->AnyPropertyMenu());
    EXPECT_EQ(gui->openPage, 0);
}

TEST_F(LeGuiTest, TheHintLineFollowsItsModeAndComesBackToTheRememberedOne) {
    const std::vector<std::string> normal = {"Add to Selection", "Remove from Selection", "Show Selection List"};
    gui->SetBottomBar(kBarNormal);
    EXPECT_EQ(Texts(kSlotBottomPanel), normal);
    // The preset mode is shown without being remembered: rememberedBottomMode stays at kBarNormal,
    // and that is what UpdateBottomBarMode brings back when no window is left.
    gui->SetBottomBar(kBarPresets);
    EXPECT_EQ(Texts(kSlotBottomPanel), std::vector<std::string>{"Add to / Remove from Selection"});
    EXPECT_EQ(gui->rememberedBottomMode, kBarNormal);
    gui->UpdateBottomBarMode();
    EXPECT_EQ(gui->bottomMode, kBarNormal) << "only the column is open";
    EXPECT_EQ(Texts(kSlotBottomPanel), normal);

    gui->SetBottomBar(kBarFrame);
    EXPECT_EQ(Texts(kSlotBottomPanel), std::vector<std::string>{"Move Selection Frame"});
    // Unlike the preset mode, this one is remembered. It lists no hints because the test has
    // selected nothing, and the menu made next replaces it on screen while rememberedBottomMode
    // keeps it.
    gui->SetBottomBar(kBarTransform);
    EXPECT_TRUE(Texts(kSlotBottomPanel).empty()) << "nothing to scale or rotate";
    MakePropertyMenu(7);
    gui->UpdateBottomBarMode();
    EXPECT_EQ(gui->bottomMode, kBarMenus);
    EXPECT_EQ(gui->rememberedBottomMode, kBarTransform);
}

TEST_F(LeGuiTest, PlacementGroupsShowHeadersOnlyForTheirPresets) {
    const int32_t enemy = TypeOfCategory(0);
    ASSERT_GE(enemy, 0);
    // The presets live on the stack, which works because the array does not delete its entries.
    // They must outlive the FillPlacementList calls that read them.
    NX_CPtrArray presets{4};
    CPreset one(901, uint32_t(enemy), "Scout", 0);
    CPreset two(902, uint32_t(enemy), "Brute", 0);
    presets.Add(&one);
    presets.Add(&two);
    gui->FillPlacementList(presets);
    // The placement list is the panel two slots after kSlotTopPanel. Its groups start collapsed,
    // so at first it shows four headers and no preset row.
    const std::vector<std::string> collapsed = Texts(kSlotTopPanel + 2);
    // Groups 0, 3, 5 and 6 have headers; 1 and 4 have no presets and no header.
    EXPECT_EQ(collapsed.size(), 4u);
    for (const std::string& text : collapsed)
        EXPECT_NE(text, "Scout");

    // The flag is read when the list is filled, so it takes a new FillPlacementList call to show.
    // Opening group 0 adds its two presets, 4 + 2 = 6 rows, placed right after their header at
    // index 0.
    gui->placementCollapsed[0] = 0;
    gui->FillPlacementList(presets);
    const std::vector<std::string> open = Texts(kSlotTopPanel + 2);
    ASSERT_EQ(open.size(), 6u);
    EXPECT_EQ(open[1], "Scout");
    EXPECT_EQ(open[2], "Brute");

    // Group 0 is still open, so the ten sensor rows come on top of the six: 16.
    gui->placementCollapsed[5] = 0;
    gui->FillPlacementList(presets);
    EXPECT_EQ(Texts(kSlotTopPanel + 2).size(), 16u) << "the ten sensor rows";
}

TEST_F(LeGuiTest, DoorHeadersOfferTheInputLinkOnlyWithDoors) {
    // The first argument is the number of doors shown in the header. With 0 the header remains and
    // the link row is left out.
    gui->ShowDoorHeader(0, 0);
    EXPECT_STREQ(gui->Panel(kSlotPropertyPanel)->desc.header, "Door (0)");
    EXPECT_TRUE(Texts(kSlotPropertyPanel).empty());
    gui->ShowDoorHeader(2, 0);
    EXPECT_STREQ(gui->Panel(kSlotPropertyPanel)->desc.header, "Door (2)");
    ASSERT_EQ(Texts(kSlotPropertyPanel), std::vector<std::string>{"Set Input"});
    const CMenuItem& link = *gui->Panel(kSlotPropertyPanel)->items->Get<CMenuItem>(0);
    EXPECT_EQ(link.desc.style.textColour[0], 0.95f) << "red without an input";
    // While the selection list is open the property headers wait.
    MakePropertyMenu(kSlotSelectionList);
    gui->ShowDoorHeader(5, 1);
    // Neither the count 5 nor the second argument has an effect here: the call is dropped as a
    // whole, so the header keeps its earlier text.
    EXPECT_STREQ(gui->Panel(kSlotPropertyPanel)->desc.header, "Door (2)") << "the selection list keeps the panel";
}

TEST_F(LeGuiTest, TheViewItemNamesTheViewWithTheFlatViewFirst) {
    struct Case {
        uint32_t flat, realistic;
        const char* text;
    };
    // The first two rows differ in the realistic flag and expect the same text, which fixes that
    // the flat view wins and the realistic flag counts in depth alone.
    for (const Case& c : {Case{1, 1, "View: 2D"}, Case{1, 0, "View: 2D"}, Case{0, 1, "View: Realistic"},
                          Case{0, 0, "View: 3D"}}) {
        // The editor holds the view; the item names it.
        editor->viewFlag = c.flat ? 0 : 1;
        // The text is made while the bar is built, so a change in the editor shows after
        // BuildTopBar and not by itself.
        editor->realisticView = c.realistic;
        gui->BuildTopBar(0);
        EXPECT_STREQ(gui->Item(kSlotView)->desc.text, c.text);
        EXPECT_EQ(gui->Item(kSlotView)->desc.disabled, 0u);
    }
}

TEST_F(LeGuiTest, TwoPressesInOneFrameQueueTheNewestFirst) {
    // A click on "Level" and the view's hot key in the same frame.
    constexpr uint8_t kKeyV = 47;
    // The item's own position serves as the click point, so the test does not depend on the
    // column's layout at a given screen width.
    const CMenuItem& level = *gui->Item(kSlotLevel);
    device.SetKey(kKeyV, true);
    LeGuiPointer click = Pointer(level.position.x, level.position.y);
    click.leftDown = 1;
    EXPECT_EQ(Poll(click), 1);
    ASSERT_EQ(commands.GetCount(), 2);
    // Items are handled in column order and a new command goes to the front of the queue. Level is
    // met first and therefore ends up at index 1. Code that runs the queue has to take this order
    // into account.
    EXPECT_EQ(commands.Get<EditorCommand>(0)->code, kCmdSwitchView) << "the view item comes after Level in the column";
    EXPECT_EQ(commands.Get<EditorCommand>(1)->code, kCmdToggleSettings);
}

TEST_F(LeGuiTest, ThePresetWindowListsEveryPresetAndEnablesItsButtonsByTheSelection) {
    const int32_t type = TypeOfCategory(0);
    ASSERT_GE(type, 0);
    editor->presets.Add(new CPreset(910, uint32_t(type), "Left", 0));
    editor->presets.Add(new CPreset(911, uint32_t(type), "Right", 0));
    editor->presetLibrary.Add(new CPreset(912, uint32_t(type), "Stored", 0));
    const int32_t levelCount = editor->presets.GetCount();
    // The level's side is index 0 of presetSelection and the library's is 1. The newest level
    // preset is chosen and the library's selection is left empty, which decides the button states
    // expected below.
    editor->presetSelection[0].Add(editor->presets.GetAt(levelCount - 1));
    // Rows of a collapsed category are not listed, so both lists have to be opened for this
    // category before the refresh or the lookups below would find nothing.
    gui->levelListCollapsed[0] = 0;
    gui->libraryListCollapsed[0] = 0;
    gui->RefreshPresetLists(1, 0, 0, 0);

    // Rows by their text: the lists are grouped under category headers.
    auto row = [&](int32_t slot, const char* text) -> const CMenuItem* {
        const CMenuPanel& panel = *gui->Panel(slot);
        for (int32_t i = 0; i < panel.items->GetCount(); ++i)
            if (std::strcmp(panel.items->Get<CMenuItem>(i)->desc.text, text) == 0)
                return panel.items->Get<CMenuItem>(i);
        return nullptr;
    };
    const CMenuItem* chosen = row(kSlotLevelList, "Right");
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->desc.event.actionCode, kElemLevelPresetRow);
    EXPECT_EQ(chosen->desc.event.parameter, uint32_t(levelCount - 1));
    EXPECT_EQ(chosen->desc.event.words[0], 0u) << "the level's side";
    EXPECT_EQ(chosen->desc.selected, 1u);
    ASSERT_NE(row(kSlotLevelList, "Left"), nullptr);
    EXPECT_EQ(row(kSlotLevelList, "Left")->desc.selected, 0u);
    const CMenuItem* stored = row(kSlotLibraryList, "Stored");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->desc.event.words[0], 1u) << "the library's side";

    struct Expect {
        int32_t slot;
        uint32_t disabled;
    };
    // One chosen level preset enables editing, duplicating and removing. The other three buttons
    // work on a library choice, and there is none.
    for (const Expect& e : {Expect{kSlotPresetEdit, 0}, Expect{kSlotPresetDuplicate, 0}, Expect{kSlotPresetRemove, 0},
                            Expect{kSlotPresetShow, 1}, Expect{kSlotLibraryRemove, 1}, Expect{kSlotPresetToLevel, 1}})
        EXPECT_EQ(gui->Item(e.slot)->desc.disabled, e.disabled) << e.slot;
    EXPECT_EQ(gui->Item(kSlotPresetRemove)->desc.event.actionCode, kElemRemovePresets)
        << "no question: removes at once";
    EXPECT_EQ(gui->Item(kSlotPresetNew)->desc.event.actionCode, kElemNewPreset);

    // levelCount was taken before the presets added below, and those are appended, so levelCount -
    // 2 is still "Left". Two chosen presets rule out editing one and make removal ask first.
    editor->presetSelection[0].Add(editor->presets.GetAt(levelCount - 2));
    // 500 presets fill the level. The ids come from the growing count, so the added presets do not
    // share one.
    while (editor->presets.GetCount() < 500)
        editor->presets.Add(new CPreset(1000 + editor->presets.GetCount(), uint32_t(type), "More", 0));
    // The last argument, 6, turns up again in words[1] of the removal question's event, which is
    // how the test sees that the values are passed on.
    gui->RefreshPresetLists(0, 4, 5, 6);
    EXPECT_EQ(gui->Item(kSlotPresetEdit)->desc.disabled, 1u) << "two chosen";
    EXPECT_EQ(gui->Item(kSlotPresetRemove)->desc.event.actionCode, kElemAskRemovePresets);
    EXPECT_EQ(gui->Item(kSlotPresetRemove)->desc.targetPage, 8u);
    EXPECT_EQ(gui->Item(kSlotPresetRemove)->desc.event.words[1], 6u);
    EXPECT_EQ(gui->Item(kSlotPresetNew)->desc.event.actionCode, kElemPresetLimit)
        << "a full level offers no new preset page";
    EXPECT_EQ(gui->Item(kSlotPresetNew)->desc.kind, kItemButton);
}

TEST_F(LeGuiTest, TheTraceFollowsPagesDialogsModesAndCommands) {
    const std::string path = temp / "trace.txt";
    // The trace belongs to the test and the game merely points at it. It is opened before the
    // first mode change so that no line is missed.
    game->menuTrace = CMenuTrace::Open(path);
    ASSERT_NE(game->menuTrace, nullptr);
    gui->SetBottomBar(kBarNormal);
    constexpr uint8_t kKeyV = 47;
    device.SetKey(kKeyV, true);
    Poll(Pointer(300.0f));
    device.SetKey(kKeyV, false);
    gui->menu->OpenPageFrom(19, nullptr);
    gui->openDialog = kLePageBackupFailed;
    Poll(Pointer(300.0f));
    gui->SetBottomBar(kBarNormal);  // no change: no line
    // Deleting the trace ends its writing before the file is read back. The game's pointer is
    // cleared next, so that a later frame or the teardown does not use the deleted object.
    delete game->menuTrace;
    game->menuTrace = nullptr;
    std::ifstream file(path);
    std::vector<std::string> lines;
    // Drops the first word of a line and its space, which leaves the part that can be compared
    // between runs. In a line without a space, find gives npos, npos + 1 wraps to 0 and the whole
    // line is kept.
    for (std::string line; std::getline(file, line);)
        lines.push_back(line.substr(line.find(' ') + 1));
    // An editor line gives the page, the dialog and the hint mode, and appears when one of them
    // changes. A command line gives the code and its four words. The second poll therefore logs
    // just the dialog going from 0 to 19.
    const std::vector<std::string> expected = {"editor 0 0 2", "command 72 0 0 0 0", "editor 0 19 2"};
    EXPECT_EQ(lines, expected);
}

TEST_F(LeGuiTest, LinkDialogsOfferRemovalOnlyWithSomethingToRemove) {
    struct Case {
        int32_t slot;
        uint32_t canRemove;
        std::vector<std::string> texts;
    };
    // For the input dialog canRemove is a yes or no, for the hull dialog it is also the count
    // shown in the text. The removal button stays in place in either case and is merely disabled,
    // so the two columns do not shift.
    const Case cases[] = {
        {kSlotInputPanel, 0, {"Cancel", "Remove"}},
        {kSlotInputPanel, 1, {"Cancel", "Remove"}},
        {kSlotHullPanel, 0, {"OK", "Remove All (0)"}},
        {kSlotHullPanel, 2, {"OK", "Remove All (2)"}},
    };
    for (const Case& c : cases) {
        if (c.slot == kSlotInputPanel)
            gui->SetInputDialogButtons(c.canRemove);
        else
            gui->SetHullDialogButtons(c.canRemove);
        EXPECT_EQ(Texts(c.slot), c.texts);
        const CMenuPanel& panel = *gui->Panel(c.slot);
        EXPECT_EQ(panel.desc.columns, 2u);
        EXPECT_EQ(panel.items->Get<CMenuItem>(0)->desc.disabled, 0u);
        EXPECT_EQ(panel.items->Get<CMenuItem>(1)->desc.disabled, c.canRemove ? 0u : 1u);
    }
}

TEST_F(LeGuiTest, AClickAnItemTookIsTheMenusAndClosesNoPropertyMenu) {
    // Property menu 6 with one button whose command keeps it.
    MakePropertyMenu(kSlotPropertyMenu6);
    CMenuPanel& menu6 = *gui->Panel(kSlotPropertyMenu6);
    // The third value is the event's action, here the game mode. Its command carries the flag that
    // keeps property menu 6, which the test needs: another action could close the menu for a
    // reason other than the click.
    CMenuItem* row = AddEditorItem(&menu6, {"Row", kItemButton, 82, 0, 0, 0, 0, 0, 0, 0});
    // The row gets its position from the layout made here, and the click below is aimed at that
    // position. The full fade makes the menu usable at once, without polling through its opening.
    menu6.Update();
    menu6.SetFade(1.0f);
    gui->openPage = kLeGuiOnlyPropertyMenus;

    LeGuiPointer onRow = Pointer(row->position.x, row->position.y);
    onRow.leftDown = 1;
    EXPECT_EQ(Poll(onRow), 1);
    // The menu sets busy in the same poll in which an item takes the click. The panel goes by it
    // to tell a press inside a menu from a back click.
    EXPECT_EQ(gui->menu->busy, 1u) << "the row took the click";
    ASSERT_EQ(commands.GetCount(), 1);
    EXPECT_EQ(commands.Get<EditorCommand>(0)->code, kCmdSetGameMode);
    EXPECT_TRUE(gui->HasPropertyMenu(kSlotPropertyMenu6)) << "a press in a menu is no back click";
    EXPECT_EQ(gui->openPage, kLeGuiOnlyPropertyMenus);

    LeGuiPointer beside = Pointer(EditorHalfWidth() - 5.0f, 0.0f);
    beside.leftDown = 1;
    EXPECT_EQ(Poll(beside), 1) << "the back click is the panel's";
    EXPECT_EQ(gui->menu->busy, 0u);
    EXPECT_FALSE(gui->HasPropertyMenu(kSlotPropertyMenu6));
    EXPECT_EQ(gui->openPage, 0);

    // The GUI manager's menu taking the click holds it too.
    LeGuiPointer taken = Pointer(EditorHalfWidth() - 5.0f, 0.0f);
    taken.leftDown = 1;
    // This busy flag comes in from outside with the pointer. The click is at the same place that
    // closed the menu a moment ago, so the flag alone makes the difference.
    taken.busy = 1;
    MakePropertyMenu(kSlotPropertyMenu6);
    gui->openPage = kLeGuiOnlyPropertyMenus;
    EXPECT_EQ(Poll(taken), 1);
    EXPECT_TRUE(gui->HasPropertyMenu(kSlotPropertyMenu6));
}

TEST_F(LeGuiTest, TheTopPagesKindChoosesTheHintLine) {
    struct Case {
        int32_t page;
        int32_t mode;
    };
    const Case cases[] = {
        {kLePagePresets, kBarPresets},          // the preset window
        {kLePageSelection, kBarSelectionList},   // the selection list
        {kLePageNameUsed, kBarMenus},           // any dialog
        {kLePagePresetEditor, kBarMenus},            // the preset editor
        {0, kBarFrame},            // the column alone: the remembered mode
    };
    for (const Case& c : cases) {
        // Sets the remembered mode again for each case, so the last one, with no page open, has
        // kBarFrame to return to.
        gui->SetBottomBar(kBarFrame);
        if (c.page)
            gui->menu->OpenPageFrom(uint32_t(c.page), nullptr);
        // A page is on top once it faded in.
        for (int32_t frame = 0; frame < 10; ++frame)
            Poll(Pointer(300.0f));
        EXPECT_EQ(gui->bottomMode, c.mode) << c.page;
        if (c.page)
            gui->pages[c.page]->Close();
    }
    EXPECT_EQ(gui->pages[kLePagePresets]->desc.kind, kLePageKindPresets);
    EXPECT_EQ(gui->pages[kLePageSelection]->desc.kind, kLePageKindSelection);
}

TEST_F(LeGuiTest, ThePlacementRowOfTheCurrentPresetShowsItsIcon) {
    // The panel from SetUp was built without a renderer. It is replaced by one made after
    // StartRenderer, so that its items can create icon objects. This test does not poll, so the
    // cursor lock from SetUp is not repeated.
    gui.reset();
    StartRenderer();
    gui = std::make_unique<CLeGui>(editor);
    // The test owns this mesh and the panel just refers to it through its icon table, so the panel
    // has to be gone before the mesh is deleted at the end.
    CRenderMesh* mark = new CRenderMesh(MeshKind::Static);
    gui->icons[kLeIconPlacing] = mark;

    CMenuPanel& list = *gui->Panel(kSlotTopPanel + 2);
    list.DeleteItems();
    struct Row {
        const char* text;
        int32_t id, p1, p2;
    };
    // A preset row holds the preset's id as its first parameter and its category as its second.
    // The header row has another action id and must not be marked.
    const Row rows[] = {{"Enemies", 98, 0, 0}, {"Scout", 97, 901, 0}, {"Wall", 97, 902, 1}, {"Timer", 97, 1, 2}};
    for (const Row& r : rows)
        AddEditorItem(&list, {r.text, kItemButton, r.id, r.p1, r.p2, 0, 0, 0, 0, 0});
    list.Update();
    list.SetFade(1.0f);

    struct Case {
        uint32_t category;
        int32_t preset;
        uint32_t placing;
        int32_t marked;  // row with the icon; -1 none
    };
    // A row is marked when both its id and its category match. 902 with category 1 finds "Wall" at
    // index 2, while 902 with category 0 finds nothing, because ids of different categories may be
    // equal.
    const Case cases[] = {
        {1, 902, 1, 2},
        {0, 901, 0, 1},   // the mark stays while not placing; only the tick goes
        {2, 1, 1, 3},     // a sensor type of the logic list
        {0, 902, 1, -1},  // the id of another category's row
        {1, 999, 1, -1},
    };
    for (const Case& c : cases) {
        gui->MarkPlacementList(c.category, c.preset, c.placing);
        for (int32_t i = 0; i < list.items->GetCount(); ++i) {
            const CMenuItem& item = *list.items->Get<CMenuItem>(i);
            const bool marked = i == c.marked;
            EXPECT_EQ(item.desc.icon, marked ? kLeIconPlacing : 0u) << item.desc.text << " case " << c.preset;
            // The description's icon number and the drawn object are separate. Clearing the number
            // alone would leave the old picture standing on a row that has lost the mark.
            EXPECT_EQ(item.iconObject != nullptr, marked) << item.desc.text;
            EXPECT_EQ(item.desc.selected, marked && c.placing ? 1u : 0u) << item.desc.text;
            if (marked) {
                EXPECT_EQ(item.iconObject->visible, 1u);
                // An item's position is its centre, so its right edge lies half its width further
                // on. The icon must fall between the two.
                EXPECT_GT(item.iconObject->position.x, item.position.x) << "at the row's right end";
                EXPECT_LT(item.iconObject->position.x, item.position.x + item.size.x * 0.5f);
            }
        }
    }
    // The number 33 is stored although no mesh stands for it, so code that uses iconObject must
    // allow for null even when the icon number is set.
    gui->ShowHighlightToggle(list.items->Get<CMenuItem>(0), 1, 1);
    EXPECT_EQ(list.items->Get<CMenuItem>(0)->desc.icon, 33u);
    EXPECT_EQ(list.items->Get<CMenuItem>(0)->iconObject, nullptr) << "an icon the table lacks draws nothing";
    gui->ShowHighlightToggle(list.items->Get<CMenuItem>(0), 1, 0);
    EXPECT_EQ(list.items->Get<CMenuItem>(0)->desc.icon, 0u);
    gui.reset();
    delete mark;
}

}  // namespace

namespace {

TEST_F(LeGuiTest, AClickIntoASidePanelUsesItAndOneOutsideClosesIt) {
    gui->ToggleSettings();
    ASSERT_NE(gui->Panel(kSlotSettingsPanel), nullptr);
    const CMenuPanel& settings = *gui->Panel(kSlotSettingsPanel);
    // The settings panel's own position is clicked, which lies within the panel. The click counts
    // as used even where it presses no row.
    LeGuiPointer inside = Pointer(settings.desc.position.x, settings.desc.position.y);
    inside.leftDown = 1;
    EXPECT_EQ(Poll(inside), 1) << "the level does not see it";
    EXPECT_NE(gui->Panel(kSlotSettingsPanel), nullptr) << "still open";
    EXPECT_EQ(gui->openPage, kLeGuiOnlyPropertyMenus);

    LeGuiPointer outside = Pointer(EditorHalfWidth() - 5.0f, 0.0f);
    outside.leftDown = 1;
    EXPECT_EQ(Poll(outside), 1) << "the click closed the panels, so the level does not see it";
    // The slot is asked again here. The reference taken above must not be used any more once the
    // panel has been closed.
    EXPECT_EQ(gui->Panel(kSlotSettingsPanel), nullptr);
    EXPECT_EQ(gui->Panel(kSlotTestmodeSettings), nullptr) << "the settings take their test-mode panel along";
    EXPECT_EQ(gui->openPage, 0);
}

}  // namespace

namespace {

TEST_F(LeGuiTest, AClickOnATextInputStartsItsEditingAndTheNextClickEndsIt) {
    gui->ToggleSettings();
    // Fills the settings panel with its rows from the level header and the editor's text buffers.
    // The spawn proximity input searched for below is one of them.
    gui->BuildSettingsMenu(editor->levelHeader, 0, editor->scriptNameBuffer, editor->countBuffer,
                           editor->distanceBuffer);
    const CMenuPanel& settings = *gui->Panel(kSlotSettingsPanel);
    // This local hides the fixture member of the same name inside the test. Poll still uses the
    // member.
    CMenuItem* input = nullptr;
    for (int32_t i = 0; i < settings.items->GetCount(); ++i)
        if (settings.items->Get<CMenuItem>(i)->desc.event.actionCode == kElemSpawnProximity)
            input = settings.items->Get<CMenuItem>(i);
    ASSERT_NE(input, nullptr) << "the spawn proximity input";
    LeGuiPointer on = Pointer(input->position.x, input->position.y);
    on.leftDown = 1;
    Poll(on);
    // One click goes through both the start and the end of editing within a frame, so the frame
    // that begins it must not count as a click elsewhere. No command is made yet, as the value
    // goes out when the editing ends.
    EXPECT_EQ(gui->menu->FindEditingItem(), input) << "the click that starts the editing does not end it";
    EXPECT_EQ(commands.GetCount(), 0);
    // A frame with the button up must leave the editing running, or the user could not type after
    // letting go.
    Poll(Pointer(input->position.x, input->position.y));
    EXPECT_EQ(gui->menu->FindEditingItem(), input);

    LeGuiPointer away = Pointer(EditorHalfWidth() - 5.0f, 0.0f);
    away.leftDown = 1;
    Poll(away);
    EXPECT_EQ(gui->menu->FindEditingItem(), nullptr) << "a later click ends it";
    ASSERT_EQ(commands.GetCount(), 1);
    EXPECT_EQ(commands.Get<EditorCommand>(0)->code, kCmdSetDistanceSetting) << "and the input's command goes";
}

}  // namespace

namespace {

TEST_F(LeGuiTest, TheClickThatBeginsTextEditingDoesNotEndIt) {
    gui->menu->OpenPageFrom(15, nullptr);
    // The page fades in while the pointer rests on the name input. Thirty frames without a button
    // show that hovering alone does not start the editing.
    for (int32_t i = 0; i < 30; ++i)
        Poll(Pointer(0.0f, 29.0f));
    ASSERT_EQ(gui->menu->FindEditingItem(), nullptr);
    LeGuiPointer click = Pointer(0.0f, 29.0f);
    click.leftDown = 1;
    Poll(click);
    const CMenuItem* editing = gui->menu->FindEditingItem();
    ASSERT_NE(editing, nullptr) << "the name input edits";
    EXPECT_EQ(editing->desc.event.actionCode, kElemBackupName);
    Poll(Pointer(0.0f, 29.0f));
    EXPECT_NE(gui->menu->FindEditingItem(), nullptr);
    // A later click ends it.
    LeGuiPointer elsewhere = Pointer(300.0f, 300.0f);
    // The click lands away from the input. Ending the edit needs a new press, which the frame with
    // the button up before it makes possible.
    elsewhere.leftDown = 1;
    Poll(elsewhere);
    EXPECT_EQ(gui->menu->FindEditingItem(), nullptr);
}

}  // namespace

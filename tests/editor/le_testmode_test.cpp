// Test mode from the editor: when it may start and what it hands to the
// play state, the pause menu's entries and actions, the Escape order and
// the questions before leaving.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/editor_command.h"
#include "editor/le_element_ids.h"
#include "editor/le_gui.h"
#include "editor/le_page_ids.h"
#include "editor/le_sensor.h"
#include "editor/level_editor.h"
#include "elements/sensor.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "engine/input/input.h"
#include "game/input_actions.h"
#include "game/level_snapshot.h"
#include "platform/input/scripted/scripted_input_device.h"
#include "menus/gui_manager.h"
#include "tests/editor/editor_level_fixture.h"

namespace {

// The key code that Choose holds down for one frame and lets go in the next.
constexpr uint8_t kKeyEnterForMenu = 28;

// An editor on the level "Trial" is open for every test, while the GUI and the input exist only in
// tests that ask for them. Most tests call the editor directly; those on the pause menu go through
// OpenPause, Choose and Frame. TearDown therefore has to cope with either part being absent.
class LeTestmodeTest : public EditorLevelTest {
protected:
    // LevelTest::SetUp is called by name and the editor is opened here, so that the level name is
    // the one the testmode request is compared with.
    void SetUp() override {
        LevelTest::SetUp();
        OpenEditor("Trial");
        if (!editor)
            return;
        // The tests read kStateNone as "nothing was requested", so each starts from it.
        game->stateRequest.nextState = kStateNone;
        // The game keeps a plain pointer while the fixture owns the array. A filled outputs is
        // also the mark by which TearDown knows that the list is its own to take back.
        if (!game->testmodeOutputs) {
            outputs = std::make_unique<NX_CPtrArray>(8);
            game->testmodeOutputs = outputs.get();
        }
    }
    // Plain pointers are cleared before what they point to goes: OpenPause made the editor the
    // current state, so that is reset ahead of CloseEditor, and engine->input is nulled before the
    // CInput is destroyed.
    void TearDown() override {
        game->currentState = nullptr;
        gui.reset();
        if (input) {
            engine->input = nullptr;
            input.reset();
        }
        CloseEditor();
        // Runs while the game still points to its list; only afterwards is the fixture's array
        // withdrawn and released.
        game->ClearTestmodeOutputs();
        if (outputs) {
            game->testmodeOutputs = nullptr;
            outputs->FreeData();
            outputs.reset();
        }
        LevelTest::TearDown();
    }

    CSensor* Add(uint32_t type) {
        CSensor* sensor = editor->CreateSensor(type, int32_t(editor->NextSensorId()), Vec3{});
        // EXPECT rather than ASSERT, because a fatal assertion of GoogleTest can only stand in a
        // function returning void.
        EXPECT_EQ(editor->AddSensor(sensor, 1), 1u);
        return sensor;
    }
    // The GUI manager over the editor, its pause page open, the game's
    // input actions on a scripted keyboard.
    void OpenPause() {
        input = std::make_unique<CInput>(device);
        RegisterGameActions(*input, 0);
        engine->input = input.get();
        gui = std::make_unique<CGuiManager>();
        // The editor has to be the current state before BuildPauseMenu runs, as the entries under
        // test are those offered over the editor.
        game->currentState = editor;
        gui->BuildPauseMenu();
        gui->menu->ShowPage(kGuiPagePause);
        // The page's fade ends before it takes presses.
        for (int32_t i = 0; i < 40; ++i)
            Frame();
        // Forty frames are taken as enough for the fade; this confirms that the pause page is on
        // top and its transition is over, so a later Choose is not lost.
        const CMenuPage* top = gui->menu->GetTopPage();
        ASSERT_TRUE(top && top->desc.id == kGuiPagePause && !top->transition);
    }
    // Input is updated first, so the GUI sees a key change in the same frame in which the test
    // made it.
    void Frame() {
        input->Update();
        gui->Update();
    }
    // The focus onto the item, then Enter.
    void Choose(CMenuItem* item) {
        gui->menu->MoveCursorToItem(item);
        gui->cursor->visible = 0;
        // One frame with the key down and one with it up make a complete press, and the next
        // Choose starts with the key released.
        device.SetKey(kKeyEnterForMenu, true);
        Frame();
        device.SetKey(kKeyEnterForMenu, false);
        Frame();
    }
    // Text, order and disabled state are folded into one list, so a single comparison covers all
    // three: a disabled "Save" reads "Save (off)".
    std::vector<std::string> PauseEntries() const {
        std::vector<std::string> entries;
        for (int32_t i = 0; i < gui->pausePanel->items->GetCount(); ++i) {
            const MenuItemDesc& desc = gui->pausePanel->items->Get<CMenuItem>(i)->desc;
            entries.push_back(std::string(desc.text) + (desc.disabled ? " (off)" : ""));
        }
        return entries;
    }

    std::unique_ptr<CGuiManager> gui;
    // Stays empty when the game already has a list, which TearDown then leaves in place.
    std::unique_ptr<NX_CPtrArray> outputs;
    // Declared before input, so it is destroyed after the CInput that was built on it.
    ScriptedInputDevice device;
    std::unique_ptr<CInput> input;  // the game's list, when the fixture's game has none
};

// The third row fixes the precedence: with both conditions unmet the dialog is 24, as for a failed
// check alone, and 23 appears only once the check has passed.
TEST_F(LeTestmodeTest, TestmodeStartsOnlyFromASavedLevelThatPassedItsCheck) {
    const struct {
        const char* what;
        uint8_t checkPassed;
        uint32_t saved;
        int32_t nextState;
        int32_t dialog;
    } cases[] = {
        {"check never passed", 0, 1, kStateNone, 24},
        {"check passed, unsaved changes", 1, 0, kStateNone, 23},
        {"check failed and unsaved", 0, 0, kStateNone, 24},
        {"check passed and saved", 1, 1, kStatePlay, 0},
    };
    for (const auto& c : cases) {
        // Request and dialog are reset for every row, so that nothing left by the row before can
        // meet an expectation.
        game->stateRequest = CStateRequest{};
        game->stateRequest.nextState = kStateNone;
        editor->panel->openDialog = 0;
        editor->levelHeader.checkPassed = c.checkPassed;
        editor->saved = c.saved;
        game->testPlayOption = 1;
        editor->StartTestMode();
        const CStateRequest& request = game->stateRequest;
        EXPECT_EQ(request.nextState, c.nextState) << c.what;
        EXPECT_EQ(editor->panel->openDialog, c.dialog) << c.what;
        if (c.nextState != kStatePlay)
            continue;
        EXPECT_STREQ(request.levelName, "Trial") << c.what;
        EXPECT_EQ(request.testPlay, 1u) << c.what;
        EXPECT_EQ(request.testPlayOption, 1u) << "the invincibility setting travels with the test";
    }
}

// Starting from 0, three commands must give 1, 0, 1, which shows that the command switches both
// ways. A test is started after each one to see the value arrive in the request.
TEST_F(LeTestmodeTest, TheInvincibilityCommandTogglesWhatTheNextTestTakes) {
    editor->levelHeader.checkPassed = 1;
    editor->saved = 1;
    game->testPlayOption = 0;
    EditorCommand toggle;
    toggle.code = kCmdToggleInvincibility;
    for (uint32_t expected : {1u, 0u, 1u}) {
        editor->HandleEditorCommand(toggle);
        EXPECT_EQ(game->testPlayOption, expected);
        EXPECT_EQ(editor->saved, 1u) << "a test setting is no change to the level";
        game->stateRequest = CStateRequest{};
        editor->StartTestMode();
        EXPECT_EQ(game->stateRequest.nextState, kStatePlay);
        EXPECT_EQ(game->stateRequest.testPlayOption, expected);
    }
    // The loop ends with the setting at 1, so it is put back to its starting value.
    game->testPlayOption = 0;
}

// A sensor is recorded when it is forced low or high, or when its trigger is set. Override 3 alone
// is not enough, but with a trigger it is, so four of the six rows are expected, in the order they
// were added.
TEST_F(LeTestmodeTest, TestmodeRecordsOnlyForcedOrTriggeredSensors) {
    const struct {
        uint32_t override;
        uint32_t trigger;
        bool recorded;
    } sensors[] = {
        {kOutputNormal, 0, false}, {kOutputForcedLow, 0, true}, {kOutputForcedHigh, 0, true},
        {3, 0, false},             {kOutputNormal, 1, true},    {3, 1, true},
    };
    std::vector<int32_t> expected;
    for (const auto& s : sensors) {
        CSensor* sensor = Add(kSensorLogNot);
        sensor->override = s.override;
        sensor->trigger = s.trigger;
        if (s.recorded)
            expected.push_back(sensor->id);
    }
    // Records of an earlier test go first.
    auto* stale = static_cast<TestmodeOutput*>(std::malloc(sizeof(TestmodeOutput)));
    *stale = TestmodeOutput{999, kOutputForcedHigh, 0};
    // If StartTestMode did not empty the list before filling it, id 999 would turn up in recorded
    // and break the comparison.
    game->testmodeOutputs->Add(stale);
    editor->levelHeader.checkPassed = 1;
    editor->saved = 1;
    editor->StartTestMode();
    ASSERT_EQ(game->stateRequest.nextState, kStatePlay);
    std::vector<int32_t> recorded;
    for (int32_t i = 0; i < game->testmodeOutputs->GetCount(); ++i)
        recorded.push_back(game->testmodeOutputs->Get<TestmodeOutput>(i)->sensorId);
    EXPECT_EQ(recorded, expected);
    // The first record belongs to the second row, since the first row is not recorded: forced low,
    // without a trigger.
    const TestmodeOutput* first = game->testmodeOutputs->Get<TestmodeOutput>(0);
    EXPECT_EQ(first->overrideMode, kOutputForcedLow);
    EXPECT_EQ(first->pendingTrigger, 0u);
}

// Reasons 3 and 4 ask only when there are unsaved changes, reason 5 asks in both cases and gains a
// second line when unsaved, and reason 10 does not ask even then.
TEST_F(LeTestmodeTest, LeaveWarningTable) {
    // Three quarters of the halfWidth set below, 480. It is expected in every row, also where no
    // question is asked.
    const float width = 0.75f * 640.0f;
    gui = std::make_unique<CGuiManager>();
    gui->halfWidth = 640.0f;
    const struct {
        int32_t reason;
        uint32_t saved;
        uint32_t answer;
        const char* text;
        int32_t lines;
    } cases[] = {
        {3, 1, 0, "", -1},
        {3, 0, 1, "Back to Main Menu?\nUnsaved changes will be discarded.", 2},
        {4, 1, 0, "", -1},
        {4, 0, 1, "Join Lobby?\nUnsaved changes will be discarded.", 2},
        {5, 1, 1, "Exit Kelto Pardovel?", 1},
        {5, 0, 1, "Exit Kelto Pardovel?\nUnsaved changes will be discarded.", 2},
        {10, 0, 0, "", -1},
    };
    for (const auto& c : cases) {
        editor->saved = c.saved;
        char text[128] = {};
        // The -1 shows whether the count was written: it must survive in the rows that ask
        // nothing.
        int32_t lines = -1;
        float got = -1.0f;
        EXPECT_EQ(editor->GetLeaveWarning(c.reason, text, sizeof text, &lines, &got), c.answer)
            << c.reason << " saved " << c.saved;
        EXPECT_STREQ(text, c.text) << c.reason << " saved " << c.saved;
        EXPECT_EQ(lines, c.lines) << c.reason << " saved " << c.saved;
        EXPECT_FLOAT_EQ(got, width) << c.reason << " saved " << c.saved;
        // Asked without a buffer the answer is the same, and leaving the
        // program gives no line count without its text.
        int32_t bare = -1;
        EXPECT_EQ(editor->GetLeaveWarning(c.reason, nullptr, 0, &bare, nullptr), c.answer);
        // For reason 5 the count stays -1 although the answer is 1; unsaved reasons 3 and 4 still
        // report 2 lines without a buffer.
        EXPECT_EQ(bare, c.reason == 5 ? -1 : c.lines) << c.reason << " saved " << c.saved;
    }
}

// CanOpenPauseMenu is more than a query: called with a selection or a sub-mode active, it clears
// that layer and answers 0. It answers 1 once nothing is left to leave, so each call here stands
// for one press.
TEST_F(LeTestmodeTest, EscapePeelsOneLayerPerPress) {
    CLeTool& mixed = *editor->tools[kEditorToolAll];
    // The cast to a reference throws std::bad_cast if the tool in this slot is not a CLeSensor.
    auto& sensors = *dynamic_cast<CLeSensor*>(editor->tools[kEditorToolSensor]);
    CSensor* sensor = Add(kSensorLogNot);
    // An open dialog takes the first press.
    editor->panel->ShowMessageDialog(kLePageNameReserved);
    EXPECT_EQ(editor->CanOpenPauseMenu(), 0u);
    editor->panel->openDialog = 0;
    editor->panel->openPage = 0;
    // A selection, then nothing.
    sensors.selected.Add(sensor);
    EXPECT_EQ(editor->CanOpenPauseMenu(), 0u);
    // The selection went in through the sensor tool and is counted through the kEditorToolAll
    // tool.
    EXPECT_EQ(mixed.GetCount(), 0);
    EXPECT_EQ(editor->CanOpenPauseMenu(), 1u);
    // Each sub-mode is left by one press.
    const struct {
        const char* what;
        uint32_t subMode;
    } modes[] = {{"transform", kToolSubModeTransform}, {"create", kToolSubModeCreate},
                 {"input", kSensorSubModeInput},       {"spawner", kSensorSubModeSpawner},
                 {"test outputs", kSensorSubModeTestmode}};
    for (const auto& m : modes) {
        // Both tools are put into the sub-mode, and the one call below must bring both back to
        // normal.
        mixed.subMode = m.subMode;
        sensors.subMode = m.subMode;
        EXPECT_EQ(editor->CanOpenPauseMenu(), 0u) << m.what;
        EXPECT_EQ(mixed.subMode, kToolSubModeNormal) << m.what;
        EXPECT_EQ(sensors.subMode, kToolSubModeNormal) << m.what;
        EXPECT_EQ(editor->CanOpenPauseMenu(), 1u) << m.what;
    }
}

// Save and Start Testmode are offered in turn: whichever does not fit the saved flag is off.
TEST_F(LeTestmodeTest, PauseMenuOffersSaveOrTestmode) {
    editor->saved = 0;
    OpenPause();
    EXPECT_EQ(PauseEntries(), (std::vector<std::string>{"Back to Editor", "Save", "Start Testmode (off)", "Options",
                                                        "Main Menu"}));
    editor->saved = 1;
    // The flag was changed by hand, so the menu is built again before its entries are read.
    gui->BuildPauseMenu();
    EXPECT_EQ(PauseEntries(), (std::vector<std::string>{"Back to Editor", "Save (off)", "Start Testmode", "Options",
                                                        "Main Menu"}));
    CMenuItem* testmode = gui->menu->FindItemByName("ESC Editor Testmode");
    ASSERT_TRUE(testmode);
    EXPECT_EQ(testmode->desc.event.actionCode, kElemClose);
    EXPECT_EQ(testmode->desc.kind, kItemButton);
}

TEST_F(LeTestmodeTest, SaveActionSavesWithTheCheckAndTestmodeActionClosesTheMenu) {
    editor->saved = 0;
    OpenPause();
    gui->cursor->visible = 0;
    Choose(gui->menu->FindItemByName("ESC Editor Save"));
    EXPECT_TRUE(gui->menu->shown);
    EXPECT_EQ(editor->saved, 1u);
    // Saving and passing the check are separate results: the file is saved although the check
    // fails.
    EXPECT_EQ(editor->levelHeader.checkPassed, 0u) << "a level without a field wall fails its check";
    CMenuItem* testmode = gui->menu->FindItemByName("ESC Editor Testmode");
    ASSERT_TRUE(testmode);
    // The test did not rebuild the menu after Choose, so the save action itself must have enabled
    // this entry and moved the focus to it.
    EXPECT_EQ(testmode->desc.disabled, 0u);
    EXPECT_EQ(gui->menu->ItemUnderCursor(), testmode);

    // A save that does not happen leaves "Start Testmode" off; the focus goes one entry down.
    editor->saved = 0;
    // With dropped sections the save does not go through, so saved stays 0.
    editor->droppedSections = 1;
    gui->BuildPauseMenu();
    Choose(gui->menu->FindItemByName("ESC Editor Save"));
    EXPECT_EQ(editor->saved, 0u);
    EXPECT_TRUE(gui->menu->FindItemByName("ESC Editor Testmode")->desc.disabled);
    const CMenuItem* below = gui->menu->ItemUnderCursor();
    ASSERT_TRUE(below);
    EXPECT_STREQ(below->desc.name, "ESC Options") << "the off entry is passed over";

    // The saved level failed its check: the menu closes and the panel says why.
    editor->droppedSections = 0;
    // Pages and dialog are cleared first, so the dialog found at the end can only come from the
    // refused test mode.
    editor->panel->CloseAllPages();
    editor->panel->openDialog = 0;
    editor->saved = 1;
    gui->BuildPauseMenu();
    Choose(gui->menu->FindItemByName("ESC Editor Testmode"));
    EXPECT_FALSE(gui->menu->shown);
    EXPECT_EQ(game->stateRequest.nextState, kStateNone);
    EXPECT_EQ(editor->panel->openDialog, kLePageTestModeRefused);
}

}  // namespace

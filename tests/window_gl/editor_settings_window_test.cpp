// The level editor's settings menus in a real window, opened by
// KELTO_EDIT_LEVEL on a level made from the "No Template" template and
// worked through the recorded session of the headless run: the settings
// panel, the team panels and the check report on the screen, and the level
// header holding what the session chose.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "editor/le_gui.h"
#include "editor/le_page_ids.h"
#include "editor/level_editor.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "engine/input/input.h"
#include "menus/help_texts.h"
#include "online/net_interface.h"
#include "platform/input/scripted/scripted_input_device.h"
#include "tests/support/editor_session.h"
#include "tests/support/editor_settings_session.h"
#include "tests/window_gl/game_window.h"

namespace {

constexpr uint32_t kSettingsWidth = 640;
constexpr uint32_t kSettingsHeight = 360;
constexpr int32_t kSettingsMaxPasses = 2000;  // the loading screen's polls count too

// At file scope because the factory below has no parameter through which the test could hand it
// over: the test loads the script into this device and reads its frame count, while the game polls
// the same one through CInput.
ScriptedInputDevice g_settingsInput;
NX_IInput* MakeSettingsInput(CEngine&) { return new CInput(g_settingsInput); }
const CEngineDevices kSettingsDevices = {MakeGameWindowRenderer, MakeGameWindowSound, MakeSettingsInput,
                                         MakeGameWindowPhysics};

}  // namespace

TEST(EditorSettingsWindow, ASessionInTheSettingsMenusLeavesTheHeaderItChose) {
    GameWindow window(kSettingsWidth, kSettingsHeight);
    ASSERT_TRUE(window.Open(kSettingsDevices));
    ASSERT_TRUE(MakeTemplateLevel("Mine", "Teams", "No Template"));
    // Written before the game starts, so that the flag is already in the file when the game comes
    // up.
    HelpTextFlags helpOff;
    helpOff.off = 1;
    bool damaged = false;
    ASSERT_TRUE(WriteHelpTextFlags(HelpTextsFilePath(), helpOff, damaged));
    std::string error;
    ASSERT_TRUE(g_settingsInput.LoadScript(kEditorSettingsSession, error)) << error;
    g_NetInterface = new CNetInterface;
    g_NetInterface->StartupNetwork(false);
    // Set only around StartGame and removed right after, so that a later game in this process
    // doesn't open this level too.
    setenv("KELTO_EDIT_LEVEL", "Mine/Teams", 1);
    window.StartGame();
    unsetenv("KELTO_EDIT_LEVEL");
    // What the checks need is copied out here, since they run after the game has ended. The
    // starting numbers differ from the expected ones, such as gridVisible 1 against 0, so a value
    // that was not read can't pass.
    std::vector<uint32_t> settings, teams, report;
    LevelHeader header;
    uint32_t gridVisible = 1, gridStep = 0, openDialog = 0;
    int32_t filter = -1, filterParameter = -1, reportRows = 0;
    int32_t passes = 0;
    // Runs the game one pass at a time until the script reaches the given poll. The pass count
    // carries over between calls, so all three share the limit of 2000. False means the editor was
    // gone or the passes ran out first.
    const auto runTo = [&](int32_t poll) {
        while (g_LevelEditor && g_settingsInput.Frame() < poll && passes++ < kSettingsMaxPasses)
            window.Run(1);
        return g_LevelEditor != nullptr && g_settingsInput.Frame() >= poll;
    };
    bool editing = runTo(kSettingsShownPoll);
    // Each picture is taken before the next runTo, which lets the session change the screen.
    if (editing) {
        settings = window.Read();
        editing = runTo(kTeamsSetPoll);
    }
    if (editing) {
        teams = window.Read();
        editing = runTo(kSettingsSessionEnd) && g_settingsInput.ScriptFinished();
    }
    if (editing) {
        report = window.Read();
        header = g_LevelEditor->levelHeader;
        gridVisible = g_LevelEditor->gridVisible;
        gridStep = g_LevelEditor->gridStepIndex;
        filter = g_LevelEditor->categoryFilter;
        filterParameter = g_LevelEditor->filterParameter;
        openDialog = uint32_t(g_LevelEditor->panel->openDialog);
        // Without a results page the row count stays 0.
        if (const CMenuPage* page = g_LevelEditor->panel->pages[kLePageCheckResults])
            reportRows = page->panels->Get<CMenuPanel>(0)->items->GetCount();
    }
    window.EndGame();
    delete g_NetInterface;
    g_NetInterface = nullptr;
    window.Close();
    // The device outlives this test, so no key may stay held in it.
    g_settingsInput.ReleaseAllKeys();

    // Checked only after the teardown, because a failed ASSERT leaves the function at once and
    // would skip it.
    ASSERT_TRUE(editing) << "the editor stays open through the session";
    EXPECT_TRUE(window.Save("editor_settings.png", settings));
    EXPECT_TRUE(window.Save("editor_teams.png", teams));
    EXPECT_TRUE(window.Save("editor_check_report.png", report));
    // Counted over the whole frame: 2000 of 230400 pixels is under one percent.
    EXPECT_GT(CountChangedPixels(settings, teams, kSettingsWidth, 0, 0, kSettingsWidth, kSettingsHeight), 2000)
        << "the team panels opened beside the settings";
    EXPECT_EQ(header.maxPlayers, 4);
    // 1 | 4 is 5: the bit of value 2 between them must be clear.
    EXPECT_EQ(header.teamModes, 1 | 4);
    EXPECT_STREQ(header.teamLayouts[0], "2v2") << "5v4 was refused, 2v2 taken";
    EXPECT_STREQ(header.teamLayouts[1], "");
    EXPECT_EQ(header.background, 1);
    EXPECT_EQ(header.deathHandling, 4);
    EXPECT_EQ(header.gameMode, 0);
    EXPECT_EQ(header.defaultPlayerLevel, 2);
    EXPECT_EQ(gridVisible, 0u);
    EXPECT_EQ(gridStep, 3u) << "Big";
    EXPECT_EQ(filter, 1) << "Walls";
    EXPECT_EQ(filterParameter, 0);
    EXPECT_EQ(openDialog, 12u) << "the report is open";
    EXPECT_EQ(reportRows, int32_t(kSettingsSessionReport.size()));
}

// The level settings' setters and the settings menus of the editor panel,
// on a real editor state with its real panel.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/editor_command.h"
#include "editor/le_element_ids.h"
#include "editor/le_gui.h"
#include "editor/le_gui_build.h"
#include "editor/le_page_ids.h"
#include "editor/level_editor.h"
#include "elements/element_factory.h"
#include "elements/element_types.h"
#include "elements/labels.h"
#include "elements/preset.h"
#include "elements/script_trigger.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "platform/os/files.h"
#include "tests/game/level_fixture.h"
#include "tests/game/level_fixture_editor.h"

namespace {

// Open writes the level file under these two names and creates the collection with the first of
// them, so Folder() and the editor look in the same place only while both use these constants.
constexpr const char* kSettingsSequence = "Settings";
constexpr const char* kSettingsLevel = "Level";

using Lines = std::vector<std::string>;

// Fixture that puts a small playable level on disk and opens it in an editor, so the tests call
// setters and panel builders on live objects. The helpers read a panel back as its item texts,
// which lets a test compare a whole menu at once.
class LeSettingsTest : public LevelTest {
protected:
    // The editor state goes first, while the current collection still exists, and the pointer is
    // nulled after the delete so that the base teardown does not meet a dangling one.
    void TearDown() override {
        state.reset();
        delete game->currentCollection;
        game->currentCollection = nullptr;
        LevelTest::TearDown();
    }

    // Writes the level with the given player count and team mode bits, then loads it, so these
    // values reach the editor through the file and not by assignment. One player makes a single
    // player level, more make a multiplayer one. It drops the previous editor and collection
    // first, so references from an earlier call are dead after a second one.
    CLevelEditor& Open(int32_t players = 1, uint8_t modes = 0) {
        state.reset();
        delete game->currentCollection;
        game->currentCollection = new CLevelCollection(kSettingsSequence);
        game->userSequence = 1;
        LevelHeader header = PlayableLevelHeader();
        header.maxPlayers = players;
        header.teamModes = modes;
        WriteTestFile(ModLevelFilePath(kSettingsSequence, kSettingsLevel), LevelFileBytes(header));
        CLevelEditor& editor = MakeEditor(kSettingsLevel);
        // EXPECT and not ASSERT, because a fatal assertion can only return from a void function
        // and this one returns a reference. A failed load is recorded and the test goes on.
        EXPECT_EQ(editor.loadResult, kResultSuccess);
        return editor;
    }
    // Callers append a bare file name to this path, so it has to end with a separator.
    static std::string Folder() { return ModItemFilePath(kSettingsSequence, kSettingsLevel); }

    // Returns the texts in item order. A closed panel gives an empty list just as a panel without
    // items would, which is why the tests check Panel() against nullptr when they mean that a
    // panel is closed.
    static Lines Texts(const CLeGui& gui, int32_t slot) {
        Lines texts;
        if (const CMenuPanel* panel = gui.Panel(slot))
            for (int32_t i = 0; i < panel->items->GetCount(); ++i)
                texts.push_back(panel->items->Get<CMenuItem>(i)->desc.text);
        return texts;
    }
    // Finds the first item whose text matches exactly, with any value in the label included:
    // "Invincibility: On" and "Invincibility: Off" are different items here. The result is null if
    // the panel is closed or no text matches, so a caller that dereferences it at once relies on
    // the label being present.
    static const CMenuItem* ItemOf(const CLeGui& gui, int32_t slot, const std::string& text) {
        if (const CMenuPanel* panel = gui.Panel(slot))
            for (int32_t i = 0; i < panel->items->GetCount(); ++i)
                if (text == panel->items->Get<CMenuItem>(i)->desc.text)
                    return panel->items->Get<CMenuItem>(i);
        return nullptr;
    }
};

// Switches the kind there and back. Fields are first given values that the switch has to replace,
// so an unchanged field would show up as a failure.
TEST_F(LeSettingsTest, TheLevelTypeSwitchesWithItsRulesAndOnlyFromTheOtherKind) {
    CLevelEditor& editor = Open();
    LevelHeader& h = editor.levelHeader;
    h.gameMode = 2;
    h.deathHandling = 5;
    h.levelEndScreen = 0;
    std::snprintf(h.teamLayouts[0], sizeof h.teamLayouts[0], "%s", "1v1");
    // Marks the level as saved by hand. A setter that changes something clears the flag, so a 1
    // that survives the call shows that the setter did nothing. The other tests use the flag in
    // the same way.
    editor.saved = 1;
    editor.SetLevelType(0);
    EXPECT_EQ(editor.saved, 1u) << "already single player";
    editor.SetLevelType(1);
    EXPECT_EQ(editor.saved, 0u);
    // The new kind starts with the full eight players, Free for All (mode bit 1) as its only team
    // mode and no layouts. Death handling 5 is replaced by 1, since multiplayer offers only 1 and
    // 4.
    EXPECT_EQ(h.maxPlayers, 8);
    EXPECT_EQ(h.gameMode, 0);
    EXPECT_EQ(h.deathHandling, 1);
    EXPECT_EQ(h.teamModes, 1);
    EXPECT_STREQ(h.teamLayouts[0], "");
    EXPECT_EQ(h.levelEndScreen, 1);
    EXPECT_EQ(h.defaultPlayerLevel, 2);
    // Fills the team fields again, because the first switch emptied the layout and set the modes
    // to 1. Otherwise the way back to single player would have no layout to clear.
    std::snprintf(h.teamLayouts[0], sizeof h.teamLayouts[0], "%s", "2v2");
    h.teamModes = 5;
    editor.saved = 1;
    editor.SetLevelType(1);
    EXPECT_EQ(editor.saved, 1u) << "already multiplayer";
    editor.SetLevelType(7);
    EXPECT_EQ(editor.saved, 1u) << "no level type 7";
    editor.SetLevelType(0);
    EXPECT_EQ(h.maxPlayers, 1);
    EXPECT_EQ(h.teamModes, 0);
    EXPECT_STREQ(h.teamLayouts[0], "");
    EXPECT_EQ(h.defaultPlayerLevel, 1);
}

// Each case types a text, commits it and checks both the stored number and the rewritten input.
// Text without a number reads as 0 and is raised to the minimum of 1. "1e12" is read with its
// exponent and cut to 999999999, where a plain integer parse would stop at the e and give 1.
// "42.9" loses its fraction. 123456789 must come back exactly, which single precision could not
// do: its nearest value is 123456792.
TEST_F(LeSettingsTest, TheMinimumScoreInputIsReadAsANumberAndHeldInItsRange) {
    CLevelEditor& editor = Open();
    struct Case {
        const char* typed;
        int32_t stored;
        const char* shown;
    };
    const Case cases[] = {
        {"abc", 1, "1"},
        {"0", 1, "1"},
        {"123456789", 123456789, "123456789"},
        {"1e12", 999999999, "999999999"},
        {"42.9", 42, "42"},
    };
    for (const Case& c : cases) {
        std::snprintf(editor.countBuffer, sizeof editor.countBuffer, "%s", c.typed);
        editor.SetCountSetting();
        EXPECT_EQ(editor.levelHeader.minimumScore, c.stored) << c.typed;
        EXPECT_STREQ(editor.countBuffer, c.shown) << c.typed;
    }
    // The upper limit of the score and the size of the buffer belong together: 999999999 is the
    // largest number that fits with its terminator. Raising one without the other would cut the
    // number shown.
    EXPECT_EQ(sizeof editor.countBuffer, 10u) << "nine digits and the terminator";
}

// The level starts with a proximity of 500, so committing "500" must not count as a change. Unlike
// the minimum score, a number that is too large is refused and not cut to a limit: the stored 750
// stays and is written back into the input.
TEST_F(LeSettingsTest, TheSpawnProximityChangesOnlyWhenItDiffers) {
    CLevelEditor& editor = Open();
    editor.saved = 1;
    std::snprintf(editor.distanceBuffer, sizeof editor.distanceBuffer, "%s", "500");
    editor.SetDistanceSetting();
    EXPECT_EQ(editor.saved, 1u) << "the same value";
    std::snprintf(editor.distanceBuffer, sizeof editor.distanceBuffer, "%s", "750");
    editor.SetDistanceSetting();
    EXPECT_EQ(editor.levelHeader.spawnProximity, 750.0f);
    EXPECT_EQ(editor.saved, 0u);
    editor.saved = 1;
    std::snprintf(editor.distanceBuffer, sizeof editor.distanceBuffer, "%s", std::string(31, '9').c_str());
    editor.SetDistanceSetting();
    EXPECT_EQ(editor.levelHeader.spawnProximity, 750.0f) << "no whole number holds it";
    EXPECT_STREQ(editor.distanceBuffer, "750");
    EXPECT_EQ(editor.saved, 1u);
}

// Follows one level through the team rules, where each step starts from the state the step before
// it left. Bit 1 is Free for All, and 4, 8 and 16 allow two, three and four teams. The rule behind
// the first half is that at least one mode or one layout remains.
TEST_F(LeSettingsTest, TheTeamTable) {
    CLevelEditor& editor = Open(8, 1 | 4 | 16);
    LevelHeader& h = editor.levelHeader;
    // Modes other than the four bits are no mode.
    editor.ToggleTeamMode(2);
    editor.ToggleTeamMode(32);
    EXPECT_EQ(h.teamModes, 1 | 4 | 16);
    // Takes away the two team modes so that Free for All is the last one left, which is the state
    // the next toggle needs.
    editor.ToggleTeamMode(4);
    editor.ToggleTeamMode(16);
    EXPECT_EQ(h.teamModes, 1);
    editor.saved = 1;
    editor.ToggleTeamMode(1);
    EXPECT_EQ(h.teamModes, 1) << "without layouts Free for All comes back";
    EXPECT_EQ(editor.saved, 1u) << "nothing changed, no step";
    // Toggling an empty slot fills it with the default "2v1". A layout counts as a way to play, so
    // the next toggle may now switch Free for All off and leave the mode bits at 0.
    editor.ToggleTeamLayout(0);
    EXPECT_STREQ(h.teamLayouts[0], "2v1");
    editor.ToggleTeamMode(1);
    EXPECT_EQ(h.teamModes, 0) << "a layout is left";
    editor.ToggleTeamLayout(0);
    EXPECT_EQ(h.teamModes, 1) << "removing the last layout brings Free for All back";

    // Sets the bits directly so that lowering the player count has something to remove. Three
    // players drop bit 16 and two players drop bit 8 as well, leaving 1 | 4.
    h.teamModes = 1 | 4 | 8 | 16;
    editor.SetPlayerCount(3);
    EXPECT_EQ(h.teamModes, 1 | 4 | 8) << "four teams need four players";
    editor.SetPlayerCount(2);
    EXPECT_EQ(h.teamModes, 1 | 4);
    // The list runs from 2 to 8. One player is refused here too, because that is the single player
    // kind, which is reached through SetLevelType.
    for (int32_t outside : {9, 1, 0, -3}) {
        editor.SetPlayerCount(outside);
        EXPECT_EQ(h.maxPlayers, 2) << outside << " players are no choice of the list";
    }

    struct Layout {
        const char* typed;
        const char* stored;
    };
    // Slot 0 was emptied above and has to be in use before an input can be committed to it.
    editor.ToggleTeamLayout(0);
    // The cases run in order, and a refused text leaves the layout of the case before it. "5v4"
    // adds up to 9 players and is refused, "4v4" adds up to 8 and is taken although the player
    // count is 2 at this point, so the limit is eight and not the chosen count. "v2" has no size
    // for its first team, and nine teams of one make 9 players again.
    const Layout layouts[] = {{"2v1", "2v1"}, {"5v4", "2v1"}, {"v2", "2v1"}, {"4v4", "4v4"}, {"1v1v1v1v1v1v1v1v1", "4v4"}};
    for (const Layout& l : layouts) {
        std::snprintf(editor.layoutBuffers[0], sizeof editor.layoutBuffers[0], "%s", l.typed);
        editor.CommitTeamLayout(0);
        EXPECT_STREQ(h.teamLayouts[0], l.stored) << l.typed;
        EXPECT_STREQ(editor.layoutBuffers[0], l.stored) << "the input shows what is stored";
    }
    // Slots fill one after the other; a removed one lets the later move up.
    editor.ToggleTeamLayout(1);
    // Slot 3 is asked for while slot 2 is still empty. The request must neither leave a gap nor be
    // redirected into slot 2.
    editor.ToggleTeamLayout(3);
    EXPECT_STREQ(h.teamLayouts[2], "") << "only the next free slot is filled";
    editor.ToggleTeamLayout(2);
    EXPECT_STREQ(h.teamLayouts[2], "2v1");
    // Before this call the slots hold "4v4", "2v1" and "2v1". Removing slot 0 moves the other two
    // up, so slot 0 reads "2v1" and slot 2 becomes empty.
    editor.ToggleTeamLayout(0);
    EXPECT_STREQ(h.teamLayouts[0], "2v1");
    EXPECT_STREQ(h.teamLayouts[2], "");
}

// A rename touches the file on disk, the level header, the script launchers that name the file and
// the input buffer. The test checks that a refused rename leaves the old name and file in place
// and that a successful one reaches all four.
TEST_F(LeSettingsTest, TheStartUpScriptIsRenamedWithItsLaunchersOrKeptWithAReason) {
    CLevelEditor& editor = Open();
    const std::string folder = Folder();
    WriteTestFile(folder + "Startup.txt", {'s'});
    WriteTestFile(folder + "Taken.txt", {'t'});
    CEnemy* launcher = CreateElement(kElementScriptLauncher, editor.NextElementId(), Vec3{}, nullptr, "", 0, 0);
    ASSERT_NE(launcher, nullptr);
    editor.AddElement(launcher, 0);
    // A reference to the launcher's own array, so that sizeof gives the size of the array and
    // later checks read what the rename wrote. It is valid only as long as the launcher lives.
    auto& script = static_cast<CEnScript*>(launcher)->scriptName;
    std::snprintf(script, sizeof script, "%s", "Startup.txt");
    EXPECT_STREQ(editor.levelHeader.startScript, "Startup.txt");

    // The name is given without its extension and .txt is added before the check, so "Taken"
    // collides with Taken.txt.
    EXPECT_EQ(editor.SetStartupScript("Taken"), 0u);
    EXPECT_STREQ(editor.levelHeader.startScript, "Startup.txt") << "onto an existing file";
    // A directory with the target's name makes the rename itself impossible, which tests the
    // failure path. The header may only change once the file has really moved, otherwise the level
    // would name a script that is not there.
    std::filesystem::create_directories(folder + "Folder.txt");
    EXPECT_EQ(editor.SetStartupScript("Folder.txt"), 0u);
    EXPECT_STREQ(editor.levelHeader.startScript, "Startup.txt") << "the rename failed: the old name stays";
    EXPECT_TRUE(OsFileExists(folder + "Startup.txt"));
    EXPECT_EQ(editor.panel->openDialog, kLePageMessage) << "and says why";
    // The limit includes the extension and the terminator: 60 + 4 + 1 = 65 bytes is one too many,
    // while 59 + 4 + 1 = 64 fits below.
    EXPECT_EQ(editor.SetStartupScript(std::string(60, 'a').c_str()), 0u) << "60 characters and .txt do not fit";
    editor.saved = 1;
    const std::string fits(59, 'b');
    EXPECT_EQ(editor.SetStartupScript(fits.c_str()), 1u);
    EXPECT_EQ(editor.levelHeader.startScript, fits + ".txt");
    EXPECT_EQ(script, fits + ".txt") << "the launcher follows";
    EXPECT_TRUE(OsFileExists(folder + fits + ".txt"));
    EXPECT_FALSE(OsFileExists(folder + "Startup.txt"));
    EXPECT_EQ(editor.saved, 0u);
    EXPECT_STREQ(editor.scriptNameBuffer, fits.c_str()) << "the input shows the whole name without .txt";
    // Without an argument the name is taken from scriptNameBuffer. The buffer holds the current
    // name without .txt, so there is nothing to rename and the call returns 0.
    EXPECT_EQ(editor.SetStartupScript(), 0u) << "the name shown is the name stored";
    EXPECT_EQ(editor.levelHeader.startScript, fits + ".txt");
}

// Compares the whole menu for both kinds, so a row that is added, dropped or moved fails here. A
// label that ends after its colon carries no value in its text.
TEST_F(LeSettingsTest, TheSettingsPanelShowsTheItemsOfTheLevelsKind) {
    CLevelEditor& editor = Open();
    CLeGui& gui = *editor.panel;
    gui.ToggleSettings();
    EXPECT_EQ(gui.openPage, kLeGuiOnlyPropertyMenus);
    EXPECT_EQ(Texts(gui, kSlotSettingsPanel),
              (Lines{"Check Level", "Level Type: Singleplayer", "Game Mode: Score", "Win Condition: Always",
                     "Upload Score: Win Only", "Spawn Player at Start: Yes", "Default Player Level: 1",
                     "Player Death Handling: Load Checkpoint", "Level End Screen: Enabled",
                     "Requires Playthrough: Yes", "Background: Blue Mist", "Spawn Proximity: ", "Autostart Music: Yes",
                     "Startup Script: ", "     Open Folder in Explorer"}));
    const CMenuPanel* settings = gui.Panel(kSlotSettingsPanel);
    // The height follows the number of rows: the single player menu above has 15 items, and 35 is
    // added once for the panel.
    EXPECT_FLOAT_EQ(settings->desc.size.y, 15.0f * gui.column.rowHeight + 35.0f);
    EXPECT_EQ(Texts(gui, kSlotTestmodeSettings), (Lines{"Start Testmode", "Configure Outputs", "Invincibility: Off"}));

    // These two fields are written past the setters, so the menu knows nothing of them until
    // RefreshLevelSettings rebuilds it. The pair is one the setters would not leave behind, as
    // Score Reached is dropped in Time, but it brings out both extra rows at once.
    editor.levelHeader.gameMode = 1;
    editor.levelHeader.winCondition = 2;
    editor.RefreshLevelSettings();
    // Each extra row stands under the setting it belongs to: Style at 3 below Game Mode at 2, and
    // Minimum Score at 5 below Win Condition at 4.
    const Lines timed = Texts(gui, kSlotSettingsPanel);
    EXPECT_EQ(timed[3], "     Style: Longest");
    EXPECT_EQ(timed[5], "     Minimum Score: ");
    editor.levelHeader.gameMode = 2;
    editor.RefreshLevelSettings();
    EXPECT_EQ(ItemOf(gui, kSlotSettingsPanel, "Upload Score: Win Only")->desc.disabled, 1u) << "cinematic";

    // The setter rebuilds the open panel by itself, so no refresh is needed here. Game mode, win
    // condition, score upload, end screen and playthrough rows are gone in multiplayer.
    editor.SetLevelType(1);
    EXPECT_EQ(Texts(gui, kSlotSettingsPanel),
              (Lines{"Check Level", "Level Type: Multiplayer", "Players and Teams", "Spawn Players at Start: Yes",
                     "Default Player Level: 2", "Player Death Handling: Respawn", "Background: Blue Mist",
                     "Spawn Proximity: ", "Autostart Music: Yes", "Startup Script: ",
                     "     Open Folder in Explorer"}));
    gui.ToggleSettings();
    EXPECT_EQ(gui.Panel(kSlotSettingsPanel), nullptr);
    EXPECT_EQ(gui.Panel(kSlotTestmodeSettings), nullptr);
    EXPECT_EQ(gui.openPage, 0);
}

// Start Testmode needs all three flags, Configure Outputs only a name and an idle tool. The first
// case has every flag and each of the others leaves one out, so each condition is tested alone.
TEST_F(LeSettingsTest, StartTestmodeWaitsForANameAnIdleToolAndASave) {
    CLevelEditor& editor = Open();
    CLeGui& gui = *editor.panel;
    gui.ToggleSettings();
    struct Case {
        uint32_t flags;
        uint32_t startDisabled, outputsDisabled;
    };
    const Case cases[] = {
        {kSettingsNamed | kSettingsIdle | kSettingsSaved, 0, 0},
        {kSettingsNamed | kSettingsIdle, 1, 0},
        {kSettingsNamed | kSettingsSaved, 1, 1},
        {kSettingsIdle | kSettingsSaved, 1, 1},
    };
    for (const Case& c : cases) {
        // The flags are handed straight to the builder, which avoids bringing the editor into each
        // state. The invincible flag is added in every case to show that it changes its own label
        // and not what is enabled.
        gui.BuildSettingsMenu(editor.levelHeader, c.flags | kSettingsInvincible, editor.scriptNameBuffer,
                              editor.countBuffer, editor.distanceBuffer);
        EXPECT_EQ(ItemOf(gui, kSlotTestmodeSettings, "Start Testmode")->desc.disabled, c.startDisabled) << c.flags;
        EXPECT_EQ(ItemOf(gui, kSlotTestmodeSettings, "Configure Outputs")->desc.disabled, c.outputsDisabled);
        EXPECT_NE(ItemOf(gui, kSlotTestmodeSettings, "Invincibility: On"), nullptr);
    }
}

// Opens the lists one after another without closing them, as a new opener replaces the list in the
// same slot. Pressing the opener of the list that is already showing closes it instead.
TEST_F(LeSettingsTest, ValueListsMarkTheCurrentValueAndOfferWhatFits) {
    CLevelEditor& editor = Open();
    CLeGui& gui = *editor.panel;
    gui.ToggleSettings();
    struct Case {
        int32_t opener;
        Lines values;
        std::string marked;
    };
    const Case single[] = {
        {kElemLevelTypeList, {"Singleplayer", "Multiplayer"}, "Singleplayer"},
        {kElemGameModeList, {"Score", "Time", "Cinematic"}, "Score"},
        {kElemWinConditionList, {"Always", "Alive", "Score Reached", "Never"}, "Always"},
        {kElemDeathHandlingList, {"Load Checkpoint", "Respawn", "End Level", "None"}, "Load Checkpoint"},
        {kElemBackgroundList, {"Blue Mist", "Black"}, "Blue Mist"},
    };
    for (const Case& c : single) {
        gui.ToggleValueList(c.opener);
        EXPECT_EQ(Texts(gui, kSlotValueList), c.values) << c.opener;
        const CMenuItem* marked = ItemOf(gui, kSlotValueList, c.marked);
        ASSERT_NE(marked, nullptr) << c.opener;
        EXPECT_EQ(marked->desc.selected, 1u) << c.opener;
        EXPECT_NE(gui.Panel(kSlotSettingsPanel), nullptr) << "the settings stay beside the list";
    }
    // The loop ended with the background list, which is still open. Its rows carry the action that
    // sets the value and not the one that opens the list.
    EXPECT_EQ(ItemOf(gui, kSlotValueList, "Blue Mist")->desc.event.actionCode, kElemBackground);
    gui.ToggleValueList(150);
    EXPECT_EQ(gui.Panel(kSlotValueList), nullptr) << "pressing the setting again closes its list";
    // The current level type is not only marked but disabled, since choosing it again would do
    // nothing.
    gui.ToggleValueList(142);
    EXPECT_EQ(ItemOf(gui, kSlotValueList, "Singleplayer")->desc.disabled, 1u);

    // The game mode is written directly and no refresh follows. The list is built from the header
    // at the moment it opens, so it already leaves out Score Reached.
    editor.levelHeader.gameMode = 1;
    gui.ToggleValueList(147);
    EXPECT_EQ(Texts(gui, kSlotValueList), (Lines{"Always", "Alive", "Never"})) << "Score Reached needs Score";
    editor.SetLevelType(1);
    gui.ToggleValueList(149);
    EXPECT_EQ(Texts(gui, kSlotValueList), (Lines{"Respawn", "None"}));
}

// Three players are too few for four teams, so that row is missing and not just set to No. The
// custom panel shows the layout in use with its input and then one free slot to add the next.
TEST_F(LeSettingsTest, TeamPanelsListTheModesThatFitAndTheLayoutInputs) {
    CLevelEditor& editor = Open(3, 1 | 8);
    std::snprintf(editor.levelHeader.teamLayouts[0], kTeamLayoutSize, "%s", "2v1");
    // The layout was written directly into the header. The refresh copies it to layoutBuffers,
    // which the input row reads.
    editor.RefreshLevelSettings();
    CLeGui& gui = *editor.panel;
    gui.ToggleSettings();
    gui.BuildTeamSettings();
    EXPECT_EQ(Texts(gui, kSlotTeamPanel), (Lines{"Max Players: 3", "Allow Free for All: Yes", "Allow 2 Teams: No",
                                                 "Allow 3 Teams: Yes"}));
    EXPECT_EQ(Texts(gui, kSlotCustomTeamPanel),
              (Lines{"Allow Custom 1: Yes", "     Setting: ", "Allow Custom 2: No"}));
    const CMenuItem* input = gui.Panel(kSlotCustomTeamPanel)->items->Get<CMenuItem>(1);
    // Compares addresses, not text: the row must edit the editor's own buffer, because
    // CommitTeamLayout reads what was typed from there.
    EXPECT_EQ(input->desc.inputBuffer, editor.layoutBuffers[0]);
    EXPECT_STREQ(input->desc.inputBuffer, "2v1");
    EXPECT_EQ(input->desc.event.parameter, 32u);
    gui.BuildPlayerCountList();
    // Seven rows for 2 to 8 players.
    EXPECT_EQ(Texts(gui, kSlotValueList).size(), 7u);
    EXPECT_EQ(ItemOf(gui, kSlotValueList, "3 Players")->desc.selected, 1u);
    editor.SetPlayerCount(4);
    EXPECT_EQ(Texts(gui, kSlotTeamPanel)[0], "Max Players: 4") << "the setters rebuild the team panels";
}

// Height is negative and falls as the camera moves away. The smaller grid sizes are switched off
// first: the finest is still enabled at -700 and off at -1000. The next one is still enabled at
// exactly -1400 and off at -1401, which fixes that limit as inclusive.
TEST_F(LeSettingsTest, GridSizesAreEnabledByTheCameraHeight) {
    CLevelEditor& editor = Open();
    CLeGui& gui = *editor.panel;
    gui.ToggleGridPanel();
    EXPECT_EQ(Texts(gui, kSlotGridMenu), (Lines{"Hide Grid", "Disable Snapping", "Grid Size: Medium"}));
    gui.ToggleGridSizeList();
    EXPECT_NE(gui.Panel(kSlotGridMenu), nullptr) << "the size list stands beside the grid panel";
    struct Case {
        float height;
        std::vector<uint32_t> disabled;
    };
    const Case cases[] = {
        {-600.0f, {0, 0, 0, 0, 0}},
        {-700.0f, {0, 0, 0, 0, 0}},
        {-1000.0f, {1, 0, 0, 0, 0}},
        {-1400.0f, {1, 0, 0, 0, 0}},
        {-1401.0f, {1, 1, 0, 0, 0}},
        {-2500.0f, {1, 1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Moving the camera this way does not touch the menu. UpdateGridLabels brings the open
        // size list up to date.
        editor.cameraHeight = c.height;
        gui.UpdateGridLabels();
        std::vector<uint32_t> disabled;
        for (int32_t i = 0; i < 5; ++i)
            disabled.push_back(gui.Panel(kSlotGridSizeList)->items->Get<CMenuItem>(i)->desc.disabled);
        EXPECT_EQ(disabled, c.disabled) << c.height;
    }
    EXPECT_EQ(ItemOf(gui, kSlotGridSizeList, "Medium")->desc.selected, 1u);
    EXPECT_EQ(ItemOf(gui, kSlotGridSizeList, "Tiny")->desc.hotKey, 2u) << "keys 1 to 5";
    gui.ToggleGridSizeList();
    EXPECT_EQ(gui.Panel(kSlotGridSizeList), nullptr);
}

// Covers a list that fits its page and one that scrolls. The wanted scroll is the current row
// minus 6, half of the twelve visible rows, held between 0 and the last full page.
TEST_F(LeSettingsTest, TheChoicePageCentresTheCurrentValue) {
    CLevelEditor& editor = Open();
    CLeGui& gui = *editor.panel;
    struct Case {
        int32_t current;
        int32_t scroll;
    };
    // Nine teams in at most twelve rows: no scrolling.
    gui.BuildChoicePage(154, 5, 8);
    const CMenuPanel* list = gui.pages[kLePageChoice]->panels->Get<CMenuPanel>(0);
    EXPECT_STREQ(list->desc.header, "Team");
    EXPECT_EQ(list->items->GetCount(), 9);
    EXPECT_EQ(list->scrollIndex, 0);
    EXPECT_EQ(list->items->Get<CMenuItem>(8)->desc.selected, 1u);
    EXPECT_EQ(list->items->Get<CMenuItem>(8)->desc.event.words[0], 5u) << "param2 is the opener's param1";
    EXPECT_EQ(gui.openPage, kLePageChoice);
    // Twenty presets of one type: the list scrolls.
    for (int32_t i = 0; i < 20; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Row %02d", int(i));
        CPreset* preset = new CPreset(1000 + i, kElementEnemy, name, 0);
        editor.AddPreset(preset, 0);
    }
    // The preset row that opens the page names what it offers.
    gui.presetRowCategory = 4;
    gui.presetRowType = kElementEnemy;
    gui.BuildChoicePage(131, kElementEnemy, 1000);
    const int32_t total = gui.pages[kLePageChoice]->panels->Get<CMenuPanel>(0)->items->GetCount();
    ASSERT_GE(total, 20);
    const int32_t first = total - 20;  // the level's own presets of the type come first
    // With exactly 20 rows, preset 1000 is row 0 and stays at scroll 0, preset 1010 is row 10 and
    // gives 4, and preset 1019 is row 19, where 13 is cut to 20 - 12 = 8. Other presets ahead of
    // these move the rows down by first.
    const Case cases[] = {{1000, first > 6 ? first - 6 : 0}, {1010, first + 10 - 6}, {1019, total - 12}};
    for (const Case& c : cases) {
        gui.BuildChoicePage(131, kElementEnemy, c.current);
        // The page is built again for each case, so the list is fetched again and no pointer from
        // the last build is used.
        const CMenuPanel* rows = gui.pages[kLePageChoice]->panels->Get<CMenuPanel>(0);
        EXPECT_EQ(rows->desc.visibleRows, 12u);
        EXPECT_EQ(rows->scrollIndex, c.scroll) << c.current;
        // Ends as the index of the last selected row, or -1 if none is selected, which cannot
        // equal an expected row.
        int32_t marked = -1;
        for (int32_t i = 0; i < total; ++i)
            marked = rows->items->Get<CMenuItem>(i)->desc.selected ? i : marked;
        EXPECT_EQ(marked, first + c.current - 1000) << "the current value is marked";
    }
}

// Each filter case opens the menu and closes it again with the same arguments, so the next one
// starts from a closed menu.
TEST_F(LeSettingsTest, TheCategorySelectorAndTheSpawnerFilter) {
    CLevelEditor& editor = Open();
    CLeGui& gui = *editor.panel;
    gui.ToggleCategorySelector();
    EXPECT_EQ(Texts(gui, kSlotCategoryMenu), (Lines{"All", "Enemies", "Walls", "Other"}));
    const CMenuItem* walls = ItemOf(gui, kSlotCategoryMenu, "Walls");
    EXPECT_EQ(walls->desc.event.parameter, 1u);
    EXPECT_EQ(walls->desc.event.words[0], 0u);
    gui.ToggleCategorySelector();
    EXPECT_EQ(gui.Panel(kSlotCategoryMenu), nullptr);

    struct Case {
        int32_t mode;
        uint32_t linked;
        int32_t spawners;
        std::vector<uint32_t> disabled, keys;
        const char* second;
    };
    // The first row needs linked to be set and the second at least one selected spawner. One row
    // alone gets the hot key: the usable one of the first two in mode 0, and the third in mode 2
    // even though all three are enabled. The second label is singular for exactly one spawner, and
    // zero takes the plural.
    const Case cases[] = {
        {0, 1, 0, {0, 1, 1}, {33, 0, 0}, "Enemies Using Selected Spawners"},
        {0, 0, 1, {1, 0, 1}, {0, 33, 0}, "Enemies Using Selected Spawner"},
        {2, 1, 2, {0, 0, 0}, {0, 0, 33}, "Enemies Using Selected Spawners"},
    };
    for (const Case& c : cases) {
        gui.ToggleSpawnerFilter(c.mode, c.linked, c.spawners);
        std::vector<uint32_t> disabled, keys;
        for (int32_t i = 0; i < 3; ++i) {
            disabled.push_back(gui.Panel(kSlotEnemyFilterMenu)->items->Get<CMenuItem>(i)->desc.disabled);
            keys.push_back(gui.Panel(kSlotEnemyFilterMenu)->items->Get<CMenuItem>(i)->desc.hotKey);
        }
        EXPECT_EQ(disabled, c.disabled) << c.mode;
        EXPECT_EQ(keys, c.keys) << c.mode;
        EXPECT_EQ(Texts(gui, kSlotEnemyFilterMenu)[1], c.second);
        gui.ToggleSpawnerFilter(c.mode, c.linked, c.spawners);
        EXPECT_EQ(gui.Panel(kSlotEnemyFilterMenu), nullptr);
    }
}

}  // namespace

namespace {

// The level that Open writes has no player spawn although the player is to spawn at the start,
// which is the critical entry and comes first. The item texts are read after the results have been
// freed, so they must not depend on them.
TEST_F(LeSettingsTest, CheckLevelListsTheFullCheckOnPageTwelve) {
    CLevelEditor& editor = Open();
    CLeGui& gui = *editor.panel;
    gui.ShowCheckResults();
    const CMenuPanel* report = gui.pages[kLePageCheckResults]->panels->Get<CMenuPanel>(0);
    ASSERT_EQ(report->items->GetCount(), 3);
    EXPECT_STREQ(report->items->Get<CMenuItem>(0)->desc.text,
                 "No Player Spawn set (Singleplayer; Spawn Player at Start) (CRITICAL)");
    EXPECT_STREQ(report->items->Get<CMenuItem>(2)->desc.text, "No level end found.");
    EXPECT_EQ(editor.checkResults.GetCount(), 0) << "the results are freed once listed";
    EXPECT_EQ(gui.openDialog, kLePageCheckResults);
    EXPECT_EQ(report->desc.visibleRows, 3u);
    // Again: the list is made anew, never added to.
    gui.ShowCheckResults();
    EXPECT_EQ(report->items->GetCount(), 3);
}

// With nothing selected the setting and force rows are missing and the reset covers everything.
// The force value has three states: 1 is shown as Yes, while -1 stands for a selection with mixed
// states and leaves the label without a value.
TEST_F(LeSettingsTest, TheOutputPanelNamesWhatIsSelected) {
    CLevelEditor& editor = Open();
    CLeGui& gui = *editor.panel;
    struct Case {
        int32_t selected, force, setting;
        Lines texts;
        const char* header;
    };
    const Case cases[] = {
        {0, 0, 0, {"Back", "Reset All", "Start Testmode"}, "Testmode - Select elements that have an output."},
        {1, 1, 3, {"Back", "Reset Selection", "Setting: ", "Force Output at Start: Yes", "Start Testmode"},
         "Testmode - Configure behaviour of the selected element."},
        {2, -1, 1, {"Back", "Reset Selection", "Setting: " + GetOutputSettingName(1), "Force Output at Start:",
                    "Start Testmode"},
         "Testmode - Configure behaviour of the selected elements."},
    };
    for (const Case& c : cases) {
        gui.BuildOutputConfigMenu(c.selected, 1, c.force, 1, c.setting, 0, 1);
        EXPECT_EQ(Texts(gui, kSlotTestmodePanel), c.texts) << c.selected;
        EXPECT_STREQ(gui.Panel(kSlotTestmodePanel)->desc.header, c.header);
        EXPECT_EQ(ItemOf(gui, kSlotTestmodePanel, c.selected ? "Reset Selection" : "Reset All")->desc.disabled, 1u);
    }
    // The panel of the last case is still open. Its state is mixed, so a press cannot simply
    // invert it and the row asks for 1.
    EXPECT_EQ(ItemOf(gui, kSlotTestmodePanel, "Force Output at Start:")->desc.event.parameter, 1u)
        << "mixed states are all forced";
}

// The enable row holds one flag per editor button and is the inverse of the items' disabled field:
// a flag of 0 gives disabled 1. It reaches the fixed toolbar items as well as the selection
// actions.
TEST_F(LeSettingsTest, SelectionActionsFollowTheEnableRow) {
    CLevelEditor& editor = Open();
    CLeGui& gui = *editor.panel;
    gui.BuildSelectionActions(0);
    EXPECT_EQ(Texts(gui, kSlotTopPanel + 3), (Lines{"Transform", "Delete", "Duplicate"}));
    uint32_t row[kEditorButtonCount] = {};
    for (uint32_t& flag : row)
        flag = 1;
    row[kButtonDelete] = 0;
    row[kButtonUndo] = 0;
    gui.ApplyButtonStates(row);
    EXPECT_EQ(ItemOf(gui, kSlotTopPanel + 3, "Delete")->desc.disabled, 1u);
    EXPECT_EQ(ItemOf(gui, kSlotTopPanel + 3, "Transform")->desc.disabled, 0u);
    EXPECT_EQ(gui.Item(kSlotUndo)->desc.disabled, 1u);
    EXPECT_EQ(gui.Item(kSlotLevel)->desc.disabled, 0u);
    gui.BuildSelectionActions(1);
    EXPECT_EQ(Texts(gui, kSlotTopPanel + 3), (Lines{"Transform", "Snap to Grid"}));
    // Transform is switched off while its neighbour stays on: Snap to Grid has no flag of its own
    // and must not take over that of another button.
    row[kButtonTransform] = 0;
    gui.ApplyButtonStates(row);
    EXPECT_EQ(ItemOf(gui, kSlotTopPanel + 3, "Snap to Grid")->desc.disabled, 0u) << "not in the row";
}

// Recording the page as the open dialog is not enough. The sum of its depths has to be positive as
// well.
TEST_F(LeSettingsTest, MessageDialogsOpenAsTheDialog) {
    CLevelEditor& editor = Open();
    CLeGui& gui = *editor.panel;
    for (int32_t page : {16, 18, 19, 31}) {
        gui.ShowMessageDialog(page);
        EXPECT_EQ(gui.openDialog, page);
        EXPECT_GT(gui.pages[page]->targetDepth + gui.pages[page]->openDepth, 0) << page;
    }
}

}  // namespace

namespace {

// Fills the real placement list with rows of its own, so every scroll position can be worked out.
// Header 0 is row 0 with entries in rows 1..10, header 3 is row 11 with 12..14, and header 5 is
// row 15 with 16..27.
TEST_F(LeSettingsTest, ThePlacementListScrollsToTheChosenEntryOrTheWholeCategoryNeverToAHeader) {
    CLevelEditor& editor = Open();
    CLeGui& gui = *editor.panel;
    CMenuPanel* list = gui.Panel(kSlotTopPanel + 2);
    ASSERT_NE(list, nullptr);
    list->DeleteItems();
    // Category 0 with 10 entries, category 3 with 3, category 5 with 12; 8 rows shown.
    const std::vector<std::pair<int32_t, int32_t>> groups = {{0, 10}, {3, 3}, {5, 12}};
    for (const auto& [category, entries] : groups) {
        // A header row as the placement list makes it (its category).
        AddEditorItem(list, {"category", kItemButton, kElemPlacementGroup, category, 0, 0, 0, 0, 0, 0});
        for (int32_t e = 0; e < entries; ++e)
            AddEditorItem(list, {"entry", kItemButton, kElemPlacementRow, 100 * category + e, category, 0, 0, 0, 0, 0});
        gui.placementCollapsed[category] = 0;
    }
    // The number of visible rows is set before Update, so that the scroll range is worked out for
    // 28 rows with 8 shown.
    list->desc.visibleRows = 8;
    list->Update();
    struct Case {
        int32_t list, entry, category;
        int32_t scroll;
    };
    // Each case starts from the scroll the one before it left, so their order matters. Row 10
    // needs 10 - 7 = 3 to be the last visible row. Row 2 then lies above the view and becomes its
    // first row. Row 14 as the last row gives 7. Category 5 takes 13 rows with its header, more
    // than 8, so the list starts at row 15.
    const Case cases[] = {
        {0, 9, -1, 3},    // row 10 brought to the lower edge
        {0, 1, -1, 2},    // row 2 brought to the upper edge
        {3, 302, 3, 7},   // the whole category 3 (rows 11..14) fits: its last row at the lower edge
        {5, 500, 5, 15},  // category 5 does not fit: its header first
        {0, 0, 0, 0},     // category 0 does not fit either
    };
    for (const Case& c : cases) {
        gui.ScrollPlacementList(c.list, c.entry, c.category);
        EXPECT_EQ(list->scrollIndex, c.scroll) << c.entry;
        EXPECT_EQ(gui.placementEntry, c.entry);
    }
    // 20 is the last full page, 28 - 8. Entry 301 is row 13 and lies above it, so the list moves
    // up to 13. Without the remembered row it would come from scroll 0 and stop at 13 - 7 = 6. The
    // -1 afterwards shows that the remembered row is used once.
    gui.pendingPlacementScroll = 20;
    gui.ScrollPlacementList(3, 301, -1);
    EXPECT_EQ(list->scrollIndex, 13) << "a remembered row first, then the entry brought in";
    EXPECT_EQ(gui.pendingPlacementScroll, -1);

    // A category header is never the chosen entry, though its group number
    // may be the id of a preset of list 0: the list stays where it is.
    list->DeleteItems();
    AddEditorItem(list, {"category", kItemButton, kElemPlacementGroup, 0, 0, 0, 0, 0, 0, 0});
    for (int32_t id = 11; id <= 20; ++id)
        AddEditorItem(list, {"entry", kItemButton, kElemPlacementRow, id, 0, 0, 0, 0, 0, 0});
    AddEditorItem(list, {"category", kItemButton, kElemPlacementGroup, 5, 0, 0, 0, 0, 0, 0});  // row 11
    list->desc.visibleRows = 4;
    list->Update();
    // The list was left at 13 by the part above. It has to start at 0 for an unchanged position to
    // mean anything.
    list->ResetScroll();
    // The header in row 11 carries the number 5. If it were taken for the entry, the list would
    // move to 11 - 3 = 8.
    gui.ScrollPlacementList(0, 5, -1);
    EXPECT_EQ(list->scrollIndex, 0) << "no row places preset 5";
    // Preset 20 is in row 10, and with four rows shown 10 - 3 = 7 brings it to the lower edge.
    gui.ScrollPlacementList(0, 20, -1);
    EXPECT_EQ(list->scrollIndex, 7) << "its row does";
}

}  // namespace

namespace {

// Builds a command as the editor receives it. Words that are not given are 0, which is itself a
// valid choice for several commands.
EditorCommand Command(uint32_t code, uint32_t word1 = 0, uint32_t word2 = 0) {
    EditorCommand command;
    command.code = code;
    command.word1 = word1;
    command.word2 = word2;
    return command;
}

// Sends the changes as commands, so the dispatch is tested along with the rules of the setters.
// The steps build on each other, and each lists the full expected state to show which other fields
// a change takes with it.
TEST_F(LeSettingsTest, TheSettingsRuleTableThroughTheEditorsCommands) {
    CLevelEditor& editor = Open();
    LevelHeader& h = editor.levelHeader;
    struct Step {
        const char* what;
        EditorCommand command;
        int32_t gameMode, winCondition, uploadScore, minimumScore, maxPlayers;
    };
    // A minimum of 0 lets the first step show that choosing Score Reached supplies 1000.
    h.minimumScore = 0;
    // Toggling Requires Playthrough sets the minimum score to 0 but keeps the win condition, and
    // choosing Score Reached again restores 1000 although it is already set. Time drops Score
    // Reached back to Always and leaves the 1000. Cinematic forces upload setting 2, and leaving
    // it returns to 1. Values outside a list change nothing.
    const Step steps[] = {
        {"Score Reached with minimum 0", Command(kCmdSetWinCondition, 2), 0, 2, 1, 1000, 1},
        {"Requires Playthrough", Command(kCmdToggleRequiresPlaythrough), 0, 2, 1, 0, 1},
        {"Score Reached again", Command(kCmdSetWinCondition, 2), 0, 2, 1, 1000, 1},
        {"Time drops Score Reached", Command(kCmdSetGameMode, 1), 1, 0, 1, 1000, 1},
        {"Score Reached is no choice in Time", Command(kCmdSetWinCondition, 2), 1, 0, 1, 1000, 1},
        {"Cinematic", Command(kCmdSetGameMode, 2), 2, 0, 2, 1000, 1},
        {"leaving Cinematic", Command(kCmdSetGameMode, 0), 0, 0, 1, 1000, 1},
        {"no game mode 3", Command(kCmdSetGameMode, 3), 0, 0, 1, 1000, 1},
        {"no upload setting 7", Command(kCmdSetUploadScore, 7), 0, 0, 1, 1000, 1},
        {"to multiplayer", Command(kCmdSetLevelType, 1), 0, 0, 1, 1000, 8},
        {"4 players", Command(kCmdSetPlayerCount, 4), 0, 0, 1, 1000, 4},
        {"back to single player", Command(kCmdSetLevelType, 0), 0, 0, 1, 1000, 1},
    };
    for (const Step& s : steps) {
        editor.saved = 1;
        editor.HandleEditorCommand(s.command);
        EXPECT_EQ(h.gameMode, s.gameMode) << s.what;
        EXPECT_EQ(h.winCondition, s.winCondition) << s.what;
        EXPECT_EQ(h.uploadScore, s.uploadScore) << s.what;
        EXPECT_EQ(h.minimumScore, s.minimumScore) << s.what;
        EXPECT_EQ(h.maxPlayers, s.maxPlayers) << s.what;
    }
    // Death handling offers 0, 1, 5 and 4 alone; in multiplayer only 1 and 4.
    editor.HandleEditorCommand(Command(kCmdSetDeathHandling, 2));
    EXPECT_EQ(h.deathHandling, 1) << "2 is no death handling the list offers (1 is left from multiplayer)";
    // 5 is accepted in single player. The switch to multiplayer that follows replaces it with 1,
    // and this 1 is what the refused 0 leaves in place.
    editor.HandleEditorCommand(Command(kCmdSetDeathHandling, 5));
    EXPECT_EQ(h.deathHandling, 5);
    editor.HandleEditorCommand(Command(kCmdSetLevelType, 1));
    editor.HandleEditorCommand(Command(kCmdSetDeathHandling, 0));
    EXPECT_EQ(h.deathHandling, 1) << "multiplayer: no checkpoints to load";
    editor.HandleEditorCommand(Command(kCmdSetBackground, 2));
    EXPECT_EQ(h.background, 0) << "two backgrounds";
    // With kTeamLayoutInput as its first word the command commits a layout input instead of
    // toggling a mode, and the second word is the slot. The switch to multiplayer has cleared the
    // layouts, so slot 0 is not in use yet.
    editor.HandleEditorCommand(Command(kCmdToggleTeamMode, kTeamLayoutInput, 0));
    EXPECT_STREQ(h.teamLayouts[0], "") << "no layout in use: no input to take";
    // Puts slot 0 into use with its default layout. The typed text is written after this step, and
    // the same command that was ignored before now stores it.
    editor.HandleEditorCommand(Command(kCmdToggleTeamLayout, 0));
    std::snprintf(editor.layoutBuffers[0], sizeof editor.layoutBuffers[0], "%s", "3v3");
    editor.HandleEditorCommand(Command(kCmdToggleTeamMode, kTeamLayoutInput, 0));
    EXPECT_STREQ(h.teamLayouts[0], "3v3");
}

}  // namespace

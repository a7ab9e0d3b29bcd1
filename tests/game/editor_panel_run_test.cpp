// The editor's panel in the real program, headless, on a level made from
// nothing by KELTO_EDIT_LEVEL: a recorded session of pointer clicks opens the
// preset window, clicks in it and beside it, clicks on the column and presses
// "File" twice; the menu trace tells what the panel did.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "editor/editor_command.h"
#include "editor/le_gui.h"
#include "editor/le_page_ids.h"
#include "editor/level_editor.h"
#include "elements/labels.h"
#include "engine/core/folders.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "platform/os/files.h"
#include "tests/game/editor_session_fixture.h"
#include "tests/game/level_fixture.h"
#include "tests/game/level_fixture_editor.h"
#include "tests/support/editor_panel_session.h"
#include "tests/support/lines_in_order.h"
#include "tests/support/sim_process.h"

namespace editor_panel_run {

class EditorPanelRunTest : public LevelTest, protected EditorSessionFixture {
protected:
    int Run(int32_t frames, const std::string* session, const std::string& level = "Mine/Panel") {
        return RunEditor(level, frames, session);
    }
};

TEST_F(EditorPanelRunTest, ClicksOpenThePresetWindowKeepItForClicksInsideAndCloseItForClicksOutside) {
    // Where the program's panel puts its items: a panel of this process on the
    // same 16:9 screen.
    CLevelEditor& editor = MakeEditor();
    ASSERT_NE(editor.panel, nullptr);
    const EditorPanelSpots spots = FindEditorPanelSpots(*editor.panel);
    ASSERT_NE(spots.column.x, 9999) << "the column has a place without a row";
    const std::string session = EditorPanelSession(spots);

    // The first run makes the level; help texts off, so no welcome holds the clicks.
    ASSERT_EQ(Run(300, nullptr), 0) << Everything();
    ASSERT_TRUE(SwitchHelpTextsOff(FindUserFolder(home), Data()));
    ASSERT_EQ(Run(kEditorPanelSessionEnd + 40, &session), 0) << Everything();

    const std::vector<std::string> events = TraceEvents(Trace());
    std::string missing;
    EXPECT_TRUE(InOrder(events, {"state Editor", "command 98 4294967295 4294967295 0 0"}, &missing))
        << missing << "\n"
        << Everything();
    // Every change of the panel's page, dialog and hint line, and nothing
    // more: the click inside, the one on the column and "File" change none.
    std::vector<std::string> panelLines;
    for (const std::string& line : events)
        if (line.rfind("editor ", 0) == 0)
            panelLines.push_back(line);
    const std::vector<std::string> expected = {
        "editor 0 0 0",  // the column alone
        "editor 0 0 2",  // the tools start in normal editing
        "editor 3 0 2",  // "Presets": the window fades in
        "editor 3 0 8",  // and is on top with its hint line
        "editor 3 0 2",  // the click outside: the hint line is back at once
        "editor 0 0 2",  // and the window is forgotten once it faded out
        "editor 1 0 10", // "File" opens the file menu
        "editor 0 0 2",  // and closes it again
    };
    EXPECT_EQ(panelLines, expected) << Trace();
    // Clicks on the column and on "File" queue no command of their own.
    int32_t commands = 0;
    for (const std::string& line : events)
        commands += line.rfind("command ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(commands, 1) << Trace();
}

// The preset window in the real program: "New" makes a preset, "OK" puts it
// into the level and opens it in the preset editor, "Back" closes the pages,
// "Presets" opens the window again, the new row is chosen and ">>" copies it
// to the library; the window is closed, two enemies of the preset are placed
// from the placement list and Ctrl+S saves. The level's file and
// "PresetLibrary.bin" hold the preset, and the saved level played in
// kelto_sim runs both enemies under it. A second new level imports it from
// the library with "<<", places one and saves; played, it runs under it too.
TEST_F(EditorPanelRunTest, ANewPresetIsPlacedSavedSharedThroughTheLibraryAndPlayed) {
    // The program makes the level; this process's editor opens the same file.
    ASSERT_EQ(Run(300, nullptr), 0) << Everything();
    ASSERT_TRUE(SwitchHelpTextsOff(FindUserFolder(home), Data()));
    std::vector<uint8_t> made;
    ASSERT_TRUE(OsReadFile(FindUserFolder(home) + "/Modding/Mine/Panel/Panel.lvl", made));
    // Switching the help texts off left the engine without folders.
    SetEngineFolders(temp.path(), temp.path());
    CLevelEditor& editor = OpenLevelBytesInEditor("Panel", made);
    ASSERT_NE(editor.panel, nullptr);
    CLeGui& gui = *editor.panel;
    const EditorPanelSpots spots = FindEditorPanelSpots(gui);
    auto at = [](const CMenuItem& item) { return SpotAt(item.position.x, item.position.y); };
    const EditorPanelSpot newButton = at(*gui.Item(kSlotPresetNew));
    const EditorPanelSpot ok = at(*gui.pages[kLePageNewPreset]->panels->Get<CMenuPanel>(1)->items->Get<CMenuItem>(1));
    const EditorPanelSpot back =
        at(*gui.pages[kLePagePresetEditor]->panels->Get<CMenuPanel>(1)->items->Get<CMenuItem>(1));
    const EditorPanelSpot toLibrary = at(*gui.Item(kSlotPresetToLibrary));
    const CMenuPanel& closeRow = *gui.Panel(kSlotPresetBottom);
    const EditorPanelSpot close = at(*closeRow.items->Get<CMenuItem>(closeRow.items->GetCount() - 1));
    // Where the new preset's row will be: the same steps in this process.
    EditorCommand make;
    make.code = kCmdNewPreset;
    editor.HandleEditorCommand(make);
    EditorCommand confirm;
    confirm.code = kCmdOpenPresetEditor;
    editor.HandleEditorCommand(confirm);
    editor.RefreshPresetLibrary(1);
    // Where a panel's row of that text is; x 9999 when it has none.
    auto rowOf = [&](int32_t slot, const std::string& text) {
        const CMenuPanel& list = *gui.Panel(slot);
        for (int32_t i = 0; i < list.items->GetCount(); ++i)
            if (list.items->Get<CMenuItem>(i)->desc.text == text)
                return at(*list.items->Get<CMenuItem>(i));
        return EditorPanelSpot{9999, 9999};
    };
    const EditorPanelSpot row = rowOf(kSlotLevelList, "New Preset");
    ASSERT_NE(row.x, 9999) << "the new preset is listed";
    // The placement list: the "Enemies" heading, then the new preset's row under it.
    auto placementRow = [&](const std::string& text) { return rowOf(kSlotTopPanel + 2, text); };
    gui.placementCollapsed[0] = 1;
    editor.RefreshPlacementMenu(1, 7);
    const EditorPanelSpot enemies = placementRow("+ " + GetCategoryName(0));
    gui.placementCollapsed[0] = 0;
    editor.RefreshPlacementMenu(1, 7);
    const EditorPanelSpot placeRow = placementRow("New Preset");
    ASSERT_NE(enemies.x, 9999);
    ASSERT_NE(placeRow.x, 9999);

    // The library's row of the preset, once ">>" copied it there.
    editor.ToggleInList(editor.FindPresetByName("New Preset"), 0, 1);
    editor.AddPresetsToLibrary();
    editor.RefreshPresetLibrary(1);
    const EditorPanelSpot libraryRow = rowOf(kSlotLibraryList, "New Preset");
    ASSERT_NE(libraryRow.x, 9999);
    const EditorPanelSpot toLevel = at(*gui.Item(kSlotPresetToLevel));

    auto click = [](int32_t frame, const EditorPanelSpot& spot) {
        return PointerLine(frame - 2, spot) +
               std::to_string(frame) + " button 0 down\n" + std::to_string(frame + 1) + " button 0 up\n";
    };
    const std::string session = "kelto-input 1\n" + click(302, spots.presets) + click(330, newButton) +
                                click(360, ok) + click(390, back) + click(420, spots.presets) +
                                click(450, row) + click(470, toLibrary) + click(490, close) +
                                click(520, enemies) + click(540, placeRow) + click(560, {100, 200}) +
                                click(580, {300, 200}) +
                                // A right click ends placing, Escape the selection, Ctrl+S saves.
                                "598 pointer 300 200\n600 button 1 down\n601 button 1 up\n606 key 1 down\n607 key 1 up\n" +
                                "610 pointer 0 0\n620 key 29 down\n621 key 31 down\n622 key 31 up\n623 key 29 up\n";
    ASSERT_EQ(Run(820, &session), 0) << Everything();

    const std::vector<std::string> events = TraceEvents(Trace());
    std::string missing;
    EXPECT_TRUE(InOrder(events, {"state Editor", "command 18 0 0 0 0", "command 9 0 0 0 0", "command 10 0 0 0 0",
                                 "command 16 0 0 0 0"},
                        &missing))
        << missing << "\n" << Everything();
    const std::string user = FindUserFolder(home);
    EXPECT_NE(ReadText(user + "/Modding/Mine/Panel/Panel.lvl").find("New Preset"), std::string::npos)
        << "the level was saved with its new preset\n" << Everything();
    EXPECT_NE(ReadText(user + "/Modding/PresetLibrary.bin").find("New Preset"), std::string::npos)
        << "the library holds it";

    // A saved level played: the enemies placed on it that run under the new preset.
    auto playedEnemies = [&](const std::string& level) {
        const std::map<std::string, std::string> track = {{"KELTO_SIM_ENEMY_TRACK", home / "enemies.txt"}};
        EXPECT_EQ(PlayLevelInSim(home.path(), level, "kelto-input 1", "", 120, "editor", track), 0)
            << ReadText(home / "errors.txt");
        std::set<std::string> placed;
        std::istringstream lines(ReadText(home / "enemies.txt"));
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string frame, kind, id;
            words >> frame >> kind >> id;
            if (kind == "enemy" && line.size() >= 10 && line.compare(line.size() - 10, 10, "New Preset") == 0)
                placed.insert(id);
        }
        return placed.size();
    };
    EXPECT_EQ(playedEnemies("Mine/Panel"), 2u) << ReadText(home / "enemies.txt").substr(0, 2000) << "\n"
                                               << Everything();

    // A second level takes the preset from the library with "<<", places it and saves.
    const std::string second = "kelto-input 1\n" + click(302, spots.presets) + click(330, libraryRow) +
                               click(350, toLevel) + click(370, close) + click(400, enemies) + click(420, placeRow) +
                               click(440, {200, 200}) +
                               "458 pointer 200 200\n460 button 1 down\n461 button 1 up\n466 key 1 down\n" +
                               "467 key 1 up\n470 pointer 0 0\n480 key 29 down\n481 key 31 down\n482 key 31 up\n" +
                               "483 key 29 up\n";
    ASSERT_EQ(Run(300, nullptr, "Mine/Second"), 0) << Everything();
    ASSERT_EQ(Run(700, &second, "Mine/Second"), 0) << Everything();
    EXPECT_TRUE(InOrder(TraceEvents(Trace()), {"state Editor", "command 90 0 0 0 0"}, &missing))
        << missing << "\n" << Everything();
    EXPECT_NE(ReadText(user + "/Modding/Mine/Second/Second.lvl").find("New Preset"), std::string::npos)
        << Everything();
    EXPECT_EQ(playedEnemies("Mine/Second"), 1u) << ReadText(home / "enemies.txt").substr(0, 2000) << "\n"
                                                << Everything();
}

}  // namespace editor_panel_run

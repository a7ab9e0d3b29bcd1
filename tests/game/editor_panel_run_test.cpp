// The editor's panel in the real program, headless, on a level made from
// nothing by KELTO_EDIT_LEVEL: a recorded session of pointer clicks opens the
// preset window, clicks in it and beside it, clicks on the column and presses
// "File" twice; the menu trace tells what the panel did.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "editor/editor_command.h"
#include "editor/le_gui.h"
#include "editor/level_editor.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "tests/game/editor_session_fixture.h"
#include "tests/game/level_fixture.h"
#include "tests/support/editor_panel_session.h"
#include "tests/support/lines_in_order.h"

namespace editor_panel_run {

class EditorPanelRunTest : public LevelTest, protected EditorSessionFixture {
protected:
    int Run(int32_t frames, const std::string* session) { return RunEditor("Mine/Panel", frames, session); }
};

TEST_F(EditorPanelRunTest, ClicksOpenThePresetWindowKeepItForClicksInsideAndCloseItForClicksOutside) {
    // Where the program's panel puts its items: a panel of this process on the
    // same 16:9 screen.
    CLevelEditor& editor = MakeEditor();
    ASSERT_NE(editor.panel, nullptr);
    const EditorPanelSpots spots = FindEditorPanelSpots(*editor.panel);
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
// to the library; the window is closed and Ctrl+S saves. The level's file and "PresetLibrary.bin" hold it.
TEST_F(EditorPanelRunTest, ANewPresetIsMadeSavedWithTheLevelAndCopiedToTheLibrary) {
    CLevelEditor& editor = MakeEditor();
    ASSERT_NE(editor.panel, nullptr);
    CLeGui& gui = *editor.panel;
    const EditorPanelSpots spots = FindEditorPanelSpots(gui);
    auto at = [](const CMenuItem& item) { return SpotAt(item.position.x, item.position.y); };
    const EditorPanelSpot newButton = at(*gui.Item(kSlotPresetNew));
    const EditorPanelSpot ok = at(*gui.pages[6]->panels->Get<CMenuPanel>(1)->items->Get<CMenuItem>(1));
    const EditorPanelSpot back = at(*gui.pages[4]->panels->Get<CMenuPanel>(1)->items->Get<CMenuItem>(1));
    const EditorPanelSpot toLibrary = at(*gui.Item(kSlotPresetToLibrary));
    const CMenuPanel& closeRow = *gui.Panel(kSlotPresetBottom);
    const EditorPanelSpot close = at(*closeRow.items->Get<CMenuItem>(closeRow.items->GetCount() - 1));
    // Where the new preset's row will be: the same steps in this process.
    EditorCommand make;
    make.code = 18;
    editor.HandleEditorCommand(make);
    EditorCommand confirm;
    confirm.code = 9;
    editor.HandleEditorCommand(confirm);
    editor.RefreshPresetLibrary(1);
    const CMenuPanel& levelList = *gui.Panel(kSlotLevelList);
    EditorPanelSpot row{9999, 9999};
    for (int32_t i = 0; i < levelList.items->GetCount(); ++i)
        if (std::string(levelList.items->Get<CMenuItem>(i)->desc.text) == "New Preset")
            row = at(*levelList.items->Get<CMenuItem>(i));
    ASSERT_NE(row.x, 9999) << "the new preset is listed";

    auto click = [](int32_t frame, const EditorPanelSpot& spot) {
        return std::to_string(frame - 2) + " pointer " + std::to_string(spot.x) + " " + std::to_string(spot.y) + "\n" +
               std::to_string(frame) + " button 0 down\n" + std::to_string(frame + 1) + " button 0 up\n";
    };
    const std::string session = "kelto-input 1\n" + click(302, spots.presets) + click(330, newButton) +
                                click(360, ok) + click(390, back) + click(420, spots.presets) +
                                click(450, row) + click(470, toLibrary) + click(490, close) +
                                "510 pointer 0 0\n520 key 29 down\n521 key 31 down\n522 key 31 up\n523 key 29 up\n";
    ASSERT_EQ(Run(300, nullptr), 0) << Everything();
    ASSERT_TRUE(SwitchHelpTextsOff(FindUserFolder(home), Data()));
    ASSERT_EQ(Run(600, &session), 0) << Everything();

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
}

}  // namespace editor_panel_run

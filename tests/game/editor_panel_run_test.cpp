// The editor's panel in the real program, headless, on a level made from
// nothing by KELTO_EDIT_LEVEL: a recorded session of pointer clicks opens the
// preset window, clicks in it and beside it, clicks on the column and presses
// "File" twice; the menu trace tells what the panel did.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "editor/le_gui.h"
#include "editor/level_editor.h"
#include "engine/gui/menu_item.h"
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

}  // namespace editor_panel_run

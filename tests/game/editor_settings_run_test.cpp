// The level editor's settings menus in the real program, headless, on a new
// level of the modding folder named by KELTO_EDIT_LEVEL, worked through a
// recorded session with the mouse: every press queues its command, the typed
// team layouts are refused or taken, and "Check Level" lists its report in
// the menu trace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/editor_session_fixture.h"
#include "tests/support/editor_settings_session.h"
#include "tests/support/lines_in_order.h"

namespace editor_settings_run {

class EditorSettingsRunTest : public ::testing::Test, protected EditorSessionFixture {
protected:
    int Run(int32_t frames, bool session) {
        return RunEditor("Mine/Teams", frames, session ? &kEditorSettingsSession : nullptr);
    }
};

TEST_F(EditorSettingsRunTest, ASessionSetsTeamsAndTheCheckListsWhatTheStartsLack) {
    // The first run makes the level from nothing; the help texts go off, as
    // the editor's welcome would hold the session's clicks.
    ASSERT_EQ(Run(300, false), 0) << Everything();
    ASSERT_TRUE(SwitchHelpTextsOff(FindUserFolder(home), Data()));
    ASSERT_EQ(Run(kSettingsSessionEnd + 40, true), 0) << Everything();
    const std::vector<std::string> events = TraceEvents(Trace());
    std::string missing;
    EXPECT_TRUE(InOrder(events,
                        {
                            "state Editor",
                            "command 97 0 0 0 0",   // "Level"
                            "command 53 1 0 0 0",   // "Multiplayer"
                            "command 52 4 0 0 0",   // "4 Players"
                            "command 54 4 0 0 0",   // "Allow 2 Teams"
                            "command 55 0 0 0 0",   // "Allow Custom 1"
                            "command 54 32 0 0 0",  // "5v4"
                            "command 54 32 0 0 0",  // "2v2"
                            "command 65 1 0 0 0",   // "Black"
                            "command 61 4 0 0 0",   // "None"
                            "command 73 0 0 0 0",   // "Hide Grid"
                            "command 74 3 0 0 0",   // "Big"
                            "command 93 1 0 0 0",   // "Walls"
                            "command 97 0 0 0 0",
                            "command 51 0 0 0 0",   // "Check Level"
                        },
                        &missing))
        << missing << "\n" << Everything();
    std::vector<std::string> report;
    for (const std::string& line : kSettingsSessionReport)
        report.push_back("list editor " + line);
    EXPECT_TRUE(InOrder(events, report, &missing)) << missing << "\n" << Everything();
    EXPECT_EQ(Trace().find("(CRITICAL)"), std::string::npos) << "the level's one start serves every team";
    EXPECT_EQ(Trace().find("list editor The level looks fine."), std::string::npos);
}

}  // namespace editor_settings_run

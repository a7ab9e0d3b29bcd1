// The level editor's settings menus in the real program, headless, on a new
// level of the modding folder named by KELTO_EDIT_LEVEL, worked through a
// recorded session with the mouse: every press queues its command, the typed
// team layouts are refused or taken, and "Check Level" lists its report in
// the menu trace.
#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <string>
#include <vector>

#include "tests/support/editor_settings_session.h"
#include "tests/support/file_bytes.h"
#include "tests/support/lines_in_order.h"
#include "tests/support/menu_run.h"
#include "tests/support/piped_process.h"

namespace editor_settings_run {

constexpr double kRunSeconds = 180.0;  // a run that takes longer is killed and fails

class EditorSettingsRunTest : public ::testing::Test {
protected:
    std::string Data() const { return home / "data/Halvorigen/Kelto Pardovel"; }
    std::string Trace() const { return ReadText(home / "trace.txt"); }
    std::string Everything() const {
        return "log:\n" + ReadText(FindUserFolder(home) + "/log.txt") + "\nerrors:\n" + ReadText(home / "errors.txt") +
               "\ntrace:\n" + Trace();
    }
    // A run to its end: its exit code, -1 when it was killed for taking too long.
    int Run(int32_t frames, bool session) {
        std::map<std::string, std::string> variables = {
            {"KELTO_HEADLESS", "1"},
            {"KELTO_EDIT_LEVEL", "Mine/Teams"},
            {"KELTO_QUIT_AFTER_FRAMES", std::to_string(frames)},
            {"KELTO_MENU_TRACE", home / "trace.txt"},
            {"KELTO_STORE_PROFILE", "editor"},
            {"KELTO_LOBBY_START", "0"},
            {"XDG_DOCUMENTS_DIR", home / "Documents"},
            {"XDG_DATA_HOME", home / "data"},
        };
        if (session) {
            const std::string walk = home / "session.txt";
            if (!OsWriteFile(walk, kEditorSettingsSession.data(), kEditorSettingsSession.size()))
                return -1;
            variables["KELTO_INPUT_SCRIPT"] = walk;
        }
        PipedProcess process({KELTO_SIM_BINARY}, variables, home / "errors.txt");
        if (!process.Started())
            return -1;
        const int code = process.Wait(kRunSeconds);
        if (code == PipedProcess::kStillRunning) {
            process.Signal(SIGKILL);
            process.Wait(10);
            return -1;
        }
        return code;
    }

    TempDir home;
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

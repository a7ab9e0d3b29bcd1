// The level editor in the real program, headless, on a level of the modding
// folder named by KELTO_EDIT_LEVEL: made from nothing, played through a
// recorded session, killed in the middle and opened again on the same level
// and on another one, each run in a home of the test's own and bounded in time.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/editor_session.h"
#include "tests/support/file_bytes.h"
#include "tests/support/lines_in_order.h"
#include "tests/support/menu_run.h"
#include "tests/support/piped_process.h"

namespace editor_run {

namespace fs = std::filesystem;

// The Logic group of the placement list opened, its Player Detector row
// chosen and one placed by a click; two Escapes leave create mode and the
// selection.
const std::string kPlaceDetector = R"(kelto-input 1
300 pointer 0 0
310 pointer -764 -64
312 button 0 down
313 button 0 up
320 pointer -764 -110
322 button 0 down
323 button 0 up
330 pointer 300 200
332 button 0 down
336 button 0 up
345 key 1 down
346 key 1 up
360 key 1 down
361 key 1 up
)";

constexpr double kRunSeconds = 180.0;  // a run that takes longer is killed and fails
constexpr int32_t kSessionFrames = kEditorSessionEnd + 40;
constexpr int32_t kUntilKilled = 2000000000;

class EditorRunTest : public ::testing::Test {
protected:
    std::string Data() const { return home / "data/Halvorigen/Kelto Pardovel"; }
    std::string Runtime() const { return Data() + "/EditorRuntime"; }
    std::string Log() const { return ReadText(FindUserFolder(home) + "/log.txt"); }
    std::string Trace() const { return ReadText(home / "trace.txt"); }
    std::string Errors() const { return ReadText(home / "errors.txt"); }
    std::string Everything() const { return "log:\n" + Log() + "\nerrors:\n" + Errors() + "\ntrace:\n" + Trace(); }

    std::unique_ptr<PipedProcess> Start(const std::string& level, int32_t frames, bool session,
                                        const std::map<std::string, std::string>& extra = {},
                                        const std::string& walk = kEditorSession) {
        std::map<std::string, std::string> variables = {
            {"KELTO_HEADLESS", "1"},
            {"KELTO_EDIT_LEVEL", level},
            {"KELTO_QUIT_AFTER_FRAMES", std::to_string(frames)},
            {"KELTO_MENU_TRACE", home / "trace.txt"},
            {"KELTO_STORE_PROFILE", "editor"},
            {"KELTO_LOBBY_START", "0"},
            {"XDG_DOCUMENTS_DIR", home / "Documents"},
            {"XDG_DATA_HOME", home / "data"},
        };
        if (session) {
            const std::string path = home / "session.txt";
            if (!OsWriteFile(path, walk.data(), walk.size()))
                return nullptr;
            variables["KELTO_INPUT_SCRIPT"] = path;
        }
        for (const auto& [name, value] : extra)
            variables[name] = value;
        return std::make_unique<PipedProcess>(std::vector<std::string>{KELTO_SIM_BINARY}, variables,
                                              home / "errors.txt");
    }
    // A run to its end; its exit code, -1 when it was killed for taking too long.
    int Run(const std::string& level, int32_t frames, bool session = true,
            const std::map<std::string, std::string>& extra = {}, const std::string& walk = kEditorSession) {
        auto process = Start(level, frames, session, extra, walk);
        if (!process || !process->Started())
            return -1;
        const int code = process->Wait(kRunSeconds);
        if (code == PipedProcess::kStillRunning) {
            process->Signal(SIGKILL);
            process->Wait(10);
            return -1;
        }
        return code;
    }
    // A run in the middle of the session, killed as a crash ends it once the
    // editor has written its first step; true when it got that far.
    bool RunAndKill(const std::string& level) {
        auto process = Start(level, kUntilKilled, true);
        if (!process || !process->Started())
            return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kRunSeconds);
        bool stepped = false;
        while (!stepped && std::chrono::steady_clock::now() < deadline &&
               process->Wait(0) == PipedProcess::kStillRunning) {
            stepped = fs::exists(Runtime() + "/EditorState0.lvl") && fs::exists(Runtime() + "/EditorSettings.bin");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        process->Signal(SIGKILL);
        return process->Wait(10) == -1 && stepped;
    }
    // The folders of a first run that makes "Mine/Start" from nothing, and
    // "Mine/Cave" made from "Path Cave" as the modding pages make it.
    void Prepare() {
        ASSERT_EQ(Run("Mine/Start", 300, false), 0) << Everything();
        const std::string user = FindUserFolder(home);
        ASSERT_FALSE(user.empty());
        SetEngineFolders(user, Data());
        const bool made = MakeTemplateLevel("Mine", "Cave", "Path Cave");
        SetResourceContainerName("");
        SetEngineFolders("", "");
        ASSERT_TRUE(made);
        cave = ReadText(user + "/Modding/Mine/Cave/Cave.lvl");
        ASSERT_FALSE(cave.empty());
        // The editor's welcome text would hold the session's keys.
        ASSERT_TRUE(SwitchHelpTextsOff(user, Data()));
    }

    TempDir home;
    std::string cave;  // the level file as the template made it
};

TEST_F(EditorRunTest, ARecordedSessionOnATemplateLevelEndsByItselfAndACleanEndLeavesNoSteps) {
    Prepare();
    std::string missing;
    EXPECT_TRUE(InOrder(TraceEvents(Trace()), {"state Editor"}, &missing)) << Everything();
    EXPECT_NE(Log().find("KELTO_EDIT_LEVEL made the sequence Mine"), std::string::npos) << Everything();
    EXPECT_NE(Log().find("KELTO_EDIT_LEVEL made the level Mine/Start from No Template"), std::string::npos);
    EXPECT_FALSE(fs::exists(Runtime()));

    ASSERT_EQ(Run("Mine/Cave", kSessionFrames), 0) << Everything();
    EXPECT_TRUE(InOrder(TraceEvents(Trace()), {"state Editor"}, &missing)) << Everything();
    EXPECT_NE(Log().find("KELTO_EDIT_LEVEL opens Mine/Cave in the editor"), std::string::npos) << Everything();
    EXPECT_EQ(Log().find("could not be edited"), std::string::npos) << Everything();
    EXPECT_FALSE(fs::exists(Runtime())) << "a clean end leaves no steps";
    EXPECT_EQ(ReadText(FindUserFolder(home) + "/Modding/Mine/Cave/Cave.lvl"), cave) << "nothing was saved";
}

TEST_F(EditorRunTest, AKilledEditorsStepsComeBackOnItsLevelAndAreKeptAsideForAnother) {
    Prepare();
    ASSERT_TRUE(RunAndKill("Mine/Cave")) << Everything();
    ASSERT_TRUE(fs::exists(Runtime() + "/EditorState0.lvl"));

    ASSERT_EQ(Run("Mine/Cave", kSessionFrames), 0) << Everything();
    EXPECT_NE(Log().find("Editor restores the steps left of Mine/Cave"), std::string::npos) << Everything();
    EXPECT_FALSE(fs::exists(Runtime())) << "a clean end leaves no steps";
    EXPECT_FALSE(fs::exists(Runtime() + ".bad"));

    ASSERT_TRUE(RunAndKill("Mine/Cave")) << Everything();
    ASSERT_EQ(Run("Mine/Start", kSessionFrames), 0) << Everything();
    const std::string log = Log();
    EXPECT_EQ(log.find("Editor restores"), std::string::npos) << log;
    EXPECT_NE(log.find("EditorRuntime is left by an editor of Mine/Cave; kept as " + Runtime() + ".bad"),
              std::string::npos)
        << log;
    EXPECT_TRUE(fs::exists(Runtime() + ".bad/EditorState0.lvl")) << "kept aside, never deleted";
    EXPECT_FALSE(fs::exists(Runtime())) << "a clean end leaves no steps";
    EXPECT_EQ(ReadText(FindUserFolder(home) + "/Modding/Mine/Cave/Cave.lvl"), cave);
}

// Escape opens the pause menu, "Start Testmode" plays the saved level, and
// the play state's "Edit Level" brings a new editor on the same level.
TEST_F(EditorRunTest, TestmodeFromThePauseMenuPlaysTheLevelAndComesBackToTheEditor) {
    Prepare();
    const std::string walk = R"(kelto-input 1
320 key 1 down
321 key 1 up
340 key 208 down
341 key 208 up
350 key 28 down
351 key 28 up
500 key 1 down
501 key 1 up
520 key 28 down
521 key 28 up
)";
    ASSERT_EQ(Run("Mine/Cave", 640, true, {}, walk), 0) << Everything();
    std::string missing;
    EXPECT_TRUE(InOrder(TraceEvents(Trace()),
                        {"state Editor", "gui 1 ESC Back to game", "gui 1 ESC Editor Testmode", "state Game",
                         "gui 1 [Edit Level]", "state Editor"},
                        &missing))
        << missing << "\n" << Everything();
    EXPECT_NE(Log().find("Editor: Testmode of \"Cave\""), std::string::npos) << Everything();
    EXPECT_FALSE(fs::exists(Runtime())) << "the test and the end leave no steps";
    EXPECT_EQ(ReadText(FindUserFolder(home) + "/Modding/Mine/Cave/Cave.lvl"), cave) << "nothing was saved";
}

TEST_F(EditorRunTest, TheToolsModesFollowThePanelAndThePointerInTheTrace) {
    Prepare();
    ASSERT_EQ(Run("Mine/Cave", kCreateModeSessionEnd + 20, true, {}, kCreateModeSession), 0) << Everything();
    const std::vector<std::string> events = TraceEvents(Trace());
    std::string missing;
    // The checkpoint row names the level's "Checkpoint" preset; its id is the level's own.
    std::string pick;
    for (const std::string& event : events)
        if (event.rfind("command 94 ", 0) == 0)
            pick = event;
    ASSERT_FALSE(pick.empty()) << Everything();
    EXPECT_TRUE(InOrder(events,
                        {"state Editor", "command 95 3 0 0 0", pick, "editor 0 0 1", "editor 0 0 2", "editor 0 0 3",
                         "editor 0 0 2", "command 72 0 0 0 0", "command 72 0 0 0 0",
                         "command 98 4294967295 4294967295 0 0", "editor 3 0 8"},
                        &missing))
        << "missing " << missing << "\n" << Everything();
}

// A Player Detector picked from the placement list and placed by a click:
// Escape leaves create mode, then the selection, and only the third opens
// the pause menu, where the unsaved level offers "Save" and not "Start Testmode".
TEST_F(EditorRunTest, APlacedDetectorTakesThreeEscapesToAPauseMenuOfferingSaveOnly) {
    Prepare();
    std::string walk = kPlaceDetector + R"(375 key 1 down
376 key 1 up
390 key 208 down
391 key 208 up
)";
    ASSERT_EQ(Run("Mine/Cave", 420, true, {}, walk), 0) << Everything();
    const std::vector<std::string> events = TraceEvents(Trace());
    std::string missing;
    EXPECT_TRUE(InOrder(events, {"state Editor", "command 95 5 0 0 0", "command 94 0 2 0 0", "editor 0 0 1",
                                 "editor 0 0 2", "gui 1 ESC Editor Save"},
                        &missing))
        << missing << "\n" << Everything();
    EXPECT_EQ(Trace().find(" gui 1 ESC Editor Testmode"), std::string::npos) << "the unsaved level is not tested";
    EXPECT_EQ(ReadText(FindUserFolder(home) + "/Modding/Mine/Cave/Cave.lvl"), cave) << "nothing was saved";
}

// The same detector saved with Ctrl+S: the check passes on the template's
// field wall and start, so the pause menu's "Start Testmode" plays the saved
// level with the detector, and the played level is the file the editor wrote.
TEST_F(EditorRunTest, ADetectorSavedWithCtrlSIsTestedFromThePauseMenu) {
    Prepare();
    const std::string level = FindUserFolder(home) + "/Modding/Mine/Start/Start.lvl";
    const std::string made = ReadText(level);
    ASSERT_FALSE(made.empty());
    const std::string walk = kPlaceDetector + R"(370 key 29 down
371 key 31 down
372 key 31 up
373 key 29 up
385 key 1 down
386 key 1 up
395 key 208 down
396 key 208 up
405 key 28 down
406 key 28 up
)";
    ASSERT_EQ(Run("Mine/Start", 560, true, {}, walk), 0) << Everything();
    std::string missing;
    EXPECT_TRUE(InOrder(TraceEvents(Trace()),
                        {"state Editor", "command 94 0 2 0 0", "gui 1 ESC Editor Testmode", "state Game"}, &missing))
        << missing << "\n" << Everything();
    EXPECT_NE(Log().find("Editor: Testmode of \"Start\""), std::string::npos) << Everything();
    const std::string saved = ReadText(level);
    EXPECT_NE(saved, made) << "the detector was saved";
    EXPECT_GT(saved.size(), made.size());
}

TEST_F(EditorRunTest, ARefusedValueIsSaidOnStandardErrorAndTheMainMenuStarts) {
    struct Case {
        const char* edit;
        std::map<std::string, std::string> beside;
        const char* said;
    };
    const Case cases[] = {
        {"A", {}, "KELTO_EDIT_LEVEL ignored: not <sequence>/<level>"},
        {"/B", {}, "KELTO_EDIT_LEVEL ignored: an empty sequence or level name"},
        {"Mine/Cave", {{"KELTO_PLAY_LEVEL", "Basics/Lesson 1"}}, "KELTO_EDIT_LEVEL ignored: set beside KELTO_PLAY_LEVEL"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Run(c.edit, 300, false, c.beside), 0) << c.edit << "\n" << Everything();
        EXPECT_NE(Errors().find(c.said), std::string::npos) << c.edit << "\n" << Everything();
        const std::vector<std::string> events = TraceEvents(Trace());
        EXPECT_TRUE(InOrder(events, {"state Main Menu"})) << c.edit << "\n" << Trace();
        EXPECT_FALSE(InOrder(events, {"state Editor"})) << c.edit;
        EXPECT_FALSE(InOrder(events, {"state Game"})) << c.edit;
    }
    EXPECT_FALSE(fs::exists(FindUserFolder(home) + "/Modding/Mine")) << "nothing made for a refused value";
}

}  // namespace editor_run

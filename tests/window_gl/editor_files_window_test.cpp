// The level editor's file menu in a real window: a level saved, "File"
// opened with its five rows, the name dialog of "Backup Last Savepoint"
// with a typed name, and the backup list after the backup was kept. Each
// picture is saved and must differ from the one before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/le_gui.h"
#include "editor/level_editor.h"
#include "engine/input/input.h"
#include "platform/input/scripted/scripted_input_device.h"
#include "tests/support/editor_session.h"
#include "tests/window_gl/editor_window_run.h"
#include "tests/window_gl/game_window.h"

namespace {

// Plays a scripted pointer and keyboard session into a running editor and stops at chosen polls to
// read the frame. The game's input and the script loader share one file-scope device, so the
// device's frame count tells the test how far the session has got. Pictures and panel strings are
// copied out while the editor is alive, and the checks run only after it has ended.
constexpr uint32_t kFilesWidth = 640;
constexpr uint32_t kFilesHeight = 360;
// One budget for the whole test, so a poll that is never reached ends in a failure instead of an
// endless loop.
constexpr int32_t kFilesMaxPasses = 2000;

// "File", "Backup Last Savepoint" (the opened level is its last savepoint),
// "first" typed over the offered name and kept, "File", "Load Backup".
const std::string kFilesWindowSession = "kelto-input 1\n"
                                        "300 pointer -764 471\n302 button 0 down\n303 button 0 up\n"
                                        "320 pointer -451 366\n322 button 0 down\n323 button 0 up\n"
                                        "330 pointer 0 23\n332 button 0 down\n333 button 0 up\n"
                                        "335 text \"\b\b\b\b\b\b\b\bfirst\"\n"
                                        "360 key 28 down\n361 key 28 up\n"
                                        "380 pointer 175 -41\n382 button 0 down\n383 button 0 up\n"
                                        "400 pointer -764 471\n402 button 0 down\n403 button 0 up\n"
                                        "410 pointer -451 313\n412 button 0 down\n413 button 0 up\n"
                                        "440 pointer 0 0\n";

ScriptedInputDevice g_filesInput;
NX_IInput* MakeFilesInput(CEngine&) { return new CInput(g_filesInput); }
const CEngineDevices kFilesDevices = {MakeGameWindowRenderer, MakeGameWindowSound, MakeFilesInput,
                                      MakeGameWindowPhysics};

}  // namespace

TEST(EditorFilesWindow, TheFileMenuTheNameDialogAndTheBackupListAreDrawn) {
    GameWindow window(kFilesWidth, kFilesHeight);
    ASSERT_TRUE(window.Open(kFilesDevices));
    std::string error;
    ASSERT_TRUE(StartEditorInWindow(window, g_filesInput, kFilesWindowSession, error)) << error;
    std::vector<uint32_t> before, menu, dialog, list;
    std::string typed, backup;
    int32_t passes = 0;
    // The pass counter lives outside the lambda and carries over from call to call. The result is
    // true only when the poll was reached with the editor still open.
    const auto runTo = [&](int32_t poll) {
        while (g_LevelEditor && g_filesInput.Frame() < poll && passes++ < kFilesMaxPasses)
            window.Run(1);
        return g_LevelEditor != nullptr && g_filesInput.Frame() >= poll;
    };
    // The script's first event comes at poll 300, so this picture has no click in it.
    bool editing = runTo(299);
    if (editing) {
        before = window.Read();
        // Between the button's release at 303 and the next pointer move at 320.
        editing = runTo(315);
        menu = window.Read();
        // Text is sent at 335 and key 28 released at 361; the next click only starts at 380, so
        // the dialog is read before it.
        editing = editing && runTo(375);
        dialog = window.Read();
        if (editing && g_LevelEditor->panel)
            typed = g_LevelEditor->panel->enteredBackupName;
        editing = editing && runTo(430);
        list = window.Read();
        // Calling back() on an empty list is undefined, hence the check first.
        if (editing && g_LevelEditor->panel)
            backup = g_LevelEditor->panel->backupNames.empty() ? "" : g_LevelEditor->panel->backupNames.back();
    }
    // Ended before the assertions, since a failing ASSERT leaves the test at once and would skip
    // it.
    EndEditorInWindow(window, g_filesInput);

    // Must precede the comparisons: if the first run fails, all four pictures are still empty.
    ASSERT_TRUE(editing) << "the editor stays open through the session";
    ASSERT_EQ(list.size(), size_t(kFilesWidth) * kFilesHeight);
    EXPECT_TRUE(window.Save("editor_file_menu.png", menu));
    EXPECT_TRUE(window.Save("editor_backup_name.png", dialog));
    EXPECT_TRUE(window.Save("editor_backup_list.png", list));
    // 2000 of 640 x 360 = 230400 pixels is just under one percent.
    EXPECT_GT(CountChangedPixels(before, menu, kFilesWidth, 0, 0, kFilesWidth, kFilesHeight), 2000) << "the menu shows";
    EXPECT_GT(CountChangedPixels(menu, dialog, kFilesWidth, 0, 0, kFilesWidth, kFilesHeight), 2000)
        << "the name dialog shows";
    EXPECT_GT(CountChangedPixels(dialog, list, kFilesWidth, 0, 0, kFilesWidth, kFilesHeight), 2000)
        << "the list shows";
    // Eight backspaces go before the word, so equality also shows that nothing of the offered name
    // is left.
    EXPECT_STREQ(typed.c_str(), "first");
    EXPECT_EQ(backup, "first") << "the kept backup is listed";
}

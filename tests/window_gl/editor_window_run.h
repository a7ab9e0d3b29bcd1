#pragma once
// The level editor opened in a window test's game, with help texts off (the
// editor's welcome would hold the session's keys): on a level of the test's
// choice, or on "Mine/Cave" made from the "Path Cave" template with the
// recorded session loaded; and its end.
#include <cstdlib>
#include <string>

#include "files/folder_tree.h"
#include "menus/help_texts.h"
#include "online/net_interface.h"
#include "platform/input/scripted/scripted_input_device.h"
#include "tests/support/editor_session.h"
#include "tests/window_gl/game_window.h"

// The game started in the editor on `level` of the modding folder (made from
// nothing when it is missing) with help texts off; false with why in error
// when they could not be switched off, and then the game is not started.
inline bool StartEditorOnLevel(GameWindow& window, const char* level, std::string& error) {
    HelpTextFlags helpOff;
    helpOff.off = 1;
    bool damaged = false;
    if (!WriteHelpTextFlags(HelpTextsFilePath(), helpOff, damaged)) {
        error = "the help texts could not be switched off";
        return false;
    }
    g_NetInterface = new CNetInterface;
    g_NetInterface->StartupNetwork(false);
    setenv("KELTO_EDIT_LEVEL", level, 1);
    window.StartGame();
    unsetenv("KELTO_EDIT_LEVEL");
    return true;
}

// False with why in error when the level, the help texts or the session
// could not be made.
inline bool StartEditorInWindow(GameWindow& window, ScriptedInputDevice& input, const std::string& session,
                                std::string& error) {
    if (!MakeTemplateLevel("Mine", "Cave", "Path Cave")) {
        error = "the template level could not be made";
        return false;
    }
    if (!input.LoadScript(session, error))
        return false;
    return StartEditorOnLevel(window, "Mine/Cave", error);
}

inline void EndEditorInWindow(GameWindow& window, ScriptedInputDevice& input) {
    window.EndGame();
    delete g_NetInterface;
    g_NetInterface = nullptr;
    window.Close();
    input.ReleaseAllKeys();
}

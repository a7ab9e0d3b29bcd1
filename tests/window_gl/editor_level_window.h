#pragma once
// The editor opened in a real game window on an empty level of the player's
// own sequence, its camera settled at the start height.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/level_editor.h"
#include "engine/core/byte_writer.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "files/level_header.h"
#include "tests/window_gl/game_window.h"

// Null when the editor did not open (the test has failed then).
inline CLevelEditor* OpenEditorInWindow(GameWindow& window, CGame& game, const char* level) {
    LevelHeader header;
    header.version = kLevelFileVersion;
    header.checkPassed = 1;
    ByteWriter file;
    WriteLevelHeader("", file, header, 0);
    const std::vector<uint8_t> bytes = file.TakeBytes();
    const std::string path = ModLevelFilePath("Loaded", level);
    EXPECT_TRUE(OsCreateDirectories(std::filesystem::path(path).parent_path().string()));
    EXPECT_TRUE(OsWriteFile(path, bytes.data(), bytes.size()));
    delete game.currentCollection;
    game.currentCollection = new CLevelCollection("Loaded");
    game.userSequence = 1;
    CStateRequest& request = game.stateRequest;
    request.nextState = kStateEditor;
    std::snprintf(request.levelName, sizeof request.levelName, "%s", level);
    request.collectionName[0] = 0;
    request.resultCode = kResultSuccess;
    window.Run(3);
    EXPECT_NE(g_LevelEditor, nullptr) << "the editor did not open";
    if (g_LevelEditor)
        window.Run(30);
    return g_LevelEditor;
}

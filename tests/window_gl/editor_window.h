#pragma once
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/level_editor.h"
#include "engine/core/byte_writer.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "files/level_header.h"
#include "tests/window_gl/game_window.h"

// Opens the editor in the running game on an empty level of the player's own
// sequence "Loaded" and lets the camera settle at its start height; null
// when the editor did not open.
inline CLevelEditor* OpenEditorOnEmptyLevel(GameWindow& window, CGame& game, const char* level) {
    LevelHeader header;
    header.version = kLevelFileVersion;
    header.checkPassed = 1;
    ByteWriter file;
    WriteLevelHeader("", file, header, 0);
    const std::vector<uint8_t> bytes = file.TakeBytes();
    const std::string path = ModLevelFilePath("Loaded", level);
    if (!OsCreateDirectories(std::filesystem::path(path).parent_path().string()) ||
        !OsWriteFile(path, bytes.data(), bytes.size()))
        return nullptr;
    delete game.currentCollection;
    game.currentCollection = new CLevelCollection("Loaded");
    game.userSequence = 1;
    CStateRequest& request = game.stateRequest;
    request.nextState = kStateEditor;
    std::snprintf(request.levelName, sizeof request.levelName, "%s", level);
    request.collectionName[0] = 0;
    request.resultCode = kResultSuccess;
    window.Run(3);
    if (!g_LevelEditor)
        return nullptr;
    window.Run(30);
    return g_LevelEditor;
}

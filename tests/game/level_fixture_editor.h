#pragma once
// The level fixture's editor openers, apart from the fixture so that only
// the tests that open an editor are built with the editor's header.
#include <cstdio>
#include <memory>
#include <vector>

#include "editor/level_editor.h"
#include "tests/game/level_fixture.h"

inline CLevelEditor& LevelTest::MakeEditor(const char* level) {
    state.reset();
    CStateRequest request{};
    request.nextState = kStateEditor;
    std::snprintf(request.levelName, sizeof request.levelName, "%s", level);
    state = std::make_unique<CLevelEditor>(request);
    return static_cast<CLevelEditor&>(*state);
}

inline CLevelEditor& LevelTest::OpenOwnLevelInEditor(const char* level) {
    game->currentCollection = new CLevelCollection("Loaded");
    game->userSequence = 1;
    WriteTestFile(ModLevelFilePath("Loaded", level), LevelFileBytes(PlayableLevelHeader()));
    return MakeEditor(level);
}

inline CLevelEditor& LevelTest::OpenLevelBytesInEditor(const char* level, const std::vector<uint8_t>& bytes) {
    if (!game->currentCollection)
        game->currentCollection = madeSequence = new CLevelCollection("Loaded");
    game->userSequence = 1;
    WriteTestFile(ModLevelFilePath("Loaded", level), bytes);
    return MakeEditor(level);
}

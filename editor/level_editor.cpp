#include "editor/level_editor.h"

#include <cstdio>

#include "game/game.h"

CLevelEditor::CLevelEditor(const CStateRequest& request) : CLevelstate("Editor") {
    g_LevelEditor = this;
    std::snprintf(levelName, sizeof levelName, "%s", request.levelName);
}

CLevelEditor::~CLevelEditor() {
    if (g_LevelEditor == this)
        g_LevelEditor = nullptr;
}

void CLevelEditor::GetStateName(char* text, size_t size) { std::snprintf(text, size, "%s", "Editor"); }

void CLevelEditor::StartTestMode() {
    if (!g_Game)
        return;
    CStateRequest& request = g_Game->stateRequest;
    request.nextState = kStatePlay;
    request.testPlay = 1;
    std::snprintf(request.levelName, sizeof request.levelName, "%s", levelName);
}

#include "game/playstate.h"

#include <cstdio>

CPlaystate::CPlaystate(const CStateRequest& request) : CLevelstate("Game") {
    g_Playstate = this;
    std::snprintf(levelName, sizeof levelName, "%s", request.levelName);
}

void CPlaystate::GetStateName(char* text, size_t size) { std::snprintf(text, size, "%s", "Game"); }

int32_t CPlaystate::LoadAndSetUp(uint32_t restart) {
    (void)restart;
    return LoadLevel(levelName, levelName, 0);
}

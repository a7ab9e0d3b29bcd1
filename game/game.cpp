#include "game/game.h"

#include "elements/hull_resources.h"
#include "engine/core/engine.h"

CGame* g_Game = nullptr;

CGame::CGame() {
    g_Game = this;
    hullResources = new CHullResources();
    g_Engine->ResetFrameClock();
}

CGame::~CGame() {
    g_Engine->ResetFrameClock();
    hullResources->Free();
    delete hullResources;
    if (g_Game == this)
        g_Game = nullptr;
}

void CGame::Update() {}

#include "game/game.h"

#include "engine/core/engine.h"

CGame* g_Game = nullptr;

CGame::CGame() {
    g_Game = this;
    g_Engine->ResetFrameClock();
}

CGame::~CGame() {
    g_Engine->ResetFrameClock();
    if (g_Game == this)
        g_Game = nullptr;
}

void CGame::Update() {}

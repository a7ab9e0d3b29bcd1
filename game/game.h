#pragma once
#include <cstdint>

class CGraphicObject;
class CHullResources;
class CParticleManager;
class NX_CScriptEngine;
class NX_CScriptRenderer;

// The game object: owner of the current game state and the game's managers,
// made once per engine cycle by the program entry.
//
// Stand-in: the game object itself (its managers, states and game frame)
// arrives with its own change; until then it owns only the hull resources,
// and its frame is empty, so the main loop runs engine frames only.
class CGame {
public:
    CGame();
    ~CGame();
    CGame(const CGame&) = delete;
    CGame& operator=(const CGame&) = delete;

    // The game frame; runs before the engine frame in each main-loop pass.
    void Update();

    // What the level states read of the game object; none of it is made here.
    uint32_t multiplayer = 0;                  // 1 while a multiplayer game runs
    NX_CScriptEngine* scriptEngine = nullptr;  // the game's script engine
    NX_CScriptRenderer* scriptRenderer = nullptr;  // its "screen" module: the print list of every frame's texts
    CParticleManager* particleManager = nullptr;
    CGraphicObject* backgroundQuad = nullptr;  // drawn behind the level
    CHullResources* hullResources = nullptr;   // owned: the styles and texture sets every hull shares
};

// The game object while it exists; null otherwise.
extern CGame* g_Game;

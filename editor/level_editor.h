#pragma once
#include <cstdint>

#include "game/levelstate.h"
#include "game/state_request.h"

class CLevelEditor;

// The live level editor; non-null exactly while the editor is active.
inline CLevelEditor* g_LevelEditor = nullptr;

// The level editor game state (state request 3).
//
// Stand-in: the state itself, publishing g_LevelEditor, and its test mode's
// request; the tools, panels, files and checks come with the editor's own
// change.
class CLevelEditor : public CLevelstate {
public:
    explicit CLevelEditor(const CStateRequest& request);
    ~CLevelEditor() override;

    void UpdateState() override {}
    void GetStateName(char* text, size_t size) override;

    // Fills the game object's request for a test play of the edited level.
    void StartTestMode();

    uint32_t gridStepIndex = 0;             // 0..4 for grid steps 5, 10, 20, 40, 80
    uint32_t snapping = 0;                  // 1: positions snap to the grid
    uint32_t gridShown = 0;                 // 1: the grid is drawn
    uint32_t realisticView = 0;             // 1: the level is drawn as in play (fog shows)
};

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

    char levelName[kRequestNameSize] = {};  // the level being edited
};

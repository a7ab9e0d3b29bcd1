#pragma once
// A real editor opened on an empty level of the player's own sequence, as
// the game opens one from the modding pages.
#include <memory>
#include <vector>

#include "editor/level_editor.h"
#include "tests/game/level_fixture.h"

class EditorLevelTest : public LevelTest {
protected:
    void OpenEditor(const char* level) {
        editor = &OpenOwnLevelInEditor(level);
        ASSERT_EQ(editor->loadResult, kResultSuccess);
    }
    void CloseEditor() {
        state.reset();
        editor = nullptr;
        delete game->currentCollection;  // a game shell leaves its sequence to whoever set it
        game->currentCollection = nullptr;
    }

    // The action codes the editor's history took since the last ForgetSteps.
    void ForgetSteps() { stepsBefore = editor ? editor->undoActions[0].GetCount() : 0; }
    std::vector<uint32_t> PushedSteps() const {
        std::vector<uint32_t> codes;
        const NX_CPtrArray& list = editor->undoActions[0];
        for (int32_t i = stepsBefore; i < list.GetCount(); ++i)
            codes.push_back(*static_cast<const uint32_t*>(list.GetAt(i)));
        return codes;
    }

    CLevelEditor* editor = nullptr;
    int32_t stepsBefore = 0;
};

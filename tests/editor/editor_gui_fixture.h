#pragma once
// An editor driven through the game's GUI manager; the level state and the
// sequence it opened go before the GUI does.
#include "tests/menus/gui_fixture.h"

class EditorGuiTest : public GuiTest {
protected:
    void TearDown() override {
        state.reset();
        delete game->currentCollection;
        game->currentCollection = nullptr;
        GuiTest::TearDown();
    }
};

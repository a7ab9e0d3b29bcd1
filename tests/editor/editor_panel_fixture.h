#pragma once
// A real editor's panel on an empty level.
#include <gtest/gtest.h>

#include "editor/le_gui.h"
#include "editor/le_page_ids.h"
#include "editor/level_editor.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "tests/game/level_fixture.h"
#include "tests/game/level_fixture_editor.h"

class EditorPanelTest : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        editor = &MakeEditor();
        gui = editor->panel;
        ASSERT_NE(gui, nullptr);
    }

    CLevelEditor* editor = nullptr;
    CLeGui* gui = nullptr;
};

// Page 26's list, emptied: it stands in for any property menu's panel.
class EditorListPanelTest : public EditorPanelTest {
protected:
    void SetUp() override {
        EditorPanelTest::SetUp();
        if (HasFatalFailure())
            return;
        panel = gui->pages[kLePageChoice]->panels->Get<CMenuPanel>(0);
        panel->DeleteItems();
    }

    CMenuPanel* panel = nullptr;
};

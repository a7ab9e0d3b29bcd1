#pragma once
// A real editor on an empty level of the player's own sequence, driven frame
// by frame as the program drives it: the GUI manager's mouse and cursor, the
// keyboard's keys, then the editor's whole frame (the panel's poll, its
// command list, the editor's and the tools' handlers).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "editor/le_gui.h"
#include "editor/level_editor.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_panel.h"
#include "engine/input/input.h"
#include "engine/render/renderer.h"
#include "game/levelstate.h"
#include "menus/gui_manager.h"
#include "platform/input/scripted/scripted_input_device.h"
#include "tests/editor/editor_level_fixture.h"

class EditorFrameTest : public EditorLevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        input = std::make_unique<CInput>(device);
        engine->input = input.get();
        // Before the editor: its panel's menu takes the manager's cursor.
        guiManager = std::make_unique<CGuiManager>();
        guiManager->SetHelpTextsFlag(0);
        OpenEditor("Frames");
        if (!editor)
            return;
        gui = editor->panel;
        ASSERT_NE(gui, nullptr);
        // The column is there at once; a few idle frames settle the pages.
        for (int32_t i = 0; i < 4; ++i)
            Frame(0.0f, 0.0f, 0);
    }
    void TearDown() override {
        CloseEditor();
        guiManager.reset();
        engine->input = nullptr;
        input.reset();
        LevelTest::TearDown();
    }

    // One frame with the pointer at (x, y) in GUI units and the left button
    // in the state given (0 up, 1 pressed now, 2 held, -1 released now).
    void Frame(float x, float y, int32_t left, int32_t right = 0) {
        input->Update();
        GuiMouseState& mouse = guiManager->mouse;
        mouse.buttons[0] = left;
        mouse.buttons[1] = right;
        mouse.cursorPosition = {x, y, 0.0f};
        mouse.worldPoint = {x, y, 0.0f};
        guiManager->menuCursor.x = x;
        guiManager->menuCursor.y = y;
        editor->UpdateEditor();
    }
    void Idle(int32_t frames, float x = 0.0f, float y = 0.0f) {
        for (int32_t i = 0; i < frames; ++i)
            Frame(x, y, 0);
    }
    // A press and release at the spot, as a hand makes it.
    void ClickAt(float x, float y) {
        Frame(x, y, 0);
        Frame(x, y, 1);
        Frame(x, y, 2);
        Frame(x, y, -1);
        Frame(x, y, 0);
    }
    void Click(const CMenuItem* item) {
        ASSERT_NE(item, nullptr);
        ClickAt(item->position.x, item->position.y);
    }
    // The GUI spot whose pick on the level plane is the world point: the
    // renderer's pick is affine in the spot, so three picks give it.
    Vec3 SpotOf(const Vec3& world) const {
        const CRenderer* renderer = GetRenderer();
        if (!renderer || !GetLevelCamera())
            return world;
        Vec3 o, ex, ey;
        renderer->PickWorldPoint(o, Vec3{0.0f, 0.0f, 0.0f});
        renderer->PickWorldPoint(ex, Vec3{100.0f, 0.0f, 0.0f});
        renderer->PickWorldPoint(ey, Vec3{0.0f, 100.0f, 0.0f});
        const float ax = (ex.x - o.x) / 100.0f, bx = (ey.x - o.x) / 100.0f;
        const float ay = (ex.y - o.y) / 100.0f, by = (ey.y - o.y) / 100.0f;
        const float det = ax * by - bx * ay;
        if (det == 0.0f)
            return world;
        const float dx = world.x - o.x, dy = world.y - o.y;
        return Vec3{(dx * by - bx * dy) / det, (ax * dy - dx * ay) / det, 0.0f};
    }
    // A click on the level at the world point.
    void ClickLevel(const Vec3& world) {
        const Vec3 spot = SpotOf(world);
        ClickAt(spot.x, spot.y);
    }
    // A key pressed for one frame and released.
    void Key(uint8_t code) {
        device.SetKey(code, true);
        Frame(restX, restY, 0);
        device.SetKey(code, false);
        Frame(restX, restY, 0);
    }

    // The first item of the panel whose text starts with the text; null none.
    static CMenuItem* Row(const CMenuPanel* panel, const std::string& start) {
        if (panel)
            for (int32_t i = 0; i < panel->items->GetCount(); ++i) {
                CMenuItem* item = panel->items->Get<CMenuItem>(i);
                if (std::strncmp(item->desc.text, start.c_str(), start.size()) == 0)
                    return item;
            }
        return nullptr;
    }
    // The first item of the panel with the element id; null none.
    static CMenuItem* ItemWithId(const CMenuPanel* panel, int32_t id) {
        if (panel)
            for (int32_t i = 0; i < panel->items->GetCount(); ++i)
                if (panel->items->Get<CMenuItem>(i)->desc.event.actionCode == id)
                    return panel->items->Get<CMenuItem>(i);
        return nullptr;
    }

    ScriptedInputDevice device;
    std::unique_ptr<CInput> input;
    std::unique_ptr<CGuiManager> guiManager;
    CLeGui* gui = nullptr;
    float restX = 0.0f, restY = 0.0f;  // where the pointer rests while keys are pressed
};

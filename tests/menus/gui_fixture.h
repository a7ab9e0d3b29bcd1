#pragma once
// A GUI manager over a play test: the game's input actions read from a
// scripted device, a sound manager for the volumes, settings in the
// fixture's user folder.
#include <cstring>
#include <memory>

#include "engine/core/settings.h"
#include "engine/gui/menu_media.h"
#include "engine/input/input.h"
#include "game/input_actions.h"
#include "menus/gui_manager.h"
#include "platform/input/scripted/scripted_input_device.h"
#include "tests/game/play_fixture.h"

// Every character ten units wide: wrapping is plain arithmetic.
class TenUnitFont final : public IMenuFont {
public:
    float MeasureText(const char* text, float) override { return 10.0f * float(std::strlen(text)); }
    IMenuLabel* CreateLabel() override { return nullptr; }
};

class GuiTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        input = std::make_unique<CInput>(device);
        RegisterGameActions(*input, 0);
        engine->input = input.get();
        sound = std::make_unique<SoundProbe>();
        SetDefaultSettings(g_Settings);
        SaveSettings(g_Settings);
        gui = std::make_unique<CGuiManager>();
    }
    void TearDown() override {
        game->currentState = nullptr;
        gui.reset();
        sound.reset();
        engine->input = nullptr;
        input.reset();
        PlayTest::TearDown();
    }

    ScriptedInputDevice device;
    std::unique_ptr<CInput> input;
    std::unique_ptr<SoundProbe> sound;
    std::unique_ptr<CGuiManager> gui;
};

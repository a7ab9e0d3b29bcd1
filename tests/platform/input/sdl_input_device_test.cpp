#include "platform/input/sdl/sdl_input_device.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// SDL game controllers made in memory, so the SDL pad path runs without hardware.
class SdlInputDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(device.Open(), 0u) << SDL_GetError();
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0)
            GTEST_SKIP() << "no joystick subsystem: " << SDL_GetError();
    }
    void TearDown() override {
        // The test's own controllers go while the controller subsystem still
        // runs: the device's Close shuts it down, which frees them.
        for (SDL_GameController* pad : opened)
            SDL_GameControllerClose(pad);
        opened.clear();
        device.Close();
        for (int32_t handle : attached)
            Detach(handle);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }
    // Attaches a virtual controller and answers its instance id (the device's
    // handle). SDL gives it a mapping of its own, which depends on the name.
    int32_t Attach(const char* name) {
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.nhats = 1;
        desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
        desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
        desc.name = name;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        const int32_t handle = SDL_JoystickGetDeviceInstanceID(index);
        attached.push_back(handle);
        return handle;
    }
    void Detach(int32_t handle) {
        for (int index = 0; index < SDL_NumJoysticks(); ++index) {
            if (SDL_JoystickGetDeviceInstanceID(index) == handle)
                SDL_JoystickDetachVirtual(index);
        }
    }
    // A controller of our own on the pad, to find where SDL put each control.
    SDL_GameController* Controller(int32_t handle) {
        for (int index = 0; index < SDL_NumJoysticks(); ++index) {
            if (SDL_JoystickGetDeviceInstanceID(index) == handle) {
                opened.push_back(SDL_GameControllerOpen(index));
                return opened.back();
            }
        }
        return nullptr;
    }
    static void SetAxis(SDL_GameController* pad, SDL_GameControllerAxis axis, int16_t value) {
        const SDL_GameControllerButtonBind bind = SDL_GameControllerGetBindForAxis(pad, axis);
        ASSERT_EQ(bind.bindType, SDL_CONTROLLER_BINDTYPE_AXIS);
        SDL_JoystickSetVirtualAxis(SDL_GameControllerGetJoystick(pad), bind.value.axis, value);
    }
    static void SetButton(SDL_GameController* pad, SDL_GameControllerButton button, bool down) {
        const SDL_GameControllerButtonBind bind = SDL_GameControllerGetBindForButton(pad, button);
        SDL_Joystick* stick = SDL_GameControllerGetJoystick(pad);
        if (bind.bindType == SDL_CONTROLLER_BINDTYPE_BUTTON) {
            SDL_JoystickSetVirtualButton(stick, bind.value.button, down);
        } else {
            ASSERT_EQ(bind.bindType, SDL_CONTROLLER_BINDTYPE_HAT);
            const Uint8 hat = SDL_JoystickGetHat(stick, bind.value.hat.hat);
            const Uint8 mask = static_cast<Uint8>(bind.value.hat.hat_mask);
            SDL_JoystickSetVirtualHat(stick, bind.value.hat.hat, down ? (hat | mask) : (hat & ~mask));
            SDL_JoystickUpdate();
        }
    }

    SdlInputDevice device;
    std::vector<int32_t> attached;          // instance ids, detached at the end
    std::vector<SDL_GameController*> opened;
};

}  // namespace

TEST_F(SdlInputDeviceTest, EnumeratesAndCountsControllers) {
    const int32_t first = Attach("Generic Pad");
    const int32_t second = Attach("Xbox Series Pad");
    EXPECT_EQ(device.CountPads(4), 2);
    EXPECT_EQ(device.CountPads(1), 1);
    InputPadInfo pads[4];
    ASSERT_EQ(device.EnumeratePads(pads, 4), 2);
    EXPECT_EQ(pads[0].handle, first);
    EXPECT_STREQ(pads[0].instanceName, "Generic Pad");
    EXPECT_EQ(pads[1].handle, second);
    EXPECT_STREQ(pads[1].productName, "Xbox Series Pad");
}

TEST_F(SdlInputDeviceTest, ControllerReadsAsThePadState) {
    // An Xbox-named pad gets SDL's Xbox layout, D-pad on a hat.
    const int32_t handle = Attach("Xbox Pad");
    ASSERT_TRUE(device.OpenPad(2, handle));
    SDL_GameController* stick = Controller(handle);
    ASSERT_NE(stick, nullptr);
    SetAxis(stick, SDL_CONTROLLER_AXIS_LEFTX, -32768);
    SetAxis(stick, SDL_CONTROLLER_AXIS_LEFTY, 16384);
    SetAxis(stick, SDL_CONTROLLER_AXIS_RIGHTX, 32767);
    SetAxis(stick, SDL_CONTROLLER_AXIS_RIGHTY, -32767);
    SetAxis(stick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);  // triggers span the raw axis: this is full
    SetAxis(stick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768); // and this released
    SetButton(stick, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
    SetButton(stick, SDL_CONTROLLER_BUTTON_START, true);
    SetButton(stick, SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
    SetButton(stick, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    SDL_GameControllerUpdate();

    InputPadState pad;
    ASSERT_TRUE(device.ReadPad(2, pad));
    EXPECT_EQ(pad.x, -1000);
    EXPECT_EQ(pad.y, 500);
    EXPECT_EQ(pad.rx, 1000);
    EXPECT_EQ(pad.ry, -1000);
    EXPECT_EQ(pad.z, 1000) << "the left trigger on the positive half";
    EXPECT_EQ(pad.rz, 0);
    EXPECT_EQ(pad.hats[0], 22500) << "down and left";
    EXPECT_EQ(pad.hats[1], kInputHatCentred);
    const int pressed[] = {5, 7};  // RB, START
    for (int button = 0; button < 17; ++button) {
        const bool down = button == pressed[0] || button == pressed[1];
        EXPECT_EQ(pad.buttons[button], down ? kInputDown : 0) << button;
    }
    EXPECT_FALSE(device.ReadPad(0, pad)) << "an empty slot";

    const struct {
        int16_t left, right;
        int32_t z;
    } triggers[] = {{-32768, 32767, -1000}, {32767, 32767, 0}, {-32768, -32768, 0}};
    for (const auto& t : triggers) {
        SetAxis(stick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, t.left);
        SetAxis(stick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, t.right);
        SDL_GameControllerUpdate();
        ASSERT_TRUE(device.ReadPad(2, pad));
        EXPECT_EQ(pad.z, t.z) << "left trigger positive, right negative, on one axis";
    }
}

TEST_F(SdlInputDeviceTest, DpadButtonsGiveHatAngles) {
    const int32_t handle = Attach("Pad");  // D-pad on buttons
    ASSERT_TRUE(device.OpenPad(0, handle));
    SDL_GameController* stick = Controller(handle);
    struct Case {
        bool up, right, down, left;
        int32_t hat;
    };
    const Case cases[] = {
        {false, false, false, false, kInputHatCentred}, {true, false, false, false, 0},
        {true, true, false, false, 4500},   {false, true, false, false, 9000},
        {false, true, true, false, 13500},  {false, false, true, false, 18000},
        {false, false, true, true, 22500},  {false, false, false, true, 27000},
        {true, false, false, true, 31500},  {true, false, true, false, kInputHatCentred},
    };
    for (const Case& c : cases) {
        SetButton(stick, SDL_CONTROLLER_BUTTON_DPAD_UP, c.up);
        SetButton(stick, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, c.right);
        SetButton(stick, SDL_CONTROLLER_BUTTON_DPAD_DOWN, c.down);
        SetButton(stick, SDL_CONTROLLER_BUTTON_DPAD_LEFT, c.left);
        SDL_GameControllerUpdate();
        InputPadState pad;
        ASSERT_TRUE(device.ReadPad(0, pad));
        EXPECT_EQ(pad.hats[0], c.hat) << c.up << c.right << c.down << c.left;
    }
}

TEST_F(SdlInputDeviceTest, APulledControllerFailsItsRead) {
    const int32_t handle = Attach("Pad");
    ASSERT_TRUE(device.OpenPad(0, handle));
    InputPadState pad;
    EXPECT_TRUE(device.ReadPad(0, pad));
    Detach(handle);
    SDL_GameControllerUpdate();
    EXPECT_FALSE(device.ReadPad(0, pad));
    EXPECT_FALSE(device.Reacquire(InputDeviceKind::Pad, 0));
    EXPECT_EQ(device.CountPads(4), 0);
    EXPECT_FALSE(device.OpenPad(1, handle)) << "no longer attached";
}

TEST_F(SdlInputDeviceTest, TheWheelIsCaughtAndTextAndFocusAreLeftToTheWindow) {
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::strcpy(text.text.text, "o\xC3\xB6");
    ASSERT_EQ(SDL_PushEvent(&text), 1);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_BACKSPACE;
    SDL_PushEvent(&key);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -2;
    SDL_PushEvent(&wheel);
    wheel.wheel.y = 1;
    wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    SDL_PushEvent(&wheel);
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&focus);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);  // the window's pump would take them

    uint8_t typed[8];
    EXPECT_EQ(device.TakeCharacters(typed, 8), 0) << "typed text is the window's message pump's alone";
    EXPECT_EQ(device.TakeFocusChange(), -1) << "and so is the focus";
    InputMouseState mouse;
    ASSERT_TRUE(device.ReadMouse(mouse));
    EXPECT_EQ(mouse.wheel, -3 * kInputWheelNotch);
    ASSERT_TRUE(device.ReadMouse(mouse));
    EXPECT_EQ(mouse.wheel, 0);
}

// A key, mouse button or pad button pressed and released between two polls
// reads as down in the first poll and up in the next, as does one released
// after it; a held one reads as down throughout; one let go and pressed again
// between two polls that read it down reads up, then down: two presses. Key and mouse events are
// queued here as the window's pump would queue them, without SDL's state
// (so they cannot be held); the pad is SDL's in-memory controller, events and
// state alike.
TEST_F(SdlInputDeviceTest, APressBetweenTwoPollsReadsAsDownForOnePoll) {
    const int32_t handle = Attach("Pad");
    ASSERT_TRUE(device.OpenPad(0, handle));
    SDL_GameController* stick = Controller(handle);
    ASSERT_NE(stick, nullptr);
    const auto padPress = [stick](SDL_GameControllerButton button) {
        return [stick, button](bool down) {
            SetButton(stick, button, down);
            SDL_GameControllerUpdate();
        };
    };
    const auto readPad = [this] {
        InputPadState pad;
        EXPECT_TRUE(device.ReadPad(0, pad));
        return pad;
    };
    struct Kind {
        const char* name;
        bool holds;  // SDL's state follows the presses
        std::function<void(bool)> press;
        std::function<uint8_t()> read;
    };
    const Kind kinds[] = {
        {"Return", false,
         [](bool down) {
             SDL_Event key{};
             key.type = down ? SDL_KEYDOWN : SDL_KEYUP;
             key.key.keysym.scancode = SDL_SCANCODE_RETURN;
             SDL_PushEvent(&key);
         },
         [this] {
             uint8_t keys[kInputKeyCount];
             EXPECT_TRUE(device.ReadKeyboard(keys));
             return keys[28];
         }},
        {"right mouse button", false,
         [](bool down) {
             SDL_Event button{};
             button.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
             button.button.button = SDL_BUTTON_RIGHT;
             SDL_PushEvent(&button);
         },
         [this] {
             InputMouseState mouse;
             EXPECT_TRUE(device.ReadMouse(mouse));
             return mouse.buttons[1];
         }},
        {"pad button B", true, padPress(SDL_CONTROLLER_BUTTON_B), [&] { return readPad().buttons[1]; }},
        {"pad D-pad up", true, padPress(SDL_CONTROLLER_BUTTON_DPAD_UP),
         [&] { return uint8_t(readPad().hats[0] == 0 ? kInputDown : 0); }},
    };
    // Per poll: what happens before it (d a press, u a release), then what it reads.
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, char>> polls;
        bool needsHold;
    };
    const Case cases[] = {
        {"down and up in one poll", {{"du", 'D'}, {"", 'u'}, {"", 'u'}}, false},
        {"down in one poll, up in the next", {{"d", 'D'}, {"u", 'u'}, {"", 'u'}}, false},
        {"held over three polls", {{"d", 'D'}, {"", 'D'}, {"", 'D'}, {"u", 'u'}}, true},
        // A second press before the poll after the first's: two presses, the second a poll late.
        {"pressed again before the next poll", {{"du", 'D'}, {"du", 'u'}, {"", 'D'}, {"", 'u'}}, false},
        {"held, let go and pressed again before the next poll", {{"d", 'D'}, {"ud", 'u'}, {"", 'D'}, {"u", 'u'}},
         true},
    };
    for (const Kind& kind : kinds) {
        for (const Case& c : cases) {
            if (c.needsHold && !kind.holds)
                continue;
            SCOPED_TRACE(std::string(kind.name) + ": " + c.name);
            device.BeginFrame();  // a poll that forgets what went before
            std::string seen, expected;
            for (const auto& [before, reads] : c.polls) {
                for (const char* step = before; *step; ++step)
                    kind.press(*step == 'd');
                device.BeginFrame();
                seen += kind.read() == kInputDown ? 'D' : 'u';
                expected += reads;
            }
            EXPECT_EQ(seen, expected);
            SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);  // the window's pump would take them
        }
    }
}

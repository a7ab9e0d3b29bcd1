// Label: threads (the input watcher thread); ThreadSanitizer runs these tests.
// The input object over the real SDL back-end, with SDL's in-memory
// controllers standing in for plugged-in pads.
#include <SDL.h>

#include "platform/input/sdl/sdl_input_device.h"
#include "tests/engine/input/input_fixture.h"

namespace {

// InputTest owns a scripted device, so the SDL one needs a fixture of its own with the same folder
// and settings steps.
class SdlPadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetEngineFolders(dir.path(), dir / "data");
        g_Settings = {};
        // The tests attach pads before the input object exists, so the fixture holds the joystick
        // subsystem itself. SDL counts its users, hence the matching quit in TearDown.
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0)
            GTEST_SKIP() << "no joystick subsystem: " << SDL_GetError();
    }
    void TearDown() override {
        // The input object goes first, while the pads it opened and the subsystem it polls still
        // exist.
        input.reset();
        for (int32_t handle : attached)
            Detach(handle);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        SetEngineFolders("", "");
    }
    int32_t Attach(const char* name) {
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        // SDL refuses a description whose version is not set.
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.nhats = 1;
        desc.name = name;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        // A device index shifts when another pad goes; the instance id stays with its pad, so that
        // is what is kept.
        attached.push_back(SDL_JoystickGetDeviceInstanceID(index));
        return attached.back();
    }
    void Detach(int32_t handle) {
        // SDL detaches by index, so the id is looked up again. An id that is already gone matches
        // nothing, which lets TearDown repeat a Detach made by a test.
        for (int index = 0; index < SDL_NumJoysticks(); ++index) {
            if (SDL_JoystickGetDeviceInstanceID(index) == handle)
                SDL_JoystickDetachVirtual(index);
        }
    }
    // Button 0 is A in every mapping SDL gives these pads.
    void PressA(int32_t handle, bool down) {
        // SDL finds a joystick by instance id only while it is open, so the input object must have
        // opened the pad before this call. The update then makes the new button state readable.
        SDL_JoystickSetVirtualButton(SDL_JoystickFromInstanceID(handle), 0, down);
        SDL_GameControllerUpdate();
    }
    void Start() {
        input = std::make_unique<CInput>(device);
        input->AddAction(13, "Menu Ok", kInputKindPad, 1, 1, 160);
        input->LoadControls();
    }

    TempDir dir;
    SdlInputDevice device;
    std::unique_ptr<CInput> input;
    std::vector<int32_t> attached;  // instance ids
};

}  // namespace

TEST_F(SdlPadsTest, AnXboxPadEnumeratedSecondLandsInSlotZero) {
    const int32_t generic = Attach("Generic Gamepad");
    const int32_t xbox = Attach("Xbox 360 Controller");
    Start();
    ASSERT_EQ(input->errorCode, 0u);
    EXPECT_EQ(input->openPadCount, 2);
    EXPECT_EQ(input->padHandles[0], xbox);
    EXPECT_EQ(input->padHandles[1], generic);
    EXPECT_EQ(input->padIsXbox[0], 1u);

    PressA(generic, true);
    input->Update();
    // The generic pad sits in slot 1, which the binding does not read.
    EXPECT_EQ(input->GetActionValue(13, false), 0.0f);
    PressA(xbox, true);
    input->Update();
    EXPECT_EQ(input->GetActionValue(13, false), 1.0f);
    EXPECT_EQ(input->GetActionValue(13, true), 1.0f);
}

TEST_F(SdlPadsTest, APadPluggedInLaterIsFound) {
    Start();
    EXPECT_EQ(input->openPadCount, 0);
    const int32_t pad = Attach("Xbox Wireless Controller");
    input->WakeDeviceWatch();
    // Waits at most 400 x 5 ms, about two seconds.
    for (int i = 0; i < 400 && input->watch.padCount.load() != 1; ++i)
        SDL_Delay(5);
    ASSERT_EQ(input->watch.padCount.load(), 1);
    // This poll opens the pad, which PressA below depends on.
    input->Update();
    EXPECT_EQ(input->openPadCount, 1);
    PressA(pad, true);
    input->Update();
    EXPECT_EQ(input->GetActionValue(13, false), 1.0f);

    // Button A is never let go, so the 0 below comes from the pad being gone.
    Detach(pad);
    SDL_JoystickUpdate();
    input->Update();
    EXPECT_EQ(input->GetActionValue(13, false), 0.0f) << "a pulled pad reads released";
}

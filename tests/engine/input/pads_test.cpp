// Label: threads (the input watcher thread); ThreadSanitizer runs these tests.
#include "tests/engine/input/input_fixture.h"

namespace {

// These tests start the input object themselves, since a pad attached before the start is found by
// the detection at the start, and a later one through the watch thread.
class PadsTest : public InputTest {
protected:
    // A pad attached before the start, opened into a slot by the start.
    InputPadState& StartWithPad(const char* name = "Xbox Controller") {
        handle = device.AttachPad(name, name);
        Start();
        Frame();
        // A reference into the device: tests write the pad's state through it, and the next Frame
        // reads what they wrote.
        return *device.PadState(handle);
    }
    // No pad yet; 0 is already a real handle.
    int32_t handle = -1;
};

}  // namespace

TEST_F(PadsTest, AnXboxPadEnumeratedSecondLandsInSlotZero) {
    // The order of these two calls matters: the generic pad would get slot 0 if slots simply
    // followed the enumeration.
    const int32_t generic = device.AttachPad("USB Gamepad", "Generic USB Gamepad");
    const int32_t xbox = device.AttachPad("Controller (XBOX 360 For Windows)", "Controller");
    Start();
    // Pad code 1 reads buttons[0]: a button's code is its index plus one.
    input->AddAction(13, "Menu Ok", kInputKindPad, 1, 1, 160);
    EXPECT_EQ(input->openPadCount, 2);
    EXPECT_EQ(input->padIsXbox[0], 1u);
    EXPECT_EQ(input->padIsXbox[1], 0u);
    EXPECT_EQ(device.OpenedPad(0), xbox);
    EXPECT_EQ(device.OpenedPad(1), generic);

    input->LoadControls();
    device.PadState(generic)->buttons[0] = kInputDown;
    Frame();
    EXPECT_EQ(input->GetActionValue(13, false), 0.0f) << "bindings read slot 0 only";
    // The generic pad's button is still held, so the change from 0 to 1 comes from the Xbox pad
    // alone.
    device.PadState(xbox)->buttons[0] = kInputDown;
    Frame();
    EXPECT_EQ(input->GetActionValue(13, false), 1.0f);
}

TEST_F(PadsTest, TheProductNameCanNameTheXboxPadToo) {
    // Handles count up from 0 in the order of attaching. The name match ignores case but not the
    // hyphen, so only the third pad, handle 2, counts as an Xbox pad.
    device.AttachPad("Gamepad", "Gamepad");
    device.AttachPad("Wireless Controller", "Microsoft X-Box One pad");  // no "xbox" in either
    device.AttachPad("Wireless Controller", "XBox Wireless Receiver");
    Start();
    EXPECT_EQ(input->openPadCount, 3);
    EXPECT_EQ(device.OpenedPad(0), 2);
    EXPECT_EQ(device.OpenedPad(2), 0) << "the two slots are exchanged";
    // Moving the others down instead of exchanging two slots would have put handle 0 here.
    EXPECT_EQ(device.OpenedPad(1), 1);
}

TEST_F(PadsTest, HatAnglesGiveTheDpadDirections) {
    InputPadState& pad = StartWithPad();
    struct Case {
        int32_t hat;
        bool up, down, left, right;
    };
    // Angles are hundredths of a degree, clockwise from up, and -1 is centred. A direction is not
    // rounded to the nearest eighth: 2000 is closer to 0 than to 4500, yet it gives both up and
    // right.
    const Case cases[] = {
        {-1, false, false, false, false},   {0, true, false, false, false},
        {4500, true, false, false, true},   {9000, false, false, false, true},
        {13500, false, true, false, true},  {18000, false, true, false, false},
        {22500, false, true, true, false},  {27000, false, false, true, false},
        {31500, true, false, true, false},  {2000, true, false, false, true},
    };
    for (const Case& c : cases) {
        pad.hats[0] = c.hat;
        Frame();
        SCOPED_TRACE(c.hat);
        EXPECT_EQ(input->GetPadControlValue(41), c.up ? 1.0f : 0.0f);
        EXPECT_EQ(input->GetPadControlValue(42), c.down ? 1.0f : 0.0f);
        EXPECT_EQ(input->GetPadControlValue(43), c.left ? 1.0f : 0.0f);
        EXPECT_EQ(input->GetPadControlValue(44), c.right ? 1.0f : 0.0f);
    }
}

TEST_F(PadsTest, AxesSplitIntoTwoHalves) {
    InputPadState& pad = StartWithPad();
    struct Case {
        // A pointer to member lets one loop drive any of the axes.
        int32_t InputPadState::*axis;
        int32_t value;
        uint32_t positiveCode;  // the negative half is the next code
        float positive, negative;
    };
    // Axis values are divided by 1000, and the half on the other side reads 0. With x at -250,
    // code 17 gives 0 and code 18 gives 0.25, so a negative deflection also comes out as a
    // positive value.
    const Case cases[] = {
        {&InputPadState::x, 600, 17, 0.6f, 0.0f},     // LS RIGHT / LS LEFT
        {&InputPadState::x, -250, 17, 0.0f, 0.25f},
        {&InputPadState::y, -1000, 19, 0.0f, 1.0f},   // LS DOWN / LS UP
        {&InputPadState::z, 1000, 21, 1.0f, 0.0f},    // LT / RT on the one trigger axis
        {&InputPadState::z, -500, 21, 0.0f, 0.5f},
        {&InputPadState::rx, 300, 23, 0.3f, 0.0f},    // RS RIGHT / RS LEFT
        {&InputPadState::ry, -700, 25, 0.0f, 0.7f},   // RS DOWN / RS UP
        {&InputPadState::rz, 100, 27, 0.1f, 0.0f},
        {&InputPadState::vx, 1000, 29, 1.0f, 0.0f},
        {&InputPadState::vz, -1000, 33, 0.0f, 1.0f},
        {&InputPadState::vrz, 500, 39, 0.5f, 0.0f},
    };
    for (const Case& c : cases) {
        pad = {};
        // Clearing the pad removes the axis of the case before, but a hat angle of 0 means up, so
        // the hat has to be centred explicitly.
        pad.hats[0] = kInputHatCentred;
        pad.*c.axis = c.value;
        Frame();
        SCOPED_TRACE(c.positiveCode);
        EXPECT_FLOAT_EQ(input->GetPadControlValue(c.positiveCode), c.positive);
        EXPECT_FLOAT_EQ(input->GetPadControlValue(c.positiveCode + 1), c.negative);
    }
}

TEST_F(PadsTest, ButtonsAndCodesOutsideTheTable) {
    InputPadState& pad = StartWithPad();
    pad.buttons[5] = kInputDown;   // RB
    pad.buttons[15] = kInputDown;  // BUTTON 16
    // Button codes end at 16, which is buttons[15]; code 17 is already the first axis half.
    pad.buttons[16] = kInputDown;  // no code reads it
    Frame();
    EXPECT_EQ(input->GetPadControlValue(6), 1.0f);
    EXPECT_EQ(input->GetPadControlValue(16), 1.0f);
    EXPECT_EQ(input->GetPadControlValue(1), 0.0f);
    // Code 0 and codes above 44 name no control and give 0.
    EXPECT_EQ(input->GetPadControlValue(0), 0.0f);
    EXPECT_EQ(input->GetPadControlValue(45), 0.0f);
    EXPECT_EQ(input->GetPadControlValue(1000), 0.0f);
}

TEST_F(PadsTest, PadsAreReadOnlyWhileTheWindowIsActive) {
    InputPadState& pad = StartWithPad();
    // In display mode 0 the lost focus would leave windowActive at 1, and this test needs it to
    // drop.
    g_Settings.displayMode = 1;  // a window mode: the focus decides the window-active flag
    pad.buttons[0] = kInputDown;
    Frame();
    EXPECT_EQ(input->GetPadControlValue(1), 1.0f);
    device.SetFocus(false);
    Frame();
    EXPECT_EQ(input->windowActive, 0u);
    EXPECT_EQ(input->GetPadControlValue(1), 0.0f);
    // The released state is not all zeros: a hat left at 0 would read as D-pad up.
    EXPECT_EQ(input->padStates[0].hats[0], kInputHatCentred);
    // The button was held throughout, so it reads 1 again without a new press.
    device.SetFocus(true);
    Frame();
    EXPECT_EQ(input->GetPadControlValue(1), 1.0f);
}

TEST_F(PadsTest, PluggingAndPullingPadsIsNoticed) {
    Start();
    input->AddAction(9, "Shoot", kInputKindPad, 6, 6, 160);
    input->LoadControls();
    EXPECT_EQ(input->openPadCount, 0);

    const int32_t pad = device.AttachPad("Xbox Controller", "Xbox Controller");
    // Pressed before the pad is opened: the one Frame below both opens the pad and reads it.
    device.PadState(pad)->buttons[5] = kInputDown;
    ASSERT_TRUE(WaitForPadCount(1));
    Frame();
    EXPECT_EQ(input->openPadCount, 1);
    EXPECT_EQ(input->GetActionValue(9, false), 1.0f);

    // No wait for the watch thread here: the control must read released even if the new count is
    // not in yet. The slot itself is given up by a poll after the count has dropped.
    device.DetachPad(pad);
    Frame();
    EXPECT_EQ(input->GetActionValue(9, false), 0.0f) << "a pulled pad reads released at once";
    ASSERT_TRUE(WaitForPadCount(0));
    Frame();
    EXPECT_EQ(input->openPadCount, 0);
    // Having no pads left is not a failed detection, so later pads can still be found.
    EXPECT_EQ(input->padRedetectDisabled, 0u);
}

TEST_F(PadsTest, AFailedDetectionStopsRedetection) {
    device.AttachPad("Xbox Controller", "Xbox Controller");
    device.SetPadOpenFails(true);
    Start();
    EXPECT_EQ(input->openPadCount, 0);
    EXPECT_EQ(input->padRedetectDisabled, 1u);
    device.SetPadOpenFails(false);
    device.AttachPad("Other", "Other");
    // The watch thread goes on counting after the failure. Waiting for 2 makes sure the next poll
    // has a changed count in front of it and still leaves the pads alone.
    ASSERT_TRUE(WaitForPadCount(2));
    Frame();
    EXPECT_EQ(input->openPadCount, 0) << "no second try for the rest of the run";
}

TEST_F(PadsTest, AFailedEnumerationLeavesKeyboardAndMouseWorking) {
    device.AttachPad("Xbox Controller", "Xbox Controller");
    device.SetEnumerationFails(true);
    Start();
    // Pads are optional: a failed enumeration stops their detection but is not an error of the
    // input object.
    EXPECT_EQ(input->errorCode, 0u);
    EXPECT_EQ(input->openPadCount, 0);
    EXPECT_EQ(input->padRedetectDisabled, 1u);
    device.SetKey(57, true);
    Frame();
    EXPECT_EQ(input->keys[57], 1);
}

TEST_F(PadsTest, AReadThatFailsOnceIsRetriedAndTwiceReadsReleased) {
    InputPadState& pad = StartWithPad();
    pad.buttons[0] = kInputDown;
    // A hat held to the right, code 44, shows at the end that the real state is back.
    pad.hats[0] = 9000;
    device.FailReads(InputDeviceKind::Pad, 1);
    Frame();
    EXPECT_EQ(input->GetPadControlValue(1), 1.0f);
    // The read and its one retry both fail, so this frame gets the released state, with the hats
    // centred. The failures are then used up and the next frame reads the pad normally.
    device.FailReads(InputDeviceKind::Pad, 2);
    Frame();
    EXPECT_EQ(input->GetPadControlValue(1), 0.0f);
    EXPECT_EQ(input->padStates[0].hats[0], kInputHatCentred);
    EXPECT_EQ(input->padStates[0].hats[1], kInputHatCentred);
    Frame();
    EXPECT_EQ(input->GetPadControlValue(44), 1.0f);
}

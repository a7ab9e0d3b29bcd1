/*
 * Checks how input actions turn device state into values and how a new binding is captured. A test
 * sets keys or pad state on the device, runs Frame so that the input reads them, and then looks at
 * the action. Capture is called once per frame and works in two stages: it arms when nothing is
 * held, and a later call takes the control then pressed into editedCode. The binding in use,
 * boundCode, changes only when SaveOrRestoreBinding(true) copies the edited code over.
 */
#include "engine/input/input_action.h"

#include "tests/engine/input/input_fixture.h"

// Named after the file, the tests inside it too: a unity batch may hold
// another file's key codes of the same names at file scope.
namespace input_action_test {

constexpr uint32_t kShoot = 8;      // keyboard, L ALT
constexpr uint8_t kAlt = 56;
constexpr uint8_t kEnter = 28;
constexpr uint8_t kKeyA = 30;

class InputActionTest : public InputTest {
protected:
    void SetUp() override {
        // The base fixture is set up first, and both actions are registered before LoadControls
        // runs. The tests rely on Shoot still being bound to kAlt afterwards.
        InputTest::SetUp();
        Start();
        shoot = input->AddAction(kShoot, "Shoot", kInputKindKeyboard, kAlt, 0, 80);
        padOk = input->AddAction(13, "Menu Ok", kInputKindPad, 1, 1, 160);
        input->LoadControls();
    }
    CInputAction* shoot = nullptr;
    CInputAction* padOk = nullptr;
};

TEST_F(InputActionTest, EdgeCountsAPressOnlyOnItsFirstFrame) {
    struct Step {
        bool held;
        float level;
        float edge;
    };
    // The edge is 1 when the key is held now and was not in the frame before: frames 1 and 5 give
    // 1, while frames 2, 3 and 6 are the same press going on.
    const Step steps[] = {
        {false, 0, 0}, {true, 1, 1}, {true, 1, 0}, {true, 1, 0}, {false, 0, 0}, {true, 1, 1}, {true, 1, 0},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        device.SetKey(kAlt, steps[i].held);
        Frame();
        EXPECT_EQ(input->GetActionValue(kShoot, false), steps[i].level) << "frame " << i;
        EXPECT_EQ(input->GetActionValue(kShoot, true), steps[i].edge) << "frame " << i;
    }
}

TEST_F(InputActionTest, UnknownIdsAndARaisedCaptureCounterReadZero) {
    device.SetKey(kAlt, true);
    Frame();
    EXPECT_EQ(input->GetActionValue(kShoot, false), 1.0f);
    EXPECT_EQ(input->GetActionValue(999, false), 0.0f);
    // No Frame runs between these reads, so the counter masks the value at the moment of asking
    // and the action itself keeps its 1.
    input->captureCounter = 1;
    EXPECT_EQ(input->GetActionValue(kShoot, false), 0.0f);
    EXPECT_EQ(input->GetActionValue(kShoot, true), 0.0f);
    input->captureCounter = 0;
    EXPECT_EQ(input->GetActionValue(kShoot, false), 1.0f);
}

TEST_F(InputActionTest, CaptureWaitsUntilEverythingIsReleased) {
    // The ENTER that opened the capture is still held.
    device.SetKey(kEnter, true);
    Frame();
    EXPECT_EQ(shoot->Capture(), 0u);
    EXPECT_EQ(shoot->captureArmed, 0u) << "a held key must not arm the capture";
    Frame();
    EXPECT_EQ(shoot->Capture(), 0u);
    EXPECT_EQ(shoot->editedCode, kAlt) << "the held key was not taken";

    device.SetKey(kEnter, false);
    Frame();
    EXPECT_EQ(shoot->Capture(), 0u);
    EXPECT_EQ(shoot->captureArmed, 1u);
    device.SetKey(kAlt, true);  // an armed action reads 0 even while its key is held
    Frame();
    EXPECT_EQ(shoot->value, 0.0f);

    // The swap happens within one frame: kAlt goes up as kKeyA goes down, so kKeyA is the one key
    // left for the armed capture to take.
    device.SetKey(kAlt, false);
    device.SetKey(kKeyA, true);
    Frame();
    EXPECT_EQ(shoot->Capture(), 1u);
    EXPECT_EQ(shoot->editedCode, kKeyA);
    EXPECT_EQ(shoot->boundCode, kAlt) << "only the edited code changes until it is applied";
    EXPECT_EQ(shoot->captureArmed, 0u);
    EXPECT_EQ(shoot->value, 1.0f);
    // With value and previousValue both 1 the edge is 0, so the key press that chose the binding
    // does not also fire the action.
    EXPECT_EQ(shoot->previousValue, 1.0f) << "the choosing press must not count as a new press";
    EXPECT_EQ(input->GetActionValue(kShoot, true), 0.0f);
}

TEST_F(InputActionTest, CaptureNeverTakesEscape) {
    Frame();
    // Nothing is held here, so the first call only arms the capture.
    shoot->Capture();
    ASSERT_EQ(shoot->captureArmed, 1u);
    device.SetKey(kKeyEscape, true);
    Frame();
    EXPECT_EQ(shoot->Capture(), 0u);
    EXPECT_EQ(shoot->captureArmed, 1u);
    device.SetKey(kKeyA, true);
    Frame();
    EXPECT_EQ(shoot->Capture(), 1u);
    EXPECT_EQ(shoot->editedCode, kKeyA) << "ESC held with another key: the other key is taken";
}

TEST_F(InputActionTest, CaptureBindingHonoursItsExclusionLists) {
    device.SetKey(5, true);
    device.SetKey(kKeyA, true);
    device.SetKey(237, true);  // beyond the captured range
    Frame();
    EXPECT_EQ(shoot->CaptureBinding(nullptr, 0, nullptr, 0), 5u) << "lowest code first";
    // Of the held codes 5, 30 and 237, the list removes 5 and the next lowest, 30, is answered.
    // Code 237 alone gives 0 below, the answer for nothing found.
    const uint32_t excluded[] = {5};
    EXPECT_EQ(shoot->CaptureBinding(excluded, 1, nullptr, 0), uint32_t(kKeyA));
    device.ReleaseAllKeys();
    device.SetKey(237, true);
    Frame();
    EXPECT_EQ(shoot->CaptureBinding(nullptr, 0, nullptr, 0), 0u);
}

TEST_F(InputActionTest, WithoutPadsPadActionsReadZeroAndPadCaptureFindsNothing) {
    device.SetKey(kEnter, true);
    Frame(2);
    EXPECT_EQ(padOk->value, 0.0f);
    EXPECT_EQ(padOk->CaptureBinding(nullptr, 0, nullptr, 0), 0u);
    // Called twice because one call may do no more than arm the capture; ENTER stays held through
    // both.
    padOk->Capture();
    EXPECT_EQ(padOk->Capture(), 0u) << "keys never bind a pad action";
}

TEST_F(InputActionTest, PadCaptureTakesTheControlMovedPastHalf) {
    const int32_t pad = device.AttachPad("Xbox Controller", "Xbox Controller");
    ASSERT_TRUE(WaitForPadCount(1));
    device.PadState(pad)->buttons[0] = kInputDown;  // A held from the menu
    Frame();
    ASSERT_EQ(input->openPadCount, 1);
    EXPECT_EQ(padOk->Capture(), 0u);
    device.PadState(pad)->buttons[0] = 0;
    // A stick moved less than half counts as released: the capture arms with it at -400 and takes
    // it only at -800.
    device.PadState(pad)->y = -400;  // LS UP, not yet past half
    Frame();
    EXPECT_EQ(padOk->Capture(), 0u);
    EXPECT_EQ(padOk->captureArmed, 1u);
    device.PadState(pad)->y = -800;
    Frame();
    EXPECT_EQ(padOk->Capture(), 1u);
    EXPECT_EQ(padOk->editedCode, 20u);
}

TEST_F(InputActionTest, SaveOrRestoreBindingCopiesOneWayOrTheOther) {
    shoot->editedCode = kKeyA;
    // The argument gives the direction: false copies boundCode over editedCode and drops the edit,
    // true copies editedCode over boundCode and makes kKeyA work the action.
    shoot->SaveOrRestoreBinding(false);
    EXPECT_EQ(shoot->editedCode, kAlt);
    shoot->editedCode = kKeyA;
    shoot->SaveOrRestoreBinding(true);
    EXPECT_EQ(shoot->boundCode, kKeyA);
    device.SetKey(kKeyA, true);
    Frame();
    EXPECT_EQ(input->GetActionValue(kShoot, false), 1.0f);
}

TEST_F(InputActionTest, KeyboardCodesOutsideTheKeyTableReadZero) {
    shoot->boundCode = 300;  // as a damaged "controls.bin" could give
    // 300 & 0xFF is 44, so that key is held on purpose: a code cut down to a byte would read it as
    // 1, and the expected 0 shows that the code is not wrapped.
    device.SetKey(300 & 0xFF, true);
    Frame();
    EXPECT_EQ(shoot->value, 0.0f);
}

}  // namespace input_action_test

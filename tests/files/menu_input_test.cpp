/*
 * Checks how menu questions (a direction, confirm, back) are answered from keys, mouse buttons and
 * bound actions. Tests either set the fake device and run a frame, or write an action's values
 * directly, then ask. Directions answer for as long as they are held, while confirm and back
 * answer only on the frame the press begins.
 */
#include <gtest/gtest.h>

#include "files/menu_input.h"
#include "game/input_actions.h"
#include "tests/engine/input/input_fixture.h"

namespace {

// Key codes in one numbering, used both for the device's keys and for an action's boundCode.
constexpr uint8_t kKeyUp = 200;
constexpr uint8_t kKeyRight = 205;
constexpr uint8_t kKeyDown = 208;
constexpr uint8_t kKeyLeft = 203;
constexpr uint8_t kKeyEnter = 28;
constexpr uint8_t kKeyEsc = 1;
constexpr uint8_t kKeyW = 17;

class MenuInputTest : public InputTest {
protected:
    // Registration dereferences input, so it comes after the base set-up and Start.
    void SetUp() override {
        InputTest::SetUp();
        Start();
        RegisterGameActions(*input, 16);
        for (int32_t i = 0; i < input->GetActionCount(); ++i)
            input->GetAction(i)->boundCode = 0;  // only what a test binds
    }
    // Sets an action's value as a frame's poll would leave it.
    void SetAction(uint32_t id, float value, float previous) {
        // A failed ASSERT leaves only this helper, not the calling test. Call it after Frame,
        // since a later poll can replace the values.
        CInputAction* action = input->FindAction(id);
        ASSERT_NE(action, nullptr);
        action->value = value;
        action->previousValue = previous;
    }
};

}  // namespace

TEST_F(MenuInputTest, ArrowKeysAnswerEveryFrameTheyAreHeld) {
    const uint8_t keys[4] = {kKeyUp, kKeyRight, kKeyDown, kKeyLeft};
    for (int32_t direction = 0; direction < 4; ++direction) {
        // Without this the previous direction's key would still be down and answer too.
        device.ReleaseAllKeys();
        device.SetKey(keys[direction], true);
        Frame(2);
        for (int32_t other = 0; other < 4; ++other)
            EXPECT_EQ(IsMenuDirectionPressed(*input, other), other == direction ? 1 : 0)
                << "key of " << direction << ", asked " << other;
    }
    // The left arrow is still held here, so the 0 comes from the direction being out of range.
    EXPECT_EQ(IsMenuDirectionPressed(*input, 4), 0);
    EXPECT_EQ(IsMenuDirectionPressed(*input, -1), 0);
}

TEST_F(MenuInputTest, MenuActionsAboveAHalfAndGameActionsFromAHalf) {
    Frame();
    SetAction(15, 0.5f, 0.0f);  // menu up at exactly a half: not yet
    EXPECT_EQ(IsMenuDirectionPressed(*input, 0), 0);
    // The previous value is the same, so a direction needs no fresh press.
    SetAction(15, 0.51f, 0.51f);
    EXPECT_EQ(IsMenuDirectionPressed(*input, 0), 1);

    input->FindAction(4)->boundCode = kKeyW;  // the game's "Right"
    SetAction(4, 0.5f, 0.5f);
    EXPECT_EQ(IsMenuDirectionPressed(*input, 1), 1);
    SetAction(4, 0.49f, 0.0f);
    EXPECT_EQ(IsMenuDirectionPressed(*input, 1), 0);
}

TEST_F(MenuInputTest, AGameActionOnEnterOrEscapeDoesNotSteerTheMenu) {
    Frame();
    // Fully pressed, yet ignored because of the key it is bound to; the same kind of action on W
    // steers in the test above.
    for (uint32_t code : {uint32_t(kKeyEnter), uint32_t(kKeyEsc)}) {
        input->FindAction(2)->boundCode = code;  // the game's "Down"
        SetAction(2, 1.0f, 1.0f);
        EXPECT_EQ(IsMenuDirectionPressed(*input, 2), 0) << code;
    }
}

TEST_F(MenuInputTest, ConfirmOnlyOnTheFrameItGoesDown) {
    device.SetKey(kKeyEnter, true);
    Frame();
    EXPECT_EQ(IsMenuConfirmPressed(*input, false), 1);
    Frame();
    EXPECT_EQ(IsMenuConfirmPressed(*input, false), 0);

    device.ReleaseAllKeys();
    Frame();
    device.SetMouseButton(0, true);
    Frame();
    // Asked twice in one frame: the flag alone decides whether the mouse counts, and asking does
    // not use up the press.
    EXPECT_EQ(IsMenuConfirmPressed(*input, false), 0);
    EXPECT_EQ(IsMenuConfirmPressed(*input, true), 1);
    Frame();
    EXPECT_EQ(IsMenuConfirmPressed(*input, true), 0);

    SetAction(13, 1.0f, 0.0f);  // "Menu Ok" became non-zero
    EXPECT_EQ(IsMenuConfirmPressed(*input, false), 1);
    SetAction(13, 1.0f, 1.0f);
    EXPECT_EQ(IsMenuConfirmPressed(*input, false), 0);
}

TEST_F(MenuInputTest, BackTellsWhetherTheMouseDidIt) {
    // Starts at 7 to show that it is set to 0 even when nothing is pressed.
    int32_t byMouse = 7;
    Frame();
    EXPECT_EQ(IsMenuBackPressed(*input, true, &byMouse), 0);
    EXPECT_EQ(byMouse, 0);

    device.SetMouseButton(1, true);
    Frame();
    EXPECT_EQ(IsMenuBackPressed(*input, false, &byMouse), 0);
    EXPECT_EQ(IsMenuBackPressed(*input, true, &byMouse), 1);
    EXPECT_EQ(byMouse, 1);

    device.SetMouseButton(1, false);
    device.SetKey(kKeyEsc, true);
    Frame();
    EXPECT_EQ(IsMenuBackPressed(*input, true, &byMouse), 1);
    EXPECT_EQ(byMouse, 0);
    Frame();
    // The out pointer may be null. Escape is still held, so the answer is already 0 on its second
    // frame.
    EXPECT_EQ(IsMenuBackPressed(*input, true, nullptr), 0);

    SetAction(14, 0.6f, 0.0f);  // "Menu Back" became non-zero
    EXPECT_EQ(IsMenuBackPressed(*input, false, &byMouse), 1);
    EXPECT_EQ(byMouse, 0);
}

// These overloads take no input object and do not use the fixture's; they answer 0 and still clear
// byMouse.
TEST_F(MenuInputTest, WithoutAnEngineNothingIsPressed) {
    int32_t byMouse = 5;
    EXPECT_EQ(IsMenuDirectionPressed(0), 0);
    EXPECT_EQ(IsMenuConfirmPressed(true), 0);
    EXPECT_EQ(IsMenuBackPressed(true, &byMouse), 0);
    EXPECT_EQ(byMouse, 0);
}

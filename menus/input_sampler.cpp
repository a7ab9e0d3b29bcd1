/*
 * Samples the local player's input actions on each Update and hands them to the action sync as
 * small integer records. Steering is read from the pad first and from the keyboard if the pad gave
 * nothing, then shaped by a dead zone and scaled. Held buttons are queued anew on each call, while
 * one-frame presses stay pending until the queue takes them. The order of the early returns
 * matters: the presence record goes out before a menu or the chat line can cut off the rest.
 */
#include "menus/input_sampler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/input/input.h"
#include "engine/input/input_action.h"
#include "game/player_list.h"
#include "game/playstate.h"
#include "menus/gui_manager.h"
#include "online/action_sync.h"

namespace {

// Action ids of the game's action table.
struct SteeringActions {
    uint32_t up, down, left, right;
};
constexpr SteeringActions kPadSteering = {1, 3, 7, 5};
constexpr SteeringActions kKeyboardSteering = {0, 2, 6, 4};
constexpr uint32_t kShootActions[] = {8, 9};
constexpr uint32_t kDashActions[] = {10, 11};
constexpr uint32_t kSpeedUpTextActions[] = {26, 23};
constexpr uint32_t kSkipActions[] = {25, 21};
constexpr uint32_t kSampledPadDown = 3;  // its dead zone is the stick's

constexpr float kDown = 0.5f;
constexpr float kFollowingDeadZone = 0.05f;
constexpr float kSampledFullTilt = 0.95f;  // of the travel beyond the dead zone gives a full value
constexpr float kAxisScale = 1000.0f;

bool Queue(uint32_t kind, uint32_t subKind, int32_t value, uint32_t player) {
    return g_ActionSync->QueueAction(CQueuedAction{kind, subKind, value, player, 0, 0});
}

bool AnyAbove(const CInput& input, const uint32_t (&actions)[2], bool edge) {
    return input.GetActionValue(actions[0], edge) > kDown || input.GetActionValue(actions[1], edge) > kDown;
}

// One steering pass: the square of the two axes mapped onto the disc, its
// length past the dead zone rescaled. A pass with any deflection makes the
// next pass's dead zone kFollowingDeadZone.
void ReadSteering(const CInput& input, const SteeringActions& actions, float& deadZone, float& x, float& y) {
    const float rawX = input.GetActionValue(actions.right, false) - input.GetActionValue(actions.left, false);
    const float rawY = input.GetActionValue(actions.up, false) - input.GetActionValue(actions.down, false);
    // A full diagonal (1, 1) becomes about 0.707 on each axis, so its length is 1, while a single
    // full axis keeps its value.
    const float discX = rawX * std::sqrt(1.0f - rawY * rawY / 2.0f);
    const float discY = rawY * std::sqrt(1.0f - rawX * rawX / 2.0f);
    const float length = std::sqrt(discX * discX + discY * discY);
    x = 0.0f;
    y = 0.0f;
    // The negated test also leaves on NaN, and it guards the divisions by length below.
    if (!(length > 0.0f))
        return;
    // With a dead zone of 0.2, a length of 0.6 gives 0.4 / 0.8 = 0.5, and dividing by 0.95 gives
    // about 0.526.
    const float scale = std::min(1.0f, std::max(0.0f, length - deadZone) / (1.0f - deadZone) / kSampledFullTilt);
    x = discX / length * scale;
    y = discY / length * scale;
    deadZone = kFollowingDeadZone;
}

}  // namespace

void CInputSampler::Update() {
    if (!g_ActionSync || !g_PlayerList || !g_PlayerList->localRecord)
        return;
    const uint32_t player = g_PlayerList->localRecord->playerId;
    Queue(kActionPresence, 0, 0, player);

    const CInput* input = GetInput();
    if (!input || (g_GuiManager && g_GuiManager->IsMenuOpen()) || (g_Playstate && g_Playstate->IsChatOpen())) {
        // A press refused earlier must not fire once the menu or chat line closes.
        speedUpTextPending = skipPending = false;
        return;
    }

    const CInputAction* padDown = input->FindAction(kSampledPadDown);
    float deadZone = padDown ? float(padDown->deadZone) / 1000.0f : 0.0f;
    float x = 0.0f, y = 0.0f;
    ReadSteering(*input, kPadSteering, deadZone, x, y);
    if (x == 0.0f && y == 0.0f)
        ReadSteering(*input, kKeyboardSteering, deadZone, x, y);
    // The cast cuts toward zero: 0.526 goes out as 526, and full tilt as 1000 or -1000.
    if (x != 0.0f)
        Queue(kActionAxis, x > 0.0f ? kAxisHorizontalAbove : kAxisHorizontalBelow, int32_t(x * kAxisScale), player);
    if (y != 0.0f)
        Queue(kActionAxis, y > 0.0f ? kAxisVerticalAbove : kAxisVerticalBelow, int32_t(y * kAxisScale), player);

    if (AnyAbove(*input, kShootActions, false))
        Queue(kActionButton, kButtonShoot, 0, player);
    if (AnyAbove(*input, kDashActions, false))
        Queue(kActionButton, kButtonDash, 0, player);

    // A press over the GUI's menu (its pages may still be fading out) is the menu's.
    if (g_GuiManager && g_GuiManager->IsCursorOverMenu())
        return;
    const bool speedUpText = AnyAbove(*input, kSpeedUpTextActions, true) || speedUpTextPending;
    // Cleared before the test below, so a press made while the playstate takes no stick input is
    // dropped, not saved for later.
    speedUpTextPending = false;
    if ((!g_Playstate || g_Playstate->AcceptsStickInput()) && speedUpText)
        speedUpTextPending = !Queue(kActionButton, kButtonSpeedUpText, 0, player);
    // Unlike speed-up-text, skip does not ask the playstate.
    if (AnyAbove(*input, kSkipActions, true) || skipPending)
        skipPending = !Queue(kActionButton, kButtonSkip, 0, player);
}

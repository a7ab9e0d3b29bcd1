#include "menus/input_sampler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/input/input.h"
#include "game/player_list.h"
#include "game/playstate.h"
#include "menus/gui_manager.h"
#include "online/action_sync.h"

namespace {

// The keyboard and the pad action of one role.
struct RoleActions {
    uint32_t keyboard;
    uint32_t pad;
};
constexpr RoleActions kUp{0, 1};
constexpr RoleActions kDown{2, 3};
constexpr RoleActions kRight{4, 5};
constexpr RoleActions kLeft{6, 7};
constexpr RoleActions kShoot{8, 9};
constexpr RoleActions kDash{10, 11};
constexpr RoleActions kSpeedUpText{26, 23};
constexpr RoleActions kSkip{25, 21};

constexpr float kPressed = 0.5f;
// A pass that found a direction leaves the next this dead zone.
constexpr float kFollowingDeadZone = 0.05f;
// Full value is reached at 95 % of the travel beyond the dead zone.
constexpr float kFullTravel = 0.95f;

float Value(const CInput& input, uint32_t id) { return input.GetActionValue(id, false); }

bool Held(const CInput& input, const RoleActions& role) {
    return Value(input, role.keyboard) > kPressed || Value(input, role.pad) > kPressed;
}

// Went above the press level on this frame.
bool Pressed(const CInput& input, uint32_t id) {
    const CInputAction* action = input.FindAction(id);
    return input.captureCounter == 0 && action && action->value > kPressed && action->previousValue <= kPressed;
}

bool PressedEither(const CInput& input, const RoleActions& role) {
    return Pressed(input, role.keyboard) || Pressed(input, role.pad);
}

void Queue(uint32_t kind, uint32_t subKind, int32_t value, uint32_t player) {
    g_ActionSync->QueueAction(new CQueuedAction{kind, subKind, value, player, 0, 0});
}

// The steering vector, pads first: the keyboard steers only when the pads
// leave a zero vector, so arrow keys work while a stick rests.
void SampleSteering(const CInput& input, float& x, float& y) {
    const CInputAction* padDown = input.FindAction(kDown.pad);
    float deadZone = padDown ? float(padDown->deadZone) / 1000.0f : 0.0f;
    x = 0.0f;
    y = 0.0f;
    for (const bool pad : {true, false}) {
        const auto value = [&input, pad](const RoleActions& role) {
            return Value(input, pad ? role.pad : role.keyboard);
        };
        const float sx = value(kRight) - value(kLeft);
        const float sy = value(kUp) - value(kDown);
        // The square of two axes mapped onto the disc: a diagonal is no faster.
        const float dx = sx * std::sqrt(std::max(0.0f, 1.0f - sy * sy * 0.5f));
        const float dy = sy * std::sqrt(std::max(0.0f, 1.0f - sx * sx * 0.5f));
        const float length = std::sqrt(dx * dx + dy * dy);
        if (length > 0.0f) {
            const float travel = deadZone < 1.0f ? std::max(0.0f, length - deadZone) / (1.0f - deadZone) : 0.0f;
            const float scale = std::min(1.0f, travel / kFullTravel);
            x = dx / length * scale;
            y = dy / length * scale;
            deadZone = kFollowingDeadZone;
        }
        if (x != 0.0f || y != 0.0f)
            return;
    }
}

}  // namespace

void CInputSampler::Update() {
    if (!g_ActionSync || !g_PlayerList)
        return;
    const uint32_t local = g_PlayerList->localRecord->playerId;
    // Every frame, so that the queue makes a record for the local player even without input.
    Queue(kActionPresence, 0, 0, local);
    const CInput* input = GetInput();
    if (!input || (g_GuiManager && g_GuiManager->menuOpen) || (g_Playstate && g_Playstate->IsChatOpen()))
        return;

    float x = 0.0f, y = 0.0f;
    SampleSteering(*input, x, y);
    if (x != 0.0f)
        Queue(kActionAxis, x > 0.0f ? kAxisHorizontalAbove : kAxisHorizontalBelow, int32_t(x * 1000.0f), local);
    if (y != 0.0f)
        Queue(kActionAxis, y > 0.0f ? kAxisVerticalAbove : kAxisVerticalBelow, int32_t(y * 1000.0f), local);
    if (Held(*input, kShoot))
        Queue(kActionButton, kButtonShoot, 0, local);
    if (Held(*input, kDash))
        Queue(kActionButton, kButtonDash, 0, local);
    // The GUI manager's menus report no hover yet: the rest is always sampled.
    if ((!g_Playstate || g_Playstate->AcceptsStickInput()) && PressedEither(*input, kSpeedUpText))
        Queue(kActionButton, kButtonSpeedUpText, 0, local);
    if (PressedEither(*input, kSkip))
        Queue(kActionButton, kButtonSkip, 0, local);
}

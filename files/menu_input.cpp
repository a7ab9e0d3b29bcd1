/*
 * Answers whether a menu direction, confirm or back is being given, trying keys, then mouse
 * buttons where they apply, then actions, and stopping at the first yes. Directions look at the
 * present state, while confirm and back need a change since the previous frame, so holding Enter
 * does not confirm again. Nothing is remembered between calls, so pacing a held direction is up to
 * the caller.
 */
#include "files/menu_input.h"

#include "engine/core/engine.h"
#include "engine/input/input.h"

namespace {

constexpr uint32_t kKeyEnter = 28;
constexpr uint32_t kKeyEsc = 1;
constexpr uint32_t kActionMenuOk = 13;
constexpr uint32_t kActionMenuBack = 14;
constexpr int kMouseLeft = 0;
constexpr int kMouseRight = 1;

struct MenuDirection {
    uint32_t key;         // arrow key code
    uint32_t gameAction;  // the steering action of that direction
    uint32_t menuAction;  // the pad's menu action of that direction
};

// Indexed by the direction number callers pass, so the order of the rows must stay up, right,
// down, left.
constexpr MenuDirection kDirections[4] = {
    {200, 0, 15},  // up
    {205, 4, 16},  // right
    {208, 2, 17},  // down
    {203, 6, 18},  // left
};

bool KeyWentDown(const CInput& input, uint32_t key) { return input.keys[key] && !input.previousKeys[key]; }

bool MouseButtonWentDown(const CInput& input, int button) {
    const CMouseRecord& mouse = input.mice[0];
    return (mouse.current.buttons[button] & kInputDown) && !(mouse.previous.buttons[button] & kInputDown);
}

// The cast gives null when the engine's input is not a CInput, and the callers then answer 0 just
// as they do without an engine.
const CInput* EngineInput() { return g_Engine ? dynamic_cast<const CInput*>(g_Engine->input) : nullptr; }

}  // namespace

int32_t IsMenuDirectionPressed(const CInput& input, int32_t direction) {
    // Keeps the index below inside the four rows of kDirections.
    if (direction < 0 || direction > 3)
        return 0;
    const MenuDirection& d = kDirections[direction];
    if (input.keys[d.key])
        return 1;
    if (input.GetActionValue(d.menuAction, false) > 0.5f)
        return 1;
    // A steering action bound to Enter or Escape would make confirm and back move the focus.
    const CInputAction* action = input.FindAction(d.gameAction);
    if (action && action->boundCode != kKeyEnter && action->boundCode != kKeyEsc &&
        input.GetActionValue(d.gameAction, false) >= 0.5f)
        return 1;
    return 0;
}

int32_t IsMenuDirectionPressed(int32_t direction) {
    const CInput* input = EngineInput();
    return input ? IsMenuDirectionPressed(*input, direction) : 0;
}

int32_t IsMenuConfirmPressed(const CInput& input, bool mouseAllowed) {
    if (KeyWentDown(input, kKeyEnter))
        return 1;
    if (mouseAllowed && MouseButtonWentDown(input, kMouseLeft))
        return 1;
    return input.GetActionValue(kActionMenuOk, true) >= 0.5f ? 1 : 0;
}

int32_t IsMenuConfirmPressed(bool mouseAllowed) {
    const CInput* input = EngineInput();
    return input ? IsMenuConfirmPressed(*input, mouseAllowed) : 0;
}

int32_t IsMenuBackPressed(const CInput& input, bool mouseAllowed, int32_t* byMouse) {
    if (byMouse)
        *byMouse = 0;
    if (KeyWentDown(input, kKeyEsc))
        return 1;
    // Escape is tested first, so when both go down in one frame the answer is 1 with *byMouse
    // still 0.
    if (mouseAllowed && MouseButtonWentDown(input, kMouseRight)) {
        if (byMouse)
            *byMouse = 1;
        return 1;
    }
    return input.GetActionValue(kActionMenuBack, true) >= 0.5f ? 1 : 0;
}

int32_t IsMenuBackPressed(bool mouseAllowed, int32_t* byMouse) {
    // Cleared here too, because without an input object the other form, which clears it, is not
    // reached.
    if (byMouse)
        *byMouse = 0;
    const CInput* input = EngineInput();
    return input ? IsMenuBackPressed(*input, mouseAllowed, byMouse) : 0;
}

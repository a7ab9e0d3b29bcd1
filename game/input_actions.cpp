/*
 * Holds the default bindings and the rule that keeps two competing actions from sharing a code.
 * RegisterGameActions feeds the table to an input object. After a rebind, OnActionRebound passes
 * the action and its own input object to ClearReboundDuplicates, where GetActionGroup decides
 * which actions compete. AreAllActionsBound asks the global input object instead.
 */
#include "game/input_actions.h"

#include "engine/input/binding_row.h"
#include "engine/input/input.h"

// Each id stands for one action on one device: Shoot is 8 on the keyboard and 9 on the pad. Pad
// code 1 appears twice, for Speed Up Text in group 0 and Menu Ok in group 1, which the group rule
// allows.
const GameInputAction kGameInputActions[] = {
    {0, "Up", kInputKindKeyboard, 200},
    {2, "Down", kInputKindKeyboard, 208},
    {6, "Left", kInputKindKeyboard, 203},
    {4, "Right", kInputKindKeyboard, 205},
    {8, "Shoot", kInputKindKeyboard, 56},
    {10, "Dash", kInputKindKeyboard, 29},
    {26, "Speed Up Text", kInputKindKeyboard, 28},
    {25, "Skip", kInputKindKeyboard, 57},
    {24, "Show Score", kInputKindKeyboard, 15},
    {27, "Chat All", kInputKindKeyboard, 20},
    {28, "Chat Team", kInputKindKeyboard, 22},
    {29, "Toggle Chat", kInputKindKeyboard, 15},
    {1, "Up", kInputKindPad, 20},
    {3, "Down", kInputKindPad, 19},
    {7, "Left", kInputKindPad, 18},
    {5, "Right", kInputKindPad, 17},
    {9, "Shoot", kInputKindPad, 6},
    {11, "Dash", kInputKindPad, 5},
    {23, "Speed Up Text", kInputKindPad, 1},
    {21, "Skip", kInputKindPad, 3},
    {22, "Show Score", kInputKindPad, 4},
    {12, "Menu/Pause", kInputKindPad, 8},
    {13, "Menu Ok", kInputKindPad, 1},
    {14, "Menu Back", kInputKindPad, 2},
    {15, "Menu Up", kInputKindPad, 41},
    {17, "Menu Down", kInputKindPad, 42},
    {18, "Menu Left", kInputKindPad, 43},
    {16, "Menu Right", kInputKindPad, 44},
};
// Computed from the array, so a new row needs no change here.
const int32_t kGameInputActionCount = sizeof kGameInputActions / sizeof kGameInputActions[0];

void RegisterGameActions(CInput& input, uint32_t padDeadZoneSetting) {
    for (const GameInputAction& action : kGameInputActions) {
        // A pad setting of 8 becomes a dead zone of 80, the fixed value of the keyboard actions.
        if (action.deviceKind == kInputKindKeyboard)
            input.AddAction(action.id, action.name, action.deviceKind, action.defaultCode, 0, 80);
        else
            input.AddAction(action.id, action.name, action.deviceKind, action.defaultCode, action.defaultCode,
                            padDeadZoneSetting * 10);
    }
}

uint32_t GetActionGroup(uint32_t id) {
    // Id 12, Menu/Pause, is outside this range and so competes with the play actions.
    if (id >= 13 && id <= 18)
        return 1;
    if (id == 29)
        return 2;
    return 0;
}

void ClearReboundDuplicates(CInput& input, const CInputAction* rebound) {
    const uint32_t group = GetActionGroup(rebound->id);
    for (int32_t i = 0; i < input.GetActionCount(); ++i) {
        CInputAction* other = input.GetAction(i);
        // If Dash is rebound to the code that Shoot holds on the same device, Shoot ends at 0. A
        // rebound action whose own code is 0 matches only actions already at 0, so nothing
        // changes.
        if (other != rebound && other->deviceKind == rebound->deviceKind && other->editedCode == rebound->editedCode &&
            GetActionGroup(other->id) == group)
            other->editedCode = 0;
    }
}

uint32_t AreAllActionsBound(uint32_t deviceKind) {
    const CInput* input = GetInput();
    return input ? AllActionsBound(*input, deviceKind) : 1;
}

void OnActionRebound(CInputAction* action) {
    if (action && action->input)
        ClearReboundDuplicates(*action->input, action);
}

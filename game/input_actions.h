#pragma once
#include <cstdint>

class CInput;
class CInputAction;

// The game's input actions with their default bindings, and the rules of the
// two binding callbacks the game object hands to the input object.

struct GameInputAction {
    uint32_t id;            // what game code asks the input for
    const char* name;       // shown on the controls screen
    uint32_t deviceKind;    // kInputKindKeyboard or kInputKindPad
    uint32_t defaultCode;   // key code or pad code
};

// In registration order: the keyboard actions, then the pad actions. Ids 19
// and 20 are none of the game's.
extern const GameInputAction kGameInputActions[];
extern const int32_t kGameInputActionCount;

// Adds every action: keyboard actions with the alternative default 0 and the
// dead zone 80, pad actions with their default as the alternative and ten
// times the settings' pad dead zone.
void RegisterGameActions(CInput& input, uint32_t padDeadZoneSetting);

// Duplicate bindings are cleared only within a group: 0 play (ids below 13
// and every id not named below), 1 menu (13 to 18), 2 chat toggle (29).
// "Show Score" and "Toggle Chat" share TAB by default in different groups.
uint32_t GetActionGroup(uint32_t id);

// After the action got a new edited code: every other action of the same
// device kind and group that holds the same edited code loses it (code 0).
void ClearReboundDuplicates(CInput& input, const CInputAction* action);

// The callbacks themselves: the binding-free test (AllActionsBound of the
// engine's input object; 1 when there is none), and the rebind rule over the
// action's own input object.
uint32_t AreAllActionsBound(uint32_t deviceKind);
void OnActionRebound(CInputAction* action);

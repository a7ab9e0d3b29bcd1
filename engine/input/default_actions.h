#pragma once
#include <cstdint>

class CInput;
class CInputAction;

// The game's input actions with their default bindings, and the rules its two
// binding callbacks follow. The game object registers these at construction
// and hands the input object callbacks built on AllActionsBound and
// ClearReboundDuplicates.

struct DefaultInputAction {
    uint32_t id;            // action id game code reads
    const char* name;       // display name
    uint32_t deviceKind;    // kInputKindKeyboard or kInputKindPad
    uint32_t defaultCode;   // key code or pad code
};

// In registration order: the keyboard actions, then the pad actions.
extern const DefaultInputAction kDefaultInputActions[];
extern const int32_t kDefaultInputActionCount;

// Adds every default action: keyboard actions with the alternative default 0
// and the dead zone 80, pad actions with their default as the alternative and
// ten times the settings' pad dead zone.
void RegisterDefaultActions(CInput& input, uint32_t padDeadZoneSetting);

// Duplicate bindings are cleared only within a group: 0 play (ids below 13
// and every id not named below), 1 menu (13 to 18), 2 chat toggle (29).
uint32_t GetActionGroup(uint32_t id);

// 1 when no action of the device kind has the edited code 0.
uint32_t AllActionsBound(const CInput& input, uint32_t deviceKind);

// After the action got a new edited code: every other action of the same
// device kind and group that holds the same edited code loses it (code 0).
void ClearReboundDuplicates(CInput& input, const CInputAction* action);

#pragma once
#include <cstdint>

class CInput;

// The three input tests every screen's menu navigation uses. Each has a form
// for a given input object and one for the engine's (answering 0 without it).

// Direction 0 up, 1 right, 2 down, 3 left: its arrow key is held, or its menu
// action is above 0.5, or its game action (unless bound to Enter or Escape)
// is at least 0.5. Held keys and sticks answer 1 on every frame.
int32_t IsMenuDirectionPressed(const CInput& input, int32_t direction);
int32_t IsMenuDirectionPressed(int32_t direction);

// Enter went down this frame; or, with mouseAllowed, the left mouse button;
// or the "Menu Ok" action became non-zero (at least 0.5) this frame.
int32_t IsMenuConfirmPressed(const CInput& input, bool mouseAllowed);
int32_t IsMenuConfirmPressed(bool mouseAllowed);

// Escape went down this frame; or, with mouseAllowed, the right mouse button
// (then *byMouse is set to 1); or the "Menu Back" action became non-zero (at
// least 0.5) this frame. byMouse, when given, is cleared first.
int32_t IsMenuBackPressed(const CInput& input, bool mouseAllowed, int32_t* byMouse);
int32_t IsMenuBackPressed(bool mouseAllowed, int32_t* byMouse);

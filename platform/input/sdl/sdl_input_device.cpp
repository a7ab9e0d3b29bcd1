/*
 * Polls SDL for the live state of keyboard, mouse and game controllers and merges it with presses
 * recorded by an event watch. Open starts the subsystems and registers the watch, whose OnEvent
 * then fills the latches and the wheel count on the thread that queues the event. BeginFrame steps
 * the latches, and the Read methods pass live key and button states through them, so it belongs
 * ahead of a frame's reads. eventMutex guards the latches, wheel and padIds; the pads pointers lie
 * outside it and the watch does not touch them.
 */
#include "platform/input/sdl/sdl_input_device.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/input/sdl/sdl_key_map.h"

namespace {

int32_t StickAxis(SDL_GameController* pad, SDL_GameControllerAxis axis) {
    const int32_t value = SDL_GameControllerGetAxis(pad, axis);
    // SDL's raw range is -32768 to 32767, so a full negative push can scale slightly past
    // -kInputAxisRange; the clamp keeps both ends equal.
    return std::clamp(value * kInputAxisRange / 32767, -kInputAxisRange, kInputAxisRange);
}

// The D-pad buttons (kInputDown each when pressed) as a hat angle; opposite
// directions cancel.
int32_t DpadHat(const uint8_t* pressed) {
    const int up = pressed[SDL_CONTROLLER_BUTTON_DPAD_UP] ? 1 : 0;
    const int down = pressed[SDL_CONTROLLER_BUTTON_DPAD_DOWN] ? 1 : 0;
    const int left = pressed[SDL_CONTROLLER_BUTTON_DPAD_LEFT] ? 1 : 0;
    const int right = pressed[SDL_CONTROLLER_BUTTON_DPAD_RIGHT] ? 1 : 0;
    const int vertical = down - up;      // -1 up, 1 down
    const int horizontal = right - left; // 1 right, -1 left
    // Indexed by (vertical + 1) * 3 + (horizontal + 1).
    static constexpr int32_t kAngles[9] = {31500, 0, 4500, 27000, kInputHatCentred, 9000, 22500, 18000, 13500};
    // Up with right gives vertical -1 and horizontal 1, so index 0 * 3 + 2 = 2 and the angle 4500.
    // Left with right alone gives index 4, centred.
    return kAngles[(vertical + 1) * 3 + (horizontal + 1)];
}

// Pad buttons in the order of the engine's pad codes 1, 2, 3, ... (A, B, X, Y,
// LB, RB, SELECT, START, LS IN, RS IN, then the rest).
constexpr SDL_GameControllerButton kButtonOrder[] = {
    SDL_CONTROLLER_BUTTON_A,          SDL_CONTROLLER_BUTTON_B,
    SDL_CONTROLLER_BUTTON_X,          SDL_CONTROLLER_BUTTON_Y,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_BACK,       SDL_CONTROLLER_BUTTON_START,
    SDL_CONTROLLER_BUTTON_LEFTSTICK,  SDL_CONTROLLER_BUTTON_RIGHTSTICK,
    SDL_CONTROLLER_BUTTON_GUIDE,      SDL_CONTROLLER_BUTTON_MISC1,
    SDL_CONTROLLER_BUTTON_PADDLE1,    SDL_CONTROLLER_BUTTON_PADDLE2,
    SDL_CONTROLLER_BUTTON_PADDLE3,    SDL_CONTROLLER_BUTTON_PADDLE4,
    SDL_CONTROLLER_BUTTON_TOUCHPAD,
};

// The engine's mouse button index of an SDL button number; -1 for none.
int32_t MouseButtonIndex(uint8_t button) {
    switch (button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    case SDL_BUTTON_X2: return 4;
    default: return -1;
    }
}

void CopyName(char* to, const char* from) {
    // A long name is cut to fit, terminator included, and a null one becomes empty.
    std::snprintf(to, kInputPadNameLength, "%s", from ? from : "");
}

}  // namespace

SdlInputDevice::~SdlInputDevice() { Close(); }

uint32_t SdlInputDevice::Open() {
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0)
        return 1;
    {
        std::lock_guard<std::mutex> lock(eventMutex);
        keyPresses = {};
        buttonPresses = {};
        padPresses = {};
    }
    eventsStarted = true;
    // Failing here does not fail Open: keyboard and mouse still work, and padsStarted stays false
    // so that EnumeratePads and OpenPad refuse.
    padsStarted = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    // Registered last, so the first event it sees finds the latches already cleared.
    SDL_AddEventWatch(&SdlInputDevice::EventWatch, this);
    return 0;
}

void SdlInputDevice::Close() {
    if (!eventsStarted)
        return;
    // The watch goes first, so that later events no longer reach this object, and the pads are
    // closed while their subsystem still runs. The eventsStarted test lets the destructor call
    // Close again without effect.
    SDL_DelEventWatch(&SdlInputDevice::EventWatch, this);
    SetCursorCaptured(false);
    for (int32_t slot = 0; slot < kInputMaxPads; ++slot)
        ClosePad(slot);
    if (padsStarted)
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    padsStarted = false;
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    eventsStarted = false;
}

void SdlInputDevice::BeginFrame() {
    // One lock covers all three, so a press from the watch cannot land between their steps.
    std::lock_guard<std::mutex> lock(eventMutex);
    keyPresses.BeginPoll();
    buttonPresses.BeginPoll();
    padPresses.BeginPoll();
}

void SdlInputDevice::SetCursorCaptured(bool capture) {
    if (capture == captured)
        return;
    captured = capture;
    // Relative mode hides the cursor and holds it in the window, which is what
    // centring it every frame did; without a video subsystem there is no cursor.
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_SetRelativeMouseMode(capture ? SDL_TRUE : SDL_FALSE);
}

bool SdlInputDevice::ReadKeyboard(uint8_t keys[kInputKeyCount]) {
    std::memset(keys, 0, kInputKeyCount);
    int32_t count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    if (!state)
        return false;
    int32_t pairCount = 0;
    const SdlKeyPair* pairs = SdlKeyPairs(pairCount);
    std::lock_guard<std::mutex> lock(eventMutex);
    // count bounds SDL's array: a scancode at or past it is taken as up instead of being read.
    // Codes without a pair keep the 0 from the memset.
    for (int32_t i = 0; i < pairCount; ++i)
        keys[pairs[i].code] = keyPresses.Read(pairs[i].code, pairs[i].scancode < count && state[pairs[i].scancode]);
    return true;
}

bool SdlInputDevice::ReadMouse(InputMouseState& state) {
    state = {};
    int x = 0;
    int y = 0;
    // SDL gives the motion since the previous call and resets it, so a second read in a frame
    // would see only what moved in between.
    const Uint32 buttons = SDL_GetRelativeMouseState(&x, &y);
    state.motionX = x;
    state.motionY = y;
    std::lock_guard<std::mutex> lock(eventMutex);
    for (uint8_t button : {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE, SDL_BUTTON_X1, SDL_BUTTON_X2}) {
        const int32_t index = MouseButtonIndex(button);
        // The mask uses SDL's number and the latch the engine's: the right button is SDL's 3, mask
        // 1 << 2 = 4, but engine index 1.
        state.buttons[index] = buttonPresses.Read(index, (buttons & SDL_BUTTON(button)) != 0);
    }
    // Taken and cleared under the same lock as the watch's additions, so a turn queued meanwhile
    // counts in the next read instead of being lost.
    state.wheel = wheel;
    wheel = 0;
    return true;
}

bool SdlInputDevice::ReadPad(int32_t slot, InputPadState& state) {
    // Neutral values are set before the checks, so a false return leaves the hats centred; a plain
    // zero would be the angle for up.
    state = {};
    for (int32_t& hat : state.hats)
        hat = kInputHatCentred;
    if (slot < 0 || slot >= kInputMaxPads)
        return false;
    SDL_GameController* pad = pads[slot];
    if (!pad || !SDL_GameControllerGetAttached(pad))
        return false;
    state.x = StickAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
    state.y = StickAxis(pad, SDL_CONTROLLER_AXIS_LEFTY);
    // Both triggers on one axis: the left one positive, the right one negative.
    state.z = StickAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT) - StickAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    state.rx = StickAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX);
    state.ry = StickAxis(pad, SDL_CONTROLLER_AXIS_RIGHTY);
    static_assert(SDL_CONTROLLER_BUTTON_MAX <= kPadPressStride, "a slot's presses have a place per button");
    // Holds the live state first and is then overwritten with the latched result, so both the hat
    // and the buttons below see short presses.
    uint8_t pressed[SDL_CONTROLLER_BUTTON_MAX];
    for (int32_t button = 0; button < SDL_CONTROLLER_BUTTON_MAX; ++button)
        pressed[button] = SDL_GameControllerGetButton(pad, SDL_GameControllerButton(button));
    {
        // SDL holds its joystick lock while it queues a pad's events: ours
        // is taken only after SDL's calls, never around them.
        std::lock_guard<std::mutex> lock(eventMutex);
        for (int32_t button = 0; button < SDL_CONTROLLER_BUTTON_MAX; ++button)
            pressed[button] = padPresses.Read(slot * kPadPressStride + button, pressed[button] != 0);
    }
    state.hats[0] = DpadHat(pressed);
    int32_t index = 0;
    // The D-pad buttons are not in kButtonOrder, since the hat reports them.
    for (SDL_GameControllerButton button : kButtonOrder)
        state.buttons[index++] = pressed[button];
    return true;
}

bool SdlInputDevice::Reacquire(InputDeviceKind kind, int32_t slot) {
    // The keyboard and mouse are not opened per device, so there is nothing to regain; a pad
    // passes only while its slot is filled and it is still attached.
    if (kind != InputDeviceKind::Pad)
        return true;
    return slot >= 0 && slot < kInputMaxPads && pads[slot] && SDL_GameControllerGetAttached(pads[slot]);
}

int32_t SdlInputDevice::EnumeratePads(InputPadInfo* list, int32_t max) {
    // -1 sets an unavailable controller subsystem apart from 0, no pads found; CountPads gives 0
    // for both.
    if (!padsStarted)
        return -1;
    int32_t found = 0;
    // Device indices shift as pads come and go; the lock keeps the count, ids and names in step
    // during the loop.
    SDL_LockJoysticks();
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count && found < max; ++index) {
        if (!SDL_IsGameController(index))
            continue;
        InputPadInfo& info = list[found++];
        // The instance id survives index shifts, so OpenPad can find the same pad by it later.
        info.handle = SDL_JoystickGetDeviceInstanceID(index);
        CopyName(info.instanceName, SDL_GameControllerNameForIndex(index));
        CopyName(info.productName, SDL_JoystickNameForIndex(index));
    }
    SDL_UnlockJoysticks();
    return found;
}

int32_t SdlInputDevice::CountPads(int32_t max) {
    if (!padsStarted)
        return 0;
    int32_t found = 0;
    SDL_LockJoysticks();
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count && found < max; ++index) {
        if (SDL_IsGameController(index))
            ++found;
    }
    SDL_UnlockJoysticks();
    return found;
}

bool SdlInputDevice::OpenPad(int32_t slot, int32_t handle) {
    if (!padsStarted || slot < 0 || slot >= kInputMaxPads)
        return false;
    // The slot is emptied even if the handle turns out to be gone, and the null left here lets the
    // test after the search detect both a missing pad and a failed open.
    ClosePad(slot);
    SDL_LockJoysticks();
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index) {
        if (SDL_JoystickGetDeviceInstanceID(index) == handle) {
            pads[slot] = SDL_GameControllerOpen(index);
            break;
        }
    }
    SDL_UnlockJoysticks();
    if (!pads[slot])
        return false;
    // SDL is asked for the id before eventMutex is taken, the lock order ReadPad keeps too. Until
    // the id is stored, the watch ignores this pad's buttons.
    const int32_t id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pads[slot]));
    std::lock_guard<std::mutex> lock(eventMutex);
    padIds[slot] = id;
    return true;
}

void SdlInputDevice::ClosePad(int32_t slot) {
    if (slot < 0 || slot >= kInputMaxPads || !pads[slot])
        return;
    {
        std::lock_guard<std::mutex> lock(eventMutex);
        // Cleared before the close, so the watch stops matching this pad. The lock ends before SDL
        // is called, because SDL may hold its joystick lock while the watch waits for ours.
        padIds[slot] = -1;
    }
    SDL_GameControllerClose(pads[slot]);
    pads[slot] = nullptr;
}

int SdlInputDevice::EventWatch(void* self, SDL_Event* event) {
    static_cast<SdlInputDevice*>(self)->OnEvent(*event);
    // SDL ignores a watch's result, so the event stays in the queue for the window's pump.
    return 0;
}

void SdlInputDevice::OnEvent(const SDL_Event& event) {
    std::lock_guard<std::mutex> lock(eventMutex);
    switch (event.type) {
    case SDL_MOUSEWHEEL: {
        // A flipped wheel reports the opposite sign: y = -1 becomes 1 notch and adds
        // kInputWheelNotch.
        const int32_t notches = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        wheel += notches * kInputWheelNotch;
        break;
    }
    case SDL_KEYDOWN:
        // A repeat is no new press: the key is held, and its state says so.
        if (event.key.repeat == 0)
            keyPresses.Press(SdlScancodeToKeyCode(event.key.keysym.scancode));
        break;
    case SDL_KEYUP: keyPresses.Release(SdlScancodeToKeyCode(event.key.keysym.scancode)); break;
    case SDL_MOUSEBUTTONDOWN: buttonPresses.Press(MouseButtonIndex(event.button.button)); break;
    case SDL_MOUSEBUTTONUP: buttonPresses.Release(MouseButtonIndex(event.button.button)); break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        // The search goes on after a match, so a pad opened in two slots is recorded in both.
        for (int32_t slot = 0; slot < kInputMaxPads; ++slot)
            if (padIds[slot] == event.cbutton.which && event.cbutton.button < kPadPressStride) {
                // Button 3 of slot 1 lands at 1 * 32 + 3 = 35; the bound above keeps a button out
                // of the next slot's range.
                const int32_t index = slot * kPadPressStride + event.cbutton.button;
                if (event.type == SDL_CONTROLLERBUTTONDOWN)
                    padPresses.Press(index);
                else
                    padPresses.Release(index);
            }
        break;
    default: break;
    }
}

#pragma once
#include <mutex>

#include "platform/input/input_device.h"
#include "platform/input/press_latch.h"

typedef struct _SDL_GameController SDL_GameController;
union SDL_Event;

// Keyboard, mouse and pads through SDL2. The keyboard and mouse are read as
// SDL's state (so the window's event pump must run each frame); an event
// watch catches wheel turns and every press as the pump queues them, so a
// key, mouse button or pad button pressed and released between two polls
// reads as down in the first poll after it. Typed characters and focus
// changes are the window's: its message pump alone reads them. Pads are SDL
// game controllers.
class SdlInputDevice final : public IInputDevice {
public:
    SdlInputDevice() = default;
    ~SdlInputDevice() override;
    SdlInputDevice(const SdlInputDevice&) = delete;
    SdlInputDevice& operator=(const SdlInputDevice&) = delete;

    uint32_t Open() override;
    void Close() override;
    void BeginFrame() override;
    void SetCursorCaptured(bool captured) override;
    bool ReadKeyboard(uint8_t keys[kInputKeyCount]) override;
    bool ReadMouse(InputMouseState& state) override;
    bool ReadPad(int32_t slot, InputPadState& state) override;
    bool Reacquire(InputDeviceKind kind, int32_t slot) override;
    int32_t EnumeratePads(InputPadInfo* pads, int32_t max) override;
    int32_t CountPads(int32_t max) override;
    bool OpenPad(int32_t slot, int32_t handle) override;
    void ClosePad(int32_t slot) override;
    int32_t TakeCharacters(uint8_t*, int32_t) override { return 0; }
    int32_t TakeFocusChange() override { return -1; }

private:
    static int EventWatch(void* self, SDL_Event* event);
    void OnEvent(const SDL_Event& event);

    bool eventsStarted = false;       // the events subsystem is ours to quit
    bool padsStarted = false;         // the game-controller subsystem is ours to quit
    bool captured = false;            // relative mouse mode is on
    SDL_GameController* pads[kInputMaxPads] = {};  // null when the slot is empty

    // Filled by the event watch, which runs on whichever thread queues an event.
    std::mutex eventMutex;
    int32_t wheel = 0;                    // counts since the last mouse read
    int32_t padIds[kInputMaxPads] = {-1, -1, -1, -1};  // joystick instance id per open slot
    InputPressLatch<kInputKeyCount> keyPresses;              // by engine key code
    InputPressLatch<kInputMouseButtonCount> buttonPresses;   // by mouse button index
    static constexpr int32_t kPadPressStride = 32;          // at least SDL's controller buttons
    InputPressLatch<kInputMaxPads * kPadPressStride> padPresses;  // by slot, then SDL controller button
};

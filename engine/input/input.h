#pragma once
#include <cstdint>
#include <memory>

#include "engine/core/devices.h"
#include "engine/core/ptr_array.h"
#include "engine/input/device_watch.h"
#include "engine/input/input_action.h"
#include "platform/input/input_device.h"

// The game's two binding callbacks. The first answers 1 when every action of
// the device kind has a non-zero edited code; the second clears the edited
// code of the actions that the given action's new code now duplicates.
typedef uint32_t (*BindingFreeCallback)(uint32_t deviceKind);
typedef void (*RebindCallback)(CInputAction* action);

// One mouse as the input object keeps it.
struct CMouseRecord {
    InputMouseState current;    // this frame's read; zero when not read
    InputMouseState previous;   // the frame before
    float cursorX;              // sum of all motions, unbounded; 0 at start
    float cursorY;
    float motion[3];            // x and y of this frame: counts x motion scale x mouse sensitivity; [2] unused
    float motionScale;          // 1.5 for the system mouse
};

// The engine's one input object: keyboard, mouse and up to four pads read once
// per engine frame, the named actions bound to keys or pad controls, the
// characters typed since the game last took them, and the thread that
// watches for pads.
//
// Other code reads these fields directly: keys and previousKeys (newly pressed
// = set now and clear before), mice[0]'s cursor, motion and button bytes (a
// click is taken on release: clear now, set before), typed and typedCount, captureCounter,
// suspended and windowActive.
class CInput final : public NX_IInput {
public:
    static constexpr int32_t kMouseRecordCount = 8;
    static constexpr int32_t kTypedRoom = 64;

    // Reads the devices of this run (CreateInputDevice). Never fails; see errorCode.
    CInput();
    // Reads the given devices, which the caller keeps and which must outlive
    // this object: tests and recorded runs feed a ScriptedInputDevice.
    explicit CInput(IInputDevice& device);
    // Stops the watch thread, lets the cursor go, saves "controls.bin", deletes
    // every action and closes the devices.
    ~CInput() override;
    CInput(const CInput&) = delete;
    CInput& operator=(const CInput&) = delete;

    // The per-frame poll, under "ENGINEMUTEX". appActive is the window
    // procedure's application-active flag; the cursor is captured while it
    // and windowActive are both set. Characters and focus changes that the
    // device itself makes (recorded input) are handled as the window
    // procedure handles the window's.
    void Update(uint8_t appActive = 1) override;

    // Appends an action with codes 0 and values 0.0; answers it, or null when
    // the list could not grow.
    CInputAction* AddAction(uint32_t id, const char* name, uint32_t deviceKind, uint32_t defaultCode,
                            uint32_t alternativeDefaultCode, uint32_t deadZone);
    // The first action with the id, or null.
    CInputAction* FindAction(uint32_t id) const;
    int32_t GetActionCount() const { return actions->GetCount(); }
    CInputAction* GetAction(int32_t index) const { return actions->Get<CInputAction>(index); }
    // The action's value; with edge only on the first frame of a press. 0.0
    // for an unknown id and while the capture counter is not 0.
    float GetActionValue(uint32_t id, bool edge) const;

    // Takes "controls.bin" (1) or applies the defaults (0). Called once, after
    // the actions were registered. A damaged file, or a later version's, is
    // kept aside and the defaults are saved at once; actions a sound file
    // does not hold take their defaults.
    uint32_t LoadControls();
    // Writes "controls.bin" with the bound codes; nothing while no action
    // exists or while a file that could not be kept aside stands there.
    void SaveControls() const;
    // Every action takes its default binding.
    void ResetAllBindings();

    void SetBindingFreeCallback(BindingFreeCallback callback) { bindingFreeCallback = callback; }
    void SetRebindCallback(RebindCallback callback) { rebindCallback = callback; }

    // A character message of the window, kept after those before it: a
    // quick typist puts two in one frame. Past the buffer's room (far more
    // than a person types in a frame) further ones are dropped.
    void AddTextChar(uint8_t c) override {
        if (c != 0 && typedCount < kTypedRoom)
            typed[typedCount++] = c;
    }
    // The game took this frame's characters.
    void ClearTypedCharacters() { typedCount = 0; }
    // What lies on top answered this frame's presses, clicks and characters:
    // nothing read after it this frame sees them again. Held keys stay held.
    void ConsumeFrameInput();

    // The engine's view of the object (its device seam).
    uint32_t GetErrorCode() const override { return errorCode; }
    uint32_t GetWindowActive() const override { return windowActive; }
    void SetWindowActive(uint32_t active) override { windowActive = active; }

    // Value 0.0..1.0 of a pad code on pad slot 0; 0.0 for codes outside 1..44
    // and while no pad is open.
    float GetPadControlValue(uint32_t code) const;

    // Closes the pads, enumerates the attached ones (an Xbox pad into slot 0)
    // and opens them; 0 on failure (the caller then sets openPadCount to 0).
    uint32_t DetectPads();

    // The watch thread counts at once instead of at the end of its wait.
    void WakeDeviceWatch() { ::WakeDeviceWatch(watch); }

    IInputDevice* device = nullptr;             // the devices read; null when none could be made
    std::unique_ptr<IInputDevice> ownedDevice;  // the back-end made by CInput(); empty when the caller gave one
    CDeviceWatch watch;
    int32_t padHandles[kInputMaxPads];          // device handle enumerated into each slot; -1 none
    CMouseRecord mice[kMouseRecordCount];       // [0] is the system mouse; 1..7 mirror its states
    int32_t rawMouseCount = 0;                  // mice listed besides the system mouse: none are
    InputPadState padStates[kInputMaxPads];
    uint32_t padIsXbox[kInputMaxPads];          // 1 when the pad in that slot is an Xbox pad
    uint8_t controlsFileKept = 0;               // 1: an unusable "controls.bin" not kept aside: never written over
    uint8_t keys[kInputKeyCount];               // 1 held, 0 released, by key code
    uint8_t previousKeys[kInputKeyCount];       // keys of the frame before
    int32_t openPadCount = 0;                   // slots 0..openPadCount-1 hold open pads
    uint32_t windowActive = 1;                  // pads are read and the cursor captured only while set
    uint32_t errorCode = 0;                     // 0 none; 1 no input system (see IInputDevice::Open)
    int32_t captureCounter = 0;                 // every action reads 0.0 while not 0
    uint32_t padRedetectDisabled = 0;           // 1 after a failed detection, for the rest of the run
    uint8_t suspended = 0;                      // while set nothing is read: all released
    NX_CPtrArray* actions = nullptr;            // of CInputAction, owned, in registration order
    BindingFreeCallback bindingFreeCallback = nullptr;
    RebindCallback rebindCallback = nullptr;
    uint8_t typed[kTypedRoom] = {};             // characters typed since the game took them, in order
    int32_t typedCount = 0;                     // of typed; cleared by the game each frame
    int32_t pollNumber = -1;                    // of the last poll, from 0: the frame recorded input counts

private:
    void Construct();
    // Recorded characters and focus changes, as the window's messages would bring them.
    uint8_t TakeDeviceMessages(uint8_t appActive);
    void ReadMouse();
    void ReadKeyboard();
    void ReadPads();
};

// The engine's input object; null when the engine has none or its input is not a CInput.
CInput* GetInput();

// The window procedure's rule for the application being activated (1) or
// deactivated (0): in full-screen display mode (settings mode 0) the
// application-active flag g_AppActive follows it, in the window modes the
// input's window-active flag does (when there is an input object).
void ApplyAppActivation(uint32_t active, NX_IInput* input);

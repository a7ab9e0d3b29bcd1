#pragma once
#include <cstdint>

class CInput;

// Device kinds of an action.
constexpr uint32_t kInputKindKeyboard = 0;
constexpr uint32_t kInputKindPad = 1;
constexpr uint32_t kPadCodeCount = 44;      // pad codes run 1..44, all on pad slot 0
constexpr uint32_t kKeyEscape = 1;          // never taken by a key capture
constexpr uint32_t kActionNameLength = 40;  // bytes, terminator included

// One named input that game code reads by id, bound to one key or one pad control.
class CInputAction {
public:
    // previous := current; current from the bound code (0 while capture is armed).
    void Update();
    // Back to the default codes; a pad action takes its alternative default
    // when pad slot 0 is not an Xbox pad.
    void ResetBinding(bool padSlot0IsXbox);
    // The first code in use on the action's device that is in neither list:
    // keys 1..236 pressed, pad codes 1..44 above 0.5; 0 when none.
    uint32_t CaptureBinding(const uint32_t* excludedKeys, uint32_t excludedKeyCount,
                            const uint32_t* excludedPadCodes, uint32_t excludedPadCount) const;
    // One frame of a key capture; 1 when a code was taken as the edited code.
    // Arms only after a frame with nothing pressed, and never takes ESC.
    uint32_t Capture();
    // apply: edited code -> bound code; otherwise bound code -> edited code.
    void SaveOrRestoreBinding(bool apply);

    uint32_t captureArmed;      // 1 while a capture waits for a press; the value reads 0 meanwhile
    uint32_t id;                // what game code asks for; unique in the list
    uint32_t boundCode;         // read each frame and saved in "controls.bin"; 0 unbound
    uint32_t editedCode;        // the controls screen's working copy; 0 unbound
    uint32_t defaultCode;
    uint32_t alternativeDefaultCode; // pad actions when pad slot 0 is not an Xbox pad
    float value;                // 0.0..1.0 this frame
    float previousValue;        // 0.0..1.0 the frame before
    char name[kActionNameLength]; // display name; several actions may share one
    uint32_t deviceKind;        // kInputKindKeyboard or kInputKindPad
    uint32_t deadZone;          // thousandths of full deflection, for the game's stick reading
    CInput* input;              // the owning input object, whose devices the action reads
};

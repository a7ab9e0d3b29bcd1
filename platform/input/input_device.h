#pragma once
#include <cstdint>
#include <memory>
#include <string>

// What the engine's input object needs of the input hardware, whatever reads it.
//
// Key codes are the engine's key numbering, the one "controls.bin" stores: PC
// set-1 scan codes with the extended keys at 128 + code (ESC 1, ENTER 28, left
// CTRL 29, SHIFT 42 and 54, keypad ENTER 156, HOME 199, LEFT 203, RIGHT 205,
// END 207, DELETE 211). Pad axes read -1000..1000 with no dead zone.

constexpr int kInputKeyCount = 256;
constexpr int kInputMouseButtonCount = 8;
constexpr int kInputMaxPads = 4;            // pad slots of the engine
constexpr int kInputPadButtonCount = 128;
constexpr int kInputPadNameLength = 128;    // bytes, terminator included
constexpr uint8_t kInputDown = 0x80;        // a held key or button byte
constexpr int32_t kInputAxisRange = 1000;   // an axis at full deflection
constexpr int32_t kInputHatCentred = -1;
constexpr int32_t kInputWheelNotch = 120;   // wheel counts per notch

// One read of the mouse.
struct InputMouseState {
    int32_t motionX;                        // counts moved right since the last read
    int32_t motionY;                        // counts moved down since the last read
    int32_t wheel;                          // counts turned away from the user since the last read
    uint8_t buttons[kInputMouseButtonCount]; // kInputDown while held: 0 left, 1 right, 2 middle, 3 and 4 side
    // Recorded input may place the pointer instead of moving it: with placed
    // set, the cursor goes to (placeX, placeY) of the GUI scale (right and up
    // positive) before the motion counts apply.
    uint8_t placed;
    int32_t placeX;
    int32_t placeY;
};

// One read of a pad, laid out like the extended joystick state the engine's
// pad-code table reads. Axes are -1000..1000, 0 when the pad has no such axis.
struct InputPadState {
    int32_t x;                  // left stick, right positive
    int32_t y;                  // left stick, down positive
    int32_t z;                  // left trigger minus right trigger
    int32_t rx;                 // right stick, right positive
    int32_t ry;                 // right stick, down positive
    int32_t rz;
    int32_t sliders[2];
    int32_t hats[4];            // hundredths of a degree clockwise from up; kInputHatCentred when centred
    uint8_t buttons[kInputPadButtonCount]; // kInputDown while held
    int32_t vx, vy, vz;         // velocity axes
    int32_t vrx, vry, vrz;      // angular-velocity axes
    int32_t velocitySliders[2];
    int32_t ax, ay, az;         // acceleration axes
    int32_t arx, ary, arz;      // angular-acceleration axes
    int32_t accelerationSliders[2];
    int32_t fx, fy, fz;         // force axes
    int32_t frx, fry, frz;      // torque axes
    int32_t forceSliders[2];
};

// An attached pad as the enumeration lists it.
struct InputPadInfo {
    int32_t handle;                             // the back-end's id; stays the same while the pad is attached
    char instanceName[kInputPadNameLength];     // the name of this pad
    char productName[kInputPadNameLength];      // the name of its product
};

enum class InputDeviceKind { Keyboard, Mouse, Pad };

// Every call but CountPads comes from the main thread.
class IInputDevice {
public:
    virtual ~IInputDevice() = default;

    // 0 when the devices can be read; 1 when the input system cannot start at
    // all. Pads failing to start is not an error: EnumeratePads then fails.
    virtual uint32_t Open() = 0;
    // Closes every pad and lets the cursor go.
    virtual void Close() = 0;

    // Called first in every poll, also while reads are suspended.
    virtual void BeginFrame() = 0;
    // Captured: relative motion, the cursor hidden and held at the window centre.
    virtual void SetCursorCaptured(bool captured) = 0;

    // Each read answers false when the device could not be read; the caller
    // then calls Reacquire and reads once more.
    virtual bool ReadKeyboard(uint8_t keys[kInputKeyCount]) = 0;  // kInputDown per held key code
    virtual bool ReadMouse(InputMouseState& state) = 0;
    virtual bool ReadPad(int32_t slot, InputPadState& state) = 0;
    virtual bool Reacquire(InputDeviceKind kind, int32_t slot) = 0;

    // Lists up to max attached pads in the back-end's order; -1 when pads
    // cannot be enumerated.
    virtual int32_t EnumeratePads(InputPadInfo* pads, int32_t max) = 0;
    // The number of attached pads, at most max. Safe on any thread.
    virtual int32_t CountPads(int32_t max) = 0;
    // Opens an enumerated pad into a slot (0..kInputMaxPads-1).
    virtual bool OpenPad(int32_t slot, int32_t handle) = 0;
    // Closing an empty slot does nothing.
    virtual void ClosePad(int32_t slot) = 0;

    // Characters that the device itself types (recorded input) since the last
    // call, oldest first, as Latin-1 codes (8 backspace and 127 word-backspace
    // included); answers how many were stored, at most max. Call until it
    // answers 0. A device reading the real keyboard types none: the window's
    // message pump alone carries what is typed into the window.
    virtual int32_t TakeCharacters(uint8_t* out, int32_t max) = 0;
    // A focus change that the device itself makes (recorded input) since the
    // previous call: 1 gained, 0 lost, -1 none. The real window's focus comes
    // through its message pump only.
    virtual int32_t TakeFocusChange() = 0;
    // True for a device whose pads come and go by its own recorded lines: its
    // pads are counted in every poll instead of by the watch thread, so a
    // recorded run sees a pad at the same poll every time.
    virtual bool CountsPadsInPoll() const { return false; }
    // How many frames of play the game has run so far, told before each poll:
    // recorded input keyed to frames of play is applied by it.
    virtual void SetFramesPlayed(uint32_t) {}
};

// The back-end for this run: the scripted one when headless (playing the
// recorded-input file named by KELTO_INPUT_SCRIPT, if set), SDL otherwise.
// Null, with the reason in error, when the recorded input cannot be read.
std::unique_ptr<IInputDevice> CreateInputDevice(std::string& error);

#pragma once
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/input/input_device.h"
#include "platform/input/press_latch.h"
#include "platform/input/scripted/input_script.h"

// Input that tests and headless runs feed instead of a person: keys, mouse,
// pads, characters and focus, set by the feeding calls below or played from a
// recorded-input script (format in input_script.h), whose lines are applied at
// the start of their poll. Held keys, buttons, axes and hats keep their value
// until changed; motion, wheel and characters are used up by the next read. A
// key or button pressed and released before a poll (both on one frame of the
// script) reads as down in that poll and up in the next, as a tap between two
// polls of a real device does.
class ScriptedInputDevice final : public IInputDevice {
public:
    static constexpr int32_t kMaxPads = 16;   // pads attached over a run, detached ones included

    ScriptedInputDevice() = default;
    ScriptedInputDevice(const ScriptedInputDevice&) = delete;
    ScriptedInputDevice& operator=(const ScriptedInputDevice&) = delete;

    // Feeding.
    void SetKey(uint8_t code, bool down);
    void ReleaseAllKeys();
    void MoveMouse(int32_t dx, int32_t dy);
    // Places the cursor at x, y of the GUI scale at the next read (see InputMouseState).
    void PlacePointer(int32_t x, int32_t y);
    // Motion and wheel add up until the next read, saturating at the int32 ends.
    void TurnWheel(int32_t counts);
    void SetMouseButton(int32_t button, bool down);
    void TypeCharacter(uint8_t c);
    // Latin-1 characters of a UTF-8 text; others are dropped.
    void TypeText(const char* utf8);
    void SetFocus(bool focused) { focusChange = focused ? 1 : 0; }
    // Plugs a pad in and answers its handle, or -1 once kMaxPads were attached.
    // Enumeration lists attached pads in the order they were attached.
    int32_t AttachPad(const char* instanceName, const char* productName);
    void DetachPad(int32_t handle);
    // The state an attached pad reports, to change in place; null for an
    // unknown handle. Hats start centred.
    InputPadState* PadState(int32_t handle);

    // Faults, for tests of the recovery paths: the next count reads of that
    // kind fail; enumeration fails; opening a pad fails.
    void FailReads(InputDeviceKind kind, int32_t count);
    void SetEnumerationFails(bool fails) { enumerationFails = fails; }
    void SetPadOpenFails(bool fails) { padOpenFails = fails; }

    // Recorded input. Answers false with the reason when the script is not valid.
    bool LoadScript(const std::string& text, std::string& error);
    // The file must be a regular file of at most kInputScriptMaxBytes.
    bool LoadScriptFile(const std::string& path, std::string& error);
    // Polls begun so far minus one: -1 before the first.
    int32_t Frame() const { return frame; }
    // Frames of play run, as the game last told.
    uint32_t FramesPlayed() const { return framesPlayed; }
    // True once every line of the script has been applied and every character of it typed.
    bool ScriptFinished() const { return nextEvent >= script.events.size() && dueCharacters.empty(); }
    // While held the script waits: polls go on, but are not counted and apply
    // no line, so a walk can wait for what another process does.
    void HoldScript(bool held) { scriptHeld = held; }

    // What the input object asked for.
    bool IsCursorCaptured() const { return cursorCaptured; }
    // The handle opened into a slot, -1 when the slot is empty.
    int32_t OpenedPad(int32_t slot) const { return slot >= 0 && slot < kInputMaxPads ? opened[slot] : -1; }

    uint32_t Open() override { return 0; }
    void Close() override;
    void BeginFrame() override;
    void SetCursorCaptured(bool captured) override { cursorCaptured = captured; }
    bool ReadKeyboard(uint8_t out[kInputKeyCount]) override;
    bool ReadMouse(InputMouseState& state) override;
    bool ReadPad(int32_t slot, InputPadState& state) override;
    bool Reacquire(InputDeviceKind, int32_t) override { return true; }
    int32_t EnumeratePads(InputPadInfo* list, int32_t max) override;
    int32_t CountPads(int32_t max) override;
    bool OpenPad(int32_t slot, int32_t handle) override;
    void ClosePad(int32_t slot) override;
    int32_t TakeCharacters(uint8_t* out, int32_t max) override;
    int32_t TakeFocusChange() override;
    bool CountsPadsInPoll() const override { return true; }
    void SetFramesPlayed(uint32_t count) override { framesPlayed = count; }

private:
    struct Pad {
        InputPadInfo info;      // handle is the index in pads
        InputPadState state;
        bool attached;
    };

    bool TakeFailure(InputDeviceKind kind);
    void ApplyDueLines();  // the script's lines of the poll begun, and its next character
    void Apply(const InputScriptEvent& event);

    uint8_t keys[kInputKeyCount] = {};      // kInputDown while held
    InputPressLatch<kInputKeyCount> keyPresses;
    InputPressLatch<kInputMouseButtonCount> buttonPresses;
    InputPressLatch<kMaxPads * kInputPadButtonCount> padPresses;  // by pad handle, then button
    InputMouseState mouse = {};             // motion and wheel pending for the next read
    std::vector<uint8_t> typed;             // characters not yet taken, oldest first
    int32_t focusChange = -1;               // 1 gained, 0 lost, -1 none pending
    bool cursorCaptured = false;

    // Guards the attached flags and count, which the watch thread counts.
    mutable std::mutex padMutex;
    Pad pads[kMaxPads] = {};
    int32_t padCount = 0;                   // pads ever attached; the next handle
    int32_t opened[kInputMaxPads] = {-1, -1, -1, -1};  // handle per slot, -1 empty

    int32_t failures[3] = {};               // reads still to fail, per InputDeviceKind
    bool enumerationFails = false;
    bool padOpenFails = false;

    InputScript script;
    size_t nextEvent = 0;                   // first script event not yet applied
    int32_t lastLinePoll = 0;               // poll the last applied line applied at; "+N" lines count from it
    std::vector<int32_t> scriptPads;        // handle of each script pad number, -1 before attach
    std::deque<uint8_t> dueCharacters;      // the script's characters not yet typed, one a poll
    int32_t frame = -1;
    uint32_t framesPlayed = 0;
    bool scriptHeld = false;
};

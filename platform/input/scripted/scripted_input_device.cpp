/*
 * Stands in for keyboard, mouse and pads with state held in memory: feeding calls and script
 * events change it, and the read calls copy it out. BeginFrame opens a poll and must run before
 * that poll's reads, because it applies the script lines now due and then turns over the press
 * latches the reads consult. Script events change the same state as direct feeding, so the two can
 * be mixed. Pads are known by handle; scriptPads maps a script's pad numbers to handles, and
 * opened maps slots to them.
 */
#include "platform/input/scripted/scripted_input_device.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/input/latin1_text.h"
#include "platform/os/user_file.h"

// Only a change from up to down marks a press, so feeding down again for a held key adds none. The
// mark outlives the release: after down and up before one poll, keys[code] is 0 but the latch
// still reports the tap.
void ScriptedInputDevice::SetKey(uint8_t code, bool down) {
    if (down && !keys[code])
        keyPresses.Press(code);
    keys[code] = down ? kInputDown : 0;
}

// Clears what is held but not the presses already marked, so a key pressed since the last poll
// still reads down once.
void ScriptedInputDevice::ReleaseAllKeys() { std::memset(keys, 0, sizeof keys); }

namespace {

// Motion piles up between reads; a script may pile up more than 32 bits hold.
int32_t SaturatingAdd(int32_t a, int32_t b) {
    // The sum of two 32-bit values fits in 64 bits, so it can be compared before narrowing:
    // INT32_MAX + 1 gives INT32_MAX.
    const int64_t sum = int64_t(a) + b;
    return sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : int32_t(sum);
}

}  // namespace

void ScriptedInputDevice::MoveMouse(int32_t dx, int32_t dy) {
    mouse.motionX = SaturatingAdd(mouse.motionX, dx);
    mouse.motionY = SaturatingAdd(mouse.motionY, dy);
}

void ScriptedInputDevice::PlacePointer(int32_t x, int32_t y) {
    // Motion before the placement no longer counts; motion after it does.
    mouse.motionX = 0;
    mouse.motionY = 0;
    // Stays set until a mouse read succeeds; a second placement before that replaces the first.
    mouse.placed = 1;
    mouse.placeX = x;
    mouse.placeY = y;
}

void ScriptedInputDevice::TurnWheel(int32_t counts) { mouse.wheel = SaturatingAdd(mouse.wheel, counts); }

void ScriptedInputDevice::SetMouseButton(int32_t button, bool down) {
    if (button < 0 || button >= kInputMouseButtonCount)
        return;
    if (down && !mouse.buttons[button])
        buttonPresses.Press(button);
    mouse.buttons[button] = down ? kInputDown : 0;
}

void ScriptedInputDevice::TypeCharacter(uint8_t c) { typed.push_back(c); }

// Goes straight to typed, not through the script's queue, so one TakeCharacters call can return
// the whole text. A null text adds nothing.
void ScriptedInputDevice::TypeText(const char* utf8) {
    std::vector<uint8_t> codes(utf8 ? std::strlen(utf8) : 0);
    const int32_t count = Utf8ToLatin1(utf8, codes.data(), static_cast<int32_t>(codes.size()));
    typed.insert(typed.end(), codes.begin(), codes.begin() + count);
}

// Handles are indexes into pads and are not reused: a pad plugged in again gets a new one, and a
// detached pad still counts towards the limit.
int32_t ScriptedInputDevice::AttachPad(const char* instanceName, const char* productName) {
    std::lock_guard<std::mutex> lock(padMutex);
    if (padCount == kMaxPads)
        return -1;
    Pad& pad = pads[padCount];
    pad = {};
    pad.info.handle = padCount;
    std::snprintf(pad.info.instanceName, kInputPadNameLength, "%s", instanceName ? instanceName : "");
    std::snprintf(pad.info.productName, kInputPadNameLength, "%s", productName ? productName : "");
    // A hat at zero points up, so clearing the state is not enough to centre it.
    for (int32_t& hat : pad.state.hats)
        hat = kInputHatCentred;
    pad.attached = true;
    return padCount++;
}

void ScriptedInputDevice::DetachPad(int32_t handle) {
    std::lock_guard<std::mutex> lock(padMutex);
    if (handle >= 0 && handle < padCount)
        pads[handle].attached = false;
}

// Answers for detached pads too. The lock covers only the lookup, and the caller changes the state
// after it is released. The pointer stays good for the device's life, as pads is a fixed array.
InputPadState* ScriptedInputDevice::PadState(int32_t handle) {
    std::lock_guard<std::mutex> lock(padMutex);
    return handle >= 0 && handle < padCount ? &pads[handle].state : nullptr;
}

// Replaces the count instead of adding to it, so 0 cancels failures still pending.
void ScriptedInputDevice::FailReads(InputDeviceKind kind, int32_t count) {
    failures[static_cast<int>(kind)] = count;
}

bool ScriptedInputDevice::TakeFailure(InputDeviceKind kind) {
    int32_t& left = failures[static_cast<int>(kind)];
    if (left <= 0)
        return false;
    --left;
    return true;
}

bool ScriptedInputDevice::LoadScript(const std::string& text, std::string& error) {
    // The parser empties its target first, so a failed load also drops the script loaded before.
    if (!ParseInputScript(text, script, error))
        return false;
    nextEvent = 0;
    lastLinePoll = 0;
    dueCharacters.clear();
    scriptPads.assign(script.padNames.size() / 2, -1);
    return true;
}

bool ScriptedInputDevice::LoadScriptFile(const std::string& path, std::string& error) {
    std::vector<uint8_t> bytes;
    const OsReadResult result = OsReadUserFile(path, kInputScriptMaxBytes, bytes);
    if (result != OsReadResult::Ok) {
        error = "cannot read " + path + ": " + OsReadResultText(result);
        return false;
    }
    if (!LoadScript(std::string(bytes.begin(), bytes.end()), error)) {
        error = path + " " + error;
        return false;
    }
    return true;
}

// Attached pads and fed state are kept; only the slots and the cursor capture are given up.
void ScriptedInputDevice::Close() {
    for (int32_t slot = 0; slot < kInputMaxPads; ++slot)
        ClosePad(slot);
    cursorCaptured = false;
}

void ScriptedInputDevice::BeginFrame() {
    // Lines go before the latches turn over, so key 28 down and up on frame 3 reads down at poll 3
    // and up at poll 4; the other order would show the tap a poll late. While the script is held
    // the latches still turn over, for input fed directly.
    if (!scriptHeld)
        ApplyDueLines();
    // What went down since the last poll, this poll's lines included.
    keyPresses.BeginPoll();
    buttonPresses.BeginPoll();
    padPresses.BeginPoll();
}

void ScriptedInputDevice::ApplyDueLines() {
    // Starts at -1, so the first poll is 0. It advances in play mode too, since "+N" lines count
    // polls in both modes.
    ++frame;
    const int64_t now = script.playFrames ? int64_t(framesPlayed) : int64_t(frame);
    while (nextEvent < script.events.size()) {
        const InputScriptEvent& event = script.events[nextEvent];
        // The first line not yet due ends the loop, so no later line overtakes it. With the last
        // line applied at poll 10, +5 is due at poll 15. The 64-bit sum cannot overflow.
        if (event.relative ? int64_t(frame) < int64_t(lastLinePoll) + event.frame : event.frame > now)
            break;
        Apply(event);
        // Updated after each event, so the zero-wait characters behind the first of a "+N" text
        // come due in this same pass.
        lastLinePoll = frame;
        ++nextEvent;
    }
    // The game keeps one character a poll, the last one typed: the script's
    // go one a poll, in order, lest all but the last of a text be lost.
    if (!dueCharacters.empty()) {
        // The text abc applied at poll 4 is typed at polls 4, 5 and 6, and lines due meanwhile do
        // not wait for it.
        TypeCharacter(dueCharacters.front());
        dueCharacters.pop_front();
    }
}

void ScriptedInputDevice::Apply(const InputScriptEvent& event) {
    // The parser passes only numbers of pads attached on earlier lines, so the index is in range.
    // The handle is -1 if the device had no room for the pad; DetachPad and PadState ignore that,
    // and the line does nothing.
    const auto scriptPad = [this](int32_t number) { return scriptPads[number]; };
    switch (event.op) {
    case InputScriptOp::Key: SetKey(static_cast<uint8_t>(event.a), event.b != 0); break;
    case InputScriptOp::Button: SetMouseButton(event.a, event.b != 0); break;
    case InputScriptOp::Mouse: MoveMouse(event.a, event.b); break;
    case InputScriptOp::Pointer: PlacePointer(event.a, event.b); break;
    case InputScriptOp::Wheel: TurnWheel(event.a); break;
    case InputScriptOp::Char: dueCharacters.push_back(static_cast<uint8_t>(event.a)); break;
    case InputScriptOp::Focus: SetFocus(event.a != 0); break;
    case InputScriptOp::PadAttach:
        // The handle can differ from the script's number: with one pad already attached by a
        // direct call, script pad 0 gets handle 1.
        scriptPads[event.a] = AttachPad(script.padNames[2 * event.a].c_str(), script.padNames[2 * event.a + 1].c_str());
        break;
    case InputScriptOp::PadDetach: DetachPad(scriptPad(event.a)); break;
    case InputScriptOp::PadButton:
        if (InputPadState* state = PadState(scriptPad(event.a))) {
            // One latch serves all pads, by handle: with 128 buttons a pad, button 3 of handle 1
            // is entry 131. ReadPad must use the same formula.
            if (event.c && !state->buttons[event.b])
                padPresses.Press(scriptPad(event.a) * kInputPadButtonCount + event.b);
            state->buttons[event.b] = event.c ? kInputDown : 0;
        }
        break;
    case InputScriptOp::PadAxis:
        if (InputPadState* state = PadState(scriptPad(event.a))) {
            int32_t* const axes[] = {&state->x, &state->y, &state->z, &state->rx, &state->ry, &state->rz};
            *axes[event.b] = event.c;
        }
        break;
    case InputScriptOp::PadHat:
        if (InputPadState* state = PadState(scriptPad(event.a)))
            state->hats[0] = event.b;
        break;
    }
}

bool ScriptedInputDevice::ReadKeyboard(uint8_t out[kInputKeyCount]) {
    // A failed read skips the latch, and the next BeginPoll overwrites its due marks, so a tap due
    // in this poll is not reported later.
    if (TakeFailure(InputDeviceKind::Keyboard)) {
        std::memset(out, 0, kInputKeyCount);
        return false;
    }
    for (int32_t code = 0; code < kInputKeyCount; ++code)
        out[code] = keyPresses.Read(code, keys[code] != 0);
    return true;
}

bool ScriptedInputDevice::ReadMouse(InputMouseState& state) {
    // Tested before anything is used up: motion, wheel and placement survive a failed read and go
    // to the next good one.
    if (TakeFailure(InputDeviceKind::Mouse)) {
        state = {};
        return false;
    }
    state = mouse;
    for (int32_t button = 0; button < kInputMouseButtonCount; ++button)
        state.buttons[button] = buttonPresses.Read(button, mouse.buttons[button] != 0);
    // Motion and wheel are counted since the last read.
    mouse.motionX = 0;
    mouse.motionY = 0;
    mouse.wheel = 0;
    mouse.placed = 0;
    return true;
}

bool ScriptedInputDevice::ReadPad(int32_t slot, InputPadState& state) {
    state = {};
    for (int32_t& hat : state.hats)
        hat = kInputHatCentred;
    // TakeFailure comes last, so reading an empty slot does not use up a requested failure. One
    // count is shared by all slots.
    if (slot < 0 || slot >= kInputMaxPads || opened[slot] < 0 || TakeFailure(InputDeviceKind::Pad))
        return false;
    std::lock_guard<std::mutex> lock(padMutex);
    const Pad& pad = pads[opened[slot]];
    // The slot keeps its handle after a detach, so reads fail with a neutral state until another
    // pad is opened into it.
    if (!pad.attached)
        return false;
    state = pad.state;
    for (int32_t button = 0; button < kInputPadButtonCount; ++button)
        state.buttons[button] = padPresses.Read(opened[slot] * kInputPadButtonCount + button, pad.state.buttons[button] != 0);
    return true;
}

// -1 tells a failed enumeration from 0, no pads attached.
int32_t ScriptedInputDevice::EnumeratePads(InputPadInfo* list, int32_t max) {
    if (enumerationFails)
        return -1;
    std::lock_guard<std::mutex> lock(padMutex);
    int32_t found = 0;
    for (int32_t i = 0; i < padCount && found < max; ++i) {
        if (pads[i].attached)
            list[found++] = pads[i].info;
    }
    return found;
}

int32_t ScriptedInputDevice::CountPads(int32_t max) {
    std::lock_guard<std::mutex> lock(padMutex);
    int32_t found = 0;
    for (int32_t i = 0; i < padCount && found < max; ++i)
        found += pads[i].attached ? 1 : 0;
    return found;
}

// A refusal leaves the slot as it was.
bool ScriptedInputDevice::OpenPad(int32_t slot, int32_t handle) {
    if (slot < 0 || slot >= kInputMaxPads || padOpenFails)
        return false;
    std::lock_guard<std::mutex> lock(padMutex);
    if (handle < 0 || handle >= padCount || !pads[handle].attached)
        return false;
    opened[slot] = handle;
    return true;
}

void ScriptedInputDevice::ClosePad(int32_t slot) {
    if (slot >= 0 && slot < kInputMaxPads)
        opened[slot] = -1;
}

int32_t ScriptedInputDevice::TakeCharacters(uint8_t* out, int32_t max) {
    // Oldest go first and the rest wait: five typed with max 3 come out as 3, then 2. A negative
    // max makes count negative and is stopped below.
    const int32_t count = std::min<int32_t>(max, static_cast<int32_t>(typed.size()));
    if (count <= 0)
        return 0;
    std::copy(typed.begin(), typed.begin() + count, out);
    typed.erase(typed.begin(), typed.begin() + count);
    return count;
}

// Only the latest change is kept: focus lost and regained between two calls is reported as gained,
// once.
int32_t ScriptedInputDevice::TakeFocusChange() {
    const int32_t change = focusChange;
    focusChange = -1;
    return change;
}

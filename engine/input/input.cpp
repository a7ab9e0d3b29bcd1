/*
 * Turns raw device state into action values once per frame. Update takes the device's own
 * characters and focus changes, detects the pads again when the watched count differs from the
 * open count, reads mouse, keyboard and pads, and then lets the actions compute their values from
 * what was read, so the order matters. Mouse, keyboard and action values keep the frame before,
 * which is how a press or release is told apart from a held state. The watch thread calls the same
 * device and hands its result over in an atomic pad count.
 */
#include "engine/input/input.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/maths/transcendental.h"
#include "platform/os/system.h"

namespace {

// "xbox" anywhere in the name, whatever the letter case.
bool NamesXbox(const char* name) {
    std::string lowered(name);
    for (char& c : lowered)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lowered.find("xbox") != std::string::npos;
}

// Needed after zeroing a pad state: GetPadControlValue takes hat 0 as angle 0, whose cosine is 1,
// so an untouched hat would read as up.
void CentreHats(InputPadState& state) {
    state.hats[0] = kInputHatCentred;
    state.hats[1] = kInputHatCentred;
}

float PositivePart(int32_t axis) { return axis > 0 ? static_cast<float>(axis) / kInputAxisRange : 0.0f; }
float NegativePart(int32_t axis) { return axis < 0 ? static_cast<float>(axis) / -kInputAxisRange : 0.0f; }

}  // namespace

CInput::CInput() {
    std::string error;
    // Update adds 1 at each poll, so -1 makes the first poll number 0; a device kept over a
    // restart brings its last number along and the count goes on.
    int32_t polls = -1;
    if (g_Engine && g_Engine->keptInputDevice) {
        ownedDevice = std::move(g_Engine->keptInputDevice);
        polls = g_Engine->keptPollNumber;
    } else {
        ownedDevice = CreateInputDevice(error);
    }
    device = ownedDevice.get();
    if (!device) {
        // A refused recorded-input file ends the run: say why where it was started.
        LogMessagef("Input devices: %s", error.c_str());
        std::fprintf(stderr, "Input devices: %s\n", error.c_str());
    }
    Construct();
    pollNumber = polls;
}

CInput::CInput(IInputDevice& given) : device(&given) { Construct(); }

void CInput::Construct() {
    std::memset(mice, 0, sizeof mice);
    for (CMouseRecord& mouse : mice)
        mouse.motionScale = 1.0f;
    mice[0].motionScale = 1.5f;
    std::memset(keys, 0, sizeof keys);
    std::memset(previousKeys, 0, sizeof previousKeys);
    std::memset(padStates, 0, sizeof padStates);
    for (int32_t slot = 0; slot < kInputMaxPads; ++slot) {
        padHandles[slot] = -1;
        padIsXbox[slot] = 0;
    }
    // Created before the device is checked, because the destructor and the action lookups use the
    // list even when there is no device.
    actions = new NX_CPtrArray(64);
    errorCode = 0;
    windowActive = 1;
    LoadSettings(g_Settings);
    captureCounter = 0;
    bindingFreeCallback = nullptr;
    rebindCallback = nullptr;
    typedCount = 0;

    if (!device) {
        errorCode = 1;
        return;
    }
    errorCode = device->Open();
    if (errorCode != 0)
        return;

    openPadCount = 0;
    padRedetectDisabled = 0;
    if (!DetectPads()) {
        openPadCount = 0;
        padRedetectDisabled = 1;
    }

    LogMessage("DI initialized");
    // Starting from the open count leaves the first poll nothing to detect again unless a
    // different count has come in meanwhile.
    StartDeviceWatch(watch, this, openPadCount);
    LogMessage("Watching DI...");
}

CInput::~CInput() {
    // First, because the thread calls the device, which is closed below.
    StopDeviceWatch(watch);
    if (device)
        device->SetCursorCaptured(false);
    SaveControls();
    for (int32_t i = 0; i < actions->GetCount(); ++i)
        delete actions->Get<CInputAction>(i);
    delete actions;
    actions = nullptr;
    if (device) {
        for (int32_t slot = 0; slot < kInputMaxPads; ++slot)
            device->ClosePad(slot);
        device->Close();
    }
    // A window's devices belong to the window; only the headless one outlives it.
    if (g_Engine && g_Engine->restart && ownedDevice && OsIsHeadless()) {
        g_Engine->keptInputDevice = std::move(ownedDevice);
        g_Engine->keptPollNumber = pollNumber;
    }
}

uint32_t CInput::DetectPads() {
    for (int32_t slot = 0; slot < kInputMaxPads; ++slot) {
        device->ClosePad(slot);
        padHandles[slot] = -1;
        padIsXbox[slot] = 0;
    }
    std::memset(padStates, 0, sizeof padStates);
    openPadCount = 0;

    LogMessage("Detecting DI devices...");
    InputPadInfo found[kInputMaxPads];
    const int32_t count = device->EnumeratePads(found, kInputMaxPads);
    // A negative count is a failure; 0 is a success that leaves no pad open.
    if (count < 0)
        return 0;
    for (int32_t slot = 0; slot < count; ++slot) {
        padHandles[slot] = found[slot].handle;
        padIsXbox[slot] = NamesXbox(found[slot].instanceName) || NamesXbox(found[slot].productName) ? 1 : 0;
        LogMessagef(" -> %s", found[slot].productName);
    }
    LogMessage("...done");

    // Slot 0 is the pad that pad bindings read: it holds an Xbox pad whenever one is attached.
    if (!padIsXbox[0]) {
        for (int32_t slot = 1; slot < count; ++slot) {
            if (padIsXbox[slot]) {
                // Swapping before any pad is opened is enough to renumber them: with the only Xbox
                // pad found third, handles a, b, c become c, b, a and are opened in that order.
                std::swap(padHandles[0], padHandles[slot]);
                std::swap(padIsXbox[0], padIsXbox[slot]);
                break;
            }
        }
    }

    for (int32_t slot = 0; slot < count; ++slot) {
        if (!device->OpenPad(slot, padHandles[slot]))
            return 0;
    }
    openPadCount = count;
    return 1;
}

void CInput::Update(uint8_t appActive) {
    if (!device || errorCode != 0)
        return;
    device->BeginFrame();
    ++pollNumber;
    // Ahead of the capture call, so that a focus change arriving in this frame already decides
    // whether the cursor is held.
    appActive = TakeDeviceMessages(appActive);
    device->SetCursorCaptured(windowActive && appActive);

    if (device->CountsPadsInPoll())
        watch.padCount.store(device->CountPads(kInputMaxPads));
    // A failed detection sets the flag because the counts could go on differing, and the pads
    // would then be closed and enumerated again every frame.
    if (watch.padCount.load() != openPadCount && !padRedetectDisabled) {
        if (!DetectPads()) {
            openPadCount = 0;
            padRedetectDisabled = 1;
        }
    }

    ReadMouse();
    ReadKeyboard();
    ReadPads();

    // After all reads, since an action takes its value from keys and padStates.
    for (int32_t i = 0; i < actions->GetCount(); ++i)
        actions->Get<CInputAction>(i)->Update();
}

// Copies the current state over the previous one, so that comparing the two finds no change. An
// action with value 1 and previous value 0 gets previous value 1: its edge read turns to 0 while
// its plain read stays 1.
void CInput::ConsumeFrameInput() {
    std::memcpy(previousKeys, keys, sizeof previousKeys);
    for (CMouseRecord& mouse : mice)
        std::memcpy(mouse.previous.buttons, mouse.current.buttons, sizeof mouse.previous.buttons);
    for (int32_t i = 0; i < actions->GetCount(); ++i) {
        CInputAction* action = actions->Get<CInputAction>(i);
        action->previousValue = action->value;
    }
    typedCount = 0;
}

uint8_t CInput::TakeDeviceMessages(uint8_t appActive) {
    uint8_t typed[16];
    for (int32_t count; (count = device->TakeCharacters(typed, 16)) > 0;) {
        for (int32_t i = 0; i < count; ++i)
            AddTextChar(typed[i]);
    }
    const int32_t focus = device->TakeFocusChange();
    if (focus < 0)
        return appActive;
    ApplyAppActivation(uint32_t(focus), this);
    // In mode 0 the call above has written g_AppActive, so the caller's copy may be out of date
    // and the new flag is answered; in the other modes the change went to windowActive.
    return g_Settings.displayMode == 0 ? g_AppActive : appActive;
}

CInput* GetInput() { return g_Engine ? dynamic_cast<CInput*>(g_Engine->input) : nullptr; }

void ApplyAppActivation(uint32_t active, NX_IInput* input) {
    if (g_Settings.displayMode == 0)
        g_AppActive = uint8_t(active);
    else if (input)
        input->SetWindowActive(active);
}

void CInput::ReadMouse() {
    CMouseRecord& mouse = mice[0];
    mouse.previous = mouse.current;
    mouse.current = {};
    // A failed read gets one reacquire and one more try; if that fails too, the frame counts as no
    // motion and no buttons.
    if (!suspended && !device->ReadMouse(mouse.current)) {
        device->Reacquire(InputDeviceKind::Mouse, 0);
        if (!device->ReadMouse(mouse.current))
            mouse.current = {};
    }
    for (int32_t i = 1; i < kMouseRecordCount; ++i) {
        mice[i].current = mouse.current;
        mice[i].previous = mouse.previous;
    }
    mouse.motion[0] = static_cast<float>(mouse.current.motionX) * mouse.motionScale * g_Settings.mouseSensitivity;
    mouse.motion[1] = static_cast<float>(mouse.current.motionY) * mouse.motionScale * g_Settings.mouseSensitivity;
    // A placed pointer moves by exactly what lands it there, whatever the sensitivity.
    if (mouse.current.placed) {
        // With no counts, cursorX 100 and placeX 250 add 150 and the cursor lands on 250. Y is
        // negated: placeY 40 lands on cursorY -40.
        mouse.motion[0] += static_cast<float>(mouse.current.placeX) - mouse.cursorX;
        mouse.motion[1] += -static_cast<float>(mouse.current.placeY) - mouse.cursorY;
    }
    mouse.cursorX += mouse.motion[0];
    mouse.cursorY += mouse.motion[1];
}

void CInput::ReadKeyboard() {
    std::memcpy(previousKeys, keys, sizeof keys);
    std::memset(keys, 0, sizeof keys);
    if (suspended)
        return;
    uint8_t state[kInputKeyCount];
    if (!device->ReadKeyboard(state)) {
        device->Reacquire(InputDeviceKind::Keyboard, 0);
        if (!device->ReadKeyboard(state))
            std::memset(state, 0, sizeof state);
    }
    // Only the top bit means held: 0x80 gives 1, 0x7F gives 0.
    for (int32_t code = 0; code < kInputKeyCount; ++code)
        keys[code] = state[code] >> 7;
}

void CInput::ReadPads() {
    std::memset(padStates, 0, sizeof padStates);
    for (int32_t slot = 0; slot < openPadCount; ++slot)
        CentreHats(padStates[slot]);
    if (!windowActive || suspended)
        return;
    for (int32_t slot = 0; slot < openPadCount; ++slot) {
        InputPadState& state = padStates[slot];
        if (device->ReadPad(slot, state))
            continue;
        device->Reacquire(InputDeviceKind::Pad, slot);
        if (!device->ReadPad(slot, state)) {
            state = {};
            CentreHats(state);
        }
    }
}

CInputAction* CInput::AddAction(uint32_t id, const char* name, uint32_t deviceKind, uint32_t defaultCode,
                                uint32_t alternativeDefaultCode, uint32_t deadZone) {
    CInputAction* action = new CInputAction{};
    action->id = id;
    std::snprintf(action->name, sizeof action->name, "%s", name ? name : "");
    action->deviceKind = deviceKind;
    action->defaultCode = defaultCode;
    action->alternativeDefaultCode = alternativeDefaultCode;
    action->deadZone = deadZone;
    action->input = this;
    if (!actions->Add(action)) {
        delete action;
        return nullptr;
    }
    return action;
}

CInputAction* CInput::FindAction(uint32_t id) const {
    for (int32_t i = 0; i < actions->GetCount(); ++i) {
        CInputAction* action = actions->Get<CInputAction>(i);
        if (action->id == id)
            return action;
    }
    return nullptr;
}

float CInput::GetActionValue(uint32_t id, bool edge) const {
    if (captureCounter != 0)
        return 0.0f;
    const CInputAction* action = FindAction(id);
    if (!action)
        return 0.0f;
    // An axis counts as pressed from its first non-zero value: going from 0.0 to 0.2 answers 0.2
    // once, then 0.0 until it has been back at 0.0.
    if (edge)
        return action->previousValue == 0.0f ? action->value : 0.0f;
    return action->value;
}

float CInput::GetPadControlValue(uint32_t code) const {
    if (openPadCount == 0 || code < 1 || code > kPadCodeCount)
        return 0.0f;
    const InputPadState& pad = padStates[0];
    if (code <= 16)
        return (pad.buttons[code - 1] & kInputDown) ? 1.0f : 0.0f;
    if (code <= 40) {
        // Codes 17..40 are the positive and negative halves of these axes, in order.
        const int32_t axes[12] = {pad.x, pad.y, pad.z, pad.rx, pad.ry, pad.rz,
                                  pad.vx, pad.vy, pad.vz, pad.vrx, pad.vry, pad.vrz};
        // Code 20 gives index 1, pad.y, and remainder 1, its negative half: y at minus half the
        // range answers 0.5, while a positive y answers 0.0.
        const int32_t axis = axes[(code - 17) / 2];
        return (code - 17) % 2 == 0 ? PositivePart(axis) : NegativePart(axis);
    }
    const int32_t hat = pad.hats[0];
    if (hat < 0)
        return 0.0f;
    // Hats come in hundredths of a degree, clockwise from up: 9000 is a quarter turn, where the
    // sine is 1 and code 44, right, answers 1.
    const float angle = static_cast<float>(hat) / 36000.0f * 6.2831855f;
    float direction = 0.0f;
    switch (code) {
    case 41: direction = Cosine(angle); break;   // up
    case 42: direction = -Cosine(angle); break;  // down
    case 43: direction = -Sine(angle); break;  // left
    case 44: direction = Sine(angle); break;   // right
    }
    // The low threshold lets a diagonal press two directions: at 4500 sine and cosine are both
    // about 0.71, so up and right each answer 1.
    return direction >= 0.3f ? 1.0f : 0.0f;
}

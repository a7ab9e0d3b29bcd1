/*
 * Works out each action's value for the frame from the owning input object's key and pad state,
 * and lets the player rebind it. A rebinding lives in two codes: Capture writes the edited one,
 * and SaveOrRestoreBinding either commits it to the bound code that Update reads or throws it
 * away.
 */
#include "engine/input/input_action.h"

#include <algorithm>

#include "engine/input/input.h"

namespace {

constexpr uint32_t kLastCapturedKey = 236;

bool Excluded(uint32_t code, const uint32_t* list, uint32_t count) {
    return list && std::find(list, list + count, code) != list + count;
}

}  // namespace

void CInputAction::Update() {
    previousValue = value;
    if (captureArmed) {
        value = 0.0f;
    } else if (deviceKind == kInputKindKeyboard) {
        // The range check comes first, so a code past the key array reads 0 instead of indexing
        // it.
        value = boundCode < kInputKeyCount && input->keys[boundCode] ? 1.0f : 0.0f;
    } else {
        value = input->GetPadControlValue(boundCode);
    }
}

void CInputAction::ResetBinding(bool padSlot0IsXbox) {
    const uint32_t code = deviceKind == kInputKindPad && !padSlot0IsXbox ? alternativeDefaultCode : defaultCode;
    boundCode = code;
    editedCode = code;
}

uint32_t CInputAction::CaptureBinding(const uint32_t* excludedKeys, uint32_t excludedKeyCount,
                                      const uint32_t* excludedPadCodes, uint32_t excludedPadCount) const {
    if (deviceKind == kInputKindKeyboard) {
        for (uint32_t code = 1; code <= kLastCapturedKey; ++code) {
            if (input->keys[code] && !Excluded(code, excludedKeys, excludedKeyCount))
                return code;
        }
        return 0;
    }
    for (uint32_t code = 1; code <= kPadCodeCount; ++code) {
        if (input->GetPadControlValue(code) > 0.5f && !Excluded(code, excludedPadCodes, excludedPadCount))
            return code;
    }
    return 0;
}

// Called once a frame: with the confirm key still down, code is non-zero and nothing happens; the
// first empty frame arms it; the next press, say key 30, becomes the edited code and ends the
// capture with 1.
uint32_t CInputAction::Capture() {
    const uint32_t code = deviceKind == kInputKindKeyboard ? CaptureBinding(&kKeyEscape, 1, nullptr, 0)
                                                           : CaptureBinding(nullptr, 0, nullptr, 0);
    if (!captureArmed) {
        // Whatever chose this capture (the confirm key or button) must be let go first.
        if (code == 0)
            captureArmed = 1;
        return 0;
    }
    if (code == 0)
        return 0;
    editedCode = code;
    captureArmed = 0;
    // The press that chose the binding does not count as a new press.
    value = 1.0f;
    previousValue = 1.0f;
    return 1;
}

void CInputAction::SaveOrRestoreBinding(bool apply) {
    if (apply)
        boundCode = editedCode;
    else
        editedCode = boundCode;
}

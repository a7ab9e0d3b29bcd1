#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/maths/vector.h"

// Popup kinds: 0 a score over a defeated element (short), 1 and 2 the
// checkpoint texts over a unit (long).
constexpr int32_t kPopupScore = 0;
constexpr int32_t kPopupCheckpoint = 1;
constexpr int32_t kPopupLong = 2;

constexpr size_t kPopupTextSize = 64;  // bytes, terminator included

// A short-lived world text that fades in, rises and fades out; the play
// state keeps a list of them and updates each once per running frame.
class CPopupText {
public:
    // The text is cut to 63 characters; colour is red, green, blue.
    CPopupText(int32_t popupKind, const char* popupText, const float rgb[3], const Vec3& where);

    // One frame: waits out the delay, ages, fades and grows, and queues the
    // text on the print list until its lifetime ends.
    void Update();

    uint32_t finished = 0;            // 1 once the lifetime is over
    int32_t kind;                     // kPopup*
    char text[kPopupTextSize] = {};
    float colour[3];                  // red, green, blue
    float fade = 0.0f;                // alpha, 0..1
    Vec3 position;
    int32_t delay = 16;               // frames before it shows
    int32_t age = 0;                  // frames since it showed
    int32_t lifetime;                 // frames: 54 for kind 0, 105 otherwise
    float grow = 0.0f;                // 0..1, lifts the text
};

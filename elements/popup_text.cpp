/*
 * Animates a short text over a point in the world by queuing it again on each visible frame.
 * Update first runs down the delay, then advances the age, from which the fade and lift steps
 * follow; at the end of the lifetime it sets finished and prints no more.
 */
#include "elements/popup_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "script/game/script_renderer.h"

namespace {

constexpr int32_t kShortLifetime = 54;
constexpr int32_t kLongLifetime = 105;
constexpr int32_t kFadeInFrames = 12;
constexpr float kFadeInStep = 0.0833333f;
constexpr int32_t kGrowFrames = 10;
constexpr float kGrowStep = 0.1f;
constexpr int32_t kFadeOutFrames = 8;
constexpr float kFadeOutStep = 0.125f;
constexpr float kRise = 10.5f;
constexpr float kTextSize = 12.0f;
constexpr uint32_t kCentred = 1;
constexpr uint32_t kInTheWorld = 0;

}  // namespace

CPopupText::CPopupText(int32_t popupKind, const char* popupText, const float rgb[3], const Vec3& where)
    : kind(popupKind),
      colour{rgb[0], rgb[1], rgb[2]},
      position(where),
      lifetime(popupKind == kPopupScore ? kShortLifetime : kLongLifetime) {
    // The last byte keeps its initial zero, so a longer text is still terminated.
    if (popupText)
        std::strncpy(text, popupText, kPopupTextSize - 1);
}

void CPopupText::Update() {
    if (delay > 0) {
        --delay;
        return;
    }
    ++age;
    if (age >= lifetime) {
        finished = 1;
        return;
    }
    if (age <= kFadeInFrames)
        fade = std::min(fade + kFadeInStep, 1.0f);
    if (age <= kGrowFrames)
        grow = std::min(grow + kGrowStep, 1.0f);
    // For a score this covers ages 46 to 53, eight steps of 0.125 that bring the alpha down to 0
    // on the last printed frame.
    if (lifetime - age <= kFadeOutFrames)
        fade = std::max(fade - kFadeOutStep, 0.0f);
    // The lift is added to a copy, so it does not pile up from frame to frame.
    Vec3 at = position;
    at.y += std::sin(grow * 3.14159265f * 0.5f) * kRise;
    const float shown[4] = {colour[0], colour[1], colour[2], fade};
    PrintOnGameList(text, kCentred, at, kInTheWorld, kTextSize, shown);
}

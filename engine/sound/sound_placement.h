#pragma once
#include "engine/maths/vector.h"

// Where a sound is heard from: the listener sits at the renderer camera's x
// and y, at the fixed depth -600.
constexpr float kListenerDepth = -600.0f;
// Distance factors of the attenuation: most sounds, and the far-carrying speech.
constexpr float kSoundDistanceFactor = 0.0015f;
constexpr float kSpeechDistanceFactor = 0.00125f;

struct SoundPlacement {
    float attenuation;  // 0..1, factor on the volume
    float pan;          // -1 left, 0 centre, +1 right
};

// The listener's position; (0, 0, -600) without a renderer camera.
Vec3 SoundListenerPosition();

// attenuation = 1 / (distance x factor + 0.00001) clamped to 0..1; pan from
// the angle of the listener-to-sound direction in the plane of x and depth.
SoundPlacement PlaceSound(const Vec3& position, float distanceFactor);

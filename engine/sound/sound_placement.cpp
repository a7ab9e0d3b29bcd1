#include "engine/sound/sound_placement.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/core/engine.h"
#include "engine/render/renderer.h"

Vec3 SoundListenerPosition() {
    Vec3 listener{0.0f, 0.0f, kListenerDepth};
    // The renderer is behind the engine's device seam; only the real one has a camera.
    const CRenderer* renderer = g_Engine ? dynamic_cast<const CRenderer*>(g_Engine->renderer) : nullptr;
    if (renderer && renderer->GetCamera()) {
        listener.x = renderer->GetCamera()->eye.x;
        listener.y = renderer->GetCamera()->eye.y;
    }
    return listener;
}

SoundPlacement PlaceSound(const Vec3& position, float distanceFactor) {
    const float pi = std::numbers::pi_v<float>;
    const Vec3 d = Vec3Sub(SoundListenerPosition(), position);
    const float attenuation = 1.0f / (Vec3Length(d) * distanceFactor + 0.00001f);
    float angle = std::atan2(-d.z, d.x);
    if (angle < 0.0f)
        angle += 2.0f * pi;
    if (angle > pi)
        angle = 2.0f * pi - angle;
    SoundPlacement placement;
    // A position of NaNs must not reach the buffers as a volume or a pan.
    placement.attenuation = std::isnan(attenuation) ? 0.0f : std::clamp(attenuation, 0.0f, 1.0f);
    placement.pan = std::isnan(angle) ? 0.0f : 2.0f * (angle / pi) - 1.0f;
    return placement;
}

#pragma once
#include <cstdint>

#include "platform/gfx/device.h"

class CRenderer;

// One point light of the renderer's light list. While it is on it holds one
// of the device's light indices (below the renderer's light limit); the
// renderer applies every light once per drawn frame, so Enable and Disable
// show at the next drawn frame. The first two lights of the list also light
// the level geometry (the render groups). A light that finds every index
// taken stays dark until another frees one and the light is switched again.
// Lights are made and destroyed while the engine's renderer exists.
class NX_CLight {
public:
    // The defaults below; appended to the renderer's light list.
    NX_CLight();
    // Destroys the light when its owner has not.
    ~NX_CLight();
    NX_CLight(const NX_CLight&) = delete;
    NX_CLight& operator=(const NX_CLight&) = delete;

    void Enable() { wanted = 1; }
    void Disable() { wanted = 0; }
    // Takes or frees a device light index as wanted changed, and re-sends the
    // light while it is on (positions and colours the owner changed show at once).
    void Apply();
    // Switches the light off (freeing its index) and leaves the light list,
    // whose last entry fills the hole. The owner deletes the record.
    void Destroy();

    int32_t slot = -1;     // device light index in use; -1 none
    uint32_t wanted = 0;   // 1 on, 0 off; set by the owner
    uint32_t applied = 0;  // the state last applied
    GfxLight light;        // the record sent to the device; the owner sets position and colours

private:
    CRenderer* renderer;   // null once destroyed
};

#pragma once
#include <cstdint>

#include "platform/gfx/device.h"

// One point light of the renderer's light list, holding a device light index
// while it is on. The renderer applies every light once per drawn frame and
// marks lights with a slot for re-sending after a device reset.
class NX_CLight {
public:
    // Takes or frees a device light index as wanted changed, and re-sends the
    // light while it is on.
    void Apply();

    int32_t slot = -1;     // device light index in use; -1 none
    uint32_t wanted = 0;   // 1 on, 0 off; set by the owner
    uint32_t applied = 0;  // the state last applied
    GfxLight light;        // the record sent to the device
};

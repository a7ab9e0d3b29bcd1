#pragma once
#include <cstdint>
#include <string>

#include "platform/gfx/device.h"

// One shader effect of the renderer's effect list, made from an effect file
// and known by the id its callers give with the name. Loading, parameters and
// the technique are the effect loader's; the renderer reads these fields and
// tells the effect about device loss and reset.
class CEffect {
public:
    // Deletes the compile errors and the device effect.
    void Release();

    uint32_t valid = 1;            // 0 when the file failed to compile or load
    GfxEffect* effect = nullptr;   // owned; null when loading failed (drawn with the fixed pipeline)
    std::string errors;            // compile errors; empty on success
    char name[256] = {};           // file name of the request
    int32_t id = 0;                // the callers' number for this effect
    uint32_t vertexShaderFlag = 0; // 1 when the effect needs the world-view-projection matrix
    int32_t technique = -1;        // "PostProcess", looked up at first use; -1 not yet
};

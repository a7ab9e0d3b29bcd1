#pragma once
#include <cstdint>

#include "platform/gfx/device.h"

// The states every device back-end keeps as they were sent, starting from
// Direct3D's defaults.
struct GfxDeviceState {
    uint32_t renderStates[uint32_t(GfxRenderState::Count)] = {};
    uint32_t samplerStates[kGfxMaxStages][uint32_t(GfxSamplerState::Count)] = {};
    uint32_t stageStates[kGfxMaxStages][uint32_t(GfxTextureStageState::Count)] = {};
    GfxTexture* textures[kGfxMaxStages] = {};                // not owned; null = none
    float transforms[uint32_t(GfxTransform::Count)][16] = {};
    GfxLight lights[kGfxMaxLights];
    bool lightEnabled[kGfxMaxLights] = {};
    GfxMaterial material;

    // Every state above back to its default; depth testing follows whether the
    // device has a depth buffer.
    void ResetStates(bool autoDepthStencil);
};

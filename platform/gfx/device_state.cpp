/*
 * Writes Direct3D-style defaults straight into the state arrays, using no graphics calls and
 * marking nothing as changed. A back-end that caches state therefore has to mark its caches stale
 * afterwards, as GfxGlDevice::SetDefaults does.
 */
#include "platform/gfx/device_state.h"

#include <algorithm>
#include <iterator>

void GfxDeviceState::ResetStates(bool autoDepthStencil) {
    auto rs = [this](GfxRenderState s, uint32_t v) { renderStates[uint32_t(s)] = v; };
    rs(GfxRenderState::ZEnable, autoDepthStencil ? 1 : 0);
    rs(GfxRenderState::ZWriteEnable, 1);
    rs(GfxRenderState::AlphaTestEnable, 0);
    rs(GfxRenderState::AlphaRef, 0);
    rs(GfxRenderState::AlphaFunc, kGfxCmpAlways);
    rs(GfxRenderState::AlphaBlendEnable, 0);
    rs(GfxRenderState::SeparateAlphaBlendEnable, 0);
    rs(GfxRenderState::SrcBlend, kGfxBlendOne);
    rs(GfxRenderState::DestBlend, kGfxBlendZero);
    rs(GfxRenderState::CullMode, kGfxCullCounterClockwise);
    rs(GfxRenderState::Lighting, 1);
    rs(GfxRenderState::FogEnable, 0);
    rs(GfxRenderState::FogTableMode, kGfxFogNone);
    rs(GfxRenderState::FogColor, 0);
    // Float-valued states share the uint32_t slots as raw bit patterns, so 1.0f is stored as
    // 0x3F800000 and has to be read back with GfxBitsFloat.
    rs(GfxRenderState::FogStart, GfxFloatBits(0.0f));
    rs(GfxRenderState::FogEnd, GfxFloatBits(1.0f));
    rs(GfxRenderState::RangeFogEnable, 0);
    for (uint32_t i = 0; i < kGfxMaxStages; i++) {
        uint32_t* s = samplerStates[i];
        s[uint32_t(GfxSamplerState::MagFilter)] = kGfxFilterPoint;
        s[uint32_t(GfxSamplerState::MinFilter)] = kGfxFilterPoint;
        s[uint32_t(GfxSamplerState::MipFilter)] = kGfxFilterNone;
        s[uint32_t(GfxSamplerState::MipMapLodBias)] = GfxFloatBits(0.0f);
        s[uint32_t(GfxSamplerState::MaxAnisotropy)] = 1;
        uint32_t* t = stageStates[i];
        // Only stage 0 starts active: its colour is texture times current and its alpha is the
        // texture's. Later stages are disabled.
        t[uint32_t(GfxTextureStageState::ColorOp)] = i == 0 ? kGfxTopModulate : kGfxTopDisable;
        t[uint32_t(GfxTextureStageState::ColorArg1)] = kGfxTaTexture;
        t[uint32_t(GfxTextureStageState::ColorArg2)] = kGfxTaCurrent;
        t[uint32_t(GfxTextureStageState::AlphaOp)] = i == 0 ? kGfxTopSelectArg1 : kGfxTopDisable;
        t[uint32_t(GfxTextureStageState::AlphaArg1)] = kGfxTaTexture;
        t[uint32_t(GfxTextureStageState::AlphaArg2)] = kGfxTaCurrent;
        textures[i] = nullptr;
    }
    for (auto& m : transforms) {
        std::fill(std::begin(m), std::end(m), 0.0f);
        // Elements 0, 5, 10 and 15 are the diagonal of a 4 x 4 matrix, which makes each transform
        // the identity.
        m[0] = m[5] = m[10] = m[15] = 1.0f;
    }
    for (uint32_t i = 0; i < kGfxMaxLights; i++) {
        // Assigning a fresh light first clears what an earlier SetLight left in the fields not set
        // below.
        lights[i] = GfxLight();
        lights[i].type = kGfxLightDirectional;
        lights[i].diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
        lights[i].direction[2] = 1.0f;
        lightEnabled[i] = false;
    }
    material = GfxMaterial();
}

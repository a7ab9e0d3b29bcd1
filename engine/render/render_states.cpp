/*
 * Sends blend, lighting, depth-write and culling states to the device, and only those that differ
 * from what was sent last. The four cache members hold the last values; a blendCache of -1 means
 * the device is in an unknown state and triggers the one-time setup as well. Blend modes other
 * than solid are looked up in a table.
 */
#include "engine/core/log.h"
#include "engine/render/render_mesh.h"
#include "engine/render/renderer.h"

namespace {

// One row of the blend table: what a blend mode sends besides alpha blending on.
struct BlendRow {
    uint32_t mode;
    uint32_t source;     // GfxBlend
    uint32_t dest;       // GfxBlend
    uint32_t alphaArg;   // stage 0 alpha argument, GfxTextureArg
};

// Mode 0 has no row because it just turns blending off. Mode 1 adds the source colour unscaled,
// since it is already multiplied by its alpha: a stored 0.5 at alpha 0.5 over a background of 1
// gives 0.5 + 0.5 = 1.
constexpr BlendRow kBlendTable[] = {
    {1, kGfxBlendOne, kGfxBlendInvSrcAlpha, kGfxTaTexture},
    {2, kGfxBlendSrcAlpha, kGfxBlendOne, kGfxTaTexture},
    {3, kGfxBlendSrcAlpha, kGfxBlendOne, kGfxTaDiffuse},
    {4, kGfxBlendSrcAlpha, kGfxBlendInvSrcAlpha, kGfxTaDiffuse},
    {11, kGfxBlendSrcAlpha, kGfxBlendOne, kGfxTaDiffuse},
    {12, kGfxBlendOne, kGfxBlendOne, kGfxTaDiffuse},
};

// Any setting other than 1 or 2 falls back to point filtering.
uint32_t FilterOf(uint32_t setting) {
    if (setting == 1)
        return kGfxFilterLinear;
    if (setting == 2)
        return kGfxFilterAnisotropic;
    return kGfxFilterPoint;
}

}  // namespace

void CRenderer::SetRenderStates(uint32_t blendMode, uint32_t lighting, uint32_t depthWrite, uint32_t culling) {
    // Done before the comparison, so that the cache records the value really sent and not the one
    // asked for.
    if (sortMode == kSortByLayerOnly)
        depthWrite = 0;
    if (int32_t(blendMode) == blendCache && int32_t(lighting) == lightingCache &&
        int32_t(depthWrite) == depthWriteCache && int32_t(culling) == cullingCache)
        return;
    GfxDevice& d = *device;

    if (int32_t(depthWrite) != depthWriteCache)
        d.SetRenderState(GfxRenderState::ZWriteEnable, depthWrite);

    // The first call after creation or a reset sets the states no mesh changes.
    if (blendCache == -1) {
        d.SetRenderState(GfxRenderState::ZEnable, 1);
        d.SetSamplerState(0, GfxSamplerState::MipMapLodBias, GfxFloatBits(0.0f));
        d.SetTextureStageState(1, GfxTextureStageState::ColorOp, kGfxTopDisable);
        d.SetTextureStageState(1, GfxTextureStageState::AlphaOp, kGfxTopDisable);
        // Together these three states drop pixels whose alpha is 0 and keep everything from 1 of
        // 255 upwards.
        d.SetRenderState(GfxRenderState::AlphaTestEnable, 1);
        d.SetRenderState(GfxRenderState::AlphaRef, 1);
        d.SetRenderState(GfxRenderState::AlphaFunc, kGfxCmpGreaterEqual);
        // This method reads the filter setting only here, so a changed setting has no effect
        // through it until blendCache is -1 again.
        const uint32_t filter = FilterOf(textureFilter);
        d.SetSamplerState(0, GfxSamplerState::MipFilter, filter);
        d.SetSamplerState(0, GfxSamplerState::MinFilter, filter);
        d.SetSamplerState(0, GfxSamplerState::MagFilter, filter);
    }

    if (int32_t(culling) != cullingCache)
        d.SetRenderState(GfxRenderState::CullMode, culling == 1 ? kGfxCullCounterClockwise : kGfxCullNone);

    if (int32_t(blendMode) != blendCache) {
        if (blendMode == kBlendSolid) {
            // The blend factors and the alpha argument keep their previous values; the next
            // blended mode sends its own.
            d.SetRenderState(GfxRenderState::AlphaBlendEnable, 0);
        } else {
            for (const BlendRow& row : kBlendTable) {
                if (row.mode != blendMode)
                    continue;
                d.SetRenderState(GfxRenderState::AlphaBlendEnable, 1);
                d.SetRenderState(GfxRenderState::SeparateAlphaBlendEnable, 1);
                d.SetRenderState(GfxRenderState::SrcBlend, row.source);
                d.SetRenderState(GfxRenderState::DestBlend, row.dest);
                d.SetTextureStageState(0, GfxTextureStageState::AlphaArg1, row.alphaArg);
                if (blendMode == 4)
                    LogMessage("blendmode 4 used");
                break;
            }
        }
    }

    if (int32_t(lighting) != lightingCache) {
        d.SetRenderState(GfxRenderState::Lighting, lighting ? 1 : 0);
        // Lit meshes double the product of texture and light, so a light of 0.5 shows the texture
        // unchanged and stronger light brightens it.
        d.SetTextureStageState(0, GfxTextureStageState::ColorOp, lighting ? kGfxTopModulate2x : kGfxTopModulate);
    }

    // Stored last because the comparisons above need the old values. Code that changes these
    // device states directly must bring the caches into line, or later calls will skip needed
    // changes.
    blendCache = int32_t(blendMode);
    lightingCache = int32_t(lighting);
    depthWriteCache = int32_t(depthWrite);
    cullingCache = int32_t(culling);
}

#include "platform/gfx/device.h"

#include <cstring>

#include "platform/gfx/null/null_device.h"

uint32_t GfxVertexStride(uint32_t fvf) {
    switch (fvf) {
    case kGfxFvfPosNormal: return 24;
    case kGfxFvfPosDiffuse: return 16;
    case kGfxFvfPosTex: return 20;
    case kGfxFvfPosNormalTex: return 32;
    case kGfxFvfPosDiffuseTex: return 24;
    case kGfxFvfPosNormalDiffuseTex: return 36;
    default: return 0;
    }
}

uint32_t GfxFloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float GfxBitsFloat(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

GfxSystem* GfxCreateSystem() {
    // The OpenGL back-end plugs in here for runs with a display; until it
    // exists every run draws into the null back-end.
    return GfxCreateNullSystem();
}

/*
 * Holds stateless helpers for vertex sizes, lock ranges and float bits, and picks the null or
 * OpenGL back-end.
 */
#include "platform/gfx/device.h"

#include <cstring>

#include "platform/gfx/gl/gl_system.h"
#include "platform/gfx/null/null_device.h"
#include "platform/os/system.h"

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

bool GfxLockRange(uint32_t length, uint32_t offset, uint32_t& size) {
    // Checked first so that length - offset cannot wrap below; length 100, offset 60 leaves 40, so
    // size 50 fails.
    if (offset > length)
        return false;
    if (size == 0)
        size = length - offset;
    return size <= length - offset;
}

uint32_t GfxFloatBits(float value) {
    uint32_t bits;
    // memcpy keeps the bits unchanged; reading through a cast pointer would break aliasing rules.
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float GfxBitsFloat(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

GfxSystem* GfxCreateSystem() {
    return OsIsHeadless() ? GfxCreateNullSystem() : GfxCreateGlSystem();
}

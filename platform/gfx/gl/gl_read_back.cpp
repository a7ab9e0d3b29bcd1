/*
 * Reaches the GL device behind the general device interface and has it read a surface's pixels
 * back.
 */
#include "platform/gfx/gl/gl_read_back.h"

#include "platform/gfx/gl/gl_device.h"

bool GfxGlReadSurface(GfxDevice* device, GfxSurface* surface, uint32_t& width, uint32_t& height,
                      std::vector<uint32_t>& pixels) {
    // A null device also casts to null and returns false.
    auto* gl = dynamic_cast<GfxGlDevice*>(device);
    if (!gl)
        return false;
    return gl->ReadSurface(surface, width, height, pixels);
}

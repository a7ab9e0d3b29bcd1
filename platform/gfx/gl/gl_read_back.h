#pragma once
#include <cstdint>
#include <vector>

#include "platform/gfx/device.h"

// Reading what a GL device drew, for tests and tools only; the game never
// reads pixels back. A frame handed to Present stays readable in the back
// buffer until the next frame draws.

// Reads the back buffer (surface null) or a render-target texture's level 0
// into width x height pixels of 0xAARRGGBB, rows from the top. False when the
// device is not a GL device or the surface cannot be read.
bool GfxGlReadSurface(GfxDevice* device, GfxSurface* surface, uint32_t& width, uint32_t& height,
                      std::vector<uint32_t>& pixels);

#pragma once
#include <SDL.h>

#include "platform/gfx/device.h"

// The OpenGL back-end's adapter: display modes from SDL, capabilities from a
// probe context, and devices that draw with OpenGL 3.3 core into an SDL window.

// Null when SDL's video system cannot start (no display).
GfxSystem* GfxCreateGlSystem();

// Makes a device on an SDL window directly, for programs that have no engine
// window (tests, benchmarks); the system must outlive the device.
GfxResult GfxCreateGlDeviceOnWindow(GfxSystem* system, SDL_Window* window, const GfxPresentParams& params,
                                    GfxDevice** device);

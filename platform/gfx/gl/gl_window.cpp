/*
 * Passes the engine's native window handle on as an SDL window.
 */
#include "platform/gfx/gl/gl_window.h"

#include "platform/window/window.h"

SDL_Window* GlNativeWindow(OsWindow* window) {
    return window ? static_cast<SDL_Window*>(OsNativeWindow(window)) : nullptr;
}

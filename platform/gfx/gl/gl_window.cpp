#include "platform/gfx/gl/gl_window.h"

#if __has_include("platform/window/window.h")
#include "platform/window/window.h"

SDL_Window* GlNativeWindow(OsWindow* window) {
    return window ? static_cast<SDL_Window*>(OsNativeWindow(window)) : nullptr;
}
#else
// The window layer has not landed on this branch yet; tests hand their SDL
// windows in through GfxCreateGlDeviceOnWindow.
SDL_Window* GlNativeWindow(OsWindow*) { return nullptr; }
#endif

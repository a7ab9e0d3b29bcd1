#pragma once
#include <SDL.h>

struct OsWindow;

// The SDL window behind an engine window; null for none or the desktop.
SDL_Window* GlNativeWindow(OsWindow* window);

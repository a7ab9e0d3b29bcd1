#include "engine/core/settings.h"

// Stand-in for the engine's definition while the settings code is not part of
// this build; weak, so the engine's own definition wins once it is linked in.
__attribute__((weak)) float* g_CosTable = nullptr;

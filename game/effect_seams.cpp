/*
 * Hands out one shared set of seams, using a static base object while none is installed.
 */
#include "game/effect_seams.h"

namespace {

EffectSeams g_BaseEffectSeams;
EffectSeams* g_InstalledEffectSeams = nullptr;

}  // namespace

EffectSeams& GetEffectSeams() { return g_InstalledEffectSeams ? *g_InstalledEffectSeams : g_BaseEffectSeams; }

void SetEffectSeams(EffectSeams* seams) { g_InstalledEffectSeams = seams; }

#include "game/level_seams.h"

namespace {

LevelSeams g_BaseLevelSeams;
LevelSeams* g_InstalledLevelSeams = nullptr;

}  // namespace

LevelSeams& GetLevelSeams() { return g_InstalledLevelSeams ? *g_InstalledLevelSeams : g_BaseLevelSeams; }

void SetLevelSeams(LevelSeams* seams) { g_InstalledLevelSeams = seams; }

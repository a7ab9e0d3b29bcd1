/*
 * Passes level file reads and writes on to the snapshot through a replaceable object:
 * GetLevelSeams returns the installed one, or a static base while none is installed.
 */
#include "game/level_seams.h"

#include <cstring>

#include "game/level_snapshot.h"

namespace {

LevelSeams g_BaseLevelSeams;
LevelSeams* g_InstalledLevelSeams = nullptr;

}  // namespace

LevelSeams& GetLevelSeams() { return g_InstalledLevelSeams ? *g_InstalledLevelSeams : g_BaseLevelSeams; }

void SetLevelSeams(LevelSeams* seams) { g_InstalledLevelSeams = seams; }

int32_t LevelSeams::ReadLevelFile(CLevelSnapshot& snapshot, const char* path, const char* levelName,
                                  uint32_t keepGeometry) {
    // A null levelName means path is a name, and so does an equal one.
    const uint32_t byPath = levelName && std::strcmp(path, levelName) != 0 ? 1 : 0;
    return snapshot.ReadLevelFile(path, byPath, keepGeometry);
}

uint32_t LevelSeams::WriteLevelFile(CLevelSnapshot& snapshot, const char* path, uint32_t options) {
    return snapshot.WriteLevelFile(path, options);
}

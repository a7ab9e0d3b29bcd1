// The game loads its trigonometry tables before any level is read; fuzz
// targets that build elements need them too, or the first rotation reads a
// null table.
#include <vector>

#include "engine/core/settings.h"

namespace {

struct GameTables {
    std::vector<float> sin, cos, acos;
    GameTables() : sin(kTrigTableSize), cos(kTrigTableSize), acos(kTrigTableSize) {
        ComputeTrigTables(sin.data(), cos.data(), acos.data());
        g_SinTable = sin.data();
        g_CosTable = cos.data();
        g_AcosTable = acos.data();
    }
};

const GameTables loadedTables;

}  // namespace

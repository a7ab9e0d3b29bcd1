// Arbitrary bytes as a mod level's file, loaded the way the game loads a
// level and then played for 60 frames as a frame of play runs its world:
// the level's logic (sensors, then the elements that are due), walls and
// doors, every element's update, power-ups, popup texts, the fog's
// pre-tick and layers, and the removal of what died. Whatever a file holds, no value
// may make a frame run without end: libFuzzer's -timeout reports one that
// does. The seeds are real level files.
#include <cstdint>

#include "elements/enemy.h"
#include "elements/level_geometry.h"
#include "game/level_snapshot.h"
#include "game/result_code.h"
#include "tests/fuzz/level_world.h"

namespace {

constexpr int32_t kFramesPlayed = 60;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz_level::World world;
    if (!OsWriteFile(world.levelPath, data, size))
        return 0;
    fuzz_level::FuzzPlaystate level;
    if (level.LoadLevel(world.levelPath.c_str(), "", 0) != kResultSuccess || !level.levelSnapshot)
        return 0;
    CFogRenderer& fog = world.particles.fogRenderer;
    // The first running frame makes the elements that are due at once.
    level.levelSnapshot->SpawnPendingElements();
    for (int32_t frame = 0; frame < kFramesPlayed; ++frame) {
        level.levelSnapshot->UpdateLogic();
        if (level.levelGeometry)
            level.levelGeometry->Update();
        level.UpdateWorld();
        level.UpdatePowerUps();
        level.UpdatePopupTexts();
        fog.Draw();
        RemoveDeadElements(level);
    }
    fog.Reset();
    return 0;
}

// Arbitrary bytes as a mod level's file, loaded into a play state the way the
// game loads a level: the file read within its bound, the header and its
// refusals, then every section (presets, sensors, player starts, element
// records, walls, doors, id counters) into the level's own lists, walls
// built, bounds computed. Whatever the bytes, a loaded level keeps no wall of
// fewer than three corners, no more sensors than the limit, and id counters
// above every id it holds that a counter can reach, so the next object made
// gets a fresh id and never "none".
#include <cstdint>

#include "elements/door.h"
#include "elements/hull.h"
#include "elements/level_geometry.h"
#include "elements/sensor.h"
#include "files/level_records.h"
#include "game/level_snapshot.h"
#include "game/result_code.h"
#include "tests/fuzz/level_world.h"

namespace {

using fuzz_level::FuzzPlaystate;
using fuzz_level::World;

// An id beyond what counters reach is left to the file's own word.
bool Counted(uint32_t id, uint32_t counter) { return id <= counter || id > kHighestCountedId; }

void Check(const CLevelstate& level) {
    const CLevelGeometry& geometry = *level.levelGeometry;
    const CLevelSnapshot& snapshot = *level.levelSnapshot;
    if (snapshot.sensors.GetCount() > kMaxSensors)
        __builtin_trap();
    for (int32_t i = 0; i < snapshot.sensors.GetCount(); ++i) {
        const int32_t id = snapshot.sensors.Get<CSensor>(i)->id;
        if (id > 0 && !Counted(uint32_t(id), level.sensorIdCounter))
            __builtin_trap();
    }
    for (int32_t i = 0; i < snapshot.records.GetCount(); ++i)
        if (!Counted(snapshot.records.Get<ElementRecord>(i)->elementId, level.elementIdCounter))
            __builtin_trap();
    for (int32_t h = 0; h < geometry.hulls.GetCount(); ++h) {
        const CHull* hull = geometry.hulls.Get<CHull>(h);
        if (hull->nodes.GetCount() < 3 || !Counted(hull->id, level.hullIdCounter))
            __builtin_trap();
        for (int32_t n = 0; n < hull->nodes.GetCount(); ++n)
            if (!Counted(hull->nodes.Get<CHullNode>(n)->id, level.nodeIdCounter))
                __builtin_trap();
    }
    for (int32_t d = 0; d < geometry.doors.GetCount(); ++d)
        if (!Counted(geometry.doors.Get<CDoor>(d)->id, level.doorIdCounter))
            __builtin_trap();
    if (!(geometry.minX <= geometry.maxX) || !(geometry.minY <= geometry.maxY))
        __builtin_trap();
    for (uint32_t counter : {level.elementIdCounter, level.nodeIdCounter, level.hullIdCounter, level.sensorIdCounter,
                             level.doorIdCounter})
        if (counter > kHighestCountedId)
            __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    if (!OsWriteFile(world.levelPath, data, size))
        return 0;
    FuzzPlaystate level;
    // A path differing from the level name is read by path.
    if (level.LoadLevel(world.levelPath.c_str(), "", 0) == kResultSuccess)
        Check(level);
    return 0;
}

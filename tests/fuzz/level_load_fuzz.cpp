// Arbitrary bytes as a mod level's file, loaded into a play state the way the
// game loads a level: the file read within its bound, the header and its
// refusals, then every section (presets, sensors, player starts, element
// records, walls, doors, id counters) into the level's own lists, walls
// built, bounds computed. Whatever the bytes, a loaded level keeps no wall of
// fewer than three corners, no more sensors than the limit, and id counters
// above every id it holds that a counter can reach, so the next object made
// gets a fresh id and never "none".
#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "elements/door.h"
#include "elements/hull.h"
#include "elements/hull_resources.h"
#include "elements/level_geometry.h"
#include "elements/sensor.h"
#include "engine/core/engine.h"
#include "engine/core/folders.h"
#include "engine/core/ptr_array.h"
#include "engine/physics/physics_engine.h"
#include "files/level_records.h"
#include "game/game.h"
#include "game/level_snapshot.h"
#include "game/particle_manager.h"
#include "game/player_list.h"
#include "game/playstate.h"
#include "game/result_code.h"
#include "platform/os/clock.h"
#include "platform/os/files.h"
#include "script/game/script_engine.h"

namespace {

class NoPhysics final : public NX_IPhysicsEngine {
public:
    void Step() override {}
    void AddBody(CTransform*) override {}
    void RemoveBody(CTransform*) override {}
    void SetContactCallback(ContactCallback) override {}
    void SetLevel(NX_IPhysicsLevel*) override {}
    void SetEnabled(uint32_t) override {}
};

class FuzzPlaystate final : public CPlaystate {
public:
    void UpdateState() override {}
    void GetStateName(char* text, size_t size) override { std::snprintf(text, size, "Game"); }
};

// What a level load reaches: the engine's object list and physics, the game
// object with its wall resources, script engine and particles, the player list.
struct World {
    std::string root;
    OsManualClock clock;
    NoPhysics physics;
    CScriptEngine scripts;
    CParticleManager particles;
    CEngine* engine = nullptr;
    CGame* game = nullptr;
    CPlayerList* players = nullptr;
    std::string levelPath;

    World() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kelto-fuzz-XXXXXX").string();
        root = mkdtemp(pattern.data()) ? pattern : "/tmp";
        SetEngineFolders(root, root);
        levelPath = root + "/level.lvl";
        engine = new CEngine(clock);
        g_Engine = engine;
        engine->objectList = new NX_CPtrArray(5000);
        engine->physics = &physics;
        game = new CGame(CGame::Shell{});
        game->hullResources = new CHullResources();
        game->scriptEngine = &scripts;
        game->particleManager = &particles;
        // A mod level is read by path, with the player's own rules.
        game->userSequence = 1;
        players = new CPlayerList();
    }
    ~World() {
        delete players;
        delete game->hullResources;
        delete game;
        engine->physics = nullptr;
        delete engine->objectList;
        delete engine;
        g_Engine = nullptr;
        OsDeleteTree(root);
    }
};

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

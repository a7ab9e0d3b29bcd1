// Level scripts reach the game through the modules "game", "cam" and
// "screen", and scripts from downloaded levels may call them with anything.
// The input is a script run for a few frames in a play state with queued
// events, enemy presets, the camera of a null renderer and the print list's
// label updates; any text must run without crash, leak or hang. The first
// byte chooses a single-player or a multiplayer level. What outlives an input
// (the engine, the camera, the game's progress flags, the level's walls and
// map) is set back before the next, and checked against its state when made,
// so that every input runs as it would alone.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "elements/bot.h"
#include "elements/element_factory.h"
#include "elements/element_types.h"
#include "elements/enemy.h"
#include "elements/hull.h"
#include "elements/hull_node.h"
#include "elements/level_geometry.h"
#include "elements/preset.h"
#include "engine/core/engine.h"
#include "engine/core/folders.h"
#include "engine/core/memory_manager.h"
#include "engine/core/state_hasher.h"
#include "engine/physics/level_map.h"
#include "engine/render/camera.h"
#include "engine/render/font.h"
#include "engine/render/renderer.h"
#include "game/flash.h"
#include "game/game.h"
#include "game/playstate.h"
#include "platform/os/clock.h"
#include "script/game/camera_script_module.h"
#include "script/game/game_script_module.h"
#include "script/game/script_engine.h"
#include "script/game/script_renderer.h"
#include "tests/fuzz/fuzz_folder.h"

namespace {

class FuzzPlaystate : public CPlaystate {
public:
    void UpdateState() override {}
    void GetStateName(char* text, size_t size) override { std::snprintf(text, size, "Game"); }
};

class FuzzElement : public CEnemy {
public:
    FuzzElement(NX_CScriptEngine* engine, uint32_t id, const Vec3& position, std::string name)
        : CEnemy(engine, id, position, std::move(name)) {}
    uint32_t DescribeProperty(int32_t, uint32_t, int32_t) override { return 0; }
    uint32_t SetProperty(int32_t, const void*, int32_t) override { return 1; }
};

// The ball the game has no class for yet, so that "create" and the element
// commands reach the level's lists.
CEnemy* MakeFuzzBall(const ElementConstruction& c) {
    auto* element = new FuzzElement(c.engine, c.elementId, c.position, c.name);
    element->elementType = kElementBall;
    element->flags |= c.noSpawnAnimation ? kEnemyFlagPlacedAnywhere | kEnemyFlagScriptKillable
                                         : kEnemyFlagScriptKillable;
    return element;
}

// Open space is a band, so that both answers of the point test come up.
CLevelGeometry* MakeBand() {
    auto* geometry = new CLevelGeometry(1);
    CHull* band = new CHull(1);
    for (const auto& [x, y] : {std::pair{-400.0f, -800.0f}, {400.0f, -800.0f}, {400.0f, 800.0f}, {-400.0f, 800.0f}})
        band->AddNode(x, y);
    band->BuildGeometry();
    geometry->AddHull(band);
    geometry->ComputeBounds();
    return geometry;
}

void HashLight(StateHasher& hasher, const NX_CLight& light) {
    hasher.I32(light.slot);
    hasher.U32(light.wanted);
    hasher.U32(light.applied);
    hasher.Bytes(&light.light, sizeof light.light);
}

// What play can change in the band's geometry: its lights, flashes, walls
// and what its map's cells hold.
void HashGeometry(StateHasher& hasher, const CLevelGeometry& geometry) {
    for (float value : {geometry.minX, geometry.minY, geometry.maxX, geometry.maxY, geometry.lightFade,
                        geometry.lightAttenuation, geometry.baseIntensity, geometry.flickerPhase1,
                        geometry.flickerPhase2})
        hasher.F32(value);
    hasher.V3(geometry.lightOffset);
    HashLight(hasher, geometry.playerLight);
    HashLight(hasher, geometry.fillLight);
    hasher.U32(geometry.navigationMap ? 1 : 0);
    hasher.I32(geometry.flashList ? geometry.flashList->GetCount() : -1);
    for (const NX_CPtrArray* list : {&geometry.hulls, &geometry.obstacleHulls, &geometry.areaHulls, &geometry.doors})
        hasher.I32(list->GetCount());
    for (int32_t h = 0; h < geometry.hulls.GetCount(); ++h) {
        const CHull* hull = geometry.hulls.Get<CHull>(h);
        for (uint32_t flag : {hull->collision, hull->winding, hull->hidden, hull->invalid, hull->dirty})
            hasher.U32(flag);
        for (int32_t n = 0; n < hull->nodes.GetCount(); ++n)
            hasher.V3(hull->nodes.Get<CHullNode>(n)->GetPosition());
    }
    const CLevelMap& map = geometry.levelMap;
    hasher.U32(g_LevelMap == &map ? 1 : 0);
    hasher.U32(map.created);
    hasher.I32(map.columns);
    hasher.I32(map.rows);
    hasher.F32(map.originX);
    hasher.F32(map.originY);
    hasher.U64(map.GetFilledCells().size());
    // Counts never fall below 0, so sums that match say every list matches;
    // summed, the walk over every cell stays a small share of an input.
    int64_t filed = 0, edges = 0;
    for (int32_t i = 0; map.created && i < map.cellCount; ++i) {
        const LevelMapCell& cell = map.cells[i];
        filed += int64_t(cell.filled) + cell.units.GetCount() + cell.elements.GetCount() + cell.nearUnits.GetCount() +
                 cell.nearElements.GetCount();
        for (int32_t slot = 0; slot < LevelMapCell::kDroneSlots; ++slot)
            filed += cell.drones[slot].GetCount() + cell.nearDrones[slot].GetCount();
        edges += cell.hullEdges.GetCount();
    }
    hasher.U64(uint64_t(filed));
    hasher.U64(uint64_t(edges));
}

// The engine, renderer and game object, and the band's geometry, made once:
// the level map's cells were most of an input's own cost.
struct World {
    World() {
        SetEngineFolders(folder.path, folder.path);
        setenv("KELTO_HEADLESS", "1", 1);
        engine = new CEngine(clock);
        g_Engine = engine;
        engine->objectList = new NX_CPtrArray(5000);
        renderer = new CRenderer(*engine);
        engine->renderer = renderer;
        game = new CGame(CGame::Shell{});
        pool = new CMemoryManager(64, size_t(16) << 20);
        gameplayPool = new CMemoryManager(64, size_t(16) << 20, PoolUse::Gameplay);  // the game events
        ReplaceElementMaker(kElementBall, MakeFuzzBall);
        camera = *renderer->GetCamera();
        progress = game->progressSettings;
        band = MakeBand();
        playerLight = band->playerLight.light;
        made = Hash();
    }

    // Back to the state as made; a band that a play state deleted is made anew.
    void Reset() {
        *renderer->GetCamera() = camera;
        UpdateFogRange();
        game->progressSettings = progress;
        if (!band) {
            band = MakeBand();
            return;
        }
        band->levelMap.ClearDynamic();
        g_LevelMap = &band->levelMap;
        if (band->flashList->GetCount() > 0) {
            delete band->flashList;
            band->flashList = new CFlashList;
        }
        band->playerLight.light = playerLight;
        band->playerLight.Enable();
        band->lightFade = band->flickerPhase1 = band->flickerPhase2 = 0.0f;
        band->lightOffset = Vec3{};
    }

    uint64_t Hash() const {
        StateHasher hasher;
        const CCamera& eye = *renderer->GetCamera();
        for (const Vec3& v : {eye.eye, eye.lookAt, eye.up, eye.previousEye})
            hasher.V3(v);
        for (float value : {eye.nearPlane, eye.farPlane, eye.fieldOfView, eye.speed})
            hasher.F32(value);
        hasher.Bytes(&game->progressSettings, sizeof game->progressSettings);
        for (const NX_CPtrArray* list : {engine->objectList, renderer->meshes, renderer->releaseMeshes,
                                         renderer->renderTargets, renderer->lights})
            hasher.I32(list->GetCount());
        HashGeometry(hasher, *band);
        return hasher.Value();
    }

    FuzzFolder folder{"kelto-modules-fuzz"};
    OsManualClock clock;
    CEngine* engine;
    CRenderer* renderer;
    CGame* game;
    CMemoryManager* pool;
    CMemoryManager* gameplayPool;
    CFont font;
    CCamera camera;
    ProgressSettings progress;
    CLevelGeometry* band;
    GfxLight playerLight;
    uint64_t made;  // Hash() as made
};

void PostEvents(CGameScriptModule& module, int32_t frame) {
    CollisionEventBody a;
    a.typeId = frame;
    a.name = "Ann";
    CollisionEventBody b;
    b.typeId = 502;
    b.preset = "Ball";
    b.destroyed = frame % 2 == 0;
    module.PostCollisionEvents(a, b);
    module.PostEnemyActionEvent("act", "foe", "Ball", Vec3{float(frame), 0.0f, 0.0f});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    world.Reset();
    // A difference is state that one input left for the next: a fault of
    // this target, which would make its finds depend on what ran before.
    if (world.Hash() != world.made) {
        std::fprintf(stderr, "script_modules_fuzz: an input left state behind for the next\n");
        std::abort();
    }
    const std::string text(reinterpret_cast<const char*>(data), size);

    CScriptEngine scripts;
    scripts.SetWorkLimits(1 << 16, 1 << 17);
    world.game->scriptEngine = &scripts;
    {
        FuzzPlaystate play;
        play.levelHeader.maxPlayers = size > 0 && (data[0] & 1) ? 4 : 1;
        play.builtInCollection = size > 0 && (data[0] & 2) ? kCampaignFirst : kCampaignNone;
        play.campaignLevelB = size > 0 && (data[0] & 4) ? 4 : kCampaignLevelNone;
        play.AddPreset(new CPreset(play.NewPresetId(), 38, "Ball", 0), 0);
        play.AddPreset(new CPreset(play.NewPresetId(), 15, "Wall", 0), 0);
        play.levelGeometry = world.band;
        play.KeepIdCountersAboveLevelIds();
        CGameScriptModule gameModule(&scripts);
        CCameraScriptModule camera(&scripts);
        NX_CScriptRenderer screen(&scripts, "screen", &world.font, 100.0f);

        scripts.StartScriptThread("fuzz", text);
        for (int32_t frame = 0; frame < 4; ++frame) {
            screen.ClearShown();
            scripts.UpdateScripts();
            gameModule.ClearGameEvents();
            PostEvents(gameModule, frame * 60);
            screen.AddTimedText("Waiting for Ann...", 1, Vec3{}, kAnchorScreen, 30.0f, 1, 1, 1, 1);
            screen.Update();
            play.RunFrame();
            world.renderer->SkipFrame(1);
        }
        scripts.ResetScripts(1);
        // The band stays the world's unless play deleted it (a level load).
        if (play.levelGeometry == world.band)
            play.levelGeometry = nullptr;
        else
            world.band = nullptr;
    }
    // Meshes released as the play state went are freed at the next frame;
    // freed here, an input leaves nothing behind for the next.
    world.renderer->SkipFrame(1);
    world.game->scriptEngine = nullptr;
    return 0;
}

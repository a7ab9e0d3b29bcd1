// Level scripts reach the game through the modules "game", "cam" and
// "screen", and scripts from downloaded levels may call them with anything.
// The input is a script run for a few frames in a play state with queued
// events, enemy presets, the camera of a null renderer and the print list's
// label updates; any text must run without crash, leak or hang. The first
// byte chooses a single-player or a multiplayer level.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "elements/bot.h"
#include "elements/element_factory.h"
#include "elements/element_seams.h"
#include "elements/element_types.h"
#include "elements/enemy.h"
#include "elements/hull.h"
#include "elements/level_geometry.h"
#include "elements/preset.h"
#include "engine/core/engine.h"
#include "engine/core/folders.h"
#include "engine/core/memory_manager.h"
#include "engine/render/font.h"
#include "engine/render/renderer.h"
#include "game/game.h"
#include "game/playstate.h"
#include "platform/os/clock.h"
#include "script/game/camera_script_module.h"
#include "script/game/game_script_module.h"
#include "script/game/script_engine.h"
#include "script/game/script_renderer.h"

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

// The engine, renderer and game object, made once.
struct World {
    World() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kelto-modules-fuzz-XXXXXX").string();
        const char* folder = mkdtemp(pattern.data());
        SetEngineFolders(folder ? folder : "", folder ? folder : "");
        setenv("KELTO_HEADLESS", "1", 1);
        engine = new CEngine(clock);
        g_Engine = engine;
        engine->objectList = new NX_CPtrArray(5000);
        renderer = new CRenderer(*engine);
        engine->renderer = renderer;
        game = new CGame(CGame::Shell{});
        pool = new CMemoryManager(64, size_t(16) << 20);
        ReplaceElementMaker(kElementBall, MakeFuzzBall);
    }

    OsManualClock clock;
    CEngine* engine;
    CRenderer* renderer;
    CGame* game;
    CMemoryManager* pool;
    CFont font;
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
        // Open space is a band, so that both answers of the point test come
        // up; a small one, since the level map's cells are made per input.
        play.levelGeometry = new CLevelGeometry(1);
        CHull* band = new CHull(play.NextHullId());
        for (const auto& [x, y] : {std::pair{-400.0f, -800.0f}, {400.0f, -800.0f}, {400.0f, 800.0f},
                                   {-400.0f, 800.0f}})
            band->AddNode(x, y);
        band->BuildGeometry();
        play.levelGeometry->AddHull(band);
        play.levelGeometry->ComputeBounds();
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
    }
    // Meshes released as the play state went are freed at the next frame;
    // freed here, an input leaves nothing behind for the next.
    world.renderer->SkipFrame(1);
    world.game->scriptEngine = nullptr;
    return 0;
}

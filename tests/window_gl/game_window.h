#pragma once
// The whole game in a small real window: its user folders in a temporary
// home, window-mode settings of the given size, and the engine's devices with
// the OpenGL renderer, null sound, the real input and the physics, all on a
// manual clock whose frames pass at once.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/folders.h"
#include "engine/core/settings.h"
#include "engine/input/input.h"
#include "engine/maths/matrix.h"
#include "engine/physics/kelto_physics.h"
#include "engine/render/renderer.h"
#include "engine/sound/sound_device.h"
#include "game/game.h"
#include "platform/audio/null/null_audio_device.h"
#include "platform/gfx/gl/gl_read_back.h"
#include "platform/os/clock.h"
#include "platform/os/files.h"
#include "tests/support/temp_dir.h"

inline OsManualClock g_gameWindowClock;  // what is drawn does not depend on time

inline NX_IRenderer* MakeGameWindowRenderer(CEngine& engine) { return new CRenderer(engine); }
inline NX_ISoundDevice* MakeGameWindowSound(CEngine&) {
    return new CSoundDevice(std::make_unique<NullAudioDevice>(g_gameWindowClock));
}
inline NX_IInput* MakeGameWindowInput(CEngine&) { return new CInput; }
inline NX_IPhysicsEngine* MakeGameWindowPhysics(CEngine& engine) { return new NX_CKeltoPhysics(engine.objectList); }
inline const CEngineDevices kGameWindowDevices = {MakeGameWindowRenderer, MakeGameWindowSound, MakeGameWindowInput,
                                                  MakeGameWindowPhysics};

// The user's folders under home (user id 7) and the settings of a width x
// height window; false when the folders cannot be made.
inline bool PrepareGameWindowHome(const TempDir& home, uint32_t width, uint32_t height) {
    const std::string userFolder = home / "Documents/Halvorigen/Kelto Pardovel/7";
    if (!OsCreateDirectories(userFolder))
        return false;
    SetEngineFolders(userFolder, home / "data");
    SetDefaultSettings(g_Settings);
    g_Settings.displayMode = 1;  // a small window
    g_Settings.displayWidth = width;
    g_Settings.displayHeight = height;
    SaveSettings(g_Settings);
    setenv("XDG_DOCUMENTS_DIR", (home / "Documents").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    return true;
}

// The engine on those devices (or others), started, reading the built data
// set; null when it did not start.
inline std::unique_ptr<CEngine> StartGameWindowEngine(const CEngineDevices& devices = kGameWindowDevices) {
    auto engine = std::make_unique<CEngine>(g_gameWindowClock);
    g_Engine = engine.get();
    engine->devices = &devices;
    if (EngineStartup(nullptr, "Kelto Pardovel", "Halvorigen", "7") != 1) {
        g_Engine = nullptr;
        return nullptr;
    }
    engine->SetContainerName(KELTO_DATA_SET);
    return engine;
}

// A frame drawn and read back; empty when it is not width x height.
inline std::vector<uint32_t> ReadGameWindowFrame(CRenderer& renderer, uint32_t width, uint32_t height) {
    renderer.RenderFrame();
    renderer.WaitPresentIdle();
    uint32_t readWidth = 0, readHeight = 0;
    std::vector<uint32_t> pixels;
    if (!GfxGlReadSurface(renderer.device, nullptr, readWidth, readHeight, pixels) || readWidth != width ||
        readHeight != height)
        pixels.clear();
    return pixels;
}

// Where a world point lands on a width x height screen, in pixels from the top left.
inline void WorldToPixel(const CRenderer& renderer, const Vec3& at, uint32_t width, uint32_t height, int& px,
                         int& py) {
    const Matrix4 viewProjection = Matrix4Multiply(renderer.projection, renderer.view);
    const Vec3 ndc = Vec3TransformCoord(at, viewProjection);
    px = int(std::lround((ndc.x + 1.0f) * 0.5f * float(width)));
    py = int(std::lround((1.0f - ndc.y) * 0.5f * float(height)));
}

// The whole game started in a window on a built-in level ("Sequence/Level"),
// without the maker logo; torn down in the order the program does it.
class GameWindowLevel {
public:
    // False when the folders, the engine or the renderer are not had.
    bool Start(const char* level, uint32_t width, uint32_t height) {
        if (!PrepareGameWindowHome(home, width, height))
            return false;
        setenv("KELTO_PLAY_LEVEL", level, 1);
        engine = StartGameWindowEngine();
        renderer = engine ? GetRenderer() : nullptr;
        if (!renderer) {
            unsetenv("KELTO_PLAY_LEVEL");
            return false;
        }
        firstStart = g_FirstStart;
        g_FirstStart = 0;
        game = new CGame;
        unsetenv("KELTO_PLAY_LEVEL");
        return true;
    }
    ~GameWindowLevel() {
        if (!engine)
            return;
        delete game;
        g_FirstStart = firstStart;
        EngineShutdown();
        g_Engine = nullptr;
    }
    // One pass of the program's loop.
    void Pass() {
        game->Update();
        EngineFrame();
    }

    TempDir home;
    std::unique_ptr<CEngine> engine;
    CRenderer* renderer = nullptr;
    CGame* game = nullptr;
    uint32_t firstStart = 0;
};

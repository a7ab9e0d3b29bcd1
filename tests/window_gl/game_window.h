#pragma once
// The whole game in a small real window: its user folders in a temporary
// home, window-mode settings of the given size, and the engine's devices with
// the OpenGL renderer, null sound, the real input and the physics, all on a
// manual clock whose frames pass at once.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "editor/edit_mode_link.h"
#include "engine/core/engine.h"
#include "engine/core/folders.h"
#include "engine/core/settings.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_panel.h"
#include "engine/input/input.h"
#include "engine/maths/matrix.h"
#include "engine/physics/kelto_physics.h"
#include "engine/render/renderer.h"
#include "game/game.h"
#include "engine/sound/sound_device.h"
#include "platform/audio/null/null_audio_device.h"
#include "platform/gfx/gl/gl_read_back.h"
#include "platform/os/clock.h"
#include "platform/os/files.h"
#include "tests/support/temp_dir.h"
#include "tools/databuild/png_file.h"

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

// Whether any colour channel of the two pixels differs by more than tolerance.
inline bool PixelDiffers(uint32_t a, uint32_t b, int tolerance = 24) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int ca = int((a >> shift) & 0xFF), cb = int((b >> shift) & 0xFF);
        if (ca - cb > tolerance || cb - ca > tolerance)
            return true;
    }
    return false;
}

// Per pixel, 1 where the two frames differ by more than tolerance. Through
// plain pointers, equal pixels (most of a frame) not compared by channel:
// the tests are built unoptimised under the sanitizers, where an indexed walk
// over a 1920x1080 frame was a fifth of a page's test.
inline std::vector<uint8_t> InkBetween(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                                       int tolerance) {
    std::vector<uint8_t> ink(a.size(), 0);
    const size_t count = std::min(a.size(), b.size());
    const uint32_t* pa = a.data();
    const uint32_t* pb = b.data();
    uint8_t* out = ink.data();
    for (size_t at = 0; at < count; ++at)
        if (pa[at] != pb[at])
            out[at] = PixelDiffers(pa[at], pb[at], tolerance) ? 1 : 0;
    return ink;
}

// Pixels of the rectangle [x0, x1) x [y0, y1) that differ between two frames
// of the given width.
inline int32_t CountChangedPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, uint32_t width,
                                  uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, int tolerance = 24) {
    int32_t changed = 0;
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x) {
            const size_t at = size_t(y) * width + x;
            if (at < a.size() && at < b.size() && PixelDiffers(a[at], b[at], tolerance))
                changed++;
        }
    return changed;
}

// The texts of a menu panel's items, in order; none for a missing panel.
inline std::vector<std::string> PanelTexts(const CMenuPanel* panel) {
    std::vector<std::string> texts;
    for (int32_t i = 0; panel && i < panel->items->GetCount(); ++i)
        texts.push_back(panel->items->Get<CMenuItem>(i)->desc.text);
    return texts;
}

// The whole game in a width x height window with a home of its own. Torn down
// in reverse order when it goes, so a failed assertion leaves no engine behind
// for the next test.
class GameWindow {
public:
    GameWindow(uint32_t width, uint32_t height) : width(width), height(height) {}
    ~GameWindow() { Close(); }
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    // The user's folders, the settings and the engine on these devices; false
    // when any of them cannot be had.
    bool Open(const CEngineDevices& devices = kGameWindowDevices) {
        if (!PrepareGameWindowHome(home, width, height))
            return false;
        engine = StartGameWindowEngine(devices);
        renderer = engine ? GetRenderer() : nullptr;
        return renderer != nullptr;
    }

    // The game object, playing the named level ("Sequence/Level", as
    // KELTO_PLAY_LEVEL names one) or on the front page when there is none;
    // firstStart is what g_FirstStart holds meanwhile (0: no maker logo).
    CGame* StartGame(const char* level = nullptr, uint32_t firstStart = 0) {
        if (level)
            setenv("KELTO_PLAY_LEVEL", level, 1);
        savedFirstStart = g_FirstStart;
        restoreFirstStart = true;
        g_FirstStart = firstStart;
        InstallLevelEditor();
        game = new CGame;
        unsetenv("KELTO_PLAY_LEVEL");
        return game;
    }

    // Passes of the game's update and an engine frame each.
    void Run(int32_t passes) {
        for (int32_t pass = 0; pass < passes && game; ++pass) {
            game->Update();
            EngineFrame();
        }
    }

    // passes frames of the game, none of them drawn but every eleventh, which
    // the engine forces: before each the clock stands at the engine's
    // deadline, as on a machine too slow to draw every frame, so the engine
    // updates and skips the drawing (software drawing is most of a window
    // test's time) until Read draws. Time passes as it would with every frame
    // drawn, one logic step a pass; what grows only while drawn (a door's
    // beams, sparks) grows less.
    void Settle(int32_t passes) {
        for (int32_t pass = 0; pass < passes && game; ++pass) {
            if (g_Engine->logicDeadline.value != 0 &&
                g_gameWindowClock.PerformanceCounter() < g_Engine->logicDeadline.value)
                g_gameWindowClock.Set(g_Engine->logicDeadline.value);
            game->Update();
            EngineFrame();
        }
    }

    std::vector<uint32_t> Read() { return ReadGameWindowFrame(*renderer, width, height); }

    void ToPixel(const Vec3& at, int& px, int& py) const { WorldToPixel(*renderer, at, width, height, px, py); }

    // Saved in the build folder for a person to look at.
    bool Save(const char* name, const std::vector<uint32_t>& pixels) const {
        return WritePng(std::string(KELTO_PICTURE_DIR) + "/" + name, width, height, pixels);
    }

    // The game object deleted and g_FirstStart as it was.
    void EndGame() {
        delete game;
        game = nullptr;
        if (restoreFirstStart)
            g_FirstStart = savedFirstStart;
        restoreFirstStart = false;
    }

    // The game ended, then the engine shut down.
    void Close() {
        EndGame();
        if (engine) {
            EngineShutdown();
            g_Engine = nullptr;
            engine.reset();
        }
        renderer = nullptr;
    }

    const uint32_t width, height;
    const TempDir home;
    CRenderer* renderer = nullptr;
    CGame* game = nullptr;

private:
    std::unique_ptr<CEngine> engine;
    uint32_t savedFirstStart = 0;
    bool restoreFirstStart = false;
};

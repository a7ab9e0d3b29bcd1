// The first built-in lesson in play in a real window: the frame is saved as "play_effects.png" in the build folder, then
// drawn again without one kind of draw at a time, so that the pixels the
// unit's rings, its drones' mesh and the walls' outlines (the world shape
// batch) account for are known.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/render/graphic_object.h"
#include "engine/render/renderer.h"
#include "game/drone_group.h"
#include "game/game.h"
#include "game/kelto_unit.h"
#include "game/playstate.h"
#include "game/shape_batch.h"
#include "game/unit_ring.h"
#include "tests/support/temp_dir.h"
#include "tests/window_gl/game_window.h"
#include "tests/window_gl/png_file.h"

namespace {

constexpr uint32_t kWidth = 480;
constexpr uint32_t kHeight = 360;
constexpr int32_t kPasses = 120;  // the unit is whole at frame 66

// Pixels whose colour differs by more than a rounding between the frames.
int32_t CountChanged(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int32_t changed = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8) {
            const int ca = int((a[i] >> shift) & 0xFF), cb = int((b[i] >> shift) & 0xFF);
            if (ca - cb > 24 || cb - ca > 24) {
                ++changed;
                break;
            }
        }
    return changed;
}

}  // namespace

TEST(PlayEffects, RingsDronesAndOutlinesAreDrawnInABuiltInLevel) {
    TempDir home;
    ASSERT_TRUE(PrepareGameWindowHome(home, kWidth, kHeight));
    setenv("KELTO_PLAY_LEVEL", "Basics/Lesson 1", 1);
    std::unique_ptr<CEngine> engine = StartGameWindowEngine();
    ASSERT_NE(engine, nullptr);
    CRenderer* renderer = GetRenderer();
    ASSERT_NE(renderer, nullptr);

    const uint32_t firstStart = g_FirstStart;
    g_FirstStart = 0;  // no maker logo
    auto* game = new CGame;
    unsetenv("KELTO_PLAY_LEVEL");
    std::vector<uint32_t> all, noRings, noOutlines, noDrones;
    if (g_Playstate) {
        for (int32_t pass = 0; pass < kPasses; ++pass) {
            game->Update();
            EngineFrame();
        }
        CKeltoUnit* unit = g_Playstate->units.GetCount() > 0 ? g_Playstate->units.Get<CKeltoUnit>(0) : nullptr;
        if (unit && unit->state == kUnitAlive) {
            all = ReadGameWindowFrame(*renderer, kWidth, kHeight);
            CUnitRing& ring = *unit->halo;
            ring.levelRing->visible = ring.chargeRing->visible = 0;
            for (CGraphicObject* pip : ring.pips)
                pip->visible = 0;
            noRings = ReadGameWindowFrame(*renderer, kWidth, kHeight);
            game->shapeBatch->drawing.object->visible = 0;
            noOutlines = ReadGameWindowFrame(*renderer, kWidth, kHeight);
            unit->droneGroup->drawing.object->visible = 0;
            noDrones = ReadGameWindowFrame(*renderer, kWidth, kHeight);
        }
    }
    delete game;
    g_FirstStart = firstStart;
    EngineShutdown();
    g_Engine = nullptr;
    engine.reset();

    ASSERT_EQ(all.size(), size_t(kWidth) * kHeight) << "the lesson is played and its unit is alive";
    EXPECT_TRUE(WritePng(std::string(KELTO_PICTURE_DIR) + "/play_effects.png", kWidth, kHeight, all));
    EXPECT_GT(CountChanged(all, noRings), 300) << "the unit's level and charge rings";
    EXPECT_GT(CountChanged(noRings, noOutlines), 300) << "the world shape batch: the walls' outlines and the glow";
    EXPECT_GT(CountChanged(noOutlines, noDrones), 200) << "the drones' mesh";
}

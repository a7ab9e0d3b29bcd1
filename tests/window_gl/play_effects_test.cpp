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
    return CountChangedPixels(a, b, kWidth, 0, 0, kWidth, kHeight);
}

}  // namespace

TEST(PlayEffects, RingsDronesAndOutlinesAreDrawnInABuiltInLevel) {
    GameWindow window(kWidth, kHeight);
    ASSERT_TRUE(window.Open());
    CGame* game = window.StartGame("Basics/Lesson 1");
    std::vector<uint32_t> all, noRings, noOutlines, noDrones;
    if (g_Playstate) {
        window.Run(kPasses);
        CKeltoUnit* unit = g_Playstate->units.GetCount() > 0 ? g_Playstate->units.Get<CKeltoUnit>(0) : nullptr;
        if (unit && unit->state == kUnitAlive) {
            all = window.Read();
            CUnitRing& ring = *unit->halo;
            ring.levelRing->visible = ring.chargeRing->visible = 0;
            for (CGraphicObject* pip : ring.pips)
                pip->visible = 0;
            noRings = window.Read();
            game->shapeBatch->drawing.object->visible = 0;
            noOutlines = window.Read();
            unit->droneGroup->drawing.object->visible = 0;
            noDrones = window.Read();
        }
    }
    window.Close();

    ASSERT_EQ(all.size(), size_t(kWidth) * kHeight) << "the lesson is played and its unit is alive";
    EXPECT_TRUE(window.Save("play_effects.png", all));
    EXPECT_GT(CountChanged(all, noRings), 300) << "the unit's level and charge rings";
    EXPECT_GT(CountChanged(noRings, noOutlines), 300) << "the world shape batch: the walls' outlines and the glow";
    EXPECT_GT(CountChanged(noOutlines, noDrones), 200) << "the drones' mesh";
}

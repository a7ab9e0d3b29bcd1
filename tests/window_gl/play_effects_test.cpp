// The first built-in lesson in play in a real window: the frame is saved as "play_effects.png" in the build folder, then
// drawn again without one kind of draw at a time, so that the pixels the
// unit's rings, its drones' mesh and the walls' outlines (the world shape
// batch) account for are known. Then the unit dashes to the right: that
// frame is saved as "play_dash.png" and drawn again without the drones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/render/graphic_object.h"
#include "engine/render/renderer.h"
#include "game/ability_dash.h"
#include "game/drone_group.h"
#include "game/game.h"
#include "game/kelto_unit.h"
#include "game/playstate.h"
#include "game/shape_batch.h"
#include "game/unit_ring.h"
#include "online/net_interface.h"
#include "platform/input/scripted/scripted_input_device.h"
#include "tests/support/temp_dir.h"
#include "tests/window_gl/game_window.h"
#include "tools/databuild/png_file.h"

namespace {

constexpr uint32_t kWidth = 480;
constexpr uint32_t kHeight = 360;
constexpr int32_t kPasses = 120;  // the unit is whole at frame 66

// Pixels whose colour differs by more than a rounding between the frames.
int32_t CountChanged(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    return CountChangedPixels(a, b, kWidth, 0, 0, kWidth, kHeight);
}

// The keys reach the unit through the game's action queue, which the game
// makes beside the online object, as the program does.
ScriptedInputDevice g_keys;
NX_IInput* MakeKeyInput(CEngine&) { return new CInput(g_keys); }
const CEngineDevices kKeyDevices = {MakeGameWindowRenderer, MakeGameWindowSound, MakeKeyInput,
                                    MakeGameWindowPhysics};
constexpr uint8_t kRightKey = 205, kDashKey = 29;  // the default bindings
constexpr int32_t kDashPasses = 10;                // into the dash, well before its end

}  // namespace

TEST(PlayEffects, RingsDronesOutlinesAndADashAreDrawnInABuiltInLevel) {
    g_keys.ReleaseAllKeys();
    GameWindow window(kWidth, kHeight);
    ASSERT_TRUE(window.Open(kKeyDevices));
    g_NetInterface = new CNetInterface;
    g_NetInterface->StartupNetwork(false);
    CGame* game = window.StartGame("Basics/Lesson 1");
    std::vector<uint32_t> all, noRings, noOutlines, noDrones, dashing, noStreak;
    int32_t dashFrame = 0;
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

            ring.levelRing->visible = ring.chargeRing->visible = 1;
            game->shapeBatch->drawing.object->visible = 1;
            unit->droneGroup->drawing.object->visible = 1;
            g_keys.SetKey(kRightKey, true);
            window.Run(4);
            g_keys.SetKey(kDashKey, true);
            window.Run(kDashPasses);
            dashFrame = unit->dashAbility->dashFrame;
            if (dashFrame > 0) {
                dashing = window.Read();
                unit->droneGroup->drawing.object->visible = 0;
                noStreak = window.Read();
            }
            g_keys.ReleaseAllKeys();
        }
    }
    window.EndGame();
    delete g_NetInterface;
    g_NetInterface = nullptr;
    window.Close();

    ASSERT_EQ(all.size(), size_t(kWidth) * kHeight) << "the lesson is played and its unit is alive";
    EXPECT_TRUE(window.Save("play_effects.png", all));
    EXPECT_GT(CountChanged(all, noRings), 300) << "the unit's level and charge rings";
    EXPECT_GT(CountChanged(noRings, noOutlines), 300) << "the world shape batch: the walls' outlines and the glow";
    EXPECT_GT(CountChanged(noOutlines, noDrones), 200) << "the drones' mesh";

    EXPECT_GT(dashFrame, 0) << "the dash runs";
    ASSERT_EQ(dashing.size(), size_t(kWidth) * kHeight);
    EXPECT_TRUE(window.Save("play_dash.png", dashing));
    EXPECT_GT(CountChanged(dashing, noStreak), 200) << "the drones along with the dash";
}

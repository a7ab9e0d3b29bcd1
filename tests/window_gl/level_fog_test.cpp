// The misty first stretch of "Outer Reach/Mission 4" in a real window, the
// unit warped into it: the frame is saved as "level_fog.png"
// in the build folder, then drawn again with the fog renderer's layers
// hidden, so that the pixels only the fog accounts for are known.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "elements/element_types.h"
#include "elements/fog.h"
#include "engine/core/engine.h"
#include "engine/render/graphic_object.h"
#include "engine/render/render_mesh.h"
#include "engine/render/renderer.h"
#include "engine/render/vertex_batch.h"
#include "game/batch_object.h"
#include "game/game.h"
#include "game/kelto_unit.h"
#include "game/particle_manager.h"
#include "game/playstate.h"
#include "game/resource_manager.h"
#include "tests/support/temp_dir.h"
#include "tests/window_gl/game_window.h"
#include "tools/databuild/png_file.h"

namespace {

constexpr uint32_t kWidth = 480;
constexpr uint32_t kHeight = 360;
constexpr int32_t kPasses = 120;      // the unit is whole at frame 66
constexpr int32_t kWarpPasses = 150;  // the warp and the camera's catching up
const Vec3 kInTheMist{620.0f, 160.0f, 0.0f};  // near the floor's upper edge
constexpr float kFloorEdge = 300.0f;           // the floor's upper and lower edges (y)

// Pixels whose colour differs by more than a rounding between the frames,
// and how many of those are lighter with the fog (its clouds are pale).
struct Changed {
    int32_t pixels = 0;
    int32_t lighter = 0;
};

// Rows first to last (from the top) only.
Changed CountChanged(const std::vector<uint32_t>& with, const std::vector<uint32_t>& without, int first = 0,
                     int last = int(kHeight) - 1) {
    Changed changed;
    for (size_t i = size_t(std::max(first, 0)) * kWidth; i < with.size() && i < without.size(); ++i) {
        if (int(i / kWidth) > last)
            break;
        int32_t sumWith = 0, sumWithout = 0;
        bool differs = false;
        for (int shift = 0; shift < 24; shift += 8) {
            const int a = int((with[i] >> shift) & 0xFF), b = int((without[i] >> shift) & 0xFF);
            sumWith += a;
            sumWithout += b;
            differs = differs || a - b > 8 || b - a > 8;
        }
        if (differs) {
            ++changed.pixels;
            changed.lighter += sumWith > sumWithout ? 1 : 0;
        }
    }
    return changed;
}

}  // namespace

TEST(LevelFog, TheMistOfTheFirstStretchIsDrawn) {
    GameWindow window(kWidth, kHeight);
    ASSERT_TRUE(window.Open());
    CGame* game = window.StartGame("Outer Reach/Mission 4");
    std::vector<uint32_t> all, noFog;
    uint32_t clouds = 0;
    int upperEdge = 0, lowerEdge = 0;  // the floor's edges on the screen (rows)
    bool softClouds = false;           // every layer draws with the cloud texture
    if (g_Playstate) {
        window.Run(kPasses);
        CKeltoUnit* unit = g_Playstate->units.GetCount() > 0 ? g_Playstate->units.Get<CKeltoUnit>(0) : nullptr;
        if (unit && unit->state == kUnitAlive) {
            unit->WarpTo(kInTheMist);
            window.Run(kWarpPasses);
            for (int32_t i = 0; i < g_Playstate->elements.GetCount(); ++i) {
                const CEnemy* element = g_Playstate->elements.Get<CEnemy>(i);
                if (element->elementType == kElementFogGenerator)
                    clouds += static_cast<const CFog*>(element)->count;
            }
            int column = 0;
            window.ToPixel(Vec3{unit->body->position.x, kFloorEdge, 0.0f}, column, upperEdge);
            window.ToPixel(Vec3{unit->body->position.x, -kFloorEdge, 0.0f}, column, lowerEdge);
            all = window.Read();
            const CRenderMesh* cloud = GetResourceMesh(kMeshFog);
            softClouds = cloud && cloud->texture;
            for (FogLayer& layer : game->particleManager->fogRenderer.layers) {
                softClouds = softClouds && layer.drawing->batch &&
                             layer.drawing->batch->GetMesh()->texture == cloud->texture;
                layer.drawing->object->visible = 0;
            }
            noFog = window.Read();
        }
    }
    window.Close();

    ASSERT_EQ(all.size(), size_t(kWidth) * kHeight) << "the mission is played and its unit is alive";
    EXPECT_TRUE(window.Save("level_fog.png", all));
    EXPECT_TRUE(softClouds) << "clouds, not squares";
    EXPECT_GT(clouds, 40u) << "the pre-tick filled the mist before it was seen";
    // The mist hangs low over the floor (depth -60, between the camera and
    // the floor): its pale clouds lighten the floor between its edges.
    const Changed fog = CountChanged(all, noFog);
    EXPECT_GT(fog.pixels, int32_t(kWidth * kHeight / 20)) << "the mist is seen";
    EXPECT_GT(fog.lighter, fog.pixels * 9 / 10) << "its pale clouds lighten what lies behind";
    ASSERT_LT(upperEdge, lowerEdge);
    const Changed onFloor = CountChanged(all, noFog, upperEdge + 3, lowerEdge - 3);
    EXPECT_GT(onFloor.pixels, fog.pixels / 2) << "over the floor, not hidden beneath it";
}

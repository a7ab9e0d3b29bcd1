// The game in a real window through the OpenGL back-end, started in the
// first built-in lesson: once the unit has spawned and its swarm has
// gathered, the frame is read back and saved as "unit_swarm.png" in the
// build folder, then drawn again without the unit and its drones, so that
// the pixels they account for are known.
//
// The lesson's floor lies behind the plane the units move in, so the unit
// and its drones are drawn over it; a floor drawn over them shows here as
// too few changed pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/render/renderer.h"
#include "elements/level_geometry.h"
#include "files/game_colours.h"
#include "game/drone_group.h"
#include "game/flash.h"
#include "game/game.h"
#include "game/kelto_unit.h"
#include "game/playstate.h"
#include "tests/support/temp_dir.h"
#include "tests/window_gl/game_window.h"
#include "tools/databuild/png_file.h"

namespace {

constexpr uint32_t kWidth = 480;
constexpr uint32_t kHeight = 360;
// Passes of the main loop: the unit spawns at frame 20, is whole at 66, and
// its drones have gathered about it well before this.
constexpr int32_t kPasses = 150;
// Half the side of the square about the unit that is compared, in pixels.
constexpr int kNear = 70;

// Pixels of the square about (cx, cy) whose colour differs between the frames;
// those within inner pixels of the centre are counted apart.
void CountChanged(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int cx, int cy, int inner,
                  int32_t& nearCentre, int32_t& around) {
    nearCentre = 0;
    around = 0;
    for (int y = cy - kNear; y <= cy + kNear; ++y)
        for (int x = cx - kNear; x <= cx + kNear; ++x) {
            if (x < 0 || y < 0 || x >= int(kWidth) || y >= int(kHeight))
                continue;
            const size_t at = size_t(y) * kWidth + size_t(x);
            if (!PixelDiffers(a[at], b[at]))
                continue;
            const bool centre = (x - cx) * (x - cx) + (y - cy) * (y - cy) <= inner * inner;
            (centre ? nearCentre : around)++;
        }
}

}  // namespace

TEST(UnitSwarm, TheUnitAndItsSwarmAreDrawnInTheFirstLesson) {
    GameWindow window(kWidth, kHeight);
    ASSERT_TRUE(window.Open());
    CGame* game = window.StartGame("Basics/Lesson 1");
    std::vector<uint32_t> withSwarm, without;
    int px = 0, py = 0, bodyPixels = 0;
    int32_t drones = 0;
    // The resource manager's team textures, one for each of teams 0 to 3.
    CTexture* teams[4] = {};
    for (int32_t team = 0; team < 4; ++team)
        teams[team] = GetTeamTexture(team);
    CTexture* noTeam = GetTeamTexture(4);
    int32_t flashCount = -1;
    bool unitInLevel = false, farInLevel = true;
    int32_t colourIndices[kPlayerColorCount] = {};
    if (g_Playstate) {
        window.Run(kPasses);
        CKeltoUnit* unit = g_Playstate->units.GetCount() > 0 ? g_Playstate->units.Get<CKeltoUnit>(0) : nullptr;
        if (unit && unit->state == kUnitAlive) {
            drones = unit->droneGroup->drones.GetCount();
            // What stand-ins once answered, asked of the running game.
            const CFlashList* flashes = g_Playstate->levelGeometry ? g_Playstate->levelGeometry->flashList : nullptr;
            flashCount = flashes ? flashes->GetCount() : -1;
            unitInLevel = IsPointInCurrentLevel(unit->body->position.x, unit->body->position.y);
            farInLevel = IsPointInCurrentLevel(1e6f, 1e6f);
            for (int32_t i = 0; i < kPlayerColorCount; ++i)
                colourIndices[i] = FindPlayerColorIndex(game->playerColors[i]);
            withSwarm = window.Read();
            window.ToPixel(unit->body->position, px, py);
            int ex = 0, ey = 0;
            const Vec3 edge = Vec3Add(unit->body->position, {unit->body->radius, 0.0f, 0.0f});
            window.ToPixel(edge, ex, ey);
            bodyPixels = std::abs(ex - px);
            // The same frame without the unit and its drones.
            unit->Hide();
            without = window.Read();
        }
    }
    window.Close();

    for (int32_t team = 0; team < 4; ++team) {
        EXPECT_NE(teams[team], nullptr) << team;
        for (int32_t other = 0; other < team; ++other)
            EXPECT_NE(teams[team], teams[other]) << team << " " << other;
    }
    EXPECT_EQ(noTeam, nullptr);
    EXPECT_GT(flashCount, 0) << "the level geometry's flash list, which the unit fills when it is empty";
    EXPECT_TRUE(unitInLevel);
    EXPECT_FALSE(farInLevel) << "a point far outside the level";
    for (int32_t i = 0; i < kPlayerColorCount; ++i)
        EXPECT_EQ(colourIndices[i], i) << "the game's player colour table";
    ASSERT_EQ(drones, 70) << "the lesson is played and its unit is alive with its swarm";
    ASSERT_EQ(withSwarm.size(), size_t(kWidth) * kHeight);
    ASSERT_EQ(without.size(), size_t(kWidth) * kHeight);
    EXPECT_TRUE(window.Save("unit_swarm.png", withSwarm));

    // The camera follows the unit: it stands near the middle of the screen.
    EXPECT_NEAR(px, int(kWidth / 2), int(kWidth / 4));
    EXPECT_NEAR(py, int(kHeight / 2), int(kHeight / 4));
    int32_t body = 0, swarm = 0;
    CountChanged(withSwarm, without, px, py, bodyPixels + 2, body, swarm);
    EXPECT_GT(body, 2 * bodyPixels * bodyPixels) << "the unit's core is drawn at " << px << ", " << py;
    EXPECT_GT(swarm, 400) << "its drones are drawn about it";
}

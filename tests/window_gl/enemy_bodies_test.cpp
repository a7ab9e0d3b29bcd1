// The balls of "Outer Reach/Bonus Level" in a real window, the unit warped
// below its charged row, near its hive: the frame is saved as
// "enemy_bodies.png" in the build folder, then drawn again with the segment
// batch hidden, so that the pixels only the balls' bodies account for are known.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "elements/ball.h"
#include "elements/element_types.h"
#include "elements/segment_batch.h"
#include "engine/render/graphic_object.h"
#include "game/game.h"
#include "game/kelto_unit.h"
#include "game/playstate.h"
#include "tests/window_gl/game_window.h"

namespace {

constexpr uint32_t kWidth = 480;
constexpr uint32_t kHeight = 360;
constexpr int32_t kPasses = 120;      // the unit is whole at frame 66
constexpr int32_t kWarpPasses = 200;  // the balls within reach fly in (62 frames), the camera catches up
const Vec3 kBelowTheRow{2250.0f, 0.0f, 0.0f};

// A landed ball on the screen: its centre and radius in pixels, and whether it shows its shield.
struct BallOnScreen {
    int x = 0, y = 0, radius = 0;
    bool shield = false;
};

}  // namespace

TEST(EnemyBodies, TheBallsBodiesAreDrawnThroughTheSegmentBatch) {
    GameWindow window(kWidth, kHeight);
    ASSERT_TRUE(window.Open());
    CGame* game = window.StartGame("Outer Reach/Bonus Level");
    std::vector<uint32_t> all, noBodies;
    std::vector<BallOnScreen> balls;
    int32_t landed = 0;
    if (g_Playstate) {
        window.Run(kPasses);
        CKeltoUnit* unit = g_Playstate->units.GetCount() > 0 ? g_Playstate->units.Get<CKeltoUnit>(0) : nullptr;
        if (unit && unit->state == kUnitAlive) {
            unit->WarpTo(kBelowTheRow);
            window.Run(kWarpPasses);
            for (int32_t i = 0; i < g_Playstate->elements.GetCount(); ++i) {
                const CEnemy* element = g_Playstate->elements.Get<CEnemy>(i);
                if (element->elementType != kElementBall || element->spawnAnimation || element->dead)
                    continue;
                ++landed;
                const Vec3& at = element->graphic->position;
                BallOnScreen ball;
                window.ToPixel(at, ball.x, ball.y);
                int edgeX = 0, edgeY = 0;
                window.ToPixel(Vec3{at.x + element->graphic->scale.x, at.y, at.z}, edgeX, edgeY);
                ball.radius = std::max(edgeX - ball.x, 1);
                ball.shield = static_cast<const CEnBall*>(element)->showShield != 0;
                if (ball.x > ball.radius && ball.x < int(kWidth) - ball.radius && ball.y > ball.radius &&
                    ball.y < int(kHeight) - ball.radius)
                    balls.push_back(ball);
            }
            all = window.Read();
            game->segmentBatch->filled.object->visible = 0;
            game->segmentBatch->outlined.object->visible = 0;
            noBodies = window.Read();
        }
    }
    window.Close();

    ASSERT_EQ(all.size(), size_t(kWidth) * kHeight) << "the level is played and its unit is alive";
    EXPECT_TRUE(window.Save("enemy_bodies.png", all));
    ASSERT_EQ(noBodies.size(), all.size());
    // The charged row's three and the hive's two have landed within the view.
    EXPECT_GE(balls.size(), 5u) << landed << " landed";
    EXPECT_GE(std::count_if(balls.begin(), balls.end(), [](const BallOnScreen& b) { return b.shield; }), 3);
    for (const BallOnScreen& ball : balls) {
        const uint32_t side = uint32_t(2 * ball.radius + 1);
        EXPECT_GT(CountChangedPixels(all, noBodies, kWidth, uint32_t(ball.x - ball.radius),
                                     uint32_t(ball.y - ball.radius), uint32_t(ball.x + ball.radius + 1),
                                     uint32_t(ball.y + ball.radius + 1), 8),
                  int32_t(side * side / 3))
            << "the body of the ball at pixel " << ball.x << ", " << ball.y << ", radius " << ball.radius;
    }
}

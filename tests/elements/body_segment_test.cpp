/*
 * Checks the body segments an element carries: how they are placed, grow, bend, wave, meet walls,
 * shed and are drawn, how loose ones fade, and how the batch turns their quads into vertices. The
 * tests call Grow, Update and Draw by hand, so that the effect of one step can be compared with a
 * worked number. Construction already places a segment; later changes to its growth or to the
 * element show after the next Update. Tests with walls put the fixture's own level map into
 * g_LevelMap, which the segments meet during Update.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "elements/body_segment.h"
#include "elements/segment_batch.h"
#include "engine/core/random.h"
#include "engine/maths/angle.h"
#include "engine/maths/segment.h"
#include "engine/physics/level_map.h"
#include "engine/physics/physics_segment.h"
#include "tests/elements/element_fixture.h"

namespace {

// The limit of a segment's bend, about 0.785 radians.
constexpr float kQuarterPi = kPi / 4.0f;

}  // namespace

// Gives each test an element with unit scale and heading 0, so that sizes and angles come out as
// the plain numbers of the description. The fixture owns the segments, the walls and the map; the
// segments refer to the owner and the map to the walls by bare pointers.
class BodySegmentTest : public EnemyTest {
protected:
    void SetUp() override {
        EnemyTest::SetUp();
        owner = &Make(kEnemyType, "owner");
        owner->graphic->scale = {1.0f, 1.0f, 1.0f};
        owner->graphic->axisX = {1.0f, 0.0f, 0.0f};
        FillRandomTable();
    }
    void TearDown() override {
        // True once Wall has been called; a test without walls never created the map.
        if (g_LevelMap == &map)
            map.Destroy();
        // The segments follow the owner, so they go before the base class takes its elements down.
        segments.clear();
        EnemyTest::TearDown();
    }

    // A segment on the owner (or on parent), kept by the test.
    CBodySegment& Segment(uint32_t kind, float size, CBodySegment* parent = nullptr, float stiffness = 1.0f,
                          float range = 2.0f * kPi) {
        SegmentDescription description;
        description.kind = kind;
        description.owner = owner;
        description.parent = parent;
        description.size = size;
        // By default a segment follows rigidly, and the range of a full circle leaves its angle
        // unlimited; a test that wants lag passes its own values.
        description.followStiffness = stiffness;
        description.angleRange = range;
        description.colour = {1.0f, 1.0f, 1.0f, 1.0f};
        // Held by pointer, so the references handed out earlier stay valid when the vector grows.
        segments.push_back(std::make_unique<CBodySegment>(description));
        return *segments.back();
    }

    // A segment on the element subtracts this heading from its angle offset: turning the element
    // by +1 turns a rigid segment by -1.
    void Heading(float h) { owner->graphic->axisX = {std::cos(h), std::sin(h), 0.0f}; }

    // Wall edges of a level map of its own.
    void Wall(Vec3 a, Vec3 b) {
        // The first wall creates the map, later ones join it, so a test can build a closed outline
        // from several calls.
        if (!map.created) {
            map.Create(-1000.0f, -1000.0f, 1000.0f, 1000.0f);
            g_LevelMap = &map;
        }
        // The constructor takes a start and a direction, not two end points, hence the
        // subtraction.
        walls.push_back(std::make_unique<CPhysicsSegment>(a, Vec3Sub(b, a)));
        map.AddHullEdge(walls.back().get());
    }
    bool ReachCrossesAWall(const CBodySegment& segment) const {
        // Looks 5 units past the segment's end, so a segment of size 10 needs 15 clear units ahead
        // of it, not 10.
        const Vec3 reach = {segment.position.x + (segment.size + 5.0f) * std::cos(segment.angle),
                            segment.position.y + (segment.size + 5.0f) * std::sin(segment.angle), 0.0f};
        for (const auto& wall : walls)
            if (SegmentsCross(segment.position, reach, wall->position, wall->End()))
                return true;
        return false;
    }

    Element* owner = nullptr;
    std::vector<std::unique_ptr<CBodySegment>> segments;
    CLevelMap map;
    std::vector<std::unique_ptr<CPhysicsSegment>> walls;
};

TEST_F(BodySegmentTest, GrowsOutOfItsParentAtATenthOfItsSizeAStep) {
    CBodySegment& first = Segment(kSegmentTrailing, 10.0f);
    CBodySegment& second = Segment(kSegmentTrailing, 10.0f, &first);
    EXPECT_EQ(first.growth, 0.05f);
    EXPECT_EQ(Segment(kSegmentFixed, 10.0f).growth, 1.0f) << "a fixed segment starts grown";
    int32_t steps = 0;
    while (first.growth < 1.0f && steps < 1000) {
        // The child grows first and so sees its parent as the last step left it. In the other
        // order it would already grow in the step that completes the parent, and the 0.06 expected
        // below would be 0.07.
        second.Grow();
        first.Grow();
        ++steps;
        if (first.growth < 1.0f) {
            ASSERT_EQ(second.growth, 0.05f) << "a child waits for its parent to be exactly 1";
        }
    }
    EXPECT_EQ(steps, 95) << "(1 - 0.05) / (0.1 / 10)";
    EXPECT_NEAR(first.size, 10.0f, 1e-5f) << "element size x base size x growth";
    second.Grow();
    EXPECT_NEAR(second.growth, 0.06f, 1e-6f);

    // Shedding restarts the child, which then grows back at 8 %.
    first.shed = 1;
    // The parent's shed flag reaches the child through the child's own Grow. Once the parent's
    // flag is cleared, hasShed keeps the child slow: a step adds 0.01 x 0.08, from 0.05 to 0.0508.
    second.Grow();
    EXPECT_EQ(second.shed, 1u);
    EXPECT_EQ(second.hasShed, 1u);
    EXPECT_EQ(second.growth, 0.05f);
    first.shed = 0;
    second.Grow();
    EXPECT_NEAR(second.growth, 0.05f + 0.01f * 0.08f, 1e-6f);

    // A finished parent passes it down; a finished segment stays where it is.
    first.finished = 1;
    const Vec3 at = second.position;
    // The element moves 50 units away, which would carry along a segment that is still being
    // placed.
    owner->graphic->position = {50.0f, 0.0f, 0.0f};
    second.Grow();
    EXPECT_EQ(second.finished, 1u);
    EXPECT_EQ(second.position.x, at.x);
}

TEST_F(BodySegmentTest, PlacementFromTheElementAndFromTheParent) {
    owner->graphic->position = {100.0f, 50.0f, 0.0f};
    SegmentDescription description;
    description.owner = owner;
    description.kind = kSegmentTrailing;
    description.attachDistance = 3.0f;
    description.angleOffset = kPi / 2.0f;
    description.size = 4.0f;
    description.followStiffness = 1.0f;
    description.angleRange = kPi;
    // The scale multiplies both lengths: the attach distance 3 becomes 6, so x is 100 + 6, and the
    // size 4 becomes 8, of which the starting growth of 0.05 shows 0.4.
    owner->graphic->scale = {2.0f, 2.0f, 2.0f};
    Heading(kPi / 2.0f);
    CBodySegment first(description);
    // Placed by its construction: angle offset minus heading, attach distance x size.
    EXPECT_NEAR(first.angle, 0.0f, 1e-5f);
    EXPECT_NEAR(first.position.x, 106.0f, 1e-4f);
    EXPECT_NEAR(first.position.y, 50.0f, 1e-4f);
    EXPECT_NEAR(first.size, 2.0f * 4.0f * 0.05f, 1e-6f);
    EXPECT_NEAR(first.tip.x, 106.0f + first.size, 1e-4f);

    description.parent = &first;
    description.angleOffset = kPi / 2.0f;
    CBodySegment second(description);
    EXPECT_NEAR(second.angle, kPi / 2.0f, 1e-5f) << "the parent's angle plus the offset";
    EXPECT_NEAR(second.position.x, first.position.x, 1e-4f);
    // The parent's size is laid off from the parent's position along the child's own angle: pi/2
    // leads from (106, 50) to (106, 50.4).
    EXPECT_NEAR(second.position.y, first.position.y + first.size, 1e-4f) << "at the parent's tip";
}

TEST_F(BodySegmentTest, BendIsClampedDecaysAndPassesUpTheChain) {
    CBodySegment& root = Segment(kSegmentTrailing, 10.0f);
    CBodySegment& middle = Segment(kSegmentTrailing, 10.0f, &root);
    CBodySegment& end = Segment(kSegmentTrailing, 10.0f, &middle);
    root.angleOffset = 1.0f;
    root.bend = 1.0f;
    // The order inside Update matters: the bend is clamped from 1 to 0.785, then turns the angle
    // to 1 - 0.785 = 0.215, and last decays to 0.9 x 0.785 = 0.707.
    root.Update();
    EXPECT_NEAR(root.angle, 1.0f - kQuarterPi, 1e-5f) << "clamped to pi/4 before it turns";
    EXPECT_NEAR(root.bend, 0.9f * kQuarterPi, 1e-6f);

    // The update above left 0.707 in the root, which would drown the tiny share passed up to it.
    root.bend = 0.0f;
    middle.bend = 0.0f;
    end.bend = 0.5f;
    // One update of the end reaches every ancestor, with a factor of 0.015 for each link: 0.5
    // gives the middle 0.0075 and the root 0.0001125.
    end.Update();
    EXPECT_NEAR(middle.bend, 0.015f * 0.5f, 1e-7f);
    EXPECT_NEAR(root.bend, 0.015f * 0.015f * 0.5f, 1e-8f);
    EXPECT_NEAR(end.bend, 0.9f * 0.5f, 1e-6f);
}

TEST_F(BodySegmentTest, StiffnessAimsBetweenTheOldTipAndTheNewWithinTheRange) {
    struct Case {
        float stiffness;
        float range;
        float turn;  // of the segment when the element turns by 1 radian
    };
    // The element turns by 1, so a rigid segment turns by -1. Stiffness 0 aims at the old tip
    // instead, yet may stray from the rigid angle by half the range at most: 2 is more than the
    // turn, while 0.1 leaves -1 + 0.1 = -0.9.
    const Case cases[] = {
        {1.0f, 4.0f, -1.0f},  // follows rigidly
        {0.0f, 4.0f, 0.0f},   // keeps pointing at its old tip
        {0.0f, 0.2f, -0.9f},  // but only within half the range
    };
    for (const Case& c : cases) {
        Heading(0.0f);
        SegmentDescription description;
        description.owner = owner;
        description.size = 10.0f;
        // Keeps the angles between 1 and 2, clear of the wrap at 0, so that plain subtraction
        // gives the turn.
        description.angleOffset = 2.0f;
        description.followStiffness = c.stiffness;
        description.angleRange = c.range;
        CBodySegment segment(description);
        const float before = segment.angle;
        Heading(1.0f);
        segment.Update();
        EXPECT_NEAR(segment.angle - before, c.turn, 1e-4f) << c.stiffness << " " << c.range;
    }
}

TEST_F(BodySegmentTest, WavingSwingsByHalfTheAmplitudeMirroredOnTheOtherSide) {
    SegmentDescription description;
    description.owner = owner;
    description.kind = kSegmentWaving;
    description.size = 5.0f;
    description.angleRange = 0.8f;  // the amplitude when none is given
    description.waveSpeed = kPi / 2.0f;
    CBodySegment plain(description);
    description.mirrored = 1;
    CBodySegment mirrored(description);
    // The construction's update moved the phase to pi/2: the full swing.
    EXPECT_NEAR(plain.relativeAngle, 0.4f, 1e-5f);
    EXPECT_NEAR(mirrored.relativeAngle, -0.4f, 1e-5f);
    EXPECT_NEAR(plain.angle, 0.4f, 1e-5f);
    // Four steps of pi/2 are one full turn, so the wrapped phase is back at pi/2 and the swing at
    // 0.4.
    for (int32_t i = 0; i < 4; ++i)
        plain.Update();
    EXPECT_LT(plain.wavePhase, 2.0f * kPi) << "the phase wraps";
    EXPECT_NEAR(plain.relativeAngle, 0.4f, 1e-5f);
}

TEST_F(BodySegmentTest, AReachIntoAWallTurnsToTheNearestFreeSide) {
    CBodySegment& head = Segment(kSegmentFixed, 1.0f);
    CBodySegment& limb = Segment(kSegmentTrailing, 10.0f, &head);
    limb.growth = 1.0f;
    // This update applies the full growth, and with it the size of 10, while there is no wall yet
    // to turn the limb.
    limb.Update();
    ASSERT_NEAR(limb.position.x, 1.0f, 1e-5f);
    Wall({8.0f, -3.0f, 0.0f}, {8.0f, 3.0f, 0.0f});
    limb.Update();
    EXPECT_FALSE(ReachCrossesAWall(limb));
    // Just past the wall's end, seen from (1, 0) over a reach of 15.
    const float needed = std::atan2(3.0f, 7.0f);
    // The limb may pass either end of the wall, and a turn to the lower one is stored as about 2
    // pi - 0.405, so the turn is measured as an angle difference.
    const float turn = std::fabs(AngleDifference(0.0f, limb.angle));
    EXPECT_GE(turn, needed - 0.02f);
    EXPECT_LE(turn, needed + 0.02f);
    EXPECT_GE(limb.angle, 0.0f);
    EXPECT_LT(limb.angle, 2.0f * kPi);
    EXPECT_EQ(limb.shed, 0u);
}

TEST_F(BodySegmentTest, ABoxedInSegmentSheds) {
    CBodySegment& head = Segment(kSegmentFixed, 1.0f);
    CBodySegment& limb = Segment(kSegmentTrailing, 10.0f, &head);
    limb.growth = 1.0f;
    limb.Update();
    // The box is centred on the limb's root at (1, 0). Its corners are about 4.2 away, so a reach
    // of 15 crosses a wall at any angle and no turn can free it.
    const Vec3 corners[4] = {{-2.0f, -3.0f, 0.0f}, {4.0f, -3.0f, 0.0f}, {4.0f, 3.0f, 0.0f}, {-2.0f, 3.0f, 0.0f}};
    for (int32_t i = 0; i < 4; ++i)
        Wall(corners[i], corners[(i + 1) % 4]);
    const float before = limb.angle;
    limb.Update();
    EXPECT_EQ(limb.shed, 1u);
    EXPECT_EQ(limb.hasShed, 1u);
    EXPECT_EQ(limb.growth, 0.05f);
    EXPECT_NEAR(limb.angle, before, 1e-5f) << "it keeps its angle";
}

TEST_F(BodySegmentTest, ABodyReachingIntoAWallPushesItsElementOut) {
    SegmentDescription description;
    description.owner = owner;
    description.kind = kSegmentTrailing;
    description.attachDistance = 2.0f;
    description.size = 10.0f;
    description.followStiffness = 1.0f;
    description.angleRange = 2.0f * kPi;
    // Without a parent the limb sits on the element itself, at x = 2, and a wall in its way moves
    // the element. The limbs of the two tests above hang on a head.
    CBodySegment limb(description);
    limb.growth = 1.0f;
    Wall({8.0f, -100.0f, 0.0f}, {8.0f, 100.0f, 0.0f});
    limb.Update();
    // The tip reached x = 12: the element goes back 12 - 8 + 1.
    EXPECT_NEAR(owner->graphic->position.x, -5.0f, 1e-4f);
    EXPECT_NEAR(limb.position.x, -3.0f, 1e-4f);
    // The push alone does not achieve this: from x = -3 a reach of 15 at angle 0 would end at 12,
    // still past the wall at 8, so the limb must have turned as well.
    EXPECT_FALSE(ReachCrossesAWall(limb));
}

TEST_F(BodySegmentTest, DrawsAGrownVisibleSegmentMirroredByItsHeight) {
    CBodySegment& segment = Segment(kSegmentTrailing, 8.0f);
    segment.mirrored = 1;
    segment.layer = 2;
    segment.frame = 9;
    segment.Update();
    segment.Draw();
    EXPECT_EQ(segmentBatch.queued, 0) << "not before it has grown past 0.1";
    EXPECT_EQ(segment.wasDrawn, 1u);
    EXPECT_EQ(segment.drawn, 0u);
    segment.growth = 1.0f;
    // The size follows the growth at an update; without this one the quad would still have the
    // size of a growth of 0.05.
    segment.Update();
    segment.visible = 0;
    segment.Draw();
    EXPECT_EQ(segmentBatch.queued, 0) << "nor while hidden";
    segment.visible = 1;
    segment.Draw();
    ASSERT_EQ(segmentBatch.queued, 1);
    const SegmentQuad& quad = segmentBatch.quads[0];
    EXPECT_EQ(quad.width, 8.0f);
    EXPECT_EQ(quad.height, -8.0f);
    EXPECT_EQ(quad.frame, 9u);
    EXPECT_EQ(quad.layer, 2u);
    EXPECT_EQ(quad.one, 1.0f);
}

TEST_F(BodySegmentTest, DebrisDriftsSlowsAndFadesOut) {
    CBodySegment& segment = Segment(kSegmentTrailing, 8.0f);
    segment.velocity = {1.0f, 0.0f, 0.0f};
    segment.angularVelocity = 0.5f;
    const Vec3 start = segment.position;
    const float angle = segment.angle;
    EXPECT_EQ(UpdateLooseSegment(&segment, 0), 0u);
    EXPECT_EQ(segment.position.x, start.x) << "paused debris stands still";
    EXPECT_EQ(segment.colour.r, 1.0f);
    EXPECT_EQ(UpdateLooseSegment(&segment, 1), 0u);
    // The step moves by the full velocity and damps it by 1 % afterwards; the turn goes the same
    // way, 0.5 first and then 0.495.
    EXPECT_EQ(segment.position.x, start.x + 1.0f);
    EXPECT_EQ(segment.angle, angle + 0.5f);
    EXPECT_NEAR(segment.velocity.x, 0.99f, 1e-7f);
    EXPECT_NEAR(segment.angularVelocity, 0.495f, 1e-7f);
    EXPECT_GE(segment.colour.r, 0.92f);
    EXPECT_LE(segment.colour.r, 0.94f);
    int32_t steps = 1;
    while (UpdateLooseSegment(&segment, 1) == 0 && steps < 1000)
        ++steps;
    // Counts the call that ended the loop. Each step keeps 92 to 94 % of the colour, and it falls
    // below 0.05 after 36 steps at the fastest and 49 at the slowest.
    ++steps;
    EXPECT_GE(steps, 36);
    EXPECT_LE(steps, 49);
    EXPECT_LT(segment.colour.g, 0.05f);
}

TEST_F(BodySegmentTest, TheEffectsManagerFadesLooseSegmentsAndFreesThem) {
    Element& element = Make(kEnemyType);
    element.headSegmentKind = 3;
    element.CreateHeadSegment();
    ASSERT_NE(element.headSegment, nullptr);
    element.headSegment->finished = 1;
    element.spawned = 1;
    element.UpdateSegmentList();
    ASSERT_EQ(Loose().size(), 1u);
    particles.Pause();
    // Twice as many updates as the slowest fade from full colour needs, so a pause that failed to
    // hold would show.
    for (int32_t i = 0; i < 100; ++i)
        particles.Update();
    EXPECT_EQ(Loose().size(), 1u) << "paused debris never fades";
    particles.Resume();
    for (int32_t i = 0; i < 60; ++i)
        particles.Update();
    EXPECT_TRUE(Loose().empty());
}

TEST(EllipseRadiusTest, RadiusAlongTheAxesAndBetween) {
    struct Case {
        float angle, a, b, radius;
    };
    // The radius is a x b / sqrt((b cos)^2 + (a sin)^2): at pi/4 with 4 and 2 that is 8 / sqrt(2 +
    // 8). A half axis of 0 gives 0.
    const Case cases[] = {
        {0.0f, 4.0f, 2.0f, 4.0f},
        {kPi / 2.0f, 4.0f, 2.0f, 2.0f},
        {kPi, 4.0f, 2.0f, 4.0f},
        {kPi / 4.0f, 4.0f, 2.0f, 8.0f / std::sqrt(10.0f)},
        {1.0f, 3.0f, 3.0f, 3.0f},
        {0.3f, 0.0f, 2.0f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(EllipseRadius(c.angle, c.a, c.b), c.radius, 1e-5f) << c.angle << " " << c.a << " " << c.b;
}

class SegmentBatchTest : public LevelTest {};

TEST_F(SegmentBatchTest, KeepsFiveThousandQuadsAndFramesOfItsTable) {
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (int32_t i = 0; i < 5001; ++i)
        segmentBatch.AddQuad(1, white, {float(i), 0.0f, 0.0f}, 0.0f, 1.0f, 1.0f, 3);
    EXPECT_EQ(segmentBatch.queued, 5000);
    EXPECT_EQ(segmentBatch.quads[4999].x, 4999.0f) << "the 5001st is dropped";
    // Empties the full queue, or the next quad would be dropped for lack of room whatever its
    // frame.
    segmentBatch.Reset();
    segmentBatch.AddQuad(1, white, {}, 0.0f, 1.0f, 1.0f, 17);
    EXPECT_EQ(segmentBatch.queued, 0) << "a frame outside the table";
    // Every frame shows one cell of the 16 the strip holds.
    for (int32_t f = 0; f < kSegmentFrameCount; ++f) {
        const SegmentFrame& frame = segmentBatch.frames[f];
        const float cell = std::floor(frame.uv[0][0] * 16.0f);
        EXPECT_LT(cell, 16.0f) << f;
        for (const auto& uv : frame.uv) {
            // Strictly inside the cell, off the edges it shares with its neighbours: frame 14
            // stays between 0.875 and 0.9375.
            EXPECT_GT(uv[0], cell / 16.0f) << f;
            EXPECT_LT(uv[0], (cell + 1.0f) / 16.0f) << f;
        }
    }
    EXPECT_EQ(std::floor(segmentBatch.frames[14].uv[0][0] * 16.0f), 14.0f) << "the shots' sparkle";
}

TEST_F(SegmentBatchTest, TurnsQuadsIntoTurnedVerticesOfPackedColour) {
    SegmentQuad quad{};
    quad.x = 10.0f;
    quad.y = 20.0f;
    quad.angle = kPi / 2.0f;
    quad.width = 4.0f;
    quad.height = 2.0f;
    quad.frame = 0;
    const float colour[4] = {1.0f, 0.5f, -1.0f, 2.0f};
    std::memcpy(quad.colour, colour, sizeof colour);
    SegmentVertex vertices[6];
    segmentBatch.BuildVertices(quad, 0, vertices);
    // Width and height are radii: corner (-1, -1) of 4 x 2 is (-4, -2),
    // turned a quarter: (2, -4).
    EXPECT_NEAR(vertices[0].x, 12.0f, 1e-5f);
    EXPECT_NEAR(vertices[0].y, 16.0f, 1e-5f);
    // Alpha sits in the top byte, then red, green and blue: 2 clamps to FF, 1 gives FF, 0.5 gives
    // 128 or 80, and -1 clamps to 00.
    EXPECT_EQ(vertices[0].colour, 0xFFFF8000u) << "clamped, 255 x value + 0.5";
    segmentBatch.BuildVertices(quad, 1, vertices);
    EXPECT_EQ(vertices[0].colour, 0xFF804000u) << "the outline is darker";
}

TEST_F(SegmentBatchTest, DrawsEveryQuadFilledAndOutlinesAboveLayerOne) {
    StartRenderer();
    {
        // The inner scope destroys the batch and its vertex buffers while the renderer still runs.
        CSegmentBatch batch;
        ASSERT_NE(batch.filled.batch, nullptr);
        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        batch.AddQuad(1, white, {}, 0.0f, 1.0f, 1.0f, 3);
        batch.AddQuad(2, white, {}, 0.0f, 1.0f, 1.0f, 4);
        batch.Draw();
        EXPECT_EQ(batch.filled.GetUsedSize(), 2u * 6u * sizeof(SegmentVertex));
        // Six vertices make the two triangles of a quad; the quad on layer 1 adds none here.
        EXPECT_EQ(batch.outlined.GetUsedSize(), 1u * 6u * sizeof(SegmentVertex));
        EXPECT_EQ(batch.queued, 0) << "the next frame queues its own";
    }
    StopRenderer();
}

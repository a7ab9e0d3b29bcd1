#include "game/line_of_sight.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/engine/physics/physics_scene.h"

namespace {

// A level whose only walls are vertical edges at x = 100 leaving a gap of the
// given width around y = 0.
class LineOfSightTest : public ::testing::Test {
protected:
    CPhysicsSegment* AddEdge(float ax, float ay, float bx, float by, uint32_t solid = 1) {
        // The segment takes a start and an offset, not two end points.
        edges.push_back(std::make_unique<CPhysicsSegment>(Vec3{ax, ay, 0}, Vec3{bx - ax, by - ay, 0}));
        level.hulls.push_back({solid, {edges.back().get()}});
        return edges.back().get();
    }
    void Gap(float width) {
        AddEdge(100, width / 2, 100, 300);
        AddEdge(100, -300, 100, -width / 2);
    }

    ListLevel level;
    // Owns the segments that level's hulls point to; unique_ptr keeps their addresses fixed while
    // the vector grows.
    std::vector<std::unique_ptr<CPhysicsSegment>> edges;
};

TEST_F(LineOfSightTest, NothingBlocksWithoutWalls) {
    EXPECT_EQ(CNavMap::IsLineClear(&level, {0, 0, 0}, {500, 300, 0}, 0), 1u);
    EXPECT_EQ(CNavMap::IsLineClear(nullptr, {0, 0, 0}, {500, 300, 0}, 0), 1u);
}

TEST_F(LineOfSightTest, AWallAcrossThePathBlocksBothForms) {
    AddEdge(100, -50, 100, 50);
    EXPECT_EQ(CNavMap::IsLineClear(&level, {0, 0, 0}, {200, 0, 0}, 1), 0u);
    EXPECT_EQ(CNavMap::IsLineClear(&level, {0, 0, 0}, {200, 0, 0}, 0), 0u);
    EXPECT_EQ(CNavMap::IsLineClear(&level, {0, 0, 0}, {100, 0, 0}, 1), 0u) << "touching the wall counts";
    // The narrow form matters here: a side line at y = 50 would touch the wall's end.
    EXPECT_EQ(CNavMap::IsLineClear(&level, {0, 60, 0}, {200, 60, 0}, 1), 1u) << "passing beside it";
}

TEST_F(LineOfSightTest, DisabledEdgesAndOpenHullsNeverBlock) {
    AddEdge(100, -50, 100, 50)->collisionMode = 0;
    AddEdge(120, -50, 120, 50, 0);
    EXPECT_EQ(CNavMap::IsLineClear(&level, {0, 0, 0}, {200, 0, 0}, 0), 1u);
}

TEST_F(LineOfSightTest, NarrowGapPassesOnlyTheNarrowForm) {
    struct Case {
        const char* name;
        float gap;
        Vec3 from, to;
        uint32_t narrow, wide;
    };
    // On the slanted paths the side lines meet the wall 10 * 208.8 / 200 = 10.44 from the centre:
    // inside a half gap of 10.5, outside one of 10.
    const Case cases[] = {
        {"gap of 16, long path", 16, {0, 0, 0}, {200, 0, 0}, 1, 0},
        {"gap of 16, path of 80: centre line only", 16, {60, 0, 0}, {140, 0, 0}, 1, 1},
        {"gap of 16, path of 81", 16, {59.5f, 0, 0}, {140.5f, 0, 0}, 1, 0},
        {"gap of 24, long path", 24, {0, 0, 0}, {200, 0, 0}, 1, 1},
        {"gap of exactly 20: the side lines touch its ends", 20, {0, 0, 0}, {200, 0, 0}, 1, 0},
        {"gap of 21, slanted path: side lines 10.44 off at the wall", 21, {0, -30, 0}, {200, 30, 0}, 1, 1},
        {"gap of 20, slanted path", 20, {0, -30, 0}, {200, 30, 0}, 1, 0},
        {"gap of 8, long path", 8, {0, 0, 0}, {200, 0, 0}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Hulls go first, so that none is left pointing at a freed segment.
        level.hulls.clear();
        edges.clear();
        Gap(c.gap);
        EXPECT_EQ(CNavMap::IsLineClear(&level, c.from, c.to, 1), c.narrow);
        EXPECT_EQ(CNavMap::IsLineClear(&level, c.from, c.to, 0), c.wide);
        EXPECT_EQ(CNavMap::IsLineClear(&level, c.to, c.from, 0), c.wide) << "either direction";
    }
}

}  // namespace

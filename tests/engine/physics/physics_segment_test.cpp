/*
 * Checks a wall segment through its public fields: the values a default one starts with, and what
 * building from a position and an extent derives. The extent is kept as the direction, End() adds
 * it to the position, and the normal comes out in the xy plane.
 */
#include "engine/physics/physics_segment.h"

#include <gtest/gtest.h>

namespace {

TEST(PhysicsSegment, StartsAsASolidStaticWall) {
    const CPhysicsSegment segment;
    EXPECT_EQ(segment.shape, 2u);
    EXPECT_EQ(segment.typeId, 501);
    EXPECT_EQ(segment.collisionMode, 1u);
    EXPECT_EQ(segment.isStatic, 1);
    EXPECT_EQ(segment.physicsEnabled, 0u);
    EXPECT_EQ(segment.filterFlags, 0u);
    EXPECT_EQ(segment.userData, 0u);
    EXPECT_EQ(segment.direction.x, 0.0f);
    EXPECT_EQ(segment.normal.x, 0.0f);
}

TEST(PhysicsSegment, NormalIsTheExtentTurnedLeft) {
    struct Case {
        const char* name;
        Vec3 extent;
        Vec3 normal;
    };
    // For the diagonal, z is ignored: the planar length of (3, 4) is 5, so turning left gives
    // (-4/5, 3/5). With no planar length to divide by, the normal falls back to +x.
    const Case cases[] = {
        {"along +x", {10, 0, 0}, {0, 1, 0}},
        {"along +y", {0, 4, 0}, {-1, 0, 0}},
        {"along -x", {-3, 0, 0}, {0, -1, 0}},
        {"diagonal", {3, 4, 7}, {-0.8f, 0.6f, 0}},
        {"no planar extent", {0, 0, 5}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        const CPhysicsSegment segment({1, 2, 0}, c.extent);
        EXPECT_NEAR(segment.normal.x, c.normal.x, 1e-6f) << c.name;
        EXPECT_NEAR(segment.normal.y, c.normal.y, 1e-6f) << c.name;
        EXPECT_EQ(segment.normal.z, 0.0f) << c.name;
        EXPECT_EQ(segment.position.x, 1.0f) << c.name;
        EXPECT_EQ(segment.direction.y, c.extent.y) << c.name;
        EXPECT_EQ(segment.End().x, 1.0f + c.extent.x) << c.name;
    }
}

}  // namespace

#include "engine/maths/picking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tests/engine/maths/cos_table.h"

namespace {

void ExpectNear(const Vec3& v, float x, float y, float z, float tolerance) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

// The game's camera: above the level plane (negative z), looking down.
PickCamera Overhead(float x, float y, float height) {
    return {{x, y, -height}, {x, y, 0.0f}, {0.0f, 1.0f, 0.0f}, 20.0f, 2500.0f, 0.7853982f};
}

// Where a world point is drawn, in GUI units, by the left-handed perspective
// projection with the window's real aspect ratio.
Vec3 Project(const PickCamera& camera, float width, float height, const Vec3& world) {
    const Vec3 view = Vec3TransformCoord(world, MatrixLookAtLH(camera.eye, camera.lookAt, camera.up));
    const float aspect = width / height;
    const float t = std::tan(camera.fieldOfView / 2.0f);
    const float ndcX = view.x / view.z / (aspect * t);
    const float ndcY = view.y / view.z / t;
    return {ndcX * 500.0f * aspect, ndcY * 500.0f, 0.0f};
}

TEST(Picking, LineMeetsPlane) {
    Vec3 out{7, 7, 7};
    LinePlaneIntersection(out, {2, 3, -10}, {2, 3, 10}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0});
    ExpectNear(out, 2, 3, 0, 1e-6f);

    LinePlaneIntersection(out, {0, 0, -4}, {10, 10, 6}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1});
    ExpectNear(out, 5, 5, 1, 1e-5f);  // a slanted line

    Vec3 untouched{7, 7, 7};
    LinePlaneIntersection(untouched, {0, 0, 5}, {10, 3, 5}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0});
    ExpectNear(untouched, 7, 7, 7, 0.0f);  // parallel: out is left alone
}

TEST(Picking, ScreenCentreLooksStraightDown) {
    const PickCamera camera = Overhead(30.0f, -20.0f, 500.0f);
    Vec3 out;
    PickWorldPoint(out, camera, {0, 0, 0});
    ExpectNear(out, 30, -20, 0, 1e-3f);
    ScreenToWorldAtDepth(out, camera, {0, 0, 0}, 100.0f);
    ExpectNear(out, 30, -20, -400, 1e-3f);
}

TEST(Picking, PickedPointIsTheOneDrawnThere) {
    // Round trip through the projection at the screen's edges and corners, for
    // windows wider and narrower than 1:1 and for one wider than 2:1, where the
    // integer quotient of width by height would misplace every pick. The
    // window's shape sets where its edges lie in GUI units, not the ray.
    struct Case {
        const char* name;
        float width, height;
    };
    const Case windows[] = {{"16:9", 1920, 1080}, {"4:3", 1024, 768}, {"21:9", 2560, 1080}, {"portrait", 900, 1600}};
    const PickCamera camera = Overhead(100.0f, 50.0f, 800.0f);
    for (const Case& w : windows) {
        SCOPED_TRACE(w.name);
        const float halfWidth = 500.0f * w.width / w.height;
        const Vec3 screens[] = {{halfWidth, 0, 0}, {-halfWidth, 500, 0}, {halfWidth * 0.3f, -250, 0}};
        for (const Vec3& screen : screens) {
            Vec3 world{-1, -1, -1};
            PickWorldPoint(world, camera, screen);
            EXPECT_NEAR(world.z, 0.0f, 1e-3f);
            const Vec3 back = Project(camera, w.width, w.height, world);
            EXPECT_NEAR(back.x, screen.x, 0.05f);
            EXPECT_NEAR(back.y, screen.y, 0.05f);
        }
    }
    // The right edge of a 16:9 window at 800 below the camera.
    Vec3 edge;
    PickWorldPoint(edge, camera, {500.0f * 16 / 9, 0, 0});
    EXPECT_NEAR(edge.x, 100.0f + 800.0f * std::tan(0.7853982f / 2) * 16 / 9, 0.05f);
}

TEST(Picking, DepthPointLiesAlongTheRay) {
    const PickCamera camera = Overhead(0, 0, 500);
    Vec3 near, far;
    ScreenToWorldAtDepth(near, camera, {250, 100, 0}, 100.0f);
    ScreenToWorldAtDepth(far, camera, {250, 100, 0}, 400.0f);
    EXPECT_NEAR(near.z, -400.0f, 1e-3f);
    EXPECT_NEAR(far.z, -100.0f, 1e-3f);
    EXPECT_NEAR(far.x, near.x * 4, 1e-3f) << "the same ray, four times as deep";
    EXPECT_NEAR(far.y, near.y * 4, 1e-3f);
}

TEST(Picking, AWorldPointProjectsWhereItIsDrawn) {
    // Against the projection itself, for points on the level plane and off it.
    const PickCamera camera = Overhead(100.0f, 50.0f, 800.0f);
    const Vec3 points[] = {{100, 50, 0}, {400, -120, 0}, {-250, 300, -2}, {130, 11, -300}};
    for (const Vec3& world : points) {
        SCOPED_TRACE(world.x);
        Vec3 screen{7, 7, 7};
        ASSERT_TRUE(WorldToScreen(screen, camera, world));
        const Vec3 drawn = Project(camera, 1920, 1080, world);
        EXPECT_NEAR(screen.x, drawn.x, 0.01f);
        EXPECT_NEAR(screen.y, drawn.y, 0.01f);
        EXPECT_EQ(screen.z, 0.0f);
        // And back: the depth point under that screen position is the world point.
        const Vec3 view = Vec3TransformCoord(world, MatrixLookAtLH(camera.eye, camera.lookAt, camera.up));
        Vec3 back;
        ScreenToWorldAtDepth(back, camera, screen, view.z);
        ExpectNear(back, world.x, world.y, world.z, 0.01f);
    }
    // Points on the eye's plane or behind it are drawn nowhere.
    const Vec3 unseen[] = {{100, 50, -800}, {0, 0, -900}, {500, 500, -801}};
    for (const Vec3& world : unseen) {
        Vec3 out{7, 7, 7};
        EXPECT_FALSE(WorldToScreen(out, camera, world)) << world.z;
        ExpectNear(out, 7, 7, 7, 0.0f);
    }
}

TEST(Picking, DegenerateCameraLeavesTheOutputAlone) {
    for (int32_t kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind == 0 ? "eye on the look-at point" : "up along the view");
        PickCamera camera = Overhead(0, 0, 500);
        if (kind == 0)
            camera.lookAt = camera.eye;
        else
            camera.up = {0, 0, 1};
        Vec3 out{1, 2, 3};
        PickWorldPoint(out, camera, {10, 10, 0});
        ScreenToWorldAtDepth(out, camera, {10, 10, 0}, 50);
        EXPECT_FALSE(WorldToScreen(out, camera, {10, 10, 0}));
        ExpectNear(out, 1, 2, 3, 0.0f);
    }
}

TEST(Picking, LookBasisIsOrthonormal) {
    Vec3 right, up, forward;
    BuildLookBasis(right, up, forward, {0, 0, 0}, {0, 0, 10});
    ExpectNear(forward, 0, 0, 1, 1e-6f);
    ExpectNear(right, 1, 0, 0, 1e-6f);
    ExpectNear(up, 0, 1, 0, 1e-6f);

    BuildLookBasis(right, up, forward, {1, 2, 3}, {4, -2, 15});
    EXPECT_NEAR(Vec3Length(forward), 1.0f, 1e-6f);
    EXPECT_NEAR(Vec3Length(right), 1.0f, 1e-6f);
    EXPECT_NEAR(Vec3Length(up), 1.0f, 1e-6f);
    EXPECT_NEAR(Vec3Dot(right, forward), 0.0f, 1e-6f);
    EXPECT_NEAR(Vec3Dot(up, forward), 0.0f, 1e-6f);
    EXPECT_NEAR(Vec3Dot(up, right), 0.0f, 1e-6f);
    EXPECT_NEAR(right.y, 0.0f, 1e-6f) << "right stays level";
}

TEST(Picking, FacingBasisTurnsByYawThenNegatedPitch) {
    ScopedCosTable table;
    struct Case {
        const char* name;
        Vec3 to;
        Vec3 axisX;
    };
    const float h = std::sqrt(0.5f);
    const Case cases[] = {
        {"along +x: no turn", {5, 0, 0}, {1, 0, 0}},
        {"along -x: half a turn of yaw", {-5, 0, 0}, {-1, 0, 0}},
        {"level plane, dx < 0", {-5, 5, 0}, {-h, h, 0}},
        {"level plane, dx > 0: y mirrored", {5, 5, 0}, {h, -h, 0}},
        {"along +z: yaw of a quarter turn", {0, 0, 5}, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vec3 x, y, z;
        BuildFacingBasis(x, y, z, {0, 0, 0}, c.to);
        ExpectNear(x, c.axisX.x, c.axisX.y, c.axisX.z, 2e-4f);
        EXPECT_NEAR(Vec3Dot(x, y), 0.0f, 1e-4f);
        EXPECT_NEAR(Vec3Dot(y, z), 0.0f, 1e-4f);
        EXPECT_NEAR(Vec3Length(z), 1.0f, 1e-4f);
    }
}

}  // namespace

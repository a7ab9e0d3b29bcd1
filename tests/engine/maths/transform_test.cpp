/*
 * Checks how CTransform turns its three axes and turns them into matrices. Rotate changes the axes
 * in place, SetRotationZ writes them afresh, and the matrix getters read them. Many checks compare
 * raw bits rather than nearness, since two routes to the same orientation must agree exactly. A
 * test that turns a transform first creates a ScopedCosTable and keeps it alive until it ends.
 */
#include "engine/maths/angle.h"
#include "engine/maths/transform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numbers>

#include "tests/engine/maths/cos_table.h"

namespace {


// Stricter than ==, as -0 and +0 count as different. That matters for axes whose zero terms may
// take either sign.
bool SameMatrixBits(const Vec3& a, const Vec3& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool SameMatrixBits(const Matrix4& a, const Matrix4& b) {
    return std::memcmp(a.m, b.m, sizeof a.m) == 0;
}

void ExpectTransformed(const Vec3& v, float x, float y, float z, float tolerance) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

// What a graphic object's constructor does before it turns the object.
CTransform IdentityAxes() {
    // A new CTransform has all-zero axes, which give a turn no direction to work on.
    CTransform t;
    t.axisX = {1, 0, 0};
    t.axisY = {0, 1, 0};
    t.axisZ = {0, 0, 1};
    return t;
}

TEST(Transform, StartsZeroed) {
    const CTransform t;
    const Vec3 zero{};
    for (const Vec3* v : {&t.position, &t.scale, &t.axisX, &t.axisY, &t.axisZ, &t.velocity,
                          &t.angularVelocity, &t.scaleRate}) {
        EXPECT_TRUE(SameMatrixBits(*v, zero));
    }
    EXPECT_EQ(t.group, 0);
    EXPECT_EQ(t.collisionMode, 0u);
    EXPECT_EQ(t.isStatic, 0);
    EXPECT_EQ(t.physicsEnabled, 0u);
    EXPECT_EQ(t.mass, 0.0f);
    EXPECT_EQ(t.typeId, 0);
    EXPECT_EQ(t.userData, 0u);
}

TEST(Transform, UserDataHoldsAPointer) {
    CTransform t;
    int owner = 0;
    // The round trip needs a field as wide as a pointer; a narrower one would lose the upper half
    // of the address on a 64-bit build.
    t.userData = reinterpret_cast<uintptr_t>(&owner);
    EXPECT_EQ(reinterpret_cast<int*>(t.userData), &owner);
}

TEST(Transform, RotateByZeroLeavesTheAxesBitForBit) {
    ScopedCosTable table;
    CTransform t;
    // These axes are neither unit length nor at right angles (axisX has squared length 0.59), so
    // any tidying of them by Rotate would show as changed bits.
    t.axisX = {0.3f, -0.1f, 0.7f};
    t.axisY = {-0.2f, 0.9f, 0.05f};
    t.axisZ = {0.6f, 0.4f, -0.8f};
    const CTransform before = t;
    t.Rotate(0, 0, 0);
    EXPECT_TRUE(SameMatrixBits(t.axisX, before.axisX));
    EXPECT_TRUE(SameMatrixBits(t.axisY, before.axisY));
    EXPECT_TRUE(SameMatrixBits(t.axisZ, before.axisZ));
}

TEST(Transform, RotateAboutZByAQuarterTurn) {
    ScopedCosTable table;
    CTransform t = IdentityAxes();
    t.Rotate(0, 0, kPi / 2);
    // A positive turn about z takes x to +y and y to -x. The tolerance covers the table's step of
    // 2π/80000, about 7.9e-5.
    ExpectTransformed(t.axisX, 0, 1, 0, 1e-4f);
    ExpectTransformed(t.axisY, -1, 0, 0, 1e-4f);
    EXPECT_TRUE(SameMatrixBits(t.axisZ, Vec3{0, 0, 1}));
}

TEST(Transform, SetRotationZGivesTheBitsOfRotateFromTheIdentity) {
    // The hash reads the axes of every drone, which turn through SetRotationZ.
    ScopedCosTable table;
    // Includes both zeros, angles far smaller than a table step, whole turns, and angles many
    // turns away that must wrap alike on both routes.
    const float angles[] = {0.0f, -0.0f, 1e-7f, -1e-7f, 0.4f, -0.4f, kPi / 2, -kPi / 2, kPi, -kPi, 3.0f,
                            -3.0f, 2 * kPi, 6.2f, -6.2f, 12.5f, -100.0f, 1e6f, -1e9f};
    for (const float az : angles) {
        SCOPED_TRACE(az);
        CTransform rotated = IdentityAxes();
        rotated.Rotate(0, 0, az);
        // Starts from zero axes, unlike the other route, so SetRotationZ must write all three
        // itself, axisZ included.
        CTransform direct;
        direct.SetRotationZ(az);
        EXPECT_TRUE(SameMatrixBits(direct.axisX, rotated.axisX));
        EXPECT_TRUE(SameMatrixBits(direct.axisY, rotated.axisY));
        EXPECT_TRUE(SameMatrixBits(direct.axisZ, rotated.axisZ));
    }
    // Fine steps around a turn, where the signs of the zero terms change.
    for (float az = -7.0f; az <= 7.0f; az += 0.00123f) {
        CTransform rotated = IdentityAxes();
        rotated.Rotate(0, 0, az);
        CTransform direct;
        direct.SetRotationZ(az);
        // Stops at the first mismatch, as the sweep has over eleven thousand steps.
        ASSERT_TRUE(SameMatrixBits(direct.axisX, rotated.axisX) && SameMatrixBits(direct.axisY, rotated.axisY)) << az;
    }
}

// Turns are about the transform's own axes: axisX does not lie along world x here, so a turn about
// world x would move it.
TEST(Transform, RotateTurnsOnlyTheOtherTwoAxesInXYZOrder) {
    ScopedCosTable table;
    CTransform base;
    base.axisX = {0.3f, -0.1f, 0.7f};
    base.axisY = {-0.2f, 0.9f, 0.05f};
    base.axisZ = {0.6f, 0.4f, -0.8f};

    struct Case {
        const char* name;
        float ax, ay, az;
        bool xKept, yKept, zKept;
    };
    const Case single[] = {
        {"about x", 0.4f, 0, 0, true, false, false},
        {"about y", 0, 0.4f, 0, false, true, false},
        {"about z", 0, 0, 0.4f, false, false, true},
    };
    for (const Case& c : single) {
        SCOPED_TRACE(c.name);
        CTransform t = base;
        t.Rotate(c.ax, c.ay, c.az);
        // A false flag demands that the axis did change, so a Rotate that does nothing fails too.
        EXPECT_EQ(SameMatrixBits(t.axisX, base.axisX), c.xKept);
        EXPECT_EQ(SameMatrixBits(t.axisY, base.axisY), c.yKept);
        EXPECT_EQ(SameMatrixBits(t.axisZ, base.axisZ), c.zKept);
    }

    // Turns about different axes do not commute, so another order would end elsewhere. Exact
    // equality also requires the two zero angles in each single step to leave no trace.
    CTransform together = base;
    together.Rotate(0.4f, -1.1f, 2.5f);
    CTransform steps = base;
    steps.Rotate(0.4f, 0, 0);
    steps.Rotate(0, -1.1f, 0);
    steps.Rotate(0, 0, 2.5f);
    EXPECT_TRUE(SameMatrixBits(together.axisX, steps.axisX));
    EXPECT_TRUE(SameMatrixBits(together.axisY, steps.axisY));
    EXPECT_TRUE(SameMatrixBits(together.axisZ, steps.axisZ));
}

TEST(Transform, RotationMatrixHasTheAxesAsColumns) {
    ScopedCosTable table;
    CTransform t = IdentityAxes();
    t.Rotate(0.3f, 0.5f, -0.9f);
    Matrix4 r;
    t.GetRotationMatrix(r);
    // The fourth row and column stay those of the identity, so the matrix carries no translation.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r(i, 0), (&t.axisX.x)[i]);
        EXPECT_EQ(r(i, 1), (&t.axisY.x)[i]);
        EXPECT_EQ(r(i, 2), (&t.axisZ.x)[i]);
        EXPECT_EQ(r(i, 3), 0.0f);
        EXPECT_EQ(r(3, i), 0.0f);
    }
    EXPECT_EQ(r(3, 3), 1.0f);

    // A row vector times it gives its components along the axes.
    const Vec3 v{2, -3, 5};
    const Vec3 local = Vec3TransformNormal(v, r);
    EXPECT_NEAR(local.x, Vec3Dot(v, t.axisX), 1e-6f);
    EXPECT_NEAR(local.y, Vec3Dot(v, t.axisY), 1e-6f);
    EXPECT_NEAR(local.z, Vec3Dot(v, t.axisZ), 1e-6f);

    // And the inverse takes them back.
    Matrix4 inverse;
    t.GetInverseRotationMatrix(inverse);
    const Vec3 back = Vec3TransformNormal(local, inverse);
    ExpectTransformed(back, v.x, v.y, v.z, 1e-5f);
}

TEST(Transform, InverseOfZeroAxesLeavesTheOutputAlone) {
    const CTransform t;
    // Zero axes make a singular matrix with no inverse. The diagonal 7, 8, 9 is neither zero nor
    // one, so writing a zero or identity matrix would be noticed.
    Matrix4 out = MatrixScaling({7, 8, 9});
    const Matrix4 before = out;
    t.GetInverseRotationMatrix(out);
    EXPECT_TRUE(SameMatrixBits(out, before));
}

}  // namespace

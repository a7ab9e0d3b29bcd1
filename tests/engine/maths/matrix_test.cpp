/*
 * Checks the engine's 4x4 matrix and quaternion functions against hand-worked values, library
 * trigonometry and each other. Elements are stored row by row with the translation in row 3, and
 * vectors multiply from the left, so expected values are built in that layout. Exact results are
 * compared bit by bit, while rounded ones get a tolerance sized to their source of error. Tests of
 * table-based rotations create a ScopedCosTable first, because those rotations read the cosines
 * through the global g_CosTable; it must stay in scope until the last such call.
 */
#include "engine/maths/angle.h"
#include "engine/maths/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/maths/quaternion.h"
#include "tests/engine/maths/cos_table.h"

namespace {


// Fills m.m in reading order, so the thirteenth value lands in m(3, 0), the x translation. Callers
// pass exactly sixteen values, as the count is not checked.
Matrix4 FromRows(std::initializer_list<float> values) {
    Matrix4 m;
    int i = 0;
    for (float v : values) {
        m.m[i++] = v;
    }
    return m;
}

// Uses EXPECT rather than ASSERT, so one run lists every element that is off, by row and column.
void ExpectMatrixNear(const Matrix4& actual, const Matrix4& expected, float tolerance) {
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i / 4 << "," << i % 4;
    }
}

// Stricter than comparing floats: memcmp tells 0.0f from -0.0f and takes two NaNs with the same
// payload as equal. An expected zero must therefore have the right sign too.
bool SameBits(const Matrix4& a, const Matrix4& b) {
    return std::memcmp(a.m, b.m, sizeof a.m) == 0;
}

// A tolerance of 0 asks for equal values, though 0.0f and -0.0f still pass as equal here.
void ExpectVec(const Vec3& v, float x, float y, float z, float tolerance) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

TEST(Matrix, MultiplyAppliesTheArgumentFirst) {
    const Matrix4 a = FromRows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    const Matrix4 b = FromRows({2, 0, 1, -1, 0, 3, 0, 2, 1, -2, 4, 0, 5, 6, -7, 1});
    // arg x self, worked out by hand.
    const Matrix4 expected = FromRows({-2, 0, 2, 4, 41, 46, 51, 56, 27, 30, 33, 36, -15, -10, -5, 0});
    // The first element is row 0 of b times column 0 of a: 2*1 + 0*5 + 1*9 - 1*13 = -2. The
    // product of a and b in the other order would start with 24.
    EXPECT_TRUE(SameBits(Matrix4Multiply(a, b), expected));

    // Translate by (10, 20, 30) first, then scale by (2, 3, 4).
    Matrix4 translate = MatrixIdentity();
    translate(3, 0) = 10;
    translate(3, 1) = 20;
    translate(3, 2) = 30;
    const Matrix4 both = Matrix4Multiply(MatrixScaling({2, 3, 4}), translate);
    // The point goes to (11, 21, 31) and then to (22, 63, 124). Scaling first would give (12, 23,
    // 34), so this fixes the order of application.
    ExpectVec(Vec3TransformCoord({1, 1, 1}, both), 22, 63, 124, 0);
    // The later scale also acts on the stored translation: 10 * 2, 20 * 3 and 30 * 4.
    EXPECT_EQ(both(3, 0), 20.0f);
    EXPECT_EQ(both(3, 1), 60.0f);
    EXPECT_EQ(both(3, 2), 120.0f);
}

TEST(Matrix, AssignCopiesAndSurvivesSelfAssignment) {
    const Matrix4 source = FromRows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    Matrix4 target;
    const Matrix4 copy = Matrix4Assign(target, source);
    EXPECT_TRUE(SameBits(target, source));
    EXPECT_TRUE(SameBits(copy, source));
    // The target already equals source here, so source still serves as the expected value when
    // both arguments are the same object.
    const Matrix4 self = Matrix4Assign(target, target);
    EXPECT_TRUE(SameBits(self, source));
}

TEST(Matrix, TransformsOfPointsAndNormals) {
    Matrix4 m = MatrixScaling({2, 3, 4});
    m(3, 0) = 1;
    m(3, 1) = 2;
    m(3, 2) = 3;
    ExpectVec(Vec3TransformCoord({1, 1, 1}, m), 3, 5, 7, 0);
    // Normals ignore the translation.
    ExpectVec(Vec3TransformNormal({1, 1, 1}, m), 2, 3, 4, 0);
    Vec3 v{1, -1, 2};
    // Source and destination are the same vector, a use callers may rely on.
    Vec3TransformNormalTo(v, m, v);
    ExpectVec(v, 2, -3, 8, 0);

    // The homogeneous divide by w = x m[3] + y m[7] + z m[11] + m[15].
    Matrix4 projective = MatrixIdentity();
    projective(3, 3) = 2;
    // Here w is 2 for any point, which halves each coordinate.
    ExpectVec(Vec3TransformCoord({4, 6, 8}, projective), 2, 3, 4, 0);
    projective(3, 3) = 0;
    projective(2, 3) = 1;  // w = z
    // With w = z = 8 the result is (4/8, 6/8, 8/8).
    ExpectVec(Vec3TransformCoord({4, 6, 8}, projective), 0.5f, 0.75f, 1, 0);
    // A point with w = 0 comes back as the zero vector instead of infinities or NaN.
    ExpectVec(Vec3TransformCoord({4, 6, 0}, projective), 0, 0, 0, 0);
}

TEST(Matrix, Determinant) {
    EXPECT_EQ(MatrixDeterminant(MatrixScaling({2, 3, 4})), 24.0f);
    EXPECT_EQ(MatrixDeterminant(FromRows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})), 0.0f);
    // Swapping two rows of the identity flips the sign.
    EXPECT_EQ(MatrixDeterminant(FromRows({0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})), -1.0f);
    // The same matrix is the "general" case of the inverse tests, which expect this 94 as well.
    EXPECT_EQ(MatrixDeterminant(FromRows({2, 0, 1, -1, 0, 3, 0, 2, 1, -2, 4, 0, 5, 6, -7, 1})), 94.0f);
}

// Pins when a matrix counts as invertible and what a refusal leaves behind. The cases bracket the
// cut-off: a determinant of 0.0002 is accepted, while 0.00005 is refused with either sign, even
// though such a matrix has an inverse mathematically.
TEST(Matrix, InverseCases) {
    struct Case {
        const char* name;
        Matrix4 m;
        bool invertible;
        // Compared only for invertible cases; the others hold 0 as a filler.
        float determinant;
    };
    const Case cases[] = {
        {"identity", MatrixIdentity(), true, 1.0f},
        {"scaling", MatrixScaling({2, 4, 8}), true, 64.0f},
        {"general", FromRows({2, 0, 1, -1, 0, 3, 0, 2, 1, -2, 4, 0, 5, 6, -7, 1}), true, 94.0f},
        {"determinant 0.0002", MatrixScaling({0.0002f, 1, 1}), true, 0.0002f},
        {"determinant 0.00005", MatrixScaling({0.00005f, 1, 1}), false, 0},
        {"determinant -0.00005", MatrixScaling({-0.00005f, 1, 1}), false, 0},
        {"singular", FromRows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}), false, 0},
        {"all zero", Matrix4{}, false, 0},
        {"zero axes", FromRows({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), false, 0},
    };
    // The sevens here and the 99 in det are values no case would produce, so a write during a
    // refused inversion shows up.
    const Matrix4 marker = FromRows({7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix4 out = marker;
        float det = 99.0f;
        Matrix4* answer = MatrixInverse(&out, &det, c.m);
        if (!c.invertible) {
            EXPECT_EQ(answer, nullptr);
            EXPECT_TRUE(SameBits(out, marker));
            EXPECT_EQ(det, 99.0f);
            continue;
        }
        EXPECT_EQ(answer, &out);
        EXPECT_FLOAT_EQ(det, c.determinant);
        // Both orders are multiplied out, since the result must undo the matrix from either side.
        ExpectMatrixNear(Matrix4Multiply(c.m, out), MatrixIdentity(), 1e-5f);
        ExpectMatrixNear(Matrix4Multiply(out, c.m), MatrixIdentity(), 1e-5f);
    }
}

TEST(Matrix, InverseInPlaceAndWithoutDeterminant) {
    const Matrix4 original = FromRows({2, 0, 1, -1, 0, 3, 0, 2, 1, -2, 4, 0, 5, 6, -7, 1});
    Matrix4 separate;
    ASSERT_NE(MatrixInverse(&separate, nullptr, original), nullptr);
    Matrix4 m = original;
    // Input and output are one matrix, so an implementation that overwrote elements it still had
    // to read would differ from the separate result. The null second argument says that no
    // determinant is wanted.
    ASSERT_EQ(MatrixInverse(&m, nullptr, m), &m);
    EXPECT_TRUE(SameBits(m, separate));
    ExpectMatrixNear(Matrix4Multiply(original, m), MatrixIdentity(), 1e-5f);
}

TEST(Matrix, ScalingIsADiagonal) {
    const Matrix4 s = MatrixScaling({2, -3, 0.5f});
    EXPECT_TRUE(SameBits(s, FromRows({2, 0, 0, 0, 0, -3, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1})));
}

// Left-handed rotations with row vectors on the left, as the renderer expects.
TEST(Matrix, RotationConventions) {
    ScopedCosTable table;
    struct Case {
        const char* name;
        // A plain function pointer lets the table-based and the precise rotations run through the
        // same loop.
        Matrix4 (*rotation)(float);
        Vec3 in;
        Vec3 out;
        // Table entries lie 2 pi / 80000 apart, about 7.9e-5 radians. Near a zero of the cosine,
        // being one entry off shifts the result by about that much, which 1e-4 still admits.
        float tolerance;  // the table's cosine is quantised; the precise one is not
    };
    const Case cases[] = {
        {"z maps x to y", MatrixRotationZ, {1, 0, 0}, {0, 1, 0}, 1e-4f},
        {"z maps y to -x", MatrixRotationZ, {0, 1, 0}, {-1, 0, 0}, 1e-4f},
        {"x maps y to z", MatrixRotationX, {0, 1, 0}, {0, 0, 1}, 1e-4f},
        {"y maps z to x", MatrixRotationY, {0, 0, 1}, {1, 0, 0}, 1e-4f},
        {"precise z maps x to y", MatrixRotationZPrecise, {1, 0, 0}, {0, 1, 0}, 1e-6f},
        {"precise x maps y to z", MatrixRotationXPrecise, {0, 1, 0}, {0, 0, 1}, 1e-6f},
        {"precise y maps z to x", MatrixRotationYPrecise, {0, 0, 1}, {1, 0, 0}, 1e-6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Matrix4 m = c.rotation(kPi / 2);
        ExpectVec(Vec3TransformNormal(c.in, m), c.out.x, c.out.y, c.out.z, c.tolerance);
        // A pure rotation has no translation and keeps w at 1, so points and normals must turn
        // alike.
        ExpectVec(Vec3TransformCoord(c.in, m), c.out.x, c.out.y, c.out.z, c.tolerance);
        EXPECT_EQ(m(3, 3), 1.0f);
        EXPECT_EQ(m(3, 0), 0.0f);
    }
    // (1, 0, 0) goes to (cos t, sin t, 0) for any t.
    const float t = 0.3f;
    ExpectVec(Vec3TransformNormal({1, 0, 0}, MatrixRotationZPrecise(t)), std::cos(t), std::sin(t), 0, 1e-6f);
    ExpectVec(Vec3TransformNormal({1, 0, 0}, MatrixRotationZ(t)), std::cos(t), std::sin(t), 0, 2e-4f);
}

TEST(Matrix, RotationAboutAnAxisNormalisesIt) {
    ScopedCosTable table;
    // Bit equality requires the axis of length 5 to act just like a unit z axis and the angle to
    // take the same table entries as MatrixRotationZ.
    EXPECT_TRUE(SameBits(MatrixRotationAxis({0, 0, 5}, 0.7f), MatrixRotationZ(0.7f)));
    EXPECT_TRUE(SameBits(MatrixRotationAxis({2, 0, 0}, -0.7f), MatrixRotationX(-0.7f)));
    // No axis, no turn.
    EXPECT_TRUE(SameBits(MatrixRotationAxis({0, 0, 0}, 0.7f), MatrixIdentity()));
    const Vec3 axis{1, 1, 1};
    // A third of a turn about the diagonal cycles the axes, x to y to z to x, so (1, 0, 0) ends on
    // (0, 1, 0).
    const Vec3 turned = Vec3TransformNormal({1, 0, 0}, MatrixRotationAxis(axis, 2 * kPi / 3));
    ExpectVec(turned, 0, 1, 0, 1e-4f);
}

TEST(Quaternion, TableCosineAgainstLibraryCosine) {
    ScopedCosTable table(ScopedCosTable::kIndex);
    // Half of 1.0 times 80000 / 2 pi is 6366.197..., entry 6366.
    const Quat q = QuatFromAxisAngle({0, 0, 1}, 1.0f);
    // The whole number shows that w is a table entry and that the position is cut down to an
    // integer.
    EXPECT_EQ(q.w, 6366.0f);
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.y, 0.0f);
    // The sine does not come from the table even here: an index entry could not yield 0.479.
    EXPECT_FLOAT_EQ(q.z, std::sin(0.5f));
    const Quat precise = QuatFromAxisAnglePrecise({0, 0, 1}, 1.0f);
    EXPECT_FLOAT_EQ(precise.w, std::cos(0.5f));
    // Both constructors share the same sine, so they differ only in how w is found.
    EXPECT_EQ(precise.z, q.z);

    const Matrix4 identity = MatrixFromQuat(Quat{});
    EXPECT_TRUE(SameBits(identity, MatrixIdentity()));
}

}  // namespace

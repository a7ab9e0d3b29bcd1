/*
 * Builds, combines, applies and inverts 4 x 4 matrices for row vectors. Sums are formed in double
 * and rounded to float once per element, so changing the order or type of the arithmetic changes
 * result bits. The rotation builders all go through a quaternion and MatrixFromQuat, while the
 * determinant and the inverse share one set of 2 x 2 minors. Nothing is kept between calls.
 */
#include "engine/maths/matrix.h"

Matrix4 MatrixIdentity() {
    Matrix4 out;
    out.m[0] = out.m[5] = out.m[10] = out.m[15] = 1.0f;
    return out;
}

// The inputs are read into locals and out is written last, so out may be v itself.
void Vec3TransformNormalTo(const Vec3& v, const Matrix4& m, Vec3& out) {
    const double x = v.x, y = v.y, z = v.z;
    const float ox = float(x * m.m[0] + y * m.m[4] + z * m.m[8]);
    const float oy = float(x * m.m[1] + y * m.m[5] + z * m.m[9]);
    const float oz = float(x * m.m[2] + y * m.m[6] + z * m.m[10]);
    out = {ox, oy, oz};
}

Vec3 Vec3TransformNormal(const Vec3& v, const Matrix4& m) {
    Vec3 out;
    Vec3TransformNormalTo(v, m, out);
    return out;
}

Vec3 Vec3TransformCoord(const Vec3& v, const Matrix4& m) {
    const double x = v.x, y = v.y, z = v.z;
    // w comes from the fourth column: it is 1 for rotations, scalings and translations, and the
    // depth z for a matrix from MatrixPerspectiveFovLH.
    const double w = x * m.m[3] + y * m.m[7] + z * m.m[11] + m.m[15];
    if (w == 0.0) {
        return {};
    }
    return {float((x * m.m[0] + y * m.m[4] + z * m.m[8] + m.m[12]) / w),
            float((x * m.m[1] + y * m.m[5] + z * m.m[9] + m.m[13]) / w),
            float((x * m.m[2] + y * m.m[6] + z * m.m[10] + m.m[14]) / w)};
}

// Expects a unit quaternion, since nothing here divides by its length. A quarter turn about z has
// z = w = 0.7071, so m[0] = 1 - 2 * 0.5 = 0 and m[1] = 2 * 0.5 = 1: the x axis goes to (0, 1, 0).
Matrix4 MatrixFromQuat(const Quat& q) {
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    Matrix4 out;
    out.m[0] = float(1.0 - 2.0 * y * y - 2.0 * z * z);
    out.m[1] = float(2.0 * x * y + 2.0 * w * z);
    out.m[2] = float(2.0 * x * z - 2.0 * w * y);
    out.m[4] = float(2.0 * x * y - 2.0 * w * z);
    out.m[5] = float(1.0 - 2.0 * x * x - 2.0 * z * z);
    out.m[6] = float(2.0 * y * z + 2.0 * w * x);
    out.m[8] = float(2.0 * x * z + 2.0 * w * y);
    out.m[9] = float(2.0 * y * z - 2.0 * w * x);
    out.m[10] = float(1.0 - 2.0 * x * x - 2.0 * y * y);
    out.m[15] = 1.0f;
    return out;
}

Matrix4 MatrixRotationX(float angle) {
    return MatrixFromQuat(QuatFromAxisAngle({1.0f, 0.0f, 0.0f}, angle));
}

Matrix4 MatrixRotationY(float angle) {
    return MatrixFromQuat(QuatFromAxisAngle({0.0f, 1.0f, 0.0f}, angle));
}

Matrix4 MatrixRotationZ(float angle) {
    return MatrixFromQuat(QuatFromAxisAngle({0.0f, 0.0f, 1.0f}, angle));
}

// The axis need not be of unit length. A zero axis leaves x, y and z of the quaternion at 0, which
// makes the matrix the identity whatever the angle.
Matrix4 MatrixRotationAxis(const Vec3& axis, float angle) {
    return MatrixFromQuat(QuatFromAxisAngle(axis, angle));
}

Matrix4 MatrixRotationXPrecise(float angle) {
    return MatrixFromQuat(QuatFromAxisAnglePrecise({1.0f, 0.0f, 0.0f}, angle));
}

Matrix4 MatrixRotationYPrecise(float angle) {
    return MatrixFromQuat(QuatFromAxisAnglePrecise({0.0f, 1.0f, 0.0f}, angle));
}

Matrix4 MatrixRotationZPrecise(float angle) {
    return MatrixFromQuat(QuatFromAxisAnglePrecise({0.0f, 0.0f, 1.0f}, angle));
}

Matrix4 MatrixScaling(const Vec3& s) {
    Matrix4 out;
    out.m[0] = s.x;
    out.m[5] = s.y;
    out.m[10] = s.z;
    out.m[15] = 1.0f;
    return out;
}

Matrix4 Matrix4Assign(Matrix4& target, const Matrix4& source) {
    if (&target != &source) {
        target = source;
    }
    return target;
}

// The argument order matters: with self moving by 5 along x and arg scaling by 2, the point (1, 0,
// 0) goes to 2 and then 7; swapped, it would go to 6 and then 12.
Matrix4 Matrix4Multiply(const Matrix4& self, const Matrix4& arg) {
    Matrix4 out;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            const double sum = double(arg.m[4 * r + 0]) * self.m[0 + c] +
                               double(arg.m[4 * r + 1]) * self.m[4 + c] +
                               double(arg.m[4 * r + 2]) * self.m[8 + c] +
                               double(arg.m[4 * r + 3]) * self.m[12 + c];
            out.m[4 * r + c] = float(sum);
        }
    }
    return out;
}

namespace {

// Cofactor expansion through the 2 x 2 minors of the upper and lower row pairs.
struct Minors {
    // Both sets number the column pairs alike: 0 is columns 0 and 1, then 0 and 2, 0 and 3, 1 and
    // 2, 1 and 3, and 5 is columns 2 and 3.
    double s0, s1, s2, s3, s4, s5;  // rows 0 and 1
    double c0, c1, c2, c3, c4, c5;  // rows 2 and 3
    double determinant;
};

Minors ExpandMinors(const Matrix4& m) {
    const float* a = m.m;
    Minors n;
    // Widening one factor makes each product exact in double, as two 24-bit mantissas need at most
    // 48 bits; only the subtraction can round.
    n.s0 = double(a[0]) * a[5] - double(a[4]) * a[1];
    n.s1 = double(a[0]) * a[6] - double(a[4]) * a[2];
    n.s2 = double(a[0]) * a[7] - double(a[4]) * a[3];
    n.s3 = double(a[1]) * a[6] - double(a[5]) * a[2];
    n.s4 = double(a[1]) * a[7] - double(a[5]) * a[3];
    n.s5 = double(a[2]) * a[7] - double(a[6]) * a[3];
    n.c5 = double(a[10]) * a[15] - double(a[14]) * a[11];
    n.c4 = double(a[9]) * a[15] - double(a[13]) * a[11];
    n.c3 = double(a[9]) * a[14] - double(a[13]) * a[10];
    n.c2 = double(a[8]) * a[15] - double(a[12]) * a[11];
    n.c1 = double(a[8]) * a[14] - double(a[12]) * a[10];
    n.c0 = double(a[8]) * a[13] - double(a[12]) * a[9];
    // Each upper minor meets the lower minor of the two columns it leaves out, hence s0 with c5,
    // with the sign of that column split.
    n.determinant = n.s0 * n.c5 - n.s1 * n.c4 + n.s2 * n.c3 + n.s3 * n.c2 - n.s4 * n.c1 + n.s5 * n.c0;
    return n;
}

}  // namespace

float MatrixDeterminant(const Matrix4& m) {
    return float(ExpandMinors(m).determinant);
}

Matrix4* MatrixInverse(Matrix4* out, float* det, const Matrix4& m) {
    const Minors n = ExpandMinors(m);
    const float determinant = float(n.determinant);
    // The limit is absolute and does not scale with the matrix: a uniform scaling by 0.04 has
    // determinant 0.000064 and is refused, one by 0.05 has 0.000125 and is inverted. On refusal
    // det is left alone as well.
    if (out == nullptr || (determinant > -0.0001f && determinant < 0.0001f)) {
        return nullptr;
    }
    const double a00 = m.m[0], a01 = m.m[1], a02 = m.m[2], a03 = m.m[3];
    const double a10 = m.m[4], a11 = m.m[5], a12 = m.m[6], a13 = m.m[7];
    const double a20 = m.m[8], a21 = m.m[9], a22 = m.m[10], a23 = m.m[11];
    const double a30 = m.m[12], a31 = m.m[13], a32 = m.m[14], a33 = m.m[15];
    // The cofactors are already transposed here, so entry i goes straight to element i. For a
    // uniform scaling by 2, c5 = 2 and the first entry is 2 * 2 = 4; divided by the determinant 8
    // it gives 0.5.
    const double adjugate[16] = {
        a11 * n.c5 - a12 * n.c4 + a13 * n.c3,
        -a01 * n.c5 + a02 * n.c4 - a03 * n.c3,
        a31 * n.s5 - a32 * n.s4 + a33 * n.s3,
        -a21 * n.s5 + a22 * n.s4 - a23 * n.s3,
        -a10 * n.c5 + a12 * n.c2 - a13 * n.c1,
        a00 * n.c5 - a02 * n.c2 + a03 * n.c1,
        -a30 * n.s5 + a32 * n.s2 - a33 * n.s1,
        a20 * n.s5 - a22 * n.s2 + a23 * n.s1,
        a10 * n.c4 - a11 * n.c2 + a13 * n.c0,
        -a00 * n.c4 + a01 * n.c2 - a03 * n.c0,
        a30 * n.s4 - a31 * n.s2 + a33 * n.s0,
        -a20 * n.s4 + a21 * n.s2 - a23 * n.s0,
        -a10 * n.c3 + a11 * n.c1 - a12 * n.c0,
        a00 * n.c3 - a01 * n.c1 + a02 * n.c0,
        -a30 * n.s3 + a31 * n.s1 - a32 * n.s0,
        a20 * n.s3 - a21 * n.s1 + a22 * n.s0,
    };
    // Written only after every read of m, so out may be m itself.
    for (int i = 0; i < 16; ++i) {
        out->m[i] = float(adjugate[i] / n.determinant);
    }
    if (det != nullptr) {
        *det = determinant;
    }
    return out;
}

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "engine/maths/matrix.h"
#include "engine/maths/segment.h"
#include "engine/maths/trig.h"
#include "tests/engine/maths/cos_table.h"

namespace {

// Lockstep peers must compute the same bits whatever the compiler, its
// optimisation level or the machine. This sweep hashes the results of every
// operation that needs no C library sine or cosine; the expected hash was
// recorded identically from g++ and clang at -O0 through -O3 -march=native with
// link-time optimisation. A change here means peers would drift apart.
class ResultHash {
public:
    void Add(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        hash_ = (hash_ ^ bits) * 1099511628211ull;
    }
    void Add(const Vec3& v) {
        Add(v.x);
        Add(v.y);
        Add(v.z);
    }
    void Add(const Matrix4& m) {
        for (float f : m.m) {
            Add(f);
        }
    }
    uint64_t value() const { return hash_; }

private:
    uint64_t hash_ = 1469598103934665603ull;
};

TEST(Determinism, ResultsMatchTheRecordedBits) {
    ScopedCosTable table;
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(int32_t(seed)) / float(1 << 24);  // about -128..128
    };
    ResultHash hash;
    for (int i = 0; i < 20000; ++i) {
        const Vec3 a{next(), next(), next()};
        const Vec3 b{next(), next(), next()};
        const Vec3 c{next(), next(), next()};
        const Vec3 d{next(), next(), next()};
        hash.Add(Vec3Dot(a, b));
        hash.Add(Vec3Cross(a, b));
        hash.Add(Vec3Length(a));
        Vec3 n = a;
        hash.Add(Vec3Normalize(n));
        Vec3 r = b;
        hash.Add(Vec2RotateInverse(r, c.x / 128, c.y / 128));
        hash.Add(FastLength2D(a.x, a.y));
        hash.Add(FastCos(c.z));

        Quat q;
        q.x = a.x / 256;
        q.y = a.y / 256;
        q.z = a.z / 256;
        q.w = b.x / 256;
        Matrix4 m = Matrix4Multiply(MatrixFromQuat(q), MatrixScaling(d));
        m(3, 0) = c.x;
        m(0, 3) = c.y / 1024;
        hash.Add(m);
        hash.Add(MatrixDeterminant(m));
        Matrix4 inverse;
        if (MatrixInverse(&inverse, nullptr, m) != nullptr) {
            hash.Add(inverse);
        }
        hash.Add(Vec3TransformCoord(c, m));
        hash.Add(Vec3TransformNormal(c, m));

        Vec3 meet{};
        hash.Add(float(SegmentIntersection(a, b, c, d, &meet)));
        hash.Add(meet);
        Vec3 line{};
        hash.Add(float(LineIntersection(a, b, c, d, &line)));
        hash.Add(line);
        hash.Add(float(SegmentsCross(a, b, c, d)));
    }
    EXPECT_EQ(hash.value(), 0x9ce57bc0eb88848aull) << std::hex << hash.value();
}

}  // namespace

/*
 * Runs SubdivideTriangles on lists of point pointers, three per triangle, and judges the result by
 * pointer identity, level edge lengths and total area. The fixture owns the corner points, while
 * the points made by splitting come from a block pool that a test sets up with MakePool before the
 * call. Comparing list entries with the fixture's own points shows which triangles came through
 * untouched. The later tests cover bad lengths, a pool that runs out, no pool at all, and
 * coordinates that are not finite.
 */
#include "engine/render/subdivide_triangles.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <deque>
#include <memory>

#include "engine/core/memory_manager.h"
#include "engine/core/ptr_array.h"

namespace {

using Point = std::array<float, 3>;

class SubdivideTest : public ::testing::Test {
protected:
    void MakePool(size_t blocks) { pool = std::make_unique<CMemoryManager>(64, blocks * 64); }
    void TearDown() override { pool.reset(); }

    // A triangle of points the test owns.
    void Add(Point a, Point b, Point c) {
        // The list stores the address of each pushed point, so the container must not move its
        // elements as it grows. A deque keeps references to existing elements on push_back, while
        // a vector could reallocate and leave the earlier pointers dangling.
        for (const Point& p : {a, b, c}) {
            points.push_back(p);
            list.Add(points.back().data());
        }
    }
    float* At(int32_t i) const { return list.Get<float>(i); }
    // Sum of the triangles' areas in the level plane.
    double Area() const {
        double sum = 0.0;
        // The bound i + 2 leaves out an incomplete last triple, whose missing corners would be
        // read past the end.
        for (int32_t i = 0; i + 2 < list.GetCount(); i += 3) {
            const float *a = At(i), *b = At(i + 1), *c = At(i + 2);
            // Half the absolute cross product, so winding does not matter. Corners (0,0), (0,10),
            // (10,0) give |0 * 0 - 10 * 10| / 2 = 50.
            sum += std::fabs(double(b[0] - a[0]) * (c[1] - a[1]) - double(c[0] - a[0]) * (b[1] - a[1])) / 2.0;
        }
        return sum;
    }
    float LongestEdge() const {
        float longest = 0.0f;
        for (int32_t i = 0; i + 2 < list.GetCount(); i += 3)
            for (int k = 0; k < 3; k++) {
                const float* p = At(i + k);
                // The modulo closes the triangle: for k = 2 the edge runs from the third corner
                // back to the first. Height is left out, as in Area.
                const float* q = At(i + (k + 1) % 3);
                longest = std::max(longest, std::hypot(q[0] - p[0], q[1] - p[1]));
            }
        return longest;
    }

    std::unique_ptr<CMemoryManager> pool;
    std::deque<Point> points;  // stable addresses
    NX_CPtrArray list{64};
};

TEST_F(SubdivideTest, SplitsUntilEveryEdgeIsShorter) {
    MakePool(1000);
    // The heights follow z = 2x + y: (0,10) gives 10 and (10,0) gives 20. A midpoint whose height
    // was not averaged would leave that plane.
    Add({0, 0, 0}, {0, 10, 10}, {10, 0, 20});
    SubdivideTriangles(&list, 4.0f);
    ASSERT_EQ(list.GetCount() % 3, 0);
    EXPECT_GT(list.GetCount(), 3);
    EXPECT_LT(LongestEdge(), 4.0f);
    // An unchanged sum of 50 guards against splits that lose a triangle or add one that does not
    // belong.
    EXPECT_NEAR(Area(), 50.0, 1e-3);
    // Midpoints are 3-D: every point lies on the corners' plane z = 2x + y.
    for (int32_t i = 0; i < list.GetCount(); i++)
        EXPECT_NEAR(At(i)[2], 2.0f * At(i)[0] + At(i)[1], 1e-3f) << i;
    // The corners stay the caller's; every new point is a block of its own.
    for (int32_t i = 0; i < list.GetCount(); i++)
        for (int32_t j = i + 1; j < list.GetCount(); j++) {
            // Two entries may hold the same pointer if it is one of the three original corners,
            // since neighbouring triangles can both keep a corner.
            if (At(i) == At(j)) {
                EXPECT_TRUE(At(i) == points[0].data() || At(i) == points[1].data() || At(i) == points[2].data())
                    << "a new point shared by two triangles";
            }
        }
}

TEST_F(SubdivideTest, EdgesAlreadyShorterAndBadLengthsChangeNothing) {
    MakePool(100);
    Add({0, 0, 0}, {0, 3, 0}, {3, 0, 0});
    Add({0, 0, 0}, {0, 4, 100}, {3, 0, -100});  // edges 4, 5 and 3; z does not count
    // The longest level edge in the list is 5, so 6 finds nothing to split. Zero, a negative
    // length and NaN must return with the list as it was, as no sensible edge limit follows from
    // them.
    for (float length : {6.0f, 0.0f, -3.0f, NAN}) {
        SubdivideTriangles(&list, length);
        ASSERT_EQ(list.GetCount(), 6) << length;
        for (int32_t i = 0; i < 6; i++)
            EXPECT_EQ(At(i), points[size_t(i)].data()) << length;
    }
    // The first triangle's longest edge is about 4.24, below 5, so the growth has to come from the
    // 3-4-5 triangle.
    SubdivideTriangles(&list, 5.0f);
    EXPECT_GT(list.GetCount(), 6) << "an edge of exactly the length is split";
    SubdivideTriangles(nullptr, 5.0f);
}

TEST_F(SubdivideTest, ARunOutPoolEndsWithEveryTriangleKept) {
    MakePool(8);  // room for two splits
    Add({0, 0, 0}, {0, 100, 0}, {100, 0, 0});
    Add({200, 0, 0}, {200, 100, 0}, {300, 0, 0});
    SubdivideTriangles(&list, 4.0f);
    ASSERT_EQ(list.GetCount() % 3, 0);
    // Each split turns one triangle into two and so adds three entries: 6 + 2 * 3 = 12. A limit of
    // 4 on edges of 100 would need far more splits, so the pool is what stops the work.
    EXPECT_EQ(list.GetCount(), 6 + 2 * 3);
    EXPECT_NEAR(Area(), 2 * 5000.0, 1e-2);
}

TEST_F(SubdivideTest, WithoutAPoolNothingIsSplit) {
    Add({0, 0, 0}, {0, 100, 0}, {100, 0, 0});
    SubdivideTriangles(&list, 4.0f);
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(At(1), points[1].data());
}

// Entries 0 to 2 hold the NaN triangle, 3 to 5 the one with infinite height, 6 to 8 an ordinary
// one, and 9 a lone point.
TEST_F(SubdivideTest, TrianglesThatCannotBeSplitPassThrough) {
    MakePool(1000);
    Add({0, 0, 0}, {NAN, 10, 0}, {10, 0, 0});
    Add({0, 0, 0}, {0, 10, INFINITY}, {10, 0, 0});
    Add({0, 0, 0}, {0, 10, 0}, {10, 0, 0});
    points.push_back({1, 2, 3});
    list.Add(points.back().data());  // an incomplete last triple
    SubdivideTriangles(&list, 4.0f);
    EXPECT_EQ(At(0), points[0].data());
    EXPECT_EQ(At(1), points[1].data());
    // This triangle's level edges are 10 and longer, above the limit of 4, yet its infinite height
    // must still keep it from being split.
    EXPECT_EQ(At(4), points[4].data());
    // The list began with 10 entries, so growth shows that the ordinary triangle was split despite
    // the two before it.
    EXPECT_GT(list.GetCount(), 10);
    EXPECT_EQ(list.GetCount() % 3, 1);
    EXPECT_EQ(At(list.GetCount() - 1), points[9].data()) << "kept at the end";
}

}  // namespace

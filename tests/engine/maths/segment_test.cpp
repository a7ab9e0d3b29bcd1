/*
 * Pins the 2D segment predicates at the places where they are easy to get wrong: shared end
 * points, collinear overlap, parallel lines and points beyond an end. Only x and y count, and the
 * z of an output point is left as the caller set it. The three intersection functions answer
 * different questions, so the same pair of segments can cross in one sense and have no meeting
 * point in another.
 */
#include "engine/maths/segment.h"

#include <gtest/gtest.h>

namespace {

// Off the line, the answer is the sign of the turn. On the line it tells where p2 lies: -1 behind
// p0, 0 from p0 to p1 with both ends included, 1 beyond p1. For the segments 0..1 and 2..3 on the
// x axis, both ends of the second give 1, which marks them as disjoint.
TEST(Segment, Orientation) {
    struct Case {
        const char* name;
        Vec3 p0, p1, p2;
        int expected;
    };
    const Case cases[] = {
        {"left turn", {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, 1},
        {"right turn", {0, 0, 0}, {1, 0, 0}, {1, -1, 0}, -1},
        {"collinear behind p0", {0, 0, 0}, {1, 0, 0}, {-1, 0, 0}, -1},
        {"collinear behind p0 on y", {0, 0, 0}, {0, 1, 0}, {0, -3, 0}, -1},
        {"collinear beyond p1", {0, 0, 0}, {1, 1, 0}, {2, 2, 0}, 1},
        {"collinear between", {0, 0, 0}, {2, 0, 0}, {1, 0, 0}, 0},
        {"on p1", {0, 0, 0}, {2, 0, 0}, {2, 0, 0}, 0},
        {"on p0", {0, 0, 0}, {2, 0, 0}, {0, 0, 0}, 0},
        {"z is ignored", {0, 0, 5}, {1, 0, -5}, {1, 1, 9}, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Orientation(c.p0, c.p1, c.p2), c.expected) << c.name;
    }
}

// The two functions part on collinear input: SegmentsCross accepts any contact, while
// SegmentIntersection refuses even segments that share just the point (1, 0), as parallel
// directions give it no single solution.
TEST(Segment, CrossingAndIntersectionCases) {
    struct Case {
        const char* name;
        Vec3 a, b, c, d;
        bool crosses;       // SegmentsCross
        bool intersects;    // SegmentIntersection
        // Read only when intersects is true.
        float x, y;         // its meeting point
    };
    const Case cases[] = {
        {"proper crossing", {0, 0, 0}, {2, 2, 0}, {0, 2, 0}, {2, 0, 0}, true, true, 1, 1},
        {"meet at end points", {0, 0, 0}, {1, 1, 0}, {1, 1, 0}, {2, 0, 0}, true, true, 1, 1},
        {"end on the other's middle", {0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {1, 5, 0}, true, true, 1, 0},
        {"lines cross beyond one end", {0, 0, 0}, {1, 0, 0}, {2, -1, 0}, {2, 1, 0}, false, false, 0, 0},
        {"parallel apart", {0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {2, 1, 0}, false, false, 0, 0},
        {"collinear overlapping", {0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {3, 0, 0}, true, false, 0, 0},
        {"collinear touching", {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}, true, false, 0, 0},
        {"collinear disjoint", {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, false, false, 0, 0},
        {"one inside the other", {0, 0, 0}, {4, 4, 0}, {1, 1, 0}, {2, 2, 0}, true, false, 0, 0},
        {"crossing at different heights", {0, 0, 3}, {2, 2, -3}, {0, 2, 9}, {2, 0, 1}, true, true, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SegmentsCross(c.a, c.b, c.c, c.d), c.crosses);
        // Swapping the two segments must not change the answer.
        EXPECT_EQ(SegmentsCross(c.c, c.d, c.a, c.b), c.crosses);
        // The values -7 and 42 lie outside the results, so they reveal any write to x and y on
        // failure, or to z at all.
        Vec3 out{-7, -7, 42};
        EXPECT_EQ(SegmentIntersection(c.a, c.b, c.c, c.d, &out), c.intersects);
        // The output pointer is optional and has no effect on the answer.
        EXPECT_EQ(SegmentIntersection(c.a, c.b, c.c, c.d), c.intersects);
        if (c.intersects) {
            EXPECT_EQ(out.x, c.x);
            EXPECT_EQ(out.y, c.y);
        } else {
            EXPECT_EQ(out.x, -7.0f);
            EXPECT_EQ(out.y, -7.0f);
        }
        EXPECT_EQ(out.z, 42.0f);
    }
}

TEST(Segment, LineIntersectionHasNoRangeAndNoParallelAnswer) {
    Vec3 out{0, 0, 42};
    // The meeting point x = 3 lies beyond the first segment's end at 1, yet a line has no ends, so
    // it counts.
    EXPECT_TRUE(LineIntersection({0, 0, 0}, {1, 0, 0}, {3, -1, 0}, {3, 1, 0}, &out));
    EXPECT_EQ(out.x, 3.0f);
    EXPECT_EQ(out.y, 0.0f);
    EXPECT_EQ(out.z, 42.0f);
    // The line y = x meets x = -4 behind both starting points.
    EXPECT_TRUE(LineIntersection({0, 0, 0}, {1, 1, 0}, {-4, 0, 0}, {-4, 1, 0}, &out));
    EXPECT_EQ(out.x, -4.0f);
    EXPECT_EQ(out.y, -4.0f);

    Vec3 untouched{5, 6, 7};
    // The lines y = 0 and y = 1 never meet, so the call fails and x and y keep their values.
    EXPECT_FALSE(LineIntersection({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 1, 0}, &untouched));
    EXPECT_EQ(untouched.x, 5.0f);
    EXPECT_EQ(untouched.y, 6.0f);
}

}  // namespace

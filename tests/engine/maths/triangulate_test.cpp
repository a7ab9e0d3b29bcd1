/*
 * Exercises TriangulatePolygon, which cuts a counter-clockwise outline into triangles and returns
 * how many corners are left, 2 after a complete cut. Corners go in as heap objects and are
 * normally consumed; triangles come out as three consecutive pool entries each, which the caller
 * must free. The tests judge a cut by its signed areas, which must add up to the outline's own,
 * and cover aborted, degenerate and out-of-memory runs. Random outlines use fixed generator seeds.
 */
#include "engine/maths/triangulate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/folders.h"
#include "engine/core/memory_manager.h"
#include "engine/core/ptr_array.h"
#include "engine/maths/vector.h"
#include "tests/support/temp_dir.h"

namespace {

// Holds the lists, the pool and a temporary directory for the log, and releases what a test leaves
// in the lists.
class TriangulateTest : public ::testing::Test {
protected:
    // Points the engine's folders at the temporary directory, where LogLines looks for the log.
    TriangulateTest() { SetEngineFolders(dir.path(), dir / "data"); }
    // The body runs before the members are destroyed, so the pool still exists when triangles go
    // back to it. Corners came from new and triangles from the pool, so each list needs its own
    // way of freeing.
    ~TriangulateTest() override {
        for (int32_t i = 0; i < corners.GetCount(); ++i)
            delete static_cast<Vec3*>(corners.GetAt(i));
        for (int32_t i = 0; i < triangles.GetCount(); ++i)
            g_MemoryManager->Free(triangles.GetAt(i));
        // The folders are global and would otherwise still name this test's directory afterwards.
        SetEngineFolders("", "");
    }

    // Appends without clearing, and hands ownership of the new corners to the list.
    void SetCorners(std::initializer_list<std::pair<float, float>> points) {
        for (const auto& [x, y] : points)
            corners.Add(new Vec3{x, y, 0.0f});
    }

    const Vec3& TriangleCorner(int32_t triangle, int32_t k) const {
        // Triangle t takes entries 3t to 3t + 2, so corner 1 of triangle 2 is entry 7.
        const void* entry = triangles.GetAt(triangle * 3 + k);
        EXPECT_NE(entry, nullptr);
        return *static_cast<const Vec3*>(entry);
    }

    // Signed area of one output triangle; positive when counter-clockwise.
    float TriangleArea(int32_t triangle) const {
        const Vec3& a = TriangleCorner(triangle, 0);
        const Vec3& b = TriangleCorner(triangle, 1);
        const Vec3& c = TriangleCorner(triangle, 2);
        // Half the cross product of two edges: (0,0), (10,0), (10,10) gives 0.5 * (10 * 10 - 10 *
        // 0) = 50.
        return 0.5f * ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
    }

    std::vector<std::string> LogLines() const {
        // A log that was never created fails to open and gives no lines, the same as an empty one.
        std::ifstream in(dir / "log.txt");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    TempDir dir;
    // Entries of 64 bytes, 4096 in all, enough for 1365 whole triangles at once.
    CMemoryManager pool{64, 64 * 4096};
    NX_CPtrArray corners{16};
    NX_CPtrArray triangles{64};
};

TEST_F(TriangulateTest, CounterClockwiseSquareGivesTwoTriangles) {
    SetCorners({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    EXPECT_EQ(TriangulatePolygon(corners, triangles), 2);
    // n corners give n - 2 triangles, so 4 give 2 triangles and 6 entries. The area checks below
    // read those entries, hence the assertion.
    ASSERT_EQ(triangles.GetCount(), 6);
    EXPECT_EQ(corners.GetCount(), 0) << "the corners are consumed";
    EXPECT_FLOAT_EQ(TriangleArea(0) + TriangleArea(1), 100.0f);
    EXPECT_GT(TriangleArea(0), 0.0f);
    EXPECT_GT(TriangleArea(1), 0.0f);
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(TriangulateTest, ClockwiseSquareIsAbortedWithoutTriangles) {
    SetCorners({{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    // Seen clockwise, no corner turns the way a cut needs, so all 4 remain. The log line carries
    // the same number.
    EXPECT_EQ(TriangulatePolygon(corners, triangles), 4);
    EXPECT_EQ(triangles.GetCount(), 0);
    EXPECT_EQ(corners.GetCount(), 0) << "left corners are freed";
    EXPECT_EQ(LogLines(), std::vector<std::string>{"Aborted triangulation @ 4"});
}

TEST_F(TriangulateTest, ThreeCornersGiveOneTriangleInOrderPrevCornerNext) {
    SetCorners({{0, 0}, {4, 0}, {0, 3}});
    EXPECT_EQ(TriangulatePolygon(corners, triangles), 2);
    ASSERT_EQ(triangles.GetCount(), 3);
    EXPECT_EQ(TriangleCorner(0, 0).y, 3.0f) << "P2 first";
    EXPECT_EQ(TriangleCorner(0, 1).x, 0.0f);
    EXPECT_EQ(TriangleCorner(0, 1).y, 0.0f) << "then P0";
    EXPECT_EQ(TriangleCorner(0, 2).x, 4.0f) << "then P1";
}

// An outline without area is refused before anything is consumed, unlike an aborted run, so the
// caller still owns its corners. Two corners return 2, just as a full cut does; only the empty
// triangle list tells them apart.
TEST_F(TriangulateTest, DegenerateOutlinesAreLeftUntouched) {
    struct Case {
        const char* name;
        std::vector<std::pair<float, float>> points;
    };
    const Case cases[] = {
        {"corners on one ray", {{0, 0}, {1, 1}, {5, 5}, {3, 3}}},
        {"two corners", {{0, 0}, {5, 0}}},
        {"no corner", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Keeps the pointers, to check that the list still holds the very same objects in order
        // and to free them afterwards.
        std::vector<Vec3*> made;
        for (const auto& [x, y] : c.points) {
            made.push_back(new Vec3{x, y, 0.0f});
            corners.Add(made.back());
        }
        EXPECT_EQ(TriangulatePolygon(corners, triangles), int32_t(made.size()));
        ASSERT_EQ(corners.GetCount(), int32_t(made.size())) << "the list keeps its corners";
        for (size_t i = 0; i < made.size(); ++i)
            EXPECT_EQ(corners.GetAt(int32_t(i)), made[i]);
        EXPECT_EQ(triangles.GetCount(), 0);
        for (Vec3* corner : made)
            delete corner;
        // The corners are already deleted, so the list must forget them, or the next case would
        // add to dangling pointers and the fixture would delete them again.
        corners.RemoveAll();
    }
}

TEST_F(TriangulateTest, ConcavePolygonsAreCutCompletely) {
    // An L and a comb: reflex corners that must not be clipped.
    const std::vector<std::vector<std::pair<float, float>>> shapes = {
        {{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}},
        {{0, 0}, {50, 0}, {50, 30}, {40, 30}, {40, 10}, {30, 10}, {30, 30}, {20, 30}, {20, 10}, {10, 10},
         {10, 30}, {0, 30}},
    };
    // The L is 200 + 100. The comb is a 50 by 10 base with three teeth of 10 by 20, 1100 together.
    const float areas[] = {300.0f, 50 * 10 + 3 * 10 * 20};
    for (size_t s = 0; s < shapes.size(); ++s) {
        SCOPED_TRACE(s);
        for (const auto& [x, y] : shapes[s])
            corners.Add(new Vec3{x, y, 0.0f});
        // Triangles of earlier shapes stay in the list, so the second shape's begin at index 4.
        const int32_t before = triangles.GetCount() / 3;
        EXPECT_EQ(TriangulatePolygon(corners, triangles), 2);
        float sum = 0.0f;
        for (int32_t t = before; t < triangles.GetCount() / 3; ++t) {
            EXPECT_GE(TriangleArea(t), 0.0f) << "straight corners give flat triangles, never inverted ones";
            sum += TriangleArea(t);
        }
        EXPECT_NEAR(sum, areas[s], 1e-3f);
        EXPECT_EQ(triangles.GetCount() / 3 - before, int32_t(shapes[s].size()) - 2);
    }
}

TEST_F(TriangulateTest, RandomSimplePolygonsAreCoveredExactly) {
    // Star-shaped outlines around the origin (one corner per sector of the
    // circle, random radii) are simple and counter-clockwise; their triangles
    // must cover exactly their area.
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> radius(20.0f, 100.0f);
    // At most half a sector, so the angles keep rising. With 4 corners the widest gap is 1.5 * 90
    // = 135 degrees, under the half turn at which an edge would pass the origin on the wrong side.
    std::uniform_real_distribution<float> jitter(0.0f, 0.5f);
    for (int polygon = 0; polygon < 200; ++polygon) {
        SCOPED_TRACE(polygon);
        const int n = 4 + polygon % 24;
        std::vector<Vec3> outline;
        for (int i = 0; i < n; ++i) {
            const float a = (float(i) + jitter(random)) * 2.0f * std::numbers::pi_v<float> / float(n);
            const float r = radius(random);
            outline.push_back({std::round(r * std::cos(a)), std::round(r * std::sin(a)), 0.0f});
        }
        double area = 0.0;
        for (size_t i = 0; i < outline.size(); ++i) {
            const Vec3& p = outline[i];
            const Vec3& q = outline[(i + 1) % outline.size()];
            // The shoelace sum, positive for a counter-clockwise outline. Widening to double
            // before multiplying keeps rounding out of the reference value.
            area += 0.5 * (double(p.x) * q.y - double(q.x) * p.y);
        }
        bool repeated = false;
        for (size_t i = 0; i < outline.size(); ++i)
            repeated |= outline[i].x == outline[(i + 1) % outline.size()].x &&
                        outline[i].y == outline[(i + 1) % outline.size()].y;
        // Leaves before any corner is allocated, so nothing carries over to the next round.
        if (repeated)
            continue;

        for (const Vec3& p : outline)
            corners.Add(new Vec3(p));
        const int32_t first = triangles.GetCount() / 3;
        const int32_t left = TriangulatePolygon(corners, triangles);
        double sum = 0.0;
        for (int32_t t = first; t < triangles.GetCount() / 3; ++t)
            sum += TriangleArea(t);
        EXPECT_EQ(left, 2);
        EXPECT_NEAR(sum, area, 1e-3 * area);
        // Freed every round because all rounds together make 2636 triangles, or 7908 entries, more
        // than the pool holds.
        for (int32_t i = 0; i < triangles.GetCount(); ++i)
            g_MemoryManager->Free(triangles.GetAt(i));
        triangles.RemoveAll();
    }
}

// A simple polygon through random points: crossing edges are undone by
// reversing the run between them until none cross (2-opt), then the outline is
// turned counter-clockwise.
std::vector<Vec3> RandomSimplePolygon(std::mt19937& random, int n) {
    std::uniform_int_distribution<int> coordinate(0, 200);
    std::vector<Vec3> points;
    // Draws until n points lie at least 4 apart in summed x and y distance. This ends only while n
    // is small for the 201 by 201 grid; the caller asks for 5 to 20.
    while (int(points.size()) < n) {
        const Vec3 p{float(coordinate(random)), float(coordinate(random)), 0.0f};
        bool close = false;
        for (const Vec3& q : points)
            close |= std::fabs(q.x - p.x) + std::fabs(q.y - p.y) < 4.0f;
        if (!close)
            points.push_back(p);
    }
    auto cross = [](const Vec3& a, const Vec3& b, const Vec3& c) {
        return double(b.x - a.x) * (c.y - a.y) - double(b.y - a.y) * (c.x - a.x);
    };
    auto properCross = [&](const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
        // Each edge must have the other's ends strictly on opposite sides. A touching end makes a
        // product 0 and does not count as a crossing.
        return cross(a, b, c) * cross(a, b, d) < 0 && cross(c, d, a) * cross(c, d, b) < 0;
    };
    // Undoing one crossing can create another with an edge already visited, so passes repeat until
    // one changes nothing. It ends because each reversal shortens the outline and there are
    // finitely many orders.
    for (bool changed = true; changed;) {
        changed = false;
        for (int i = 0; i < n; ++i) {
            for (int j = i + 2; j < n; ++j) {
                // The closing edge from n - 1 to 0 shares a corner with edge 0, so the two are
                // neighbours.
                if (i == 0 && j == n - 1)
                    continue;
                if (properCross(points[i], points[i + 1], points[j], points[(j + 1) % n])) {
                    // With i = 1 and j = 4, points 2, 3, 4 become 4, 3, 2, so the edges 1-2 and
                    // 4-5 turn into 1-4 and 2-5.
                    std::reverse(points.begin() + i + 1, points.begin() + j + 1);
                    changed = true;
                }
            }
        }
    }
    double area = 0.0;
    for (int i = 0; i < n; ++i)
        area += double(points[i].x) * points[(i + 1) % n].y - double(points[(i + 1) % n].x) * points[i].y;
    // The sum is twice the area, but only its sign matters here; a negative one means clockwise,
    // which TriangulatePolygon would abort.
    if (area < 0)
        std::reverse(points.begin(), points.end());
    return points;
}

double Area(const std::vector<Vec3>& outline) {
    double area = 0.0;
    for (size_t i = 0; i < outline.size(); ++i) {
        const Vec3& p = outline[i];
        const Vec3& q = outline[(i + 1) % outline.size()];
        area += 0.5 * (double(p.x) * q.y - double(q.x) * p.y);
    }
    return area;
}

TEST_F(TriangulateTest, RandomConcavePolygonsAreCoveredExactly) {
    std::mt19937 random(99);
    for (int polygon = 0; polygon < 200; ++polygon) {
        SCOPED_TRACE(polygon);
        const std::vector<Vec3> outline = RandomSimplePolygon(random, 5 + polygon % 16);
        for (const Vec3& p : outline)
            corners.Add(new Vec3(p));
        const int32_t left = TriangulatePolygon(corners, triangles);
        double sum = 0.0;
        for (int32_t t = 0; t < triangles.GetCount() / 3; ++t)
            sum += TriangleArea(t);
        EXPECT_EQ(left, 2);
        const double area = Area(outline);
        // The area is positive for these outlines, so the relative tolerance is too.
        EXPECT_NEAR(sum, area, 1e-4 * area);
        for (int32_t i = 0; i < triangles.GetCount(); ++i)
            g_MemoryManager->Free(triangles.GetAt(i));
        triangles.RemoveAll();
    }
}

TEST_F(TriangulateTest, ExhaustedPoolEndsCleanlyWithWholeTrianglesOnly) {
    // Five corners need 9 entries and only 4 exist, so the second triangle runs out after its
    // first entry. That partial triangle must not reach the list, leaving 3 entries and 4 uncut
    // corners. The test relies on this pool replacing the fixture's as the one in use.
    CMemoryManager tiny(64, 64 * 4);  // room for one triangle and one corner more
    SetCorners({{0, 0}, {10, 0}, {20, 5}, {10, 10}, {0, 10}});
    const int32_t left = TriangulatePolygon(corners, triangles);
    EXPECT_EQ(left, 4);
    ASSERT_EQ(triangles.GetCount(), 3);
    for (int32_t i = 0; i < triangles.GetCount(); ++i)
        EXPECT_NE(triangles.GetAt(i), nullptr);
    EXPECT_EQ(corners.GetCount(), 0);
    const std::vector<std::string> lines = LogLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Aborted triangulation @ 4");
    // Goes back to the pool it came from while that still exists. Emptying the list then keeps the
    // fixture from freeing the entries again through the global pointer.
    for (int32_t i = 0; i < triangles.GetCount(); ++i)
        tiny.Free(triangles.GetAt(i));
    triangles.RemoveAll();
}

TEST_F(TriangulateTest, NoPoolNoTriangles) {
    CMemoryManager* kept = g_MemoryManager;
    g_MemoryManager = nullptr;
    SetCorners({{0, 0}, {10, 0}, {10, 10}});
    EXPECT_EQ(TriangulatePolygon(corners, triangles), 3);
    EXPECT_EQ(triangles.GetCount(), 0);
    // Puts the pool back before the fixture is torn down. Any corners still in the list are
    // deleted there.
    g_MemoryManager = kept;
}

}  // namespace

/*
 * Queues lines, boxes, circles and rings in a shape batch and compares the vertices they turn into
 * with figures worked out by hand. A test adds shapes, which the batch keeps as records, and then
 * either builds a single record into the fixture's scratch memory or flushes the whole batch and
 * reads the drawing's vertex buffer. Build overwrites the scratch memory that Built points into,
 * so vertices have to be read or copied before the next Build.
 */
#include <cmath>
#include <cstring>
#include <vector>

#include "tests/game/effects_fixture.h"

namespace {

const float kRed[4] = {1.0f, 0.0f, 0.0f, 1.0f};
const float kBlue[4] = {0.0f, 0.0f, 1.0f, 0.5f};

class ShapeBatchTest : public EffectsTest {
protected:
    // BuildVertices returns a length in bytes and a vertex takes 16 of them, so the quotient is
    // the vertex count.
    uint32_t Build(const ShapeRecord& record) { return CShapeBatch::BuildVertices(record, scratch.data()) / 16; }
    const ColourVertex* Built() const { return reinterpret_cast<const ColourVertex*>(scratch.data()); }

    std::vector<uint8_t> scratch = std::vector<uint8_t>(kShapeScratchSize);
};

}  // namespace

TEST_F(ShapeBatchTest, VertexCountsByKind) {
    struct Case {
        const char* name;
        void (*add)(CShapeBatch&);
        // The counts are those of separate triangles: a band or box is two triangles, 6 vertices,
        // a circle takes 3 per segment (60 x 3 = 180) and a ring 6 (60 x 6 = 360).
        uint32_t vertices;
    };
    // The box without length has its ends at z 7 and z 0 and still gives no vertices, because its
    // length is measured in x and y alone.
    const Case cases[] = {
        {"band", [](CShapeBatch& b) { b.AddLine({0, 0, 0}, {10, 0, 0}, 2.0f, kRed); }, 6},
        {"rectangle", [](CShapeBatch& b) { b.AddThinLine({0, 0, 0}, {10, 5, 0}, kRed); }, 6},
        {"circle of 60", [](CShapeBatch& b) { b.AddCircle({0, 0, 0}, 5.0f, 1, 0, 0, 1, 60); }, 180},
        {"ring of 60", [](CShapeBatch& b) { b.AddRing({0, 0, 0}, 10.0f, 2.0f, kRed, kBlue, 60); }, 360},
        {"box", [](CShapeBatch& b) { b.AddBox({0, 0, 0}, {10, 10, 0}, 2.0f, kRed); }, 6},
        {"band without length", [](CShapeBatch& b) { b.AddLine({3, 4, 0}, {3, 4, 0}, 2.0f, kRed); }, 0},
        {"box without length", [](CShapeBatch& b) { b.AddBox({3, 4, 7}, {3, 4, 0}, 2.0f, kRed); }, 0},
        {"circle of none", [](CShapeBatch& b) { b.AddCircle({0, 0, 0}, 5.0f, 1, 0, 0, 1, 0); }, 0},
    };
    for (const Case& c : cases) {
        shapes->Reset();
        c.add(*shapes);
        // A shape that draws nothing still takes up a record; it is dropped when its vertices are
        // built, not when it is added.
        ASSERT_EQ(shapes->GetCount(), 1) << c.name;
        EXPECT_EQ(Build(shapes->GetRecord(0)), c.vertices) << c.name;
        for (uint32_t i = 0; i < c.vertices; ++i)
            ASSERT_TRUE(std::isfinite(Built()[i].x) && std::isfinite(Built()[i].y)) << c.name << " " << i;
        shapes->Flush();
        EXPECT_EQ(VertexCount(shapes->drawing), c.vertices) << c.name;
        // The drawing stays visible after a flush even in the cases that leave it with no
        // vertices.
        EXPECT_EQ(shapes->drawing.object->visible, 1u);
    }
}

TEST_F(ShapeBatchTest, RecordsGrowPastTenThousandAndOnlyThoseBeyondTheLimitAreDropped) {
    // The loop adds one rectangle too many. Each has its index as x, so a record read back later
    // shows whether it is still in its place.
    for (int32_t i = 0; i < kShapeRecordLimit + 1; ++i)
        shapes->AddThinLine({float(i), 0, 0}, {float(i) + 1.0f, 1, 0}, kRed);
    EXPECT_EQ(shapes->GetCount(), kShapeRecordLimit);
    EXPECT_EQ(shapes->dropped, 1);
    EXPECT_EQ(shapes->GetRecord(kShapeRecordCount).point1.x, float(kShapeRecordCount)) << "kept across the growth";
    EXPECT_EQ(shapes->GetRecord(kShapeRecordLimit - 1).point1.x, float(kShapeRecordLimit - 1));
    shapes->Flush();
    EXPECT_EQ(VertexCount(shapes->drawing), uint32_t(kShapeRecordLimit) * 6u);
    // Reset clears the records, the dropped count and the drawn vertices but keeps the memory, as
    // the capacity below shows.
    shapes->Reset();
    EXPECT_EQ(shapes->GetCount(), 0);
    EXPECT_EQ(shapes->dropped, 0);
    EXPECT_EQ(VertexCount(shapes->drawing), 0u);
    EXPECT_EQ(shapes->capacity, kShapeRecordLimit) << "the next frames queue as many without allocating";
}

TEST_F(ShapeBatchTest, SegmentCountsAreCutToWhatTheScratchHolds) {
    // The count has to be cut before any size is worked out from it: 4000000000 segments of 6
    // vertices at 16 bytes do not fit into 32 bits.
    shapes->AddRing({0, 0, 0}, 10.0f, 2.0f, kRed, kBlue, 4000000000u);
    shapes->AddCircle({0, 0, 0}, 10.0f, 1, 1, 1, 1, 4000000000u);
    EXPECT_EQ(Build(shapes->GetRecord(0)), kShapeMaxSegments * 6u);
    EXPECT_EQ(Build(shapes->GetRecord(1)), kShapeMaxSegments * 3u);
    // The ring is the larger of the two kinds, with 6 vertices a segment against the circle's 3,
    // so scratch memory that holds the longest ring holds the longest circle too.
    EXPECT_LE(kShapeMaxSegments * 6u * 16u, kShapeScratchSize);
}

TEST_F(ShapeBatchTest, ABandLiesAcrossItsDirectionAtHalfItsWidth) {
    // The direction is (1, 0) and half the width is 2, so n is (0, -2): the first corner lies at y
    // 0 - 2 = -2 and the second at y 0 + 2 = 2.
    shapes->AddLine({0, 0, 5}, {10, 0, 5}, 4.0f, kRed);
    ASSERT_EQ(Build(shapes->GetRecord(0)), 6u);
    const ColourVertex* v = Built();
    // p1 + n, p1 - n, p2 + n with n = (d.y, -d.x) x 2.
    EXPECT_EQ(v[0].x, 0.0f);
    EXPECT_EQ(v[0].y, -2.0f);
    EXPECT_EQ(v[1].y, 2.0f);
    EXPECT_EQ(v[2].x, 10.0f);
    EXPECT_EQ(v[0].z, 5.0f) << "a band keeps its points' z";
    EXPECT_EQ(v[0].colour, 0xFFFF0000u);
}

TEST_F(ShapeBatchTest, ABoxIsTheSameWhicheverEndComesFirst) {
    shapes->AddBox({0, 0, 0}, {10, 6, 0}, 3.0f, kRed);
    shapes->AddBox({10, 6, 0}, {0, 0, 0}, 3.0f, kRed);
    ASSERT_EQ(Build(shapes->GetRecord(0)), 6u);
    // The copy is needed because the next Build writes over the same scratch memory.
    const std::vector<ColourVertex> first(Built(), Built() + 6);
    ASSERT_EQ(Build(shapes->GetRecord(1)), 6u);
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(Built()[i].x, first[size_t(i)].x) << i;
        EXPECT_EQ(Built()[i].y, first[size_t(i)].y) << i;
    }
}

TEST_F(ShapeBatchTest, ARectOutlineIsFourRectanglesInsideTheCorners) {
    shapes->AddRectOutline({0, 100, 0}, {50, 0, 0}, 2.0f, kRed);
    ASSERT_EQ(shapes->GetCount(), 4);
    // Rows are x and y of point1, then of point2, for the top, right, bottom and left strips. The
    // strips meet without overlapping, for example the right one starts at y 98 where the top one
    // ends, so a translucent outline does not blend twice at its corners.
    const float expected[4][4] = {{0, 100, 50, 98}, {48, 98, 50, 0}, {0, 2, 48, 0}, {0, 98, 2, 2}};
    for (int32_t i = 0; i < 4; ++i) {
        const ShapeRecord& r = shapes->GetRecord(i);
        EXPECT_EQ(r.kind, kShapeRectangle);
        EXPECT_EQ(r.point1.x, expected[i][0]) << i;
        EXPECT_EQ(r.point1.y, expected[i][1]) << i;
        EXPECT_EQ(r.point2.x, expected[i][2]) << i;
        EXPECT_EQ(r.point2.y, expected[i][3]) << i;
    }
}

TEST_F(ShapeBatchTest, RingsBlendFromInnerToOuterColour) {
    shapes->AddRing({100, 0, 0}, 10.0f, 4.0f, kRed, kBlue, 4);
    ASSERT_EQ(Build(shapes->GetRecord(0)), 24u);
    const ColourVertex* v = Built();
    for (uint32_t i = 0; i < 24; ++i) {
        // The radius 10 is the middle of the ring and the width 4 lies half to each side, so
        // vertices are at 10 - 2 = 8 or 10 + 2 = 12 from the centre at x 100.
        const float radius = std::hypot(v[i].x - 100.0f, v[i].y);
        if (radius < 10.0f) {
            EXPECT_NEAR(radius, 8.0f, 1e-4f) << i;
            EXPECT_EQ(v[i].colour, 0xFFFF0000u) << i;
        } else {
            EXPECT_NEAR(radius, 12.0f, 1e-4f) << i;
            EXPECT_EQ(v[i].colour, 0x800000FFu) << i;
        }
    }
}

TEST_F(ShapeBatchTest, ColoursAreClampedIntoBytes) {
    shapes->AddCircle({0, 0, 0}, 1.0f, 2.0f, -1.0f, 0.5f, 1.0f, 3);
    ASSERT_EQ(Build(shapes->GetRecord(0)), 9u);
    // The bytes are alpha, red, green, blue from the top: red 2.0 is cut to FF, green -1.0 to 00,
    // and blue 0.5 becomes 80.
    EXPECT_EQ(Built()[0].colour, 0xFFFF0080u);
}

// A frame's records go into the device's buffer in order, each as it is
// built alone; circles and rings take their angles from tables after the
// first frame that draws their segment count (eight counts kept, the rest
// taken each time), bit for bit the same.
TEST_F(ShapeBatchTest, AFlushedFrameHoldsEachRecordAsBuiltAloneFrameAfterFrame) {
    // Eleven different counts are more than the eight that get tables, so the later frames mix
    // circles from tables with circles worked out anew.
    const uint32_t counts[] = {3, 8, 12, 16, 24, 30, 32, 60, 61, 64, 100};
    for (int32_t frame = 0; frame < 3; ++frame) {
        shapes->Reset();
        for (uint32_t segments : counts) {
            const float r = float(segments) * 0.37f;
            shapes->AddCircle({r, -r, 0}, r, 1, 0.5f, 0, 1, segments);
            shapes->AddRing({-r, r, 2}, r, 1.5f, kRed, kBlue, segments);
            shapes->AddLine({r, 0, 0}, {0, r, 0}, 2.0f, kBlue);
            shapes->AddBox({r, r, 5}, {-r, 1, 0}, 3.0f, kRed);
            shapes->AddLine({r, r, 0}, {r, r, 0}, 2.0f, kBlue);  // no length: nothing
        }
        // Lengths at the edge of a float's range: the square of the first
        // falls to 0 (nothing drawn), of the second to a subnormal (drawn),
        // of the third beyond the largest float (drawn).
        shapes->AddLine({0, 0, 0}, {1e-30f, 0, 0}, 2.0f, kRed);
        shapes->AddBox({0, 1e-20f, 0}, {0, 0, 0}, 2.0f, kBlue);
        shapes->AddLine({-3e38f, 0, 0}, {3e38f, 0, 0}, 2.0f, kRed);
        shapes->AddThinLine({0, 0, 0}, {10, 5, 0}, kRed);
        shapes->AddCircle({0, 0, 0}, 5.0f, 1, 0, 0, 1, 0);  // no segments: nothing
        std::vector<uint8_t> expected;
        for (int32_t i = 0; i < shapes->GetCount(); ++i) {
            // Building the records one at a time gives the reference for the flush. A record
            // without vertices returns 0 bytes and adds nothing to it.
            const uint32_t bytes = CShapeBatch::BuildVertices(shapes->GetRecord(i), scratch.data());
            expected.insert(expected.end(), scratch.begin(), scratch.begin() + bytes);
        }
        shapes->Flush();
        ASSERT_EQ(size_t(VertexCount(shapes->drawing)) * 16, expected.size()) << frame;
        // Comparing bytes is stricter than comparing floats: even 0 and -0 would count as
        // different.
        EXPECT_EQ(std::memcmp(Vertices(shapes->drawing), expected.data(), expected.size()), 0) << frame;
        EXPECT_EQ(shapes->drawing.object->visible, 1u);
    }
    shapes->Reset();
    shapes->Flush();
    EXPECT_EQ(VertexCount(shapes->drawing), 0u) << "an empty frame draws nothing";
}

/*
 * Exercises a pool of ribbons: a slot is allocated, fed a head point, shifted one place down on
 * every third update, drawn as quads and released. A shift leaves the head empty, so a ribbon
 * stays whole only while new points come between shifts; an empty point is marked by its z and
 * breaks the ribbon there. A drawing holds six vertices for each pair of filled neighbours, slot
 * after slot, and the expected counts rest on that. Shifts are timed from a slot's own allocation,
 * so the updates since then decide what its places hold.
 */
#include <algorithm>
#include <cmath>

#include "tests/game/effects_fixture.h"

namespace {

// The tests count on an empty pool at their start: they compare slot numbers directly and take the
// drawing to hold their own ribbons alone.
class TrailTest : public EffectsTest {
protected:
    // Feeds the slot's head with a point and shifts it, as three frames of updates do.
    void Feed(uint32_t slot, float x, float y) {
        // The head is written first because the first of the three updates shifts it. The other
        // two bring the slot round to its next shift, so feeds can follow one another as long as
        // the slot's updates come in threes.
        trails->AddPoint(slot, {x, y, 0.0f}, 4.0f, 1.0f, 0.5f, 0.25f, 1.0f);
        for (int32_t frame = 0; frame < 3; ++frame)
            trails->Update();
    }
    // The shift binds tighter than the mask, so this takes bits 16 to 23: 0xFFFF8040 gives 0xFF.
    static uint32_t Red(const ColourVertex& v) { return v.colour >> 16 & 0xFFu; }
    // Two slots drawn alike: the drawing's first half of vertices equals its
    // second, vertex by vertex. Answers the number of vertices.
    uint32_t ExpectHalvesAlike(int32_t frame) const {
        // An empty drawing passes every check below, so a caller that needs ribbons to be there
        // must look at the returned count.
        const uint32_t count = VertexCount(trails->drawing);
        EXPECT_EQ(count % 2, 0u) << frame;
        const ColourVertex* v = Vertices(trails->drawing);
        for (uint32_t i = 0; i < count / 2; ++i) {
            const ColourVertex& one = v[i];
            const ColourVertex& other = v[count / 2 + i];
            EXPECT_TRUE(one.x == other.x && one.y == other.y && one.z == other.z && one.colour == other.colour)
                << "frame " << frame << ", vertex " << i;
        }
        return count;
    }
};

}  // namespace

TEST_F(TrailTest, AllocateCutsTheLengthToTwentyAndGivesTheLowestFreeSlot) {
    struct Case {
        int32_t asked;
        int32_t max;
    };
    // Lengths are held to 1..20: 25 comes down to 20, while 0 and -5 come up to 1. Nothing is
    // released in the loop, so the six cases take slots 0 to 5.
    const Case cases[] = {{25, 20}, {20, 20}, {13, 13}, {1, 1}, {0, 1}, {-5, 1}};
    for (const Case& c : cases) {
        const uint32_t slot = trails->Allocate(c.asked);
        ASSERT_NE(slot, kNoTrailSlot);
        EXPECT_EQ(trails->GetSlot(slot).max, c.max) << c.asked;
        EXPECT_EQ(trails->GetSlot(slot).count, 0) << c.asked;
        EXPECT_EQ(trails->GetSlot(slot).state, kTrailInUse) << c.asked;
    }
    EXPECT_EQ(trails->Allocate(5), 6u);
    // ClearAll meets both a released slot and slots in use, and must free them all for slot 0 to
    // be the lowest free one again.
    trails->Release(3);
    trails->ClearAll();
    EXPECT_EQ(trails->CountUsed(), 0);
    EXPECT_EQ(trails->Allocate(5), 0u);
}

TEST_F(TrailTest, AFullPoolAnswersNoSlotInsteadOfSharingOne) {
    for (int32_t i = 0; i < kTrailSlotCount; ++i)
        ASSERT_EQ(trails->Allocate(8), uint32_t(i));
    EXPECT_EQ(trails->Allocate(8), kNoTrailSlot);
    // Feeding or releasing "no slot" touches nobody's ribbon.
    trails->AddPoint(kNoTrailSlot, {1.0f, 2.0f, 0.0f}, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    trails->Release(kNoTrailSlot);
    trails->Shift(kNoTrailSlot);
    EXPECT_EQ(trails->GetSlot(0).state, kTrailInUse);
    // The refused point had x 1. Slot 0 still reads 0, so "no slot" was not turned into the index
    // of a real one.
    EXPECT_EQ(trails->GetSlot(0).points[0].position.x, 0.0f);
    EXPECT_EQ(trails->CountUsed(), kTrailSlotCount);
}

TEST_F(TrailTest, AddPointFeedsOnlyASlotInUse) {
    const uint32_t slot = trails->Allocate(8);
    trails->AddPoint(slot, {3.0f, 4.0f, 5.0f}, 2.5f, 1.0f, 0.5f, 0.2f, 0.5f);
    // A reference into the pool, so the check after the release reads the slot as it is then.
    const TrailPoint& head = trails->GetSlot(slot).points[0];
    EXPECT_EQ(head.position.x, 3.0f);
    EXPECT_EQ(head.position.z, 5.0f);
    // Colour is stored multiplied by alpha: 1, 0.5 and 0.2 at alpha 0.5 become 0.5, 0.25 and 0.1.
    // Halving these floats is exact, so plain equality holds.
    EXPECT_EQ(head.colour[0], 0.5f) << "premultiplied";
    EXPECT_EQ(head.colour[1], 0.25f);
    EXPECT_EQ(head.colour[2], 0.1f);
    EXPECT_EQ(head.alpha, 0.5f);
    EXPECT_EQ(head.width, 2.5f);
    trails->Release(slot);
    trails->AddPoint(slot, {9.0f, 9.0f, 9.0f}, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(head.position.x, 3.0f) << "a released slot takes no points";
}

TEST_F(TrailTest, RibbonsShiftEveryThirdFrame) {
    const uint32_t slot = trails->Allocate(4);
    const TrailSlot& s = trails->GetSlot(slot);
    trails->AddPoint(slot, {1.0f, 0.0f, 0.0f}, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    trails->Update();  // tick 0: shift
    // From count 0 this shift only makes room for the head itself. There is no place behind it
    // yet, so the point at x 1 is lost.
    EXPECT_EQ(s.count, 1);
    EXPECT_EQ(s.points[0].position.z, kTrailEmptyZ) << "the head waits for the next point";
    trails->AddPoint(slot, {2.0f, 0.0f, 0.0f}, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    trails->Update();
    trails->Update();
    EXPECT_EQ(s.count, 1) << "no shift on ticks 1 and 2";
    trails->Update();
    EXPECT_EQ(s.count, 2);
    EXPECT_EQ(s.points[1].position.x, 2.0f);
    // Thirty updates bring ten more shifts and no new point: the count grows with shifts, not with
    // points fed, and stops at 4.
    for (int32_t i = 0; i < 30; ++i)
        trails->Update();
    EXPECT_EQ(s.count, 4) << "never beyond its max";
}

TEST_F(TrailTest, AReleasedSlotIsFreeOnlyOnceItsPointsHaveScrolledOut) {
    const uint32_t slot = trails->Allocate(3);
    // Leaves x 20 and 10 in places 1 and 2, with the head empty.
    for (int32_t i = 0; i < 3; ++i)
        Feed(slot, float(i) * 10.0f, 0.0f);
    trails->Release(slot);
    // Handing the slot out now would give its new owner the points still scrolling out.
    EXPECT_NE(trails->Allocate(3), slot);
    int32_t frames = 0;
    // The bound keeps a slot that never comes free from hanging the test.
    while (trails->GetSlot(slot).state != kTrailFree && frames < 30) {
        trails->Update();
        ++frames;
    }
    EXPECT_EQ(trails->GetSlot(slot).state, kTrailFree);
    // The point at x 20 moves to place 2 on the first update and leaves on the fourth, so the slot
    // cannot be free sooner.
    EXPECT_GT(frames, 3) << "the last points took shifts to scroll out";

    // Released while empty: free after its next shift.
    const uint32_t empty = trails->Allocate(5);
    trails->Release(empty);
    // A new allocation starts its ticks afresh, so one update is enough to reach a shift, however
    // many came before.
    trails->Update();
    EXPECT_EQ(trails->GetSlot(empty).state, kTrailFree);
}

// The per-frame passes stop after the highest slot in use: a slot at the top
// that scrolls out lets them stop lower, and slots taken again there and
// above are shifted and drawn all the same.
TEST_F(TrailTest, SlotsFreedAtTheTopAndTakenAgainAreStillShiftedAndDrawn) {
    const uint32_t low = trails->Allocate(3);
    const uint32_t high = trails->Allocate(3);
    trails->Release(high);
    trails->Update();
    ASSERT_EQ(trails->GetSlot(high).state, kTrailFree);

    const uint32_t again = trails->Allocate(3);
    const uint32_t higher = trails->Allocate(3);
    ASSERT_EQ(again, high);
    ASSERT_EQ(higher, high + 1);
    const uint32_t slots[] = {low, again, higher};
    // The two new slots shift on frames 0, 3 and 6, going from count 0 to 3. The point of frame 0
    // is lost; with the head added below they hold y 70, 60 and 30. The low slot had one update
    // before, so it shifts on frames 2 and 5 instead.
    for (int32_t frame = 0; frame < 7; ++frame) {
        for (const uint32_t slot : slots)
            trails->AddPoint(slot, {float(slot) * 100.0f, float(frame) * 10.0f, 0.0f}, 4.0f, 1.0f, 1.0f, 1.0f, 1.0f);
        trails->Update();
    }
    for (const uint32_t slot : slots)
        trails->AddPoint(slot, {float(slot) * 100.0f, 70.0f, 0.0f}, 4.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    trails->Draw();
    size_t quads = 0;
    for (const uint32_t slot : slots) {
        const TrailSlot& s = trails->GetSlot(slot);
        EXPECT_EQ(s.count, 3) << slot << ": shifted by the updates";
        EXPECT_NE(s.points[1].position.z, kTrailEmptyZ) << slot;
        // A quad needs both its ends filled. Here each ribbon has three filled points, so two
        // quads: six quads and 36 vertices in all.
        for (int32_t i = 0; i + 1 < s.count; ++i)
            quads += s.points[i].position.z != kTrailEmptyZ && s.points[i + 1].position.z != kTrailEmptyZ ? 1 : 0;
    }
    EXPECT_GE(quads, 3u) << "every ribbon has a quad at least";
    EXPECT_EQ(VertexCount(trails->drawing), quads * 6) << "all three ribbons drawn";

    trails->ClearAll();
    // Slot 0 is in use again but has no points, so the next draw must come out empty.
    EXPECT_EQ(trails->Allocate(3), 0u);
    trails->Draw();
    EXPECT_EQ(VertexCount(trails->drawing), 0u);
}

TEST_F(TrailTest, ARibbonTapersAndFadesFromItsHead) {
    const uint32_t slot = trails->Allocate(4);
    // Leaves y 30, 20 and 10 in places 1 to 3, y 0 being lost in the first shift; the point at 40
    // then fills the head.
    for (int32_t i = 0; i < 4; ++i)
        Feed(slot, 0.0f, float(i) * 10.0f);
    trails->AddPoint(slot, {0.0f, 40.0f, 0.0f}, 4.0f, 1.0f, 0.5f, 0.25f, 1.0f);
    trails->Draw();
    // Four points in use, all filled: three quads.
    ASSERT_EQ(VertexCount(trails->drawing), 18u);
    const TrailSlot& s = trails->GetSlot(slot);
    ASSERT_EQ(s.count, 4);
    float previousWidth = 1e9f;
    // One above the largest channel value, so that a full red of 255 at the head passes the first
    // comparison.
    uint32_t previousRed = 256;
    for (int32_t i = 0; i < 3; ++i) {
        const ColourVertex* edges = s.edges[i];
        const float width = std::hypot(edges[0].x - edges[1].x, edges[0].y - edges[1].y);
        EXPECT_LT(width, previousWidth) << i;
        EXPECT_LT(Red(edges[0]), previousRed) << i;
        EXPECT_EQ(edges[0].colour >> 24, 0xFFu) << "the fading lives in the colour";
        EXPECT_EQ(edges[1].colour, edges[0].colour) << i;
        previousWidth = width;
        previousRed = Red(edges[0]);
    }
    // The ribbon runs along y, so its two edges differ in x alone: 4 to each side makes 8.
    EXPECT_NEAR(std::hypot(s.edges[0][0].x - s.edges[0][1].x, 0.0f), 8.0f, 0.01f)
        << "the width is the half-width at the head";
    // The last point has no older neighbour: zero width.
    EXPECT_EQ(s.edges[3][0].x, s.edges[3][1].x);
    EXPECT_EQ(Red(s.edges[3][0]), 0u) << "faded out at the tail";
    const uint32_t head = Vertices(trails->drawing)[0].colour;
    // From the top byte down the colour is alpha, red, green, blue. Green 0.5 and blue 0.25 of 255
    // are 127.5 and 63.75, hence the tolerance of 1 below.
    EXPECT_EQ(head >> 16, 0xFFFFu) << "opaque, red in full";
    EXPECT_NEAR(double((head >> 8) & 0xFF), 128.0, 1.0);
    EXPECT_NEAR(double(head & 0xFF), 64.0, 1.0);
}

TEST_F(TrailTest, APointWhoseOlderNeighbourIsEmptyHasZeroWidth) {
    const uint32_t slot = trails->Allocate(5);
    Feed(slot, 0.0f, 0.0f);
    Feed(slot, 0.0f, 10.0f);
    Feed(slot, 0.0f, 20.0f);   // points 1 and 2 hold y 20 and 10 (the very first point never survives a shift)
    trails->Update();          // tick 0 without a new point: point 1 is left empty
    trails->AddPoint(slot, {0.0f, 30.0f, 0.0f}, 4.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    trails->Draw();
    const TrailSlot& s = trails->GetSlot(slot);
    // From the head the places hold y 30, empty, 20 and 10, so the first two pairs each lack an
    // end.
    ASSERT_EQ(s.points[1].position.z, kTrailEmptyZ);
    EXPECT_EQ(s.edges[0][0].x, s.edges[0][1].x) << "its older neighbour is empty";
    EXPECT_EQ(VertexCount(trails->drawing), 6u) << "only points 2 and 3 are joined";
}

TEST_F(TrailTest, ARibbonOfOnePointDrawsNothingAndStaysFinite) {
    const uint32_t slot = trails->Allocate(1);
    // With a max of 1 the head has no place to move to, so each shift just drops its point.
    for (int32_t i = 0; i < 5; ++i)
        Feed(slot, float(i), 0.0f);
    trails->AddPoint(slot, {7.0f, 0.0f, 0.0f}, 4.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    trails->Draw();
    const TrailSlot& s = trails->GetSlot(slot);
    EXPECT_EQ(s.count, 1) << "never a second point";
    EXPECT_EQ(VertexCount(trails->drawing), 0u);
    for (const ColourVertex& edge : s.edges[0])
        EXPECT_TRUE(std::isfinite(edge.x) && std::isfinite(edge.y) && std::isfinite(edge.z))
            << "no 0 / 0 for a ribbon of one point";
}

TEST_F(TrailTest, TwoPointsOnOneSpotGiveAFiniteRibbon) {
    const uint32_t slot = trails->Allocate(3);
    Feed(slot, 5.0f, 5.0f);
    // This feed survives in place 1. The head added next lies on the same spot, so the direction
    // between them has no length, and dividing by that length would give NaN.
    Feed(slot, 5.0f, 5.0f);
    trails->AddPoint(slot, {5.0f, 5.0f, 0.0f}, 4.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    trails->Draw();
    ASSERT_GT(VertexCount(trails->drawing), 0u);
    const ColourVertex* v = Vertices(trails->drawing);
    for (uint32_t i = 0; i < VertexCount(trails->drawing); ++i)
        EXPECT_TRUE(std::isfinite(v[i].x) && std::isfinite(v[i].y)) << i;
}

TEST_F(TrailTest, WithoutUpdatesRibbonsKeepTheirShapeAndAreStillDrawn) {
    const uint32_t slot = trails->Allocate(4);
    for (int32_t i = 0; i < 4; ++i)
        Feed(slot, 0.0f, float(i) * 10.0f);
    trails->Draw();
    const uint32_t drawn = VertexCount(trails->drawing);
    // A copy, since a reference would be compared with itself after the draws.
    const TrailSlot before = trails->GetSlot(slot);
    for (int32_t frame = 0; frame < 5; ++frame)
        trails->Draw();  // a paused game draws but does not update
    EXPECT_EQ(VertexCount(trails->drawing), drawn);
    EXPECT_EQ(trails->GetSlot(slot).count, before.count);
    EXPECT_EQ(trails->GetSlot(slot).points[1].position.y, before.points[1].position.y);
}

TEST_F(TrailTest, FramesBetweenShiftsDrawWhatAFreshDrawOfTheSamePointsGives) {
    // Slot a is drawn every frame as the game does; slot b gets a's points
    // just before each draw, with nothing kept from an earlier draw.
    const uint32_t a = trails->Allocate(6);
    const uint32_t b = trails->Allocate(6);
    for (int32_t frame = 0; frame < 40; ++frame) {
        // Frame 19 is one of these and follows the shift of frame 18, so the ribbon is drawn there
        // without a head.
        if (frame % 7 != 5)  // now and then a frame without a new head
            trails->AddPoint(a, {std::sin(float(frame) * 0.3f) * 20.0f, float(frame) * 3.0f, 0.0f},
                             2.0f + float(frame % 3), 1.0f, 0.5f, float(frame % 4) * 0.25f, 0.8f);
        trails->Update();
        // Copied after the update, which may shift either slot. Clearing the flag then makes b's
        // edges be worked out anew, while a may reuse what it kept.
        trails->slots[b] = trails->slots[a];
        trails->slots[b].drawnValid = 0;
        trails->Draw();
        ExpectHalvesAlike(frame);  // the kept slot's, then the fresh one's
    }
}

TEST_F(TrailTest, ASlotTakenAgainDrawsAsAFreshOne) {
    // The first slot is fed, released and scrolled out, then taken again
    // beside one never used; both are fed the same points, gaps included.
    const uint32_t used = trails->Allocate(6);
    // More feeds than the six places, so anything left over from this use would show against the
    // fresh slot.
    for (int32_t i = 0; i < 8; ++i)
        Feed(used, float(i) * 7.0f, 3.0f);
    trails->Release(used);
    while (trails->GetSlot(used).state != kTrailFree)
        trails->Update();
    ASSERT_EQ(trails->Allocate(6), used);
    // Both slots are allocated before the next update, so they shift on the same frames.
    const uint32_t fresh = trails->Allocate(6);
    ASSERT_EQ(fresh, used + 1);
    uint32_t most = 0;
    for (int32_t frame = 0; frame < 30; ++frame) {
        if (frame % 5 != 3)
            for (const uint32_t slot : {used, fresh})
                trails->AddPoint(slot, {float(frame) * 4.0f, std::cos(float(frame)) * 9.0f, 1.0f}, 3.0f, 0.5f, 1.0f,
                                 0.25f, 0.9f);
        trails->Update();
        trails->Draw();
        most = std::max(most, ExpectHalvesAlike(frame));  // the slot taken again, then the fresh one
    }
    // Also rules out that two empty halves passed as alike: six points make five quads, 30
    // vertices a ribbon and 60 for both.
    EXPECT_EQ(most, 2u * 5u * 6u) << "both ribbons grew to five quads";
}

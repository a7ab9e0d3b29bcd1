// The hull mesh: edge slices, mitres, texture repeats, faces per material
// slot, the cap with a hole bridged in, hiding, and the meshes' removal.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "elements/hull_edge.h"
#include "tests/elements/hull_fixture.h"

namespace {

constexpr float kSqrt50 = 7.0710678f;  // length of a (-5, 5) step

TEST(HullEdge, SliceCounts) {
    struct Case {
        float length;
        int32_t slices;
    } cases[] = {{0, 2},     {50, 2},      {199.9f, 2},  {200, 2},      {399, 2},   {400, 3},
                 {1000, 6},  {25000, 126}, {25200, 127}, {30000, 127},  {1e30f, 127}};
    for (const Case& c : cases)
        EXPECT_EQ(HullEdgeSliceCount(c.length, 200.0f), c.slices) << c.length;
    EXPECT_EQ(HullEdgeSliceCount(std::nanf(""), 200.0f), 2);
}

bool SamePosition(const GeometryVertex& v, const Vec3& p) {
    return NearVec({v.position[0], v.position[1], v.position[2]}, p);
}

class HullMeshTest : public HullTest {
protected:
    // The fixture: a platform floor of 400 x 400 (clockwise) with a pillar
    // of 100 x 100 (counter-clockwise) standing in it, cut out of its cap.
    void BuildFloorWithPillar() {
        floor = MakeHull(0, {{0, 0}, {0, 400}, {400, 400}, {400, 0}});
        Set(*floor, kHullPropertyVerticalShift, 20.0f);
        pillar = MakeHull(1, {{150, 150}, {250, 150}, {250, 250}, {150, 250}});
        pillar->Link(floor->id);
        for (CHull* hull : {floor, pillar})
            hull->BuildGeometry();
        for (CHull* hull : {floor, pillar})
            hull->Rebuild();
    }

    CHull* floor = nullptr;
    CHull* pillar = nullptr;
};

TEST_F(HullMeshTest, EdgeMeshOfAPlatform) {
    BuildFloorWithPillar();
    ASSERT_EQ(floor->invalid, 0u);
    ASSERT_EQ(floor->winding, 0u);
    ASSERT_EQ(floor->edges.GetCount(), 4);

    // The profile at the first corner: up the inner face to the floor, out
    // and up over the lip, down its outer face; the corner mitred.
    const CHullNode* corner = floor->nodes.Get<CHullNode>(0);
    const std::vector<Vec3> profile = {{0, 0, 21}, {0, 0, 1}, {-5, -5, -4}, {-5, -5, 21}};
    ASSERT_EQ(corner->profilePoints.size(), profile.size());
    for (size_t k = 0; k < profile.size(); ++k)
        EXPECT_TRUE(NearVec(corner->profilePoints[k], profile[k])) << k << ": " << VecText(corner->profilePoints[k]);

    // Every edge of 400 has three slices, all three steps in slot 0 (Shiny
    // Light Blue, repeats 4 along, 1 over the profile of length 52.07); the
    // edges share one tag.
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(floor->edges.Get<CHullEdge>(i)->batchTag, floor->edgeTag);
    EXPECT_NE(floor->edgeTag, floor->batchTag);
    const std::vector<BatchedTriangle> triangles = BatchedWithTag(floor->edgeTag);
    ASSERT_EQ(triangles.size(), 4u * 12);
    const CHullTextureSet* shiny = resources->GetTextureSet(kHullMaterialShiny, kHullColourLightBlue);
    for (const BatchedTriangle& t : triangles) {
        EXPECT_EQ(std::memcmp(&t.material, &shiny->descriptor, sizeof t.material), 0);
        EXPECT_FALSE(t.hidden);
    }
    const float whole = 20.0f + kSqrt50 + 25.0f;
    struct Corner {
        Vec3 position;
        Vec3 normal;
        float u, v;
    };
    // On edge 0, (0, 0) -> (0, 400): the first face of step 0 between slices 0
    // and 1, and the lip's outer face at the far end (slices 1 and 2, step 2,
    // its normal turned out of the floor).
    const Corner wanted[2][3] = {
        {{{0, 0, 1}, {1, 0, 0}, 0, 1 - 20 / whole},
         {{0, 200, 1}, {1, 0, 0}, 2, 1 - 20 / whole},
         {{0, 0, 21}, {1, 0, 0}, 0, 1}},
        {{{-5, 200, 21}, {-1, 0, 0}, 2, 0},
         {{-5, 405, 21}, {-1, 0, 0}, 4, 0},
         {{-5, 200, -4}, {-1, 0, 0}, 2, 1 - (20 + kSqrt50) / whole}},
    };
    for (const auto& face : wanted) {
        bool found = false;
        for (const BatchedTriangle& t : triangles) {
            if (!SamePosition(t.record.vertices[0], face[0].position) ||
                !SamePosition(t.record.vertices[1], face[1].position) ||
                !SamePosition(t.record.vertices[2], face[2].position))
                continue;
            found = true;
            for (int c = 0; c < 3; ++c) {
                const GeometryVertex& v = t.record.vertices[c];
                EXPECT_TRUE(NearVec({v.normal[0], v.normal[1], v.normal[2]}, face[c].normal, 1e-5f));
                EXPECT_NEAR(v.u, face[c].u, 1e-5f);
                EXPECT_NEAR(v.v, face[c].v, 1e-5f);
            }
        }
        EXPECT_TRUE(found) << "face at " << VecText(face[0].position);
    }
    // Edge 0's lip slope faces up and out: step (-5, 5) turned 45 degrees.
    auto onEdge0 = [](const GeometryRecord& r) {
        for (const GeometryVertex& v : r.vertices)
            if (v.position[0] < -5.001f || v.position[0] > 0.001f)
                return false;
        return true;
    };
    bool slope = false;
    for (const BatchedTriangle& t : triangles) {
        if (!onEdge0(t.record))
            continue;
        const GeometryVertex& v = t.record.vertices[0];
        if (std::fabs(v.normal[2]) > 0.1f) {
            EXPECT_TRUE(NearVec({v.normal[0], v.normal[1], v.normal[2]}, {0.70710678f, 0, -0.70710678f}, 1e-5f));
            slope = true;
        }
    }
    EXPECT_TRUE(slope);
}

TEST_F(HullMeshTest, PillarFacesGoToTheirSlotsMaterials) {
    BuildFloorWithPillar();
    ASSERT_EQ(pillar->winding, 1u);
    // Steps after subdivision: (-5, 5) fixed in slot 0, the 290 rise in two
    // halves in slot 1, (-5, 5) fixed in slot 0; two slices per 100-unit edge.
    ASSERT_EQ(pillar->profile.size(), 4u);
    const CHullTextureSet* shiny = resources->GetTextureSet(kHullMaterialShiny, kHullColourLightBlue);
    const CHullTextureSet* glowtech = resources->GetTextureSet(kHullMaterialGlowtech, kHullColourLightBlue);
    int32_t inShiny = 0, inGlowtech = 0;
    for (const BatchedTriangle& t : BatchedWithTag(pillar->edgeTag)) {
        if (std::memcmp(&t.material, &shiny->descriptor, sizeof t.material) == 0)
            ++inShiny;
        else if (std::memcmp(&t.material, &glowtech->descriptor, sizeof t.material) == 0)
            ++inGlowtech;
        else
            ADD_FAILURE() << "a face of another material";
        EXPECT_GT(ClockwiseArea2(t.record) + 1e-3f, 0.0f) << "front faces turn clockwise seen from above";
    }
    EXPECT_EQ(inShiny, 4 * 4);
    EXPECT_EQ(inGlowtech, 4 * 4);
    // The pillar stands 5 inside its corners, its top (the cap) 10 inside at 299 up.
    const CHullNode* corner = pillar->nodes.Get<CHullNode>(0);
    ASSERT_EQ(corner->profilePoints.size(), 5u);
    EXPECT_TRUE(NearVec(corner->profilePoints[0], {150, 150, 1}));
    EXPECT_TRUE(NearVec(corner->profilePoints[2], {155, 155, -149}));
    EXPECT_TRUE(NearVec(corner->profilePoints[4], {160, 160, -299}));
    // Doors read the profile between the first two group ends, and at heights.
    float low = 0, high = 0;
    corner->ProfileZRange(low, high);
    EXPECT_FLOAT_EQ(low, -299.0f);
    EXPECT_FLOAT_EQ(high, 1.0f);
    EXPECT_TRUE(NearVec(corner->ProfileAt(0.0f), {151, 151, 0}));
    EXPECT_TRUE(NearVec(corner->ProfileAt(-149.3f), {155, 155, -149}));
    EXPECT_TRUE(NearVec(corner->ProfileAt(-1000.0f), {160, 160, -299}));

    // Its cap: the top square of 80 x 80 in Grid.
    const std::vector<BatchedTriangle> cap = BatchedWithTag(pillar->batchTag);
    float area = 0;
    for (const BatchedTriangle& t : cap) {
        area += ClockwiseArea2(t.record) / 2;
        EXPECT_NEAR(t.record.vertices[0].position[2], -299.0f, 1e-3f);
    }
    EXPECT_NEAR(area, 6400.0f, 0.5f);
}

// The floor's cap covers the square but for the pillar's foot, bridged in.
TEST_F(HullMeshTest, TheCapOfAFloorWithAHole) {
    BuildFloorWithPillar();
    const std::vector<BatchedTriangle> cap = BatchedWithTag(floor->batchTag);
    ASSERT_FALSE(cap.empty());
    const CHullTextureSet* grid = resources->GetTextureSet(kHullMaterialGrid, kHullColourOpaque);
    float area = 0.0f;
    for (const BatchedTriangle& t : cap) {
        EXPECT_EQ(std::memcmp(&t.material, &grid->descriptor, sizeof t.material), 0);
        const float a = ClockwiseArea2(t.record);
        EXPECT_GE(a, -1e-3f) << "every cap triangle faces up";
        area += a / 2;
        for (int c = 0; c < 3; ++c) {
            const GeometryVertex& v = t.record.vertices[c];
            EXPECT_TRUE(NearVec({v.normal[0], v.normal[1], v.normal[2]}, {0, 0, -1}));
            EXPECT_NEAR(v.u, v.position[0] / 30.0f, 1e-4f);
            EXPECT_NEAR(v.v, -v.position[1] / 30.0f, 1e-4f);
            // The floor at 1, the hole's rim at the level plane, splits between.
            EXPECT_GE(v.position[2], -1e-3f);
            EXPECT_LE(v.position[2], 1.0f + 1e-3f);
            const GeometryVertex& w = t.record.vertices[(c + 1) % 3];
            const float dx = w.position[0] - v.position[0], dy = w.position[1] - v.position[1];
            EXPECT_LT(dx * dx + dy * dy, 200.0f * 200.0f) << "subdivided below 200";
        }
        // No triangle covers the hole's middle.
        const float cx = (t.record.vertices[0].position[0] + t.record.vertices[1].position[0] +
                          t.record.vertices[2].position[0]) / 3;
        const float cy = (t.record.vertices[0].position[1] + t.record.vertices[1].position[1] +
                          t.record.vertices[2].position[1]) / 3;
        EXPECT_FALSE(cx > 152 && cx < 248 && cy > 152 && cy < 248) << cx << ", " << cy;
    }
    // The hole is the pillar's outline on the level plane: 1 inside its corners.
    EXPECT_NEAR(area, 400.0f * 400.0f - 98.0f * 98.0f, 1.0f);
    EXPECT_TRUE(floor->capOutline.empty()) << "consumed by the cap";
}

TEST_F(HullMeshTest, HolesAreBridgedIntoTheCapOutline) {
    BuildFloorWithPillar();
    // The cap outline as the edges leave it, reversed for the clockwise floor.
    floor->BuildGeometry();
    ASSERT_EQ(floor->capOutline.size(), 4u);
    std::reverse(floor->capOutline.begin(), floor->capOutline.end());
    ASSERT_TRUE(floor->MergeHoleIntoCap(*pillar));
    // From the first outline corner whose bridge is clear, (400, 0): to the
    // hole's second point (reversed to clockwise), around the hole, back.
    const std::vector<Vec3> merged = {{400, 0, 1},   {249, 249, 0}, {249, 151, 0}, {151, 151, 0}, {151, 249, 0},
                                      {249, 249, 0}, {400, 0, 1},   {400, 400, 1}, {0, 400, 1},   {0, 0, 1}};
    ASSERT_EQ(floor->capOutline.size(), merged.size());
    for (size_t i = 0; i < merged.size(); ++i)
        EXPECT_TRUE(NearVec(floor->capOutline[i], merged[i])) << i << ": " << VecText(floor->capOutline[i]);

    // A hole that is not wholly inside, crosses the outline or is not on the
    // plane is left out.
    struct Case {
        const char* name;
        std::initializer_list<std::pair<float, float>> corners;
        float verticalShift;
    } cases[] = {
        {"outside", {{500, 500}, {600, 500}, {600, 600}}, 0},
        {"crossing the border", {{350, 100}, {450, 100}, {450, 200}, {350, 200}}, 0},
        {"above the plane", {{50, 50}, {100, 50}, {100, 100}}, -50},
    };
    for (const Case& c : cases) {
        CHull* hole = MakeHull(1, c.corners);
        Set(*hole, kHullPropertyVerticalShift, c.verticalShift);
        hole->BuildGeometry();
        floor->BuildGeometry();
        std::reverse(floor->capOutline.begin(), floor->capOutline.end());
        const std::vector<Vec3> before = floor->capOutline;
        EXPECT_FALSE(floor->MergeHoleIntoCap(*hole)) << c.name;
        ASSERT_EQ(floor->capOutline.size(), before.size()) << c.name;
    }
    CHull* unbuilt = MakeHull(1, {{50, 50}, {100, 50}, {100, 100}});
    EXPECT_FALSE(floor->MergeHoleIntoCap(*unbuilt)) << "a hole without profile";
}

TEST_F(HullMeshTest, AHullLinkedToItselfIsNoHoleInItsOwnCap) {
    BuildFloorWithPillar();
    floor->Link(floor->id);
    floor->BuildGeometry();
    floor->Rebuild();
    float area = 0.0f;
    for (const BatchedTriangle& t : BatchedWithTag(floor->batchTag))
        area += ClockwiseArea2(t.record) / 2;
    EXPECT_NEAR(area, 400.0f * 400.0f - 98.0f * 98.0f, 1.0f);
}

TEST_F(HullMeshTest, HidingMovesEveryMeshOutOfDrawingAndBack) {
    BuildFloorWithPillar();
    const size_t all = Batched().size();
    floor->SetHidden(1);
    size_t hidden = 0;
    for (const BatchedTriangle& t : Batched())
        hidden += t.hidden ? 1 : 0;
    EXPECT_EQ(hidden, BatchedWithTag(floor->batchTag).size() + 4 * 12);
    // A hidden hull builds hidden, and its removal takes the hidden ones too.
    floor->BuildGeometry();
    floor->Rebuild();
    const std::set<uint32_t> pillarTags = {pillar->batchTag, pillar->edgeTag};
    for (const BatchedTriangle& t : Batched())
        EXPECT_EQ(t.hidden, pillarTags.count(t.tag) == 0);
    EXPECT_EQ(Batched().size(), all);
    floor->SetHidden(0);
    for (const BatchedTriangle& t : Batched())
        EXPECT_FALSE(t.hidden);
    floor->SetHidden(1);
    level->levelGeometry->hulls.RemoveAt(0);
    delete floor;
    for (const BatchedTriangle& t : Batched())
        EXPECT_FALSE(t.hidden) << "only the pillar's are left";
}

TEST_F(HullMeshTest, InvisibleSetsAndTheDisplayMarkBuildNoFaces) {
    // Glass in Black is invisible: the pillar's rise has no faces, and the
    // floor's cap in Invisible none.
    floor = MakeHull(0, {{0, 0}, {0, 400}, {400, 400}, {400, 0}});
    Set(*floor, 3, float(kHullMaterialInvisible));
    pillar = MakeHull(1, {{150, 150}, {250, 150}, {250, 250}, {150, 250}});
    Set(*pillar, 3, float(kHullMaterialGlass));
    Set(*pillar, 4, float(kHullColourBlack));
    ASSERT_EQ(pillar->GetSlot(1).colour, kHullColourWhite) << "Glass does not take Black";
    // A set made directly in Black shows why.
    EXPECT_EQ(resources->GetTextureSet(kHullMaterialGlass, kHullColourBlack)->visible, 0u);
    Set(*pillar, 3, float(kHullMaterialInvisible));
    for (CHull* hull : {floor, pillar}) {
        hull->BuildGeometry();
        hull->Rebuild();
    }
    EXPECT_TRUE(BatchedWithTag(floor->batchTag).empty());
    EXPECT_EQ(BatchedWithTag(pillar->edgeTag).size(), 4u * 4) << "only slot 0's faces";
    EXPECT_EQ(floor->nodes.Get<CHullNode>(0)->profilePoints.size(), 4u) << "the profile is kept all the same";

    floor->SetDisplayMark(0);
    EXPECT_EQ(floor->dirty, 1u);
    floor->BuildGeometry();
    floor->Rebuild();
    EXPECT_EQ(floor->edges.GetCount(), 4);
    EXPECT_TRUE(BatchedWithTag(floor->edgeTag).empty());
}

TEST_F(HullMeshTest, AWallHasNoCapAndUsesBothSlotsOnItsSides) {
    CHull* wall = MakeHull(2, {{0, 0}, {600, 0}, {600, 50}, {0, 50}});
    wall->BuildGeometry();
    wall->Rebuild();
    EXPECT_TRUE(BatchedWithTag(wall->batchTag).empty());
    std::set<uint32_t> keys;
    const std::vector<BatchedTriangle> sides = BatchedWithTag(wall->edgeTag);
    for (const BatchedTriangle& t : sides)
        keys.insert(GeometryMaterialKey(t.material));
    EXPECT_EQ(keys.size(), 2u);
    EXPECT_TRUE(keys.count(GeometryMaterialKey(wall->GetSlot(0).set->descriptor)));
    EXPECT_TRUE(keys.count(GeometryMaterialKey(wall->GetSlot(1).set->descriptor)));
    // 600-unit edges have 4 slices, 50-unit ones 2; the profile's 5 steps
    // become 8 (the 710 rise in 4).
    EXPECT_EQ(wall->profile.size(), 8u);
    EXPECT_EQ(sides.size(), size_t(2 * 8 * (3 + 1 + 3 + 1)));
}

TEST_F(HullMeshTest, TwoHullsOfOneMaterialShareItsSet) {
    CHull* a = MakeHull(3, {});
    CHull* b = MakeHull(3, {});
    EXPECT_EQ(a->GetSlot(0).set, b->GetSlot(0).set);
    EXPECT_EQ(a->GetStyle(), b->GetStyle());
}

}  // namespace

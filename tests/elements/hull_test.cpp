// The hull element: corners, winding, the point test, links, style and
// slot changes, validity, collision segments and the outline.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "elements/preset.h"
#include "tests/elements/hull_fixture.h"

namespace {

// A new hull takes the platform's style and slots but not its default measures. Height and
// thickness are 1 and the shift is 0, whereas selecting the platform through the style property
// gives 25, 5 and 20.
TEST_F(HullTest, ANewHullIsAPlatformOfTwoSlots) {
    CHull hull(7);
    EXPECT_EQ(hull.id, 7u);
    EXPECT_EQ(hull.elementType, kElementTypeWall);
    EXPECT_EQ(hull.GetStyleIndex(), 0);
    ASSERT_NE(hull.GetStyle(), nullptr);
    ASSERT_EQ(hull.GetSlotCount(), 2);
    EXPECT_EQ(hull.GetSlot(0).material, kHullMaterialShiny);
    EXPECT_EQ(hull.GetSlot(0).colour, kHullColourLightBlue);
    EXPECT_EQ(hull.GetSlot(1).material, kHullMaterialGrid);
    EXPECT_EQ(hull.GetSlot(1).colour, kHullColourOpaque);
    // The slot points at the set the cache holds for grid (5) and opaque (13), not at a copy, so a
    // comparison of addresses is enough.
    EXPECT_EQ(hull.GetSlot(1).set, resources->GetTextureSet(5, 13));
    EXPECT_FLOAT_EQ(hull.segmentLength, 200.0f);
    EXPECT_FLOAT_EQ(hull.height, 1.0f);
    EXPECT_FLOAT_EQ(hull.thickness, 1.0f);
    EXPECT_FLOAT_EQ(hull.verticalShift, 0.0f);
    EXPECT_EQ(hull.collision, 1u);
    EXPECT_EQ(hull.displayMark, 1u);
    // Nothing is due for rebuilding while there are no corners; the first AddNode sets the flag.
    EXPECT_EQ(hull.dirty, 0u);
    EXPECT_NE(hull.batchTag, 0u);
    EXPECT_NE(hull.edgeTag, 0u);
    EXPECT_NE(hull.edgeTag, hull.batchTag);
    // The first hull is still alive here, so two hulls existing at once must carry different batch
    // tags. Meshes are looked up by tag, and a shared one would mix the hulls' pieces.
    EXPECT_NE(CHull(8).batchTag, hull.batchTag);
}

using GameHullResourcesTest = LevelTest;

// The cache here is the one made with the game object, not one set up by the test. Constructing a
// hull is enough to fill the entries it uses, which are then found in the tables by index.
TEST_F(GameHullResourcesTest, TheGameObjectOwnsTheCacheEveryHullShares) {
    ASSERT_NE(game->hullResources, nullptr);
    EXPECT_EQ(g_HullResources, game->hullResources);
    CHull hull(1);
    EXPECT_EQ(hull.GetStyle(), game->hullResources->styles[0]);
    EXPECT_EQ(hull.GetSlot(1).set, game->hullResources->textureSets[kHullMaterialGrid][kHullColourOpaque]);
}

// A hull made where there are no hull resources (a tool, a test of the
// level lists) keeps its corners and builds nothing.
TEST_F(HullTest, WithoutHullResourcesAHullBuildsNothing) {
    // Destroying the cache clears g_HullResources, which is how a hull notices that there is none.
    // The fixture's pointer is set to null too, so it does not go on naming a deleted object.
    delete resources;
    resources = nullptr;
    CHull hull(1);
    EXPECT_EQ(hull.GetStyle(), nullptr);
    EXPECT_EQ(hull.GetSlotCount(), 0);
    hull.AddNode(0, 0);
    hull.AddNode(100, 0);
    hull.AddNode(0, 100);
    Set(hull, kHullPropertyStyle, 2.0f);
    Set(hull, 1, 3.0f);  // a slot it does not have
    hull.BuildGeometry();
    // The three corners make a proper triangle, so the missing style alone is what makes this hull
    // invalid.
    EXPECT_EQ(hull.invalid, 1u);
    hull.Rebuild();
    EXPECT_EQ(hull.collisionSegments.GetCount(), 0);
}

TEST_F(HullTest, CornersAreAddedInsertedReversedAndWalked) {
    CHull hull(1);
    CHullNode* a = hull.AddNode(0, 0);
    CHullNode* b = hull.AddNode(100, 0);
    CHullNode* c = hull.AddNode(100, 60);
    EXPECT_EQ(hull.dirty, 1u);
    EXPECT_EQ(a->NextNode(), b);
    EXPECT_EQ(c->NextNode(), a);
    EXPECT_EQ(hull.PrevNode(a), c);
    EXPECT_EQ(hull.PrevNode(b), a);
    CHull other(2);
    // A node of another hull is not found in this one's list. Both PrevNode and InsertNodeAfter
    // answer null for it, and nothing is inserted.
    CHullNode* stranger = other.AddNode(0, 0);
    EXPECT_EQ(hull.PrevNode(stranger), nullptr);
    EXPECT_EQ(hull.InsertNodeAfter(stranger), nullptr);

    // Splitting the closing edge puts the new node in its middle, after c.
    hull.dirty = 0;
    // The edge after c closes the polygon, from (100, 60) back to (0, 0), so its middle is (50,
    // 30). The new node goes to the end of the list, at index 3, and its successor wraps round to
    // a.
    CHullNode* middle = hull.InsertNodeAfter(c);
    ASSERT_NE(middle, nullptr);
    EXPECT_EQ(hull.dirty, 1u);
    EXPECT_TRUE(NearVec(middle->GetPosition(), {50, 30, 0}));
    EXPECT_EQ(hull.nodes.GetAt(3), middle);
    EXPECT_EQ(middle->NextNode(), a);
    CHullNode* split = hull.InsertNodeAfter(a);
    EXPECT_TRUE(NearVec(split->GetPosition(), {50, 0, 0}));
    EXPECT_EQ(hull.nodes.GetAt(1), split);

    hull.dirty = 0;
    // By now the order is a, split, b, c, middle. Reversed it reads middle, c, b, split, a, which
    // puts a at index 4.
    hull.ReverseNodes();
    EXPECT_EQ(hull.dirty, 1u);
    EXPECT_EQ(hull.nodes.GetAt(0), middle);
    EXPECT_EQ(hull.nodes.GetAt(4), a);

    hull.dirty = 0;
    // Moving a node has two effects that belong together: its marker follows, and the hull that
    // owns it is marked for rebuilding.
    b->SetPosition(120, 5);
    EXPECT_EQ(hull.dirty, 1u);
    EXPECT_TRUE(NearVec(b->marker->position, {120, 5, 0}));
    EXPECT_EQ(b->marker->typeId, 501);
    // The marker's user data leads back to its node, so code that comes across a marker can reach
    // the corner it stands for.
    EXPECT_EQ(reinterpret_cast<CHullNode*>(b->marker->userData), b);
}

// Neighbours count as coincident when they are less than 0.025 apart, with exactly 0.025 still
// apart. A single node is its own neighbour in a wrapped list and must not be reported as a pair.
TEST_F(HullTest, CoincidentNeighboursAreFoundAlsoAcrossTheClosingEdge) {
    struct Case {
        const char* name;
        std::vector<std::pair<float, float>> corners;
        int32_t first;  // -1 none
    } cases[] = {
        {"apart", {{0, 0}, {100, 0}, {0, 100}}, -1},
        {"0.024 apart", {{0, 0}, {100, 0}, {100, 0.024f}, {0, 100}}, 1},
        {"0.025 apart is apart", {{0, 0}, {100, 0}, {100, 0.025f}, {0, 100}}, -1},
        {"last on first", {{0, 0}, {100, 0}, {0, 100}, {0.01f, 0.01f}}, 3},
        {"one node", {{5, 5}}, -1},
    };
    for (const Case& c : cases) {
        CHull hull(1);
        for (const auto& [x, y] : c.corners)
            hull.AddNode(x, y);
        // Both pointers start out as a junk value that is not null, so the check for null shows
        // that the function writes them even when it finds nothing.
        CHullNode* first = reinterpret_cast<CHullNode*>(1);
        CHullNode* second = reinterpret_cast<CHullNode*>(1);
        const uint32_t found = hull.FindCoincidentNodes(&first, &second);
        EXPECT_EQ(found, c.first >= 0 ? 1u : 0u) << c.name;
        if (c.first < 0) {
            EXPECT_EQ(first, nullptr) << c.name;
            EXPECT_EQ(second, nullptr) << c.name;
        } else {
            EXPECT_EQ(first, hull.nodes.GetAt(c.first)) << c.name;
            // For the last corner the partner is the first: with four corners and a find at 3,
            // index 4 wraps to 0.
            EXPECT_EQ(second, hull.nodes.GetAtWrapped(c.first + 1)) << c.name;
        }
    }
}

// The node vectors of a corner of a counter-clockwise square.
TEST_F(HullTest, NodeVectorsCarryTheEdgesAndTheirOutwardNormals) {
    CHull hull(1);
    hull.AddNode(0, 0);
    CHullNode* corner = hull.AddNode(100, 0);
    hull.AddNode(100, 100);
    hull.AddNode(0, 100);
    hull.ComputeNodeVectors();
    EXPECT_TRUE(NearVec(corner->edgeVector, {0, 100, 0}));
    EXPECT_TRUE(NearVec(corner->edgeNormal, {-1, 0, 0}));
    EXPECT_TRUE(NearVec(corner->previousDirection, {1, 0, 0}));
    EXPECT_TRUE(NearVec(corner->nextDirection, {-1, 0, 0}));
    EXPECT_TRUE(NearVec(corner->previousNormal, {0, -1, 0}));
    EXPECT_TRUE(NearVec(corner->nextNormal, {0, 1, 0}));
}

// Counter-clockwise polygons set the winding flag; a hull is turned to the
// winding its style wants.
TEST_F(HullTest, WindingIsTurnedToTheStylesWish) {
    struct Case {
        int32_t style;
        bool counterClockwise;
        uint32_t winding;
        bool reversed;
    } cases[] = {
        {0, false, 0, false}, {0, true, 0, true},  // a platform wants clockwise corners
        {1, true, 1, false},  {1, false, 1, true}, // a pillar counter-clockwise
        {8, true, 0, true},
    };
    for (const Case& c : cases) {
        CHull* hull = MakeHull(c.style, {});
        const std::vector<std::pair<float, float>> ccw = {{0, 0}, {200, 0}, {200, 100}, {0, 100}};
        for (size_t i = 0; i < ccw.size(); ++i) {
            // One list serves both windings: it is read forwards for counter-clockwise corners and
            // backwards for clockwise ones.
            const auto& [x, y] = ccw[c.counterClockwise ? i : ccw.size() - 1 - i];
            hull->AddNode(x, y);
        }
        // The first node is remembered before the build, because a reversal puts the former last
        // node at index 0. Comparing the two is how the test sees whether a turn happened.
        const CHullNode* first = hull->nodes.Get<CHullNode>(0);
        hull->BuildGeometry();
        SCOPED_TRACE("style " + std::to_string(c.style) + (c.counterClockwise ? " ccw" : " cw"));
        EXPECT_EQ(hull->winding, c.winding);
        EXPECT_EQ(hull->nodes.Get<CHullNode>(0) != first, c.reversed);
        // After the turn the node vectors follow the new order.
        const CHullNode* n0 = hull->nodes.Get<CHullNode>(0);
        const CHullNode* n1 = hull->nodes.Get<CHullNode>(1);
        // Reversing changes which node follows which, so vectors computed before the turn would
        // point the wrong way. They have to be computed again afterwards.
        EXPECT_TRUE(NearVec(n0->edgeVector, Vec3Sub(n1->GetPosition(), n0->GetPosition())));
    }
    // A polygon of no area keeps its order.
    CHull* flat = MakeHull(1, {{0, 0}, {100, 0}, {50, 0}});
    // UpdateWinding is called directly here. The pillar wants winding 1, but three corners on one
    // line enclose no area and have no direction to correct, so the flag stays 0 and the list is
    // untouched.
    flat->UpdateWinding();
    EXPECT_EQ(flat->winding, 0u);
    EXPECT_TRUE(NearVec(flat->nodes.Get<CHullNode>(0)->GetPosition(), {0, 0, 0}));
}

TEST_F(HullTest, PointTestPassesInsideAreasAndOutsideObstacles) {
    // An L shape: the notch (150, 150) is outside.
    const std::initializer_list<std::pair<float, float>> shape = {{0, 0}, {200, 0}, {200, 100}, {100, 100},
                                                                   {100, 200}, {0, 200}};
    CHull* area = MakeHull(0, shape);
    CHull* obstacle = MakeHull(1, shape);
    // TestPoint reads the winding, so both hulls are built first. The same counter-clockwise
    // corners are turned for the platform and kept for the pillar, and that alone makes the two
    // answers opposite: winding 0 accepts points inside, winding 1 points outside.
    area->BuildGeometry();
    obstacle->BuildGeometry();
    ASSERT_EQ(area->winding, 0u);
    ASSERT_EQ(obstacle->winding, 1u);
    struct Case {
        Vec3 point;
        bool inside;
    } cases[] = {
        {{50, 50, 0}, true},    {{150, 50, 0}, true},  {{50, 150, 0}, true},   {{150, 150, 0}, false},
        {{-10, 50, 0}, false},  {{250, 50, 0}, false}, {{50, 250, 0}, false},  {{99, 199, 0}, true},
        {{101, 101, 0}, false}, {{5000, -5000, 0}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(area->TestPoint(c.point), c.inside ? 1u : 0u) << "area at " << VecText(c.point);
        EXPECT_EQ(obstacle->TestPoint(c.point), c.inside ? 0u : 1u) << "obstacle at " << VecText(c.point);
    }
}

// A link is an id kept by the hull that links. Adding or removing one marks the hull named by it,
// not the hull that holds the list, and the return value tells whether the list changed.
TEST_F(HullTest, LinksAreKeptOnceAndDirtyTheHullsTheyName) {
    CHull* a = MakeHull(0, {});
    CHull* b = MakeHull(0, {});
    CHull* c = MakeHull(0, {});
    a->dirty = b->dirty = c->dirty = 0;
    EXPECT_EQ(c->HasLinks(), 0u);
    EXPECT_EQ(c->Link(a->id), 1u);
    EXPECT_EQ(a->dirty, 1u);
    EXPECT_EQ(c->Link(a->id), 0u) << "already there";
    EXPECT_EQ(c->Link(b->id), 1u);
    EXPECT_EQ(c->Link(999), 1u) << "a hull not in the level is listed all the same";
    EXPECT_EQ(c->IsLinked(b->id), 1u);
    EXPECT_EQ(c->HasLinks(), 1u);
    EXPECT_EQ(c->dirty, 0u);

    a->dirty = b->dirty = 0;
    EXPECT_EQ(c->Unlink(b->id), 1u);
    EXPECT_EQ(b->dirty, 1u);
    EXPECT_EQ(a->dirty, 0u);
    EXPECT_EQ(c->Unlink(b->id), 0u);

    // Copying replaces the other's links.
    CHull* d = MakeHull(0, {});
    d->Link(c->id);
    a->dirty = 0;
    // The hull called on is the source and the argument receives. The target's own link to c is
    // dropped, it takes over a and 999, and a is marked because a link to it was added.
    c->CopyLinks(*d);
    EXPECT_EQ(d->IsLinked(c->id), 0u);
    EXPECT_EQ(d->IsLinked(a->id), 1u);
    EXPECT_EQ(d->IsLinked(999), 1u);
    EXPECT_EQ(a->dirty, 1u);

    a->dirty = 0;
    // The special id empties the whole list in one call. Every hull that is named and present gets
    // marked, here a, and the result is 1 only if there was something to remove.
    EXPECT_EQ(c->Unlink(kAllHullLinks), 1u);
    EXPECT_EQ(c->HasLinks(), 0u);
    EXPECT_EQ(a->dirty, 1u);
    a->dirty = 0;
    EXPECT_EQ(c->Unlink(kAllHullLinks), 0u) << "no links: nothing removed";
    EXPECT_EQ(a->dirty, 0u);
}

// Changing the style: the slot list follows the style's count; outside a
// change bracket the style's defaults come too.
TEST_F(HullTest, StyleChangesResizeTheSlotsAndApplyTheDefaults) {
    CHull* hull = MakeHull(1, {});
    ASSERT_EQ(hull->GetSlotCount(), 3);
    struct Slot {
        int32_t material, colour;
    };
    auto slotsOf = [](const CHull& h) {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (int32_t s = 0; s < h.GetSlotCount(); ++s)
            out.push_back({h.GetSlot(s).material, h.GetSlot(s).colour});
        return out;
    };
    using Slots = std::vector<std::pair<int32_t, int32_t>>;
    // These are the pillar's defaults. The hull was given its style outside a bracket, so slots,
    // height and thickness were all filled in.
    EXPECT_EQ(slotsOf(*hull), (Slots{{1, 0}, {6, 0}, {5, 13}}));
    EXPECT_FLOAT_EQ(hull->height, 300.0f);
    EXPECT_FLOAT_EQ(hull->thickness, 10.0f) << "a pillar's thickness is its base";

    // Inside a bracket: 3 slots to 2 drops the last; back to 3 adds Shiny Light Blue.
    hull->dirty = 0;
    hull->BeginChange(0);
    // Slot properties start at index 1 and alternate material and colour, so index 3 is the
    // material of slot 1. Stone takes only black, which is why the slot reads (7, 10) below.
    Set(*hull, 3, float(kHullMaterialStone));
    Set(*hull, kHullPropertyStyle, 2.0f);
    EXPECT_EQ(slotsOf(*hull), (Slots{{1, 0}, {7, 10}}));
    EXPECT_FLOAT_EQ(hull->height, 300.0f) << "no defaults inside a bracket";
    Set(*hull, kHullPropertyStyle, 1.0f);
    // The slot that comes back is the general filler (1, 0) and not the pillar's own third slot
    // (5, 13), because defaults are not applied inside a bracket. The edited slot 1 survives both
    // changes.
    EXPECT_EQ(slotsOf(*hull), (Slots{{1, 0}, {7, 10}, {1, 0}}));
    EXPECT_EQ(hull->dirty, 0u) << "marks wait for the bracket's end";
    hull->EndChange();
    EXPECT_EQ(hull->dirty, 1u);

    // Outside: the defaults table.
    struct Case {
        // The value is a float that is cut down to an index, so 3.9 selects 3. Not a number
        // selects 0.
        float value;
        int32_t style;
        float verticalShift, height, horizontalShift, thickness;
        uint32_t collision;
        Slots slots;
    } cases[] = {
        {0, 0, 20, 25, 0, 5, 1, {{1, 0}, {5, 13}}},
        {2, 2, 0, 1000, 0, 50, 1, {{1, 0}, {6, 0}}},
        {3.9f, 3, 0, 0, 0, 10, 0, {{3, 1}, {3, 0}}},
        {4, 4, 0, 50, 0, 5, 1, {{1, 0}, {4, 0}, {4, 0}}},
        {5, 5, -300, 1000, 0, 100, 0, {{1, 0}, {3, 0}, {2, 12}}},
        {6, 6, 1250, 1245, -75, 75, 0, {{3, 0}, {8, 0}}},
        {7, 7, 1500, 3000, 30, 50, 0, {{3, 12}, {8, 10}}},
        {8, 8, 0, 2000, 0, 139, 1, {{1, 0}, {6, 0}, {0, 9}}},
        {1, 1, 0, 300, 0, 10, 1, {{1, 0}, {6, 0}, {5, 13}}},
        {9, 0, 20, 25, 0, 5, 1, {{1, 0}, {5, 13}}},  // 9 or more selects style 0
        {2, 2, 0, 1000, 0, 50, 1, {{1, 0}, {6, 0}}},
        {-3, 0, 20, 25, 0, 5, 1, {{1, 0}, {5, 13}}},  // so does a negative one
        {2, 2, 0, 1000, 0, 50, 1, {{1, 0}, {6, 0}}},
        {std::numeric_limits<float>::quiet_NaN(), 0, 20, 25, 0, 5, 1, {{1, 0}, {5, 13}}},
    };
    // The rows run in order on one hull, and each has to be a real change, since choosing the
    // current style again applies no defaults. That is why style 2 is selected again before -3 and
    // before the not-a-number row, both of which lead to style 0.
    for (const Case& c : cases) {
        hull->dirty = 0;
        Set(*hull, kHullPropertyStyle, c.value);
        SCOPED_TRACE("value " + std::to_string(c.value));
        EXPECT_EQ(hull->GetStyleIndex(), c.style);
        EXPECT_EQ(hull->GetStyle()->index, c.style);
        EXPECT_FLOAT_EQ(hull->verticalShift, c.verticalShift);
        EXPECT_FLOAT_EQ(hull->height, c.height);
        EXPECT_FLOAT_EQ(hull->horizontalShift, c.horizontalShift);
        EXPECT_FLOAT_EQ(hull->thickness, c.thickness);
        EXPECT_EQ(hull->collision, c.collision);
        EXPECT_EQ(slotsOf(*hull), c.slots);
        EXPECT_EQ(hull->dirty, 1u);
    }

    // The same style again changes nothing but the dirty flag.
    Set(*hull, kHullPropertyVerticalShift, 77.0f);
    hull->dirty = 0;
    Set(*hull, kHullPropertyStyle, 0.0f);
    EXPECT_FLOAT_EQ(hull->verticalShift, 77.0f);
    EXPECT_EQ(hull->dirty, 1u);
}

TEST_F(HullTest, SlotMaterialsAndColoursStayAllowedAndInRange) {
    // Each row starts from the slots the row before left behind, so the order matters: the stone
    // row that refuses colour 3 needs the stone set just above it. A colour is first clamped to
    // 0..14 and then checked against the material. Thus 40 becomes 14, which glowtech does not
    // take, and the slot ends at light blue.
    CHull* hull = MakeHull(1, {});  // slots (Shiny, Light Blue), (Glowtech, Light Blue), (Grid, Opaque)
    struct Case {
        const char* name;
        int32_t index;
        float value;
        int32_t slot, material, colour;
    } cases[] = {
        {"Glass keeps Light Blue", 1, 4, 0, 4, 0},
        {"Glass in Black falls back to White", 2, 10, 0, 4, 12},
        {"Stone takes only Black", 1, 7, 0, 7, 10},
        {"Stone ignores another colour", 2, 3, 0, 7, 10},
        {"Grid falls back to Opaque", 3, 5, 1, 5, 13},
        {"Grid Transparent", 4, 14, 1, 5, 14},
        {"Glowtech keeps an allowed colour", 3, 6, 1, 6, 0},
        {"a colour above 14 is clamped first", 4, 40, 1, 6, 0},
        {"Glowtech Grey", 4, 11, 1, 6, 11},
        {"a material above 8 is Invisible", 5, 12, 2, 8, 13},
        {"a negative colour is clamped to 0", 6, -2, 2, 8, 0},
        {"a negative material is Normal", 5, -1, 2, 0, 0},
    };
    for (const Case& c : cases) {
        hull->dirty = 0;
        EXPECT_EQ(hull->SetProperty(c.index, &c.value, 64), 1u) << c.name;
        EXPECT_EQ(hull->GetSlot(c.slot).material, c.material) << c.name;
        EXPECT_EQ(hull->GetSlot(c.slot).colour, c.colour) << c.name;
        EXPECT_EQ(hull->GetSlot(c.slot).set, resources->GetTextureSet(c.material, c.colour)) << c.name;
        EXPECT_EQ(hull->dirty, 1u) << c.name;
    }
    // Slots the style does not have are left alone.
    const float stone = 7.0f;
    // Index 7 would be the material of slot 3, one past the pillar's last slot. Refused indices
    // return 0 and neither add a slot nor change the count.
    EXPECT_EQ(hull->SetProperty(7, &stone, 64), 0u);
    EXPECT_EQ(hull->SetProperty(33, &stone, 64), 0u);
    EXPECT_EQ(hull->GetSlotCount(), 3);
    EXPECT_EQ(hull->SetProperty(40, &stone, 64), 0u);
    EXPECT_EQ(hull->SetProperty(-1, &stone, 64), 0u);
}

TEST_F(HullTest, NumbersCollisionAndTheChangeBracket) {
    CHull* hull = MakeHull(2, {});
    hull->dirty = 0;
    Set(*hull, kHullPropertyVerticalShift, -120.0f);
    Set(*hull, kHullPropertyHeight, 700.0f);
    Set(*hull, kHullPropertyHorizontalShift, 12.0f);
    Set(*hull, kHullPropertyThickness, 80.0f);
    EXPECT_FLOAT_EQ(hull->verticalShift, -120.0f);
    EXPECT_FLOAT_EQ(hull->height, 700.0f);
    EXPECT_FLOAT_EQ(hull->horizontalShift, 12.0f);
    EXPECT_FLOAT_EQ(hull->thickness, 80.0f);
    EXPECT_EQ(hull->dirty, 1u);

    hull->dirty = 0;
    // Any value above zero shown here switches collision on, while zero and negative ones switch
    // it off. The field itself holds only 0 or 1 in these checks.
    Set(*hull, kHullPropertyCollision, 0.0f);
    EXPECT_EQ(hull->collision, 0u);
    EXPECT_EQ(hull->dirty, 0u) << "collision alone does not mark";
    Set(*hull, kHullPropertyCollision, 1.0f);
    EXPECT_EQ(hull->collision, 1u);
    Set(*hull, kHullPropertyCollision, -5.0f);
    EXPECT_EQ(hull->collision, 0u);

    // Height and thickness are clamped only at the bracket's end.
    hull->BeginChange(0);
    Set(*hull, kHullPropertyHeight, 9000.0f);
    Set(*hull, kHullPropertyThickness, 1.0f);
    EXPECT_FLOAT_EQ(hull->height, 9000.0f);
    EXPECT_EQ(hull->inChange, 1u);
    hull->EndChange();
    EXPECT_EQ(hull->inChange, 0u);
    EXPECT_FLOAT_EQ(hull->height, 5000.0f);
    EXPECT_FLOAT_EQ(hull->thickness, 5.0f) << "a wall's base thickness";
    hull->BeginChange(0);
    Set(*hull, kHullPropertyHeight, 2.0f);
    Set(*hull, kHullPropertyThickness, 3000.0f);
    hull->EndChange();
    EXPECT_FLOAT_EQ(hull->height, 5.0f);
    EXPECT_FLOAT_EQ(hull->thickness, 2000.0f);
}

// The inward shift puts the profile's outermost crossing of the level plane
// on the polygon's edge.
TEST_F(HullTest, InwardShift) {
    struct Case {
        int32_t style;
        float verticalShift, height, thickness;
        float shift;
    } cases[] = {
        {2, 0, 1000, 50, 0},      // crosses at its foot
        {5, -300, 1000, 100, 0},  // never reaches the plane
        {7, 1500, 3000, 50, 25},  // (0, 1500) to (-25, 0)
        {7, 750, 3000, 50, 12.5f},
        {6, 1250, 1245, 75, 0},
        {6, -1000, 1245, 75, 0},
    };
    for (const Case& c : cases) {
        CHull* hull = MakeHull(c.style, {});
        Set(*hull, kHullPropertyVerticalShift, c.verticalShift);
        Set(*hull, kHullPropertyHeight, c.height);
        Set(*hull, kHullPropertyThickness, c.thickness);
        EXPECT_NEAR(hull->ComputeInwardShift(), c.shift, 1e-3f) << "style " << c.style;
        Set(*hull, kHullPropertyHorizontalShift, 99.0f);
        // This property is a command rather than a stored number: setting it overwrites
        // horizontalShift with the computed shift. The 99 put there first shows that the value
        // really was replaced.
        Set(*hull, kHullPropertyInwardShift, 1.0f);
        EXPECT_NEAR(hull->horizontalShift, c.shift, 1e-3f) << "style " << c.style;
        // Inside a bracket the action waits.
        hull->BeginChange(0);
        Set(*hull, kHullPropertyHorizontalShift, 99.0f);
        Set(*hull, kHullPropertyInwardShift, 1.0f);
        hull->EndChange();
        // The 99 still stands after EndChange, so a command given inside a bracket does not take
        // effect at its end either.
        EXPECT_FLOAT_EQ(hull->horizontalShift, 99.0f);
    }
}

TEST_F(HullTest, ProfileStepsLongerThanTheSegmentLengthAreSplit) {
    CHull* wall = MakeHull(2, {});
    Set(*wall, kHullPropertyHeight, 1000.0f);  // steps of 142.9, 142.9 and 714.3: the last in 4
    Set(*wall, kHullPropertyThickness, 45.0f);
    wall->BuildGeometry();  // no corners: the profile is still made
    ASSERT_EQ(wall->profile.size(), 8u);
    // The wall has five steps and only the last, 714.3 long, exceeds the segment length of 200. It
    // holds three whole lengths, so it is cut into four equal pieces, each taking a quarter of
    // both shares and keeping the slot. The four steps before it make eight in all.
    const float share = 750.0f / 1050.0f / 4.0f;
    for (size_t k = 4; k < 8; ++k) {
        EXPECT_FLOAT_EQ(wall->profile[k].y, share);
        EXPECT_FLOAT_EQ(wall->profile[k].x, -0.75f / 4.0f);
        EXPECT_EQ(wall->profile[k].slot, 1u);
    }
    EXPECT_EQ(wall->groupEnds[0], 1u);
    EXPECT_EQ(wall->groupEnds[1], 8u) << "its group holds the split step";
    EXPECT_EQ(wall->groupEnds[2], 0u);

    CHull* pillar = MakeHull(1, {});
    // The step is the height less the pillar's base, 410 - 10 = 400. A step longer than the limit
    // is cut into one piece more than the whole lengths it holds, so 400 gives three pieces and
    // not two.
    Set(*pillar, kHullPropertyHeight, 410.0f);  // a step of 400 becomes three
    pillar->BuildGeometry();
    ASSERT_EQ(pillar->profile.size(), 5u);
    EXPECT_EQ(pillar->groupEnds[1], 5u);
    EXPECT_EQ(pillar->groupEnds[2], 5u);
    Set(*pillar, kHullPropertyHeight, 210.0f);  // exactly 200: not longer, not split
    pillar->BuildGeometry();
    // The earlier build had five points. Coming back to three shows that each build starts from
    // the style's own profile and not from the one already split.
    EXPECT_EQ(pillar->profile.size(), 3u);
}

// Unusable polygons build nothing, and a rebuild keeps the collision of the
// last good build.
TEST_F(HullTest, UnusablePolygonsBuildNothingAndKeepTheirOldSegments) {
    struct Case {
        const char* name;
        std::pair<float, float> corners[4];
    } cases[] = {
        {"coincident neighbours", {{0, 0}, {100, 0}, {100, 0.01f}, {0, 100}}},
        {"on one ray from the first", {{0, 0}, {100, 0}, {200, 0.5f}, {50, 0}}},
        {"on one line through the first", {{0, 0}, {100, 0}, {-100, 0}, {-50, 0}}},
        {"a line doubling back", {{0, 0}, {300, 0}, {-50, 0}, {100, 0}}},
    };
    for (const Case& c : cases) {
        CHull* hull = MakeHull(2, {{0, 0}, {300, 0}, {300, 200}, {0, 200}});
        // The two calls do different work, which the checks below keep apart: BuildGeometry
        // decides validity and makes edges and meshes, while Rebuild goes on to the collision
        // segments and the dirty flag.
        hull->BuildGeometry();
        ASSERT_EQ(hull->invalid, 0u);
        hull->Rebuild();
        ASSERT_EQ(hull->collisionSegments.GetCount(), 4);
        // Keeping the address makes it possible to tell segments that were left alone from new
        // ones made in their place.
        const void* oldSegment = hull->collisionSegments.GetAt(0);
        for (int32_t i = 0; i < 4; ++i)
            hull->nodes.Get<CHullNode>(i)->SetPosition(c.corners[i].first, c.corners[i].second);
        hull->BuildGeometry();
        EXPECT_EQ(hull->invalid, 1u) << c.name;
        EXPECT_EQ(hull->edges.GetCount(), 0) << c.name;
        EXPECT_TRUE(Batched().empty()) << c.name << ": the old meshes are gone";
        hull->Rebuild();
        EXPECT_EQ(hull->dirty, 1u) << c.name << ": stays to be rebuilt";
        ASSERT_EQ(hull->collisionSegments.GetCount(), 4) << c.name;
        EXPECT_EQ(hull->collisionSegments.GetAt(0), oldSegment) << c.name;
        EXPECT_TRUE(NearVec(hull->collisionSegments.Get<CPhysicsSegment>(1)->position, {300, 0, 0})) << c.name;
        // The hull leaves the level's list before it is deleted, so the list does not hold a dead
        // pointer and the next case starts with a single hull.
        level->levelGeometry->hulls.RemoveAll();
        delete hull;
    }
    CHull* two = MakeHull(2, {{0, 0}, {100, 0}});
    two->BuildGeometry();
    EXPECT_EQ(two->invalid, 1u);
    // A thin but real triangle is usable.
    CHull* thin = MakeHull(2, {{0, 0}, {100, 0}, {50, 12}});
    thin->BuildGeometry();
    EXPECT_EQ(thin->invalid, 0u);
}

TEST_F(HullTest, CollisionSegmentsFollowTheEdgesOutsideTheEditorWithCollisionOn) {
    CHull* hull = MakeHull(1, {{0, 0}, {200, 0}, {200, 100}, {0, 100}});
    hull->BuildGeometry();
    hull->Rebuild();
    ASSERT_EQ(hull->collisionSegments.GetCount(), 4);
    for (int32_t i = 0; i < 4; ++i) {
        const CHullNode* node = hull->nodes.Get<CHullNode>(i);
        const CPhysicsSegment* segment = hull->collisionSegments.Get<CPhysicsSegment>(i);
        EXPECT_TRUE(NearVec(segment->position, node->GetPosition()));
        // The direction is the full edge vector, not a unit vector, so position plus direction is
        // the next corner.
        EXPECT_TRUE(NearVec(segment->direction, node->edgeVector));
        EXPECT_EQ(segment->typeId, 501);
        EXPECT_EQ(segment->collisionMode, 1u);
    }
    Set(*hull, kHullPropertyCollision, 0.0f);
    hull->BuildGeometry();
    hull->Rebuild();
    EXPECT_EQ(hull->collisionSegments.GetCount(), 0);
    Set(*hull, kHullPropertyCollision, 1.0f);
    // Collision is switched on again first, so that being in the editor is the only reason left
    // for having no segments.
    PretendEditor();
    hull->BuildGeometry();
    hull->Rebuild();
    EXPECT_EQ(hull->collisionSegments.GetCount(), 0) << "the editor makes none";
}

TEST_F(HullTest, APresetHolderCarriesOnlyProperties) {
    CHull* hull = MakeHull(1, {{0, 0}, {200, 0}, {200, 100}, {0, 100}});
    hull->Link(5);
    hull->BuildGeometry();
    hull->Rebuild();
    // The hull must have edge meshes at this point, or finding the batch empty after the change
    // would prove nothing.
    ASSERT_FALSE(BatchedWithTag(hull->edgeTag).empty());
    const int32_t objects = g_GraphicObjectCount;
    hull->MakePresetHolder();
    EXPECT_EQ(hull->presetHolder, 1u);
    EXPECT_EQ(hull->nodes.GetCount(), 0);
    EXPECT_EQ(hull->edges.GetCount(), 0);
    EXPECT_EQ(hull->collisionSegments.GetCount(), 0);
    EXPECT_EQ(hull->HasLinks(), 0u);
    // The count of graphic objects falls by four, in step with the four corners removed, so the
    // nodes have to be destroyed and not merely taken off the list.
    EXPECT_EQ(g_GraphicObjectCount, objects - 4);
    EXPECT_TRUE(Batched().empty());
    hull->dirty = 0;
    Set(*hull, kHullPropertyHeight, 500.0f);
    EXPECT_FLOAT_EQ(hull->height, 500.0f);
    EXPECT_EQ(hull->dirty, 0u) << "a holder is never rebuilt";
}

// A long edge is cut by the line width: one width of line at the start, two widths of line at the
// end and a box between. With 4.5 on an edge of 400 the cuts lie at 4.5 and 400 - 9 = 391. An edge
// shorter than three widths, 13.5 here, has no room for that and is one box.
TEST_F(HullTest, TheOutlineIsDrawnInPiecesOfTheCameraWidth) {
    CHull* hull = MakeHull(2, {{0, 0}, {400, 0}, {400, 10}, {0, 10}});
    hull->BuildGeometry();
    renderer->GetCamera()->eye.z = -800.0f;  // width 4.5
    queued->Clear();
    hull->Draw();
    const float* colour = hull->GetStyle()->editorColour;
    // Long edges: line, box, line; the short ones (10 < 3 widths) one box.
    const std::vector<RecordedShape> drawn = Shapes();
    ASSERT_EQ(drawn.size(), 8u);
    const struct {
        const char* kind;
        Vec3 p1, p2;
    } want[] = {
        {"line", {0, 0, 0}, {4.5f, 0, 0}},   {"box", {4.5f, 0, 0}, {391, 0, 0}}, {"line", {391, 0, 0}, {400, 0, 0}},
        {"box", {400, 0, 0}, {400, 10, 0}},  {"line", {400, 10, 0}, {395.5f, 10, 0}},
        {"box", {395.5f, 10, 0}, {9, 10, 0}}, {"line", {9, 10, 0}, {0, 10, 0}},   {"box", {0, 10, 0}, {0, 0, 0}},
    };
    for (size_t i = 0; i < 8; ++i) {
        const RecordedShape& s = drawn[i];
        EXPECT_EQ(s.kind, want[i].kind) << i;
        EXPECT_TRUE(NearVec(s.p1, want[i].p1)) << i << ": " << VecText(s.p1);
        EXPECT_TRUE(NearVec(s.p2, want[i].p2)) << i << ": " << VecText(s.p2);
        EXPECT_FLOAT_EQ(s.size, 4.5f);
        EXPECT_FLOAT_EQ(s.colour[0], colour[0]);
    }
    // The width stays within 1.5..7.
    for (const auto& [z, width] : {std::pair{-100.0f, 1.5f}, std::pair{-2500.0f, 7.0f}}) {
        // The width depends on the camera's distance from the level plane and is held at both
        // ends: close up at 100 it stops at 1.5, and far off at 2500 it stops at 7.
        renderer->GetCamera()->eye.z = z;
        queued->Clear();
        hull->Draw();
        ASSERT_FALSE(Shapes().empty());
        EXPECT_FLOAT_EQ(Shapes()[0].size, width);
    }
    // Not while the outline switch is on, the display mark off or below three nodes.
    level->outlineSwitch = 1;
    // One clearing is enough for the three checks that follow, as each of them must leave the
    // queue empty for the next.
    queued->Clear();
    hull->Draw();
    EXPECT_TRUE(Shapes().empty());
    level->outlineSwitch = 0;
    hull->SetDisplayMark(0);
    hull->Draw();
    EXPECT_TRUE(Shapes().empty());
    CHull* two = MakeHull(2, {{0, 0}, {100, 0}});
    two->Draw();
    EXPECT_TRUE(Shapes().empty());
}

TEST_F(HullTest, TheEditorMarksNodesOfHullsWithAPreset) {
    CHull* hull = MakeHull(1, {{0, 0}, {200, 0}, {200, 100}, {0, 100}});
    CPreset* preset = new CPreset(level->NewPresetId(), kElementTypeWall, "Walls", 0);
    level->AddPreset(preset, 0);
    PretendEditor();
    // The outline is switched off so that the shapes counted below are only the node marks. These
    // are drawn regardless of the switch.
    level->outlineSwitch = 1;
    hull->Draw();
    EXPECT_TRUE(Shapes().empty()) << "no preset found: no marks";
    hull->presetId = uint32_t(preset->id);
    hull->Draw();
    ASSERT_EQ(Shapes().size(), 4u);
    EXPECT_EQ(Shapes()[0].kind, "circle");
    EXPECT_TRUE(NearVec(Shapes()[1].p1, {200, 0, 0}));
    // A mutated preset puts a "!" beside every node.
    std::snprintf(preset->baseName, sizeof preset->baseName, "%s", "Gone");
    queued->Clear();
    hull->Draw();
    // The circles in the shape batch, the marks on the print list.
    const std::vector<RecordedShape> marked = Shapes();
    // The record lists the shape batch before the print list: four circles first, then four texts.
    // Index 5 is thus the text of the second node, placed 10 to the right of and 10 above (200,
    // 0).
    ASSERT_EQ(marked.size(), 8u);
    EXPECT_EQ(marked[5].kind, "text !");
    EXPECT_TRUE(NearVec(marked[5].p1, {210, 10, 0})) << "beside the second node";
    EXPECT_FLOAT_EQ(marked[5].colour[0], 1.0f);
    // The editor refreshes the node vectors and the winding as it draws.
    hull->nodes.Get<CHullNode>(2)->SetPosition(300, 100);
    // No BuildGeometry is called after the move, so only Draw can have renewed the vector: (300,
    // 100) less (200, 0) is (100, 100).
    hull->Draw();
    EXPECT_TRUE(NearVec(hull->nodes.Get<CHullNode>(1)->edgeVector, {100, 100, 0}));
}

TEST_F(HullTest, LinksAreDrawnToTheFirstNodeOfEachLinkedHull) {
    // Corners are given clockwise for the platform and counter-clockwise for the pillar, the
    // winding each style wants, so the first node of each is the one written first.
    CHull* floor = MakeHull(0, {{-500, -500}, {-500, 500}, {500, 500}, {500, -500}});
    CHull* hole = MakeHull(1, {{0, 0}, {50, 0}, {50, 50}});
    hole->Link(floor->id);
    hole->Link(12345);  // no such hull: no line
    hole->DrawLinks();
    // One line, then a frame of four pieces about each node.
    const std::vector<RecordedShape> drawn = Shapes();
    // The frames go round the three nodes of the hull that holds the links, not round the floor's
    // four: 1 + 3 * 4 = 13. The unknown id adds nothing.
    ASSERT_EQ(drawn.size(), 13u);
    EXPECT_EQ(drawn[0].kind, "line");
    EXPECT_TRUE(NearVec(drawn[0].p1, {0, 0, 0}));
    EXPECT_TRUE(NearVec(drawn[0].p2, {-500, -500, 0}));
    EXPECT_FLOAT_EQ(drawn[0].size, 5.0f);
    // Index 9 follows the line and two full frames, 1 + 2 * 4. The third node is (50, 50) and its
    // frame reaches 5 to each side, so the top piece spans 45 to 55 and is 2 thick, from 55 down
    // to 53.
    EXPECT_EQ(drawn[9].kind, "frame");
    EXPECT_TRUE(NearVec(drawn[9].p1, {45, 55, 0})) << "the top piece of the third node's frame";
    EXPECT_TRUE(NearVec(drawn[9].p2, {55, 53, 0}));
    EXPECT_FLOAT_EQ(drawn[9].colour[1], 0.23f);
}

}  // namespace

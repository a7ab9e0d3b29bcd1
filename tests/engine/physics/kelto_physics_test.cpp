#include "engine/physics/kelto_physics.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/folders.h"
#include "tests/engine/maths/cos_table.h"
#include "tests/engine/physics/physics_scene.h"
#include "tests/support/temp_dir.h"

namespace {

struct Report {
    int32_t typeA;
    uintptr_t userA;
    int32_t typeB;
    uintptr_t userB;
    float speedSum;
};
std::vector<Report> g_reports;

void Record(int32_t typeA, uintptr_t userA, int32_t typeB, uintptr_t userB, float speedSum) {
    g_reports.push_back({typeA, userA, typeB, userB, speedSum});
}

class PhysicsTest : public ::testing::Test {
protected:
    PhysicsTest() {
        g_reports.clear();
        SeedRand(1);
        world.physics.SetContactCallback(&Record);
    }

    PhysicsWorld world;
};

float Distance(const CTransform& a, const CTransform& b) {
    const float dx = a.position.x - b.position.x, dy = a.position.y - b.position.y;
    return std::sqrt(dx * dx + dy * dy);
}

bool Moved(const CTransform& body, float x, float y) {
    return body.position.x != x || body.position.y != y;
}

// Two bodies a little apart or overlapping, at rest, stepped for one frame.
struct TwoBodyCase {
    const char* name;
    std::function<void(PhysicsWorld&, CGraphicObject*&, CGraphicObject*&)> setup;
    int32_t contacts;  // contacts the frame's ten searches make
    size_t reports;    // callback calls
    bool aMoves;
    bool bMoves;
};

const TwoBodyCase kTwoBodyCases[] = {
    {"circles 4.9 beyond touching: contact without effect",
     [](PhysicsWorld& w, CGraphicObject*& a, CGraphicObject*& b) {
         a = w.Unit(0, 0, 0);
         b = w.Element(24.9f, 0);
     },
     10, 0, false, false},
    {"circles 5.0 beyond touching: no contact",
     [](PhysicsWorld& w, CGraphicObject*& a, CGraphicObject*& b) {
         a = w.Unit(0, 0, 0);
         b = w.Element(25.0f, 0);
     },
     0, 0, false, false},
    {"overlapping unit and element are pushed apart silently",
     [](PhysicsWorld& w, CGraphicObject*& a, CGraphicObject*& b) {
         a = w.Unit(0, 0, 0);
         b = w.Element(15, 0);
     },
     10, 0, true, true},
    {"report-only element is reported every sub-step and never pushed",
     [](PhysicsWorld& w, CGraphicObject*& a, CGraphicObject*& b) {
         a = w.Unit(0, 0, 0);
         b = w.Element(15, 0);
         b->collisionMode = 2;
     },
     10, 10, false, false},
    {"static against static never touches",
     [](PhysicsWorld& w, CGraphicObject*& a, CGraphicObject*& b) {
         a = w.Element(0, 0);
         b = w.Element(5, 0);
         a->isStatic = b->isStatic = 1;
     },
     0, 0, false, false},
    {"static circle moves only the other",
     [](PhysicsWorld& w, CGraphicObject*& a, CGraphicObject*& b) {
         a = w.Element(0, 0);
         b = w.Element(15, 0);
         a->isStatic = 1;
     },
     10, 0, false, true},
    {"drones of one slot never touch",
     [](PhysicsWorld& w, CGraphicObject*& a, CGraphicObject*& b) {
         a = w.Drone(0, 0, 2);
         b = w.Drone(5, 0, 2);
     },
     0, 0, false, false},
    {"drones of two slots touch",
     [](PhysicsWorld& w, CGraphicObject*& a, CGraphicObject*& b) {
         a = w.Drone(0, 0, 2);
         b = w.Drone(15, 0, 5);
     },
     10, 0, true, true},
    {"a drone never touches its own unit",
     [](PhysicsWorld& w, CGraphicObject*& a, CGraphicObject*& b) {
         a = w.Drone(0, 0, 3);
         b = w.Unit(5, 0, 3);
     },
     0, 0, false, false},
    {"a drone touches another player's unit",
     [](PhysicsWorld& w, CGraphicObject*& a, CGraphicObject*& b) {
         a = w.Drone(0, 0, 3);
         b = w.Unit(15, 0, 4);
     },
     10, 0, true, true},
    {"filter bit 1 on A: walls only",
     [](PhysicsWorld& w, CGraphicObject*& a, CGraphicObject*& b) {
         a = w.Drone(0, 0, 1);
         b = w.Element(5, 0);
         a->filterFlags = 1;
     },
     0, 0, false, false},
    {"filter bit 1 on B",
     [](PhysicsWorld& w, CGraphicObject*& a, CGraphicObject*& b) {
         a = w.Drone(0, 0, 1);
         b = w.Element(5, 0);
         b->filterFlags = 1;
     },
     0, 0, false, false},
    {"filter bit 2 on B passes drones",
     [](PhysicsWorld& w, CGraphicObject*& a, CGraphicObject*& b) {
         a = w.Drone(0, 0, 1);
         b = w.Element(5, 0);
         b->filterFlags = 2;
     },
     0, 0, false, false},
    {"filter bit 2 on B still meets units",
     [](PhysicsWorld& w, CGraphicObject*& a, CGraphicObject*& b) {
         a = w.Unit(0, 0, 1);
         b = w.Element(15, 0);
         b->filterFlags = 2;
     },
     10, 0, true, true},
    {"filter bit 4 passes elements",
     [](PhysicsWorld& w, CGraphicObject*& a, CGraphicObject*& b) {
         a = w.Drone(0, 0, 1);
         b = w.Element(5, 0);
         a->filterFlags = 4;
     },
     0, 0, false, false},
    {"filter words with the sign bit set filter nothing",
     [](PhysicsWorld& w, CGraphicObject*& a, CGraphicObject*& b) {
         a = w.Drone(0, 0, 1);
         b = w.Element(15, 0);
         a->filterFlags = 0x80000001u;
     },
     10, 0, true, true},
    {"shared group keeps elements apart",
     [](PhysicsWorld& w, CGraphicObject*& a, CGraphicObject*& b) {
         a = w.Element(0, 0);
         b = w.Element(5, 0);
         a->group = b->group = 3;
     },
     0, 0, false, false},
    {"shared group does not keep units apart",
     [](PhysicsWorld& w, CGraphicObject*& a, CGraphicObject*& b) {
         a = w.Unit(0, 0, 0);
         b = w.Unit(15, 0, 1);
         a->group = b->group = 3;
     },
     10, 0, true, true},
    {"collision mode 0 is not filed",
     [](PhysicsWorld& w, CGraphicObject*& a, CGraphicObject*& b) {
         a = w.Unit(0, 0, 0);
         b = w.Element(5, 0);
         b->collisionMode = 0;
     },
     0, 0, false, false},
    {"shapes other than circle and segment never collide",
     [](PhysicsWorld& w, CGraphicObject*& a, CGraphicObject*& b) {
         a = w.Unit(0, 0, 0);
         b = w.Element(5, 0);
         b->shape = 1;
     },
     0, 0, false, false},
};

TEST_F(PhysicsTest, TwoBodyScenarios) {
    for (const TwoBodyCase& c : kTwoBodyCases) {
        SCOPED_TRACE(c.name);
        g_reports.clear();
        PhysicsWorld local;
        local.physics.SetContactCallback(&Record);
        CGraphicObject* a = nullptr;
        CGraphicObject* b = nullptr;
        c.setup(local, a, b);
        local.CreateMap();
        const Vec3 startA = a->position, startB = b->position;
        local.physics.Step();
        EXPECT_EQ(local.physics.frameContacts, c.contacts);
        EXPECT_EQ(g_reports.size(), c.reports);
        EXPECT_EQ(Moved(*a, startA.x, startA.y), c.aMoves);
        EXPECT_EQ(Moved(*b, startB.x, startB.y), c.bMoves);
        if (c.aMoves && c.bMoves) {
            EXPECT_NEAR(Distance(*a, *b), 20.0f, 0.002f) << "separated to touching";
        }
    }
}

TEST_F(PhysicsTest, ReportCarriesBothBodiesAndTheirNormalSpeedSum) {
    CGraphicObject* unit = world.Unit(0, 0, 2);
    CGraphicObject* sensor = world.Element(15, 0);
    sensor->collisionMode = 2;
    sensor->userData = 77;
    unit->userData = 5;
    unit->velocity = {0.5f, 0.0f, 0.0f};
    sensor->velocity = {-0.25f, 0.0f, 0.0f};
    world.CreateMap();
    world.physics.Step();
    ASSERT_EQ(g_reports.size(), 10u);
    EXPECT_EQ(g_reports[0].typeA, 102);
    EXPECT_EQ(g_reports[0].userA, 5u);
    EXPECT_EQ(g_reports[0].typeB, 502);
    EXPECT_EQ(g_reports[0].userB, 77u);
    // The normal points from the element to the unit, (-1, 0): the sum of the
    // velocities along it (-0.5 + 0.25), not their difference.
    EXPECT_NEAR(g_reports[0].speedSum, -0.25f, 1e-6f);
}

TEST_F(PhysicsTest, CoincidentCentresSeparateAlongADiagonal) {
    CGraphicObject* a = world.Element(0, 0);
    CGraphicObject* b = world.Element(0, 0);
    world.CreateMap();
    world.physics.Step();
    const float dx = a->position.x - b->position.x, dy = a->position.y - b->position.y;
    EXPECT_NEAR(std::fabs(dx), std::fabs(dy), 1e-4f) << "diagonal normal";
    // Each moved half of the overlap r1 + r2 - 0.01 x sqrt 2 along it.
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 20.0f, 1e-3f);
    EXPECT_NEAR(a->position.x, -b->position.x, 1e-6f);
    EXPECT_EQ(a->velocity.x, 0.0f) << "resting bodies are not approaching: no impulse";
}

TEST_F(PhysicsTest, CoincidentCentresDrawTheirSignsFromTheGameGenerator) {
    // Same seed, same separation: every peer pushes the pair the same way,
    // and the generator has moved on by the same draws. Pinned, so that a
    // change shows even when both runs change alike.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        PhysicsWorld local;
        SeedRand(99);
        CGraphicObject* a = local.Element(0, 0);
        local.Element(0, 0);
        local.CreateMap();
        local.physics.Step();
        EXPECT_EQ(a->position.x, 0x1.c48c5ep+2f);
        EXPECT_EQ(a->position.y, -0x1.c48c5ep+2f);
        EXPECT_EQ(Rand(), 22436) << "two draws, no more";
    }
}

TEST_F(PhysicsTest, ApproachingCirclesBounceWithOneReportPerImpulse) {
    CGraphicObject* a = world.Element(0, 0);
    CGraphicObject* b = world.Element(20.5f, 0);
    a->velocity = {1.0f, 0.0f, 0.0f};
    b->velocity = {-1.0f, 0.0f, 0.0f};
    world.CreateMap();
    world.physics.Step();
    ASSERT_EQ(g_reports.size(), 1u) << "one impulse, one report";
    EXPECT_EQ(world.physics.frameImpulses, 1);
    EXPECT_GE(world.physics.frameTouching, 1);
    EXPECT_LE(world.physics.frameTouching, world.physics.frameContacts);
    EXPECT_NEAR(g_reports[0].speedSum, 0.0f, 1e-6f);
    // Equal masses and no bounce loss: the velocities are exchanged.
    EXPECT_NEAR(a->velocity.x, -1.0f, 1e-5f);
    EXPECT_NEAR(b->velocity.x, 1.0f, 1e-5f);
    EXPECT_GT(Distance(*a, *b), 20.0f);
}

TEST_F(PhysicsTest, BounceLossAndMassShapeTheImpulse) {
    CGraphicObject* heavy = world.Element(0, 0);
    CGraphicObject* light = world.Element(20.5f, 0);
    heavy->mass = 3.0f;
    heavy->bounceLoss = 0.5f;
    light->bounceLoss = 0.7f;  // together over 1: no bounce at all
    heavy->velocity = {1.0f, 0.0f, 0.0f};
    world.CreateMap();
    world.physics.Step();
    // Closing speed -1 is cancelled: both end with the common speed 3/4.
    EXPECT_NEAR(heavy->velocity.x, 0.75f, 1e-5f);
    EXPECT_NEAR(light->velocity.x, 0.75f, 1e-5f);
}

TEST_F(PhysicsTest, AnAsymmetricFilterIsDecidedByTheFirstMeeting) {
    // x carries filter bit 2 and y a type id below 100: the pair test passes
    // with x in list A and fails with y in list A. Elements meet each other
    // in both orders; the order the search meets first decides, and the pair
    // is not tested again in that sub-step. Cells are searched row by row
    // from below; in one cell list A runs in list order.
    const struct {
        const char* name;
        Vec3 x, y;
        bool xListedFirst;
        bool touch;
    } cases[] = {
        {"one cell, x listed first", {0, 0, 0}, {0, 15, 0}, true, true},
        {"one cell, y listed first", {0, 0, 0}, {0, 15, 0}, false, false},
        {"x's cell searched first", {0, 40, 0}, {0, 52, 0}, false, true},
        {"y's cell searched first", {0, 52, 0}, {0, 40, 0}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PhysicsWorld local;
        CGraphicObject* x = local.Element(c.x.x, c.x.y);
        CGraphicObject* y = local.Element(c.y.x, c.y.y);
        if (!c.xListedFirst)
            std::swap(local.level.elements[0], local.level.elements[1]);
        x->filterFlags = 2;
        y->typeId = 50;
        local.CreateMap();
        local.physics.Step();
        EXPECT_EQ(local.physics.frameCorrections > 0, c.touch);
        EXPECT_EQ(x->position.y != c.x.y, c.touch);
    }
}

TEST_F(PhysicsTest, ABodyListedTwiceMeetsEachPartnerOncePerSubStep) {
    // A level may list one body twice (here an element): it is filed under
    // both entries, yet each pair makes one
    // contact per sub-step. The pair is within reach, not touching, so
    // nothing moves and every sub-step finds it again.
    const struct {
        const char* name;
        Vec3 partner;
    } cases[] = {
        {"partner in the same cell", {22, 0, 0}},
        {"partner in the next cell", {0, 22, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PhysicsWorld local;
        CGraphicObject* twice = local.Element(0, 40);
        local.Element(c.partner.x, c.partner.y + 40);
        local.level.elements.push_back(twice);
        local.CreateMap();
        local.physics.Step();
        EXPECT_EQ(local.physics.frameContacts, NX_CKeltoPhysics::kSubSteps);
        EXPECT_EQ(local.physics.frameCorrections, 0);
        // Listed once, then twice again, over more sub-steps listed twice
        // than the pair table has stamps: each frame listed twice still meets
        // the pair once per sub-step, whatever the frames listed once between.
        for (int32_t round = 0; round < 30; ++round) {
            local.level.elements.pop_back();
            for (int32_t once = 0; once < round % 3; ++once) {
                local.physics.Step();
                ASSERT_EQ(local.physics.frameContacts, NX_CKeltoPhysics::kSubSteps) << "round " << round;
            }
            local.level.elements.push_back(twice);
            local.physics.Step();
            ASSERT_EQ(local.physics.frameContacts, NX_CKeltoPhysics::kSubSteps) << "round " << round;
        }
    }
}

TEST_F(PhysicsTest, WallsAreOneSided) {
    // The wall runs along +x: its normal is +y, circles are kept below it.
    world.Wall(-50, 0, 50, 0);
    CGraphicObject* above = world.Element(-30, 8);
    CGraphicObject* below = world.Element(0, -8);
    world.CreateMap();
    world.physics.Step();
    EXPECT_EQ(above->position.y, 8.0f) << "the normal side meets the wall only near its ends";
    EXPECT_NEAR(below->position.y, -10.0f, 1e-5f) << "pushed back along the reversed normal";
    EXPECT_EQ(below->position.x, 0.0f);
}

TEST_F(PhysicsTest, WallEndPointsPushAwayFromTheCorner) {
    world.Wall(-50, 0, 50, 0);
    CGraphicObject* circle = world.Element(55, 5);
    world.CreateMap();
    world.physics.Step();
    const float dx = circle->position.x - 50.0f, dy = circle->position.y;
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 10.0f, 0.01f);
    EXPECT_NEAR(dx, dy, 1e-3f) << "along the line from the corner";
}

TEST_F(PhysicsTest, CircleRunningIntoAWallStopsAtIt) {
    world.Wall(50, -50, -50, -50);  // normal -y: circles kept above
    CGraphicObject* circle = world.Element(0, -30);
    circle->velocity = {0.0f, -20.0f, 0.0f};
    world.CreateMap();
    world.physics.Step();
    EXPECT_GE(circle->position.y, -40.0f - 1e-3f);
    EXPECT_GE(circle->velocity.y, 0.0f) << "the approach was reversed";
    EXPECT_FALSE(g_reports.empty()) << "the impulse is reported";
    EXPECT_EQ(g_reports[0].typeB, 501);
}

TEST_F(PhysicsTest, DisabledPhysicsDoesNothingAtAll) {
    CGraphicObject* body = world.Element(0, 0);
    body->linearDamping = 0.04f;
    body->velocity = {3.0f, 0.0f, 0.0f};
    world.CreateMap();
    world.physics.SetEnabled(0);
    world.physics.Step();
    EXPECT_EQ(body->velocity.x, 3.0f);
    EXPECT_EQ(body->position.x, 0.0f);
    world.physics.SetEnabled(1);
    world.physics.Step();
    EXPECT_NEAR(body->velocity.x, 3.0f * 0.96f, 1e-6f);
}

TEST_F(PhysicsTest, DampingAndSpeedLimitApplyOncePerFrame) {
    ScopedCosTable cosTable;
    CGraphicObject* body = world.Element(0, 0);
    body->linearDamping = 0.5f;
    body->scaleRateDamping = 0.5f;
    body->velocity = {8.0f, 0.0f, 0.0f};
    body->scaleRate = {1.0f, 0.0f, 0.0f};
    body->maxSpeed = 3.0f;
    world.physics.Step();  // no map: integrated without contacts
    EXPECT_EQ(body->velocity.x, 3.0f) << "8 damped to 4, limited to 3";
    EXPECT_NEAR(body->position.x, 3.0f, 1e-5f) << "ten sub-steps of 0.1";
    EXPECT_NEAR(body->scale.x, 1.5f, 1e-5f);

    CGraphicObject* spinner = world.Element(0, 0);
    spinner->angularVelocity = {0.0f, 0.0f, 0.2f};
    world.physics.Step();
    EXPECT_NEAR(spinner->axisX.x, std::cos(0.2f), 1e-3f) << "turned by 10 x 0.02";
    EXPECT_NEAR(spinner->axisX.y, std::sin(0.2f), 1e-3f);

    // Each axis alone turns the body; a zero of either sign leaves it as it is.
    const struct {
        Vec3 angular;
        bool turns;
    } spins[] = {{{0.2f, 0.0f, 0.0f}, true}, {{0.0f, 0.2f, 0.0f}, true}, {{0.0f, 0.0f, -0.2f}, true},
                 {{-0.0f, 0.0f, -0.0f}, false}};
    for (const auto& spin : spins) {
        CGraphicObject* turned = world.Element(0, 0);
        turned->angularVelocity = spin.angular;
        world.physics.Step();
        const bool moved = turned->axisX.x != 1.0f || turned->axisY.y != 1.0f || turned->axisZ.z != 1.0f;
        EXPECT_EQ(moved, spin.turns) << spin.angular.x << " " << spin.angular.y << " " << spin.angular.z;
    }
}

TEST_F(PhysicsTest, OnlyBodiesWithThePhysicsFlagAreStepped) {
    CGraphicObject* body = world.Element(0, 0);
    body->velocity = {1.0f, 0.0f, 0.0f};
    CGraphicObject* plain = world.Element(0, 0);
    plain->DisablePhysics();
    plain->velocity = {1.0f, 0.0f, 0.0f};
    world.physics.Step();
    EXPECT_NEAR(body->position.x, 1.0f, 1e-5f);
    EXPECT_EQ(plain->position.x, 0.0f);
    EXPECT_EQ(world.physics.GetBodies().GetCount(), 1);
}

// An element taken out of the physics (one flying in) keeps its solid
// collision mode, yet meets nothing until it is back: drones and units pass it.
TEST_F(PhysicsTest, AnElementOutOfThePhysicsMeetsNothing) {
    world.Unit(0, 0, 0);
    world.Drone(40, 0, 0);
    CGraphicObject* element = world.Element(20, 0);
    element->DisablePhysics();
    world.CreateMap();
    world.physics.Step();
    EXPECT_EQ(world.physics.frameContacts, 0);
    EXPECT_TRUE(g_reports.empty());
    element->EnablePhysics();
    world.physics.Step();
    EXPECT_GT(world.physics.frameContacts, 0) << "back in the physics, it meets both";
}

TEST_F(PhysicsTest, NoBodiesAreFiledWhileTheEditorRuns) {
    CGraphicObject* a = world.Unit(0, 0, 0);
    CGraphicObject* b = world.Element(5, 0);
    world.level.running = false;
    world.CreateMap();
    world.physics.Step();
    EXPECT_EQ(world.physics.frameContacts, 0);
    EXPECT_EQ(a->position.x, 0.0f);
    EXPECT_EQ(b->position.x, 5.0f);
}

TEST_F(PhysicsTest, PairTableGrowsBeyondFiveHundredBodies) {
    PhysicsWorld wide(1000.0f);
    for (int i = 0; i < 600; ++i)
        wide.Element(-900.0f + float(i % 30) * 60.0f, -900.0f + float(i / 30) * 60.0f, 2.0f);
    wide.CreateMap();
    EXPECT_EQ(wide.physics.GetPairRowLength(), 500);
    wide.physics.Step();
    EXPECT_EQ(wide.physics.GetPairRowLength(), 650);
    EXPECT_EQ(wide.physics.GetPairTableSize(), 650 * 651 / 2) << "one byte per unordered pair";
    wide.physics.Step();
    EXPECT_EQ(wide.physics.GetPairRowLength(), 650) << "grows only when needed";
}

TEST_F(PhysicsTest, CandidatesOfAnEarlierFrameStandOnlyWhileNothingCameWithinReach) {
    // A frame filed like the last one keeps its candidate pairs while no body
    // has moved most of its allowance; a body put elsewhere between frames
    // (as a respawn does) must still meet what it now touches.
    struct Case {
        const char* name;
        float bStartX;   // b of slot 1; a of slot 0 stands at (0, 0), in the cell of x -5 to 45
        float bMovedX;   // where b is put before the second frame
        int32_t secondSweeps;
        bool secondMeets;
    } cases[] = {
        {"both still", 40.0f, 40.0f, 0, false},
        {"b put beside a within their cell", 40.0f, 5.0f, 1, true},
        {"b put beside a from a cell beyond the block", 140.0f, 5.0f, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhysicsWorld local;
        local.Drone(0.0f, 0.0f, 0, 2.0f);
        CGraphicObject* b = local.Drone(c.bStartX, 0.0f, 1, 2.0f);
        local.CreateMap();
        local.physics.Step();
        EXPECT_EQ(local.physics.frameSweeps, 1);
        EXPECT_EQ(local.physics.frameContacts, 0);
        b->position.x = c.bMovedX;
        local.physics.Step();
        EXPECT_EQ(local.physics.frameSweeps, c.secondSweeps);
        EXPECT_EQ(local.physics.frameContacts > 0, c.secondMeets);
    }
}

TEST_F(PhysicsTest, PairIndicesFollowUnitsThenDronesThenElements) {
    CGraphicObject* element = world.Element(0, 0);
    CGraphicObject* drone = world.Drone(40, 0, 0);
    CGraphicObject* unit = world.Unit(80, 0, 1);
    CGraphicObject* outside = world.Element(-380, 0);  // column 0: not filed
    CGraphicObject* ownerless = world.Drone(0, 40, 6);
    world.level.droneGroups.back().owned = false;
    ownerless->pairIndex = 99;
    world.CreateMap();
    world.physics.Step();
    EXPECT_EQ(unit->pairIndex, 0u);
    EXPECT_EQ(drone->pairIndex, 1u);
    EXPECT_EQ(element->pairIndex, 2u);
    EXPECT_EQ(outside->pairIndex, 3u) << "indexed even when the map refuses it";
    EXPECT_EQ(ownerless->pairIndex, 99u) << "drones of a group without owner are not filed";
}

TEST_F(PhysicsTest, TooManyContactsAreDroppedWithOneLogLinePerFrameAfterTheStep) {
    TempDir dir;
    SetEngineFolders(dir.path(), dir / "data");
    const auto logLines = [&dir] {
        std::ifstream log(dir / "log.txt");
        std::vector<std::string> lines;
        for (std::string line; std::getline(log, line);)
            lines.push_back(line);
        return lines;
    };
    PhysicsWorld crowd;
    // Two slots of 80 drones on one spot: 6,400 pairs between the slots.
    for (int i = 0; i < 80; ++i) {
        crowd.Drone(float(i % 9), float(i / 9), 0, 6.0f);
        crowd.Drone(float(i % 9) + 0.5f, float(i / 9), 1, 6.0f);
    }
    crowd.CreateMap();
    crowd.physics.Step();
    EXPECT_GE(crowd.physics.frameDroppingSubSteps, 1);
    EXPECT_LE(crowd.physics.frameContacts, 10 * 5000);
    EXPECT_TRUE(logLines().empty()) << "the step itself writes nothing";
    crowd.physics.ReportStep();
    crowd.physics.ReportStep();
    // Not one per dropped pair: a pile-up would write millions of lines.
    EXPECT_EQ(logLines(), std::vector<std::string>{"Physics: Too many contacts"}) << "once per frame";
    crowd.physics.Step();
    const bool secondDrops = crowd.physics.frameDroppingSubSteps > 0;
    crowd.physics.ReportStep();
    EXPECT_EQ(logLines().size(), secondDrops ? 2u : 1u) << "one line per frame that dropped contacts";
    SetEngineFolders("", "");
}

TEST_F(PhysicsTest, AtTheContactLimitTheFirstPairsInSearchOrderAreKept) {
    TempDir dir;
    SetEngineFolders(dir.path(), dir / "data");
    // 80 drones of slot 0 and 80 of slot 1 in one cell, all within reach:
    // slot 0 searches first, each drone meeting slot 1's in filing order.
    // The solver is off, so every sub-step meets the same 6,400 pairs.
    PhysicsWorld crowd;
    std::vector<CTransform*> first, second;
    for (int i = 0; i < 80; ++i) {
        first.push_back(crowd.Drone(float(i % 9), float(i / 9), 0, 6.0f));
        second.push_back(crowd.Drone(float(i % 9) + 0.5f, float(i / 9), 1, 6.0f));
    }
    crowd.CreateMap();
    crowd.physics.velocityIterations = 0;
    crowd.physics.positionIterations = 0;
    crowd.physics.Step();
    SetEngineFolders("", "");
    EXPECT_EQ(crowd.physics.frameContacts, 10 * 5000);
    EXPECT_EQ(crowd.physics.frameDroppingSubSteps, 10) << "1,400 pairs past the limit in each sub-step";
    // The last sub-step's contacts stay in the array: pairs (i, j) in order,
    // up to the 5,000th, (62, 39).
    for (int32_t c = 0; c < NX_CKeltoPhysics::kMaxContacts; ++c) {
        const PhysicsContact& contact = crowd.physics.contacts[c];
        ASSERT_EQ(contact.a, first[size_t(c / 80)]) << "contact " << c;
        ASSERT_EQ(contact.b, second[size_t(c % 80)]) << "contact " << c;
    }
}

TEST_F(PhysicsTest, WhetherCircleContactsWereDroppedAtTheLimitIsKnownExactly) {
    // 50 drones of slot 0 and 100 of slot 1 on one spot make exactly 5,000
    // contacts a sub-step (the solver is off: every sub-step meets the same
    // pairs). A drone of slot 2 among them brings 150 more pairs in reach:
    // contacts past the limit unless its pairs are filtered out. Only
    // dropped circle contacts count, and only they are logged.
    const struct {
        const char* name;
        bool extra;
        uint32_t extraFilter;  // 1: meets walls only
        int32_t droppingSubSteps;
    } cases[] = {
        {"exactly the limit", false, 0, 0},
        {"past it only pairs that are filtered out", true, 1, 0},
        {"past it circle contacts", true, 0, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        SetEngineFolders(dir.path(), dir / "data");
        PhysicsWorld crowd;
        for (int i = 0; i < 100; ++i) {
            if (i < 50)
                crowd.Drone(float(i % 7), float(i / 7), 0, 6.0f);
            crowd.Drone(float(i % 10) * 0.5f, float(i / 10) * 0.5f, 1, 6.0f);
        }
        if (c.extra)
            crowd.Drone(3.0f, 3.0f, 2, 6.0f)->filterFlags = c.extraFilter;
        crowd.CreateMap();
        crowd.physics.velocityIterations = 0;
        crowd.physics.positionIterations = 0;
        crowd.physics.Step();
        crowd.physics.ReportStep();
        EXPECT_EQ(crowd.physics.frameContacts, 10 * NX_CKeltoPhysics::kMaxContacts);
        EXPECT_EQ(crowd.physics.frameDroppingSubSteps, c.droppingSubSteps);
        std::ifstream log(dir / "log.txt");
        std::string line;
        const bool logged = bool(std::getline(log, line)) && line == "Physics: Too many contacts";
        EXPECT_EQ(logged, c.droppingSubSteps > 0);
        SetEngineFolders("", "");
    }
}

TEST_F(PhysicsTest, PastTheLimitTheSweepListsOnlyThePairsTheSubStepsRead) {
    // Drones of slot 0 and slot 1 on one spot, every pair between the slots
    // in reach (the solver is off: every sub-step meets the same pairs).
    // Under the limit every pair is listed; past it the pairs after the
    // 5,000th contact would only be dropped, so no more than a run of pairs
    // and the last drone's partners may be listed beyond it, however many
    // the crowd holds.
    const struct {
        const char* name;
        int32_t perSlot;
        int32_t contacts;       // per sub-step
        int32_t mostCandidates;  // listed in the frame
    } cases[] = {
        {"under the limit: all 1,600 pairs", 40, 1600, 1600},
        {"past it: 10,000 pairs", 100, 5000, 5000 + 256 + 100},
        {"past it: 90,000 pairs", 300, 5000, 5000 + 256 + 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        SetEngineFolders(dir.path(), dir / "data");
        PhysicsWorld crowd;
        for (int i = 0; i < c.perSlot; ++i) {
            crowd.Drone(float(i % 20) * 0.4f, float(i / 20) * 0.4f, 0, 6.0f);
            crowd.Drone(float(i % 20) * 0.4f + 0.2f, float(i / 20) * 0.4f, 1, 6.0f);
        }
        crowd.CreateMap();
        crowd.physics.velocityIterations = 0;
        crowd.physics.positionIterations = 0;
        crowd.physics.Step();
        SetEngineFolders("", "");
        EXPECT_EQ(crowd.physics.frameContacts, 10 * c.contacts);
        EXPECT_EQ(crowd.physics.frameDroppingSubSteps, c.contacts == 5000 ? 10 : 0);
        EXPECT_EQ(crowd.physics.frameSweeps, 1);
        EXPECT_GE(crowd.physics.frameCandidates, c.contacts);
        EXPECT_LE(crowd.physics.frameCandidates, c.mostCandidates);
    }
}

TEST_F(PhysicsTest, ASweepStoppedAtTheLimitResumesInTheNextFrameAsAFreshOneWould) {
    // Slot 1's drones drift away from slot 0's (the solver is off), so pairs leave
    // reach and each sub-step reads further down the list than the one
    // before; the next frame, filed alike, resumes the first frame's sweep.
    // Its contacts must be those of a fresh world standing where the first
    // frame left the bodies, whose own sweep lists from the start.
    const auto build = [](PhysicsWorld& w, const std::vector<Vec3>& at) {
        for (size_t i = 0; i < at.size(); ++i) {
            CGraphicObject* drone = w.Drone(at[i].x, at[i].y, int32_t(i % 2), 6.0f);
            drone->velocity = {i % 2 ? -1.0f : 0.0f, 0.0f, 0.0f};
        }
        w.CreateMap();
        w.physics.velocityIterations = 0;
        w.physics.positionIterations = 0;
    };
    std::vector<Vec3> start;
    for (int i = 0; i < 100; ++i) {
        start.push_back({float(i % 10) * 1.6f + 10.0f, float(i / 10) * 1.6f, 0.0f});
        start.push_back({float(i % 10) * 1.6f + 4.0f, float(i / 10) * 1.6f + 0.3f, 0.0f});
    }
    TempDir dir;
    SetEngineFolders(dir.path(), dir / "data");
    PhysicsWorld resumed;
    build(resumed, start);
    resumed.physics.Step();
    const int32_t firstListed = resumed.physics.frameCandidates;
    std::vector<Vec3> after;
    for (const auto& body : resumed.bodies)
        after.push_back(body->position);
    resumed.physics.Step();
    ASSERT_EQ(resumed.physics.frameSweeps, 0) << "the first frame's candidates must stand for this test";
    ASSERT_GT(resumed.physics.frameCandidates, 0) << "the second frame must read past what the first listed";
    ASSERT_GT(resumed.physics.frameDroppingSubSteps, 0);
    ASSERT_LT(firstListed, 9000) << "the first frame must stop its sweep at the limit";

    PhysicsWorld fresh;
    build(fresh, after);
    fresh.physics.Step();
    SetEngineFolders("", "");
    EXPECT_EQ(fresh.physics.frameSweeps, 1);
    EXPECT_EQ(resumed.physics.frameContacts, fresh.physics.frameContacts);
    EXPECT_EQ(resumed.physics.frameDroppingSubSteps, fresh.physics.frameDroppingSubSteps);
    for (int32_t i = 0; i < NX_CKeltoPhysics::kMaxContacts; ++i) {
        const PhysicsContact& r = resumed.physics.contacts[i];
        const PhysicsContact& f = fresh.physics.contacts[i];
        ASSERT_EQ(r.a ? r.a->pairIndex : ~0u, f.a ? f.a->pairIndex : ~0u) << "contact " << i;
        ASSERT_EQ(r.b ? r.b->pairIndex : ~0u, f.b ? f.b->pairIndex : ~0u) << "contact " << i;
        ASSERT_EQ(std::bit_cast<uint32_t>(r.depth), std::bit_cast<uint32_t>(f.depth)) << "contact " << i;
    }
    for (size_t i = 0; i < resumed.bodies.size(); ++i)
        ASSERT_EQ(resumed.bodies[i]->position.x, fresh.bodies[i]->position.x) << "body " << i;
}

// Set by a case, run by the callback at its first report.
std::function<void()> g_firstReportAction;
void ActOnFirstReport(int32_t typeA, uintptr_t userA, int32_t typeB, uintptr_t userB, float speedSum) {
    if (g_reports.empty() && g_firstReportAction)
        g_firstReportAction();
    Record(typeA, userA, typeB, userB, speedSum);
}

TEST_F(PhysicsTest, BodiesThatMoveOrGrowDuringTheStepMeetAtTheNextSearch) {
    // The contacts of a frame's sub-steps come from one filing; a body that
    // the callback moves or grows, or that crosses its cell's block in one
    // frame, must still meet what it reaches at the next sub-step's search.
    // A report-only drone (user word 77) and another player's unit (88, in
    // the next cell) count their meetings.
    const struct {
        const char* name;
        Vec3 start;
        float speed;                                        // x, per frame
        std::function<void(CGraphicObject& drone)> action;  // at the first report of the frame
        int32_t meetings;
    } cases[] = {
        {"moved next to the unit by the callback", {-10, 40, 0}, 0.0f,
         [](CGraphicObject& drone) { drone.position.y = 15.0f; }, 9},
        {"grown to reach the unit by the callback", {-10, 40, 0}, 0.0f,
         [](CGraphicObject& drone) { drone.radius = 35.0f; }, 9},
        // At -27, -9 and 9 in sub-steps 4 to 6.
        {"crossing the unit at 18 units a sub-step", {-99, 0, 0}, 180.0f, [](CGraphicObject&) {}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_reports.clear();
        PhysicsWorld local;
        // A report-only element on a unit of player 0 reports at every sub-step.
        local.Unit(-200, 0, 0);
        local.Element(-185, 0)->collisionMode = 2;
        CGraphicObject* unit = local.Unit(-10, 0, 1);
        unit->userData = 88;
        CGraphicObject* drone = local.Drone(c.start.x, c.start.y, 2);
        drone->collisionMode = 2;
        drone->userData = 77;
        drone->velocity.x = c.speed;
        local.CreateMap();
        g_firstReportAction = [&] { c.action(*drone); };
        local.physics.SetContactCallback(&ActOnFirstReport);
        local.physics.Step();
        g_firstReportAction = nullptr;
        int32_t meetings = 0;
        for (const Report& r : g_reports)
            meetings += (r.userA == 77 && r.userB == 88) || (r.userA == 88 && r.userB == 77);
        EXPECT_EQ(meetings, c.meetings);
    }
}

std::function<void()> g_everyReportAction;
void ActOnEveryReport(int32_t, uintptr_t, int32_t, uintptr_t, float) {
    g_everyReportAction();
}

TEST_F(PhysicsTest, BodiesPushedTowardEachOtherMeetAtTheFirstSearchInReach) {
    // A frame lists its pairs once and keeps the list while no body has
    // moved most of its allowance (1.5 units for a body at rest, as the crow
    // flies); two bodies that close in by nearly both allowances before the
    // list is renewed must still meet as soon as they are within reach, along
    // an axis and across both. The callback (a report-only element far off
    // reports at every sub-step) pushes a drone and another player's unit
    // toward each other after each search, without speed.
    constexpr float kReach = 4.0f + 10.0f + 5.0f;  // radii and margin
    const struct {
        float x, y;
    } directions[] = {{1.0f, 0.0f}, {0.6f, 0.8f}, {-0.8f, 0.6f}};
    for (const auto& way : directions) {
        for (const float push : {0.4f, 0.75f, 1.0f, 1.4f, 1.7f, 2.5f}) {
            SCOPED_TRACE(testing::Message() << "push " << push << " along " << way.x << ", " << way.y);
            PhysicsWorld local;
            local.Unit(-200, 0, 0);
            local.Element(-185, 0)->collisionMode = 2;
            // Just beyond the widest reach a list could give them at rest.
            CGraphicObject* drone = local.Drone(-22.1f * way.x, -22.1f * way.y, 2, 4.0f);
            CGraphicObject* unit = local.Unit(0, 0, 1, 10.0f);
            local.CreateMap();
            int32_t searches = 0;
            int32_t firstMet = -1;
            Vec3 dronePlace = drone->position, unitPlace = unit->position;
            int32_t expected = -1;
            g_everyReportAction = [&] {
                // After sub-step `searches`' search: did it meet the pair, and should it have?
                const float dx = unitPlace.x - dronePlace.x;
                const float dy = unitPlace.y - dronePlace.y;
                if (expected < 0 && dx * dx + dy * dy < kReach * kReach)
                    expected = searches;
                for (int32_t i = 0; i < local.physics.contactCount && firstMet < 0; ++i) {
                    const PhysicsContact& c = local.physics.contacts[i];
                    if ((c.a == drone && c.b == unit) || (c.a == unit && c.b == drone))
                        firstMet = searches;
                }
                ++searches;
                dronePlace.x += push * way.x;
                dronePlace.y += push * way.y;
                unitPlace.x -= push * way.x;
                unitPlace.y -= push * way.y;
                drone->position = dronePlace;
                unit->position = unitPlace;
            };
            local.physics.SetContactCallback(&ActOnEveryReport);
            local.physics.Step();
            g_everyReportAction = nullptr;
            ASSERT_EQ(searches, NX_CKeltoPhysics::kSubSteps);
            ASSERT_GE(expected, 1) << "the pair starts out of reach and comes within it";
            EXPECT_EQ(firstMet, expected);
        }
    }
}

TEST_F(PhysicsTest, WithoutAMapBodiesMoveButNeverMeet) {
    CGraphicObject* a = world.Element(0, 0);
    CGraphicObject* b = world.Element(5, 0);
    a->velocity = {1.0f, 0.0f, 0.0f};
    world.physics.Step();
    EXPECT_EQ(world.physics.frameContacts, 0);
    EXPECT_NEAR(a->position.x, 1.0f, 1e-5f);
    EXPECT_EQ(b->position.x, 5.0f);
}

TEST_F(PhysicsTest, LevelWallsComeFromSolidHullsAndWholeDoors) {
    CPhysicsSegment* solid = world.Wall(0, 0, 10, 0);
    CPhysicsSegment area({0, 100, 0}, {10, 0, 0});
    world.level.hulls.push_back({0, {&area}});
    CPhysicsSegment doorA({100, 0, 0}, {10, 0, 0});
    CPhysicsSegment doorB({100, 10, 0}, {10, 0, 0});
    CPhysicsSegment orphan({200, 0, 0}, {10, 0, 0});
    world.level.doors.push_back({&doorA, &doorB});
    world.level.doors.push_back({nullptr, &orphan});
    world.CreateMap();

    auto holds = [&](const CPhysicsSegment* edge) {
        int32_t column, row;
        world.map.WorldToCell(edge->position, column, row);
        const NX_CPtrArray& edges = world.map.GetCell(column, row)->hullEdges;
        int found = 0;
        for (int32_t i = 0; i < edges.GetCount(); ++i)
            found += edges.GetAt(i) == edge;
        return found;
    };
    EXPECT_EQ(holds(solid), 1) << "entered once after duplicate removal";
    EXPECT_EQ(holds(&area), 0);
    EXPECT_EQ(holds(&doorA), 1);
    EXPECT_EQ(holds(&doorB), 1);
    EXPECT_EQ(holds(&orphan), 0);
}

TEST_F(PhysicsTest, WallsWithCollisionModeZeroAreIgnored) {
    CPhysicsSegment* wall = world.Wall(-50, 0, 50, 0);
    wall->collisionMode = 0;
    CGraphicObject* circle = world.Element(0, -8);
    world.CreateMap();
    world.physics.Step();
    EXPECT_EQ(circle->position.y, -8.0f);
}

CGraphicObject* g_victim = nullptr;
void DeleteVictim(int32_t, uintptr_t, int32_t, uintptr_t, float) {
    delete g_victim;
    g_victim = nullptr;
}

TEST_F(PhysicsTest, ABodyLeavingDuringTheStepStopsTheProgramInEveryBuild) {
    // The step still holds the body; going on would read freed memory. Both a
    // body of the physics and one the level files with its physics flag off.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool physicsFlag : {true, false}) {
        SCOPED_TRACE(physicsFlag ? "physics flag on" : "filed by the level only");
        EXPECT_DEATH(
            {
                PhysicsWorld local;
                local.Unit(0, 0, 0);
                CGraphicObject* sensor = local.Element(15, 0);
                sensor->collisionMode = 2;
                g_victim = new CGraphicObject;
                g_victim->collisionMode = 1;
                if (physicsFlag)
                    g_victim->EnablePhysics();
                local.level.elements.push_back(g_victim);
                local.physics.SetContactCallback(&DeleteVictim);
                local.CreateMap();
                local.physics.Step();
            },
            "defer it until Step returns");
    }
}

}  // namespace

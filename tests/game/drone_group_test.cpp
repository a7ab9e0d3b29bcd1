#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "engine/maths/angle.h"
#include "engine/physics/kelto_physics.h"
#include "engine/render/vertex_colour.h"
#include "game/player_list.h"
#include "game/ability_shoot.h"
#include "platform/audio/audio_device.h"
#include "tests/game/effects_fixture.h"
#include "tests/game/swarm_hash.h"

namespace {

class ShotThatTakesEveryDrone : public CAbShoot {
public:
    explicit ShotThatTakesEveryDrone(CKeltoUnit* unit) : CAbShoot(unit) {}
    uint32_t ApplyToDrone(CDrone*) override {
        ++offered;
        return 1;
    }
    int32_t offered = 0;
};

class DroneTest : public EffectsTest {
protected:
    void SetUp() override {
        EffectsTest::SetUp();
        level = &MakeLevel();
    }

    // A unit at the origin with drones standing still beside it.
    CKeltoUnit* MakeUnit(int32_t drones, int32_t playerId = 0) {
        CKeltoUnit* unit = AddUnit(playerId, drones);
        unit->colour[0] = 1.0f;
        unit->colour[1] = 0.5f;
        unit->colour[2] = 0.0f;
        for (int32_t i = 0; i < drones; ++i)
            DroneOf(unit->droneGroup, i)->renderObject->velocity = {};
        return unit;
    }

    TestLevelstate* level = nullptr;
};

// The largest length whose fast estimate is at most the value.
float MeasuredAs(float value) {
    float length = value;
    for (int32_t step = 0; step < 100000 && FastLength2D(length, 0.0f) > value; ++step)
        length = std::nextafter(length, 0.0f);
    return length;
}

// FNV-1a over the bits of every drone's position and velocity.
uint64_t HashDrones(const CDroneGroup& group) {
    FloatHash hash;
    hash.AddDrones(group);
    return hash.hash;
}

}  // namespace

TEST_F(DroneTest, MenuFlockHas150DronesOnAWideDisc) {
    CDroneGroup* flock = new CDroneGroup(nullptr);
    ASSERT_EQ(flock->drones.GetCount(), kMenuFlockDrones);
    EXPECT_EQ(level->droneGroups.GetAt(0), flock);
    for (int32_t i = 0; i < kMenuFlockDrones; ++i) {
        const CDrone* drone = DroneOf(flock, i);
        const CGraphicObject& body = *drone->renderObject;
        const float radius = std::hypot(body.position.x, body.position.y);
        EXPECT_GE(radius, 699.9f) << i;
        EXPECT_LE(radius, 2900.1f) << i;
        EXPECT_EQ(drone->state, kDroneActive);
        EXPECT_EQ(body.typeId, -1);
        EXPECT_EQ(body.maxSpeed, -1.0f);
        EXPECT_EQ(body.mass, 0.05f);
        EXPECT_EQ(body.linearDamping, 0.018f);
        EXPECT_EQ(drone->steeringStrength, 0.15f);
        EXPECT_EQ(body.physicsEnabled, 1u);
        EXPECT_EQ(body.visible, 0u) << "drones are drawn by the group only";
        EXPECT_EQ(reinterpret_cast<CDrone*>(body.userData), drone);
        EXPECT_NE(drone->trailSlot, kNoTrailSlot);
        EXPECT_EQ(trails->GetSlot(drone->trailSlot).max, 8);
    }
    flock->AddDrones(0, 0, 0);
    flock->AddDrones(-4, 0, 0);
    EXPECT_EQ(flock->drones.GetCount(), kMenuFlockDrones);
    flock->KillAll();  // only a group with an owner parks its drones
    EXPECT_EQ(DroneOf(flock, 0)->state, kDroneActive);
    delete flock;
    EXPECT_EQ(level->droneGroups.GetCount(), 0);
    EXPECT_EQ(trails->CountUsed(), kMenuFlockDrones) << "released slots scroll out before they are free";
}

TEST_F(DroneTest, DronesOfAUnitTakeItsIdentityAndContactGroup) {
    CKeltoUnit* unit = AddUnit(3, 2);
    unit->droneGroup->AddDrones(2, 4, 1);
    ASSERT_EQ(unit->droneGroup->drones.GetCount(), 4);
    const CDrone* drone = DroneOf(unit->droneGroup, 3);
    EXPECT_EQ(drone->renderObject->group, 4);
    EXPECT_EQ(DroneOf(unit->droneGroup, 0)->renderObject->group, 0);
    EXPECT_EQ(drone->renderObject->typeId, 3);
    EXPECT_EQ(drone->renderObject->maxSpeed, 500.0f);
    EXPECT_LE(std::fabs(drone->renderObject->position.x), 2.5f);
    EXPECT_LE(std::fabs(drone->renderObject->position.y), 2.5f);
    EXPECT_EQ(drone->steeringStrength, 0.3615f);
    EXPECT_EQ(drone->renderObject->linearDamping, 0.06f);
}

TEST_F(DroneTest, DisableActsOnlyOnActiveUnprotectedDrones) {
    CKeltoUnit* unit = MakeUnit(1);
    CDrone* drone = DroneOf(unit->droneGroup, 0);
    struct Case {
        uint32_t state;
        uint32_t protect;
        uint32_t after;
    };
    const Case cases[] = {
        {kDroneActive, 0, kDroneStray},  {kDroneActive, 1, kDroneActive}, {kDroneIdle, 0, kDroneIdle},
        {kDroneParked, 0, kDroneParked}, {kDroneDead, 0, kDroneDead},     {kDroneStray, 0, kDroneStray},
    };
    for (const Case& c : cases) {
        drone->state = c.state;
        drone->protect = c.protect;
        drone->Disable();
        EXPECT_EQ(drone->state, c.after) << c.state << " protect " << c.protect;
    }
    // The protection lasts one frame: every update clears it.
    drone->state = kDroneActive;
    drone->protect = 1;
    unit->droneGroup->Update();
    drone->Disable();
    EXPECT_EQ(drone->state, kDroneStray);
}

TEST_F(DroneTest, CountAliveSkipsDeadAndStrayDrones) {
    CKeltoUnit* unit = MakeUnit(5);
    const uint32_t states[5] = {kDroneDead, kDroneActive, kDroneIdle, kDroneStray, kDroneParked};
    for (int32_t i = 0; i < 5; ++i)
        DroneOf(unit->droneGroup, i)->state = states[i];
    EXPECT_EQ(unit->droneGroup->CountAlive(), 3);
}

TEST_F(DroneTest, PurgingKeepsTheOrderOfTheRest) {
    CKeltoUnit* unit = MakeUnit(6);
    CDrone* kept[3] = {DroneOf(unit->droneGroup, 1), DroneOf(unit->droneGroup, 2), DroneOf(unit->droneGroup, 4)};
    for (int32_t i : {0, 3, 5})
        DroneOf(unit->droneGroup, i)->state = kDroneDead;
    const int32_t objects = g_GraphicObjectCount;
    unit->droneGroup->PurgeDeadDrones();
    ASSERT_EQ(unit->droneGroup->drones.GetCount(), 3);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(DroneOf(unit->droneGroup, i), kept[i]) << i;
    EXPECT_EQ(g_GraphicObjectCount, objects - 3) << "purged drones take their bodies with them";
}

TEST_F(DroneTest, ParkedDronesSitAtTheirOwnerWithoutTrailAndReviveWithOne) {
    CKeltoUnit* unit = MakeUnit(3);
    const uint32_t firstSlot = DroneOf(unit->droneGroup, 0)->trailSlot;
    unit->droneGroup->KillAll();
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(DroneOf(unit->droneGroup, i)->state, kDroneParked);
        EXPECT_EQ(DroneOf(unit->droneGroup, i)->trailSlot, kNoTrailSlot);
    }
    EXPECT_EQ(trails->GetSlot(firstSlot).state, kTrailReleased);
    EXPECT_GT(effects->particles.GetCount(), 0) << "parking shows each drone's burst";

    // A parked drone that still holds a slot feeds it nothing.
    CDrone* drone = DroneOf(unit->droneGroup, 0);
    drone->trailSlot = trails->Allocate(8);
    unit->body->position = {100.0f, 50.0f, 0.0f};
    for (int32_t frame = 0; frame < 3; ++frame) {
        unit->droneGroup->Update();
        for (int32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(DroneOf(unit->droneGroup, i)->renderObject->position.x, 100.0f);
            EXPECT_EQ(DroneOf(unit->droneGroup, i)->renderObject->position.y, 50.0f);
        }
        EXPECT_EQ(trails->GetSlot(drone->trailSlot).points[0].position.z, 0.0f) << "never fed";
    }
    EXPECT_EQ(VertexCount(unit->droneGroup->drawing), 0u) << "parked drones are not drawn";
    trails->Release(drone->trailSlot);
    drone->trailSlot = kNoTrailSlot;

    unit->droneGroup->ReviveAll();
    for (int32_t i = 0; i < 3; ++i) {
        const CDrone* revived = DroneOf(unit->droneGroup, i);
        EXPECT_EQ(revived->state, kDroneActive);
        EXPECT_EQ(revived->outOfRange, 0);
        ASSERT_NE(revived->trailSlot, kNoTrailSlot);
        EXPECT_EQ(trails->GetSlot(revived->trailSlot).max, 13);
    }
}

TEST_F(DroneTest, FollowTargetLiesBehindAMovingOwnerUntilTheDroneIsWithin20) {
    // Steering measures with the fast length estimate: where it reads exactly 20, and 0.05.
    const float at20 = MeasuredAs(20.0f);
    ASSERT_EQ(FastLength2D(at20, 0.0f), 20.0f);
    const float above20 = std::nextafter(at20, 100.0f);
    ASSERT_GT(FastLength2D(above20, 0.0f), 20.0f);
    const float slow = MeasuredAs(0.05f);
    ASSERT_LE(FastLength2D(0.0f, slow), 0.05f);
    CKeltoUnit* unit = MakeUnit(0);
    CDroneGroup& group = *unit->droneGroup;
    const Vec3 heading = {1.0f, 0.0f, 0.0f};

    // An owner at rest or moving at 0.05 has no "behind": the point is the owner.
    for (const float speed : {0.0f, slow}) {
        unit->body->velocity = {0.0f, speed, 0.0f};
        const Vec3 target = group.GetFollowTarget({300.0f, 0.0f, 0.0f}, heading, 0.0f);
        EXPECT_EQ(target.x, 0.0f) << speed;
        EXPECT_EQ(target.y, 0.0f) << speed;
    }
    unit->body->velocity = {0.0f, 0.06f, 0.0f};
    Vec3 target = group.GetFollowTarget({300.0f, 0.0f, 0.0f}, heading, 0.0f);
    EXPECT_NEAR(target.y, -30.0f, 0.01f);

    // Above 20 the point itself; at exactly 20 the drone keeps its own course, 40 ahead.
    unit->body->velocity = {};
    target = group.GetFollowTarget({above20, 0.0f, 0.0f}, heading, 0.0f);
    EXPECT_EQ(target.x, 0.0f);
    for (const float side : {0.0f, 1.0f}) {
        target = group.GetFollowTarget({at20, 0.0f, 0.0f}, heading, side);
        const float dx = target.x - at20, dy = target.y;
        EXPECT_NEAR(std::hypot(dx, dy), 40.0f, 0.2f) << side;
        const float turn = std::atan2(dy, dx);
        EXPECT_LE(std::fabs(turn), 0.2501f) << side;
        EXPECT_TRUE(side == 1.0f ? turn <= 0.0f : turn >= 0.0f) << "side 1 turns clockwise";
    }
    // A drone at rest there has no course: it stays put instead of becoming NaN.
    target = group.GetFollowTarget({at20, 0.0f, 0.0f}, {}, 0.0f);
    EXPECT_EQ(target.x, at20);
    EXPECT_EQ(target.y, 0.0f);
}

TEST_F(DroneTest, SteeringAtTheTargetItselfKeepsTheVelocityFinite) {
    CKeltoUnit* unit = MakeUnit(1);
    CDrone* drone = DroneOf(unit->droneGroup, 0);
    drone->renderObject->position = {12.0f, -7.0f, 0.0f};
    drone->renderObject->velocity = {0.5f, 0.25f, 0.0f};
    drone->SteerTowards({12.0f, -7.0f, 0.0f}, 1.0f);
    EXPECT_EQ(drone->renderObject->velocity.x, 0.5f);
    EXPECT_EQ(drone->renderObject->velocity.y, 0.25f);

    // A drone sitting on its owner at rest follows without a NaN, frame after frame.
    drone->renderObject->position = {};
    drone->renderObject->velocity = {};
    for (int32_t frame = 0; frame < 10; ++frame) {
        unit->droneGroup->Update();
        ASSERT_TRUE(Finite(drone->renderObject->velocity)) << frame;
    }
}

TEST_F(DroneTest, SteeringPushesTowardsTheTarget) {
    CKeltoUnit* unit = MakeUnit(1);
    CDrone* drone = DroneOf(unit->droneGroup, 0);
    drone->renderObject->position = {};
    drone->SteerTowards({0.0f, 100.0f, 0.0f}, 1.0f);
    const Vec3& v = drone->renderObject->velocity;
    EXPECT_EQ(v.x, 0.0f);
    // (RandomFloat(0.9) + 0.5) x 0.3615 x 1.2
    EXPECT_GE(v.y, 0.5f * 0.3615f * 1.2f - 1e-6f);
    EXPECT_LE(v.y, 1.4f * 0.3615f * 1.2f + 1e-6f);
}

TEST_F(DroneTest, AbilitiesTakeActiveDronesBeforeTheyFollow) {
    CKeltoUnit* unit = MakeUnit(2);
    auto* shot = new ShotThatTakesEveryDrone(unit);
    delete unit->shootAbility;
    unit->shootAbility = shot;
    DroneOf(unit->droneGroup, 1)->state = kDroneIdle;
    unit->droneGroup->Update();
    EXPECT_EQ(shot->offered, 1) << "idle drones are not offered";
    EXPECT_EQ(DroneOf(unit->droneGroup, 0)->renderObject->velocity.x, 0.0f);
    EXPECT_EQ(DroneOf(unit->droneGroup, 0)->renderObject->velocity.y, 0.0f) << "a taken drone does not steer";
}

TEST_F(DroneTest, OutOfRangeForMoreThan60FramesMakesADroneStray) {
    CKeltoUnit* unit = MakeUnit(2);
    CDrone* longOut = DroneOf(unit->droneGroup, 0);
    CDrone* justOut = DroneOf(unit->droneGroup, 1);
    CPlayerRecord* record = g_PlayerList->FindPlayer(0);
    ASSERT_NE(record, nullptr);
    int32_t frames = 0;
    while (longOut->state == kDroneActive && frames < 64) {
        longOut->outOfRange = 61;  // the owner counts it
        justOut->outOfRange = 60;
        unit->droneGroup->Update();
        ++frames;
    }
    EXPECT_EQ(longOut->state, kDroneStray) << "a one-in-two chance each frame";
    EXPECT_GE(longOut->strayTimer, 600);
    EXPECT_LT(longOut->strayTimer, 630);
    EXPECT_EQ(justOut->state, kDroneActive);
    EXPECT_EQ(record->counters[kStrayDroneCounter], 1);
    EXPECT_EQ(unit->droneGroup->CountAlive(), 1);
}

TEST_F(DroneTest, StrainCutsADroneOffAtOne) {
    struct Case {
        float strain;
        uint32_t hold;
        bool cut;
    };
    // Without the hold the strain decays by 0.99 before the test.
    const Case cases[] = {{1.0102f, 0, true}, {1.01f, 0, false}, {1.0f, 1, true}, {0.999f, 1, false}};
    for (const Case& c : cases) {
        CKeltoUnit* unit = MakeUnit(1);
        unit->activityHigh = c.hold;
        unit->activityValue = 0.25f;
        CDrone* drone = DroneOf(unit->droneGroup, 0);
        drone->strain = c.strain;
        unit->droneGroup->Update();
        if (c.cut) {
            EXPECT_EQ(drone->state, kDroneStray) << c.strain << " cut off strays at once";
            EXPECT_EQ(drone->outOfRange, 61) << c.strain;
            EXPECT_EQ(drone->strain, 0.0f) << c.strain;
            EXPECT_EQ(drone->recovery, 175) << c.strain;
            EXPECT_EQ(drone->lost, 1u) << c.strain;
        } else {
            EXPECT_EQ(drone->state, kDroneActive) << c.strain;
            EXPECT_EQ(drone->outOfRange, 0) << c.strain;
            EXPECT_EQ(drone->strain, c.hold ? c.strain : c.strain * 0.99f) << c.strain;
        }
    }
}

TEST_F(DroneTest, ADroneLongOutOfRangeCirclesALostPointInsideTheLevel) {
    CKeltoUnit* unit = MakeUnit(1);
    CDrone* drone = DroneOf(unit->droneGroup, 0);
    drone->renderObject->position = {500.0f, 500.0f, 0.0f};
    drone->outOfRange = 49;
    unit->droneGroup->Update();
    EXPECT_EQ(drone->lost, 0u);
    drone->outOfRange = 50;
    unit->droneGroup->Update();
    ASSERT_EQ(drone->lost, 1u);
    EXPECT_LE(std::fabs(drone->lostPoint.x - 500.0f), 15.0f);
    EXPECT_LE(std::fabs(drone->lostPoint.y - 500.0f), 15.0f);

    // Candidates outside the level are never taken: a wall without corners
    // gives the level bounds of +-450, and a level of walls but no area holds
    // no point. Inside they are: a level without walls holds every point.
    CLevelGeometry& geometry = UseGeometry();
    geometry.AddHull(new CHull(level->NextHullId()));
    geometry.ComputeBounds();
    ASSERT_FALSE(IsPointInCurrentLevel(500.0f, 500.0f));
    const Vec3 held = drone->lostPoint;
    for (int32_t frame = 0; frame < 40; ++frame)
        unit->droneGroup->Update();
    EXPECT_EQ(drone->lostPoint.x, held.x);
    EXPECT_EQ(drone->lostPoint.y, held.y);
    geometry.obstacleHulls.RemoveAll();
    geometry.areaHulls.RemoveAll();
    ASSERT_TRUE(IsPointInCurrentLevel(500.0f, 500.0f));
    for (int32_t frame = 0; frame < 40; ++frame)
        unit->droneGroup->Update();
    EXPECT_NE(drone->lostPoint.x, held.x);

    drone->outOfRange = 0;
    unit->droneGroup->Update();
    EXPECT_EQ(drone->lost, 0u);
}

TEST_F(DroneTest, AStrayDriftsOnInThePhysicsStepAndTouchesWallsOnlyWhileLost) {
    CKeltoUnit* unit = MakeUnit(1);
    CDrone* drone = DroneOf(unit->droneGroup, 0);
    drone->renderObject->velocity = {1.0f, 0.0f, 0.0f};
    drone->Disable();
    unit->droneGroup->Update();
    EXPECT_EQ(drone->renderObject->physicsEnabled, 1u);
    EXPECT_EQ(drone->renderObject->collisionMode, 0u);
    EXPECT_EQ(drone->renderObject->filterFlags, 0u);
    NX_CKeltoPhysics stepper(engine->objectList);
    const float before = drone->renderObject->position.x;
    stepper.Step();
    EXPECT_GT(drone->renderObject->position.x, before);

    drone->outOfRange = 70;
    drone->strayTimer = 100;
    unit->droneGroup->Update();
    ASSERT_EQ(drone->lost, 1u);
    EXPECT_EQ(drone->renderObject->collisionMode, 1u);
    EXPECT_EQ(drone->renderObject->filterFlags, 1u);
    EXPECT_EQ(drone->strayTimer, 99);
}

TEST_F(DroneTest, LookAndTrailFollowTheState) {
    CKeltoUnit* unit = MakeUnit(1);
    CDrone* drone = DroneOf(unit->droneGroup, 0);
    struct Case {
        uint32_t state;
        uint32_t lost;
        float red, green, blue;
        float alpha;
        float trail;  // share of the alpha the trail point takes
    };
    // At rest: the owner's colour (1, 0.5, 0), with half the saturation when idle or stray.
    const Case cases[] = {
        {kDroneActive, 0, 1.0f, 0.5f, 0.0f, 0.7f, 0.15f},
        {kDroneIdle, 0, 1.0f, 0.75f, 0.5f, 0.5f, 0.15f},
        {kDroneStray, 0, 1.0f, 0.75f, 0.5f, 0.5f, 0.15f * 1.5f},
        {kDroneStray, 1, 1.0f, 0.75f, 0.5f, 0.5f, 0.15f * 1.8f},
    };
    for (const Case& c : cases) {
        drone->state = c.state;
        drone->lost = c.lost;
        drone->renderObject->velocity = {};
        drone->ApplyOwnerTuning();
        drone->UpdateVisual(1);
        const CGraphicObject& body = *drone->renderObject;
        EXPECT_NEAR(body.colorRed, c.red, 1e-5f) << c.state;
        EXPECT_NEAR(body.colorGreen, c.green, 1e-5f) << c.state;
        EXPECT_NEAR(body.colorBlue, c.blue, 1e-5f) << c.state;
        EXPECT_NEAR(body.alpha, c.alpha, 1e-6f) << c.state;
        EXPECT_EQ(body.visible, 0u);
        EXPECT_EQ(body.radius, 0.9f * 8.0f);
        const TrailPoint& head = trails->GetSlot(drone->trailSlot).points[0];
        EXPECT_NEAR(head.alpha, c.alpha * c.trail, 1e-6f) << c.state;
        EXPECT_EQ(head.width, 2.0f);
    }
    // The paler colour follows the owner's colour when that changes.
    const float ownColour[3] = {unit->colour[0], unit->colour[1], unit->colour[2]};
    unit->colour[0] = 0.0f;
    unit->colour[1] = 0.0f;
    unit->colour[2] = 1.0f;
    drone->ApplyOwnerTuning();
    drone->UpdateVisual(1);
    EXPECT_NEAR(drone->renderObject->colorRed, 0.5f, 1e-5f);
    EXPECT_NEAR(drone->renderObject->colorGreen, 0.5f, 1e-5f);
    EXPECT_NEAR(drone->renderObject->colorBlue, 1.0f, 1e-5f);
    std::copy(ownColour, ownColour + 3, unit->colour);
    drone->ApplyOwnerTuning();
    // A fast active drone is brighter and stretched along its motion.
    drone->state = kDroneActive;
    drone->renderObject->velocity = {0.0f, 5.0f, 0.0f};
    drone->UpdateVisual(1);
    const float g = 5.0f * 0.16f;  // lengths are the fast estimate, within 0.1%
    EXPECT_NEAR(drone->renderObject->colorRed, (g - 0.3f) * 0.5f + 1.0f, 1e-3f);
    EXPECT_NEAR(drone->renderObject->alpha, g * 0.15f + 0.7f, 1e-3f);
    EXPECT_EQ(drone->renderObject->stretchMode, 1u);
    EXPECT_NEAR(drone->renderObject->stretchFactor, 1.0f + g, 1e-3f);
    EXPECT_NEAR(drone->renderObject->stretchSin, 1.0f, 1e-3f);
}

TEST_F(DroneTest, DrawingGivesEachShownDroneAComet) {
    CKeltoUnit* unit = MakeUnit(4);
    DroneOf(unit->droneGroup, 2)->state = kDroneDead;
    DroneOf(unit->droneGroup, 3)->state = kDroneParked;
    for (int32_t i = 0; i < 2; ++i) {
        DroneOf(unit->droneGroup, i)->renderObject->position = {float(i) * 100.0f, 0.0f, 0.0f};
        DroneOf(unit->droneGroup, i)->renderObject->alpha = 1.0f;
    }
    DroneOf(unit->droneGroup, 1)->renderObject->velocity = {6.0f, 0.0f, 0.0f};
    unit->droneGroup->Draw();
    ASSERT_EQ(VertexCount(unit->droneGroup->drawing), 2u * 72u);
    const ColourVertex* v = Vertices(unit->droneGroup->drawing);
    // At rest the disc is round; moving, its back is drawn out against the motion.
    float restMin = 1e9f, restMax = -1e9f, movingMin = 1e9f, movingMax = -1e9f;
    for (uint32_t i = 0; i < 72; ++i) {
        restMin = std::fmin(restMin, v[i].x);
        restMax = std::fmax(restMax, v[i].x);
        movingMin = std::fmin(movingMin, v[72 + i].x - 100.0f);
        movingMax = std::fmax(movingMax, v[72 + i].x - 100.0f);
    }
    EXPECT_NEAR(restMin, -restMax, 1e-4f);
    EXPECT_GT(restMax, 0.0f);
    EXPECT_GT(-movingMin, 3.0f * movingMax) << "a comet's tail";
}

TEST_F(DroneTest, ACometsCoreIsOpaqueAndItsRimClearInTheDronesColour) {
    CKeltoUnit* unit = MakeUnit(1);
    CGraphicObject& body = *DroneOf(unit->droneGroup, 0)->renderObject;
    body.velocity = {};
    body.alpha = 1.0f;
    body.colorRed = 1.0f;
    body.colorGreen = 0.5f;
    body.colorBlue = 0.25f;
    unit->droneGroup->Draw();
    ASSERT_EQ(VertexCount(unit->droneGroup->drawing), 72u);
    const ColourVertex* v = Vertices(unit->droneGroup->drawing);
    const float brightness = 0.3f;  // of a resting drone at full alpha
    const uint32_t core = PackVertexColour(1.0f * brightness, 0.5f * brightness, 0.25f * brightness, 1.0f);
    const uint32_t rim = PackVertexColour((1.0f + 0.02f) * brightness, (0.5f + 0.02f) * brightness,
                                          (0.25f + 0.02f) * brightness, 0.0f);
    ASSERT_GT(core >> 16 & 0xFF, core & 0xFF) << "red and blue tell apart";
    // Each sector: the centre, three inner corners, the outer one, the inner,
    // two outer and the inner again.
    const bool outer[9] = {false, false, false, false, true, false, true, true, false};
    for (uint32_t i = 0; i < 72; ++i)
        EXPECT_EQ(v[i].colour, outer[i % 9] ? rim : core) << i;
}

TEST_F(DroneTest, ADroneNeverShrinksAsItPassesTheGlowSpeed) {
    CKeltoUnit* unit = MakeUnit(2);
    const float speeds[2] = {2.69f, 2.71f};  // ratio 0.1793 and 0.1807 of 15
    for (int32_t i = 0; i < 2; ++i) {
        DroneOf(unit->droneGroup, i)->renderObject->velocity = {0.0f, speeds[i], 0.0f};
        DroneOf(unit->droneGroup, i)->renderObject->alpha = 1.0f;
    }
    unit->droneGroup->Draw();
    const ColourVertex* v = Vertices(unit->droneGroup->drawing);
    // The front rim point of each drone: sector 0 lies along the motion.
    auto frontReach = [&](int32_t drone) {
        float reach = -1e9f;
        for (uint32_t i = 0; i < 72; ++i)
            reach = std::fmax(reach, v[uint32_t(drone) * 72 + i].y - DroneOf(unit->droneGroup, drone)->renderObject->position.y);
        return reach;
    };
    EXPECT_NEAR(frontReach(1), frontReach(0), frontReach(0) * 0.01f);
}

TEST_F(DroneTest, MenuDronesChaseAFlashInViewAndIgnoreOneBehind) {
    CFlashList& flashes = UseFlashList();
    CDroneGroup* flock = new CDroneGroup(nullptr);
    CDrone* drone = DroneOf(flock, 0);
    drone->renderObject->position = {5000.0f, 5000.0f, 0.0f};  // far from the others
    drone->renderObject->velocity = {1.0f, 0.0f, 0.0f};
    flashes.Add(new CFlash(kFlashMenu, {4000.0f, 5000.0f, 0.0f}));  // straight behind
    drone->Update();
    EXPECT_EQ(drone->approachStep, 0.5f) << "nothing to chase: it wanders";

    drone->renderObject->velocity = {1.0f, 0.0f, 0.0f};
    drone->targetPoint = {5000.0f, 5000.0f, 0.0f};
    flashes.Add(new CFlash(kFlashMenu, {5300.0f, 5000.0f, 0.0f}));
    drone->Update();
    EXPECT_EQ(drone->approachStep, 20.0f);
    EXPECT_NEAR(drone->targetPoint.x, 5020.0f, 0.02f) << "the chased point closes in by the step";
    EXPECT_GT(drone->renderObject->velocity.x, 1.0f);
    delete flock;
}

// A chasing drone takes the flash of the highest score, where scores lie
// close together either way round, against a nearer flash behind, and among
// more flashes than it bounds.
TEST_F(DroneTest, MenuDronesChaseTheFlashOfTheHighestScore) {
    struct Case {
        const char* what;
        std::vector<Vec3> flashes;  // offsets from the drone, which flies along +x
        float towardsX, towardsY;   // the direction the chased point takes; 0, 0: none is chased
    };
    // A lone flash 300 away, turned from the heading by the view's edge
    // (0.9 pi) and then some.
    const auto turnedBy = [](float past) {
        const double turn = 0.9 * 3.14159265358979 + double(past);
        return Vec3{float(std::cos(turn) * 300.0), float(std::sin(turn) * 300.0), 0.0f};
    };
    const Vec3 inside = turnedBy(-0.002f), outside = turnedBy(0.002f), wellInside = turnedBy(-0.5f);
    std::vector<Vec3> many(69, Vec3{1600.0f, 0.0f, 0.0f});
    for (size_t i = 0; i < many.size(); ++i)
        many[i].y = float(i) - 34.0f;  // out of reach: nearness 0, turn about 0
    many.push_back({150.0f, 40.0f, 0.0f});
    const Case cases[] = {
        // Straight ahead at 300 against one at 290 turned by 0.08 (it wins
        // by 0.005) or by 0.11 (it loses by 0.004), either listed first.
        {"turned less, listed first", {{289.072f, 23.175f, 0.0f}, {300.0f, 0.0f, 0.0f}}, 289.072f, 23.175f},
        {"turned less, listed last", {{300.0f, 0.0f, 0.0f}, {289.072f, 23.175f, 0.0f}}, 289.072f, 23.175f},
        {"turned more, listed first", {{288.247f, 31.836f, 0.0f}, {300.0f, 0.0f, 0.0f}}, 1.0f, 0.0f},
        {"turned more, listed last", {{300.0f, 0.0f, 0.0f}, {288.247f, 31.836f, 0.0f}}, 1.0f, 0.0f},
        {"nearer one behind", {{-30.0f, 1.0f, 0.0f}, {600.0f, 0.0f, 0.0f}}, 1.0f, 0.0f},
        {"ahead beats aside", {{0.0f, 200.0f, 0.0f}, {200.0f, 0.0f, 0.0f}}, 1.0f, 0.0f},
        {"seventy flashes", many, 150.0f, 40.0f},
        // Alone, surely in view by the bounds, or near the view's edge where
        // the angles decide.
        {"alone, well in view", {wellInside}, wellInside.x, wellInside.y},
        {"alone, just in view", {inside}, inside.x, inside.y},
        {"alone, just out of view", {outside}, 0.0f, 0.0f},
        {"just out of view, beside one far off", {outside, {1600.0f, 0.0f, 0.0f}}, 1.0f, 0.0f},
    };
    CFlashList& flashes = UseFlashList();
    CDroneGroup* flock = new CDroneGroup(nullptr);
    CDrone* drone = DroneOf(flock, 0);
    const Vec3 start = {5000.0f, 5000.0f, 0.0f};  // far from the others
    for (const Case& c : cases) {
        while (flashes.GetCount() > 0) {
            delete flashes.Get(flashes.GetCount() - 1);
            flashes.flashes.RemoveAt(flashes.GetCount() - 1);
        }
        for (const Vec3& offset : c.flashes)
            flashes.Add(new CFlash(kFlashMenu, Vec3Add(start, offset)));
        ASSERT_EQ(flashes.GetCount(), int32_t(c.flashes.size())) << c.what;
        drone->renderObject->position = start;
        drone->renderObject->velocity = {1.0f, 0.0f, 0.0f};
        drone->targetPoint = start;
        drone->Update();
        const float dx = drone->targetPoint.x - start.x, dy = drone->targetPoint.y - start.y;
        const float length = std::sqrt(c.towardsX * c.towardsX + c.towardsY * c.towardsY);
        if (length == 0.0f) {
            EXPECT_EQ(drone->approachStep, 0.5f) << c.what << ": nothing to chase";
            continue;
        }
        EXPECT_EQ(drone->approachStep, 20.0f) << c.what;
        EXPECT_NEAR(dx, c.towardsX / length * 20.0f, 0.05f) << c.what;
        EXPECT_NEAR(dy, c.towardsY / length * 20.0f, 0.05f) << c.what;
    }
    delete flock;
}

// Spacing decides by the squared length where the fast length is surely on
// one side of its ranges: that holds while the fast length errs by under
// 0.2% over, and never under but for rounding, at any scale.
TEST(FlockSpacing, TheFastLengthErrsByUnderTwoPerMille) {
    std::mt19937 draw(90);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int32_t i = 0; i < 200000; ++i) {
        const float scale = std::ldexp(1.0f, i % 40 - 20);
        const float x = unit(draw) * scale, y = unit(draw) * scale;
        const double exact = std::sqrt(double(x) * x + double(y) * y);
        if (exact == 0.0)
            continue;
        const double ratio = double(FastLength2D(x, y)) / exact;
        ASSERT_GT(ratio, 1.0 - 1e-6) << x << " " << y;
        ASSERT_LT(ratio, 1.002) << x << " " << y;
    }
}

// A drone's spacing tells ahead and right from the plain signs where they
// agree with the angles, and from the angles where they might not: on and
// near the heading, its reverse and its sides, for zero, signed-zero, tiny
// and huge vectors, the answer is the angles' own.
TEST(FlockSpacing, TheSideOfANeighbourIsTheAnglesAnswerBitForBit) {
    auto check = [](float vx, float vy, float dx, float dy) {
        const float heading = Angle2D(vx, vy);
        const float a = AngleDifference(heading, Angle2D(dx, dy));
        const SpacingSide side = SpacingSideOf(heading, vx, vy, dx, dy);
        EXPECT_EQ(side.ahead, std::fabs(a) < kHalfPi) << vx << " " << vy << " / " << dx << " " << dy;
        EXPECT_EQ(side.right, a > 0.0f) << vx << " " << vy << " / " << dx << " " << dy;
        return side.ahead == (std::fabs(a) < kHalfPi) && side.right == (a > 0.0f);
    };
    const float tiny = std::numeric_limits<float>::denorm_min();
    const float cases[][4] = {
        {1, 0, 1, 0},       {1, 0, -1, 0},      {1, 0, 0, 1},        {1, 0, 0, -1},      {1, 0, -1, -0.0f},
        {1, 0, -1, 0.0f},   {-1, -0.0f, 1, 0},  {-1, 0.0f, -1, 0},   {0, 0, 1, 1},       {0, 0, -1, -1},
        {-0.0f, 0, -1, 1},  {0, -0.0f, 1, -1},  {3, 4, 0, 0},        {3, 4, -0.0f, -0.0f}, {1, 0, tiny, 0},
        {1, 0, -tiny, tiny}, {tiny, 0, 0, tiny}, {tiny, tiny, -tiny, 0}, {1e30f, 1, 1, 1e-30f}, {1, 1, 1e30f, -1e30f},
        {0.1f, 0.3f, -0.3f, 0.1f}, {0.1f, 0.3f, 0.3f, -0.1f}, {5, 5, 89, 89}, {-7, 2, 7, -2},
    };
    for (const auto& c : cases)
        check(c[0], c[1], c[2], c[3]);
    // Neighbours turned from the velocity by just about 0, pi/2, pi and
    // -pi/2, and anywhere, at the distances spacing looks at.
    std::mt19937 draw(107);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    int32_t wrong = 0;
    for (int32_t i = 0; i < 400000 && wrong < 5; ++i) {
        const float vx = unit(draw) * (i % 3 == 0 ? 1e-3f : 12.0f), vy = unit(draw) * 12.0f;
        const double base = std::atan2(double(vy), double(vx)) + (i % 5) * 1.5707963267948966;
        const double turn = base + unit(draw) * (i % 4 == 0 ? 1.0 : i % 4 == 1 ? 1e-3 : i % 4 == 2 ? 1e-6 : 1e-8);
        const double reach = 1.0 + (unit(draw) + 1.0) * 45.0;
        wrong += check(vx, vy, float(std::cos(turn) * reach), float(std::sin(turn) * reach)) ? 0 : 1;
    }
}

// The flock sums every drone's spacing at once where the processor allows:
// each drone's sums are the bits its own loop over the others gives, for a
// clump with drones on one spot, neighbours at the edges of the close range
// and the reach, straight ahead and behind, a drone standing still, one
// barely moving, one far off, a pair in reach far from the middle, and
// positions not finite; a drone whose velocity changed since sums its own.
// The sums hold as drones move and after one is deleted.
TEST_F(DroneTest, TheFlocksSpacingSumsAreEachDronesOwnBitForBit) {
    CDroneGroup* flock = new CDroneGroup(nullptr);
    std::mt19937 draw(31);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const int32_t count = flock->drones.GetCount();
    for (int32_t i = 0; i < count; ++i) {
        CGraphicObject& body = *DroneOf(flock, i)->renderObject;
        body.position = {unit(draw) * 120.0f, unit(draw) * 120.0f, 0.0f};
        body.velocity = {unit(draw) * 12.0f, unit(draw) * 12.0f, 0.0f};
    }
    auto place = [&](int32_t i, float x, float y, float vx, float vy) {
        DroneOf(flock, i)->renderObject->position = {x, y, 0.0f};
        DroneOf(flock, i)->renderObject->velocity = {vx, vy, 0.0f};
    };
    place(0, 0.0f, 0.0f, 1.0f, 0.0f);
    place(1, 0.0f, 0.0f, -1.0f, 0.0f);                       // on the first one's spot
    place(2, 20.0f, 0.0f, 0.0f, 0.0f);                        // at the close range, standing still
    place(3, 90.0f, 0.0f, std::numeric_limits<float>::denorm_min(), 0.0f);  // at the reach, barely moving
    place(4, -89.9f, 0.0f, 3.0f, 0.0f);                       // just in reach, straight behind
    place(5, 19.99f, 0.01f, 0.0f, 2.0f);
    place(6, 0.0f, 90.05f, 5.0f, 5.0f);
    place(7, 5000.0f, -5000.0f, 1.0f, 1.0f);                  // far off
    for (int32_t i = 8; i < 40; ++i) {  // neighbours near the edges, ahead, behind and aside
        const float reach = (i % 2 ? 20.0f : 90.0f) * (1.0f + unit(draw) * 0.03f);
        const float turn = float(i % 4) * 1.5707964f + unit(draw) * (i % 3 ? 1e-5f : 0.5f);
        place(i, std::cos(turn) * reach, std::sin(turn) * reach, 4.0f, 0.0f);
    }
    place(40, 2.0e6f, 0.0f, 1.0f, 0.0f);  // a pair in reach of each other, far off
    place(41, 2.0e6f + 50.0f, 0.0f, -1.0f, 0.0f);
    place(42, std::numeric_limits<float>::infinity(), 0.0f, 1.0f, 0.0f);
    place(43, std::numeric_limits<float>::quiet_NaN(), 3.0f, 1.0f, 0.0f);
    // Around one drone, neighbours in steps of 0.18% across both edges'
    // bands, where the fast length decides, on every side of its heading.
    place(44, 300.0f, 0.0f, 2.0f, 1.0f);
    for (int32_t i = 45; i < 101; ++i) {
        const float reach = (i % 2 ? 20.0f : 90.0f) * (1.0f + float(i / 2 - 36) * 0.0018f);
        const float turn = float(i % 7) * 0.9f;
        place(i, 300.0f + std::cos(turn) * reach, std::sin(turn) * reach, 4.0f, -1.0f);
    }
    int32_t summed = 0;
    for (const int32_t lanes : {16, 8, 16, 8, 16}) {
        if (summed == 2)  // the clump drifts
            for (int32_t i = 101; i < count; ++i)
                DroneOf(flock, i)->renderObject->position.x += unit(draw) * 200.0f;
        if (summed == 4) {  // one drone fewer
            DroneOf(flock, count - 1)->state = kDroneDead;
            flock->PurgeDeadDrones();
        }
        flock->spacing.widest = lanes;
        if (!flock->SumSpacing())
            continue;
        ++summed;
        const int32_t alive = flock->drones.GetCount();
        const std::vector<float> left = flock->spacing.left, right = flock->spacing.right;
        const Vec3 kept = DroneOf(flock, 9)->renderObject->velocity;
        DroneOf(flock, 9)->renderObject->velocity.x += 0.5f;
        for (int32_t i = 0; i < alive; ++i) {
            const CDrone* drone = DroneOf(flock, i);
            const Vec3& v = drone->renderObject->velocity;
            float summedLeft = 0.0f, summedRight = 0.0f, ownLeft = 0.0f, ownRight = 0.0f;
            drone->SpacingSums(Angle2D(v.x, v.y), summedLeft, summedRight);
            flock->spacing.ready = false;
            drone->SpacingSums(Angle2D(v.x, v.y), ownLeft, ownRight);
            flock->spacing.ready = true;
            EXPECT_EQ(std::bit_cast<uint32_t>(summedLeft), std::bit_cast<uint32_t>(ownLeft)) << lanes << " " << i;
            EXPECT_EQ(std::bit_cast<uint32_t>(summedRight), std::bit_cast<uint32_t>(ownRight)) << lanes << " " << i;
            if (i != 9) {
                EXPECT_EQ(std::bit_cast<uint32_t>(left[size_t(i)]), std::bit_cast<uint32_t>(ownLeft)) << lanes << " " << i;
                EXPECT_EQ(std::bit_cast<uint32_t>(right[size_t(i)]), std::bit_cast<uint32_t>(ownRight))
                    << lanes << " " << i;
            }
        }
        EXPECT_NE(left[0], 0.0f);
        DroneOf(flock, 9)->renderObject->velocity = kept;
    }
    delete flock;
    if (summed == 0)
        GTEST_SKIP() << "no wide lanes on this processor";
}

TEST_F(DroneTest, ADashSoundPansWithTheDroneUntilItEnds) {
    CDroneGroup* flock = new CDroneGroup(nullptr);
    CDrone* drone = DroneOf(flock, 0);
    renderer->GetCamera()->eye = {0.0f, 0.0f, -800.0f};
    drone->renderObject->position = {300.0f, 0.0f, 0.0f};
    drone->sound = soundManager->PlaySound(17, 0.35f, &drone->renderObject->position, 0);
    ASSERT_NE(drone->sound, nullptr);
    IAudioBuffer* sound = drone->sound;
    drone->Update();
    // (camera x - drone x, 600) points up and left: a = 2.0344 / pi, the drone sounds from the right.
    const float a = std::atan2(600.0f, -300.0f) / 3.14159265f;
    EXPECT_NEAR(double(sound->GetPan()), (1.0 - a - 0.5) * -20000.0, 2.0);
    EXPECT_GT(sound->GetPan(), 0);
    sound->Stop();
    drone->Update();
    EXPECT_EQ(drone->sound, nullptr) << "a sound that ended is dropped";
    delete flock;
}

// The menu background over ten seconds: chasing flashes, spacing, dashes with
// their sound and ring, trails and fireworks. Drones are gameplay state: with
// a fixed seed their positions are the same on every run and every machine,
// whatever the cosmetic effects did meanwhile.
class FlockRunTest : public DroneTest {
protected:
    uint64_t RunFlock(bool withEffects) {
        level->ClearLevel(0);
        CFlashList& flashes = UseFlashList();
        SeedRand(2024);
        FillRandomTable();
        CDroneGroup* flock = new CDroneGroup(nullptr);
        NX_CKeltoPhysics stepper(engine->objectList);
        for (int32_t frame = 0; frame < 600; ++frame) {
            level->RunFrame();
            if (withEffects) {
                shapes->Reset();
                sparks->EmitRandomBurst();
            }
            flashes.Update();
            flock->Update();
            for (int32_t i = 0; i < flock->drones.GetCount(); ++i)
                dashes += DroneOf(flock, i)->dashCooldown == 60 ? 1 : 0;
            if (withEffects) {
                trails->Update();
                trails->Draw();
                sparks->Update();
                effects->Update();
                shapes->Flush();
            }
            soundManager->UpdateMusic();
            stepper.Step();
        }
        const uint64_t hash = HashDrones(*flock);
        level->ClearLevel(0);
        return hash;
    }

    int32_t dashes = 0;  // drones that started a dash, over the runs
};

TEST_F(FlockRunTest, FlockPositionsAfter600FramesArePinned) {
    const uint64_t withEffects = RunFlock(true);
    EXPECT_GT(dashes, 0) << "chasing drones dash now and then";
    EXPECT_EQ(CountPlaying(17), std::min(dashes, kSoundBufferSlots)) << "each dash with its sound";
    EXPECT_GT(effects->CountBusySlots() + int32_t(effects->particles.GetCount()), 0);
    EXPECT_EQ(withEffects, RunFlock(false)) << "cosmetic effects never move a drone";
    EXPECT_EQ(withEffects, 0x62a68c943b8127d1ull) << std::hex << withEffects;
}

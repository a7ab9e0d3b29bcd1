// Doors between hull corners: geometry, opening and closing by their sensor,
// sounds, bursts, sparks and light beams, and checkpoints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "elements/beam_effect.h"
#include "elements/door.h"
#include "elements/hull_node.h"
#include "engine/core/random.h"
#include "game/sound_manager.h"
#include "tests/elements/gate_fixture.h"
#include "tests/game/recording_sound_game.h"
#include "tests/elements/hull_fixture.h"

namespace {

const int32_t kOpenSlot = SoundSlotOfFile("sounds\\DoorOpen.wav");
const int32_t kCloseSlot = SoundSlotOfFile("sounds\\DoorClose.wav");

class DoorTest : public HullTest {
protected:
    void SetUp() override {
        HullTest::SetUp();
        FillRandomTable();
        level->levelSnapshot = new CLevelSnapshot(level);
        sounds = std::make_unique<CSoundManager>(soundGame);
        game->gameOption = 1;
        // Two walls with a 200-unit gap between their facing corners.
        left = MakeHull(1, {{-300, -50}, {-100, -50}, {-100, 50}, {-300, 50}});
        right = MakeHull(1, {{100, -50}, {300, -50}, {300, 50}, {100, 50}});
        for (CHull* hull : {left, right}) {
            hull->BuildGeometry();
            hull->Rebuild();
        }
    }
    void TearDown() override {
        sounds.reset();
        HullTest::TearDown();
    }

    CHullNode* Node(CHull* hull, int32_t index) { return hull->nodes.Get<CHullNode>(index); }
    // The left wall's corner (-100, -50) and the right wall's (100, -50).
    CDoor* MakeDoor(uint32_t sensorId = 0) {
        CDoor* door = new CDoor(Node(left, 1)->id, Node(right, 0)->id, sensorId);
        level->levelGeometry->AddDoor(door);
        return door;
    }
    CountingSensor* Sensor(int32_t id, uint32_t signal) {
        auto* sensor = new CountingSensor(id, signal);
        level->levelSnapshot->AddSensor(sensor);
        return sensor;
    }
    // One frame of play: the logic step, then the doors.
    void Frame() {
        level->levelSnapshot->UpdateLogic();
        level->levelGeometry->Update();
    }
    // A vertical profile at the node: points from height 0 down to bottom
    // (towards the camera), leaning by lean units in x per 100 of height.
    static void SetProfile(CHullNode& node, float bottom, float lean = 0.0f) {
        node.profilePoints.clear();
        const Vec3& at = node.GetPosition();
        for (float z = 0.0f; z >= bottom; z -= 100.0f)
            node.profilePoints.push_back({at.x + lean * z / 100.0f, at.y, z});
        node.hull->groupEnds[0] = 0;
        node.hull->groupEnds[1] = uint32_t(node.profilePoints.size() - 1);
    }
    int32_t Sounds(int32_t slot) const { return soundGame.Count(slot); }

    RecordingSoundGame soundGame;
    std::unique_ptr<CSoundManager> sounds;
    CHull* left = nullptr;
    CHull* right = nullptr;
};

TEST_F(DoorTest, ABuiltDoorStandsClosedBetweenItsAnchors) {
    CDoor* door = MakeDoor(4);
    EXPECT_EQ(door->anchorA, Node(left, 1));
    EXPECT_EQ(door->anchorB, Node(right, 0));
    EXPECT_EQ(door->closed, 1u);
    EXPECT_EQ(door->savedClosed, 1u);
    EXPECT_EQ(door->sensorId, 4u);
    EXPECT_EQ(door->link->GetId(), 4);
    ASSERT_NE(door->segmentA, nullptr);
    ASSERT_NE(door->segmentB, nullptr);
    EXPECT_TRUE(NearVec(door->segmentA->position, {-100, -50, 0}));
    EXPECT_TRUE(NearVec(door->segmentA->direction, {200, 0, 0}));
    EXPECT_TRUE(NearVec(door->segmentB->position, {100, -50, 0}));
    EXPECT_TRUE(NearVec(door->segmentB->direction, {-200, 0, 0}));
    EXPECT_EQ(door->segmentA->collisionMode, 1u);
    EXPECT_EQ(door->segmentB->collisionMode, 1u);
    EXPECT_TRUE(NearVec(door->GetPosition(), {0, -50, 0}));
    EXPECT_TRUE(NearVec(door->marker->scale, {200, 5, 1}));
    EXPECT_EQ(door->marker->visible, 0u) << "the editor's handle";
    EXPECT_LE(door->lowZ, door->highZ) << "the walls' profiles give the barrier a height";

    // A diagonal door turns its marker by minus its heading.
    CDoor* diagonal = new CDoor(Node(left, 2)->id, Node(right, 0)->id, 0);
    level->levelGeometry->AddDoor(diagonal);
    const float heading = std::atan2(-100.0f, 200.0f) + 6.28318530717958647692f;
    CGraphicObject expected;
    expected.SetTransform(0.0f, 0.0f, -heading);
    EXPECT_TRUE(NearVec(diagonal->marker->axisX, expected.axisX));
}

// The barrier reaches down (towards the camera) as far as both walls do, and
// ends where their profiles come within 20 units of each other.
TEST_F(DoorTest, TheBarriersHeightComesFromTheAnchorsProfiles) {
    CDoor* door = MakeDoor();
    struct Case {
        const char* what;
        float bottomA, bottomB, leanB;
        float lowZ, highZ;
    };
    const Case cases[] = {
        {"upright walls", -700.0f, -700.0f, 0.0f, -700.0f, 0.0f},
        {"the shorter wall", -700.0f, -300.0f, 0.0f, -300.0f, 0.0f},
        // B leans towards A by 45 units a 100: 20 apart at 400, nearer below.
        {"walls that meet", -700.0f, -700.0f, 45.0f, -405.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetProfile(*door->anchorA, c.bottomA);
        SetProfile(*door->anchorB, c.bottomB, c.leanB);
        door->Rebuild();
        EXPECT_FLOAT_EQ(door->lowZ, c.lowZ);
        EXPECT_FLOAT_EQ(door->highZ, c.highZ);
    }
}

TEST_F(DoorTest, ADoorWithoutSensorIsOpenFromTheFirstFrameSilently) {
    CDoor* door = MakeDoor();
    Frame();
    EXPECT_EQ(door->closed, 0u);
    EXPECT_EQ(door->segmentA->collisionMode, 0u);
    EXPECT_EQ(door->segmentB->collisionMode, 0u);
    EXPECT_EQ(door->toggleTimer, 0u);
    EXPECT_TRUE(soundGame.slots.empty());

    // A link to a sensor that does not exist reads low too.
    CDoor* missing = MakeDoor(77);
    Frame();
    EXPECT_EQ(missing->closed, 0u);
}

TEST_F(DoorTest, ASensorClosesItSilentlyOnTheFirstFrameAndWithSoundAndBurstLater) {
    CountingSensor* sensor = Sensor(3, 1);
    CDoor* door = MakeDoor(3);
    SetProfile(*door->anchorA, -700.0f);
    SetProfile(*door->anchorB, -700.0f);
    door->Rebuild();
    Frame();
    EXPECT_EQ(door->closed, 1u);
    sensor->signal = 0;
    Frame();
    EXPECT_EQ(door->closed, 0u);
    EXPECT_EQ(Sounds(kOpenSlot), 1) << "frame 2: the opening is heard";
    EXPECT_EQ(door->toggleTimer, kDoorToggleFrames - 1);
    Frame();
    Frame();
    Frame();  // the opening's burst runs out below
    sensor->signal = 1;
    for (int32_t i = 0; i < 20; ++i)
        Frame();
    soundGame.slots.clear();

    // Frame 25 of a door that starts open: closed with sound 11 and 20 frames of burst.
    CDoor* late = MakeDoor(5);
    CountingSensor* pad = Sensor(5, 0);
    SetProfile(*late->anchorA, -700.0f);
    SetProfile(*late->anchorB, -700.0f);
    late->Rebuild();
    for (int32_t i = 0; i < 4; ++i)
        Frame();
    ASSERT_EQ(late->closed, 0u);
    EXPECT_EQ(Sounds(kOpenSlot), 0) << "opened on its first frame: silent";
    pad->signal = 1;
    std::vector<float> meanHeights;
    for (int32_t i = 0; i < 22; ++i) {
        const int32_t before = particles.particles.GetCount();
        Frame();
        float sum = 0.0f;
        int32_t added = 0;
        for (int32_t p = before; p < particles.particles.GetCount(); ++p) {
            const ParticleRecord* record = particles.particles.Get<ParticleRecord>(p);
            if (record->position.z != 0.0f || std::fabs(record->position.y + 50.0f) > 1e-3f)
                ++added, sum += record->position.z;
        }
        if (added)
            meanHeights.push_back(sum / float(added));
    }
    EXPECT_EQ(late->closed, 1u);
    EXPECT_EQ(Sounds(kCloseSlot), 1);
    EXPECT_EQ(late->toggleTimer, 0u);
    // Closing sweeps up: towards the camera, to ever lower z.
    ASSERT_EQ(meanHeights.size(), size_t(kDoorToggleFrames));
    EXPECT_GT(meanHeights.front(), -200.0f);
    EXPECT_LT(meanHeights.back(), -500.0f);
}

// The burst's particles: one per 70 units of height a frame, or with the
// effects level reduced five tries within 50 units of the plane.
TEST_F(DoorTest, TheBurstThinsOutAtTheReducedEffectsLevel) {
    for (uint32_t effects : {1u, 0u}) {
        SCOPED_TRACE(effects);
        game->gameOption = effects;
        particles.Clear();
        CDoor* door = MakeDoor();
        SetProfile(*door->anchorA, -700.0f);
        SetProfile(*door->anchorB, -700.0f);
        door->Rebuild();
        door->frameCount = 10;  // long since built: without a sensor it opens, heard, with a burst
        const int32_t before = particles.particles.GetCount();
        door->Update();
        ASSERT_EQ(door->closed, 0u);
        ASSERT_EQ(door->toggleTimer, kDoorToggleFrames - 1);
        const int32_t burst = particles.particles.GetCount() - before;  // an open door has no sparks
        if (effects)
            EXPECT_EQ(burst, 10);
        else
            EXPECT_LE(burst, 5);
        level->levelGeometry->doors.RemoveAll();
        delete door;
    }
}

TEST_F(DoorTest, AClosedDoorNearTheCameraSparksAndGrowsBeamsThatOutliveIt) {
    CountingSensor* sensor = Sensor(2, 1);
    CDoor* door = MakeDoor(2);
    SetProfile(*door->anchorA, -700.0f);
    SetProfile(*door->anchorB, -700.0f);
    door->Rebuild();
    renderer->GetCamera()->eye = {0.0f, 0.0f, -800.0f};
    const int32_t before = particles.particles.GetCount();
    Frame();
    EXPECT_EQ(particles.particles.GetCount() - before, 4) << "one spark per 50 units of door";
    int32_t most = 0;
    for (int32_t i = 0; i < 120; ++i) {
        Frame();
        most = std::max(most, door->beams.GetCount());
        EXPECT_EQ(door->beamDrawing.GetUsedSize(), uint32_t(door->beams.GetCount()) * 6 * sizeof(ParticleVertex));
    }
    EXPECT_GT(most, 0);
    for (int32_t i = 0; i < door->beams.GetCount(); ++i) {
        const CBeamEffect* beam = door->beams.Get<CBeamEffect>(i);
        EXPECT_NEAR(beam->position.y, -50.0f, 1e-3f) << "on the door's line, drifting along it and in height";
        EXPECT_GE(beam->maxLife, 60);
        EXPECT_LE(beam->maxLife, 60 + 15 * 3);
    }

    // Far from the camera: no new beams, the live ones still drift and fade.
    renderer->GetCamera()->eye = {1250.0f, -50.0f, -800.0f};
    ASSERT_GT(door->beams.GetCount(), 0);
    const CBeamEffect* youngest = door->beams.Get<CBeamEffect>(door->beams.GetCount() - 1);
    const int32_t life = youngest->life;
    ASSERT_GT(life, 1);
    const Vec3 position = youngest->position;
    int32_t count = door->beams.GetCount();
    Frame();
    EXPECT_LE(door->beams.GetCount(), count);
    EXPECT_EQ(youngest->life, life - 1);
    EXPECT_FALSE(NearVec(youngest->position, position, 0.0f));
    for (int32_t i = 0; i < 110; ++i) {
        count = door->beams.GetCount();
        Frame();
        EXPECT_LE(door->beams.GetCount(), count);
    }
    EXPECT_EQ(door->beams.GetCount(), 0);
    EXPECT_EQ(door->beamDrawing.GetUsedSize(), 0u);

    // An open door near the camera lets its beams fade out too, and makes none.
    renderer->GetCamera()->eye = {0.0f, 0.0f, -800.0f};
    for (int32_t i = 0; i < 60; ++i)
        Frame();
    ASSERT_GT(door->beams.GetCount(), 0);
    sensor->signal = 0;
    for (int32_t i = 0; i < 110; ++i) {
        count = door->beams.GetCount();
        Frame();
        EXPECT_LE(door->beams.GetCount(), count);
    }
    EXPECT_EQ(door->beams.GetCount(), 0);
}

TEST_F(DoorTest, ARestoreReturnsTheSavedStateSilently) {
    CountingSensor* sensor = Sensor(2, 1);
    CDoor* door = MakeDoor(2);
    Frame();
    level->levelGeometry->SaveDoorStates();
    sensor->signal = 0;
    Frame();
    ASSERT_EQ(door->closed, 0u);
    ASSERT_GT(door->toggleTimer, 0u);
    soundGame.slots.clear();
    level->levelGeometry->RestoreDoorStates();
    EXPECT_EQ(door->closed, 1u);
    EXPECT_EQ(door->segmentA->collisionMode, 1u);
    EXPECT_EQ(door->segmentB->collisionMode, 1u);
    EXPECT_EQ(door->toggleTimer, 0u) << "no burst";
    EXPECT_TRUE(soundGame.slots.empty());
}

// A door on a corner id that no hull has, or with both anchors on one
// point, has nothing to block and no line to draw along, yet it opens,
// closes and keeps its state.
TEST_F(DoorTest, ADoorWithoutLengthBuildsNoSegmentsAndNoBeams) {
    CountingSensor* sensor = Sensor(2, 1);
    CHullNode* corner = Node(left, 1);
    CDoor* doors[] = {new CDoor(corner->id, 9999, 2), new CDoor(corner->id, corner->id, 2),
                      new CDoor(0, 0, 2)};
    for (CDoor* door : doors) {
        level->levelGeometry->AddDoor(door);
        EXPECT_EQ(door->segmentA, nullptr);
        EXPECT_EQ(door->segmentB, nullptr);
    }
    EXPECT_EQ(doors[1]->anchorA, doors[1]->anchorB);
    const int32_t before = particles.particles.GetCount();
    for (int32_t i = 0; i < 100; ++i)
        Frame();
    for (CDoor* door : doors) {
        EXPECT_EQ(door->closed, 1u);
        EXPECT_EQ(door->beams.GetCount(), 0);
        EXPECT_TRUE(std::isfinite(door->marker->scale.x));
    }
    EXPECT_EQ(particles.particles.GetCount(), before);
    level->levelGeometry->SaveDoorStates();
    sensor->signal = 0;
    Frame();
    EXPECT_EQ(doors[0]->closed, 0u);
    level->levelGeometry->RestoreDoorStates();
    EXPECT_EQ(doors[2]->closed, 1u);
}

TEST_F(DoorTest, LinksFollowTheirSensor) {
    Sensor(2, 1);
    CountingSensor* other = Sensor(3, 0);
    CDoor* door = MakeDoor(2);
    door->SetLink(other);
    EXPECT_EQ(door->sensorId, 3u);
    Frame();
    EXPECT_EQ(door->closed, 0u);
    door->ClearLink(2);  // another sensor's deletion
    EXPECT_EQ(door->sensorId, 3u);
    door->ClearLink(3);
    EXPECT_EQ(door->sensorId, 0u);
    EXPECT_EQ(door->link->GetId(), 0);
    door->SetLink(nullptr);
    EXPECT_EQ(door->sensorId, 0u);

    door->sensorId = 2;
    door->frameCount = 40;
    door->Relink();
    EXPECT_EQ(door->frameCount, 0u);
    EXPECT_EQ(door->link->GetId(), 2);
    Frame();
    EXPECT_EQ(door->closed, 1u);
    EXPECT_TRUE(soundGame.slots.empty()) << "the first frame after a relink is silent";
}

TEST_F(DoorTest, TheEditorsAnchorsRebuildTheDoor) {
    CDoor* door = MakeDoor();
    door->SetAnchorB(Node(right, 3), 0);
    EXPECT_EQ(door->anchorBId, Node(right, 3)->id);
    EXPECT_TRUE(NearVec(door->GetPosition(), {0, -50, 0})) << "not rebuilt";
    door->SetAnchorB(Node(right, 3), 1);
    EXPECT_TRUE(NearVec(door->GetPosition(), {0, 0, 0}));
    EXPECT_TRUE(NearVec(door->segmentA->direction, {200, 100, 0}));
    door->SetAnchorA(nullptr, 1);
    EXPECT_EQ(door->anchorAId, 0u);
    EXPECT_TRUE(NearVec(door->GetPosition(), {0, 0, 0}));
}

}  // namespace

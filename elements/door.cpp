/*
 * Turns a sensor's level into a barrier that blocks movement and shows itself. Update reads the
 * link, SetClosed passes a change on to the two segments, and Draw and EmitBurst then show the
 * result in the same frame. Beams and burst take their heights from lowZ and highZ, which Rebuild
 * derives from the anchors, so Rebuild has to follow a change of anchors. While toggleTimer runs,
 * the burst plays and the sparks pause. The beams come from a pool, and each must go back to it
 * exactly once.
 */
#include "elements/door.h"

#include <cmath>

#include "elements/beam_effect.h"
#include "elements/hull_node.h"
#include "elements/sensor.h"
#include "engine/core/random.h"
#include "engine/core/state_hasher.h"
#include "engine/maths/angle.h"
#include "engine/render/graphic_object.h"
#include "engine/render/render_mesh.h"
#include "engine/render/renderer.h"
#include "game/edit_mode.h"
#include "game/game.h"
#include "game/levelstate.h"
#include "game/resource_manager.h"
#include "game/sound_manager.h"

namespace {

constexpr float kMarkerThickness = 5.0f;
// The height search for the barrier's ends: steps, how near the anchors'
// profiles must come, and how far it looks (the world's clamp), world units.
constexpr float kHeightStep = 5.0f;
constexpr float kProfileMeet = 20.0f;
constexpr float kHeightSearchLimit = 5120.0f;
// Beams keep to this height band and come one row per this many units of it.
constexpr float kBeamBand = 500.0f;
constexpr float kRowHeight = 300.0f;
constexpr float kBeamSpacing = 300.0f;
constexpr float kBeamEndGap = 20.0f;     // no beam nearer an anchor than this
constexpr float kBeamSizeCap = 150.0f;
constexpr float kBeamSizeFloor = 40.0f;
constexpr float kSparkSpacing = 50.0f;
constexpr float kBurstSpacing = 70.0f;  // one burst particle per this much height
constexpr int32_t kReducedBurstTries = 5;
constexpr uint32_t kBeamBatchStart = 16384;  // bytes: over a hundred beams before the batch grows

constexpr float kSparkColour[4] = {0.4f, 0.75f, 1.0f, 1.0f};
constexpr float kBurstColour[4] = {0.5f, 0.8f, 1.0f, 1.0f};

// 1 with the chance of a fraction below 1; a count of 1 or more stays.
float ChanceCount(float count) {
    if (count >= 1.0f)
        return count;
    // A door 20 units long asks for 0.4 sparks a frame, and so gets one in about four frames out
    // of ten.
    return count < TableRandomFloat(1.0f) ? 0.0f : 1.0f;
}

// The game's quality setting: 0 thins the bursts and beams out.
uint32_t EffectsLevel() { return g_Game ? g_Game->gameOption : 1; }

float PlaneDistance(const Vec3& a, const Vec3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}

}  // namespace

// In the initialisers sensorId is the parameter, not the member; link is declared before the
// member and would read it unset.
CDoor::CDoor(uint32_t anchorAId, uint32_t anchorBId, uint32_t sensorId)
    : marker(new CGraphicObject(g_ResourceManager ? g_ResourceManager->meshes[kMeshIconDoor] : nullptr)),
      beamDrawing(kGfxFvfPosDiffuseTex,
                  g_ResourceManager && g_ResourceManager->meshes[kMeshDoorBeam]
                      ? g_ResourceManager->meshes[kMeshDoorBeam]->texture
                      : nullptr,
                  kBlendAdd, 0, kBeamBatchStart),
      anchorAId(anchorAId),
      anchorBId(anchorBId),
      link(std::make_unique<CSensorLink>(0, int32_t(sensorId))),
      sensorId(sensorId) {
    // The marker is the editor's handle; in play the barrier shows itself.
    if (!g_EditMode)
        marker->visible = 0;
    marker->frameIndex = 0;
    marker->frameTick = 0;
    if (g_CurrentLevelstate) {
        anchorA = g_CurrentLevelstate->FindHullNodeById(anchorAId);
        anchorB = g_CurrentLevelstate->FindHullNodeById(anchorBId);
    }
    // The segments must exist before Rebuild runs below, since it places them but does not create
    // them.
    if (HasLength()) {
        segmentA = new CPhysicsSegment();
        segmentB = new CPhysicsSegment();
    }
    // Two triangles sharing the diagonal from (0, 0) to (1, 1); x and y serve as the texture
    // coordinates.
    const Vec3 corners[6] = {{1, 0, 0}, {0, 0, 0}, {1, 1, 0}, {0, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    for (int32_t v = 0; v < 6; ++v) {
        beamVertices[v] = ParticleVertex{};
        beamVertices[v].u = corners[v].x;
        beamVertices[v].v = corners[v].y;
    }
    if (anchorA && anchorB)
        Rebuild();
    savedClosed = closed;
}

CDoor::~CDoor() {
    for (int32_t i = 0; i < beams.GetCount(); ++i)
        FreeBeamEffect(beams.Get<CBeamEffect>(i));
    beams.FreeData();
    delete marker;
    delete segmentA;
    delete segmentB;
}

// Compares only x and y, so anchors that differ in height alone have no length.
bool CDoor::HasLength() const {
    if (!anchorA || !anchorB)
        return false;
    const Vec3& a = anchorA->GetPosition();
    const Vec3& b = anchorB->GetPosition();
    return a.x != b.x || a.y != b.y;
}

const Vec3& CDoor::GetPosition() const { return marker->position; }

void CDoor::SetAnchorA(CHullNode* node, uint32_t rebuild) {
    anchorA = node;
    anchorAId = node ? node->id : 0;
    if (anchorA && anchorB && rebuild)
        Rebuild();
}

void CDoor::SetAnchorB(CHullNode* node, uint32_t rebuild) {
    anchorB = node;
    anchorBId = node ? node->id : 0;
    if (anchorA && anchorB && rebuild)
        Rebuild();
}

float CDoor::ProfileGap(float z) const {
    const Vec3 a = anchorA->ProfileAt(z);
    const Vec3 b = anchorB->ProfileAt(z);
    return PlaneDistance(a, b);
}

void CDoor::Rebuild() {
    if (!anchorA || !anchorB)
        return;
    const Vec3& a = anchorA->GetPosition();
    const Vec3& b = anchorB->GetPosition();
    const Vec3 along = Vec3Sub(b, a);
    if (segmentA && segmentB) {
        // The second argument is an offset, not an end point: with A at x 0 and B at x 100, the
        // first segment gets 100 and the second -100, so the pair runs in opposite directions.
        segmentA->Set(a, along);
        segmentB->Set(b, Vec3Sub(a, b));
    }
    marker->position = Vec3Scale(Vec3Add(a, b), 0.5f);
    marker->scale = {PlaneDistance(a, b), kMarkerThickness, 1.0f};
    float angle = std::atan2(along.y, along.x);
    if (angle < 0.0f)
        angle += kTwoPi;
    marker->SetTransform(0.0f, 0.0f, -angle);
    if (g_EditMode)
        return;

    float lowA, highA, lowB, highB;
    anchorA->ProfileZRange(lowA, highA);
    anchorB->ProfileZRange(lowB, highB);
    // The barrier exists only at heights both walls have: ranges of -300 to 200 and -250 to 400
    // leave -250 to 200.
    lowZ = lowA > lowB ? lowA : lowB;
    highZ = highA < highB ? highA : highB;
    // Where the two walls' profiles meet, the barrier ends.
    if (lowZ <= 0.0f) {
        // Walks outward from height 0 in steps of 5 and stops at the first height where the walls
        // are less than 20 apart; walls that close in at -83 give a lowZ of -85. Without such a
        // height lowZ keeps the end of the shared range. The limit holds the walk to 1025 steps.
        for (float t = 0.0f; t >= lowZ && t >= -kHeightSearchLimit; t -= kHeightStep) {
            if (ProfileGap(t) < kProfileMeet) {
                lowZ = t;
                break;
            }
        }
    }
    if (highZ >= 0.0f) {
        // The same walk away from the camera. Walls that already meet at 0 leave both ends at 0, a
        // barrier without height.
        for (float t = 0.0f; t <= highZ && t <= kHeightSearchLimit; t += kHeightStep) {
            if (ProfileGap(t) < kProfileMeet) {
                highZ = t;
                break;
            }
        }
    }
}

void CDoor::SetLink(CSensor* sensor) {
    link->SetTarget(sensor);
    sensorId = uint32_t(link->GetId());
}

void CDoor::ClearLink(int32_t id) {
    if (link->GetId() != id)
        return;
    link->SetId(0);
    sensorId = 0;
}

void CDoor::Relink() {
    link = std::make_unique<CSensorLink>(0, int32_t(sensorId));
    // Starting the count again keeps the next Update silent, so the state found after a load makes
    // no sound.
    frameCount = 0;
}

void CDoor::Open(uint32_t withSound) { SetClosed(0, withSound); }

void CDoor::Close(uint32_t withSound) { SetClosed(1, withSound); }

void CDoor::SetClosed(uint32_t state, uint32_t withSound) {
    // Update calls this every frame, so without the early return the sound and the burst would
    // restart each time.
    if (closed == state)
        return;
    closed = state;
    if (segmentA)
        segmentA->collisionMode = state;
    if (segmentB)
        segmentB->collisionMode = state;
    if (g_EditMode) {
        // The resource manager holds one door picture for both states.
        marker->mesh = g_ResourceManager ? g_ResourceManager->meshes[kMeshIconDoor] : nullptr;
        return;
    }
    marker->frameIndex = 0;
    marker->frameTick = 0;
    if (!withSound)
        return;
    if (g_SoundManager)
        g_SoundManager->PlaySound(state ? kSoundDoorClose : kSoundDoorOpen, 1.0f, &marker->position, 0);
    toggleTimer = kDoorToggleFrames;
}

void CDoor::RestoreState() {
    SetClosed(savedClosed, 0);
    // A burst still running at the restore would otherwise play on over the restored state.
    toggleTimer = 0;
}

void CDoor::Update() {
    ++frameCount;
    const uint32_t withSound = frameCount >= 2 ? 1u : 0u;
    if (link->IsInputLow(kTickLogic))
        Open(withSound);
    else
        Close(withSound);
    Draw();
    if (toggleTimer > 0) {
        // Counted down before the burst, so EmitBurst sees 19 down to 0.
        --toggleTimer;
        EmitBurst();
    }
}

void CDoor::EmitBurst() {
    if (!anchorA || !anchorB)
        return;
    if (EffectsLevel() == 0) {
        for (int32_t i = 0; i < kReducedBurstTries; ++i) {
            const float z = TableRandomFloatCentered(100.0f);
            if (z < lowZ || z > highZ)
                continue;
            const float t = TableRandomFloat(1.0f);
            // t weights A's wall: 1 lies on A, 0 on B, and 0.25 a quarter of the way from B to A.
            const Vec3 at = Vec3Add(Vec3Scale(anchorA->ProfileAt(z), t), Vec3Scale(anchorB->ProfileAt(z), 1.0f - t));
            AddRestingParticle(at, kBurstColour, 20 + TableRandomInt(5), float(1 + TableRandomInt(5)));
        }
        return;
    }
    const float height = highZ - lowZ;
    const int32_t count = int32_t(height / kBurstSpacing);
    // The 20 timer values place a band that moves one step per frame, with half a step clear at
    // either end. For a height of 420 the step is 20: closing, the band goes from lowZ + 390 to
    // lowZ + 10, and opening, from highZ - 390 to highZ - 10, before the scatter is added.
    const float step = height / 21.0f;
    for (int32_t i = 0; i < count; ++i) {
        // Closing sweeps towards the camera (up), opening away from it.
        float z = closed ? lowZ + step / 2.0f + float(toggleTimer) * step
                         : highZ - step / 2.0f - float(toggleTimer) * step;
        z += TableRandomFloatCentered(80.0f);
        const float t = TableRandomFloat(1.0f);
        const Vec3 at = Vec3Add(Vec3Scale(anchorA->ProfileAt(z), t), Vec3Scale(anchorB->ProfileAt(z), 1.0f - t));
        AddRestingParticle(at, kBurstColour, 20 + TableRandomInt(5), float(1 + TableRandomInt(5)));
    }
}

void CDoor::Draw() {
    const CRenderer* renderer = GetRenderer();
    if (closed && HasLength() && renderer) {
        const Vec3& camera = renderer->GetCamera()->eye;
        if (PlaneDistance(camera, marker->position) <= kDoorDrawDistance) {
            SpawnSparks(PlaneDistance(anchorA->GetPosition(), anchorB->GetPosition()));
            SpawnBeams(camera, EffectsLevel());
        }
    }
    // Runs for open and distant doors too, so beams spawned earlier finish their lives and go back
    // to the pool.
    MoveBeams();
}

void CDoor::SpawnSparks(float length) {
    const int32_t count = int32_t(ChanceCount(length / kSparkSpacing));
    if (toggleTimer != 0)
        return;
    const Vec3& a = anchorA->GetPosition();
    const Vec3 along = Vec3Sub(anchorB->GetPosition(), a);
    for (int32_t i = 0; i < count; ++i) {
        const Vec3 at = Vec3Add(a, Vec3Scale(along, TableRandomFloat(1.0f)));
        if (TableRandomInt(60) != 0)
            AddRestingParticle(at, kSparkColour, 25 + TableRandomInt(2), 1.0f + TableRandomFloat(2.0f));
        else
            AddRestingParticle(at, kSparkColour, 5 + TableRandomInt(10), 6.0f + TableRandomFloat(10.0f));
    }
}

void CDoor::SpawnBeams(const Vec3& camera, uint32_t effects) {
    const float lo = lowZ > -kBeamBand ? lowZ : -kBeamBand;
    const float hi = highZ < kBeamBand ? highZ : kBeamBand;
    const float range = hi - lo;
    float rows = ChanceCount(effects > 0 ? range / kRowHeight : 0.1f);
    rows = std::floor(rows);
    while (rows >= 1.0f) {
        rows -= 1.0f;
        const float z = effects > 0 ? lo + TableRandomFloat(range) : TableRandomFloatCentered(100.0f);
        // Heights grow away from the camera, so a row at a smaller z than the eye would lie behind
        // it. A rejected row is used up, not drawn again.
        if (z < lowZ || z > highZ || camera.z > z)
            continue;
        const Vec3 start = anchorA->ProfileAt(z);
        const Vec3 gap = Vec3Sub(anchorB->ProfileAt(z), start);
        const float length = Vec3Length(gap);
        // Profiles that meet at this height leave no room (and no direction) for a beam.
        if (!(length > 0.0f))
            continue;
        const Vec3 direction = Vec3Scale(gap, 1.0f / length);
        float count = std::floor(ChanceCount(length / kBeamSpacing));
        while (count >= 1.0f) {
            count -= 1.0f;
            CBeamEffect* beam = NewBeamEffect();
            if (!beam)
                return;
            const float along = kBeamEndGap + TableRandomFloat(length - 2.0f * kBeamEndGap);
            beam->position = Vec3Add(start, Vec3Scale(direction, along));
            beam->Init(direction, camera);
            const float lift = 0.2f + TableRandomFloat(0.8f);
            beam->velocity = {0.0f, 0.0f, TableRandomInt(2) ? lift : -lift};
            beam->velocity = Vec3Add(beam->velocity, Vec3Scale(direction, TableRandomFloatCentered(1.0f)));

            // Beams grow towards the middle of the door.
            float middle = length / 2.0f - std::fabs(along - length / 2.0f);
            // middle is the distance to the nearer end: at 100 along a length of 300 it is 150 -
            // 50 = 100. Two coin tosses then vary the capped value.
            if (middle > kBeamSizeCap)
                middle = kBeamSizeCap;
            if (TableRandomInt(2))
                middle *= 0.75f;
            if (TableRandomInt(2))
                middle *= 0.5f;
            beam->size = (middle > kBeamSizeFloor ? middle : kBeamSizeFloor) + TableRandomFloatCentered(40.0f);

            // Large beams live longer, drift slower and stand for several.
            float k = middle / 40.0f - 1.0f;
            if (k < 0.0f)
                k = 0.0f;
            // k is how far middle exceeds 40, in units of 40. A middle of 100 gives k 1.5: a life
            // of 82, a velocity divided by 7, and 3 taken off both counts. At 40 or below k is 0
            // and the life is 60.
            beam->SetLife(int32_t(60.0f + 15.0f * k));
            beam->velocity = Vec3Div(beam->velocity, 1.0f + 4.0f * k);
            // Taking from rows as well ends the outer loop sooner, so a few large beams replace
            // many small ones.
            count -= 2.0f * k;
            rows -= 2.0f * k;
            if (!beams.Add(beam)) {
                // The array did not take the beam, so nothing else would return it to the pool.
                FreeBeamEffect(beam);
                return;
            }
        }
    }
}

void CDoor::MoveBeams() {
    int32_t kept = 0;
    // Survivors move down over the dead. kept never passes i, so no unread beam is overwritten: of
    // A, B and C with B dead, C moves to slot 1 and kept ends at 2.
    for (int32_t i = 0; i < beams.GetCount(); ++i) {
        CBeamEffect* beam = beams.Get<CBeamEffect>(i);
        beam->Update();
        if (beam->life < 1)
            FreeBeamEffect(beam);
        else
            beams.SetAt(kept++, beam);
    }
    // The slots past kept hold pointers that were freed or moved down; leaving them would update
    // or free a beam twice.
    while (beams.GetCount() > kept)
        beams.RemoveAt(beams.GetCount() - 1);
    beamDrawing.Reset();
    for (int32_t i = 0; i < beams.GetCount(); ++i) {
        beams.Get<CBeamEffect>(i)->Write(beamVertices);
        beamDrawing.Append(beamVertices, 6);
    }
    beamDrawing.Commit();
}

// Leaves out the marker, the beams, their heights and the burst timer, which
// only draw (the burst draws from the table random), and the segments, which
// follow the anchors' hashed corners and the closed flag.
void CDoor::HashState(StateHasher& hasher) const {
    // frameCount belongs here because it decides whether the next change makes a sound, and
    // savedClosed because a restore brings it back.
    hasher.U32(closed);
    hasher.U32(savedClosed);
    hasher.U32(frameCount);
    hasher.U32(sensorId);
}

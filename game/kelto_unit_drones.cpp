/*
 * Holds the drone count to the target that the bonus sets, brings stray drones home and tracks how
 * idle or busy the unit is. A stray that reaches the body turns dead and leaves an expiry frame in
 * returnedDrones. That record counts towards the total until PurgeReturnedDrones drops it or
 * AdjustDroneCount trims it, which delays the replacement drone. The records are owned here and
 * move between returnedDrones and spareReturnedRecords until FreeReturnedDrones deletes both sets.
 */
#include "game/kelto_unit.h"

#include <cmath>
#include <new>

#include "engine/core/random.h"
#include "engine/maths/angle.h"
#include "engine/maths/transcendental.h"
#include "game/player.h"
#include "game/player_list.h"
#include "game/playstate.h"

namespace {

constexpr float kGrowthRate = 0.0145f;   // the bonus value tends to 1 / 0.0145
constexpr float kBaseDrones = 70.0f;
constexpr uint32_t kReturnHoldFrames = 120;
constexpr int32_t kIdleDriftFrames = 121;
constexpr float kMovedDistance = 0.5f;
constexpr float kAwakeSpeed = 1.0f;
constexpr float kAwakeSteering = 0.275f;
constexpr int32_t kAwakeMovingFrames = 3;
constexpr int32_t kMaxContactsPerFrame = 10;
constexpr float kHistoryDivisor = 5.0f;
constexpr float kHighPressAverage = 0.8f;
constexpr float kActivityStep = 0.001f;
// Steering of a lost drone back to its unit.
constexpr float kBesideBody = 0.75f;     // of the body radius: how far beside the body a lost drone aims
constexpr float kLargestTurn = 1.0f;     // radians: a wider turn is not taken in one frame
constexpr float kSideways = 0.35f;

}  // namespace

// Returns only the gain and leaves the bonus itself alone, so it also serves to preview a pickup.
// Each step adds less as the value grows: from 0, two steps add 1 and then 0.9855, for a gain of
// 1.9855.
float CKeltoUnit::SimulateBonusGrowth(int32_t steps) const {
    float grown = bonus;
    for (int32_t i = 0; i < steps; ++i) {
        float step = 1.0f - kGrowthRate * grown;
        step = step < 0.0f ? 0.0f : (step > 1.0f ? 1.0f : step);
        grown += step;
    }
    return grown - bonus;
}

// A droneLimit other than -1 replaces the formula, so neither the bonus nor steps matters then.
// Otherwise a bonus of 0 gives 70 drones and a bonus of 50 gives 105, with any fraction cut off.
int32_t CKeltoUnit::GetDroneTarget(int32_t steps) const {
    if (player && player->rules.droneLimit != -1)
        return player->rules.droneLimit;
    return int32_t(((SimulateBonusGrowth(steps) + bonus) * 0.01f + 1.0f) * kBaseDrones);
}

void CKeltoUnit::AdjustDroneCount() {
    const int32_t target = GetDroneTarget(0);
    if (CPlayerRecord* record = g_PlayerList ? g_PlayerList->FindPlayer(playerId) : nullptr)
        if (record->playWords[kBestDronesWord] < uint32_t(target))
            record->playWords[kBestDronesWord] = uint32_t(target);

    NX_CPtrArray& drones = droneGroup->drones;
    int32_t alive = 0;
    for (int32_t i = 0; i < drones.GetCount(); ++i) {
        const uint32_t droneState = drones.Get<CDrone>(i)->state;
        alive += droneState != kDroneDead && droneState != kDroneStray ? 1 : 0;
    }
    // Strays are already on their way out and don't count as alive. With a target of 70, 75 drones
    // alive and 2 returned records, the excess is 7: both records go first, then five drones are
    // turned into strays.
    int32_t excess = returnedDrones.GetCount() + alive - target;
    while (excess > 0 && returnedDrones.GetCount() > 0) {
        const int32_t last = returnedDrones.GetCount() - 1;
        ReleaseReturnedRecord(returnedDrones.Get<uint32_t>(last));
        returnedDrones.RemoveAt(last);
        excess--;
    }
    for (int32_t i = drones.GetCount() - 1; i >= 0 && excess > 0; --i) {
        CDrone* drone = drones.Get<CDrone>(i);
        if (drone->state == kDroneDead || drone->state == kDroneStray)
            continue;
        drone->state = kDroneStray;
        excess--;
    }
    // Unlike the count above, this one takes in dead and stray drones still in the list. They hold
    // their places until they leave it, so replacements aren't added early.
    const int32_t missing = target - (drones.GetCount() + returnedDrones.GetCount());
    if (missing > 0)
        droneGroup->AddDrones(missing, colorIndex, 0);
}

uint32_t CKeltoUnit::GetFrameCounter() const { return g_Playstate ? g_Playstate->frameNumber : 0; }

void CKeltoUnit::PurgeReturnedDrones() {
    const uint32_t now = GetFrameCounter();
    // Runs backwards because RemoveAt shifts the later entries down, and a forward loop would skip
    // one after each removal.
    for (int32_t i = returnedDrones.GetCount() - 1; i >= 0; --i) {
        uint32_t* expiry = returnedDrones.Get<uint32_t>(i);
        if (*expiry <= now) {
            ReleaseReturnedRecord(expiry);
            returnedDrones.RemoveAt(i);
        }
    }
}

// A lost drone aims at a point beside the body, on the side its phase
// swings to, so that lost drones come home along curves instead of piling
// onto the body. Everything here is gameplay state and uses no randomness.
void CKeltoUnit::SteerLostDrone(CDrone& drone) {
    CGraphicObject& object = *drone.renderObject;
    const Vec3& at = object.position;
    const Vec3& home = body->position;
    float dx = at.x - home.x, dy = at.y - home.y;
    const float distance = FastLength2D(dx, dy);
    // A drone exactly on the body's centre has no direction. Both components then stay 0, which
    // avoids a division by zero and makes the aim the centre itself.
    if (distance > 0.0f) {
        dx /= distance;
        dy /= distance;
    }
    // The swing runs from -1 to 1 and sets both the side and the distance of the aim. For a drone
    // straight along +x, a body radius of 20 and a swing of 1, the aim is 15 from the centre along
    // +y.
    const float swing = Sine(drone.phaseB);
    const float px = -dy, py = dx;  // perpendicular of the body-to-drone direction
    const float aimX = home.x + px * swing * body->radius * kBesideBody;
    const float aimY = home.y + py * swing * body->radius * kBesideBody;

    // The heading turns half way to the aim, at most half a radian a frame,
    // so a drone flying away comes round in a curve.
    Vec3& velocity = object.velocity;
    const float heading = Angle2D(velocity.x, velocity.y);
    float turn = AngleDifference(heading, Angle2D(aimX - at.x, aimY - at.y));
    // A difference of 0.6 gives a turn of 0.3, while -2 is cut to -1 and gives -0.5.
    turn = std::fabs(turn) < kLargestTurn ? turn * 0.5f : (turn > 0.0f ? kLargestTurn : -kLargestTurn) * 0.5f;
    Vec2Rotate(velocity, turn);
    const float turned = heading + turn;
    // The velocity has been rotated already, so this push of 0.5 goes along the new heading. The
    // sideways part, at most 0.35, has the sign of the swing and bends the path to the same side
    // as the aim.
    velocity.x += Cosine(turned) * 0.5f + px * kSideways * swing;
    velocity.y += Sine(turned) * 0.5f + py * kSideways * swing;
    DriftLostDrone(drone);
}

// A lost drone that stays in the physics step is damped and moved by it;
// one taken out of it is moved here the same way.
void CKeltoUnit::DriftLostDrone(CDrone& drone) {
    CGraphicObject& object = *drone.renderObject;
    // Moving such a drone here as well would damp and shift it twice in one frame.
    if (object.physicsEnabled)
        return;
    object.velocity = Vec3Scale(object.velocity, 1.0f - object.linearDamping);
    object.position = Vec3Add(object.position, object.velocity);
}

// For drones that aren't dead or parked, outOfRange counts the frames in a row spent beyond
// attractionRadius, and one frame inside resets it. A hidden bot's drones are held at 0, so
// distance never builds up a count for them.
void CKeltoUnit::UpdateDroneLeash() {
    const bool hiddenBot = IsHiddenBot() != 0;
    const Vec3& home = body->position;
    NX_CPtrArray& drones = droneGroup->drones;
    for (int32_t i = 0; i < drones.GetCount(); ++i) {
        CDrone& drone = *drones.Get<CDrone>(i);
        if (drone.state == kDroneDead)
            continue;
        const Vec3& at = drone.renderObject->position;
        const float distance = FastLength2D(at.x - home.x, at.y - home.y);
        const bool inside = distance <= attractionRadius;
        switch (drone.state) {
            case kDroneStray:
                drone.outOfRange = inside || hiddenBot ? 0 : drone.outOfRange + 1;
                if (distance < body->radius) {
                    // A drone absorbed in frame 1000 with a recovery of 30 leaves a record that
                    // expires in frame 1150. It turns dead even if no record could be made or
                    // stored, and dead drones are skipped above, so it can't be absorbed twice.
                    uint32_t* expiry =
                        NewReturnedRecord(GetFrameCounter() + kReturnHoldFrames + uint32_t(drone.recovery));
                    if (expiry && !returnedDrones.Add(expiry))
                        ReleaseReturnedRecord(expiry);
                    drone.recovery = 0;
                    drone.state = kDroneDead;
                } else if (inside || !drone.lost) {
                    SteerLostDrone(drone);
                } else {
                    // A stray marked lost and out of range isn't steered; it coasts on its damped
                    // velocity.
                    DriftLostDrone(drone);
                }
                break;
            case kDroneParked: drone.outOfRange = 0; break;
            default: drone.outOfRange = inside || hiddenBot ? 0 : drone.outOfRange + 1; break;
        }
    }
}

void CKeltoUnit::UpdateIdle() {
    if (!player || !player->rules.droneInactivityAllowed)
        return;
    const Vec3& at = body->position;
    const float moved = FastLength2D(at.x - previousPosition.x, at.y - previousPosition.y);
    movingFrames = moved >= kMovedDistance ? movingFrames + 1 : 0;
    const float speed = FastLength2D(body->velocity.x, body->velocity.y);
    const float steer = FastLength2D(steering.x, steering.y);
    // Speed, steering and three moving frames in a row are needed together, so being pushed along
    // without steering still counts as idle. A warping or dead unit never builds up idle time.
    if ((speed >= kAwakeSpeed && steer >= kAwakeSteering && movingFrames >= kAwakeMovingFrames) || IsWarping() ||
        !IsAlive()) {
        WakeDrones();
        return;
    }
    idleFrames++;
    if (idleFrames < kIdleDriftFrames)
        return;
    // From the 121st quiet frame on, at most one drone falls idle per call: the first active one
    // found, unless the draw is 0. The group thus drifts off gradually.
    for (int32_t i = 0; i < droneGroup->drones.GetCount(); ++i) {
        CDrone* drone = droneGroup->drones.Get<CDrone>(i);
        if (drone->state != kDroneActive)
            continue;
        if (RandomInt(5) != 0)
            drone->state = kDroneIdle;
        break;
    }
}

// Only idle drones are made active again; stray, parked and dead ones keep their state.
void CKeltoUnit::WakeDrones() {
    idleFrames = 0;
    if (!droneGroup)
        return;
    for (int32_t i = 0; i < droneGroup->drones.GetCount(); ++i) {
        CDrone* drone = droneGroup->drones.Get<CDrone>(i);
        if (drone->state == kDroneIdle)
            drone->state = kDroneActive;
    }
}

void CKeltoUnit::UpdateActivity() {
    const uint32_t active = abilityActivity[kAbilityShoot] | abilityActivity[kAbilityDash];
    int32_t pressSum = 0, contactSum = 0;
    // Shifts from the oldest slot down so that each value is copied before it is overwritten.
    for (int32_t i = kActivityHistory - 1; i > 0; --i) {
        pressHistory[i] = pressHistory[i - 1];
        contactHistory[i] = contactHistory[i - 1];
        pressSum += pressHistory[i];
        contactSum += contactHistory[i];
    }
    // Only the change from inactive to active counts as a press, so holding the ability adds one
    // and no more.
    pressHistory[0] = active && !previousActivity ? 1 : 0;
    previousActivity = active;
    contactHistory[0] = uint8_t(contactCount < kMaxContactsPerFrame ? contactCount : kMaxContactsPerFrame);
    contactCount = 0;
    pressAverage = float(pressSum + pressHistory[0]) / kHistoryDivisor;
    contactAverage = float(contactSum + contactHistory[0]) / kHistoryDivisor;

    const float alive = droneGroup ? float(droneGroup->CountAlive()) : 0.0f;
    // The limit scales with the drones alive: 70 allow an average of 30 contacts and 35 allow 15,
    // but it never drops below 5. Above it the press history is wiped, so presses made amid heavy
    // contact don't raise the activity.
    const float contactLimit = alive / 70.0f * 30.0f;
    if (contactAverage > (contactLimit > 5.0f ? contactLimit : 5.0f)) {
        for (uint8_t& press : pressHistory)
            press = 0;
        pressAverage = 0.0f;
    }

    // Four presses in the history average exactly 0.8, which is not enough; it takes five.
    activityHigh = pressAverage > kHighPressAverage ? 1 : 0;
    // Full activity takes about 1000 calls to build and as many to fade. The sine makes the level
    // climb quickly at first and flatten near 1: a value of 0.5 already gives about 0.71.
    activityValue += activityHigh ? kActivityStep : -kActivityStep;
    activityValue = activityValue < 0.0f ? 0.0f : (activityValue > 1.0f ? 1.0f : activityValue);
    activityLevel = Sine(activityValue * kHalfPi);
}

void CKeltoUnit::FreeReturnedDrones() {
    for (NX_CPtrArray* list : {&returnedDrones, &spareReturnedRecords}) {
        for (int32_t i = 0; i < list->GetCount(); ++i)
            delete list->Get<uint32_t>(i);
        list->RemoveAll();
    }
}

// Drones come back every few frames in a fight: their records are kept
// rather than freed, so the unit's update allocates none once it has held
// as many as it will.
uint32_t* CKeltoUnit::NewReturnedRecord(uint32_t expiry) {
    // The result is null only when there is no spare and the allocation fails, which callers have
    // to check.
    const int32_t spares = spareReturnedRecords.GetCount();
    if (spares == 0)
        return new (std::nothrow) uint32_t(expiry);
    uint32_t* record = spareReturnedRecords.Get<uint32_t>(spares - 1);
    spareReturnedRecords.RemoveAt(spares - 1);
    *record = expiry;
    return record;
}

// The record belongs to the spare list from here on and may be handed out again, so the caller
// must drop its own pointer. If the list can't take it, it is deleted rather than leaked.
void CKeltoUnit::ReleaseReturnedRecord(uint32_t* record) {
    if (!spareReturnedRecords.Add(record))
        delete record;
}

/*
 * Runs a chain of separate enemies joined by leader and follower pointers: the one without a
 * leader steers, the others trail the one ahead. Each step counts the chain, moves the element,
 * sets its look by its place and lets the last one grow the next segment. MoveOnce moves the
 * leader first and stamps the frame, so the order in which elements are updated does not matter.
 * When a link breaks or an element is deleted, the part behind goes on as a chain with its own
 * head, and chains left too short die.
 */
#include "elements/snake.h"

#include <algorithm>
#include <cmath>

#include "elements/element_ability.h"
#include "elements/element_types.h"
#include "elements/level_geometry.h"
#include "elements/property_kinds.h"
#include "elements/property_rows.h"
#include "engine/core/random.h"
#include "engine/core/state_hasher.h"
#include "engine/maths/angle.h"
#include "engine/maths/transcendental.h"
#include "engine/maths/truncate.h"
#include "files/nearest_unit.h"
#include "game/edit_mode.h"
#include "game/kelto_unit.h"
#include "game/levelstate.h"
#include "game/playstate.h"

namespace {

constexpr float kArrivalRadius = 50.0f;
constexpr float kDamping = 0.02f;
constexpr int32_t kStartInvincibility = 20;
constexpr uint32_t kHeadSound = 30;
constexpr uint32_t kSegmentSound = 54;
constexpr float kSegmentStartScale = 5.0f;
constexpr int32_t kSegmentGrowFrames = 5;
constexpr int32_t kShortestChain = 3;
constexpr float kTooFarMargin = 8.0f;
// Counted in consecutive steps: the fourth step too far apart breaks the link.
constexpr uint32_t kTooFarSteps = 3;       // more than this breaks the link
constexpr float kFollowGap = 0.2f;
constexpr float kStraightening = -0.15f;
constexpr float kFollowEase = 1.2f;        // added to the damping
constexpr float kFastSpeed = 2.0f;
constexpr float kFastTurn = 0.25f;
constexpr float kSlowTurn = 0.2f;
constexpr float kWanderReach = 30.0f;
constexpr int32_t kWanderChance = 180;
constexpr float kHardTurn = 0.3f;
constexpr float kWiggleHold = 0.8f;
constexpr float kStepsPerSecond = 60.0f;
constexpr float kBodyRadius = 1.0f;
constexpr float kBodySize = 4.65f;
constexpr float kHeadRadius = 15.0f;
constexpr float kHeadSize = 11.16f;
constexpr uint32_t kHeadFlags = kEnemyFlagScriptKillable | kEnemyFlagScriptMovable;
constexpr int32_t kLengthProperty = 8;
constexpr int32_t kShortestLength = 5;
constexpr int32_t kLongestLength = 30;
// Draws of a random level point before a level that accepts none gives up.
constexpr int32_t kLevelPointDraws = 64;

// Brings an angle into the range from 0 to a full turn. std::fmod keeps the sign, so -1 stays -1
// and becomes about 5.28 by the addition; an infinite or NaN angle becomes 0 so that it cannot
// spread through later steps.
float Wrap(float angle) {
    if (!std::isfinite(angle))
        return 0.0f;
    angle = std::fmod(angle, kTwoPi);
    return angle < 0.0f ? angle + kTwoPi : angle;
}

float Length2D(const Vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// The unit vector of v in the plane; zero for a zero vector.
Vec3 Unit2D(const Vec3& v) {
    const float length = Length2D(v);
    return length > 0.0f ? Vec3{v.x / length, v.y / length, 0.0f} : Vec3{};
}

}  // namespace

CEnSnake::CEnSnake(NX_CScriptEngine* engine, uint32_t id, const Vec3& position, std::string name,
                   const Vec3* direction, uint32_t presetHolder, int32_t toGrow, CEnSnake* segmentLeader)
    : CEnChimera(engine, id, position, std::move(name), direction, 1, presetHolder),
      leader(segmentLeader),
      segmentsToGrow(toGrow),
      wanderTarget(position) {
    elementType = kElementSnake;
    arrivalRadius = kArrivalRadius;
    flags &= ~kEnemyFlagRotatable;
    // Only play turns it at random: a preset holder, or one the data tools
    // make, stays unturned and draws nothing.
    rotation = g_EditMode || presetHolder || !g_Playstate ? 0.0f : RandomFloat(kTwoPi);
    graphic->SetTransform(0.0f, 0.0f, rotation);
    angle = rotation;
    // Rotation 0 points along +y and grows clockwise, while heading is the usual angle from +x:
    // rotation 0 gives a heading of a quarter turn, and a quarter turn gives 0.
    heading = Wrap(kHalfPi - rotation);
    graphic->linearDamping = kDamping;
    invincibilityTimer = kStartInvincibility;
    if (leader)
        movementFlags &= ~kChimeraFirstGraphic;
    SetHeadGraphic(leader ? secondGraphic : firstGraphic, 0.0f);
    // In the editor the wander target stays at the start position and no spawn animation is made.
    if (g_EditMode)
        return;
    wanderTarget = RandomLevelPoint();
    if (!(flags & kEnemyFlagPresetHolder))
        spawnAnimation = leader ? new CEaSpawnAnimation(this, kSpawnGrow, kSegmentSound, kSegmentStartScale,
                                                        kSegmentGrowFrames)
                                : new CEaSpawnAnimation(this, kSpawnFlyIn, kHeadSound, 0.0f, 0);
}

// Unlinks from both neighbours, each only if it still points here. The follower, left without a
// leader, becomes a head: a chain of 10 that loses its fourth element leaves chains of 3 and 6.
CEnSnake::~CEnSnake() {
    if (follower && follower->leader == this)
        follower->leader = nullptr;
    if (leader && leader->follower == this)
        leader->follower = nullptr;
}

// Draws points in the level's bounding box until one lies inside the level. Without a geometry, or
// when all 64 draws miss, the element's own position is the answer, so callers get a usable point.
Vec3 CEnSnake::RandomLevelPoint() const {
    const CLevelGeometry* geometry = g_CurrentLevelstate ? g_CurrentLevelstate->levelGeometry : nullptr;
    if (!geometry)
        return graphic->position;
    for (int32_t draw = 0; draw < kLevelPointDraws; ++draw) {
        const Vec3 point{geometry->minX + RandomFloat(geometry->maxX - geometry->minX),
                         geometry->minY + RandomFloat(geometry->maxY - geometry->minY), 0.0f};
        if (geometry->IsPointInLevel(point))
            return point;
    }
    return graphic->position;
}

// A head waits until its spawned state is 2; a segment moves at once, since it has to keep up with
// its leader.
void CEnSnake::Move() {
    if (leader || spawned == 2)
        StepSegment();
}

// Only the last element leaves a trail, and only once the chain has finished growing.
uint32_t CEnSnake::RunTrailRules() {
    return !follower && !ChainHasGrowthLeft() ? CEnChimera::RunTrailRules() : 0;
}

// A segment copies its leader's state, so the head's shield passes down link by link and can lag
// when a follower updates before its leader.
uint32_t CEnSnake::UpdateShield() {
    if (!leader)
        return CEnChimera::UpdateShield();
    invincibleNow = leader->invincibleNow;
    return 0;
}

uint32_t CEnSnake::RunShootRules() { return leader ? 0 : CEnChimera::RunShootRules(); }

// Searches both ways from this element. Grow hands the remaining count to the new segment, so it
// is usually the last one that holds it.
bool CEnSnake::ChainHasGrowthLeft() const {
    for (const CEnSnake* s = this; s; s = s->leader)
        if (s->segmentsToGrow > 0)
            return true;
    for (const CEnSnake* s = follower; s; s = s->follower)
        if (s->segmentsToGrow > 0)
            return true;
    return false;
}

void CEnSnake::StepSegment() {
    int32_t ahead = 0;
    for (const CEnSnake* s = leader; s; s = s->leader)
        ++ahead;
    int32_t behind = 0;
    for (const CEnSnake* s = follower; s; s = s->follower)
        ++behind;
    count = 1 + ahead + behind;
    index = ahead;
    // Growth still to come spares a new head, which starts as a chain of one. Once growth is over,
    // a remnant of two dies, each element in its own step.
    if (count < kShortestChain && !ChainHasGrowthLeft()) {
        dead = 1;
        classState = 1;
        return;
    }

    const uint32_t frame = g_CurrentLevelstate ? g_CurrentLevelstate->frameNumber : 0;
    // Remembered before the move because FollowLeader may clear leader.
    const bool hadLeader = leader != nullptr;
    MoveOnce(frame);
    if (hadLeader && !leader)
        return;  // the link broke: a head from the next step on

    if (leader) {
        graphic->radius = kBodyRadius;
        // Segments taper toward the tail: in a chain of 10, index 1 has a share of 0.8 and a size
        // of 8.37, and the last, index 9, a share of 0 and a size of 4.65.
        const float share = std::clamp(1.0f - float(index + 1) / float(count), 0.0f, 1.0f);
        SetHeadGraphic(secondGraphic, kBodySize + kBodySize * share);
        flags &= ~kHeadFlags;
    } else {
        graphic->radius = kHeadRadius;
        SetHeadGraphic(firstGraphic, kHeadSize);
        // Given back here because a segment that became a head had these flags cleared while it
        // followed.
        flags |= kHeadFlags;
    }

    // Despite its name the countdown counts up. From 0 with an interval of 10, ten steps pass and
    // the eleventh may grow.
    if (growthCountdown < growthInterval) {
        ++growthCountdown;
        return;
    }
    if (follower || segmentsToGrow <= 0)
        return;
    Grow();
    // Cleared only after Grow, which reads it to give the new segment one less. A head with 4 left
    // passes on 3, then 2, 1 and 0, which makes a chain of 5.
    segmentsToGrow = 0;
    growthCountdown = 0;
}

// Does nothing on a second call in a frame, so an element already moved by its follower's call is
// not moved again in its own step.
void CEnSnake::MoveOnce(uint32_t frame) {
    if (lastFrame == frame)
        return;
    lastFrame = frame;
    if (leader) {
        // The same condition as in Move, so a follower cannot set its head in motion before the
        // head has spawned.
        if (leader->leader || leader->spawned == 2)
            leader->MoveOnce(frame);
        FollowLeader();
        return;
    }
    const Vec3& velocity = graphic->velocity;
    const float a = Wrap(Angle2D(velocity.x, velocity.y));
    const float d = std::clamp(AngleDifference(kHalfPi - a, rotation), -1.0f, 1.0f);
    // The difference is capped at one radian, so a step turns the head by at most 0.25 radians at
    // speed 2 or more and 0.2 below it.
    rotation = Wrap(rotation - d * (Length2D(velocity) >= kFastSpeed ? kFastTurn : kSlowTurn));
    graphic->SetTransform(0.0f, 0.0f, rotation);
    heading = Wrap(kHalfPi - rotation);
    SteerHead();
}

// Faces the leader, then sets a velocity toward a point just behind it. The leader's link is cut
// here when the gap has stayed too wide, which leaves the leader as a tail and this element as a
// head.
void CEnSnake::FollowLeader() {
    const Vec3 at = graphic->position;
    const Vec3 ahead = leader->graphic->position;
    rotation = Wrap(kHalfPi - Angle2D(ahead.x - at.x, ahead.y - at.y));
    graphic->SetTransform(0.0f, 0.0f, rotation);
    heading = Wrap(kHalfPi - rotation);
    Vec3 offset{at.x - ahead.x, at.y - ahead.y, 0.0f};
    const float reach = leader->GetSize() + GetSize();
    // A single step within reach sets the count back to 0, so a brief stretch does not break the
    // chain.
    tooFarCount = Length2D(offset) >= reach + kTooFarMargin ? tooFarCount + 1 : 0;
    if (tooFarCount > kTooFarSteps) {
        leader->follower = nullptr;
        leader = nullptr;
        return;
    }
    // With both at the same point there is no direction between them, so the place behind the
    // leader's heading is used.
    const Vec3 along = Length2D(offset) > 0.0f ? Unit2D(offset) : Vec3{-Cosine(leader->heading), -Sine(leader->heading), 0.0f};
    offset = {along.x * (reach + kFollowGap), along.y * (reach + kFollowGap), 0.0f};
    if (const CEnSnake* second = leader->leader) {
        const Vec3& behind = second->graphic->position;
        const float chain = Angle2D(ahead.x - behind.x, ahead.y - behind.y);
        // Turns the wanted place by 15 percent of the bend at the leader, so a bend of 0.4 radians
        // shifts it by 0.06. Directly behind the head there is no second leader to measure a bend
        // from.
        Vec2Rotate(offset, kStraightening * AngleDifference(chain, Angle2D(offset.x, offset.y)));
    }
    // With the damping of 0.02 the divisor is 1.22, so a distance of 12.2 gives a velocity of 10:
    // the segment closes in without jumping.
    const float ease = graphic->linearDamping + kFollowEase;
    graphic->velocity.x = (ahead.x + offset.x - at.x) / ease;
    graphic->velocity.y = (ahead.y + offset.y - at.y) / ease;
}

// A script's destination comes first, then the nearest unit, then a random wander point. The pull
// is added to the velocity, so the head swings round gradually.
void CEnSnake::SteerHead() {
    const Vec3 at = graphic->position;
    Vec3 goal;
    if (!ScriptDestination(goal)) {
        if (const CKeltoUnit* unit = FindNearestUnit(&at, nullptr, true)) {
            goal = unit->body->position;
        } else {
            // A new point is drawn on arrival, and now and then before it, so an unreachable point
            // does not hold the head for good.
            if (Length2D({wanderTarget.x - at.x, wanderTarget.y - at.y, 0.0f}) < kWanderReach ||
                RandomInt(kWanderChance) == 0)
                wanderTarget = RandomLevelPoint();
            goal = wanderTarget;
        }
    }
    const Vec3 toGoal{goal.x - at.x, goal.y - at.y, 0.0f};
    const Vec3 pull = Unit2D(toGoal);
    graphic->velocity.x += pull.x * speed;
    graphic->velocity.y += pull.y * speed;
    if (!follower)
        return;
    const Vec3& tail = follower->graphic->position;
    const Vec3 line = Unit2D({at.x - tail.x, at.y - tail.y, 0.0f});
    const float w = Sine(wigglePhase) * wiggleAmplitude;
    // (-line.y, line.x) is the body's line turned a quarter turn, so the wiggle pushes sideways
    // and adds no speed along the body.
    graphic->velocity.x += -line.y * w;
    graphic->velocity.y += line.x * w;
    const float turn = AngleDifference(Angle2D(line.x, line.y), Angle2D(toGoal.x, toGoal.y));
    // Turning hard, the wiggle holds at its extreme on that side.
    const bool hold = (turn > kHardTurn && w >= kWiggleHold * wiggleAmplitude) ||
                      (turn < -kHardTurn && w <= -kWiggleHold * wiggleAmplitude);
    // One cycle takes 60 / wiggleFrequency steps: a frequency of 2 advances the phase by a
    // thirtieth of a turn per step.
    if (!hold)
        wigglePhase = Wrap(wigglePhase + kTwoPi / (kStepsPerSecond / wiggleFrequency));
}

void CEnSnake::Grow() {
    CLevelstate* level = g_CurrentLevelstate;
    if (!level)
        return;
    const Vec3 at = graphic->position;
    const float size = GetSize();
    const Vec3& velocity = graphic->velocity;
    Vec3 place;
    // When moving fast enough the new segment goes behind the direction of travel; at low speed
    // that direction is unsteady, so the graphic's axis is used.
    if (Length2D(velocity) > kFastSpeed) {
        const Vec3 back = Unit2D(velocity);
        place = {at.x - back.x * 2.0f * size, at.y - back.y * 2.0f * size, 0.0f};
    } else {
        const Vec3& facing = graphic->axisX;
        place = {at.x - facing.x * 2.0f * size, at.y - facing.y * 2.0f * size, 0.0f};
    }
    auto* segment = new CEnSnake(scriptEngine, level->NextElementId(), place, "", nullptr, 0, segmentsToGrow - 1, this);
    if (presetId)
        segment->ApplyPreset(level->FindPresetById(int32_t(presetId)));
    segment->graphic->velocity = velocity;
    // Linked before AddElement, because the destructor run on failure clears the link only if it
    // is already set.
    follower = segment;
    if (!level->AddElement(segment, 1))
        delete segment;  // its destructor clears the follower
}

uint32_t CEnSnake::DescribeProperty(int32_t index, uint32_t labelWanted, int32_t maxLength) {
    if (index != kLengthProperty)
        return CEnChimera::DescribeProperty(index, labelWanted, maxLength);
    // The length shown counts this element as well, hence one more than the segments still to
    // grow.
    return DescribeIndentedRow(kPropertyNumber, float(segmentsToGrow + 1), labelWanted, 1, "Length",
                               float(kShortestLength), float(kLongestLength));
}

uint32_t CEnSnake::SetProperty(int32_t index, const void* value, int32_t maxLength) {
    if (index != kLengthProperty)
        return CEnChimera::SetProperty(index, value, maxLength);
    const float number = PropertyNumber(value);
    // Tested before the conversion, since a NaN or infinite number has no integer value.
    if (!std::isfinite(number))
        return 0;
    // A segment's count comes from the one ahead, so a length set on it is accepted but ignored.
    // On a head, 7.6 rounds to 8 and stores 7, and 2 is raised to 5 and stores 4.
    if (!leader)
        segmentsToGrow = std::clamp(TruncateToInt(std::round(number)), kShortestLength, kLongestLength) - 1;
    return 1;
}

// Its neighbours by id: pointers differ between peers. A morph may change
// its speed, growth and wiggle settings, so they are in. Leaves out nothing.
void CEnSnake::HashOwnState(StateHasher& hasher) const {
    CEnChimera::HashOwnState(hasher);
    hasher.I32(growthInterval);
    hasher.F32(speed);
    hasher.F32(wiggleAmplitude);
    hasher.F32(wiggleFrequency);
    // A missing neighbour goes in as 0 and is not skipped, so head, middle and tail all hash the
    // same number of values.
    hasher.U32(leader ? leader->elementId : 0u);
    hasher.U32(follower ? follower->elementId : 0u);
    hasher.I32(segmentsToGrow);
    hasher.I32(growthCountdown);
    hasher.I32(index);
    hasher.I32(count);
    hasher.F32(rotation);
    hasher.V3(wanderTarget);
    hasher.U32(tooFarCount);
    hasher.F32(wigglePhase);
    hasher.U32(lastFrame);
}

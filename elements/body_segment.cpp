/*
 * Grows, places and draws the links of a body chain hanging on an element, and handles the loose
 * copies that become debris. Grow advances the length and then calls Update, which places the
 * link, bends it, turns it away from walls and records its tip and speeds. A link reads its
 * parent's position, angle and size, so parents should be updated first. Draw does not move
 * anything. Storage comes from one of two pools or the heap, and each link remembers which.
 */
#include "elements/body_segment.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "elements/enemy.h"
#include "elements/segment_batch.h"
#include "engine/core/memory_manager.h"
#include "engine/core/random.h"
#include "engine/maths/angle.h"
#include "engine/maths/segment.h"
#include "engine/maths/transcendental.h"
#include "engine/physics/level_map.h"
#include "engine/physics/physics_segment.h"
#include "game/edit_mode.h"

namespace {

constexpr float kQuarterPi = 0.78539819f;
constexpr float kGrowthStart = 0.05f;
constexpr float kGrowthRate = 0.1f;        // of 1 / base size, per update
constexpr float kRegrowthShare = 0.08f;    // after shedding
constexpr float kBendFromParent = 0.01f;
constexpr float kBendToAncestor = 0.015f;
constexpr int32_t kBendAncestors = 6;
constexpr float kBendDecay = 0.9f;
constexpr float kReachMargin = 5.0f;       // beyond the tip, kept out of walls
constexpr float kPushMargin = 1.0f;        // the element stops this short of a wall
constexpr int32_t kPushPasses = 3;
constexpr float kSearchPrecision = 0.01f;  // radians
constexpr float kDebrisDamping = 0.99f;
constexpr float kDebrisFade = 0.93f;
constexpr float kDebrisFadeJitter = 0.02f;
constexpr float kFadedOut = 0.05f;

// (length, 0) turned by the angle, through the engine's own turns so every
// peer places segments alike.
Vec3 Turned(float length, float angle) {
    return {length * Cosine(angle), length * Sine(angle), 0.0f};
}

Vec3 Along(const Vec3& from, float length, float angle) { return Vec3Add(from, Turned(length, angle)); }

bool IsWall(const CPhysicsSegment* edge) { return edge->collisionMode != 0; }

// The level map's cell of the point with its neighbourhood's edges; null
// without a map or outside its interior.
const LevelMapCell* WallCell(const Vec3& at) {
    CLevelMap* map = g_LevelMap;
    if (!map || !map->created)
        return nullptr;
    int32_t column = 0, row = 0;
    map->WorldToCell(at, column, row);
    if (!map->IsInterior(column, row))
        return nullptr;
    // The visit comes before the cell is handed out, since the callers search its hullEdges. The
    // cell stays the map's own.
    map->VisitNeighbours(column, row);
    return map->GetCell(column, row);
}

}  // namespace

CBodySegment::CBodySegment(const SegmentDescription& description)
    : growth(description.kind == kSegmentFixed || g_EditMode ? 1.0f : kGrowthStart),
      parent(description.parent),
      owner(description.owner),
      angleOffset(description.angleOffset),
      angleRange(description.angleRange),
      waveAmplitude(description.waveAmplitude != 0.0f ? description.waveAmplitude : description.angleRange),
      followStiffness(std::clamp(description.followStiffness, 0.0f, 1.0f)),
      kind(description.kind),
      waveSpeed(description.waveSpeed),
      mirrored(description.mirrored),
      frame(description.frame),
      baseAttachDistance(description.attachDistance),
      baseSize(description.size),
      visible(description.owner ? description.owner->IsVisible(0) : 1),
      colour(description.colour),
      fixedAngle(description.fixedAngle),
      layer(description.layer) {
    // A fixed segment keeps this position, because Update returns before Place for that kind.
    if (owner)
        position = owner->graphic->position;
    Update();
    // The Update above was run to give angle and tip their first values. Its drawn mark is cleared
    // so that a Draw before the next Update does not count.
    drawn = 0;
    wasDrawn = 0;
}

void CBodySegment::Grow() {
    shed = 0;
    // The length gained is the same for each base size, 0.1 per update before scaling. A base size
    // of 10 gives steps of 0.01, so growing from 0.05 takes about 95 updates, and 0.0008 once it
    // has shed. A size of zero is grown in one step.
    float step = baseSize > 0.0f ? 1.0f / baseSize * kGrowthRate : 1.0f;
    if (hasShed)
        step *= kRegrowthShare;
    if (visible) {
        if (parent) {
            // A child waits until its parent is fully grown. The exact comparison works because
            // growth is set to precisely 1 at the end below.
            if (parent->growth == 1.0f)
                growth += step;
            if (parent->finished)
                finished = 1;
            // Shedding passes down the chain: the child restarts too and sets its own flag for the
            // link after it. It returns before Update, so it is not placed this time.
            if (parent->shed) {
                shed = 1;
                hasShed = 1;
                growth = kGrowthStart;
                return;
            }
        } else {
            growth += step;
        }
    }
    // A finished segment is no longer updated and stays where it is.
    if (finished)
        return;
    // Within half a step counts as grown: summed steps round short of 1.
    if (growth > 1.0f - step * 0.5f)
        growth = 1.0f;
    Update();
}

Vec3 CBodySegment::AttachPoint(float at) const {
    return Along(owner->graphic->position, attachDistance, at);
}

void CBodySegment::Place() {
    if (parent) {
        // The base lies one parent length from the parent's base, in the child's own direction.
        // With an angle offset of zero that is the end of the parent; otherwise it is a point on
        // the circle around the parent's base.
        angle = parent->angle + angleOffset;
        position = Along(parent->position, parent->size, angle);
    } else if (owner) {
        angle = angleOffset - owner->GetHeading();
        position = AttachPoint(angle);
    }
}

void CBodySegment::Update() {
    previousPosition = position;
    const float scale = owner ? owner->graphic->scale.x : 1.0f;
    size = scale * baseSize * growth;
    attachDistance = scale * baseAttachDistance;
    if (kind == kSegmentFixed) {
        angle = fixedAngle;
        return;
    }
    if (kind == kSegmentWaving) {
        // One subtraction keeps the phase below a full turn as long as the speed itself is less
        // than a turn per update.
        wavePhase += waveSpeed;
        if (wavePhase >= kTwoPi)
            wavePhase -= kTwoPi;
        // The amplitude is the whole swing: 1.0 moves the segment 0.5 radians to either side.
        relativeAngle = Sine(wavePhase) * 0.5f * waveAmplitude;
        if (mirrored)
            relativeAngle = -relativeAngle;
    }
    Place();
    // Added after placing, so it turns the segment about its base without moving the base.
    angle += fixedAngle;
    if (parent) {
        // Bend travels both ways. A link takes 1% of its parent's, then up to six ancestors each
        // gain 1.5% of the bend of the link below. With straight ancestors, a bend of 0.2 gives
        // the parent 0.003 and the grandparent 0.000045.
        bend += parent->bend * kBendFromParent;
        const CBodySegment* below = this;
        CBodySegment* ancestor = parent;
        for (int32_t i = 0; i < kBendAncestors && ancestor; ++i) {
            ancestor->bend += kBendToAncestor * below->bend;
            below = ancestor;
            ancestor = ancestor->parent;
        }
    }
    bend = std::clamp(bend, -kQuarterPi, kQuarterPi);
    angle -= bend;
    // Decays after use: a bend of 0.5 is applied in full now and carries on as 0.45.
    bend *= kBendDecay;
    if (kind != kSegmentWaving) {
        const Vec3 newTip = Along(position, size, angle);
        if (!firstUpdate) {
            const float keep = 1.0f - followStiffness;
            // Aims between the tip's old place and its new resting place, so the body trails
            // behind movement. Stiffness 1 goes straight to rest, while 0 tries to leave the tip
            // where it was. The first update has no old tip and skips this.
            const float aimX = tip.x * keep + newTip.x * followStiffness;
            const float aimY = tip.y * keep + newTip.y * followStiffness;
            const float toAim = Angle2D(aimX - position.x, aimY - position.y);
            const float half = angleRange * 0.5f;
            relativeAngle = std::clamp(AngleDifference(angle, toAim), -half, half);
        }
        firstUpdate = 0;
    }
    angle += relativeAngle;
    drawn = 1;
    // Comes after the angle is complete and before tip and speeds are taken, as it can change both
    // the position and the angle.
    AvoidWalls();
    tip = Along(position, size, angle);
    velocity = Vec3Sub(position, previousPosition);
    angularVelocity = angle - previousAngle;
    previousAngle = angle;
}

bool CBodySegment::Blocked(float at, const LevelMapCell& cell) const {
    const Vec3 reach = Along(position, size + kReachMargin, at);
    for (int32_t i = 0; i < cell.hullEdges.GetCount(); ++i) {
        const CPhysicsSegment* edge = cell.hullEdges.Get<CPhysicsSegment>(i);
        if (IsWall(edge) && SegmentsCross(position, reach, edge->position, edge->End()))
            return true;
    }
    return false;
}

void CBodySegment::PushElementOut(const LevelMapCell& cell) {
    // Leaving one wall can bring the tip into another, so the test is repeated from the new place,
    // at most three times.
    for (int32_t pass = 0; pass < kPushPasses; ++pass) {
        const Vec3 from = owner->graphic->position;
        const Vec3 to = Along(position, size, angle);
        const float length = Vec3Length(Vec3Sub(to, from));
        if (!(length > 0.0f))
            return;
        // The crossing nearest the element is the wall the body reaches into.
        float nearest = -1.0f;
        for (int32_t i = 0; i < cell.hullEdges.GetCount(); ++i) {
            const CPhysicsSegment* edge = cell.hullEdges.Get<CPhysicsSegment>(i);
            Vec3 crossing;
            if (!IsWall(edge) || !SegmentIntersection(from, to, edge->position, edge->End(), &crossing))
                continue;
            const float distance = Vec3Length(Vec3Sub({crossing.x, crossing.y, from.z}, from));
            if (nearest < 0.0f || distance < nearest)
                nearest = distance;
        }
        if (nearest < 0.0f)
            return;
        // Moves the element back along the line to the tip. With the tip 30 units away and the
        // wall at 20, it moves 11, which leaves the tip 1 unit short of where the wall crossed.
        const float back = length - nearest + kPushMargin;
        const float scale = back / length;
        owner->graphic->position.x -= (to.x - from.x) * scale;
        owner->graphic->position.y -= (to.y - from.y) * scale;
        // The heading did not change: only the attach point moves with the element.
        position = AttachPoint(angleOffset - owner->GetHeading());
    }
}

void CBodySegment::AvoidWalls() {
    const LevelMapCell* cell = WallCell(position);
    if (!cell)
        return;
    // Just the first link moves the element; the links after it can only turn or shed.
    if (!parent && owner)
        PushElementOut(*cell);
    if (!Blocked(angle, *cell))
        return;
    // Looks to both sides in steps of 45 degrees for a direction that clears the walls.
    int32_t steps = 1;
    for (; steps < 8; ++steps) {
        const float turn = float(steps) * kQuarterPi;
        if (!Blocked(angle + turn, *cell) || !Blocked(angle - turn, *cell))
            break;
    }
    // No direction is free, so the segment restarts from its smallest size. The child sees the
    // flag in its Grow and follows.
    if (steps == 8) {
        shed = 1;
        hasShed = 1;
        growth = kGrowthStart;
        return;
    }
    // Halves the gap between the last blocked turn and the first free one. "free" holds a turn
    // found clear on at least one side throughout. From a gap of 0.785 radians it takes seven
    // halvings to get below 0.01.
    float blocked = float(steps - 1) * kQuarterPi;
    float free = float(steps) * kQuarterPi;
    while (free - blocked >= kSearchPrecision) {
        const float middle = (blocked + free) * 0.5f;
        if (!Blocked(angle + middle, *cell) || !Blocked(angle - middle, *cell))
            free = middle;
        else
            blocked = middle;
    }
    // If the positive side is blocked the negative one must be clear; when both are, the positive
    // side is taken.
    angle = IntoOneTurn(!Blocked(angle + free, *cell) ? angle + free : angle - free);
}

void CBodySegment::Draw() {
    // Stubs up to a tenth of full growth are not shown, so a segment that shed vanishes until it
    // has regrown past that. Negative height flips a mirrored segment.
    if (visible && growth > 0.1f && g_SegmentBatch) {
        const float rgba[4] = {colour.r, colour.g, colour.b, colour.a};
        g_SegmentBatch->AddQuad(layer, rgba, position, angle, size, mirrored ? -size : size, frame);
    }
    // Turns Update's mark into wasDrawn, even when no quad was added.
    if (drawn) {
        drawn = 0;
        wasDrawn = 1;
    }
}

// Moves and fades a detached segment, and returns 1 once red, green and blue are all below 0.05;
// freeing it is left to the caller. With move at 0 it is drawn without ageing. Ignoring the
// jitter, a channel at 1.0 needs 42 moves to fade out.
uint32_t UpdateLooseSegment(CBodySegment* segment, uint32_t move) {
    if (move) {
        segment->position = Vec3Add(segment->position, segment->velocity);
        segment->angle += segment->angularVelocity;
        segment->velocity = Vec3Scale(segment->velocity, kDebrisDamping);
        segment->angularVelocity *= kDebrisDamping;
        segment->colour.r *= kDebrisFade + TableRandomFloatCentered(kDebrisFadeJitter);
        segment->colour.g *= kDebrisFade + TableRandomFloatCentered(kDebrisFadeJitter);
        segment->colour.b *= kDebrisFade + TableRandomFloatCentered(kDebrisFadeJitter);
    }
    if (segment->visible)
        segment->Draw();
    const Rgba& c = segment->colour;
    return c.r < kFadedOut && c.g < kFadedOut && c.b < kFadedOut ? 1 : 0;
}

// The distance from the centre to the ellipse's edge in the given direction. With a = 3 and b = 2,
// angle 0 gives 6 / 2 = 3 and a quarter turn gives 6 / 3 = 2. Both axes zero gives 0.
float EllipseRadius(float angle, float a, float b) {
    // Through the cosine and sine rather than the tangent: the same radius,
    // and no division by zero along either axis.
    const float c = Cosine(angle), s = Sine(angle);
    const float denominator = std::sqrt(b * b * c * c + a * a * s * s);
    return denominator > 0.0f ? a * b / denominator : 0.0f;
}

namespace {

CMemoryManager* SegmentPool(uint32_t from) {
    return from == kSegmentInGameplayPool ? g_GameplayPool : from == kSegmentInSharedPool ? g_MemoryManager : nullptr;
}

// A segment built from a description or copied from another, in memory from
// the given pool when there is one.
template <typename Source>
CBodySegment* MakeSegment(const Source& source, uint32_t wanted) {
    CMemoryManager* pool = SegmentPool(wanted);
    // The heap is used when the pool does not exist. A pool that exists but has no block left
    // gives null instead.
    void* memory = pool ? pool->Alloc(sizeof(CBodySegment)) : ::operator new(sizeof(CBodySegment), std::nothrow);
    if (!memory)
        return nullptr;
    CBodySegment* segment = new (memory) CBodySegment(source);
    // Must follow the construction: a copied segment would otherwise keep its source's origin and
    // be freed to the wrong place.
    segment->fromPool = pool ? wanted : kSegmentOnHeap;
    return segment;
}

}  // namespace

CBodySegment* NewBodySegment(const SegmentDescription& description) {
    return MakeSegment(description, kSegmentInGameplayPool);
}

// UpdateLooseSegment and Draw read neither parent nor owner, so a copy can go on after both are
// gone.
CBodySegment* CopyAsDebris(const CBodySegment& source) { return MakeSegment(source, kSegmentInSharedPool); }

void FreeBodySegment(CBodySegment* segment) {
    if (!segment)
        return;
    // Read before the destructor runs, as the object's fields may not be used afterwards.
    const uint32_t fromPool = segment->fromPool;
    segment->~CBodySegment();
    if (fromPool == kSegmentOnHeap)
        ::operator delete(segment, std::nothrow);
    else if (CMemoryManager* pool = SegmentPool(fromPool))
        pool->Free(segment);
}

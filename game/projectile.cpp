/*
 * Moves an enemy shot frame by frame, decides when it ends and works out its glow. Update advances
 * the look, then steers, moves, ages and tests walls before units, so a shot that ran out or met a
 * wall cannot also hit a unit in that frame. Every ending is recorded as life 0, and ShowHit is a
 * separate call that Update does not make. UpdateSparkle advances the angles, growth, pulse and
 * wobble, and GetQuads turns them into sprite sizes without changing them.
 */
#include "game/projectile.h"

#include <cmath>
#include <cstring>

#include "elements/enemy.h"
#include "elements/segment_batch.h"
#include "engine/core/random.h"
#include "engine/maths/angle.h"
#include "engine/maths/segment.h"
#include "engine/physics/level_map.h"
#include "engine/physics/physics_segment.h"
#include "files/nearest_unit.h"
#include "game/game.h"
#include "game/kelto_unit.h"
#include "game/particle_manager.h"
#include "game/playstate.h"
#include "game/sound_manager.h"

namespace {

constexpr int32_t kSparkleCycle = 6;
constexpr float kSparkleTurn = 0.31415927f;
constexpr float kSparkleSpread = 0.9424778f;
constexpr float kLargeSize = 4.0f;         // larger shots re-randomise their sparkles every frame
constexpr float kPulseStep = 0.45f;
constexpr float kLowestPulse = 0.3f;
constexpr float kFlareTurn = -0.02f;
constexpr float kSpinStep = 0.5f;
constexpr float kWobbleDecay = 0.95f;
constexpr float kLeastWobble = 0.03f;
constexpr float kTurnScale = 0.0006f;      // of the turn rate, radians per frame
constexpr uint32_t kSparkleFrame = 14;
constexpr uint32_t kProjectileLayer = 1;  // filled only, no outline
constexpr uint32_t kFlareFrame = 16;
constexpr int32_t kHitEffect = 1;
constexpr int32_t kSoundHit = 50;

float Wrap(float angle) {
    angle = std::fmod(angle, kTwoPi);
    return angle < 0.0f ? angle + kTwoPi : angle;
}

// Compares in the plane only, ignoring z. A distance exactly equal to reach does not count.
bool WithinReach(const Vec3& a, const Vec3& b, float reach) {
    return FastLength2D(a.x - b.x, a.y - b.y) < reach;
}

}  // namespace

// Members are initialised in the order the header declares them, so the four random draws go to
// sparkle A, sparkle B, flare and pulse phase. Moving those fields would change which draw each
// one gets. The owner's id is copied now because the owner may be gone later.
CProjectile::CProjectile(CEnemy* shooter, const float rgba[4], float projectileSize, const Vec3& at,
                         const Vec3& startVelocity, float projectileTurnRate, int32_t projectileLife,
                         std::string projectileName, uint32_t projectileValue)
    : owner(shooter),
      ownerId(shooter ? shooter->elementId : 0u),
      name(std::move(projectileName)),
      value(projectileValue),
      sparkleAngleA(TableRandomFloat(kTwoPi)),
      sparkleAngleB(TableRandomFloat(kTwoPi)),
      flareAngle(TableRandomFloat(kTwoPi)),
      pulsePhase(TableRandomFloat(kTwoPi)),
      size(projectileSize),
      startPosition(at),
      position(at),
      velocity(startVelocity),
      turnRate(projectileTurnRate),
      heading(Angle2D(startVelocity.x, startVelocity.y)),
      life(projectileLife == 0 ? kProjectileUnlimited : projectileLife) {
    std::memcpy(colour, rgba, sizeof colour);
    sparkleAngleA = Wrap(sparkleAngleA);
    sparkleAngleB = Wrap(sparkleAngleB);
    flareAngle = Wrap(flareAngle);
}

void CProjectile::UpdateSparkle() {
    // The counters start at 1 and 3, so B first reaches 0 on the third update and A on the fifth,
    // then each every sixth. For small shots the two sparkles therefore jump in turn, never
    // together.
    sparkleCounterA = (sparkleCounterA + 1) % kSparkleCycle;
    sparkleCounterB = (sparkleCounterB + 1) % kSparkleCycle;
    if (size > kLargeSize) {
        // Large shots ignore the counters: the pair takes a new random angle each frame and stays
        // crossed at a right angle.
        sparkleAngleA = TableRandomFloatCentered(kTwoPi);
        sparkleAngleB = sparkleAngleA + kHalfPi;
    } else {
        // The new angle is set from the other sparkle's: 18 degrees on, plus a random part scaled
        // by 54 degrees, which keeps the two from lying on each other.
        if (sparkleCounterA == 0)
            sparkleAngleA = sparkleAngleB + kSparkleTurn + TableRandomFloat(kSparkleSpread);
        if (sparkleCounterB == 0)
            sparkleAngleB = sparkleAngleA + kSparkleTurn + TableRandomFloat(kSparkleSpread);
    }
    pulsePhase = Wrap(pulsePhase + kPulseStep);
    pulse = std::max((std::sin(pulsePhase) + 1.0f) * 0.5f, kLowestPulse);
    // The clamp makes this true whenever the sine is -0.4 or less, as (-0.4 + 1) * 0.5 = 0.3. The
    // flare thus jumps about while dimmest and otherwise drifts slowly back.
    if (pulse <= kLowestPulse)
        flareAngle = TableRandomFloatCentered(kTwoPi);
    flareAngle += kFlareTurn;
    if (growth < 1.0f) {
        // Growth follows the distance from the start: at size 4, one unit flown gives 0.25. The
        // first update runs before any move, so the 0.1 minimum gives 0.025 instead of 0. Once
        // growth reaches 1 it is not measured again, and wobble shrinks from 0.2 to its floor of
        // 0.03 in about 37 updates.
        const Vec3 flown = Vec3Sub(position, startPosition);
        growth = std::min(std::max(Vec3Length(flown), 0.1f) / size, 1.0f);
    } else {
        spinPhase = Wrap(spinPhase + kSpinStep);
        wobble = std::max(wobble * kWobbleDecay, kLeastWobble);
    }
    sparkleAngleA = Wrap(sparkleAngleA);
    sparkleAngleB = Wrap(sparkleAngleB);
    flareAngle = Wrap(flareAngle);
}

void CProjectile::TurnToNearestUnit() {
    const CKeltoUnit* unit = FindNearestUnit(&position, nullptr, true);
    if (!unit)
        return;
    const Vec3& at = unit->body->position;
    // The turn is limited per frame: a rate of 100 allows 0.06 radians, so a unit 0.5 radians off
    // is approached over several frames. Heading and velocity get the same turn to stay in step,
    // and rotating the velocity leaves the speed unchanged.
    const float largest = turnRate * kTurnScale;
    float turn = AngleDifference(heading, Angle2D(at.x - position.x, at.y - position.y));
    turn = turn > largest ? largest : (turn < -largest ? -largest : turn);
    heading = Wrap(heading + turn);
    Vec2Rotate(velocity, turn);
}

bool CProjectile::HitsWall() const {
    CLevelMap* map = g_LevelMap;
    if (!map || !map->created)
        return false;
    int32_t column = 0, row = 0;
    map->WorldToCell(position, column, row);
    // Only interior cells hold edges of their whole neighbourhood.
    if (!map->IsInterior(column, row))
        return false;
    map->VisitNeighbours(column, row);
    const LevelMapCell* cell = map->GetCell(column, row);
    // Update has already moved the shot, so this is where the next frame would put it if it flew
    // straight. Testing that path ends a fast shot before it can jump over a thin edge.
    const Vec3 ahead = Vec3Add(position, velocity);
    for (int32_t i = 0; i < cell->hullEdges.GetCount(); ++i) {
        const CPhysicsSegment* edge = cell->hullEdges.Get<CPhysicsSegment>(i);
        if (edge->collisionMode == 0)
            continue;
        const Vec3 start = edge->position;
        const Vec3 end = edge->End();
        // The ends are tested as points because the line along the normal can pass beside a corner
        // that the disc still touches.
        if (WithinReach(position, start, size) || WithinReach(position, end, size))
            return true;
        // Along the normal both ways: our edge normals face the side that
        // bodies are kept on, so one way alone would only find shots already
        // behind the wall, and the disc would sink into it.
        const Vec3 across = Vec3Scale(edge->normal, size);
        if (SegmentIntersection(Vec3Sub(position, across), Vec3Add(position, across), start, end))
            return true;
        if (SegmentIntersection(position, ahead, start, end))
            return true;
    }
    return false;
}

void CProjectile::HitUnit() {
    if (!g_CurrentLevelstate)
        return;
    const NX_CPtrArray& units = g_CurrentLevelstate->units;
    for (int32_t i = 0; i < units.GetCount(); ++i) {
        CKeltoUnit* unit = units.Get<CKeltoUnit>(i);
        const CGraphicObject& body = *unit->body;
        // Reach is the sum of both radii: a body of radius 10 and a shot of size 3 touch below 13
        // units. The first match in list order takes the hit and ends the search, so one shot hits
        // at most one unit.
        if (body.physicsEnabled != 1 || !WithinReach(position, body.position, body.radius + size))
            continue;
        life = 0;
        // Kept as a separate statement before the event, so that unit->dead is read after the hit
        // has taken effect.
        const uint32_t hit = unit->TakeHit(nullptr, 0);
        if (g_Playstate)
            g_Playstate->PostCollisionEvents(kCollisionKindUnit, kCollisionKindShot, unit, this, hit, 0, unit->dead,
                                             0);
        return;
    }
}

void CProjectile::Update() {
    UpdateSparkle();
    if (turnRate != 0.0f)
        TurnToNearestUnit();
    position = Vec3Add(position, velocity);
    // Unlimited shots hold -1 and are not counted down. A life of 1 becomes 0 here, so in its last
    // frame the shot still moves but tests neither walls nor units.
    if (life > 0)
        life--;
    if (life != 0 && HitsWall())
        life = 0;
    if (life != 0)
        HitUnit();
}

void CProjectile::GetQuads(ProjectileQuad quads[3]) const {
    // The 2 turns the radius into a side length, and growth 0 gives sprites of no size. For size
    // 4, full growth, sine 0, wobble 0.03 and pulse 0.5, k is 2.03, the sparkles are about 4.3
    // wide and the flare about 5.7.
    float k = 2.0f * growth * ((std::sin(pulsePhase) * 0.5f + 0.5f) * wobble + 1.0f);
    if (size <= 2.01f)
        k *= 1.2f;
    const float sparkle = size * k * 0.53f;
    // The flare's extra factor falls from nearly 2.3 for tiny shots to 1 at size 7 and above.
    const float flare = size * k * ((1.0f - std::min(size / 7.0f, 1.0f)) * 1.3f + 1.0f) * pulse * 0.9f;
    quads[0] = {kSparkleFrame, sparkleAngleA, sparkle};
    quads[1] = {kSparkleFrame, sparkleAngleB, sparkle};
    quads[2] = {kFlareFrame, flareAngle, flare};
}

void CProjectile::Draw() {
    ProjectileQuad quads[3];
    GetQuads(quads);
    if (!g_SegmentBatch)
        return;
    for (const ProjectileQuad& quad : quads)
        g_SegmentBatch->AddQuad(kProjectileLayer, colour, position, quad.angle, quad.side, quad.side, quad.frame);
}

void CProjectile::ShowHit() {
    if (g_Game && g_Game->particleManager)
        g_Game->particleManager->SpawnEffectAt(position.x, position.y, kHitEffect, colour, size);
    // The number grows with size: 2 gives 0.25 and 20 gives 0.6. It is not clamped, so other sizes
    // continue along the same line.
    if (g_SoundManager)
        g_SoundManager->PlaySound(kSoundHit, (size - 2.0f) / 18.0f * 0.35f + 0.25f, &position, 0);
}

/*
 * Runs a fixed array of sparks that fly, slow down and are freed once their speed in the level
 * plane falls to the rest speed. Emit takes the lowest free record together with a slot of
 * g_TrailPool, and without that pool it emits nothing. Unless the level is paused, Update steps
 * the used records: Step moves one, derives colour and size from its speed, lets Split emit
 * children, then either draws it through FeedTrail or frees it. Kind 0 bursts into kind 2 and kind
 * 1 sheds kind 3, neither of which splits again.
 */
#include "game/particle_pool.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/core/random.h"
#include "engine/maths/angle.h"
#include "game/effect_maths.h"
#include "game/levelstate.h"
#include "game/particle_manager.h"
#include "game/shape_batch.h"
#include "game/sound_manager.h"
#include "game/trail_pool.h"

CParticlePool* g_ParticlePool = nullptr;

namespace {

// A kind-0 particle bursts into five children at this share of its life.
constexpr float kBurstPoint = 0.95f;
constexpr int32_t kBurstChildren = 5;
// The life estimate follows the damping until the speed falls to this share of the start.
constexpr float kLifeEndSpeed = 0.05f;
// Damping of every kind is below 1, so the estimate ends long before this;
// it bounds the loop for any speed.
constexpr int32_t kMaxLifeFrames = 1000000;
constexpr int32_t kCrackleSound = 52;
constexpr int32_t kFireworkSound = 51;
constexpr float kCrackleCap = 10.0f;

const float kPoolWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

float Min1(float v) { return v < 1.0f ? v : 1.0f; }
float Saturate01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

// The velocity's speed in the level plane, less the rest speed; negative at rest.
float PlanarEnergy(const Vec3& velocity) { return FastLength2D(velocity.x, velocity.y) - 0.05f; }

// No level state counts as running, so the sparks also move without a level.
bool LevelPaused() { return g_CurrentLevelstate && g_CurrentLevelstate->IsPaused(); }

}  // namespace

CParticlePool::CParticlePool()
    : records(static_cast<Particle*>(std::calloc(kParticleCount, sizeof(Particle)))) {
    // All kinds start as this one because Emit accepts any index below kParticleKindCount. Kinds 5
    // to 15 keep these values but do not burst, since Split tests the kind number.
    const ParticleKind blue = {25, {0.15f, 0.4f, 1.0f, 1.0f}, 0.4f, 0.7f, 0.96f, 0.0f, 4.0f, 1.5f, 0.0f};
    for (ParticleKind& kind : kinds)
        kind = blue;
    kinds[1] = {10, {1.0f, 0.4f, 0.05f, 1.0f}, 0.7f, 0.3f, 0.96f, 0.08f, 1.3f, 2.0f, 0.0f};
    kinds[2] = {10, {0.15f, 0.4f, 1.0f, 1.0f}, 12.0f, 10.0f, 0.97f, 0.0f, 0.0f, 0.5f, 0.25f};
    kinds[3] = {20, {1.0f, 0.4f, 0.05f, 1.0f}, 1.0f, 0.3f, 0.97f, 0.0f, 2.0f, 1.0f, 0.0f};
    kinds[4] = {10, {0.15f, 0.4f, 1.0f, 1.0f}, 12.0f, 1.0f, 0.97f, 0.0f, 0.0f, 0.5f, 0.25f};
    g_ParticlePool = this;
}

CParticlePool::~CParticlePool() {
    // Clear reads the records to release their trail slots, so it must run before the free and
    // while g_TrailPool still exists.
    Clear();
    if (g_ParticlePool == this)
        g_ParticlePool = nullptr;
    std::free(records);
}

void CParticlePool::Clear() {
    if (records) {
        for (int32_t i = 0; i < count; ++i)
            if (records[i].inUse && g_TrailPool)
                g_TrailPool->Release(records[i].trailSlot);
        std::memset(static_cast<void*>(records), 0, sizeof(Particle) * kParticleCount);
    }
    count = 0;
    crackleLevel = 0.0f;
}

Particle* CParticlePool::Emit(uint32_t kind, const Vec3& position, const Vec3& velocity, float r, float g, float b,
                              float a) {
    if (!records || kind >= uint32_t(kParticleKindCount) || !g_TrailPool)
        return nullptr;
    Particle* particle = nullptr;
    for (int32_t i = 0; i < count && !particle; ++i)
        if (!records[i].inUse)
            particle = &records[i];
    if (!particle) {
        if (count >= kParticleCount)
            return nullptr;
        particle = &records[count++];
    }
    const ParticleKind& type = kinds[kind];
    // The record stays free (zeroed) when there is no ribbon for it.
    std::memset(static_cast<void*>(particle), 0, sizeof *particle);
    particle->kind = kind;
    particle->trailSlot = g_TrailPool->Allocate(int32_t(type.trailPoints));
    if (particle->trailSlot == kNoTrailSlot)
        return nullptr;

    particle->position = position;
    particle->velocity = velocity;
    const float speed = Vec3Length(velocity);
    particle->hold = TruncateToInt(type.holdFactor * speed + 0.5f);
    particle->spin = type.spin;
    particle->inUse = 1;
    particle->colour[3] = 1.0f;

    g_TrailPool->AddPoint(particle->trailSlot, position, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    g_TrailPool->Shift(particle->trailSlot);

    // Life is counted by simulating the damping, without the random factor and spin loss of Step.
    // Kind 0 at speed 2 holds for 8 frames and needs 74 more at 0.96 to fall below 5%, so its life
    // is 82; zero speed gives 1. Life only times the splits: what ends a spark is its speed.
    float s = speed;
    int32_t hold = particle->hold;
    int32_t frames = 0;
    while (s > kLifeEndSpeed * speed && frames < kMaxLifeFrames) {
        if (hold > 0)
            --hold;
        else
            s *= type.damping;
        ++frames;
    }
    particle->life = frames < 1 ? 1 : frames;
    particle->age = 0;
    if (kind == 4) {
        particle->colour[0] = r;
        particle->colour[1] = g;
        particle->colour[2] = b;
        particle->colour[3] = a;
    }
    return particle;
}

void CParticlePool::EmitRandomBurst() {
    if (TableRandomInt(30) != 0)
        return;
    const Vec3 centre = {TableRandomFloatCentered(1000.0f), TableRandomFloatCentered(475.0f), 0.0f};
    int32_t n = TableRandomInt(15) + 5;
    float speed = TableRandomFloat(3.0f) + 2.0f;
    if (TableRandomInt(3) == 0) {
        n *= 2;
        speed *= 2.0f;
    }
    uint32_t kind = uint32_t(TableRandomInt(3));
    if (kind == 2)
        kind = 1;  // kind 1 twice as likely as kind 0
    for (int32_t i = 0; i < n; ++i) {
        Vec3 direction;
        // Draws outside the unit sphere are thrown away, because normalising points from a whole
        // box would crowd the directions towards its corners.
        do {
            direction = {TableRandomFloatCentered(2.0f), TableRandomFloatCentered(2.0f), TableRandomFloat(2.0f)};
        } while (Vec3LengthSq(direction) > 1.0f);
        Vec3Normalize(direction);
        direction = Vec3Scale(direction, speed);
        if (kind == 1) {
            direction = Vec3Scale(direction, 0.8f);
            if (TableRandomInt(4) == 0)
                direction = Vec3Scale(direction, 1.3f);
        } else {
            direction = Vec3Scale(direction, TableRandomFloat(0.5f) + 0.4f);
        }
        direction = Vec3Scale(direction, 0.8f);
        Emit(kind, centre, direction, 1.0f, 1.0f, 1.0f, 1.0f);
    }
    if (g_SoundManager)
        g_SoundManager->PlaySound(kFireworkSound, speed * 0.0625f * 0.7f + 0.55f, nullptr, 0);
}

void CParticlePool::Update() {
    if (!records)
        return;
    if (LevelPaused()) {
        for (int32_t i = 0; i < count; ++i)
            if (records[i].inUse)
                FeedTrail(&records[i], 0.0f);
        return;
    }
    // Children emitted during the walk may raise the mark; they take their first step this frame.
    for (int32_t i = 0; i < count; ++i)
        if (records[i].inUse)
            Step(records[i]);
    // Only the free tail is cut off. With records 0 and 2 used out of 4, count drops to 3 and the
    // gap at 1 waits for Emit.
    while (count > 0 && !records[count - 1].inUse)
        --count;
    Crackle();
}

void CParticlePool::Step(Particle& p) {
    const ParticleKind& type = kinds[p.kind];
    p.age += 1;
    p.position = Vec3Add(p.position, p.velocity);
    if (p.hold <= 0)
        p.velocity = Vec3Scale(p.velocity, (TableRandomFloatCentered(0.05f) + 1.0f) * type.damping);
    else
        p.hold -= 1;
    // The spin shrinks by 6% a frame, so the turns add up to a limit: 0.08 for kind 1 approaches
    // 0.08 / 0.06, about 1.33 radians.
    if (p.spin != 0.0f) {
        Vec2Rotate(p.velocity, p.spin);
        p.velocity = Vec3Scale(p.velocity, 0.995f);
        p.spin *= 0.94f;
    }
    // z is left out, so a spark moving only in depth counts as at rest and is freed, whatever its
    // life says.
    float energy = PlanarEnergy(p.velocity);
    if (energy < 0.0f)
        energy = 0.0f;

    float jitter = 0.0f;
    if (p.kind == 4) {
        const float c = Min1(energy);
        // Fast sparks keep their colour and slow ones lose it quickly: energy 1 or more gives 1.0,
        // 0.5 gives 0.96, and 0.2 or less gives 0.8 a frame.
        const float fade = c <= 0.2f ? 0.8f : c * 0.08f + 0.92f;
        for (float& channel : p.colour)
            channel *= fade;
        p.size = type.sizeGain * energy + type.baseSize;
        if (p.size > 20.0f)
            p.size = 20.0f;
    } else {
        float k = energy * type.energyGain;
        if (k < 1.0f)
            k = 1.0f;
        // The colour restarts from the base each frame, so nothing accumulates. Kind 0 at energy 5
        // has k = 2: blue is capped from 2 to 1, while alpha stays at 2 until FeedTrail caps it.
        for (int32_t c = 0; c < 4; ++c)
            p.colour[c] = type.baseColour[c] * k;
        for (int32_t c = 0; c < 3; ++c)
            p.colour[c] = Min1(p.colour[c]);
        jitter = TableRandomFloatCentered(type.colourJitter);
        for (float& channel : p.colour)
            channel += channel * jitter;
        for (int32_t c = 0; c < 3; ++c)
            if (p.colour[c] < 0.0f)
                p.colour[c] = 0.0f;
        p.size = type.sizeGain * energy + type.baseSize;
        if (p.size > 20.0f)
            p.size = 20.0f;
        p.size += p.size * jitter;
    }
    if (p.size < 0.0f)
        p.size = 0.0f;

    // age has already advanced here, so q reaches 1 one frame before age equals life. With a life
    // of 82 the kind-0 burst falls at age 77, where 78 / 82 = 0.951.
    float q = float(p.age + 1) / float(p.life);
    q = Saturate01(q);
    Split(p, q, energy);

    if (energy > 0.0f) {
        // A burst sets energy to 0 to end the spark. That 0 must not reach FeedTrail, which would
        // read it as a request to use the velocity and draw the spark again.
        FeedTrail(&p, energy);
    } else {
        p.inUse = 0;
        if (g_TrailPool)
            g_TrailPool->Release(p.trailSlot);
        p.trailSlot = kNoTrailSlot;
    }
}

// p stays valid while Emit adds children, because the array is not reallocated and p's record is
// still marked in use. A kind-0 spark that comes to rest before its burst point is freed without
// bursting.
void CParticlePool::Split(Particle& p, float q, float& energy) {
    if (p.kind == 0 && p.splitStage == 0 && q >= kBurstPoint) {
        p.splitStage = 1;
        const float a0 = TableRandomFloat(kTwoPi);
        const float r0 = TableRandomFloat(0.6f);
        const Vec3 base = Vec3Scale(p.velocity, 0.95f);
        Particle* last = nullptr;
        for (int32_t i = 0; i < kBurstChildren; ++i) {
            // Children sit 72 degrees apart from a shared random start, each off by up to 18
            // degrees. r0 is shared too, so the ring keeps roughly one radius.
            const float angle = float(i) * kTwoPi / float(kBurstChildren) + a0 + 0.05f * TableRandomFloat(kTwoPi);
            const float scale = TableRandomFloat(0.1f) + 0.2f + r0;
            const Vec3 velocity = {base.x + std::cos(angle) * scale, base.y + std::sin(angle) * scale, base.z};
            last = Emit(2, p.position, velocity, 1.0f, 1.0f, 1.0f, 1.0f);
        }
        crackleLevel += 2.0f * r0;
        if (last)
            AddRestingParticle(last->position, kPoolWhite, 3, 8.0f);
        energy = 0.0f;
    }
    if (p.kind == 1) {
        // At most one stage passes per frame. With a life of 77 the pairs leave at ages 7 and 15,
        // where q is 8 / 77 and 16 / 77.
        if (p.splitStage == 0 && q >= 0.1f) {
            p.splitStage = 1;
            EmitChildren(p, 0.50269f);
        } else if (p.splitStage == 1 && q >= 0.2f) {
            p.splitStage = 2;
            EmitChildren(p, 0.37699f);
        }
    }
    if ((p.kind == 1 || p.kind == 3) && TableRandomInt(6) == 0)
        AddRestingParticle(p.position, p.colour, 6, 3.0f);
}

void CParticlePool::EmitChildren(const Particle& parent, float turn) {
    for (const float side : {turn, -turn}) {
        Vec3 velocity = Vec3Scale(parent.velocity, 0.5f);
        Vec2Rotate(velocity, side);
        // Kind 3 has no spin of its own, so the child takes what is left of the parent's and keeps
        // curving the same way.
        if (Particle* child = Emit(3, parent.position, velocity, 1.0f, 1.0f, 1.0f, 1.0f))
            child->spin = parent.spin;
    }
}

void CParticlePool::Crackle() {
    if (TableRandomInt(TruncateToInt(crackleLevel)) <= 2)
        return;
    // The draw above used the uncapped level. Anything over 10 is dropped here, so at most 9
    // remains after a sound. Level 5 gives 0.8 x 0.265 = 0.212 before the random part.
    if (crackleLevel > kCrackleCap)
        crackleLevel = kCrackleCap;
    const float volume = (1.0f - 1.0f / crackleLevel) * 0.265f + TableRandomFloat(0.065f);
    Vec3 at = CameraEye();
    at.x += TableRandomFloatCentered(250.0f);
    if (g_SoundManager)
        g_SoundManager->PlaySound(kCrackleSound, volume, &at, 0);
    crackleLevel -= 1.0f;
}

void CParticlePool::FeedTrail(Particle* particle, float energy) {
    if (!particle)
        return;
    if (energy == 0.0f) {
        energy = PlanarEnergy(particle->velocity);
        if (!(energy > 0.0f))
            return;
    }
    const ParticleKind& type = kinds[particle->kind];
    // Strength stays full down to energy 0.05 and then fades: 0.02 gives 0.4. A kind-4 ribbon
    // ignores it, as Step already fades that colour, but the disc does not.
    const float strength = Saturate01(20.0f * energy);
    const float r = Min1(particle->colour[0]), g = Min1(particle->colour[1]), b = Min1(particle->colour[2]);
    if (type.trailPoints > 1 && g_TrailPool)
        g_TrailPool->AddPoint(particle->trailSlot, particle->position, particle->size, r, g, b,
                              particle->kind == 4 ? 1.0f : strength);
    if (g_ShapeBatch)
        g_ShapeBatch->AddCircle(particle->position, particle->size, r * strength, g * strength, b * strength,
                                Min1(particle->colour[3]) * strength, 6);
}

int32_t CParticlePool::CountInUse() const {
    int32_t used = 0;
    // count includes gaps left by freed sparks, so the flags are tallied.
    for (int32_t i = 0; i < count; ++i)
        used += records[i].inUse ? 1 : 0;
    return used;
}

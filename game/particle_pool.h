#pragma once
#include <cstdint>

#include "engine/maths/vector.h"

constexpr int32_t kParticleCount = 2000;
constexpr int32_t kParticleKindCount = 16;

// One pooled spark.
struct Particle {
    uint32_t kind;        // index into the kinds
    Vec3 position;
    Vec3 velocity;        // world units per frame
    float spin;           // radians per frame the velocity turns
    int32_t hold;         // frames before damping starts
    float size;           // radius of the disc, width of the ribbon
    uint32_t splitStage;  // 0, 1, 2; only advances
    int32_t life;         // frames, estimated at emission, at least 1
    int32_t age;          // frames
    float colour[4];      // RGBA
    uint32_t inUse;
    uint32_t trailSlot;   // kNoTrailSlot when none
};

// How a kind of particle flies and glows.
struct ParticleKind {
    uint32_t trailPoints;
    float baseColour[4];
    float energyGain;
    float sizeGain;
    float damping;        // velocity factor per frame once the hold is over
    float spin;           // radians per frame at emission
    float holdFactor;     // hold frames per unit of speed at emission
    float baseSize;
    float colourJitter;
};

// The game's pool of trailing sparks: each flies with damping, leaves a ribbon
// in the trail pool, is drawn as a small disc of the shape batch, and some
// kinds split into further particles, which makes firework bursts. All its
// randomness comes from the pre-drawn random table: it is cosmetic and never
// touches the gameplay generator. The game object owns the one pool; its
// constructor publishes it in g_ParticlePool.
class CParticlePool {
public:
    CParticlePool();
    ~CParticlePool();
    CParticlePool(const CParticlePool&) = delete;
    CParticlePool& operator=(const CParticlePool&) = delete;

    // Releases every record's trail slot and empties the pool.
    void Clear();
    // A new particle, or null when the pool is full, the kind is unknown or
    // the trail pool has no slot. Kind 4 keeps the colour given; the others
    // take their colour from their energy while they fly.
    Particle* Emit(uint32_t kind, const Vec3& position, const Vec3& velocity, float r, float g, float b, float a);
    // The main-menu background's fireworks: a burst 1 frame in 30.
    void EmitRandomBurst();
    // Once per frame. While the level state is paused the particles stand
    // still but their ribbons and discs are still fed.
    void Update();
    // Adds the particle's ribbon point and disc; energy 0 takes the energy
    // from its velocity.
    void FeedTrail(Particle* particle, float energy);

    // Records in use; for tests and the benchmark.
    int32_t CountInUse() const;

    Particle* records;                          // kParticleCount, owned, allocated once
    int32_t count = 0;                          // high-water mark: records from here on are free
    ParticleKind kinds[kParticleKindCount];
    float crackleLevel = 0.0f;                  // raised by exploding particles, spent by the crackle sound

private:
    void Step(Particle& particle);
    void Split(Particle& particle, float q, float& energy);
    void EmitChildren(const Particle& parent, float turn);
    void Crackle();
};

// The game's particle pool while it exists; null otherwise.
extern CParticlePool* g_ParticlePool;

#pragma once
#include <cstdint>

#include "engine/core/ptr_array.h"
#include "engine/maths/vector.h"
#include "game/batch_object.h"
#include "game/fog_renderer.h"

class CBodySegment;
class CGraphicObject;

constexpr int32_t kEffectSlotCount = 1000;
// Particles this far or farther from the camera on the level plane are never kept.
constexpr float kParticleKeepDistance = 1200.0f;

// Effect kinds of SpawnEffect.
constexpr int32_t kEffectExplosion = 0;
constexpr int32_t kEffectBurst = 1;
constexpr int32_t kEffectFlash = 2;
constexpr int32_t kEffectShockRing = 3;

// One short-lived particle, a record of the block pool.
struct ParticleRecord {
    Vec3 position;
    float velocity[2];  // x, y per frame
    int32_t life;       // frames left
    int32_t lifeTotal;  // frames at birth
    float damping;      // velocity factor per frame
    float size;         // half-size of the drawn square at full growth
    float colour[4];    // RGBA
};

// A shock ring (kinds 0, 1, 3) or a spawn flash (kind 2).
struct EffectSlot {
    int32_t kind;
    CGraphicObject* graphic;  // owned; the flash of kind 2, else null
    Vec3 centre;
    int32_t duration;         // frames
    int32_t age;              // frames
    uint32_t inUse;
    float radius;             // ring radius
    float colour[4];          // RGBA
};

// One vertex of the particle batch (Direct3D format 322).
struct ParticleVertex {
    float x, y, z;
    uint32_t colour;  // 0xAARRGGBB
    float u, v;
};

// The game's short-lived effects: coloured particles (explosions, bursts,
// sparkles), expanding shock rings, the flash of a unit spawn, the loose body
// segments that enemies shed, and the fog of fog elements. Every cosmetic
// value comes from the pre-drawn random table, so that no effect can change
// the gameplay generator's sequence between lockstep peers. The game object
// owns the one instance and updates it once per frame after the state's frame.
class CParticleManager {
public:
    CParticleManager();
    ~CParticleManager();
    CParticleManager(const CParticleManager&) = delete;
    CParticleManager& operator=(const CParticleManager&) = delete;

    // Keeps the record when it lies within 1200 units of the camera on the
    // level plane; otherwise it goes straight back to the block pool.
    void AddParticle(ParticleRecord* record);
    // SpawnEffectAt at the object's x and y.
    void SpawnEffect(const CGraphicObject* object, int32_t kind, const float colour[4], float scale);
    void SpawnEffectAt(float x, float y, int32_t kind, const float colour[4], float scale);
    // A fog cloud of the element drawing, handed to the fog renderer.
    void FillFogArea(const Vec3& position, float size, float rotation, const float colour[4]) {
        fogRenderer.FillArea(position, size, rotation, colour);
    }
    // Once per frame: particles and rings step unless paused, and everything is drawn.
    void Update();
    // Particles, rings and flashes stand still but are still drawn.
    void Pause();
    void Resume();
    // Takes a body segment that left its element: it drifts and fades as
    // debris, drawing nothing that play can meet, until it is freed.
    void AddLooseSegment(CBodySegment* segment);
    // Every particle, loose segment and effect goes (state changes, level restarts).
    void Clear();

    // Slots in use; for tests.
    int32_t CountBusySlots() const;

    NX_CPtrArray particles{500};      // ParticleRecord of the block pool, live, oldest first
    NX_CPtrArray looseSegments{200};  // CBodySegment, owned, fading out
    EffectSlot slots[kEffectSlotCount];
    // One past the highest slot that may be in use: slots are taken lowest
    // first, so the per-frame passes stop here instead of striding through
    // all of them. It drops when the update frees the top slots.
    int32_t slotsEnd = 0;
    CBatchObject drawing;             // the particles: format 322, the spark animation, additive
    uint32_t paused = 0;              // 1: particles neither move nor age
    CFogRenderer fogRenderer;

private:
    void SpawnParticles(float x, float y, int32_t kind, const float colour[4], float scale);
    void SpawnSparks(float x, float y, int32_t kind, const float colour[4], float scale);
    void DrawParticles();
    void DrawRings();
    void FreeSlot(EffectSlot& slot);
};

// A particle record from the block pool; null when there is no pool or it is full.
ParticleRecord* NewParticleRecord();
// Gives a record back to the block pool.
void FreeParticleRecord(ParticleRecord* record);
// Fills a record: position, velocity, the colour with each of red, green and
// blue jittered by up to 5%, a life of lifeBase plus up to 9 frames, size x 4
// as the half-size, and the damping.
void InitParticle(ParticleRecord* record, float x, float y, float z, float vx, float vy, const float colour[4],
                  int32_t lifeBase, float size, float damping);
// A particle at rest at a point with damping 0.95, handed to the game's
// effects manager: a drone's puff, a spark's glint. Nothing without a manager
// or when the block pool is full.
void AddRestingParticle(const Vec3& at, const float colour[4], int32_t lifeBase, float size);
// One frame of a particle's flight.
void StepParticle(ParticleRecord& record);
// The six vertices of a particle's square, growing over its first 5 frames and fading with its life.
void BuildParticleVertices(const ParticleRecord& record, ParticleVertex out[6]);

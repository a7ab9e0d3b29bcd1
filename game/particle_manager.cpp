/*
 * Creates, moves and draws short-lived effects: particles, rings and flashes, and loose body
 * segments. SpawnEffectAt throws the particles, claims a slot for the ring or flash and sends
 * sparks to the separate particle pool. Update then steps the particles, drops the ended ones,
 * rebuilds the drawn vertices and ages the slots. Records, slot graphics and segments belong to
 * the manager once handed over, and it frees them when they end or in Clear. While paused, Update
 * still draws, but particles and slots neither move nor age.
 */
#include "game/particle_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/memory_manager.h"
#include "engine/core/random.h"
#include "elements/body_segment.h"
#include "engine/maths/angle.h"
#include "engine/render/effect.h"
#include "engine/render/graphic_object.h"
#include "engine/render/vertex_colour.h"
#include "game/effect_maths.h"
#include "game/game.h"
#include "game/particle_pool.h"
#include "game/resource_manager.h"
#include "game/shape_batch.h"
#include "game/sound_manager.h"
#include "platform/gfx/device.h"

namespace {

// Squared once here, so AddParticle can compare distances without a square root.
constexpr float kKeepDistanceSq = kParticleKeepDistance * kParticleKeepDistance;
// Above this scale an explosion also throws sparks.
constexpr float kExplosionSparkScale = 8.7048f;
// A burst's count grows with the square of its scale; a scale from bad level
// data must not flood the block pool.
constexpr int32_t kMaxBurstParticles = 5000;
// Half the widest life spread a burst's scale may give, so life sums stay far from overflow.
constexpr int32_t kMaxLifeSpread = 1 << 28;
constexpr int32_t kFlashSound = 29;
constexpr int32_t kRingSegments = 30;

const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// Particles of one kind of spawn: speed and life drawn per particle.
void EmitParticle(CParticleManager& manager, float x, float y, float speed, float angle, const float colour[4],
                  int32_t lifeBase, float size, float damping) {
    // Without memory the particle is simply left out; the rest of the effect goes on.
    ParticleRecord* record = NewParticleRecord();
    if (!record)
        return;
    InitParticle(record, x, y, 0.0f, std::cos(angle) * speed, std::sin(angle) * speed, colour, lifeBase, size,
                 damping);
    // The record must not be used after this call, because AddParticle may already have freed it.
    manager.AddParticle(record);
}

}  // namespace

// Three position floats, a packed colour and two texture coordinates make 12 + 4 + 8 bytes;
// padding would shift every vertex after the first.
static_assert(sizeof(ParticleVertex) == 24, "format 322 is 24 bytes a vertex");

// The memory is raw and no constructor runs, so InitParticle has to fill the record before it is
// stepped or drawn. Null means there is no memory manager or no memory.
ParticleRecord* NewParticleRecord() {
    return g_MemoryManager ? static_cast<ParticleRecord*>(g_MemoryManager->Alloc(sizeof(ParticleRecord))) : nullptr;
}

void FreeParticleRecord(ParticleRecord* record) {
    if (record && g_MemoryManager)
        g_MemoryManager->Free(record);
}

// Gives a particle its start values with some variation. The three colour channels are varied
// separately, so the hue shifts a little as well as the brightness, while alpha is taken as given.
void InitParticle(ParticleRecord* record, float x, float y, float z, float vx, float vy, const float colour[4],
                  int32_t lifeBase, float size, float damping) {
    if (!record)
        return;
    record->position = {x, y, z};
    record->velocity[0] = vx;
    record->velocity[1] = vy;
    for (int32_t c = 0; c < 3; ++c)
        record->colour[c] = colour[c] * (1.0f + TableRandomFloatCentered(0.1f));
    record->colour[3] = colour[3];
    record->life = lifeBase + TableRandomInt(10);
    // Kept beside the falling life as the divisor of the fade and the base of the age.
    record->lifeTotal = record->life;
    // The stored size is used as half an edge, so a size of 1 grows into a square 8 units wide.
    record->size = size * 4.0f;
    record->damping = damping;
}

void AddRestingParticle(const Vec3& at, const float colour[4], int32_t lifeBase, float size) {
    CParticleManager* manager = g_Game ? g_Game->particleManager : nullptr;
    if (!manager)
        return;
    ParticleRecord* record = NewParticleRecord();
    if (!record)
        return;
    // The damping has no effect on a particle that starts without velocity.
    InitParticle(record, at.x, at.y, at.z, 0.0f, 0.0f, colour, lifeBase, size, 0.95f);
    manager->AddParticle(record);
}

void StepParticle(ParticleRecord& record) {
    record.position.x += record.velocity[0];
    record.position.y += record.velocity[1];
    record.velocity[0] *= record.damping;
    record.velocity[1] *= record.damping;
    if (record.life > 0)
        record.life -= 1;
}

// A particle grows over its first five ages and then holds its size while it fades: with size 10
// the half edge is 2 at age 1, 6 at age 3 and 10 from age 5 on.
void BuildParticleVertices(const ParticleRecord& record, ParticleVertex out[6]) {
    const float age = float(record.lifeTotal - record.life + 1);
    float s = age / 5.0f * record.size;
    if (s > record.size)
        s = record.size;
    // Falls from 1 to 0 over the life and scales colour and alpha alike; the test avoids a
    // division by zero for a record without life.
    const float f = record.lifeTotal > 0 ? float(record.life) / float(record.lifeTotal) : 0.0f;
    const uint32_t colour = PackVertexColour(record.colour[0] * f, record.colour[1] * f, record.colour[2] * f,
                                             record.colour[3] * f);
    const float x = record.position.x, y = record.position.y, z = record.position.z;
    // Two triangles make the square, so the corners at (x + s, y + s) and (x - s, y - s) appear
    // twice.
    out[0] = {x - s, y + s, z, colour, 0.0f, 0.0f};
    out[1] = {x + s, y + s, z, colour, 1.0f, 0.0f};
    out[2] = {x - s, y - s, z, colour, 0.0f, 1.0f};
    out[3] = {x + s, y + s, z, colour, 1.0f, 0.0f};
    out[4] = {x + s, y - s, z, colour, 1.0f, 1.0f};
    out[5] = {x - s, y - s, z, colour, 0.0f, 1.0f};
}

CParticleManager::CParticleManager() : drawing(kGfxFvfPosDiffuseTex, nullptr, 2, 1) {
    // All zero is the state of a free slot, with no graphic to delete; FreeSlot brings a slot back
    // to it.
    std::memset(static_cast<void*>(slots), 0, sizeof slots);
    drawing.object->animation = GetResourceAnimation(kAnimationSpark);
}

CParticleManager::~CParticleManager() {
    Clear();
}

// Takes the segment over in any case: when the list cannot hold it, it is freed here, so the
// caller must not touch it afterwards.
void CParticleManager::AddLooseSegment(CBodySegment* segment) {
    if (segment && !looseSegments.Add(segment))
        FreeBodySegment(segment);
}

// Takes the record over. One too far from the camera, or one the list cannot hold, is freed at
// once. The distance is measured in the plane, so the camera's height plays no part.
void CParticleManager::AddParticle(ParticleRecord* record) {
    if (!record)
        return;
    const Vec3 eye = CameraEye();
    const float dx = record->position.x - eye.x, dy = record->position.y - eye.y;
    if (dx * dx + dy * dy <= kKeepDistanceSq && particles.Add(record))
        return;
    FreeParticleRecord(record);
}

void CParticleManager::SpawnEffect(const CGraphicObject* object, int32_t kind, const float colour[4], float scale) {
    if (object)
        SpawnEffectAt(object->position.x, object->position.y, kind, colour, scale);
}

// The particles come first and need no slot, so when all slots are busy an effect still throws
// them but loses its ring or flash and its sparks.
void CParticleManager::SpawnEffectAt(float x, float y, int32_t kind, const float colour[4], float scale) {
    SpawnParticles(x, y, kind, colour, scale);
    EffectSlot* slot = nullptr;
    for (EffectSlot& candidate : slots) {
        if (!candidate.inUse) {
            slot = &candidate;
            break;
        }
    }
    if (!slot)
        return;
    // One past the highest slot handed out, so Update and DrawRings need not walk the whole array.
    // Update lowers it again once the slots at the end are free.
    slotsEnd = std::max(slotsEnd, int32_t(slot - slots) + 1);
    SpawnSparks(x, y, kind, colour, scale);
    if (kind == kEffectExplosion || kind == kEffectBurst || kind == kEffectShockRing) {
        slot->kind = kind;
        slot->graphic = nullptr;
        slot->inUse = 1;
        // Starts at 1 because DrawRings runs before the ageing in Update; at age 0 the first ring
        // drawn would have no radius.
        slot->age = 1;
        slot->duration = 15 + TableRandomInt(5);
        slot->centre = {x, y, 0.0f};
        std::memcpy(slot->colour, colour, sizeof slot->colour);
        if (scale > 0.0f) {
            // A scale of 20 gives a radius of 60 and 10 more frames, so larger rings also take
            // longer to spread.
            slot->radius = scale * 3.0f;
            slot->duration += TruncateToInt(scale) / 2;
        } else {
            slot->radius = 30.0f + TableRandomFloat(20.0f);
        }
    } else if (kind == kEffectFlash) {
        slot->kind = kind;
        slot->inUse = 1;
        slot->age = 0;
        slot->duration = 40;
        slot->centre = {x, y, 0.0f};
        std::memcpy(slot->colour, colour, sizeof slot->colour);
        // Owned by the slot from here on; FreeSlot deletes it when the slot ends.
        CGraphicObject* flash = new CGraphicObject(GetResourceAnimation(kAnimationFlash));
        ApplyObjectEffect(flash, "shader\\colorize.fx", kEffectIdColorize);
        flash->alpha = 1.0f;
        flash->colorRed = colour[0];
        flash->colorGreen = colour[1];
        flash->colorBlue = colour[2];
        flash->position = {x, y, 0.0f};
        flash->scale = {280.0f, 140.0f, 0.0f};
        // A flash made during a pause stands still until Resume reaches it through its slot.
        flash->animationPaused = paused;
        slot->graphic = flash;
        if (g_SoundManager)
            g_SoundManager->PlaySound(kFlashSound, 1.0f, &flash->position, 0);
    }
}

void CParticleManager::SpawnParticles(float x, float y, int32_t kind, const float colour[4], float scale) {
    if (kind == kEffectExplosion) {
        for (int32_t i = 0; i < 100; ++i) {
            // Speed, angle, life and size are drawn in statements of their own, which fixes their
            // order; as arguments of one call the order would be up to the compiler.
            const float speed = 3.5f + TableRandomFloatCentered(3.0f);
            const float angle = TableRandomFloatCentered(kTwoPi);
            const int32_t life = 20 + TableRandomInt(10);
            const float size = 1.0f + TableRandomFloat(5.0f);
            EmitParticle(*this, x, y, speed, angle, colour, life, size, 0.95f);
        }
        for (int32_t i = 0; i < 50; ++i) {
            const float speed = 1.5f + TableRandomFloatCentered(6.0f);
            const float angle = TableRandomFloatCentered(kTwoPi);
            const int32_t life = 35 + TableRandomInt(30);
            const float size = 1.0f + TableRandomFloat(2.0f);
            EmitParticle(*this, x, y, speed, angle, kWhite, life, size, 0.98f);
        }
    } else if (kind == kEffectBurst) {
        float spread = 2.0f;
        int32_t n = 20;
        if (scale > 0.0f) {
            spread = scale / 5.0f;
            // At scale 30 this is 900 / 10 = 90, so 93 coloured and 46 white particles follow.
            const int32_t grown = TruncateToInt(scale * scale / 10.0f);
            // Compared with the maximum less 3, so that 3 is not added to a number close to the
            // integer limit, where the sum would overflow.
            n = grown > kMaxBurstParticles - 3 ? kMaxBurstParticles : 3 + grown;
        }
        spread *= 0.5f;
        int32_t whole = TruncateToInt(scale);
        // Bounded on both sides before the doubling, so the spread stays within 2 to the power 29
        // and the lives added to it below still fit.
        whole = whole > kMaxLifeSpread ? kMaxLifeSpread : whole < -kMaxLifeSpread ? -kMaxLifeSpread : whole;
        const int32_t lifeSpread = 2 * whole;
        for (int32_t pass = 0; pass < 2; ++pass) {
            // The second pass adds half as many white particles at 0.6 of the speed range, which
            // keeps them nearer the middle.
            const bool white = pass == 1;
            const int32_t count = white ? n / 2 : n;
            for (int32_t i = 0; i < count; ++i) {
                const float speed = TableRandomFloat(1.0f) * spread * (white ? 0.6f : 1.0f) + 0.1f;
                const float angle = TableRandomFloatCentered(kTwoPi);
                // The start lies on a circle whose diameter is the scale, at the same angle as the
                // velocity, so each particle flies straight outward; at scale 30 the circle has a
                // radius of 15.
                const float px = x + std::cos(angle) * scale / 2.0f, py = y + std::sin(angle) * scale / 2.0f;
                const int32_t life = TableRandomInt(lifeSpread) + TableRandomInt(white ? 10 : 20) + 5;
                const float size = 1.0f + TableRandomFloat(3.0f);
                const float damping = 0.95f + TableRandomFloat(0.04f);
                EmitParticle(*this, px, py, speed, angle, white ? kWhite : colour, life, size, damping);
            }
        }
    }
}

// Shock rings and flashes leave the count at 0 and throw no sparks. A burst throws 5 below scale 6
// and 10 from there on.
void CParticleManager::SpawnSparks(float x, float y, int32_t kind, const float colour[4], float scale) {
    int32_t sparks = 0;
    if (kind == kEffectExplosion && scale > kExplosionSparkScale)
        sparks = 20;
    else if (kind == kEffectBurst)
        sparks = scale < 6.0f ? 5 : 10;
    if (!g_ParticlePool)
        return;
    for (int32_t i = 0; i < sparks; ++i) {
        Vec3 direction;
        // Points outside the unit sphere are drawn again before normalising; otherwise the
        // directions would crowd towards the corners of the box.
        do {
            direction = {TableRandomFloatCentered(2.0f), TableRandomFloatCentered(2.0f), TableRandomFloat(2.0f)};
        } while (!(Vec3LengthSq(direction) < 1.0f));
        Vec3Normalize(direction);
        // At scale 10 this is 4 for a burst and 6 for an explosion, before the random factor
        // shortens or lengthens it.
        float length = 4.0f * (kind == kEffectExplosion ? 1.5f : 1.0f) * scale / 10.0f;
        length *= 0.4f + TableRandomFloat(0.5f);
        g_ParticlePool->Emit(4, {x, y, 0.0f}, Vec3Scale(direction, length), colour[0], colour[1], colour[2],
                             colour[3]);
    }
}

// Ended particles are removed before the drawing, so no freed record is read there. Slots are aged
// after it, so a ring is still drawn at its full duration.
void CParticleManager::Update() {
    if (!paused)
        for (int32_t i = 0; i < particles.GetCount(); ++i)
            StepParticle(*particles.Get<ParticleRecord>(i));
    // Ended particles leave in one pass that keeps the order of the rest.
    int32_t kept = 0;
    // kept is never ahead of i, so an entry is overwritten only after it has been read. The
    // entries left at the tail are stale pointers, which the loop below drops without freeing them
    // again.
    for (int32_t i = 0; i < particles.GetCount(); ++i) {
        ParticleRecord* record = particles.Get<ParticleRecord>(i);
        if (record->life < 1)
            FreeParticleRecord(record);
        else
            particles.SetAt(kept++, record);
    }
    while (particles.GetCount() > kept)
        particles.RemoveAt(particles.GetCount() - 1);

    DrawParticles();
    DrawRings();

    for (int32_t i = 0; i < slotsEnd; ++i) {
        EffectSlot& slot = slots[i];
        if (!slot.inUse)
            continue;
        if (!paused)
            slot.age += 1;
        if (slot.age > slot.duration)
            FreeSlot(slot);
    }
    while (slotsEnd > 0 && !slots[slotsEnd - 1].inUse)
        --slotsEnd;

    // Walked from the end, so removing an entry does not shift those still to be visited. An
    // answer of 1 means the segment has ended.
    for (int32_t i = looseSegments.GetCount() - 1; i >= 0; --i) {
        CBodySegment* segment = looseSegments.Get<CBodySegment>(i);
        if (UpdateLooseSegment(segment, paused ? 0 : 1) == 1) {
            FreeBodySegment(segment);
            looseSegments.RemoveAt(i);
        }
    }

    fogRenderer.Draw();
}

// Rebuilds the whole vertex list each time, six vertices to a particle, as positions, sizes and
// colours change from frame to frame.
void CParticleManager::DrawParticles() {
    drawing.Reset();
    ParticleVertex square[6];
    for (int32_t i = 0; i < particles.GetCount(); ++i) {
        BuildParticleVertices(*particles.Get<ParticleRecord>(i), square);
        drawing.Append(square, 6);
    }
    drawing.Commit();
    drawing.object->visible = 1;
    // The vertices already hold world positions, so an offset in x or y would move the particles
    // twice; only the object's depth is kept.
    drawing.object->position = {0.0f, 0.0f, drawing.object->position.z};
}

void CParticleManager::DrawRings() {
    if (!g_ShapeBatch)
        return;
    const float clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int32_t i = 0; i < slotsEnd; ++i) {
        const EffectSlot& slot = slots[i];
        if (!slot.inUse || slot.kind == kEffectFlash)
            continue;
        // The sine makes the ring spread fast at first and slow down: half way through the
        // duration t is already about 0.71. At the end t is 1 and the fade 0, so the ring vanishes
        // without a jump.
        const float t = std::sin(float(slot.age) / float(slot.duration) * kPi / 2.0f);
        const float fade = (1.0f - t) * 0.7f * 0.5f;
        const float c[4] = {slot.colour[0] * fade, slot.colour[1] * fade, slot.colour[2] * fade, 1.0f};
        const float r = slot.radius;
        g_ShapeBatch->AddRing(slot.centre, t * r, 0.8f * r * t, clear, c, kRingSegments);
        // The offset is half the sum of both widths, which makes the bands meet if a radius means
        // the middle of its band. For r 30 at t 1, a band 24 wide around 30 and one 5 wide around
        // 44.5 touch at 42. The colour rises to that edge and falls off beyond it.
        g_ShapeBatch->AddRing(slot.centre, t * r + (5.0f + 0.8f * r) * t * 0.5f, 5.0f * t, c, clear, kRingSegments);
    }
}

// Also fits a slot that was not in use: deleting a null graphic does nothing, and the slot is
// cleared again.
void CParticleManager::FreeSlot(EffectSlot& slot) {
    delete slot.graphic;
    std::memset(static_cast<void*>(&slot), 0, sizeof slot);
}

// The flag stops Update's stepping and ageing, but graphics play their own animation, so those
// already in slots have to be stopped one by one.
void CParticleManager::Pause() {
    paused = 1;
    drawing.object->animationPaused = 1;
    for (EffectSlot& slot : slots)
        if (slot.inUse && slot.graphic)
            slot.graphic->animationPaused = 1;
}

void CParticleManager::Resume() {
    paused = 0;
    drawing.object->animationPaused = 0;
    for (EffectSlot& slot : slots)
        if (slot.inUse && slot.graphic)
            slot.graphic->animationPaused = 0;
}

// Frees the contents before the lists forget the pointers. The destructor relies on this, and the
// manager can be used again afterwards.
void CParticleManager::Clear() {
    for (int32_t i = 0; i < particles.GetCount(); ++i)
        FreeParticleRecord(particles.Get<ParticleRecord>(i));
    particles.RemoveAll();
    for (int32_t i = 0; i < looseSegments.GetCount(); ++i)
        FreeBodySegment(looseSegments.Get<CBodySegment>(i));
    looseSegments.RemoveAll();
    drawing.Reset();
    // Commits the emptied vertex list, so that the particles just freed are not drawn from old
    // vertices.
    drawing.Commit();
    fogRenderer.Reset();
    for (EffectSlot& slot : slots)
        FreeSlot(slot);
    slotsEnd = 0;
}

// Looks at the whole array and not just up to slotsEnd, so the count does not depend on that
// bound.
int32_t CParticleManager::CountBusySlots() const {
    int32_t busy = 0;
    for (const EffectSlot& slot : slots)
        busy += slot.inUse ? 1 : 0;
    return busy;
}

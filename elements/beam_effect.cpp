/*
 * Animates one barrier quad and turns it into six coloured vertices. The owner sets position,
 * velocity and life, calls Init once to orient the corners, then calls Update and Write as frames
 * pass. Init leaves the corners at unit size, and Write applies size and position.
 */
#include "elements/beam_effect.h"

#include <cstdlib>
#include <new>

#include "engine/core/memory_manager.h"
#include "engine/core/random.h"
#include "engine/maths/matrix.h"
#include "engine/render/vertex_colour.h"

namespace {

constexpr float kQuarterTurn = 1.57079632679489661923f;
// The quad as Init lays it out before turning it.
constexpr Vec3 kUnitCorners[4] = {{-1.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {-1.0f, -1.0f, 0.0f}, {1.0f, -1.0f, 0.0f}};
// The corners of the two triangles: (1, 1), (-1, 1), (1, -1), (-1, 1), (-1, -1), (1, -1).
constexpr int32_t kTriangleCorners[6] = {1, 0, 3, 0, 2, 3};

}  // namespace

CBeamEffect::CBeamEffect() : size(20.0f + TableRandomFloat(60.0f)) {}

void CBeamEffect::SetLife(int32_t frames) {
    maxLife = frames;
    life = frames;
}

void CBeamEffect::Init(const Vec3& axis, const Vec3& camera) {
    const float extra = 0.1f + TableRandomFloat(0.2f);
    const Matrix4 turns[2] = {MatrixRotationAxis(axis, kQuarterTurn + extra),
                              MatrixRotationAxis(axis, -(kQuarterTurn + extra))};
    // The turned vector is the quad's normal, ten units long. Adding it to the offset from the
    // camera gives the distance from the camera to its end, and the shorter one wins.
    const Vec3 fromCamera = Vec3Sub(position, camera);
    float reach[2];
    for (int32_t i = 0; i < 2; ++i)
        reach[i] = Vec3Length(Vec3Add(Vec3TransformNormal({0.0f, 0.0f, 10.0f}, turns[i]), fromCamera));
    const Matrix4& turn = reach[0] < reach[1] ? turns[0] : turns[1];
    for (int32_t i = 0; i < 4; ++i)
        corners[i] = Vec3TransformNormal(kUnitCorners[i], turn);
}

void CBeamEffect::Update() {
    // Moves before damping, so the first frame uses the full starting velocity.
    position = Vec3Add(position, velocity);
    velocity = Vec3Scale(velocity, damping);
    life -= 1;
}

void CBeamEffect::Write(ParticleVertex out[6]) const {
    // A beam of fewer than two frames would have no half life to fade over:
    // it fades over one frame instead of dividing by zero (and drawing black).
    int32_t half = maxLife / 2;
    if (half < 1)
        half = 1;
    // With a life of 60, half is 30: life 60 gives 0, life 45 gives 0.5 and life 30 gives 1.
    const float fade = 1.0f - float(std::abs(life - half)) / float(half);
    const uint32_t packed =
        PackVertexColour(colour[0] * fade, colour[1] * fade, colour[2] * fade, colour[3] * fade);
    for (int32_t v = 0; v < 6; ++v) {
        const Vec3 p = Vec3Add(position, Vec3Scale(corners[kTriangleCorners[v]], size));
        out[v].x = p.x;
        out[v].y = p.y;
        out[v].z = p.z;
        out[v].colour = packed;
    }
}

CBeamEffect* NewBeamEffect() {
    void* block = g_MemoryManager ? g_MemoryManager->Alloc(sizeof(CBeamEffect)) : nullptr;
    // The block is raw memory, so the constructor is run in place. FreeBeamEffect runs no
    // destructor, which a member owning a resource would need.
    return block ? new (block) CBeamEffect() : nullptr;
}

void FreeBeamEffect(CBeamEffect* beam) {
    if (beam && g_MemoryManager)
        g_MemoryManager->Free(beam);
}

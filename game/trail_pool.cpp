#include "game/trail_pool.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "engine/core/settings.h"
#include "engine/maths/angle.h"
#include "engine/maths/trig.h"
#include "engine/render/graphic_object.h"
#include "engine/render/vertex_colour.h"
#include "platform/gfx/device.h"

CTrailPool* g_TrailPool = nullptr;

namespace {

// Length of a segment whose two points coincide, so its side vector stays finite.
constexpr float kMinSegmentLength = 0.00001f;

bool IsEmpty(const TrailPoint& point) { return point.position.z == kTrailEmptyZ; }

// Bit i: point i holds something, for the points below count.
uint32_t Filled(const TrailSlot& slot) { return slot.filled | (IsEmpty(slot.points[0]) ? 0u : 1u); }

// Bits of the points below count.
uint32_t CountMask(int32_t count) {
    return count <= 0 ? 0u : count >= kTrailMaxPoints ? (1u << kTrailMaxPoints) - 1u : (1u << count) - 1u;
}

#if defined(__SSE2__)
// (-dy / length * h, dx / length * h, 0, 0). The two divisions share one
// register, whose idle lanes divide zeros: the division's time depends on
// what they hold (one build drew the trails at half the speed with what was
// left there). Each lane rounds as the scalar operations do; the z lane is
// zero whatever h is, as the scalar offset's.
inline __m128 Across(float dx, float dy, float length, float h) {
    const __m128 q = _mm_mul_ps(_mm_div_ps(_mm_set_ps(0.0f, 0.0f, dx, -dy), _mm_set1_ps(length)), _mm_set1_ps(h));
    return _mm_movelh_ps(q, _mm_setzero_ps());
}

// (x, y, z) of the first three lanes with the packed colour in the fourth: a
// whole vertex, stored and copied as one.
inline __m128 WithColour(__m128 xyz, uint32_t colour) {
    const __m128 c = _mm_castsi128_ps(_mm_cvtsi32_si128(int32_t(colour)));
    const __m128 zc = _mm_shuffle_ps(xyz, c, _MM_SHUFFLE(0, 0, 2, 2));
    return _mm_shuffle_ps(xyz, zc, _MM_SHUFFLE(2, 0, 1, 0));
}
#endif

float TaperCosine(float angle) { return g_CosTable ? FastCos(angle) : std::cos(angle); }

}  // namespace

CTrailPool::CTrailPool()
    : drawing(kGfxFvfPosDiffuse, nullptr, 3, 0),
      slots(static_cast<TrailSlot*>(std::aligned_alloc(alignof(TrailSlot), sizeof(TrailSlot) * kTrailSlotCount))) {
    if (slots)
        std::memset(static_cast<void*>(slots), 0, sizeof(TrailSlot) * kTrailSlotCount);
    g_TrailPool = this;
}

CTrailPool::~CTrailPool() {
    drawing.Reset();
    drawing.Commit();
    if (g_TrailPool == this)
        g_TrailPool = nullptr;
    std::free(slots);
}

uint32_t CTrailPool::Allocate(int32_t maxPoints) {
    if (!slots)
        return kNoTrailSlot;
    const int32_t max = maxPoints > kTrailMaxPoints ? kTrailMaxPoints : maxPoints < 1 ? 1 : maxPoints;
    for (int32_t i = 0; i < kTrailSlotCount; ++i) {
        TrailSlot& slot = slots[i];
        if (slot.state != kTrailFree)
            continue;
        slot.count = 0;
        slot.max = max;
        slot.state = kTrailInUse;
        slot.tick = 0;
        slot.drawnValid = 0;
        slot.filled = 0;
        if (i >= usedEnd)
            usedEnd = i + 1;
        return uint32_t(i);
    }
    return kNoTrailSlot;
}

void CTrailPool::Release(uint32_t slot) {
    if (IsValid(slot) && slots && slots[slot].state != kTrailFree)
        slots[slot].state = kTrailReleased;
}

void CTrailPool::AddPoint(uint32_t slot, const CGraphicObject* at, float width, float r, float g, float b, float a) {
    if (at)
        AddPoint(slot, at->position, width, r, g, b, a);
}

void CTrailPool::AddPoint(uint32_t slot, const Vec3& at, float width, float r, float g, float b, float a) {
    if (!IsValid(slot) || !slots || slots[slot].state != kTrailInUse)
        return;
    TrailPoint& head = slots[slot].points[0];
    head.position = at;
    head.colour[0] = r * a;
    head.colour[1] = g * a;
    head.colour[2] = b * a;
    head.alpha = a;
    head.width = width;
}

void CTrailPool::Shift(uint32_t slot) {
    if (!IsValid(slot) || !slots || slots[slot].state == kTrailFree)
        return;
    TrailSlot& s = slots[slot];
    const uint32_t filled = Filled(s);
    if (s.count < s.max)
        s.count++;
    for (int32_t i = s.count - 1; i >= 1; --i)
        s.points[i] = s.points[i - 1];
    s.points[0].position.z = kTrailEmptyZ;
    s.filled = (filled << 1) & CountMask(s.count) & ~1u;
    s.drawnValid = 0;
    if (s.state == kTrailReleased && s.filled == 0)
        s.state = kTrailFree;
}

void CTrailPool::Update() {
    if (!slots)
        return;
    for (int32_t i = 0; i < usedEnd; ++i) {
        TrailSlot& slot = slots[i];
        if (slot.state == kTrailFree)
            continue;
        if (slot.tick == 0)
            Shift(uint32_t(i));
        slot.tick = slot.tick + 1 == 3 ? 0 : slot.tick + 1;
    }
    while (usedEnd > 0 && slots[usedEnd - 1].state == kTrailFree)
        --usedEnd;
}

void CTrailPool::BuildTaper() {
    taperSource = g_CosTable;
    taperBuilt = true;
    if (slots)
        for (int32_t i = 0; i < kTrailSlotCount; ++i)
            slots[i].drawnValid = 0;
    for (int32_t max = 1; max <= kTrailMaxPoints; ++max) {
        // A ribbon of one point has no length to taper over; its only point is the head.
        const float span = max > 1 ? float(max - 1) : 1.0f;
        for (int32_t i = 0; i < kTrailMaxPoints; ++i) {
            const float t = float(i) / span;
            const float f = TaperCosine((t + 1.0f) * kHalfPi) + 1.0f;
            taperFade[max - 1][i] = f;
            taperWidth[max - 1][i] = 0.5f + 0.5f * f;
        }
    }
}

int32_t CTrailPool::QuadsOf(const TrailSlot& s) {
    const uint32_t live = Filled(s) & CountMask(s.count);
    return std::popcount(live & live >> 1);
}

ColourVertex* CTrailPool::DrawSlot(TrailSlot& s, ColourVertex* quad) {
    // The taper depends only on a point's place and the slot's capacity.
    const int32_t row = s.max < 1 ? 0 : s.max > kTrailMaxPoints ? kTrailMaxPoints - 1 : s.max - 1;
    const float* fade = taperFade[row];
    const float* widthScale = taperWidth[row];
    const uint32_t live = Filled(s) & CountMask(s.count);
    // Bit i: points i and i + 1 hold something, and a quad joins them.
    const uint32_t joined = live & live >> 1;
    // A point's edges and colour need only its own fields and the next
    // point's place; between shifts only the head's change.
    for (uint32_t todo = s.drawnValid ? live & 1u : live; todo != 0; todo &= todo - 1) {
        const int32_t i = std::countr_zero(todo);
        TrailPoint& p = s.points[i];
        const float f = fade[i];
        const float h = widthScale[i] * p.width;
        // The fading lives in the premultiplied colour; the drawn alpha is always 1.
#if defined(__SSE2__)
        const uint32_t colour =
            PackVertexColourLanes(_mm_setr_ps(p.colour[2] * f, p.colour[1] * f, p.colour[0] * f, 1.0f));
#else
        const uint32_t colour = PackVertexColour(p.colour[0] * f, p.colour[1] * f, p.colour[2] * f, 1.0f);
#endif
        const bool sloped = (joined >> i & 1u) != 0;
        float dx = 0.0f, dy = 0.0f, length = 0.0f;
        if (sloped) {
            dx = p.position.x - s.points[i + 1].position.x;
            dy = p.position.y - s.points[i + 1].position.y;
            length = FastLength2D(dx, dy);
            if (length == 0.0f)
                length = kMinSegmentLength;
        }
#if defined(__SSE2__)
        // Built and stored whole: a wide copy of a vertex stored field by
        // field stalls on store forwarding.
        const __m128 at = _mm_loadu_ps(&p.position.x);  // the fourth lane, the colour's red, is replaced
        __m128 left = at, right = at;
        if (sloped) {
            const __m128 n = Across(dx, dy, length, h);
            left = _mm_add_ps(at, n);
            right = _mm_sub_ps(at, n);
        }
        _mm_store_ps(&s.edges[i][0].x, WithColour(left, colour));
        _mm_store_ps(&s.edges[i][1].x, WithColour(right, colour));
#else
        Vec3 left = p.position, right = p.position;
        if (sloped) {
            const Vec3 n = {-dy / length * h, dx / length * h, 0.0f};
            left = Vec3Add(p.position, n);
            right = Vec3Sub(p.position, n);
        }
        s.edges[i][0] = {left.x, left.y, left.z, colour};
        s.edges[i][1] = {right.x, right.y, right.z, colour};
#endif
    }
    s.drawnValid = 1;
    if (!quad)
        return nullptr;
    // The slot's quads, from the head, where the batch keeps them.
    for (uint32_t todo = joined; todo != 0; todo &= todo - 1) {
        const int32_t i = std::countr_zero(todo);
        const ColourVertex* a = s.edges[i];
        const ColourVertex* b = s.edges[i + 1];
#if defined(__SSE2__)
        const __m128 aLeft = _mm_load_ps(&a[0].x), aRight = _mm_load_ps(&a[1].x);
        const __m128 bLeft = _mm_load_ps(&b[0].x), bRight = _mm_load_ps(&b[1].x);
        float* out = &quad->x;
        _mm_storeu_ps(out, aLeft);
        _mm_storeu_ps(out + 4, aRight);
        _mm_storeu_ps(out + 8, bLeft);
        _mm_storeu_ps(out + 12, aRight);
        _mm_storeu_ps(out + 16, bRight);
        _mm_storeu_ps(out + 20, bLeft);
#else
        quad[0] = a[0];
        quad[1] = a[1];
        quad[2] = b[0];
        quad[3] = a[1];
        quad[4] = b[1];
        quad[5] = b[0];
#endif
        quad += 6;
    }
    return quad;
}

void CTrailPool::Draw() {
    drawing.Reset();
    if (slots) {
        if (!taperBuilt || taperSource != g_CosTable)
            BuildTaper();
        // Every slot's quads counted first (from the slots' marks of filled
        // points), so that all of them are built in the device's own buffer:
        // the upload then copies nothing.
        uint32_t quadCount = 0;
        for (int32_t i = 0; i < usedEnd; ++i)
            if (slots[i].state != kTrailFree)
                quadCount += uint32_t(QuadsOf(slots[i]));
        ColourVertex* quad = quadCount > 0 ? static_cast<ColourVertex*>(drawing.ReserveInDevice(quadCount * 6))
                                           : nullptr;
        for (int32_t i = 0; i < usedEnd; ++i)
            if (slots[i].state != kTrailFree)
                quad = DrawSlot(slots[i], quad);
    }
    drawing.Commit();
}

void CTrailPool::ClearAll() {
    drawing.Reset();
    drawing.Commit();
    if (slots)
        std::memset(static_cast<void*>(slots), 0, sizeof(TrailSlot) * kTrailSlotCount);
    usedEnd = 0;
}

int32_t CTrailPool::CountUsed() const {
    int32_t used = 0;
    if (slots)
        for (int32_t i = 0; i < kTrailSlotCount; ++i)
            used += slots[i].state != kTrailFree ? 1 : 0;
    return used;
}

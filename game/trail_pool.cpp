#include "game/trail_pool.h"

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

// (-dy / length * h, dx / length * h, 0). The compiler pairs the two
// divisions in one register whose other lanes hold whatever was left there,
// and the division's time depends on those values (one build drew the
// trails at half the speed), so the idle lanes divide zeros. Each lane
// rounds as the scalar operations do.
inline Vec3 Across(float dx, float dy, float length, float h) {
#if defined(__SSE2__)
    const __m128 q = _mm_mul_ps(_mm_div_ps(_mm_set_ps(0.0f, 0.0f, dx, -dy), _mm_set1_ps(length)), _mm_set1_ps(h));
    float lanes[4];
    _mm_storeu_ps(lanes, q);
    return {lanes[0], lanes[1], 0.0f};
#else
    return {-dy / length * h, dx / length * h, 0.0f};
#endif
}

float TaperCosine(float angle) { return g_CosTable ? FastCos(angle) : std::cos(angle); }

}  // namespace

CTrailPool::CTrailPool()
    : drawing(kGfxFvfPosDiffuse, nullptr, 3, 0),
      slots(static_cast<TrailSlot*>(std::calloc(kTrailSlotCount, sizeof(TrailSlot)))) {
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
    if (s.count < s.max)
        s.count++;
    bool allEmpty = true;
    for (int32_t i = s.count - 1; i >= 1; --i) {
        TrailPoint& to = s.points[i];
        const TrailPoint& from = s.points[i - 1];
        to.position = from.position;
        std::memcpy(to.colour, from.colour, sizeof to.colour);
        to.alpha = from.alpha;
        to.width = from.width;
        allEmpty = allEmpty && IsEmpty(to);
    }
    s.points[0].position.z = kTrailEmptyZ;
    s.drawnValid = 0;
    if (s.state == kTrailReleased && allEmpty)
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
    int32_t quadCount = 0;
    for (int32_t i = 1; i < s.count; ++i)
        quadCount += !IsEmpty(s.points[i]) && !IsEmpty(s.points[i - 1]) ? 1 : 0;
    return quadCount;
}

ColourVertex* CTrailPool::DrawSlot(TrailSlot& s, ColourVertex* quad) {
    // The taper depends only on a point's place and the slot's capacity.
    const int32_t row = s.max < 1 ? 0 : s.max > kTrailMaxPoints ? kTrailMaxPoints - 1 : s.max - 1;
    const float* fade = taperFade[row];
    const float* widthScale = taperWidth[row];
    // The slot's quads are built where the batch keeps them: a quad joins two
    // points that both hold something. A point's edges and colour need only
    // its own fields and the next point's place, so one pass from the head
    // finishes each point and then the quad that ends at it. Each corner is
    // built once and stored from registers: copying a just-written vertex back
    // out of the buffer stalls on store forwarding.
    // Without room in a batch the points still take their edges and colours.
    ColourVertex scratch[(kTrailMaxPoints - 1) * 6];
    ColourVertex* const first = quad ? quad : scratch;
    ColourVertex* out = first;
    ColourVertex aLeft{}, aRight{};
    bool afterPoint = false;
    for (int32_t i = 0; i < s.count; ++i) {
        TrailPoint& p = s.points[i];
        if (IsEmpty(p)) {
            afterPoint = false;
            continue;
        }
        // The corners are made from these locals, never read back from a
        // point just written: a wide load of fields stored one by one stalls.
        Vec3 left, right;
        uint32_t colour;
        if (i > 0 && s.drawnValid) {
            left = p.leftEdge;
            right = p.rightEdge;
            colour = p.drawnColour;
        } else {
            const float f = fade[i];
            const float h = widthScale[i] * p.width;
            left = p.position;
            right = p.position;
            if (i < s.count - 1 && !IsEmpty(s.points[i + 1])) {
                const float dx = p.position.x - s.points[i + 1].position.x;
                const float dy = p.position.y - s.points[i + 1].position.y;
                float length = FastLength2D(dx, dy);
                if (length == 0.0f)
                    length = kMinSegmentLength;
                const Vec3 n = Across(dx, dy, length, h);
                left = Vec3Add(p.position, n);
                right = Vec3Sub(p.position, n);
            }
            p.leftEdge = left;
            p.rightEdge = right;
            // The fading lives in the premultiplied colour; the drawn alpha is always 1.
            const float red = p.colour[0] * f, green = p.colour[1] * f, blue = p.colour[2] * f;
            p.drawn[0] = red;
            p.drawn[1] = green;
            p.drawn[2] = blue;
            p.drawn[3] = 1.0f;
            colour = PackVertexColour(red, green, blue, 1.0f);
            p.drawnColour = colour;
        }
        const ColourVertex bLeft = {left.x, left.y, left.z, colour};
        const ColourVertex bRight = {right.x, right.y, right.z, colour};
        if (afterPoint) {
            out[0] = aLeft;
            out[1] = aRight;
            out[2] = bLeft;
            out[3] = aRight;
            out[4] = bRight;
            out[5] = bLeft;
            out += 6;
        }
        aLeft = bLeft;
        aRight = bRight;
        afterPoint = true;
    }
    s.drawnValid = 1;
    return quad ? quad + (out - first) : nullptr;
}

void CTrailPool::Draw() {
    drawing.Reset();
    if (slots) {
        if (!taperBuilt || taperSource != g_CosTable)
            BuildTaper();
        // Every slot's quads counted first, so that all of them are built
        // in the device's own buffer: the upload then copies nothing.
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

#pragma once
#include <cstdint>

#include "engine/maths/vector.h"
#include "game/batch_object.h"

class CGraphicObject;

constexpr int32_t kTrailSlotCount = 2000;
constexpr int32_t kTrailMaxPoints = 20;
// The answer of a full pool and the "none" of every holder of a slot.
constexpr uint32_t kNoTrailSlot = 0xFFFFFFFF;
// z of a point that holds nothing.
constexpr float kTrailEmptyZ = 99999.0f;

// Slot states.
constexpr uint32_t kTrailFree = 0;
constexpr uint32_t kTrailInUse = 1;
constexpr uint32_t kTrailReleased = 2;  // scrolling out; free once every point is empty

struct TrailPoint {
    Vec3 position;      // z = kTrailEmptyZ marks an empty point
    float colour[3];    // RGB premultiplied by alpha
    float alpha;
    float width;
};
static_assert(sizeof(TrailPoint) == 32, "two points to a cache line");

struct alignas(64) TrailSlot {
    // Per point, its left and right edge with the drawn colour, as the
    // vertices take them; computed when drawing. The fading lives in the
    // premultiplied colour: the drawn alpha is always 1. Apart from the
    // points, so that the frames between shifts read half the lines.
    ColourVertex edges[kTrailMaxPoints][2];
    TrailPoint points[kTrailMaxPoints];  // 0 = the head, the newest
    int32_t count;                       // points in use; grows by one per shift up to max
    int32_t max;                         // capacity asked for, 1..kTrailMaxPoints
    uint32_t state;                      // kTrail*
    uint32_t tick;                       // 0..2, the shift phase
    // 1: every point after the head holds its edges and colour from the last
    // draw. Only a shift moves those points, so the frames between shifts
    // draw them again without working them out.
    uint32_t drawnValid;
    // Bit i: point i holds something, for the points 1 to count - 1 (the
    // head, fed every frame, is read from its place), so that counting and
    // joining quads read no other point.
    uint32_t filled;
};

// The game's one pool of fading ribbons behind drones, units and particles. A
// user takes a slot, feeds its head point every frame while it moves and
// releases it; the ribbon then scrolls out by itself before the slot is free
// again. Every ribbon goes into one batch, committed once per frame. The game
// object owns the one pool; its constructor publishes it in g_TrailPool.
class CTrailPool {
public:
    CTrailPool();
    ~CTrailPool();
    CTrailPool(const CTrailPool&) = delete;
    CTrailPool& operator=(const CTrailPool&) = delete;

    // The free slot of lowest index with room for maxPoints (cut to 1..20);
    // kNoTrailSlot when every slot is taken.
    uint32_t Allocate(int32_t maxPoints);
    // A slot in use scrolls out; free slots and kNoTrailSlot are ignored.
    void Release(uint32_t slot);
    // Only for a slot in use: the head point takes the position, the colour
    // premultiplied by a, a and the width.
    void AddPoint(uint32_t slot, const CGraphicObject* at, float width, float r, float g, float b, float a);
    void AddPoint(uint32_t slot, const Vec3& at, float width, float r, float g, float b, float a);
    // One shift of one slot: count grows up to max, every point moves one
    // place older and the head is emptied.
    void Shift(uint32_t slot);
    // Once per frame while the game is not paused: every third frame each
    // ribbon shifts.
    void Update();
    // Once per frame: every ribbon into the batch, tapering and fading from
    // the head, and the batch committed.
    void Draw();
    // Every ribbon vanishes and every slot is free (state changes, checkpoint restores).
    void ClearAll();

    const TrailSlot& GetSlot(uint32_t slot) const { return slots[slot]; }
    // Slots not free; for tests and the benchmark.
    int32_t CountUsed() const;

    CBatchObject drawing;   // 1 MiB of vertices at first, format 66, additive
    TrailSlot* slots;       // kTrailSlotCount, owned, allocated once, aligned to cache lines

private:
    bool IsValid(uint32_t slot) const { return slot < uint32_t(kTrailSlotCount); }
    // One past the highest slot that may not be free: slots are taken lowest
    // first, so the per-frame passes stop here instead of striding through
    // every slot. It drops when the update finds the top slots free.
    int32_t usedEnd = 0;
    // Taper per capacity (1..20) and point: the fade f and the half-width
    // scale 0.5 + 0.5 f, built once from the cosine in use.
    float taperFade[kTrailMaxPoints][kTrailMaxPoints] = {};
    float taperWidth[kTrailMaxPoints][kTrailMaxPoints] = {};
    const float* taperSource = nullptr;
    bool taperBuilt = false;
    void BuildTaper();
    // Quads a slot draws: one for each two neighbouring points that both hold something.
    static int32_t QuadsOf(const TrailSlot& slot);
    // The slot's points take their edges and colours; then, when quad is not
    // null, the slot's quads are written from quad on. Answers the end of
    // them, or null when quad is null (no room).
    ColourVertex* DrawSlot(TrailSlot& slot, ColourVertex* quad);
};

// The game's trail pool while it exists; null otherwise.
extern CTrailPool* g_TrailPool;

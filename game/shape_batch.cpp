/*
 * Turns queued lines, rectangles, discs and rings into coloured triangles that go out as one list.
 * The Add methods only fill records taken from Next; Flush then sums VerticesOf over the records,
 * reserves exactly that room and lets Build write each record behind the last. VerticesOf and
 * Build must therefore agree for each kind. A frame runs Reset, the adds, then Flush; Flush leaves
 * the records queued, so without a Reset they would be drawn again.
 */
#include "game/shape_batch.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/maths/angle.h"
#include "engine/render/graphic_object.h"
#include "engine/render/render_mesh.h"
#include "engine/render/vertex_colour.h"
#include "platform/gfx/device.h"

CShapeBatch* g_ShapeBatch = nullptr;

namespace {


uint32_t Pack(const float rgba[4]) { return PackVertexColour(rgba[0], rgba[1], rgba[2], rgba[3]); }

// The last colour packed and its bits: the records of a frame come in runs
// of one colour (a hull's outline, a ring's edges), each packed once.
struct PackedColours {
    float last[4] = {};
    // Initialised after last, which is declared first: if the first colour of a frame is all
    // zeros, its bits are already here.
    uint32_t packed = Pack(last);

    uint32_t Of(const float rgba[4]) {
        // Compares bits, not values: 0.0 and -0.0 count as different, which costs one more Pack
        // but gives no wrong colour.
        if (std::memcmp(rgba, last, sizeof last) != 0) {
            std::memcpy(last, rgba, sizeof last);
            packed = Pack(rgba);
        }
        return packed;
    }
};

void CopyColour(float out[4], const float rgba[4]) { std::memcpy(out, rgba, 4 * sizeof(float)); }

// Appends vertices without checking the room in the buffer; the caller must have sized it, by
// VerticesOf or by kShapeScratchSize.
class VertexWriter {
public:
    explicit VertexWriter(uint8_t* buffer) : at(reinterpret_cast<ColourVertex*>(buffer)) {}
    explicit VertexWriter(ColourVertex* buffer) : at(buffer) {}
    void Put(float x, float y, float z, uint32_t colour) {
        at[written++] = {x, y, z, colour};
    }
    void Put(const Vec3& p, uint32_t colour) { Put(p.x, p.y, p.z, colour); }
    uint32_t Written() const { return written; }

private:
    ColourVertex* at;
    uint32_t written = 0;
};

// Two triangles over the quad of a band from p1 to p2 whose half-width
// offset is n.
void WriteBand(VertexWriter& out, const Vec3& p1, const Vec3& p2, const Vec3& n, uint32_t colour) {
    // a and b lie at p1, c and d at p2; the triangles a b c and b d c share the edge from b to c.
    // Both callers in Build pass n with z 0, so the corners keep the z of their ends.
    const Vec3 a = Vec3Add(p1, n), b = Vec3Sub(p1, n), c = Vec3Add(p2, n), d = Vec3Sub(p2, n);
    out.Put(a, colour);
    out.Put(b, colour);
    out.Put(c, colour);
    out.Put(b, colour);
    out.Put(d, colour);
    out.Put(c, colour);
}

// The unit direction from p1 to p2 in the plane; false when they coincide,
// which leaves a band without a direction to draw across.
bool BandDirection(const Vec3& p1, const Vec3& p2, float& dx, float& dy) {
    dx = p2.x - p1.x;
    dy = p2.y - p1.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Written as a negation so that a NaN length is refused too.
    if (!(length > 0.0f))
        return false;
    dx /= length;
    dy /= length;
    return true;
}

// Caps at 1048576 / 96 = 10922 segments. A count of 0 stays 0 and gives a shape without vertices.
uint32_t SegmentsOf(const ShapeRecord& record) {
    return record.segments > kShapeMaxSegments ? kShapeMaxSegments : record.segments;
}

// The cosine and sine of turn i of step each: from the table when there is one.
inline void Turn(const CShapeBatch::Turns* turns, uint32_t i, float step, float& c, float& s) {
    // The table must belong to the same segment count as step, or the points land at other angles
    // and i may run past its end.
    if (turns) {
        c = turns->cosines[i];
        s = turns->sines[i];
    } else {
        const float angle = float(i) * step;
        c = std::cos(angle);
        s = std::sin(angle);
    }
}

// A box's ends, left one first, in the level's plane.
void OrderedEnds(const ShapeRecord& record, Vec3& p1, Vec3& p2) {
    p1 = record.point1;
    p2 = record.point2;
    // With the ends sorted, a box queued from right to left gives the same vertices as one queued
    // from left to right. At equal x the given order stays.
    if (p2.x < p1.x) {
        const Vec3 swap = p1;
        p1 = p2;
        p2 = swap;
    }
    p1.z = p2.z = 0.0f;
}

// Whether BandDirection finds a direction: its length is above 0 exactly
// when its square is (a root keeps order and no positive square has a root
// of 0; a NaN fails both), so no root or division is taken to count.
bool HasBandDirection(const Vec3& p1, const Vec3& p2) {
    const float dx = p2.x - p1.x, dy = p2.y - p1.y;
    return dx * dx + dy * dy > 0.0f;
}

// The vertices BuildVertices writes for the record.
uint32_t VerticesOf(const ShapeRecord& record) {
    // Has to change together with Build: Flush reserves this many vertices, and VertexWriter does
    // not stop at the end. An unknown kind counts 0, as Build writes nothing for it.
    switch (record.kind) {
    case kShapeBand:
        return HasBandDirection(record.point1, record.point2) ? 6 : 0;
    case kShapeRectangle:
        return 6;
    case kShapeCircle:
        return SegmentsOf(record) * 3;
    case kShapeRing:
        return SegmentsOf(record) * 6;
    case kShapeOrderedBand: {
        Vec3 p1, p2;
        OrderedEnds(record, p1, p2);
        return HasBandDirection(p1, p2) ? 6 : 0;
    }
    default:
        return 0;
    }
}

}  // namespace

// Looks for a table of this count, else fills the first unused one; null once eight other counts
// hold them all, since a table is not given up again. segments must be above 0: 0 marks an unused
// table and would match it. The pointer stays valid as long as the batch, the tables being a
// member array.
const CShapeBatch::Turns* CShapeBatch::TurnsOf(uint32_t segments) {
    for (const Turns& turns : turnTables)
        if (turns.segments == segments)
            return &turns;
    for (Turns& turns : turnTables) {
        if (turns.segments != 0)
            continue;
        // Each angle as a circle without the table takes it: the same bits.
        const float step = kTwoPi / float(segments);
        turns.cosines.resize(segments);
        turns.sines.resize(segments);
        for (uint32_t i = 0; i < segments; ++i)
            Turn(nullptr, i, step, turns.cosines[i], turns.sines[i]);
        // Set last, so that a table whose resize throws still counts as unused.
        turns.segments = segments;
        return &turns;
    }
    return nullptr;
}

CShapeBatch::CShapeBatch(uint32_t worldBatch)
    : records(static_cast<ShapeRecord*>(std::calloc(kShapeRecordCount, sizeof(ShapeRecord)))),
      drawing(kGfxFvfPosDiffuse, nullptr, 3, 0) {
    (void)worldBatch;
    // A failed calloc leaves capacity 0; Next then tries to allocate kShapeRecordCount records at
    // the first add.
    capacity = records ? kShapeRecordCount : 0;
    g_ShapeBatch = this;
}

CShapeBatch::~CShapeBatch() {
    // A batch made later may have taken the global over; then it is left alone.
    if (g_ShapeBatch == this)
        g_ShapeBatch = nullptr;
    std::free(records);
}

// Hands out the next record, zeroed, or null when there is no room. The pointer holds only until
// the next call, which may move the array.
ShapeRecord* CShapeBatch::Next() {
    if (count >= capacity) {
        // Doubles up to the limit: 10000, 20000, 40000, then 65536 instead of 80000.
        const int32_t grown = capacity ? capacity * 2 : kShapeRecordCount;
        const int32_t wanted = grown < kShapeRecordLimit ? grown : kShapeRecordLimit;
        void* larger = count < kShapeRecordLimit ? std::realloc(records, size_t(wanted) * sizeof(ShapeRecord))
                                                 : nullptr;
        // A refused realloc leaves the old block as it was, so the records queued so far are still
        // drawn.
        if (!larger) {
            ++dropped;
            return nullptr;
        }
        records = static_cast<ShapeRecord*>(larger);
        capacity = wanted;
    }
    ShapeRecord* record = &records[count++];
    // The slot may hold a record of an earlier frame, whose values must not show through in fields
    // this kind leaves unset.
    std::memset(static_cast<void*>(record), 0, sizeof *record);
    return record;
}

void CShapeBatch::AddLine(const Vec3& p1, const Vec3& p2, float width, const float rgba[4]) {
    if (ShapeRecord* record = Next()) {
        record->kind = kShapeBand;
        record->point1 = p1;
        record->point2 = p2;
        record->size = width;
        CopyColour(record->colour1, rgba);
    }
}

void CShapeBatch::AddThinLine(const Vec3& corner1, const Vec3& corner2, const float rgba[4]) {
    if (ShapeRecord* record = Next()) {
        record->kind = kShapeRectangle;
        record->point1 = corner1;
        record->point2 = corner2;
        CopyColour(record->colour1, rgba);
    }
}

void CShapeBatch::AddRectOutline(const Vec3& corner1, const Vec3& corner2, float thickness, const float rgba[4]) {
    const float x1 = corner1.x, y1 = corner1.y, x2 = corner2.x, y2 = corner2.y, w = thickness;
    // Four strips that meet without overlapping, so a translucent colour is not blended twice at
    // the corners. From (0,10) to (20,0) with thickness 1: the top takes y 10 to 9 over the full
    // width, the right side x 19 to 20 below it, the bottom y 1 to 0 up to x 19, and the left side
    // x 0 to 1 between top and bottom.
    AddThinLine({x1, y1, 0.0f}, {x2, y1 - w, 0.0f}, rgba);
    AddThinLine({x2 - w, y1 - w, 0.0f}, {x2, y2, 0.0f}, rgba);
    AddThinLine({x1, y2 + w, 0.0f}, {x2 - w, y2, 0.0f}, rgba);
    AddThinLine({x1, y1 - w, 0.0f}, {x1 + w, y2 + w, 0.0f}, rgba);
}

void CShapeBatch::AddCircle(const Vec3& centre, float radius, float r, float g, float b, float a, uint32_t segments) {
    if (ShapeRecord* record = Next()) {
        record->kind = kShapeCircle;
        record->point1 = centre;
        record->size = radius;
        record->segments = segments;
        record->colour1[0] = r;
        record->colour1[1] = g;
        record->colour1[2] = b;
        record->colour1[3] = a;
    }
}

void CShapeBatch::AddRing(const Vec3& centre, float radius, float width, const float inner[4], const float outer[4],
                          uint32_t segments) {
    if (ShapeRecord* record = Next()) {
        record->kind = kShapeRing;
        record->point1 = centre;
        record->point2.x = width;
        record->size = radius;
        record->segments = segments;
        CopyColour(record->colour1, inner);
        CopyColour(record->colour2, outer);
    }
}

void CShapeBatch::AddBox(const Vec3& p1, const Vec3& p2, float width, const float rgba[4]) {
    if (ShapeRecord* record = Next()) {
        record->kind = kShapeOrderedBand;
        record->point1 = p1;
        record->point2 = p2;
        record->size = width;
        CopyColour(record->colour1, rgba);
    }
}

void CShapeBatch::Reset() {
    // The array and its capacity stay, so a frame no larger than an earlier one allocates no
    // records.
    count = 0;
    dropped = 0;
    drawing.Reset();
}

void CShapeBatch::Flush() {
    drawing.Reset();
    // Every record is built in the device's own buffer: nothing is copied.
    uint64_t vertices = 0;
    // Summed in 64 bits: 65536 rings of 10922 segments make 65532 vertices each, about 4.29
    // billion, and 16 times as many bytes.
    for (int32_t i = 0; i < count; ++i)
        vertices += VerticesOf(records[i]);
    // With no vertices, more bytes than 32 bits hold, or a null reservation, at is null and the
    // loop below is skipped; the commit still runs.
    ColourVertex* at = vertices > 0 && vertices * kShapeVertexSize <= UINT32_MAX
                           ? static_cast<ColourVertex*>(drawing.ReserveInDevice(uint32_t(vertices)))
                           : nullptr;
    PackedColours colours;
    for (int32_t i = 0; at && i < count; ++i) {
        const ShapeRecord& record = records[i];
        // A count of 0 must not reach TurnsOf: it could get an unused, empty table, and Build
        // would read it at segments - 1, which wraps round to the largest uint32_t.
        const bool turns = (record.kind == kShapeCircle || record.kind == kShapeRing) && SegmentsOf(record) > 0;
        const uint32_t colour = colours.Of(record.colour1);
        at += Build(record, at, turns ? TurnsOf(SegmentsOf(record)) : nullptr, colour);
    }
    drawing.Commit();
    drawing.object->visible = 1;
    // The vertices already hold absolute x and y, so an object placed elsewhere would shift them
    // all; its z is left as it was set.
    drawing.object->position = {0.0f, 0.0f, drawing.object->position.z};
}

// Gives the vertices Flush would, with the angles calculated on the spot. The largest record, a
// ring of 10922 segments, takes 10922 x 6 x 16 = 1048512 bytes and so fits kShapeScratchSize.
uint32_t CShapeBatch::BuildVertices(const ShapeRecord& record, uint8_t* buffer) {
    return Build(record, reinterpret_cast<ColourVertex*>(buffer), nullptr, Pack(record.colour1)) * kShapeVertexSize;
}

uint32_t CShapeBatch::Build(const ShapeRecord& record, ColourVertex* buffer, const Turns* turns, uint32_t colour) {
    VertexWriter out(buffer);
    switch (record.kind) {
    case kShapeBand: {
        float dx = 0.0f, dy = 0.0f;
        if (!BandDirection(record.point1, record.point2, dx, dy))
            break;
        const float half = record.size * 0.5f;
        // The direction turned by a quarter and scaled to half the width: from (0,0) to (10,0)
        // with size 4 the offset is (0,-2), so the band covers y -2 to 2.
        WriteBand(out, record.point1, record.point2, {dy * half, -dx * half, 0.0f}, colour);
        break;
    }
    case kShapeRectangle: {
        const float x1 = record.point1.x, y1 = record.point1.y, x2 = record.point2.x, y2 = record.point2.y;
        // Split along the diagonal from (x2, y1) to (x1, y2); the z of the corners is not used.
        out.Put(x1, y1, 0.0f, colour);
        out.Put(x2, y1, 0.0f, colour);
        out.Put(x1, y2, 0.0f, colour);
        out.Put(x2, y1, 0.0f, colour);
        out.Put(x2, y2, 0.0f, colour);
        out.Put(x1, y2, 0.0f, colour);
        break;
    }
    case kShapeCircle: {
        const uint32_t segments = SegmentsOf(record);
        const float step = kTwoPi / float(segments);
        const Vec3& c = record.point1;
        const float r = record.size;
        // Each angle's cosine and sine once: a segment starts where the last ended.
        float c0, s0;
        // Starting from the last angle lets the first triangle close the circle: 4 segments run
        // from 270 to 0, 0 to 90, 90 to 180 and 180 to 270 degrees.
        Turn(turns, segments - 1, step, c0, s0);
        for (uint32_t i = 0; i < segments; ++i) {
            float c1, s1;
            Turn(turns, i, step, c1, s1);
            out.Put(c.x, c.y, 0.0f, colour);
            out.Put(c.x + r * c0, c.y + r * s0, 0.0f, colour);
            out.Put(c.x + r * c1, c.y + r * s1, 0.0f, colour);
            c0 = c1;
            s0 = s1;
        }
        break;
    }
    case kShapeRing: {
        const uint32_t segments = SegmentsOf(record);
        const uint32_t outerColour = Pack(record.colour2);
        const float step = kTwoPi / float(segments);
        const Vec3& c = record.point1;
        const float width = record.point2.x;
        // The radius runs through the middle of the ring: radius 10 and width 4 give edges at 8
        // and 12.
        const float inner = record.size - width * 0.5f, outer = record.size + width * 0.5f;
        float c0, s0;
        Turn(turns, segments - 1, step, c0, s0);
        for (uint32_t i = 0; i < segments; ++i) {
            float c1, s1;
            Turn(turns, i, step, c1, s1);
            // Inner vertices take colour1 and outer ones colour2, so the colour blends across the
            // width.
            out.Put(c.x + inner * c0, c.y + inner * s0, 0.0f, colour);
            out.Put(c.x + outer * c0, c.y + outer * s0, 0.0f, outerColour);
            out.Put(c.x + inner * c1, c.y + inner * s1, 0.0f, colour);
            out.Put(c.x + outer * c0, c.y + outer * s0, 0.0f, outerColour);
            out.Put(c.x + outer * c1, c.y + outer * s1, 0.0f, outerColour);
            out.Put(c.x + inner * c1, c.y + inner * s1, 0.0f, colour);
            c0 = c1;
            s0 = s1;
        }
        break;
    }
    case kShapeOrderedBand: {
        Vec3 p1, p2;
        OrderedEnds(record, p1, p2);
        float dx = 0.0f, dy = 0.0f;
        if (!BandDirection(p1, p2, dx, dy))
            break;
        const float half = record.size * 0.5f;
        // The offset points to the opposite side from kShapeBand's: the same area is covered, with
        // the triangles running the other way round.
        WriteBand(out, p1, p2, {-dy * half, dx * half, 0.0f}, colour);
        break;
    }
    default:
        break;
    }
    return out.Written();
}

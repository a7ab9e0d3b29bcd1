#pragma once
#include <cstdint>
#include <vector>

#include "engine/maths/vector.h"
#include "game/batch_object.h"

// Shape kinds of a record.
constexpr uint32_t kShapeBand = 0;
constexpr uint32_t kShapeRectangle = 1;
constexpr uint32_t kShapeCircle = 2;
constexpr uint32_t kShapeRing = 3;
constexpr uint32_t kShapeOrderedBand = 4;

constexpr int32_t kShapeRecordCount = 10000;              // records held from the start
// Records a frame may queue: the editor draws a mark per object of a level at
// its limits besides the grid, more than a game frame ever does.
constexpr int32_t kShapeRecordLimit = 65536;
constexpr uint32_t kShapeScratchSize = 1048576;           // bytes of one record's vertices
constexpr uint32_t kShapeVertexSize = 16;                 // x, y, z, colour
// A ring is the largest shape per segment (two triangles); counts beyond this
// would not fit the scratch buffer and are cut to it.
constexpr uint32_t kShapeMaxSegments = kShapeScratchSize / (6 * kShapeVertexSize);

// One queued primitive.
struct ShapeRecord {
    uint32_t kind;       // kShape*
    Vec3 point1;         // first end, corner or centre
    Vec3 point2;         // second end or corner; a ring keeps its width in x
    float size;          // band width, circle or ring radius
    uint32_t segments;   // circle and ring subdivision
    float colour1[4];    // RGBA
    float colour2[4];    // RGBA of a ring's outer edge
};

// The flat coloured primitives that many parts queue during a frame (sensor
// outlines, hull and door previews, unit and effect rings, particle discs),
// turned into one triangle list and drawn as one object at the frame's end.
// One instance, published in g_ShapeBatch.
class CShapeBatch {
public:
    // worldBatch 0 is the world's batch (the only kind the game makes).
    explicit CShapeBatch(uint32_t worldBatch);
    ~CShapeBatch();
    CShapeBatch(const CShapeBatch&) = delete;
    CShapeBatch& operator=(const CShapeBatch&) = delete;

    // The records grow as a frame needs them (kept for the next frames); an
    // add beyond kShapeRecordLimit, or one the memory refuses, is dropped and
    // counted.
    void AddLine(const Vec3& p1, const Vec3& p2, float width, const float rgba[4]);
    void AddThinLine(const Vec3& corner1, const Vec3& corner2, const float rgba[4]);
    // A frame of the thickness inside the rectangle whose top edge is corner1's y.
    void AddRectOutline(const Vec3& corner1, const Vec3& corner2, float thickness, const float rgba[4]);
    void AddCircle(const Vec3& centre, float radius, float r, float g, float b, float a, uint32_t segments);
    void AddRing(const Vec3& centre, float radius, float width, const float inner[4], const float outer[4],
                 uint32_t segments);
    void AddBox(const Vec3& p1, const Vec3& p2, float width, const float rgba[4]);

    // First thing of the game frame: nothing queued, the batch emptied.
    void Reset();
    // After the state's frame: every record in order into the batch, committed and shown.
    void Flush();
    // Writes one record's vertices into buffer (kShapeScratchSize bytes);
    // answers the bytes written.
    static uint32_t BuildVertices(const ShapeRecord& record, uint8_t* buffer);

    int32_t GetCount() const { return count; }
    const ShapeRecord& GetRecord(int32_t index) const { return records[index]; }

    ShapeRecord* records;   // capacity records, owned, reused every frame
    int32_t capacity = 0;
    int32_t count = 0;      // records queued this frame
    int32_t dropped = 0;    // adds refused this frame
    CBatchObject drawing;   // the triangle list and the object that shows it

    // A circle's cosines and sines of one segment count, made the first time
    // a frame draws that count: a frame draws the same few counts again.
    struct Turns {
        uint32_t segments = 0;  // 0: unused
        std::vector<float> cosines, sines;
    };

private:
    ShapeRecord* Next();
    const Turns* TurnsOf(uint32_t segments);
    // BuildVertices with the turns of the record's segment count, if given,
    // and its first colour packed; answers the vertices written.
    static uint32_t Build(const ShapeRecord& record, ColourVertex* buffer, const Turns* turns, uint32_t colour);

    Turns turnTables[8];  // beyond as many counts, the angles are taken each time
};

// The game's shape batch while it exists; null otherwise.
extern CShapeBatch* g_ShapeBatch;

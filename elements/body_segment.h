#pragma once
#include <cstdint>

#include "engine/maths/vector.h"
#include "files/game_colours.h"

class CEnemy;
class CBodySegment;

// Segment kinds.
constexpr uint32_t kSegmentTrailing = 0;
constexpr uint32_t kSegmentWaving = 1;
constexpr uint32_t kSegmentFixed = 2;

// What an element fills in to make a body segment.
struct SegmentDescription {
    uint32_t kind = kSegmentTrailing;   // kSegment*
    uint32_t layer = 1;                 // batch texture: up to 1 the first, above 1 the second
    Rgba colour;
    CBodySegment* parent = nullptr;     // null: hung on the element
    CEnemy* owner = nullptr;
    float attachDistance = 0.0f;        // from the element, times its size; world units at size 1
    float angleOffset = 0.0f;           // radians
    float size = 0.0f;                  // times the element's size
    float fixedAngle = 0.0f;            // radians
    float angleRange = 0.0f;            // radians the segment may turn against its parent
    float followStiffness = 0.0f;       // 0..1
    float waveAmplitude = 0.0f;         // radians; 0 means the angle range
    float waveSpeed = 0.0f;             // radians per update
    uint32_t mirrored = 0;
    uint32_t frame = 0;                 // sprite frame: the segment kind of its graphic
};

// One sprite of an element's body: the head fixed to the element, and the
// limbs hanging from it. Only what the element base uses: the record, its
// flags and its place in the element's list. Growing, following, waving,
// keeping clear of walls and drawing through the segment batch come with
// the body segments' own change, so here Grow, Update and Draw do nothing.
class CBodySegment {
public:
    // Copies the description; the segment starts at the owner's position.
    explicit CBodySegment(const SegmentDescription& description);

    void Grow() {}
    void Update() {}
    void Draw() {}

    float angle = 0.0f;                 // absolute, radians
    float growth = 0.05f;               // 0.05 at first, grows to 1
    Vec3 position;                      // world
    Vec3 velocity;                      // position change per update
    float angularVelocity = 0.0f;       // angle change per update
    uint32_t visible = 1;               // the owner's visibility when made
    Rgba colour;
    CBodySegment* parent = nullptr;     // null: hung on the element
    CEnemy* owner = nullptr;
    uint32_t kind = kSegmentTrailing;
    uint32_t layer = 1;
    uint32_t frame = 0;
    uint32_t mirrored = 0;
    float baseAttachDistance = 0.0f;
    float angleOffset = 0.0f;
    float baseSize = 0.0f;
    float fixedAngle = 0.0f;
    float angleRange = 0.0f;
    float followStiffness = 0.0f;       // clamped to 0..1
    float waveAmplitude = 0.0f;
    float waveSpeed = 0.0f;
    uint32_t finished = 0;              // 1: leaves its element as debris
    uint32_t shed = 0;                  // 1: sheds a copy in this update
    uint32_t hasShed = 0;               // grows back slowly once it has shed
    uint32_t fromPool = 0;              // 1: its memory is a block of the game's pool
};

// A new segment from the game's block pool (the heap while there is none);
// null when the pool is exhausted.
CBodySegment* NewBodySegment(const SegmentDescription& description);
// A copy of a segment, made as NewBodySegment makes one; null when exhausted.
CBodySegment* CopyBodySegment(const CBodySegment& segment);
// Frees a segment made by either; null is ignored.
void FreeBodySegment(CBodySegment* segment);

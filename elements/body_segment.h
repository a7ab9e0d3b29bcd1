#pragma once
#include <cstdint>

#include "engine/maths/vector.h"
#include "files/game_colours.h"

class CEnemy;
class CBodySegment;
struct LevelMapCell;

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
// limbs hanging from it. A limb lags behind its parent with a stiffness,
// waves, passes its bend up the chain and keeps its reach out of walls,
// pushing an element whose body reaches into a wall back out; so placing
// segments is gameplay and runs only on frames that run, in list order.
// Segments touch nothing: every contact is the element's physics body's.
class CBodySegment {
public:
    // Copies the description; the segment starts at the owner's position and
    // is placed at once.
    explicit CBodySegment(const SegmentDescription& description);

    // Once per frame from the element: grows toward full size, takes over a
    // parent's finishing and shedding, then places itself.
    void Grow();
    void Update();
    // Keeps the reach out of the wall and door edges near the segment.
    void AvoidWalls();
    // Queues the quad of a visible, grown segment.
    void Draw();

    float angle = 0.0f;                 // absolute, radians
    float wavePhase = 0.0f;             // 0..2π
    uint32_t firstUpdate = 1;
    float growth = 0.05f;               // 0.05 at first, grows to 1
    float bend = 0.0f;                  // extra turn, decays, passed up the chain
    Vec3 tip;                           // the far end, world
    Vec3 previousPosition;
    float previousAngle = 0.0f;
    CBodySegment* parent = nullptr;     // null: hung on the element
    CEnemy* owner = nullptr;
    float attachDistance = 0.0f;        // element size x base attach distance
    float angleOffset = 0.0f;
    float angleRange = 0.0f;
    float waveAmplitude = 0.0f;
    float followStiffness = 0.0f;       // clamped to 0..1
    uint32_t kind = kSegmentTrailing;
    float waveSpeed = 0.0f;
    uint32_t mirrored = 0;
    uint32_t frame = 0;
    float relativeAngle = 0.0f;         // the turn computed this update
    float baseAttachDistance = 0.0f;
    float baseSize = 0.0f;
    Vec3 velocity;                      // position change per update
    float angularVelocity = 0.0f;       // angle change per update
    uint32_t visible = 1;               // the owner's visibility when made
    Rgba colour;
    Vec3 position;                      // world
    float size = 0.0f;                  // element size x base size x growth
    float fixedAngle = 0.0f;
    uint32_t finished = 0;              // 1: leaves its element as debris
    uint32_t shed = 0;                  // 1: sheds a copy in this update
    uint32_t hasShed = 0;               // grows back slowly once it has shed
    uint32_t drawn = 0;
    uint32_t wasDrawn = 0;
    uint32_t layer = 1;
    uint32_t fromPool = 0;              // kSegmentOnHeap, or the pool whose block its memory is

private:
    // Steps 5 and 6 of a placement: from the parent or the element.
    void Place();
    // The element's attach point for the angle.
    Vec3 AttachPoint(float at) const;
    // Whether the reach at the angle crosses one of the edges.
    bool Blocked(float at, const LevelMapCell& cell) const;
    // For a segment on the element: pushes the element out of a wall it
    // reaches into, up to three times.
    void PushElementOut(const LevelMapCell& cell);
};

// One debris step of a loose segment (move 0 while the effects are paused):
// drift, spin, damping and fading, then its quad. 1 once it has faded out.
uint32_t UpdateLooseSegment(CBodySegment* segment, uint32_t move);

// The radius in the direction angle of the ellipse with semi-axis a along x
// and b along y.
float EllipseRadius(float angle, float a, float b);

// Where a segment's memory came from.
constexpr uint32_t kSegmentOnHeap = 0;
constexpr uint32_t kSegmentInSharedPool = 1;
constexpr uint32_t kSegmentInGameplayPool = 2;

// A new segment of an element's body, from play's own pool (the heap while
// there is none); null when that pool is exhausted.
CBodySegment* NewBodySegment(const SegmentDescription& description);
// A copy of a segment as debris, from the shared pool that drawing spends
// (the heap while there is none); null when exhausted. Debris only draws.
CBodySegment* CopyAsDebris(const CBodySegment& segment);
// Frees a segment made by either; null is ignored.
void FreeBodySegment(CBodySegment* segment);

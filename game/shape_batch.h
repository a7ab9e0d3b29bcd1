#pragma once
#include <cstdint>

class CShapeBatch;

// The world batch; null while none exists.
inline CShapeBatch* g_ShapeBatch = nullptr;

// The game's batch of flat coloured primitives (lines, rings, circles,
// boxes), queued during a frame and drawn at its end.
//
// Skeleton: only what the game object calls; the primitives, their vertices
// and the drawing come with the shape batch's own change.
class CShapeBatch {
public:
    // kind 0 is the world batch, which is published as g_ShapeBatch.
    explicit CShapeBatch(uint32_t kind) {
        if (kind == 0)
            g_ShapeBatch = this;
    }
    ~CShapeBatch() {
        if (g_ShapeBatch == this)
            g_ShapeBatch = nullptr;
    }
    CShapeBatch(const CShapeBatch&) = delete;
    CShapeBatch& operator=(const CShapeBatch&) = delete;

    // First thing of a game frame (and on state switches): nothing queued.
    void Reset() {}
    // After the state's frame: draws what was queued.
    void Flush() {}
};

#pragma once
#include <cstdint>

// The shared quad batch of enemy body segments and sprites: every segment
// queues its textured quad of the segment atlas during the frame, and the
// game frame draws them all at once.
//
// Stand-in: the batch only counts its quads; the atlas, the vertex batch and
// the drawing come with the body segments' own change.
class CSegmentBatch {
public:
    CSegmentBatch() = default;
    CSegmentBatch(const CSegmentBatch&) = delete;
    CSegmentBatch& operator=(const CSegmentBatch&) = delete;

    // Empties the batch (state switches).
    void Reset() { queued = 0; }
    // Queues one quad of the atlas frame at the position, turned by angle.
    void AddQuad(int32_t frame, const float colour[4], const float position[3], float angle, float width,
                 float height, uint32_t flag) {
        (void)frame, (void)colour, (void)position, (void)angle, (void)width, (void)height, (void)flag;
        queued++;
    }
    // Draws the quads of this frame and empties the batch.
    void Draw() { queued = 0; }

    int32_t queued = 0;  // quads queued since the last draw or reset
};

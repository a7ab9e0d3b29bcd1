#pragma once
#include <cstdint>

#include "engine/core/ptr_array.h"
#include "game/batch_object.h"

constexpr int32_t kFogLayerCount = 4;
constexpr int32_t kFogCellColumns = 22;
constexpr int32_t kFogCellRows = 12;

// One layer of fog clouds: its batch and how crowded each screen cell is.
struct FogLayer {
    CBatchObject* drawing;                         // owned: format 0x142, the fog texture, "shader\vertexcolor.fx"
    float cells[kFogCellRows][kFogCellColumns];    // clouds counted per screen cell
};

// The buffers through which the clouds of fog elements are drawn: four layers
// of vertex batches, the fogs waiting for their pre-tick and a busy flag.
// Owned by the particle manager. Only the buffers are here; choosing layers,
// the pre-tick and filling the batches come with the fog element's change.
class CFogRenderer {
public:
    CFogRenderer();
    ~CFogRenderer();
    CFogRenderer(const CFogRenderer&) = delete;
    CFogRenderer& operator=(const CFogRenderer&) = delete;

    // Every layer's batch emptied and committed empty, every cell count zero
    // (when the particle manager is cleared).
    void Reset();
    void BeginFrame() {}
    // Once per frame from the particle manager: each layer's batch is
    // committed for drawing and emptied for the next frame.
    void Draw();

    FogLayer layers[kFogLayerCount];
    NX_CPtrArray fogs{64};   // fogs waiting for their pre-tick; not owned
    uint32_t busy = 0;       // 1 while the pre-tick runs
};

#pragma once
#include <cstdint>

#include "engine/core/ptr_array.h"
#include "engine/maths/vector.h"
#include "game/batch_object.h"

class CFog;
struct FogCloud;

constexpr int32_t kFogLayerCount = 4;
constexpr int32_t kFogCellColumns = 22;
constexpr int32_t kFogCellRows = 12;
// Clouds a cell of one layer holds before the area counts as full.
constexpr float kFogCellFull = 25.0f;
// Frames of clouds a pre-tick fills a fog with.
constexpr int32_t kFogPretickPasses = 1800;

// ChooseLayer answers.
constexpr uint32_t kFogShown = 0;
constexpr uint32_t kFogFull = 1;
constexpr uint32_t kFogOffScreen = 2;

// One layer of fog clouds: its batch and how crowded each screen cell is.
struct FogLayer {
    CBatchObject* drawing;                         // owned: format 0x142, the fog texture, "shader\vertexcolor.fx"
    float cells[kFogCellRows][kFogCellColumns];    // clouds counted per screen cell
};

// The screen cells a cloud of a size at a point touches.
struct FogCells {
    int32_t column, row;  // the cell of its centre (may lie outside the grid)
    int32_t reachX, reachY;
    float screenSize;
    bool offScreen;
};

// Draws the clouds of every fog element in four layers of vertex batches and
// keeps the overdraw of each screen cell bounded: a cloud goes into the least
// crowded layer, and where a cell is full the densest clouds fade out. It
// also runs the pre-tick that fills a fog before it is first seen. Owned by
// the particle manager. Clouds are cosmetic: the pre-drawn table and the
// local camera decide them, never the gameplay state.
class CFogRenderer {
public:
    CFogRenderer();
    ~CFogRenderer();
    CFogRenderer(const CFogRenderer&) = delete;
    CFogRenderer& operator=(const CFogRenderer&) = delete;

    // Every layer's batch emptied and committed empty, every cell count zero
    // (when the particle manager is cleared).
    void Reset();
    // Called before the elements draw; the layers were emptied when the last
    // frame was committed, so nothing is left to start.
    void BeginFrame() {}
    // Once per frame from the particle manager: the pre-tick, the clouds'
    // counting and culling, then each layer's batch committed and emptied.
    void Draw();
    // A cloud of the element drawing: two triangles in the least crowded
    // layer; nothing off screen.
    void FillArea(const Vec3& position, float size, float rotation, const float colour[4]);

    // The fog is filled by the next pre-tick (once, however often it asks).
    void RegisterPretick(CFog* fog);
    void Unregister(CFog* fog);

    // The screen cells of a cloud under the camera at eye.
    static FogCells FindCells(const Vec3& position, float size, const Vec3& eye);
    // The least crowded layer over the cells (the first on a tie), with its
    // crowding; answers kFogShown, kFogFull or kFogOffScreen.
    uint32_t ChooseLayer(const FogCells& cells, int32_t& layer, float& crowding) const;
    // Raises (sign 1) or lowers (-1) the cells of a layer by one cloud.
    void Count(int32_t layer, const FogCells& cells, float sign);

    FogLayer layers[kFogLayerCount];
    NX_CPtrArray fogs{64};   // fogs waiting for their pre-tick; not owned
    uint32_t busy = 0;       // 1 while the pre-tick runs

private:
    void Pretick();
    void Build(const Vec3& eye);
    void Lower(FogCloud& cloud, const Vec3& eye);
};

/*
 * Spreads fog over several layers, each a vertex batch with a grid of screen cells that records
 * how crowded it is. Draw first lets newly registered fogs run ahead, then Build recounts the
 * level's clouds into the cells and thins them where even the least crowded layer is full. After
 * that the batches are committed and emptied. FillArea appends a square to the layer with the most
 * room, reading the cells that Build left, and its squares go out with the next commit.
 */
#include "game/fog_renderer.h"

#include <algorithm>
#include <cstring>

#include "elements/element_types.h"
#include "elements/fog.h"
#include "engine/maths/angle.h"
#include "engine/maths/matrix.h"
#include "engine/maths/transcendental.h"
#include "engine/render/effect.h"
#include "engine/render/graphic_object.h"
#include "engine/render/render_mesh.h"
#include "engine/render/vertex_colour.h"
#include "game/effect_maths.h"
#include "game/levelstate.h"
#include "game/resource_manager.h"
#include "platform/gfx/device.h"

namespace {

constexpr float kScreenWidth = 2400.0f;
constexpr float kScreenHeight = 1350.0f;
constexpr float kDepthFactor = 0.0011f;
constexpr float kSnapX = 109.0f;
constexpr float kSnapY = 112.0f;
constexpr float kCullStep = 0.75f;
constexpr int32_t kCulledLifetime = 1001;

// One vertex of a fog layer (format 0x142).
struct FogVertex {
    // Append is given these records as they are, so the order of position, colour and texture
    // coordinates must stay that of the batch's vertex format.
    float x, y, z;
    uint32_t colour;
    float u, v;
};

CTexture* FogTexture() {
    const CRenderMesh* fog = GetResourceMesh(kMeshFog);
    return fog ? fog->texture : nullptr;
}

// The value truncated, less one when it is negative.
int32_t CellIndex(float value) {
    // Plain truncation would put -0.5 into cell 0, as if it were on screen; this gives -1. A whole
    // negative also moves down: -2.0 gives -3.
    const int32_t index = int32_t(value);
    return value < 0.0f ? index - 1 : index;
}

// The size a cloud is drawn at: it swells and fades over its life.
float DrawnFraction(const FogCloud& cloud) {
    // 0 at birth, 1 at half the lifetime and near 0 again at the end; age 25 of 100 gives about
    // 0.71. A lifetime of 0 would divide by zero, so it yields 0.
    return cloud.lifetime > 0 ? Sine(float(cloud.age) / float(cloud.lifetime) * kPi) : 0.0f;
}

}  // namespace

CFogRenderer::CFogRenderer() {
    for (FogLayer& layer : layers) {
        layer.drawing = new CBatchObject(kGfxFvfPosDiffuseTex, FogTexture(), 1, 0);
        layer.drawing->Reset();
        ApplyObjectEffect(layer.drawing->object, "shader\\vertexcolor.fx", kEffectIdVertexColour);
        std::memset(layer.cells, 0, sizeof layer.cells);
    }
}

CFogRenderer::~CFogRenderer() {
    for (FogLayer& layer : layers)
        delete layer.drawing;
}

void CFogRenderer::Reset() {
    for (FogLayer& layer : layers) {
        layer.drawing->Reset();
        layer.drawing->Commit();
        std::memset(layer.cells, 0, sizeof layer.cells);
    }
}

void CFogRenderer::RegisterPretick(CFog* fog) {
    // Taken off first, so that a fog registered twice is still advanced once per pass.
    Unregister(fog);
    fogs.Add(fog);
}

// The list holds plain pointers that Pretick follows, so a fog must be taken off before it is
// destroyed.
void CFogRenderer::Unregister(CFog* fog) {
    for (int32_t i = fogs.GetCount() - 1; i >= 0; --i)
        if (fogs.GetAt(i) == fog)
            fogs.RemoveAt(i);
}

FogCells CFogRenderer::FindCells(const Vec3& position, float size, const Vec3& eye) {
    FogCells cells{};
    const float k = (position.z - eye.z) * kDepthFactor;
    // At or behind the camera nothing shows.
    if (!(k > 0.0f)) {
        cells.offScreen = true;
        return cells;
    }
    // Size shrinks with depth: 1000 units in front of the camera k is 1.1, so a size of 220 covers
    // 200 screen units.
    cells.screenSize = size / k;
    // The eye moves in whole steps, so small camera movements leave the cells where they are. An x
    // of 250 snaps to 218, and -250 to -218, as the cast truncates towards zero.
    const float snappedX = float(int32_t(eye.x / kSnapX)) * kSnapX;
    const float snappedY = float(int32_t(eye.y / kSnapY)) * kSnapY;
    const float screenX = (position.x - snappedX) / k + kScreenWidth / 2.0f;
    const float screenY = (position.y - snappedY) / k + kScreenHeight / 2.0f;
    cells.column = CellIndex(float(kFogCellColumns) * screenX / kScreenWidth);
    cells.row = CellIndex(float(kFogCellRows) * screenY / kScreenHeight);
    cells.reachX = int32_t(cells.screenSize / kScreenWidth * float(kFogCellColumns));
    cells.reachY = int32_t(cells.screenSize / kScreenHeight * float(kFogCellRows));
    // The centre may lie outside the grid by as much as the reach: column -3 with reach 3 still
    // touches column 0.
    cells.offScreen = cells.column < -cells.reachX || cells.column >= kFogCellColumns + cells.reachX ||
                      cells.row < -cells.reachY || cells.row >= kFogCellRows + cells.reachY;
    return cells;
}

uint32_t CFogRenderer::ChooseLayer(const FogCells& cells, int32_t& layer, float& crowding) const {
    layer = 0;
    crowding = 0.0f;
    if (cells.offScreen)
        return kFogOffScreen;
    const int32_t left = std::max(cells.column - cells.reachX, 0);
    const int32_t right = std::min(cells.column + cells.reachX, kFogCellColumns - 1);
    const int32_t top = std::max(cells.row - cells.reachY, 0);
    const int32_t bottom = std::min(cells.row + cells.reachY, kFogCellRows - 1);
    // A layer's crowding is never below 0, and once it reaches the least
    // so far that layer cannot be chosen: its other cells go unread.
    float least = 0.0f;
    for (int32_t l = 0; l < kFogLayerCount && (l == 0 || least > 0.0f); ++l) {
        // A layer is as crowded as its fullest cell under the cloud. The first layer is read in
        // full to set the mark, and a tie keeps the earlier layer.
        float most = 0.0f;
        for (int32_t row = top; row <= bottom && (l == 0 || most < least); ++row)
            for (int32_t column = left; column <= right; ++column)
                most = std::max(most, layers[l].cells[row][column]);
        if (l == 0 || most < least) {
            least = most;
            layer = l;
        }
    }
    crowding = least;
    return least >= kFogCellFull ? kFogFull : kFogShown;
}

void CFogRenderer::Count(int32_t layer, const FogCells& cells, float sign) {
    if (cells.offScreen || layer < 0 || layer >= kFogLayerCount)
        return;
    float(&grid)[kFogCellRows][kFogCellColumns] = layers[layer].cells;
    // A cloud with no reach adds only its share of a cell's width: half as wide as a cell, it
    // counts 0.5.
    if (cells.reachX == 0 && cells.reachY == 0) {
        if (cells.column >= 0 && cells.column < kFogCellColumns && cells.row >= 0 && cells.row < kFogCellRows)
            grid[cells.row][cells.column] += sign * cells.screenSize / kScreenWidth * float(kFogCellColumns);
        return;
    }
    const int32_t left = std::max(cells.column - cells.reachX, 0);
    const int32_t right = std::min(cells.column + cells.reachX, kFogCellColumns - 1);
    const int32_t top = std::max(cells.row - cells.reachY, 0);
    const int32_t bottom = std::min(cells.row + cells.reachY, kFogCellRows - 1);
    for (int32_t row = top; row <= bottom; ++row)
        for (int32_t column = left; column <= right; ++column)
            grid[row][column] += sign;
}

void CFogRenderer::Draw() {
    Pretick();
    Build(CameraEye());
    for (FogLayer& layer : layers) {
        // Commit has to come before Reset, which drops the squares appended since the last Draw.
        layer.drawing->Commit();
        layer.drawing->Reset();
    }
}

void CFogRenderer::Pretick() {
    if (fogs.GetCount() == 0)
        return;
    busy = 1;
    // The passes are the outer loop, so the registered fogs advance side by side instead of one
    // after another.
    for (int32_t pass = 0; pass < kFogPretickPasses; ++pass)
        for (int32_t i = 0; i < fogs.GetCount(); ++i)
            fogs.Get<CFog>(i)->UpdateClouds(1);
    for (int32_t i = 0; i < fogs.GetCount(); ++i) {
        CFog* fog = fogs.Get<CFog>(i);
        for (uint32_t c = 0; c < fog->count; ++c)
            fog->clouds[c].culled = 0;
    }
    // A registration lasts for one Draw only.
    fogs.RemoveAll();
    busy = 0;
}

void CFogRenderer::Lower(FogCloud& cloud, const Vec3& eye) {
    // Position, radius and eye must be those Build counted the cloud with, or other cells would be
    // lowered. The layer of -1 then turns a second call into nothing.
    Count(cloud.layer, FindCells(cloud.position, cloud.radius, eye), -1.0f);
    cloud.layer = -1;
}

void CFogRenderer::Build(const Vec3& eye) {
    // Cleared before the level is checked, so without a level FillArea finds empty cells and uses
    // layer 0.
    for (FogLayer& layer : layers)
        std::memset(layer.cells, 0, sizeof layer.cells);
    const CLevelstate* level = g_CurrentLevelstate;
    if (!level)
        return;
    const auto eachCloud = [level](auto&& step) {
        for (int32_t i = 0; i < level->elements.GetCount(); ++i) {
            CEnemy* element = level->elements.Get<CEnemy>(i);
            if (element->elementType != kElementFogGenerator)
                continue;
            CFog& fog = static_cast<CFog&>(*element);
            for (uint32_t c = 0; c < fog.count; ++c)
                step(fog.clouds[c]);
        }
    };
    eachCloud([&](FogCloud& cloud) {
        cloud.layer = -1;
        // Clouds last judged off screen are not counted, but the next step judges them again, so
        // one that returns to view can be counted by the next Build.
        if (cloud.result >= kFogOffScreen)
            return;
        const FogCells cells = FindCells(cloud.position, cloud.radius, eye);
        float crowding = 0.0f;
        if (ChooseLayer(cells, cloud.layer, crowding) == kFogOffScreen) {
            cloud.layer = -1;
            return;
        }
        Count(cloud.layer, cells, 1.0f);
    });
    float densest = 0.0f;
    eachCloud([&](FogCloud& cloud) {
        // Judged at its present size, from a tenth of the radius up to all of it, though counted
        // at the full radius. The layer found here is dropped; cloud.layer stays the one it was
        // counted in.
        const float size = (0.9f * DrawnFraction(cloud) + 0.1f) * cloud.radius;
        int32_t layer = 0;
        cloud.result = ChooseLayer(FindCells(cloud.position, size, eye), layer, cloud.crowding);
        if (!cloud.culled && cloud.result == kFogFull)
            densest = std::max(densest, cloud.crowding);
    });
    // The densest go first, a quarter less crowded each pass, until a pass finds none.
    for (bool culledAny = true; culledAny;) {
        culledAny = false;
        // With full clouds at crowding 8, 5 and 3, the limit 6 culls the first, 4.5 the second,
        // and 3.375 finds none, which leaves the third to the ageing below. The crowding values
        // are not taken again between passes.
        densest *= kCullStep;
        eachCloud([&](FogCloud& cloud) {
            if (cloud.culled || cloud.result != kFogFull || cloud.crowding < densest)
                return;
            cloud.culled = 1;
            cloud.lifetime = kCulledLifetime;
            // One frame short of the new lifetime, where DrawnFraction gives only about 0.003.
            cloud.age = kCulledLifetime - 1;
            Lower(cloud, eye);
            culledAny = true;
        });
    }
    eachCloud([&](FogCloud& cloud) {
        if (cloud.culled || cloud.result != kFogFull || cloud.lifetime <= 5)
            return;
        // A cloud still growing jumps to the matching point of its shrinking half, so its size
        // hardly changes: age 20 of 100 becomes 79, then 81 with the extra ageing.
        if (cloud.age < cloud.lifetime / 2)
            cloud.age = cloud.lifetime - cloud.age - 1;
        cloud.age = std::min(cloud.age + 2, cloud.lifetime - 1);
        Lower(cloud, eye);
        cloud.result = kFogShown;
    });
}

// The square reaches size to each side of the position, so its edge is twice size. It is drawn
// even where the layer is full, and it is not counted into the cells.
void CFogRenderer::FillArea(const Vec3& position, float size, float rotation, const float colour[4]) {
    int32_t layer = 0;
    float crowding = 0.0f;
    if (ChooseLayer(FindCells(position, size, CameraEye()), layer, crowding) == kFogOffScreen)
        return;
    const Matrix4 turn = MatrixRotationZ(rotation);
    const uint32_t packed = PackVertexColour(colour[0], colour[1], colour[2], colour[3]);
    const auto corner = [&](float x, float y, float u, float v) {
        const Vec3 p = Vec3TransformNormal(Vec3{x * size, y * size, 0.0f}, turn);
        return FogVertex{position.x + p.x, position.y + p.y, position.z, packed, u, v};
    };
    // Two triangles over four corners, each corner turned once.
    const FogVertex topLeft = corner(-1, 1, 0, 0), topRight = corner(1, 1, 1, 0);
    const FogVertex bottomLeft = corner(-1, -1, 0, 1), bottomRight = corner(1, -1, 1, 1);
    const FogVertex square[6] = {topLeft, topRight, bottomLeft, topRight, bottomRight, bottomLeft};
    layers[layer].drawing->Append(square, 6);
}

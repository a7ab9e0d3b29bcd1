#include "game/fog_renderer.h"

#include <cstring>

#include "engine/render/effect.h"
#include "engine/render/graphic_object.h"
#include "engine/render/render_mesh.h"
#include "game/resource_manager.h"
#include "platform/gfx/device.h"

namespace {

CTexture* FogTexture() {
    const CRenderMesh* fog = GetResourceMesh(kMeshFog);
    return fog ? fog->texture : nullptr;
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

void CFogRenderer::Draw() {
    for (FogLayer& layer : layers) {
        layer.drawing->Commit();
        layer.drawing->Reset();
    }
}

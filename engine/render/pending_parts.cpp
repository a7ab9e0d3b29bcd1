// Placeholders for the renderer services that the effect loader, render
// targets, lights and geometry batches bring: the renderer calls them every
// frame and around a device reset. Until those arrive no effect, render
// target, light or geometry cell can exist, so these only keep the fixed
// pipeline correct. Delete each definition when its real one lands.
#include <cstdio>

#include "engine/core/ptr_array.h"
#include "engine/render/effect.h"
#include "engine/render/light.h"
#include "engine/render/render_groups.h"
#include "engine/render/render_target.h"
#include "engine/render/renderer.h"

void CEffect::Release() {
    errors.clear();
    delete effect;
    effect = nullptr;
}

void CRenderTarget::ReleaseDevice() {}
void CRenderTarget::RestoreDevice() {}

void NX_CLight::Apply() {}

CRenderGroups::CRenderGroups() = default;
CRenderGroups::~CRenderGroups() = default;

void CRenderer::UpdateGroupVisibility() {}
void CRenderer::DrawGroups() {}

CEffect* CRenderer::GetEffect(const char*, int32_t id) {
    for (int32_t i = 0; i < effects->GetCount(); i++)
        if (effects->Get<CEffect>(i)->id == id)
            return effects->Get<CEffect>(i);
    return nullptr;
}

CEffect* CRenderer::ApplyEffect(CGraphicObject* object, const char* fileName, int32_t id) {
    object->effect = GetEffect(fileName, id);
    object->effectMode = 1;
    object->brightness = 0.0f;
    object->desaturate = 0.0f;
    object->alpha = 1.0f;
    object->colorRed = object->colorGreen = object->colorBlue = 1.0f;
    return object->effect;
}

bool CRenderer::SetupEffect(CGraphicObject* object) {
    if (!object->effect) {
        if (currentEffectId != -1) {
            device->UnbindPixelShader();
            if (currentEffectVertexShader)
                device->UnbindVertexShader();
            currentEffectId = -1;
            currentEffectVertexShader = 0;
        }
        return false;
    }
    return false;
}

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

void NX_CLight::Apply() {}

CRenderGroups::CRenderGroups() = default;
CRenderGroups::~CRenderGroups() = default;

void CRenderer::UpdateGroupVisibility() {}
void CRenderer::DrawGroups() {}

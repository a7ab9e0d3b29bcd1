#include "game/effect_seams.h"

#include "engine/render/render_mesh.h"
#include "game/resource_manager.h"

namespace {

EffectSeams g_BaseEffectSeams;
EffectSeams* g_InstalledEffectSeams = nullptr;

}  // namespace

EffectSeams& GetEffectSeams() { return g_InstalledEffectSeams ? *g_InstalledEffectSeams : g_BaseEffectSeams; }

void SetEffectSeams(EffectSeams* seams) { g_InstalledEffectSeams = seams; }

CRenderMesh* EffectSeams::GetDroneMesh() { return g_ResourceManager ? g_ResourceManager->meshes[kMeshDrone] : nullptr; }

CAnimation* EffectSeams::GetSparkAnimation() {
    return g_ResourceManager ? g_ResourceManager->animations[kAnimationSpark] : nullptr;
}

CAnimation* EffectSeams::GetFlashAnimation() {
    return g_ResourceManager ? g_ResourceManager->animations[kAnimationFlash] : nullptr;
}

CTexture* EffectSeams::GetFogTexture() {
    const CRenderMesh* fog = g_ResourceManager ? g_ResourceManager->meshes[kMeshFog] : nullptr;
    return fog ? fog->texture : nullptr;
}

/*
 * Turns the screen's proportions into GUI units and builds quads that start hidden and fully
 * transparent, so a caller has to raise both visible and alpha before one shows.
 */
#include "game/screen_overlay.h"

#include "engine/render/effect.h"
#include "engine/render/graphic_object.h"
#include "engine/render/renderer.h"
#include "game/resource_manager.h"

namespace {
constexpr const char* kAlphaEffect = "shader\\alpha.fx";
}

float GuiHalfWidth() {
    const CRenderer* renderer = GetRenderer();
    const float aspect = renderer && renderer->screenHeight > 0
                             ? float(renderer->screenWidth) / float(renderer->screenHeight)
                             : 4.0f / 3.0f;
    // Half of 1000 times width over height: 1600 by 900 gives about 889, the 4:3 fallback about
    // 667.
    return 500.0f * aspect;
}

CGraphicObject* MakeScreenOverlay(int32_t meshSlot, const Vec3& at, const Vec3& scale, float layer,
                                  bool withAlphaEffect) {
    // Without a resource manager the object still exists, with a null mesh.
    auto* object = new CGraphicObject(g_ResourceManager ? g_ResourceManager->meshes[meshSlot] : nullptr);
    if (withAlphaEffect)
        if (CRenderer* renderer = GetRenderer())
            renderer->ApplyEffect(object, kAlphaEffect, kEffectIdAlpha);
    object->overlay = 1;
    object->distanceCull = 0;
    object->position = at;
    object->scale = scale;
    object->layer = layer;
    object->alpha = 0.0f;
    object->visible = 0;
    return object;
}

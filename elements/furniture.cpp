/*
 * Turns an enemy element into an editor marker by setting its graphic's mesh, size and radius,
 * then its flags and visibility.
 */
#include "elements/furniture.h"

#include "elements/enemy.h"
#include "game/edit_mode.h"
#include "game/resource_manager.h"

void MakeEditorMarker(CEnemy& element, int32_t meshSlot, float size, float radiusFactor, uint32_t extraFlags) {
    CGraphicObject& graphic = *element.graphic;
    // An out-of-range slot leaves the current mesh in place.
    if (g_ResourceManager && meshSlot >= 0 && meshSlot < kMeshSlotCount)
        graphic.mesh = g_ResourceManager->meshes[meshSlot];
    graphic.scale = Vec3{size, size, 0.0f};
    graphic.radius = size * radiusFactor;
    element.flags |= kEnemyFlagVisibilityOnGraphic | extraFlags;
    // Cleared after the OR, so extraFlags cannot set it.
    element.flags &= ~kEnemyFlagRespawnsAtCheckpoint;
    // The flags come first: only with 0x100 does the graphic follow.
    element.SetVisibility(g_EditMode ? 1 : 0);
}

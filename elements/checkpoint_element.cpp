#include "elements/checkpoint_element.h"

#include "elements/element_types.h"
#include "elements/furniture.h"
#include "game/edit_mode.h"
#include "game/playstate.h"
#include "game/resource_manager.h"

CEnCheckpoint::CEnCheckpoint(NX_CScriptEngine* engine, uint32_t id, const Vec3& position, std::string name,
                             const Vec3* direction, uint32_t noSpawnAnimation, uint32_t presetHolder)
    : CEnemy(engine, id, position, std::move(name), direction, 0, nullptr, noSpawnAnimation, presetHolder) {
    elementType = kElementCheckpoint;
    MakeEditorMarker(*this, kMeshIconCheckpoint, kCheckpointSize, kCheckpointRadiusFactor, kEnemyFlagIgnoresHits);
    // Active at once; it fires by dying, not through a trigger state.
    spawned = 1;
}

uint32_t CEnCheckpoint::DescribeProperty(int32_t, uint32_t, int32_t) { return kPropertyAbsent; }

uint32_t CEnCheckpoint::SetProperty(int32_t, const void*, int32_t) { return 0; }

void CEnCheckpoint::UpdateClass() {
    if (g_EditMode || !g_Playstate || dead)
        return;
    blocksHits = 1;
    if (!IsInputHigh(0))
        return;
    // Taken at the top of the next frame, before anything else of it runs.
    g_Playstate->checkpointRequested = 1;
    g_Playstate->checkpointPosition = graphic->position;
    dead = 1;
}

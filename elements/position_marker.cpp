/*
 * Builds an editor marker on top of the enemy class and shuts off its property interface, leaving
 * it with no properties to list, store or copy.
 */
#include "elements/position_marker.h"

#include "elements/element_types.h"
#include "elements/furniture.h"
#include "game/resource_manager.h"

CEnPositionMarker::CEnPositionMarker(NX_CScriptEngine* engine, uint32_t id, const Vec3& position, std::string name,
                                     const Vec3* direction, uint32_t noSpawnAnimation, uint32_t presetHolder)
    : CEnemy(engine, id, position, std::move(name), direction, 0, nullptr, noSpawnAnimation, presetHolder) {
    elementType = kElementScriptPosition;
    SetColourIndex(kPositionMarkerColour);
    MakeEditorMarker(*this, kMeshIconPositionMarker, kPositionMarkerSize, kPositionMarkerRadiusFactor,
                     kEnemyFlagIgnoresHits | kEnemyFlagPlacedAnywhere);
    spawned = kTriggerDone;
}

// Absent at index 0 ends a walk over the properties at once, so none of the enemy's own are
// written.
uint32_t CEnPositionMarker::DescribeProperty(int32_t, uint32_t, int32_t) { return kPropertyAbsent; }

uint32_t CEnPositionMarker::SetProperty(int32_t, const void*, int32_t) { return 0; }

#include "game/playstate.h"

// provisional until built
CPlayerSpawnPoint* CPlaystate::ChooseSpawnPoint(uint32_t team, uint32_t preferFresh) {
    (void)team, (void)preferFresh;
    return nullptr;
}

// provisional until built
CKeltoUnit* CPlaystate::SpawnUnit(int32_t playerId, uint32_t useSpawnPoint, int32_t dashStyle, uint32_t cameraFollows,
                                  const Vec3* position, uint32_t spawnValue) {
    (void)playerId, (void)useSpawnPoint, (void)dashStyle, (void)cameraFollows, (void)position, (void)spawnValue;
    return nullptr;
}

// provisional until built
bool CPlaystate::SpawnInitialUnits() { return false; }

// provisional until built
CKeltoUnit* CPlaystate::RequestUnitSpawn(int32_t playerId, uint32_t useSpawnPoint, int32_t dashStyle,
                                         uint32_t cameraFollows, const Vec3* position, uint32_t spawnValue,
                                         uint32_t delayed) {
    (void)useSpawnPoint, (void)dashStyle, (void)cameraFollows, (void)position, (void)spawnValue, (void)delayed;
    return FindUnitByPlayer(playerId);
}

// provisional until built
void CPlaystate::SpawnPendingUnit(int32_t playerId, int32_t dashStyle) { (void)playerId, (void)dashStyle; }

// provisional until built
void CPlaystate::ProcessRespawnChoices() {}

// provisional until built
void CPlaystate::UpdateRespawns() {}

// provisional until built
void CPlaystate::OnUnitLost(int32_t playerId) { (void)playerId; }

// provisional until built
void CPlaystate::OnFrag(int32_t attackerId, int32_t victimId) { (void)attackerId, (void)victimId; }

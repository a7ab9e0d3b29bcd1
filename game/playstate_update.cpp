#include "game/playstate.h"

void CPlaystate::UpdateState() {}
void CPlaystate::WaitForPeers() {}
void CPlaystate::SetPhase(int32_t newPhase) {
    phaseFrames = 0;
    phase = newPhase;
}
void CPlaystate::UpdateRunning() {}
void CPlaystate::UpdateDead() {}
void CPlaystate::UpdateLevelOver() {}
void CPlaystate::UpdateUnits() {}
void CPlaystate::UpdateWorld() {}
void CPlaystate::UpdatePowerUps() {}
void CPlaystate::UpdatePopupTexts() {}
void CPlaystate::CheckSync() {}
void CPlaystate::CheckLimits() {}
void CPlaystate::RemoveDeadObjects() {}

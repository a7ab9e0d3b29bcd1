#include "game/kelto_unit.h"

// provisional until built
float CKeltoUnit::SimulateBonusGrowth(int32_t steps) const {
    (void)steps;
    return 0.0f;
}
int32_t CKeltoUnit::GetDroneTarget(int32_t steps) const {
    (void)steps;
    return 70;
}
void CKeltoUnit::AdjustDroneCount() {}
void CKeltoUnit::PurgeReturnedDrones() {}
void CKeltoUnit::UpdateDroneLeash() {}
void CKeltoUnit::UpdateIdle() {}
void CKeltoUnit::UpdateActivity() {}

void CKeltoUnit::WakeDrones() {
    idleFrames = 0;
    if (!droneGroup)
        return;
    for (int32_t i = 0; i < droneGroup->drones.GetCount(); ++i) {
        CDrone* drone = droneGroup->drones.Get<CDrone>(i);
        if (drone->state == kDroneIdle)
            drone->state = kDroneActive;
    }
}

void CKeltoUnit::FreeReturnedDrones() {
    for (int32_t i = 0; i < returnedDrones.GetCount(); ++i)
        delete returnedDrones.Get<uint32_t>(i);
    returnedDrones.RemoveAll();
}

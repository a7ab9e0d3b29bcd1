// Achievements: each is sent to the store at most once per run.
#include "online/net_interface.h"

void CNetInterface::UnlockAchievement(uint32_t index) {
    if (index >= uint32_t(kAchievementCount) || achievements[index].unlocked)
        return;
    achievements[index].unlocked = 1;
    store->SetAchievement(achievements[index].apiName);
    store->StoreStats();
}

void UnlockGameAchievement(int32_t number) {
    if (g_NetInterface && number >= 0)
        g_NetInterface->UnlockAchievement(uint32_t(number));
}

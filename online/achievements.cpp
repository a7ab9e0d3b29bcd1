// Achievements: each is stored at most once per run, and one the store
// refuses is not lost: it is tried again until the store takes it.
#include "engine/core/log.h"
#include "online/net_interface.h"
#include "platform/os/clock.h"

namespace {

constexpr uint32_t kAchievementRetryMs = 1000;

}  // namespace

bool CNetInterface::SendAchievement(uint32_t index) {
    // A store not started would drop it: it waits for the start.
    if (onlineState == kOnlineOff || !store->SetAchievement(achievements[index].apiName) || !store->StoreStats())
        return false;
    achievements[index].unlocked = 1;
    return true;
}

void CNetInterface::UnlockAchievement(uint32_t index) {
    if (index >= uint32_t(kAchievementCount) || achievements[index].unlocked || (achievementsRefused >> index) & 1)
        return;
    if (SendAchievement(index))
        return;
    achievementsRefused |= 1u << index;
    achievementRetryMs = clock->Milliseconds();
    LogMessagef("The store did not take achievement %s; it is tried again", achievements[index].apiName);
}

void CNetInterface::RetryAchievements() {
    if (achievementsRefused == 0 || clock->Milliseconds() - achievementRetryMs < kAchievementRetryMs)
        return;
    achievementRetryMs = clock->Milliseconds();
    for (uint32_t index = 0; index < uint32_t(kAchievementCount); ++index) {
        if (!((achievementsRefused >> index) & 1) || !SendAchievement(index))
            continue;
        achievementsRefused &= ~(1u << index);
        LogMessagef("The store took achievement %s", achievements[index].apiName);
    }
}

void UnlockGameAchievement(int32_t number) {
    if (g_NetInterface && number >= 0)
        g_NetInterface->UnlockAchievement(uint32_t(number));
}

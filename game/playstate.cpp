#include "game/playstate.h"

#include <cmath>
#include <cstdio>

#include "engine/core/random.h"
#include "game/multiplier.h"

CPlaystate::CPlaystate(const CStateRequest& request) : CLevelstate("Game") {
    g_Playstate = this;
    std::snprintf(levelName, sizeof levelName, "%s", request.levelName);
}

void CPlaystate::GetStateName(char* text, size_t size) { std::snprintf(text, size, "%s", "Game"); }

int32_t CPlaystate::LoadAndSetUp(uint32_t restart) {
    (void)restart;
    return LoadLevel(levelName, levelName, 0);
}

// provisional until built
void CPlaystate::AddMultiplier(uint32_t kind, const Vec3& at, uint32_t playerId, const float* rgba) {
    const float angle = RandomFloatCentered(6.2831855f);
    const float speed = RandomFloat(3.0f) + 1.0f;
    const Vec3 velocity = {std::sin(angle) * speed, std::cos(angle) * speed, 0.0f};
    CMultiplier* multiplier = new CMultiplier(&powerUps, kind, at, playerId, rgba, &velocity);
    if (!powerUps.Add(multiplier))
        delete multiplier;
}

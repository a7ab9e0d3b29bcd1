#include "game/kelto_unit.h"

#include "files/game_colours.h"
#include "game/sound_manager.h"

uint32_t CKeltoUnit::AddBoostColor(const Rgba& colour) {
    if (boostColorCount >= kMaxBoostColors || HasBoostColor(colour))
        return 0;
    boostColors[boostColorCount++] = colour;
    return 1;
}

uint32_t CKeltoUnit::HasBoostColor(const Rgba& colour) const {
    for (int32_t i = 0; i < boostColorCount; ++i)
        if (boostColors[i] == colour)
            return 1;
    return 0;
}

uint32_t CKeltoUnit::RemoveBoostColor(const Rgba& colour) {
    for (int32_t i = 0; i < boostColorCount; ++i) {
        if (!(boostColors[i] == colour))
            continue;
        for (int32_t j = i + 1; j < boostColorCount; ++j)
            boostColors[j - 1] = boostColors[j];
        boostColorCount--;
        return 1;
    }
    return 0;
}

uint32_t CKeltoUnit::IsBoostActive(int32_t kind) const {
    if (kind == kBoostSpeed)
        return speedBoostTimer > 0 ? 1u : 0u;
    if (kind == kBoostDash)
        return dashBoostTimer > 0 ? 1u : 0u;
    return 0;
}

void CKeltoUnit::SetLevel(int32_t level, uint32_t silent) {
    levelProgress = 0;
    level = level < 0 ? 0 : (level > kMaxShellLevel ? kMaxShellLevel : level);
    if (level > shellLevel && !silent && g_SoundManager)
        g_SoundManager->PlaySound(21 + level, 0.7f, &body->position, 0);
    shellLevel = level;
}

// provisional until built: the shell absorbs a hit of at most its level,
// losing that much; a stronger hit kills.
uint32_t CKeltoUnit::Hit(int32_t strength) {
    if (!player || protectedThisFrame || dead)
        return 0;
    if (shellLevel >= strength)
        SetLevel(shellLevel - strength, 0);
    else
        Die();
    return 1;
}

// provisional until built
void CKeltoUnit::Die() { dead = 1; }

// provisional until built
uint32_t CKeltoUnit::TakeHit(CEnemy* source, uint32_t credit) {
    (void)source, (void)credit;
    return dead || protectedThisFrame ? 0u : Hit(1);
}

// provisional until built
void CKeltoUnit::ApplyMultiplier(uint32_t kind) {
    if (kind == 0)
        levelProgress++;
}

void CKeltoUnit::SetColorIndex(int32_t index) {
    colorIndex = index;
    const Rgba rgba = IsHiddenBot() ? Rgba{0.4235f, 1.0f, 0.7529f, 1.0f} : GetPaletteColor(index);
    colour[0] = rgba.r, colour[1] = rgba.g, colour[2] = rgba.b, colour[3] = rgba.a;
    body->colorRed = rgba.r, body->colorGreen = rgba.g, body->colorBlue = rgba.b;
}

// provisional until built
void CKeltoUnit::CreditKill(CEnemy* victim) { (void)victim; }
uint32_t CKeltoUnit::CanTakePowerUp(int32_t kind) const {
    (void)kind;
    return 0;
}
uint32_t CKeltoUnit::ApplyPowerUp(CKeltoItem* item) {
    (void)item;
    return 0;
}
void CKeltoUnit::AddBonusGrowth(int32_t steps) { (void)steps; }
void CKeltoUnit::UpdateSpeedBoost() {}
void CKeltoUnit::UpdateDashBoost() {}
void CKeltoUnit::SetPlayerId(int32_t id) {
    playerId = id;
    body->typeId = 100 + id;
}
void CKeltoUnit::Hide() {}

/*
 * Settles what hits, kills, bonuses and multipliers do to a unit. A hit enters through TakeHit,
 * which checks the protection timers and calls Hit; there the shell absorbs it or Die ends the
 * unit, and a survivor may kill the source and be credited through CreditKill. Bonus items pass
 * CanTakePowerUp before ApplyPowerUp changes anything, and the two boost updates count down the
 * timers it starts. Each running boost holds a colour in boostColors, added at pickup and removed
 * when its timer reaches 0. Counts and best values go to the player's record when one is found.
 */
#include "game/kelto_unit.h"

#include "elements/enemy.h"
#include "elements/popup_text.h"
#include "files/game_colours.h"
#include "files/value_texts.h"
#include "game/game.h"
#include "game/kelto_item.h"
#include "game/particle_manager.h"
#include "game/player.h"
#include "game/player_list.h"
#include "game/playstate.h"
#include "game/sound_manager.h"
#include "online/net_interface.h"

namespace {

constexpr int32_t kSoundDeath = 0;
constexpr int32_t kSoundShellHit = 53;
constexpr int32_t kSoundShellHitLocal = 15;
constexpr int32_t kSoundLevelRise = 21;  // plus the new level
constexpr int32_t kHitProtectionFrames = 70;
constexpr int32_t kShellRechargeFrames = 190;
constexpr int32_t kBoostFrames = 1200;
constexpr int32_t kDronesBonusSteps = 45;
constexpr int32_t kDronesBonusLeast = 3;  // a Drones bonus that adds fewer is refused
constexpr uint8_t kKillTimerFrames = 60;
constexpr float kTopSpeedFactor = 1.3f;

// Achievements.
constexpr int32_t kAchvKills65OnLevel4 = 9;
constexpr int32_t kAchvDrones95 = 12;
constexpr int32_t kAchvKills100 = 14;
constexpr int32_t kAchvMultiplier50 = 17;
constexpr int32_t kAchvLevel4 = 18;
constexpr int32_t kAchvTenShellHits = 19;
constexpr int32_t kAchvElevenQuickKills = 20;
constexpr int32_t kAchvKills250 = 22;
constexpr int32_t kAchvKills500 = 25;

// The boost colour of each bonus kind; only kinds whose alpha is above 0
// leave a record.
constexpr Rgba kBoostColour[kBonusKinds] = {
    {0.0f, 0.0f, 0.0f, 0.0f}, {0.2f, 0.25f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 0.75f, 0.33f, 1.0f}};

// What a collected score multiplier brings, by multiplier kind.
struct MultiplierEffect {
    float gain;          // added to the player's multiplier, less as it grows
    int32_t progress;    // level progress
    int32_t levels;      // direct levels
    int32_t growthSteps; // bonus growth steps
};
constexpr MultiplierEffect kMultiplierEffects[] = {{1.0f, 1, 0, 1}};
// Taken from the table, so a new row is accepted by ApplyMultiplier without another change.
constexpr uint32_t kMultiplierKinds = sizeof kMultiplierEffects / sizeof kMultiplierEffects[0];

CPlayerRecord* FindRecord(int32_t playerId) { return g_PlayerList ? g_PlayerList->FindPlayer(playerId) : nullptr; }

bool InCampaign(int32_t collection) { return g_Playstate && g_Playstate->builtInCollection == collection; }

void Unlock(int32_t achievement) { UnlockGameAchievement(achievement); }

void PlayAt(int32_t id, float volume, const Vec3* at) {
    if (g_SoundManager)
        g_SoundManager->PlaySound(id, volume, at, 0);
}

void SpawnExplosion(const CGraphicObject* body, const float colour[4], float scale) {
    if (CParticleManager* particles = g_Game ? g_Game->particleManager : nullptr)
        particles->SpawnEffect(body, kEffectExplosion, colour, scale);
}

}  // namespace

// The progress needed to leave a level doubles each time: 15 at level 0, 30 at level 1, 60 at
// level 2.
int32_t GetLevelThreshold(int32_t level) { return level < 1 ? 15 : 15 << (level > 30 ? 30 : level); }

// Returns 1 when the hit took effect, whether absorbed or fatal, and 0 when it was ignored. The
// source may be null, in which case there is nothing to kill or credit.
uint32_t CKeltoUnit::TakeHit(CEnemy* source, uint32_t credit) {
    if (dead || (source && (source->flags & kEnemyFlagIgnoresHits)))
        return 0;
    uint32_t result = 0;
    bool creditStands = false;
    const bool invulnerable = g_Game && g_Game->invulnerable;
    if (!invulnerable && !protectedThisFrame && spawnProtection == 0 && hitProtection == 0) {
        result = Hit(1);
        // Read after Hit, which may have set dead: a unit that dies from this contact doesn't take
        // its source along or score for it.
        creditStands = !dead && credit;
    }
    if (source && creditStands && source->KillUnlessInvincible())
        CreditKill(source);
    return result;
}

// Doesn't look at spawnProtection or hitProtection, which TakeHit checks, so a direct call gets
// through both timers.
uint32_t CKeltoUnit::Hit(int32_t strength) {
    // A unit dies once: a second hit in its last frame would count a second death.
    if (!player || dead || (g_Game && g_Game->invulnerable) || protectedThisFrame)
        return 0;
    CPlayerRecord* record = FindRecord(playerId);
    if (record)
        record->counters[kHitCounter]++;
    // The shell must be ready and its level must cover the whole strength. At level 1 a hit of
    // strength 1 is absorbed, while one of strength 2 kills.
    if (!(shellReady && shellLevel >= strength)) {
        if (record)
            record->counters[kDeathCounter]++;
        Die();
        return 1;
    }

    absorbedHits++;
    SpawnExplosion(body, colour, body->radius * 0.75f);
    const bool local = IsLocalUnit(*this);
    PlayAt(kSoundShellHit, local ? 1.025f : 0.7f, &body->position);
    if (local) {
        // The null position plays this second sound without a place in the world, for the local
        // player only.
        PlayAt(kSoundShellHitLocal, 0.55f, nullptr);
        if (g_SoundManager)
            g_SoundManager->SetMusicDuck(0.2f);
    }
    // While shellReady is 0, the next hit that gets past the protection kills, however high the
    // shell level still is.
    shellReady = 0;
    hitProtection = kHitProtectionFrames;
    shellRecharge = kShellRechargeFrames;
    // The timer alone wouldn't stop a second direct call to Hit in this frame, which would find
    // the shell down and kill the unit.
    protectedThisFrame = 1;
    // SetLevel also clears the progress towards the next level, so an absorbed hit costs that too.
    SetLevel(shellLevel - strength, 0);
    // Halving the bonus lowers the drone target as well. Without a rule limit, a bonus of 50 falls
    // to 25 and the target from 105 to 87.
    bonus *= 0.5f;
    if (InCampaign(kCampaignSecond) && local && absorbedHits >= 10)
        Unlock(kAchvTenShellHits);
    framesSinceHit = 0;
    return 1;
}

// Expects a drone group. The death is counted in Hit, so calling this directly ends the unit
// without adding to the statistics.
void CKeltoUnit::Die() {
    PlayAt(kSoundDeath, 1.5f, &body->position);
    SpawnExplosion(body, colour, body->radius);
    dead = 1;
    for (int32_t i = 0; i < droneGroup->drones.GetCount(); ++i) {
        CDrone* drone = droneGroup->drones.Get<CDrone>(i);
        drone->state = kDroneDead;
        drone->ShowBurst();
    }
}

// Counts only enemies flagged as killed by a hit, and none once the level is over. The counter
// goes up first, so the achievement checks below include this kill.
void CKeltoUnit::CreditKill(CEnemy* victim) {
    if (!victim || !g_Playstate || !player || g_Playstate->phase == kPhaseLevelOver ||
        !(victim->flags & kEnemyFlagKilledByHit))
        return;
    CPlayerRecord* record = FindRecord(playerId);
    if (record)
        record->counters[kKillCounter]++;
    const Vec3 at = victim->graphic ? victim->graphic->position : Vec3{};
    // Points are the enemy's value times the current multiplier: 50 at a multiplier of 12 scores
    // 600. Without a record there is neither score nor popup.
    if (g_Playstate->hud.multiplierDecay && victim->pointValue != 0 && record) {
        const int32_t points = player->multiplier * int32_t(victim->pointValue);
        record->AddScore(points);
        const float rgb[3] = {colour[0], colour[1], colour[2]};
        CPopupText* popup = new CPopupText(kPopupScore, FormatGroupedNumber(points).c_str(), rgb, at);
        // The list takes over the popup; if it can't be added, it is deleted here because nothing
        // else would hold it.
        if (!g_Playstate->popupTexts.Add(popup))
            delete popup;
    }

    if (IsLocalUnit(*this) && record) {
        const int32_t kills = record->counters[kKillCounter];
        if (InCampaign(kCampaignFirst) && g_Playstate->campaignLevelA == 3 && kills >= 65)
            Unlock(kAchvKills65OnLevel4);
        if (InCampaign(kCampaignSecond)) {
            if (kills >= 100)
                Unlock(kAchvKills100);
            if (kills >= 250)
                Unlock(kAchvKills250);
            if (kills >= 500)
                Unlock(kAchvKills500);
            // The timer with the least time left is taken: when every one
            // still runs, ten kills came within the last 60 frames.
            int32_t taken = 0;
            for (int32_t i = 0; i < kKillTimers; ++i) {
                if (killTimers[i] == 0) {
                    taken = i;
                    break;
                }
                if (killTimers[i] < killTimers[taken])
                    taken = i;
            }
            // The search stops at the first free timer, so a value above 0 here means that none
            // was free.
            if (killTimers[taken] != 0)
                Unlock(kAchvElevenQuickKills);
            killTimers[taken] = kKillTimerFrames;
        }
    }

    // Drops one multiplier of kind 0 for each the victim carried, where it died, for local and
    // other players alike.
    for (uint32_t i = 0; i < victim->multiplierCount; ++i)
        g_Playstate->AddMultiplier(0, at, uint32_t(playerId), colour);
    if (shootAbility)
        shootAbility->OnKill(victim);
    if (dashAbility)
        dashAbility->OnKill(victim);
}

// Progress is cleared even when the level stays the same. The level is clamped before the
// comparison, so a rise beyond the top makes no sound; reaching level 3 plays sound 24.
void CKeltoUnit::SetLevel(int32_t level, uint32_t silent) {
    levelProgress = 0;
    level = level < 0 ? 0 : (level > kMaxShellLevel ? kMaxShellLevel : level);
    if (level > shellLevel && !silent)
        PlayAt(kSoundLevelRise + level, 0.7f, &body->position);
    shellLevel = level;
}

// The range check on kind comes first because kind indexes the colour table here and in
// ApplyPowerUp.
uint32_t CKeltoUnit::CanTakePowerUp(int32_t kind) const {
    if (IsWarping() || !IsAlive() || kind < 0 || kind >= kBonusKinds)
        return 0;
    switch (kind) {
        case kBonusLevelUp: return shellLevel < kMaxShellLevel ? 1u : 0u;
        // Compares the target after 45 growth steps with the present one. Under a fixed droneLimit
        // both are equal, so the bonus is refused, as it is when the bonus has nearly levelled
        // off.
        case kBonusDrones: return GetDroneTarget(kDronesBonusSteps) - GetDroneTarget(0) >= kDronesBonusLeast ? 1u : 0u;
        default:
            // A boost needs a free colour slot and must not be running already, so picking up the
            // same kind can't extend it.
            return boostColorCount < kMaxBoostColors && !HasBoostColor(kBoostColour[kind]) && !IsBoostActive(kind)
                       ? 1u
                       : 0u;
    }
}

// Checks the item again itself, so a refused one returns 0 with nothing changed and nothing
// counted.
uint32_t CKeltoUnit::ApplyPowerUp(CKeltoItem* item) {
    if (!item || !CanTakePowerUp(int32_t(item->kind)))
        return 0;
    const int32_t kind = int32_t(item->kind);
    if (kBoostColour[kind].a > 0.0f)
        AddBoostColor(kBoostColour[kind]);
    switch (kind) {
        case kBonusLevelUp:
            SetLevel(shellLevel + 1, 0);
            item->shownValue = shellLevel;
            break;
        case kBonusSpeedBoost: speedBoostTimer = kBoostFrames; break;
        case kBonusDrones: {
            // Taken before the growth so that shownValue holds the drones gained. A level bonus
            // shows the level reached instead.
            const int32_t before = GetDroneTarget(0);
            AddBonusGrowth(kDronesBonusSteps);
            item->shownValue = GetDroneTarget(0) - before;
            break;
        }
        default: dashBoostTimer = kBoostFrames; break;
    }
    if (CPlayerRecord* record = FindRecord(playerId))
        record->playWords[kBonusTakenWord + kind]++;
    return 1;
}

// The factor climbs from 1 to 1.3 in about two frames and, once the timer has run out, eases back
// over about twelve. The colour goes in the frame the timer reaches 0, while the extra speed still
// lingers.
void CKeltoUnit::UpdateSpeedBoost() {
    if (speedBoostTimer > 0) {
        speedFactor += 0.15f;
        if (speedFactor > kTopSpeedFactor)
            speedFactor = kTopSpeedFactor;
        if (--speedBoostTimer == 0)
            RemoveBoostColor(kBoostColour[kBonusSpeedBoost]);
        return;
    }
    speedFactor -= 0.025f;
    if (speedFactor < 1.0f)
        speedFactor = 1.0f;
}

void CKeltoUnit::UpdateDashBoost() {
    // The first test keeps the timer from going below 0 and lets the colour be removed just once
    // per boost.
    if (dashBoostTimer > 0 && --dashBoostTimer == 0)
        RemoveBoostColor(kBoostColour[kBonusDashBoost]);
}

uint32_t CKeltoUnit::IsBoostActive(int32_t kind) const {
    if (kind == kBoostSpeed)
        return speedBoostTimer > 0 ? 1u : 0u;
    if (kind == kBoostDash)
        return dashBoostTimer > 0 ? 1u : 0u;
    return 0;
}

void CKeltoUnit::AddBonusGrowth(int32_t steps) {
    // SimulateBonusGrowth returns the gain rather than the new value, so it has to be added.
    bonus += SimulateBonusGrowth(steps);
    if (InCampaign(kCampaignSecond) && IsLocalUnit(*this) && GetDroneTarget(0) >= 95)
        Unlock(kAchvDrones95);
}

void CKeltoUnit::ApplyMultiplier(uint32_t kind) {
    if (kind >= kMultiplierKinds)
        return;
    const MultiplierEffect& effect = kMultiplierEffects[kind];
    const bool local = IsLocalUnit(*this);
    if (g_Playstate && g_Playstate->hud.multiplierDecay && player) {
        // The larger the factor, the smaller the share of the gain that counts. A factor of 10
        // with a gain of 1 gives a share of 0.9065, so it becomes 10.9065. Near 117 the share
        // reaches 0 and the factor stops growing.
        float share = 1.0f - (player->factor + effect.gain) * 0.0085f;
        share = share < 0.0f ? 0.0f : (share > 1.0f ? 1.0f : share);
        player->factor += effect.gain * share;
        const int32_t whole = int32_t(player->factor);
        const int32_t before = player->multiplier;
        // The multiplier is the whole part, while the factor keeps the fraction so that small
        // gains add up: 10.9 still counts as 10.
        player->multiplier = whole > 999 ? 999 : whole;
        if (local) {
            if (player->multiplier > before)
                g_Playstate->multiplierPulse = kMultiplierPulseFrames;
            if (CPlayerRecord* record = FindRecord(playerId))
                if (record->playWords[kBestMultiplierWord] < uint32_t(player->multiplier))
                    record->playWords[kBestMultiplierWord] = uint32_t(player->multiplier);
            if (InCampaign(kCampaignSecond) && player->multiplier >= 50)
                Unlock(kAchvMultiplier50);
        }
    }
    if (effect.progress != 0) {
        levelProgress += effect.progress;
        // Every threshold passed is a level; at the top level the progress
        // only fills up to its threshold.
        while (shellLevel < kMaxShellLevel && levelProgress >= GetLevelThreshold(shellLevel)) {
            // The threshold has to come off before the level goes up, since it depends on the
            // level being left. Any surplus carries over: 17 progress at level 0 gives level 1
            // with 2 left.
            levelProgress -= GetLevelThreshold(shellLevel);
            shellLevel++;
            PlayAt(kSoundLevelRise + shellLevel, 0.7f, &body->position);
            if (shellLevel == kMaxShellLevel && InCampaign(kCampaignSecond))
                Unlock(kAchvLevel4);
        }
        if (shellLevel == kMaxShellLevel && levelProgress > GetLevelThreshold(kMaxShellLevel))
            levelProgress = GetLevelThreshold(kMaxShellLevel);
    }
    // Runs after the progress step, and SetLevel clears levelProgress, so a direct level discards
    // whatever progress was just added.
    if (effect.levels != 0)
        SetLevel(shellLevel + effect.levels, 0);
    // Applies to every valid kind, even when the multiplier itself is switched off for this mode.
    AddBonusGrowth(effect.growthSteps);
}

// Refusing duplicates keeps each colour in the list once, so RemoveBoostColor can stop at its
// first match.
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
        // Closes the gap by moving later colours down one place. This keeps them in pickup order
        // and leaves the first boostColorCount entries valid.
        for (int32_t j = i + 1; j < boostColorCount; ++j)
            boostColors[j - 1] = boostColors[j];
        boostColorCount--;
        return 1;
    }
    return 0;
}

// The drone group may still be null here, but the body must exist. A hidden bot gets one fixed
// colour whatever the index, yet the index still becomes its drones' group.
void CKeltoUnit::SetColorIndex(int32_t index) {
    colorIndex = index;
    const Rgba rgba = IsHiddenBot() ? Rgba{0.4235f, 1.0f, 0.7529f, 1.0f} : GetPaletteColor(index);
    colour[0] = rgba.r, colour[1] = rgba.g, colour[2] = rgba.b, colour[3] = rgba.a;
    body->colorRed = rgba.r, body->colorGreen = rgba.g, body->colorBlue = rgba.b;
    // The colour index is the drones' contact group.
    for (int32_t i = 0; droneGroup && i < droneGroup->drones.GetCount(); ++i)
        droneGroup->drones.Get<CDrone>(i)->renderObject->group = index;
}

// Player 3 gets the body type 103. Visibility is only ever switched off here, so giving a hidden
// unit another id doesn't show it again.
void CKeltoUnit::SetPlayerId(int32_t id) {
    playerId = id;
    body->typeId = 100 + id;
    if (IsHiddenBot())
        body->visible = 0;
}

// Hides the body and the drones without changing their states, so this neither kills the unit nor
// stops its drones. It needs an existing drone group.
void CKeltoUnit::Hide() {
    body->visible = 0;
    for (int32_t i = 0; i < droneGroup->drones.GetCount(); ++i)
        droneGroup->drones.Get<CDrone>(i)->renderObject->visible = 0;
}

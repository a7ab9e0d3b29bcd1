#pragma once
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/maths/vector.h"
#include "engine/render/graphic_object.h"
#include "game/ability.h"
#include "game/drone_group.h"
#include "game/levelstate.h"
#include "files/game_colours.h"
#include "files/game_values.h"
#include "game/ability_dash.h"
#include "game/ability_shoot.h"
#include "game/drone_group.h"
#include "game/levelstate.h"
#include "game/playstate.h"
#include "game/sound_manager.h"

class CEnemy;
class CGlowAnimator;
class CPlayer;
class CUnitRing;

// Unit states.
constexpr uint32_t kUnitSpawning = 0;
constexpr uint32_t kUnitAlive = 1;
constexpr uint32_t kUnitDying = 2;
constexpr uint32_t kUnitGone = 3;

// Warp states.
constexpr int32_t kWarpNone = 0;
constexpr int32_t kWarpLeaving = 1;
constexpr int32_t kWarpArriving = 2;

constexpr float kUnitBodyRadius = 10.881f;
constexpr float kUnitBodyDamping = 0.2735f;
constexpr int32_t kMaxShellLevel = 4;
constexpr int32_t kMaxBoostColors = 3;
constexpr int32_t kMaxPips = 3;

// Bonus kinds that run a boost timer.
constexpr int32_t kBoostSpeed = 1;
constexpr int32_t kBoostDash = 3;

// The unit a player steers. Only its identity, body, drone group and
// abilities, and what players, abilities, power-ups, projectiles and the
// status ring read of it; its steering, animations, hits, levels, bonuses and
// drawing come with the unit's own change. Until then the operations below
// that belong to those Parts are stand-ins that make only the change their
// callers rely on.
class CKeltoUnit {
public:
    // The body stands at position with the render id player id + 100; the
    // player is looked up, the two abilities made (each handed the dash
    // style) and the drone group made (and registered with the current level
    // state).
    CKeltoUnit(int32_t unitSlot, const Vec3& position, int32_t id, int32_t unitDashStyle, int32_t spawnLevel,
               std::string unitName, uint32_t startAlive)
        : slot(unitSlot),
          playerId(id),
          body(new CGraphicObject()),
          droneGroup(nullptr),
          dashStyle(unitDashStyle),
          state(startAlive ? kUnitAlive : kUnitSpawning),
          name(std::move(unitName)) {
        body->position = position;
        body->typeId = 100 + id;
        body->userData = reinterpret_cast<uintptr_t>(this);
        body->radius = kUnitBodyRadius;
        body->linearDamping = kUnitBodyDamping;
        if (g_Playstate)
            player = IsHiddenBot() ? g_Playstate->botPlayer : g_Playstate->FindPlayer(id);
        shellLevel = spawnLevel < 0 ? 0 : (spawnLevel > kMaxShellLevel ? kMaxShellLevel : spawnLevel);
        shootAbility = new CAbShoot(this);
        dashAbility = new CAbDash(this);
        shootAbility->SetChargeMode(unitDashStyle);
        dashAbility->SetChargeMode(unitDashStyle);
        droneGroup = new CDroneGroup(this);
    }
    ~CKeltoUnit() {
        delete droneGroup;
        delete shootAbility;
        delete dashAbility;
        delete body;
    }
    CKeltoUnit(const CKeltoUnit&) = delete;
    CKeltoUnit& operator=(const CKeltoUnit&) = delete;

    // Player id 7 outside a multiplayer game while the level counts fewer
    // than 2 players: the scripted guide, never shown.
    uint32_t IsHiddenBot() const {
        const CLevelstate* level = g_CurrentLevelstate;
        return playerId == 7 && level && !level->IsMultiplayer() && level->levelHeader.maxPlayers < 2 ? 1u : 0u;
    }
    uint32_t IsWarping() const { return warpState != kWarpNone ? 1u : 0u; }
    // Not warping and in the alive state.
    uint32_t IsAlive() const { return !IsWarping() && state == kUnitAlive ? 1u : 0u; }
    float GetSpeed() const { return speedFactor * 1.22f; }
    // Kind 1: the speed boost runs; kind 3: the dash boost runs; else 0.
    uint32_t IsBoostActive(int32_t kind) const {
        if (kind == kBoostSpeed)
            return speedBoostTimer > 0 ? 1u : 0u;
        if (kind == kBoostDash)
            return dashBoostTimer > 0 ? 1u : 0u;
        return 0;
    }

    // Boost colours ("markers" of the scripts): at most three, no two equal.
    uint32_t AddBoostColor(const Rgba& colour) {
        if (boostColorCount >= kMaxBoostColors || HasBoostColor(colour))
            return 0;
        boostColors[boostColorCount++] = colour;
        return 1;
    }
    uint32_t HasBoostColor(const Rgba& colour) const {
        for (int32_t i = 0; i < boostColorCount; ++i)
            if (boostColors[i] == colour)
                return 1;
        return 0;
    }
    uint32_t RemoveBoostColor(const Rgba& colour) {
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

    // Idle drones follow again.
    void WakeDrones() {
        idleFrames = 0;
        if (!droneGroup)
            return;
        for (int32_t i = 0; i < droneGroup->drones.GetCount(); ++i) {
            CDrone* drone = droneGroup->drones.Get<CDrone>(i);
            if (drone->state == kDroneIdle)
                drone->state = kDroneActive;
        }
    }

    // 1 while dashing; scripted with a move target: until it is reached;
    // else while the steering is longer than 0.01.
    uint32_t IsMoving() const {
        if (dashing)
            return 1;
        if (IsScripted() && moveTarget)
            return IsAtMoveTarget() ? 0u : 1u;
        return FastLength2D(steering.x, steering.y) > 0.01f ? 1u : 0u;
    }
    // Stand-in: protected this frame.
    uint32_t IsShielded() const { return protectedThisFrame; }
    // Stand-in: units do not swing yet.
    uint32_t IsSwinging() const { return 0; }

    // Stand-in: nothing without a player; else a copy of the point clamped
    // to the world replaces the move target.
    void SetMoveTarget(const Vec3& point) {
        if (!player)
            return;
        Vec3 target = point;
        ClampToWorld(&target.x, &target.y);
        moveTarget = std::make_unique<Vec3>(target);
    }
    // Stand-in: the warp starts toward the point; it arrives with the unit's own change.
    void WarpTo(const Vec3& point) {
        warpState = kWarpLeaving;
        warpTarget = point;
    }
    // Stand-in: the body moves to the point clamped to the world.
    void PlaceAt(const Vec3& point) {
        Vec3 at = point;
        ClampToWorld(&at.x, &at.y);
        body->position = at;
    }
    // Progress 0, the level clamped to 0..4; a rise sounds unless silent.
    void SetLevel(int32_t level, uint32_t silent) {
        levelProgress = 0;
        level = level < 0 ? 0 : (level > kMaxShellLevel ? kMaxShellLevel : level);
        if (level > shellLevel && !silent && g_SoundManager)
            g_SoundManager->PlaySound(21 + level, 0.7f, &body->position, 0);
        shellLevel = level;
    }
    // Stand-in: the shell absorbs a hit of at most its level, losing that
    // much; a stronger hit kills. Answers 1 when the hit was taken.
    uint32_t Hit(int32_t strength) {
        if (!player || protectedThisFrame || dead)
            return 0;
        if (shellLevel >= strength)
            SetLevel(shellLevel - strength, 0);
        else
            Die();
        return 1;
    }
    // Stand-in: the dead flag.
    void Die() { dead = 1; }
    // Stand-in: a hit of strength 1 unless dead or protected; 1 when dealt.
    uint32_t TakeHit(CEnemy* source, uint32_t credit) {
        (void)source, (void)credit;
        return dead || protectedThisFrame ? 0u : Hit(1);
    }
    // Stand-in: a collected multiplier of kind 0 brings one step of level progress.
    void ApplyMultiplier(uint32_t kind) {
        if (kind == 0)
            levelProgress++;
    }
    // The colour of the palette entry (the hidden bot's own colour).
    void SetColorIndex(int32_t index) {
        colorIndex = index;
        const Rgba rgba = IsHiddenBot() ? Rgba{0.4235f, 1.0f, 0.7529f, 1.0f} : GetPaletteColor(index);
        colour[0] = rgba.r, colour[1] = rgba.g, colour[2] = rgba.b, colour[3] = rgba.a;
        body->colorRed = rgba.r, body->colorGreen = rgba.g, body->colorBlue = rgba.b;
    }

    int32_t slot;               // index given by the creator
    int32_t playerId;           // owning player's id
    int32_t colorIndex = 0;     // team colour index
    CPlayer* player = nullptr;  // owning player; null outside a play state
    CGraphicObject* body;       // owned leader body
    CDroneGroup* droneGroup;    // owned
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // RGBA; its drones take the RGB every frame
    uint32_t holdFlag = 0;      // while set, the strain of its drones does not decay
    float recoveryFactor = 0.0f;  // a cut-off drone's recovery value is 100 - trunc(factor x -300)
    int32_t trailHandle = -1;   // slot of the trail pool; -1 none
    float energy = 100.0f;      // 0..100; the shot costs 1.1
    Vec3 steering;              // this frame's steering vector
    float attractionRadius = 250.0f;  // the drone leash: energy / 100 x 250
    uint8_t dead = 0;           // set by death; the play state removes the unit
    uint8_t protectedThisFrame = 0;
    uint8_t dashing = 0;        // raised and lowered by the dash
    int32_t shellLevel = 0;     // the power level, 0..4
    int32_t levelProgress = 0;  // towards the next level
    int32_t dashStyle;          // handed to both abilities; kDashStyle*
    CAbShoot* shootAbility = nullptr;  // owned; the first ability
    CAbDash* dashAbility = nullptr;    // owned; the second ability
    uint32_t abilityActivity[kAbilityKinds] = {};  // shooting, dashing this frame; set by the abilities
    float speedFactor = 1.0f;   // 1.3 while the speed boost runs
    int32_t boostColorCount = 0;
    Rgba boostColors[kMaxBoostColors];
    uint32_t state;             // kUnit*
    std::unique_ptr<Vec3> moveTarget;  // scripted move target; null none
    std::string name;
    int32_t warpState = kWarpNone;
    Vec3 warpTarget;
    int32_t idleFrames = 0;     // frames the player stood still
    int32_t speedBoostTimer = 0;  // frames
    int32_t dashBoostTimer = 0;   // frames
    // Status ring.
    uint32_t abilityMode = 0;   // 0 the dash, 1 the shot is the charged ability the ring shows
    int32_t pipCount = 0;       // 0..3
    Rgba pipColors[kMaxPips];
    int32_t respawnCounter = 0; // frames; the ring blinks on it while the unit is not alive
    uint32_t pausedPhysics = 0; // 1 while a level pause holds the body's physics off

    // Drawing.
    // The glow, the halo, the local unit's range rings and other players'
    // names (only with showNames); nothing in the editor.
    void Draw(uint32_t showNames);
    float shownRadius = 0.0f;  // smoothed attraction radius the range rings show
    float nameAlpha = 0.0f;    // the floating name's opacity, 0..0.8
    CGlowAnimator* glow = nullptr;  // not made yet; null draws none
    CUnitRing* halo = nullptr;      // not made yet; null draws none

private:
    bool IsScripted() const;
    // Within 3.2 x the speed of the target on both axes; no target counts as reached.
    bool IsAtMoveTarget() const {
        if (!moveTarget)
            return true;
        const float reach = 3.2f * GetSpeed();
        return std::fabs(moveTarget->x - body->position.x) <= reach &&
               std::fabs(moveTarget->y - body->position.y) <= reach;
    }
};

inline bool CKeltoUnit::IsScripted() const { return player && player->rules.scripted; }

#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/ptr_array.h"
#include "engine/maths/vector.h"
#include "engine/render/graphic_object.h"
#include "files/game_colours.h"
#include "game/ability.h"
#include "game/ability_dash.h"
#include "game/ability_shoot.h"
#include "game/drone_group.h"
#include "game/levelstate.h"

class CEnemy;
class CGlowAnimator;
class CKeltoItem;
class CPlayer;
class CTeam;
class CUnitRing;

// UnitState.
constexpr uint32_t kUnitSpawning = 0;
constexpr uint32_t kUnitAlive = 1;
constexpr uint32_t kUnitDying = 2;
constexpr uint32_t kUnitGone = 3;

// Warp states.
constexpr int32_t kWarpNone = 0;
constexpr int32_t kWarpLeaving = 1;
constexpr int32_t kWarpArriving = 2;

// BonusKind.
constexpr int32_t kBonusLevelUp = 0;
constexpr int32_t kBonusSpeedBoost = 1;
constexpr int32_t kBonusDrones = 2;
constexpr int32_t kBonusDashBoost = 3;
constexpr int32_t kBonusKinds = 4;
// The bonus kinds that run a boost timer.
constexpr int32_t kBoostSpeed = kBonusSpeedBoost;
constexpr int32_t kBoostDash = kBonusDashBoost;

constexpr float kUnitBodyScale = 110.0f;
constexpr float kUnitBodyRadius = 10.881f;
constexpr float kUnitBodyDamping = 0.2735f;
constexpr float kUnitGlowRadius = 17.95365f;
constexpr float kMaxAttractionRadius = 250.0f;
constexpr int32_t kMaxShellLevel = 4;
constexpr int32_t kMaxBoostColors = 3;
constexpr int32_t kActivityHistory = 300;  // frames of press and contact history
constexpr int32_t kKillTimers = 10;
constexpr int32_t kReturnedDroneGrowStep = 32;
constexpr int32_t kNoAnimation = -1;        // an animation frame while none runs

// The unit one player steers: a leader body that takes part in physics,
// followed by its drone group. It reads its player's lockstep input, moves,
// keeps its swarm at a size that grows with its bonus value, takes hits,
// dies, kills, levels up and collects bonuses. One exists per player in a
// play state; in the editor units stand for player starts.
//
// Everything it changes is gameplay state: its randomness comes from the
// gameplay generator only, in a fixed order.
class CKeltoUnit {
public:
    // The body stands at position with render id playerId + 100; the
    // player is looked up, the abilities, glow, ring and drone group made.
    // Outside the editor and without startAlive the unit spawns (state 0).
    CKeltoUnit(int32_t unitSlot, const Vec3& position, int32_t id, int32_t unitDashStyle, int32_t spawnLevel,
               std::string unitName, uint32_t startAlive);
    ~CKeltoUnit();
    CKeltoUnit(const CKeltoUnit&) = delete;
    CKeltoUnit& operator=(const CKeltoUnit&) = delete;

    // --- Per frame (kelto_unit.cpp) ---
    // Once per running frame; nothing while dead.
    void Update();
    void UpdateState();
    void UpdateEnergy();
    void UpdateRadius();
    void UpdateTrail();
    void UpdateProtection();
    // Steering from this frame's axis records of the player.
    void ReadInput();
    void UpdateMovement();
    void StartSpawnAnimation(int32_t lengthOffset);
    void UpdateSpawnAnimation();
    void EndSpawnAnimation();
    // Cancels the spawn animation, stops the body and dies out over
    // delay + 45 frames (state 2).
    void StartDying(int32_t delay);
    void UpdateDyingAnimation();
    void UpdateWarp();
    // Leaves, and arrives again at the point.
    void WarpTo(const Vec3& point);
    // Moves the body (clamped to the world) and scatters the drones about it.
    void PlaceAt(const Vec3& point);
    // The trail pool was emptied under the unit: its own slots are gone, new ones are taken.
    void TakeNewTrails();
    // Dies out without dying: level end.
    void Withdraw();
    // Nothing without a player; a copy of the point clamped to the world.
    void SetMoveTarget(const Vec3& point);

    // Queries.
    // Not dead, not warping and in state 1: the one rule of "alive".
    uint32_t IsAlive() const;
    uint32_t IsWarping() const { return warpState != kWarpNone ? 1u : 0u; }
    // Spawn or hit protection runs.
    uint32_t IsProtected() const { return spawnProtection != 0 || hitProtection != 0 ? 1u : 0u; }
    // Player id 7 outside a multiplayer game while the level counts fewer
    // than 2 players: the scripted guide, never shown.
    uint32_t IsHiddenBot() const;
    float GetSpeed() const { return speedFactor * 1.22f; }
    float GetDroneFactor() const { return 0.3615f; }
    // The player's team; null without a player.
    CTeam* GetTeam() const;
    uint32_t IsMoving() const;
    // Moving with drones packed within a 50-unit diagonal.
    uint32_t IsMovingGathered() const;
    // 1 without a player or a target, 0 outside move-to mode; else within
    // 3.2 x speed of the target on both axes.
    uint32_t IsAtMoveTarget() const;
    // The glow shows: protected this frame.
    uint32_t IsShielded() const { return protectedThisFrame; }
    // No operation of the unit swings.
    uint32_t IsSwinging() const { return 0; }

    // --- Drone count, leash, idle drift, activity (kelto_unit_drones.cpp) ---
    // What n steps of growth add to the bonus value.
    float SimulateBonusGrowth(int32_t steps) const;
    // The drone count n growth steps ahead: the player's fixed count, else
    // 70 at bonus 0 growing toward 118.
    int32_t GetDroneTarget(int32_t steps) const;
    void AdjustDroneCount();
    void PurgeReturnedDrones();
    void UpdateDroneLeash();
    void UpdateIdle();
    // Idle drones follow again.
    void WakeDrones();
    void UpdateActivity();
    void FreeReturnedDrones();
    // A returned drone's record, reusing one the unit let go of.
    uint32_t* NewReturnedRecord(uint32_t expiry);
    void ReleaseReturnedRecord(uint32_t* record);

    // --- Hits, death, kills, levels, bonuses (kelto_unit_hits.cpp) ---
    // Contact with a hostile element; 1 when a hit was dealt.
    uint32_t TakeHit(CEnemy* source, uint32_t credit);
    // 1 when the unit took the hit (absorbed or died), 0 when ignored.
    uint32_t Hit(int32_t strength);
    void Die();
    void CreditKill(CEnemy* victim);
    // Progress 0, the level clamped to 0..4; a rise sounds unless silent.
    void SetLevel(int32_t level, uint32_t silent);
    uint32_t CanTakePowerUp(int32_t kind) const;
    uint32_t ApplyPowerUp(CKeltoItem* item);
    void ApplyMultiplier(uint32_t kind);
    void AddBonusGrowth(int32_t steps);
    // Boost colours: at most three, no two equal.
    uint32_t AddBoostColor(const Rgba& colour);
    uint32_t HasBoostColor(const Rgba& colour) const;
    uint32_t RemoveBoostColor(const Rgba& colour);
    // Kind 1: the speed boost runs; kind 3: the dash boost runs; else 0.
    uint32_t IsBoostActive(int32_t kind) const;
    void UpdateSpeedBoost();
    void UpdateDashBoost();
    void SetColorIndex(int32_t index);
    void SetPlayerId(int32_t id);
    // Body and every drone invisible.
    void Hide();
    // The unit tells that the level ended.
    void OnLevelEnd() { Withdraw(); }

    // --- Drawing (kelto_unit_draw.cpp) ---
    // Glow, ring, the local unit's range rings and other players' names.
    void Draw(uint32_t showNames);
    // Where this unit's floating name is printed (world units, centred on it)
    // and at what text size; false when the unit shows no name.
    bool GetNameLabel(Vec3& at, float& size) const;

    int32_t slot;                   // index given by the creator
    int32_t playerId;               // owning player's id; the body's render id is playerId + 100
    int32_t colorIndex = 0;         // team colour index
    CPlayer* player = nullptr;      // owning player; null outside a play state
    CGraphicObject* body = nullptr; // owned leader body
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // RGBA; its drones take the RGB every frame
    int32_t trailHandle = -1;       // slot of the trail pool; -1 none
    float energy = 100.0f;          // 0..100
    uint32_t shellReady = 1;        // 1 when the shell can absorb a hit
    int32_t spawnProtection = 150;  // frames
    int32_t hitProtection = 0;      // frames; 70 after an absorbed hit
    int32_t idleFrames = 0;         // frames the player stood still
    Vec3 steering;                  // this frame's steering; cleared at each update
    int32_t framesSinceHit = -1;    // since the last absorbed hit; -1 none yet
    float attractionRadius = kMaxAttractionRadius;  // the drone leash: energy / 100 x 250
    float shownRadius = 0.0f;       // smoothed radius of the drawing
    uint8_t dead = 0;               // set by death; a dead unit does nothing and the play state removes it
    uint8_t protectedThisFrame = 0;
    uint8_t dashing = 0;            // raised and lowered by the dash
    float bonus = 0.0f;             // drives the drone count
    CDroneGroup* droneGroup = nullptr;  // owned
    NX_CPtrArray returnedDrones{kReturnedDroneGrowStep};  // owned uint32_t: frame counter at which a returned drone's place frees
    NX_CPtrArray spareReturnedRecords{kReturnedDroneGrowStep};  // owned uint32_t let go of: storage only, no state
    int32_t shellLevel = 0;         // 0..4
    int32_t levelProgress = 0;      // towards the next level
    int32_t dashStyle;              // kDashStyle*, handed to both abilities; the ring's ability mode
    CAbShoot* shootAbility = nullptr;  // owned; the first ability
    CAbDash* dashAbility = nullptr;    // owned; the second ability
    // The activity flag of each ability kind (shooting, dashing), raised by
    // an ability that fires and cleared at each update.
    uint32_t abilityActivity[kAbilityKinds] = {};
    uint32_t previousActivity = 0;  // either activity flag was raised last frame
    float speedFactor = 1.0f;       // 1.3 while the speed boost runs
    int32_t boostColorCount = 0;    // 0..3; the ring shows them as pips
    Rgba boostColors[kMaxBoostColors];
    CUnitRing* halo = nullptr;      // owned status ring
    uint32_t state = kUnitSpawning; // kUnit*
    std::unique_ptr<Vec3> moveTarget;  // scripted move target; null none
    std::string name;
    // A byte an entry, all they need: the state hash reads them whole, every frame.
    uint8_t pressHistory[kActivityHistory] = {};    // [0] this frame: a rising activity edge
    uint8_t contactHistory[kActivityHistory] = {};  // [0] this frame: wall contacts of the drones, at most 10
    float pressAverage = 0.0f;
    int32_t contactCount = 0;       // wall contacts of the drones this frame, counted by the contact rules
    float contactAverage = 0.0f;
    int32_t activityHigh = 0;       // the drones' wall jitter is on; their strain does not decay
    float activityValue = 0.0f;     // 0..1, 0.001 a frame; lengthens a cut-off drone's return
    float activityLevel = 0.0f;     // sin(value x pi / 2): slows energy, sizes the wall jitter
    int32_t warpState = kWarpNone;
    Vec3 warpTarget;
    Vec3 previousPosition;          // body position at the end of the last update
    int32_t movingFrames = 0;
    int32_t tick = 0;               // frames since construction; the ring blinks on it while not alive
    int32_t spawnFrame = kNoAnimation;
    int32_t spawnLengthOffset = 0;
    int32_t dyingFrame = kNoAnimation;
    int32_t dyingDelay = 0;
    int32_t shellRecharge = 0;      // frames until the shell is ready again
    int32_t absorbedHits = 0;
    uint8_t killTimers[kKillTimers] = {};  // frames; 60 after a kill
    float nameAlpha = 0.0f;         // of the floating name
    CGlowAnimator* glow = nullptr;  // owned
    int32_t speedBoostTimer = 0;    // frames
    int32_t dashBoostTimer = 0;     // frames
    uint32_t pausedPhysics = 0;     // 1 while a level pause holds the body's physics off

private:
    bool InMoveToMode() const;
    // Scale 110 x size and radius 10.881 x size.
    void SetBodySize(float size);
    // The drone group's frame; the drones that died or came home leave the list.
    void UpdateDrones();
    // The play state's frame counter; 0 outside play.
    uint32_t GetFrameCounter() const;
    void SteerLostDrone(CDrone& drone);
    void DriftLostDrone(CDrone& drone);
};

// Level progress a shell level needs for the next: 15 x 2^level; 15 below 1.
int32_t GetLevelThreshold(int32_t level);

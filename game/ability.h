#pragma once
#include <cstdint>

class CDrone;
class CEnemy;
class CKeltoUnit;

// Ability kinds: the index of the per-kind flags of players (blocked,
// requested) and units (shooting, dashing).
constexpr uint32_t kAbilityShoot = 0;
constexpr uint32_t kAbilityDash = 1;
constexpr uint32_t kAbilityUnset = 2;
constexpr int32_t kAbilityKinds = 2;

// Hold modes.
constexpr uint32_t kHoldRepeat = 0;  // fires every frame the button is down
constexpr uint32_t kHoldOnce = 1;    // fires again only after a release, or while it stays active

constexpr uint32_t kFramesNever = 0xFFFFFFFFu;

// A player ability of a unit: turns the player's button (from the lockstep
// records of the frame, so every peer decides alike) or a script request into
// an activation, asks whether it may fire, takes its energy cost and runs its
// own step. The unit updates its abilities once per frame and offers each of
// its following drones to them.
class CAbility {
public:
    explicit CAbility(CKeltoUnit* abilityOwner);
    virtual ~CAbility() = default;
    CAbility(const CAbility&) = delete;
    CAbility& operator=(const CAbility&) = delete;

    // Acts on one drone of the unit; 1 when the ability took the drone this frame.
    virtual uint32_t ApplyToDrone(CDrone* drone) {
        (void)drone;
        return 0;
    }
    virtual void SetChargeMode(int32_t mode) { (void)mode; }
    virtual void Disable() {}
    virtual void Enable() {}
    // Once per frame from the unit.
    virtual void OnUnitFrame() {}
    // The unit was credited with a kill.
    virtual void OnKill(CEnemy* victim) { (void)victim; }
    // Energy taken per activation.
    virtual float GetCost() { return 0.0f; }
    virtual uint32_t CanActivate(uint32_t wanted) {
        (void)wanted;
        return 1;
    }
    // The ability's own work, after the activation decision.
    virtual void Step() {}
    // 1 while the ability keeps itself active this frame.
    virtual uint32_t IsSustained() { return 0; }

    // Kind 0 is pressed by button 4, kind 1 by button 5.
    void SetKind(uint32_t abilityKind);
    // Once per frame from the unit.
    void Update();

    uint32_t kind = kAbilityUnset;       // kAbilityShoot or kAbilityDash once set
    CKeltoUnit* owner;
    uint32_t active = 0;                 // 1 when it fired this frame
    uint32_t activeLastFrame = 0;
    uint32_t buttonDown = 0;             // 1 while this frame's input holds its button
    uint32_t buttonDownLastFrame = 0;
    uint32_t holdMode = kHoldRepeat;     // kHold*
    uint32_t framesSinceActivation = kFramesNever;  // counts while inactive, stops at kFramesNever; 0 while active
    int32_t buttonSubKind = -1;          // lockstep button code; -1 until the kind is set
    uint32_t released = 1;               // 1 once the button was seen up since the last activation
    uint32_t activeFrames = 0;           // consecutive frames active
};

// The unit belongs to the local player.
bool IsLocalUnit(const CKeltoUnit& unit);
// Plays a sound effect at the unit's body, or centred without a unit.
void PlayUnitSound(int32_t id, float volume, const CKeltoUnit* unit);

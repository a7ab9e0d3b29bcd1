#pragma once
#include <cstdint>

#include "engine/maths/vector.h"
#include "game/ability.h"

// Dash styles (the unit's style word).
constexpr int32_t kDashStyleCharge = 0;
constexpr int32_t kDashStyleBlink = 1;

constexpr int32_t kMaxDashCharges = 3;

// The dash: a short burst of speed that uses up one of its charges (one, or
// three for the blink), which refill one at a time. The charge style pushes
// the drones around the unit along; the blink fades the unit out, lets it
// slide through bodies and stops at walls.
class CAbDash : public CAbility {
public:
    explicit CAbDash(CKeltoUnit* abilityOwner);

    // While the unit dashes, for a drone the dash carries: the charge style
    // pushes it on (1), the blink leaves it (0), other styles take it (1).
    uint32_t ApplyToDrone(CDrone* drone) override;
    // Mode 1 gives three charges, any other one; they start full, or empty
    // while the player's dash is blocked.
    void SetChargeMode(int32_t mode) override;
    void Disable() override;
    // Every used charge full; the local player hears that once.
    void Enable() override;
    void OnUnitFrame() override;
    float GetCost() override;
    // While the unit dashes: 1. Otherwise a steering of at least 0.25 and a
    // full first charge; a press without a charge sounds for the local player.
    uint32_t CanActivate(uint32_t wanted) override;
    void Step() override;
    // 1 while a dash runs and has not reached its length.
    uint32_t IsSustained() override;

    // Ends a running dash at once (the unit starts dying).
    void Cancel();

    // Frames of a dash of the unit's style: 23 charge, 11 blink, 15 other.
    int32_t GetDashLength() const;

    float charges[kMaxDashCharges] = {};  // 0..1; ready at 1; only the first chargeCount are used
    int32_t chargeCount = 1;             // 1 or 3
    int32_t dashFrame = 0;               // 0 when no dash runs; 1 on its first frame, then counting
    Vec3 pushDirection;                  // the unit's push; turns with the steering
    Vec3 droneDirection;                 // the carried drones' push; turns by 0.75 of the unit's turn
    Vec3 startDirection;                 // the steering direction at the start
    int32_t styleFrameCounter = 0;       // frames the unit dashed; reset when a charge dash ends

private:
    void StartDash();
    void DashStep();
    void EndDash();
    void Recharge();
    // The blink fades the unit back in after its dash.
    void ShowBlinkReturn();
};


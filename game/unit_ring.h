#pragma once
#include <cstdint>

class CGraphicObject;
class CKeltoUnit;
class CRenderMesh;

// The resource manager's meshes of the status ring.
enum UnitRingMesh : int32_t {
    kRingMeshLevel0,        // level rings 0..3, then one for any other level
    kRingMeshLevelOther = kRingMeshLevel0 + 4,
    kRingMeshDash,          // the dash without a ready charge
    kRingMeshDashCharged,
    kRingMeshShot0,         // the shot with 0, 1, 2, 3 or more ready charges
    kRingMeshPip = kRingMeshShot0 + 4,  // one pip of fewer than three
    kRingMeshPips,          // a pip of a full set of three
    kRingMeshCount,
};

constexpr int32_t kRingPips = 3;
constexpr float kRingSize = 85.0f;    // world units
constexpr float kRingPipSize = 43.0f;

// The status display that circles a Kelto unit: a ring showing the unit's
// level, a ring showing its ability charges (both flash white when the value
// rises) and up to three small pips spinning around it. The unit updates and
// draws it every frame.
class CUnitRing {
public:
    // Five render objects with the colorize effect; pips hidden, rings clear.
    explicit CUnitRing(CKeltoUnit* ringOwner);
    ~CUnitRing();
    CUnitRing(const CUnitRing&) = delete;
    CUnitRing& operator=(const CUnitRing&) = delete;

    // Turn, charge count and colours of the frame.
    void Update();
    // Places, turns, picks the meshes and shows the pips.
    void Draw();

    CGraphicObject* levelRing;
    CGraphicObject* chargeRing;
    CGraphicObject* pips[kRingPips];
    CKeltoUnit* owner;
    float phase = 0.0f;           // [0, 1): one turn per 480 frames
    int32_t lastChargeCount = -1; // -1 before the first update
    int32_t lastLevel = -1;       // -1 before the first update

private:
    // Ready charges of the unit's second ability.
    int32_t CountCharges() const;
};

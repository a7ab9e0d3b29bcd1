#include "game/kelto_unit.h"

#include <cmath>

#include "files/game_values.h"
#include "game/glow_animator.h"
#include "game/player.h"
#include "game/playstate.h"
#include "game/unit_ring.h"

CKeltoUnit::CKeltoUnit(int32_t unitSlot, const Vec3& position, int32_t id, int32_t unitDashStyle,
                       int32_t spawnLevel, std::string unitName, uint32_t startAlive)
    : slot(unitSlot),
      playerId(id),
      body(new CGraphicObject()),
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

CKeltoUnit::~CKeltoUnit() {
    delete droneGroup;
    delete shootAbility;
    delete dashAbility;
    delete halo;
    delete glow;
    FreeReturnedDrones();
    delete body;
}

uint32_t CKeltoUnit::IsAlive() const { return !dead && !IsWarping() && state == kUnitAlive ? 1u : 0u; }

uint32_t CKeltoUnit::IsHiddenBot() const {
    const CLevelstate* level = g_CurrentLevelstate;
    return playerId == 7 && level && !level->IsMultiplayer() && level->levelHeader.maxPlayers < 2 ? 1u : 0u;
}

CTeam* CKeltoUnit::GetTeam() const { return player ? player->team : nullptr; }

bool CKeltoUnit::InMoveToMode() const { return player && player->rules.scripted; }

uint32_t CKeltoUnit::IsAtMoveTarget() const {
    if (!player || !moveTarget)
        return 1;
    if (!InMoveToMode())
        return 0;
    const float reach = 3.2f * GetSpeed();
    return std::fabs(moveTarget->x - body->position.x) <= reach &&
                   std::fabs(moveTarget->y - body->position.y) <= reach
               ? 1u
               : 0u;
}

uint32_t CKeltoUnit::IsMoving() const {
    if (dashing)
        return 1;
    if (InMoveToMode() && moveTarget)
        return IsAtMoveTarget() ? 0u : 1u;
    return FastLength2D(steering.x, steering.y) > 0.01f ? 1u : 0u;
}

// provisional until built
uint32_t CKeltoUnit::IsMovingGathered() const { return IsMoving(); }

void CKeltoUnit::SetMoveTarget(const Vec3& point) {
    if (!player)
        return;
    Vec3 target = point;
    ClampToWorld(&target.x, &target.y);
    moveTarget = std::make_unique<Vec3>(target);
}

// provisional until built: the warp starts; it arrives with the unit's update.
void CKeltoUnit::WarpTo(const Vec3& point) {
    warpState = kWarpLeaving;
    warpTarget = point;
}

// provisional until built: the body moves to the point clamped to the world.
void CKeltoUnit::PlaceAt(const Vec3& point) {
    Vec3 at = point;
    ClampToWorld(&at.x, &at.y);
    body->position = at;
}

// provisional until built
void CKeltoUnit::Update() {}
void CKeltoUnit::UpdateState() {}
void CKeltoUnit::UpdateEnergy() {}
void CKeltoUnit::UpdateRadius() {}
void CKeltoUnit::UpdateTrail() {}
void CKeltoUnit::UpdateProtection() {}
void CKeltoUnit::ReadInput() {}
void CKeltoUnit::UpdateMovement() {}
void CKeltoUnit::StartSpawnAnimation(int32_t lengthOffset) { (void)lengthOffset; }
void CKeltoUnit::UpdateSpawnAnimation() {}
void CKeltoUnit::EndSpawnAnimation() {}
void CKeltoUnit::StartDying(int32_t delay) { (void)delay; }
void CKeltoUnit::UpdateDyingAnimation() {}
void CKeltoUnit::UpdateWarp() {}
void CKeltoUnit::Withdraw() {}
void CKeltoUnit::SetBodySize(float size) { (void)size; }

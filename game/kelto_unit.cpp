/*
 * Runs one player's unit frame by frame: its spawning, steering, protection, energy, dying and
 * warping. Update is the entry point: it clears the per-frame flags, steps whichever animation is
 * running, lets UpdateWarp react to an animation that has just ended, and only then runs the state
 * machine, so one update carries an ending through to the new state. The alive state turns input
 * into steering, steering into body velocity, and then updates the abilities and the drones.
 * Spawning, death and warps share two frame counters, spawnFrame and dyingFrame, where
 * kNoAnimation means idle. Positions and velocities are gameplay state, so the order of steps and
 * of random draws matters.
 */
#include "game/kelto_unit.h"

#include <cmath>

#include "elements/level_geometry.h"
#include "engine/core/random.h"
#include "engine/render/effect.h"
#include "files/game_values.h"
#include "game/batch_object.h"
#include "game/edit_mode.h"
#include "game/flash.h"
#include "game/game.h"
#include "game/glow_animator.h"
#include "game/particle_manager.h"
#include "game/player.h"
#include "game/playstate.h"
#include "game/resource_manager.h"
#include "game/sound_manager.h"
#include "game/trail_pool.h"
#include "game/unit_ring.h"
#include "online/action_sync.h"

namespace {

constexpr int32_t kUnitTrailPoints = 20;
constexpr int32_t kDroneTrailPoints = 13;
// Compared with tick, which is 0 in the first update. A first spawn starts its animation in the
// update with tick 20, shows frame 0 at tick 21 and ends after frame 44 at tick 65, the same
// update in which the unit turns alive.
constexpr int32_t kSpawnStartTick = 20;
constexpr int32_t kFirstSpawnOffset = 15;  // the first spawn runs 45 frames, a warp's arrival 30
constexpr int32_t kSpawnFrames = 30;
constexpr int32_t kDyingFrames = 45;
constexpr int32_t kSoundShellReady = 16;
constexpr float kScatter = 5.0f;         // drones land within +-2.5 of the body
constexpr float kScatterSpeed = 0.1f;    // and move at up to +-0.05
constexpr float kSpinPerInput = 2e-6f;   // spin rate per thousandth of stick
constexpr float kTrailSpeed = 4.5f;      // slower bodies leave no visible trail
constexpr float kGatheredDiagonal = 50.0f;

// The unit body's physics: turn and scale damping, its friction, no bounce
// off walls and the drones' speed limit.
PhysicsBodyDesc UnitBodyDesc() {
    PhysicsBodyDesc desc{};
    desc.shape = 0;
    desc.angularDamping = 0.1f;
    desc.linearDamping = kUnitBodyDamping;
    desc.scaleRateDamping = 0.5f;
    desc.bounceLoss = 1.0f;
    desc.maxSpeed = 500.0f;
    desc.collisionMode = 0;
    return desc;
}

// An icon mesh in the editor, the animated core in play, and a bare object when the resource is
// not there. The result is never null, which the constructor relies on when it writes to the body
// straight away.
CGraphicObject* MakeBody() {
    CResourceManager* resources = g_ResourceManager;
    if (g_EditMode && resources && resources->meshes[kMeshIconPlayerStart])
        return new CGraphicObject(resources->meshes[kMeshIconPlayerStart]);
    if (!g_EditMode && resources && resources->animations[kAnimationPlayerCore])
        return new CGraphicObject(resources->animations[kAnimationPlayerCore]);
    return new CGraphicObject();
}

int32_t AllocateTrail(int32_t points) {
    return g_TrailPool ? int32_t(g_TrailPool->Allocate(points)) : -1;
}

// Takes the handle by reference and sets it to -1, so releasing the same handle twice gives the
// slot back once.
void ReleaseTrail(int32_t& handle) {
    if (g_TrailPool && handle >= 0)
        g_TrailPool->Release(uint32_t(handle));
    handle = -1;
}

CParticleManager* GameParticles() { return g_Game ? g_Game->particleManager : nullptr; }

// Spawn animation: body opacity and size by frame, from frame 25 on.
struct SpawnStep {
    float alpha;
    float size;
};
constexpr int32_t kSpawnShowFrame = 25;
// Indexed by frame - 25, so it covers frames 25 to 28: frame 27, for example, shows opacity 0.8 at
// size 0.6. Frame 29 is handled apart with size 0.9, and later frames use the full size.
constexpr SpawnStep kSpawnSteps[] = {{0.3f, 0.15f}, {0.6f, 0.35f}, {0.8f, 0.6f}, {1.0f, 0.8f}};
constexpr int32_t kSpawnReviveFrame = 28;
constexpr int32_t kSpawnLastStepFrame = 29;
constexpr int32_t kSpawnEffectFrame = 13;

}  // namespace

CKeltoUnit::CKeltoUnit(int32_t unitSlot, const Vec3& position, int32_t id, int32_t unitDashStyle,
                       int32_t spawnLevel, std::string unitName, uint32_t startAlive)
    : slot(unitSlot), playerId(id), dashStyle(unitDashStyle), name(std::move(unitName)) {
    // Needs only playerId and the current level, so it can be asked before the player is looked
    // up. The hidden bot gets its player from botPlayer instead of a search by id.
    const bool hiddenBot = IsHiddenBot() != 0;
    if (g_Playstate)
        player = hiddenBot ? g_Playstate->botPlayer : g_Playstate->FindPlayer(id);

    shootAbility = new CAbShoot(this);
    dashAbility = new CAbDash(this);
    shootAbility->SetChargeMode(dashStyle);
    dashAbility->SetChargeMode(dashStyle);
    shellLevel = spawnLevel < 0 ? 0 : (spawnLevel > kMaxShellLevel ? kMaxShellLevel : spawnLevel);

    body = MakeBody();
    SetBodySize(1.0f);
    body->collisionMode = 0;
    const PhysicsBodyDesc desc = UnitBodyDesc();
    body->angularDamping = desc.angularDamping;
    body->linearDamping = desc.linearDamping;
    body->scaleRateDamping = desc.scaleRateDamping;
    body->bounceLoss = desc.bounceLoss;
    body->maxSpeed = desc.maxSpeed;
    body->position = position;
    // The body carries the unit's address, which stays right because units can be neither copied
    // nor assigned.
    body->userData = reinterpret_cast<uintptr_t>(this);
    body->typeId = 100 + id;
    ApplyObjectEffect(body, "shader\\colorize.fx", kEffectIdColorize);
    if (hiddenBot)
        body->visible = 0;

    glow = new CGlowAnimator(this, kUnitGlowRadius);
    speedFactor = 1.0f;
    droneGroup = new CDroneGroup(this);

    // The colour index is the drones' contact group: known before the first drones.
    CTeam* team = GetTeam();
    SetColorIndex(team ? int32_t(team->teamNumber) : 0);

    const bool editor = g_EditMode != nullptr;
    // Three outcomes: a normal game start spawns hidden and without drones; startAlive gives a
    // full swarm at once; an editor unit without startAlive counts as alive but gets neither
    // drones nor physics.
    if (!editor && !startAlive) {
        body->visible = 0;
        state = kUnitSpawning;
    } else {
        body->visible = hiddenBot ? 0 : 1;
        state = kUnitAlive;
        if (startAlive) {
            droneGroup->AddDrones(GetDroneTarget(0), colorIndex, 1);
            attractionRadius = kMaxAttractionRadius;
            if (!hiddenBot)
                body->collisionMode = 1;
        }
    }
    if (!(editor && !startAlive))
        body->EnablePhysics(&desc);
    // EnablePhysics copies the whole descriptor: the contact flag stays as chosen above.
    body->collisionMode = state == kUnitAlive && startAlive && !hiddenBot ? 1 : 0;

    halo = new CUnitRing(this);
    energy = 100.0f;
    shellReady = 1;
    spawnProtection = 150;
    trailHandle = hiddenBot ? -1 : AllocateTrail(kUnitTrailPoints);
    framesSinceHit = -1;
    // Starts at the body's place, so the first update does not see a jump from the origin.
    previousPosition = body->position;
}

CKeltoUnit::~CKeltoUnit() {
    if (!IsHiddenBot())
        ReleaseTrail(trailHandle);
    // The ring, drone group, abilities and glow were all built with a pointer to this unit, so
    // they go while its body still exists.
    delete halo;
    delete droneGroup;
    delete shootAbility;
    delete dashAbility;
    moveTarget.reset();
    delete glow;
    delete body;
    FreeReturnedDrones();
}

// --- Queries -------------------------------------------------------------

uint32_t CKeltoUnit::IsAlive() const { return !dead && !IsWarping() && state == kUnitAlive ? 1u : 0u; }

uint32_t CKeltoUnit::IsHiddenBot() const {
    const CLevelstate* level = g_CurrentLevelstate;
    // Worked out anew on each call, so the answer follows a change of level or of player id.
    return playerId == 7 && level && !level->IsMultiplayer() && level->levelHeader.maxPlayers < 2 ? 1u : 0u;
}

CTeam* CKeltoUnit::GetTeam() const { return player ? player->team : nullptr; }

bool CKeltoUnit::InMoveToMode() const { return player && player->rules.scripted; }

uint32_t CKeltoUnit::IsAtMoveTarget() const {
    if (!player || !moveTarget)
        return 1;
    if (!InMoveToMode())
        return 0;
    // The reach grows with speed so that a fast body does not step over its target: 3.2 x 1.22 =
    // 3.904 units normally, about 5.08 at a speed factor of 1.3. Each axis is tested alone, which
    // makes the area a square.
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
    // Update clears steering at its start, so for a unit steered by stick this is meaningful only
    // once ReadInput has run in the frame.
    return FastLength2D(steering.x, steering.y) > 0.01f ? 1u : 0u;
}

uint32_t CKeltoUnit::IsMovingGathered() const {
    const int32_t count = droneGroup ? droneGroup->drones.GetCount() : 0;
    if (!IsMoving() || count == 0)
        return 0;
    // The box starts from the first drone, which is why an empty group has to return earlier. The
    // body itself is not counted. A box of 30 x 30 has a diagonal of about 42 and counts as
    // gathered; one of 40 x 40, about 57, does not.
    const Vec3& first = droneGroup->drones.Get<CDrone>(0)->renderObject->position;
    float left = first.x, right = first.x, bottom = first.y, top = first.y;
    for (int32_t i = 1; i < count; ++i) {
        const Vec3& at = droneGroup->drones.Get<CDrone>(i)->renderObject->position;
        left = at.x < left ? at.x : left;
        right = at.x > right ? at.x : right;
        bottom = at.y < bottom ? at.y : bottom;
        top = at.y > top ? at.y : top;
    }
    return FastLength2D(right - left, top - bottom) < kGatheredDiagonal ? 1u : 0u;
}

// --- Per frame -----------------------------------------------------------

void CKeltoUnit::Update() {
    if (dead)
        return;
    // Cleared before any step can raise them: steering is summed up by ReadInput, and the dying
    // state and UpdateProtection only ever set protectedThisFrame.
    steering = {};
    for (uint32_t& flag : abilityActivity)
        flag = 0;
    protectedThisFrame = 0;

    if (g_Playstate && !g_Playstate->hud.timerStopped) {
        // The loss grows with the bonus itself: 0.0125 a frame near 0 and 0.03 at 100. It pauses
        // while the level timer is stopped.
        bonus -= 0.0125f + 0.0175f * (bonus * 0.01f);
        if (bonus < 0.0f)
            bonus = 0.0f;
    }
    // The drones chase flashes; an empty list leaves them none.
    CLevelGeometry* geometry = g_CurrentLevelstate ? g_CurrentLevelstate->levelGeometry : nullptr;
    if (geometry && geometry->flashList && geometry->flashList->GetCount() == 0)
        geometry->flashList->AddFlash(kFlashTrail, body->position);

    UpdateEnergy();
    // The decrement inside the test makes this branch run once, on the frame the count reaches 0.
    // A unit of shell level 0 becomes ready without a sound.
    if (shellRecharge > 0 && --shellRecharge == 0) {
        if (shellLevel != 0 && g_SoundManager)
            g_SoundManager->PlaySound(kSoundShellReady, 0.8f, &body->position, 0);
        shellReady = 1;
    }

    // The animations come before UpdateWarp, and that before UpdateState. UpdateState takes
    // kNoAnimation as the sign of a finished animation and asks IsWarping what comes next, so a
    // different order would delay or misdirect the change of state.
    if (spawnFrame != kNoAnimation)
        UpdateSpawnAnimation();
    if (dyingFrame != kNoAnimation)
        UpdateDyingAnimation();
    UpdateWarp();
    glow->Step();
    UpdateState();
    UpdateProtection();
    UpdateRadius();
    UpdateTrail();
    UpdateActivity();
    halo->Update();

    // Counted after UpdateState, and in every state but death, so the spawn start is met exactly
    // once.
    tick++;
    if (framesSinceHit != -1)
        framesSinceHit++;
    previousPosition = body->position;
    for (uint8_t& timer : killTimers)
        if (timer != 0)
            timer--;
}

void CKeltoUnit::UpdateDrones() {
    droneGroup->Update();
    droneGroup->PurgeDeadDrones();
}

void CKeltoUnit::UpdateState() {
    switch (state) {
        case kUnitSpawning:
            // Tests for equality so that the first spawn starts once. A warp's arrival also passes
            // through this state, but its 45 dying frames have already carried tick beyond 20, so
            // it only waits for its own animation to end.
            if (tick == kSpawnStartTick) {
                StartSpawnAnimation(kFirstSpawnOffset);
            } else if (tick > kSpawnStartTick && spawnFrame == kNoAnimation) {
                // A warp's arrival brings its drones back itself: only the missing ones are added.
                const int32_t missing = GetDroneTarget(0) - droneGroup->drones.GetCount();
                droneGroup->AddDrones(missing, colorIndex, 0);
                state = kUnitAlive;
                if (!IsHiddenBot())
                    body->collisionMode = 1;
            }
            break;
        case kUnitAlive:
            if (!IsWarping()) {
                AdjustDroneCount();
                PurgeReturnedDrones();
                UpdateDroneLeash();
            }
            // The boosts come first so that GetSpeed is current when UpdateMovement uses it, and
            // ReadInput must fill steering before UpdateMovement scales and applies it.
            UpdateSpeedBoost();
            UpdateDashBoost();
            ReadInput();
            UpdateMovement();
            shootAbility->Update();
            dashAbility->Update();
            UpdateIdle();
            UpdateDrones();
            break;
        case kUnitDying:
            protectedThisFrame = 1;
            // Idle drones are set active again so that they follow the leash while the unit dies.
            // Clearing idleFrames keeps the loop from running on every dying frame.
            if (idleFrames != 0) {
                for (int32_t i = 0; i < droneGroup->drones.GetCount(); ++i) {
                    CDrone* drone = droneGroup->drones.Get<CDrone>(i);
                    if (drone->state == kDroneIdle)
                        drone->state = kDroneActive;
                }
                idleFrames = 0;
            }
            UpdateDroneLeash();
            UpdateDrones();
            // Death, withdrawal and a warp's departure all end here. During a warp, UpdateWarp has
            // already started the arrival animation in this same update, so the unit goes on to
            // spawning instead of being gone.
            if (dyingFrame == kNoAnimation)
                state = IsWarping() ? kUnitSpawning : kUnitGone;
            break;
        default: break;
    }
}

void CKeltoUnit::UpdateEnergy() {
    // Clamped before the gain, so spending more than was left does not delay recovery. The gain is
    // 0.4 a frame at activity 0, 250 frames from empty to full, and 0.3 at activity 1.
    if (energy < 0.0f)
        energy = 0.0f;
    if (!IsWarping() && IsAlive())
        energy += (1.0f - activityLevel * 0.25f) * 0.4f;
    if (energy > 100.0f)
        energy = 100.0f;
}

void CKeltoUnit::UpdateRadius() {
    // Rebuilt from energy on every update, after UpdateState, so a radius set by an animation
    // lasts only until here. Energy 40 gives a leash of 100 units.
    attractionRadius = energy / 100.0f * kMaxAttractionRadius;
    // A running animation moves shownRadius itself; easing it here as well would apply two steps
    // in one frame.
    if (spawnFrame != kNoAnimation || dyingFrame != kNoAnimation)
        return;
    if (state == kUnitSpawning)
        shownRadius = shownRadius * 0.9f + attractionRadius * 0.1f;
    else if (state == kUnitAlive)
        shownRadius = shownRadius * 0.85f + attractionRadius * 0.15f;
}

void CKeltoUnit::UpdateTrail() {
    if (IsHiddenBot() || !(body->visible || dashing) || trailHandle < 0 || !g_TrailPool)
        return;
    const Vec3& v = body->velocity;
    const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) - kTrailSpeed;
    // A speed of 14.5 gives (14.5 - 4.5) x 0.064 = 0.64 of the unit's colour. Slower bodies still
    // add points, with black RGB, so the trail keeps following the body.
    const float intensity = (speed > 0.0f ? speed : 0.0f) * 0.064f;
    g_TrailPool->AddPoint(uint32_t(trailHandle), body, body->radius, colour[0] * intensity, colour[1] * intensity,
                          colour[2] * intensity, colour[3]);
}

void CKeltoUnit::UpdateProtection() {
    // -1 protects for ever.
    if (player && player->rules.invincibility > 0)
        player->rules.invincibility--;
    // Tested before the two unit timers count down, so a spawnProtection of 150 covers 150
    // updates. On a first spawn 65 of them pass before the unit is alive, which leaves 85.
    // Invincibility has counted down already, so its last step from 1 to 0 no longer protects.
    if (spawnProtection != 0 || hitProtection != 0 || (player && player->rules.invincibility != 0))
        protectedThisFrame = 1;
    if (protectedThisFrame)
        glow->Start();
    else
        glow->Stop();
    if (spawnProtection > 0)
        spawnProtection--;
    if (hitProtection > 0)
        hitProtection--;
}

void CKeltoUnit::ReadInput() {
    if (InMoveToMode() || !g_ActionSync)
        return;
    // The queue holds the records of all players, so each unit walks it from the start and picks
    // out its own. Several records in one frame add up.
    g_ActionSync->ResetIteration();
    while (const CQueuedAction* action = g_ActionSync->NextAction()) {
        if (action->kind != kActionAxis || int32_t(action->player) != playerId)
            continue;
        const float v = 0.001f * float(action->value);
        // Uses the size of the push, not its sign: the Above kinds spin one way and the Below
        // kinds the other, whichever way the stick points. A value of 1000 steers by 1.0 and adds
        // 0.002 of spin.
        const float spin = float(action->value < 0 ? -action->value : action->value) * kSpinPerInput;
        switch (action->subKind) {
            case kAxisVerticalAbove:
                steering.y += v;
                body->angularVelocity.z += spin;
                break;
            case kAxisHorizontalBelow:
                steering.x += v;
                body->angularVelocity.z -= spin;
                break;
            case kAxisVerticalBelow:
                steering.y += v;
                body->angularVelocity.z -= spin;
                break;
            case kAxisHorizontalAbove:
                steering.x += v;
                body->angularVelocity.z += spin;
                break;
            default: break;
        }
    }
}

void CKeltoUnit::UpdateMovement() {
    if (InMoveToMode() && moveTarget) {
        // Arrival stops the body outright and drops the target, so the next call takes the stick
        // path with steering still zero.
        if (IsAtMoveTarget()) {
            body->velocity = {};
            moveTarget.reset();
            return;
        }
        // A smooth stop steers by 1% of the remaining distance: 200 units away gives 2.0, capped
        // to the top speed of 1.22, while 50 units gives 0.5, so the body eases in. Without it the
        // whole distance is used, which beyond the arrival reach always exceeds the cap.
        const float keep = player->rules.smoothStop ? 0.99f : 0.0f;
        steering = {(moveTarget->x - body->position.x) * (1.0f - keep),
                    (moveTarget->y - body->position.y) * (1.0f - keep), 0.0f};
        const float length = FastLength2D(steering.x, steering.y);
        const float top = GetSpeed();
        if (length > top)
            steering = Vec3Scale(steering, top / length);
        body->velocity = Vec3Add(body->velocity, steering);
        return;
    }
    if (dashing || IsWarping() || !IsAlive())
        return;
    // Steering keeps the scaled value for the rest of the frame. A full push of 1.0 becomes 1.22,
    // or 1.586 at a speed factor of 1.3, and is added to the velocity, not put in its place.
    steering = Vec3Scale(steering, GetSpeed());
    body->velocity = Vec3Add(body->velocity, steering);
}

void CKeltoUnit::SetMoveTarget(const Vec3& point) {
    if (!player)
        return;
    Vec3 target = point;
    ClampToWorld(&target.x, &target.y);
    moveTarget = std::make_unique<Vec3>(target);
}

// Scale and radius change together, so the trail, which takes its width from the radius, shrinks
// with the picture: size 0.8 gives scale 88 and radius 8.7.
void CKeltoUnit::SetBodySize(float size) {
    const float scale = kUnitBodyScale * size;
    body->scale = {scale, scale, scale};
    body->radius = kUnitBodyRadius * size;
}

// --- Spawn, dying and warp animations ------------------------------------

void CKeltoUnit::StartSpawnAnimation(int32_t lengthOffset) {
    spawnFrame = 0;
    spawnLengthOffset = lengthOffset;
    shownRadius = 0.0f;
    Hide();
}

void CKeltoUnit::UpdateSpawnAnimation() {
    const int32_t frame = spawnFrame;
    float size = 1.0f;
    // The body is held transparent until frame 25. Frame 13 only fires the flash and leaves
    // opacity and size as the frame before set them.
    if (frame < kSpawnShowFrame && frame != kSpawnEffectFrame)
        body->alpha = 0.0f;
    if (frame == kSpawnEffectFrame) {
        if (CParticleManager* particles = GameParticles())
            particles->SpawnEffect(body, kEffectFlash, colour, 0.0f);
    } else if (frame >= kSpawnShowFrame && frame < kSpawnShowFrame + int32_t(std::size(kSpawnSteps))) {
        const SpawnStep& step = kSpawnSteps[frame - kSpawnShowFrame];
        body->alpha = step.alpha;
        size = step.size;
        if (frame == kSpawnShowFrame) {
            if (!IsHiddenBot())
                body->visible = 1;
            attractionRadius = kMaxAttractionRadius;
        }
        // The drones come back on the frame the body reaches full opacity. A first spawn has none
        // yet; UpdateState adds them when the animation is over.
        if (frame == kSpawnReviveFrame)
            droneGroup->ReviveAll();
    } else if (frame == kSpawnLastStepFrame) {
        size = 0.9f;
    }
    if (frame != kSpawnEffectFrame)
        SetBodySize(size);
    shownRadius = attractionRadius * 0.15f + shownRadius * 0.85f;
    spawnFrame++;
    if (spawnFrame == spawnLengthOffset + kSpawnFrames)
        EndSpawnAnimation();
}

void CKeltoUnit::EndSpawnAnimation() {
    spawnFrame = kNoAnimation;
    SetBodySize(1.0f);
    body->alpha = 1.0f;
}

void CKeltoUnit::StartDying(int32_t delay) {
    // Ends a running spawn first, so the two animations never run together, and puts back the size
    // and opacity it may have left half done.
    spawnFrame = kNoAnimation;
    SetBodySize(1.0f);
    body->alpha = 1.0f;
    dyingDelay = delay;
    body->velocity = {};
    state = kUnitDying;
    dyingFrame = 0;
    dashAbility->Cancel();
    body->collisionMode = 0;
}

// Leaves dead unset, so Update keeps running the animation until the state becomes kUnitGone.
void CKeltoUnit::Withdraw() { StartDying(0); }

void CKeltoUnit::UpdateDyingAnimation() {
    const int32_t frame = dyingFrame;
    float size = 1.0f;
    // Nothing changes for 15 frames, then the body shrinks and fades over two frames and is hidden
    // on frame 17. The remaining frames up to 45 + dyingDelay only hold the state.
    if (frame == 15) {
        body->alpha = 0.8f;
        size = 0.8f;
        droneGroup->KillAll();
        attractionRadius = 0.0f;
    } else if (frame == 16) {
        size = 0.55f;
        body->alpha = 0.6f;
        if (CParticleManager* particles = GameParticles())
            particles->SpawnEffect(body, kEffectFlash, colour, 0.0f);
    } else if (frame == 17) {
        Hide();
    }
    SetBodySize(size);
    // The drones copy the body's opacity so that the swarm fades with its leader.
    for (int32_t i = 0; i < droneGroup->drones.GetCount(); ++i)
        droneGroup->drones.Get<CDrone>(i)->renderObject->alpha = body->alpha;
    shownRadius *= 0.9f;
    dyingFrame++;
    if (dyingFrame == dyingDelay + kDyingFrames) {
        dyingFrame = kNoAnimation;
        Hide();
    }
}

void CKeltoUnit::WarpTo(const Vec3& point) {
    // IsAlive turns 0 from here on. A warp takes 75 updates, 45 to leave and 30 to arrive. The
    // point is stored as given; PlaceAt clamps it.
    warpState = kWarpLeaving;
    StartDying(0);
    warpTarget = point;
}

void CKeltoUnit::UpdateWarp() {
    if (warpState == kWarpLeaving && dyingFrame == kNoAnimation) {
        // Called while warpState is still set, so PlaceAt moves the drones without giving them new
        // trails.
        PlaceAt(warpTarget);
        CLevelstate* level = g_CurrentLevelstate;
        int32_t followed = -1;
        // The camera jumps along only when it follows this player, and it uses the body's position
        // because that is the clamped one.
        if (level && level->GetFollowedPlayer(nullptr, &followed) && followed == playerId) {
            level->cameraTarget = body->position;
            level->UpdateCameraPosition(1, 1);
        }
        shownRadius = 0.0f;
        Hide();
        StartSpawnAnimation(0);
        warpState = kWarpArriving;
    } else if (warpState == kWarpArriving && spawnFrame == kNoAnimation) {
        warpState = kWarpNone;
    }
    // Repeated on every warping frame, so nothing that pushed the body in between can carry it
    // off.
    if (IsWarping())
        body->velocity = {};
}

void CKeltoUnit::TakeNewTrails() {
    // The old handles are overwritten, not released, since their slots no longer belong to the
    // unit. Drones that had no trail stay without one.
    trailHandle = IsHiddenBot() ? -1 : AllocateTrail(kUnitTrailPoints);
    if (!g_TrailPool)
        return;
    for (int32_t i = 0; i < droneGroup->drones.GetCount(); ++i) {
        CDrone* drone = droneGroup->drones.Get<CDrone>(i);
        if (drone->trailSlot != kNoTrailSlot)
            drone->trailSlot = g_TrailPool->Allocate(kDroneTrailPoints);
    }
}

void CKeltoUnit::PlaceAt(const Vec3& point) {
    // A new trail begins at the new place; keeping the old one would draw a streak across the
    // jump.
    if (!IsHiddenBot()) {
        ReleaseTrail(trailHandle);
        trailHandle = AllocateTrail(kUnitTrailPoints);
    }
    Vec3 at = point;
    ClampToWorld(&at.x, &at.y);
    body->position = at;
    // Drone positions are gameplay state: every draw comes from the gameplay
    // generator, drone by drone in list order, x before y.
    for (int32_t i = 0; i < droneGroup->drones.GetCount(); ++i) {
        CDrone* drone = droneGroup->drones.Get<CDrone>(i);
        CGraphicObject& object = *drone->renderObject;
        // Four draws are made for each drone. Adding, dropping or reordering one shifts every
        // later number of the gameplay generator, and machines in lockstep would no longer agree.
        object.position.x = at.x + RandomFloatCentered(kScatter);
        object.position.y = at.y + RandomFloatCentered(kScatter);
        object.position.z = at.z;
        object.velocity.x = RandomFloatCentered(kScatterSpeed);
        object.velocity.y = RandomFloatCentered(kScatterSpeed);
        object.velocity.z = 0.0f;
        if (!IsWarping() && g_TrailPool) {
            g_TrailPool->Release(drone->trailSlot);
            drone->trailSlot = g_TrailPool->Allocate(kDroneTrailPoints);
        }
    }
}

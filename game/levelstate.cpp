/*
 * Runs a level state from load to teardown. LoadLevel clears the old content, makes geometry and a
 * snapshot, and lets the snapshot fill the lists; ClearLevel deletes it all in an order that suits
 * who owns what. Each frame RunFrame decides whether physics steps, updates the state, then moves
 * the camera towards cameraTarget and cameraTargetHeight. Pausing freezes the bodies of units,
 * drones and elements and remembers which had physics. The newest state registers itself in
 * g_CurrentLevelstate and with the physics and the renderer, and unhooks them when destroyed if it
 * is still the current one.
 */
#include "game/levelstate.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "elements/bot.h"
#include "elements/enemy.h"
#include "elements/labels.h"
#include "elements/level_geometry.h"
#include "elements/preset.h"
#include "elements/sensor.h"
#include "elements/spawner.h"
#include "engine/core/engine.h"
#include "engine/core/random.h"
#include "engine/physics/physics_engine.h"
#include "engine/render/renderer.h"
#include "files/game_values.h"
#include "game/chain_decoration.h"
#include "game/drone_group.h"
#include "game/edit_mode.h"
#include "game/game.h"
#include "game/kelto_unit.h"
#include "game/level_snapshot.h"
#include "online/action_sync.h"
#include "game/particle_manager.h"
#include "game/player.h"
#include "game/player_list.h"
#include "game/playstate.h"
#include "game/power_up.h"
#include "game/projectile.h"
#include "script/game/script_text.h"
#include "script/game/script_engine.h"

CLevelstate* g_CurrentLevelstate = nullptr;

namespace {

CRenderer* LevelRenderer() { return g_Engine ? dynamic_cast<CRenderer*>(g_Engine->renderer) : nullptr; }

NX_IPhysicsEngine* LevelPhysics() { return g_Engine ? g_Engine->physics : nullptr; }

// A camera step longer than this, times the camera speed, is cut to it.
constexpr float kCameraStepLimit = 9.0f;
// The share of the old eye position kept in each step, so a smoothed camera covers a tenth of the
// remaining way per frame.
constexpr float kCameraSmoothing = 0.9f;

// Freezes or thaws one body. A freeze remembers whether the body took part in
// physics, so that a thaw gives physics back only to those bodies: composite
// roots, elements still flying in and parked or stray drones stay out.
void SetBodyPaused(CGraphicObject* body, uint32_t& pausedPhysics, uint32_t resume) {
    if (!body)
        return;
    if (resume) {
        if (pausedPhysics)
            body->SetPhysics(1);
        pausedPhysics = 0;
        body->animationPaused = 0;
    } else {
        // Must run once per pause. A second freeze would find physics already off, record 0, and
        // the thaw would leave the body without physics; the depth count in SetPaused prevents
        // that.
        pausedPhysics = body->physicsEnabled == 1 ? 1 : 0;
        body->SetPhysics(0);
        body->animationPaused = 1;
    }
}

// For lists that own their entries. The list is emptied only after the loop, so while the
// destructors run it still holds pointers to entries already deleted.
template <typename T>
void DeleteAll(NX_CPtrArray& list) {
    for (int32_t i = 0; i < list.GetCount(); ++i)
        delete list.Get<T>(i);
    list.RemoveAll();
}

}  // namespace

// Null without an engine or when its renderer is not a CRenderer, so every caller tests the
// result.
CCamera* GetLevelCamera() {
    CRenderer* renderer = LevelRenderer();
    return renderer ? renderer->GetCamera() : nullptr;
}

CLevelstate::CLevelstate(const char* name) {
    if (name)
        std::snprintf(stateName, sizeof stateName, "%s", name);
    std::memset(static_cast<void*>(&levelHeader), 0, sizeof levelHeader);
    // The newest level state becomes the current one, even while an older one still exists.
    g_CurrentLevelstate = this;
    if (CRenderer* renderer = LevelRenderer()) {
        renderer->EnableFog();
        renderer->drawBotEyes = RenderLevelBotEyes;
        if (g_Game)
            renderer->background = g_Game->backgroundQuad;
    }
    if (NX_IPhysicsEngine* physics = LevelPhysics())
        physics->SetLevel(this);
}

CLevelstate::~CLevelstate() {
    // The content goes first, while the physics and the global still point at this level.
    ClearLevel(0);
    // If a newer state has taken over, the hooks belong to it, and clearing them here would cut
    // the running level off.
    if (g_CurrentLevelstate == this) {
        if (NX_IPhysicsEngine* physics = LevelPhysics())
            physics->SetLevel(nullptr);
        if (CRenderer* renderer = LevelRenderer())
            renderer->drawBotEyes = nullptr;
        g_CurrentLevelstate = nullptr;
    }
    if (g_Engine)
        g_Engine->ResetFrameClock();
}

uint32_t CLevelstate::IsMultiplayer() const { return g_Game && g_Game->multiplayer == 1 ? 1u : 0u; }

void CLevelstate::RunFrame() {
    const bool frameReady = IsLockstepFrameReady();
    // Cosmetic randomness must be drawn on the same frames on every peer. A
    // single-player pause draws; a pass the queue holds never does, or a
    // held run would part from one that was not.
    if (frameReady && (!IsMultiplayer() || !paused))
        g_RandomTableIndex = uint32_t(RandomInt(int32_t(kRandomTableSize)));
    // The physics steps only frames that run. The lockstep step writes the
    // same flag earlier in the frame; writing it here too lets a resumed
    // level move again whatever ran before.
    if (NX_IPhysicsEngine* physics = LevelPhysics())
        physics->SetEnabled(!paused && frameReady ? 1 : 0);
    for (int32_t i = 0; i < bots.GetCount(); ++i)
        bots.Get<CBot>(i)->frameFlag = 1;

    // Runs on paused and held frames too, so it has to look at those conditions itself.
    UpdateState();

    // The order matters: the target is refreshed first, then the eye moves towards it, then the
    // height. A paused or held frame leaves the camera where it is.
    if (!paused && frameReady && cameraMode != kCameraStill) {
        FollowCameraTarget();
        UpdateCameraPosition(0, 1);
        UpdateCameraZoom(0);
    }
    for (int32_t i = 0; i < bots.GetCount(); ++i)
        bots.Get<CBot>(i)->UpdatePlacement();
    if (levelGeometry) {
        UpdateFogRange();
        levelGeometry->UpdatePlayerLight();
    }
}

// Only sets cameraTarget; UpdateCameraPosition does the moving. When the followed unit or object
// can't be found the target keeps its last value, so the camera comes to rest there instead of
// jumping.
void CLevelstate::FollowCameraTarget() {
    if (cameraMode == kCameraFollowLocal) {
        if (const CKeltoUnit* unit = GetLocalUnit())
            cameraTarget = unit->body->position;
        return;
    }
    if (cameraMode != kCameraFollowObject || !g_Game || !g_Game->scriptEngine)
        return;
    NX_CScriptObject* object = g_Game->scriptEngine->FindObject(cameraTargetName, 0);
    if (!object)
        return;
    // The script tag chooses which position to follow, and the cast then confirms the class. An
    // object with another tag leaves the target unchanged.
    if (object->scriptTag == "Bot") {
        if (const CBot* bot = dynamic_cast<const CBot*>(object))
            cameraTarget = bot->faceObject->position;
    } else if (object->scriptTag == "Player") {
        // A player between units (dead, not yet spawned) leaves the target where it is.
        const CPlayer* player = dynamic_cast<const CPlayer*>(object);
        if (const CKeltoUnit* unit = player ? FindUnitByPlayer(int32_t(player->playerId)) : nullptr)
            cameraTarget = unit->body->position;
    } else if (object->scriptTag == "Enemy") {
        if (const CEnemy* element = dynamic_cast<const CEnemy*>(object))
            cameraTarget = element->GetCompositeCentre();
    }
}

// Clamping changes cameraTarget itself, not just this step. The eye's height is left to
// UpdateCameraZoom.
void CLevelstate::UpdateCameraPosition(uint32_t immediate, uint32_t clamp) {
    if (clamp)
        ClampToWorld(&cameraTarget.x, &cameraTarget.y);
    cameraTarget.z = 0.0f;
    CCamera* camera = GetLevelCamera();
    if (!camera)
        return;
    // Stored before the eye moves, because the speed below is the distance between the two.
    camera->previousEye = camera->eye;
    if (immediate) {
        camera->eye.x = cameraTarget.x;
        camera->eye.y = cameraTarget.y;
    } else {
        // With the eye at 0, the target at 100 and smoothing on, the step is 100 * 0.1 + 0 * 0.9 -
        // 0 = 10. At camera speed 1 the limit is 9, so it is cut to 9. Without smoothing the step
        // is the whole 100, also cut to 9, which gives an even pace until the last step lands on
        // the target.
        const float f = cameraSmoothing ? kCameraSmoothing : 0.0f;
        float stepX = cameraTarget.x * (1.0f - f) + camera->eye.x * f - camera->eye.x;
        float stepY = cameraTarget.y * (1.0f - f) + camera->eye.y * f - camera->eye.y;
        const float length = FastLength2D(stepX, stepY);
        const float limit = cameraSpeed * kCameraStepLimit;
        // Both parts shrink by the same factor, so the direction is kept. A camera already at its
        // target has length 0 and doesn't reach the division.
        if (length > limit) {
            stepX = stepX * (limit / length);
            stepY = stepY * (limit / length);
        }
        camera->eye.x += stepX;
        camera->eye.y += stepY;
    }
    camera->speed = FastLength2D(camera->eye.x - camera->previousEye.x, camera->eye.y - camera->previousEye.y);
    // The camera looks straight down at the point below the eye.
    camera->lookAt.x = camera->eye.x;
    camera->lookAt.y = camera->eye.y;
    camera->lookAt.z = 0.0f;
}

// Jumps without touching cameraTarget, so unless the camera mode is still, the next frame starts
// moving back towards the old target. Setting previousEye as well keeps the jump from counting as
// speed.
void CLevelstate::PlaceCamera(float x, float y) {
    CCamera* camera = GetLevelCamera();
    if (!camera)
        return;
    camera->eye = {x, y, cameraHeight};
    camera->previousEye = camera->eye;
    camera->speed = 0.0f;
    camera->lookAt = {x, y, 0.0f};
}

// Corrects the wanted height to its allowed range first, so a request outside it ends at the
// nearest bound.
void CLevelstate::UpdateCameraZoom(uint32_t immediate) {
    if (cameraTargetHeight > kCameraHeightHighest)
        cameraTargetHeight = kCameraHeightHighest;
    if (cameraTargetHeight < kCameraHeightLowest)
        cameraTargetHeight = kCameraHeightLowest;
    if (cameraHeight != cameraTargetHeight) {
        if (immediate) {
            cameraHeight = cameraTargetHeight;
        } else {
            // This is a seventh of the gap times the camera speed: at speed 1 a gap of 70 gives a
            // step of 10, the next gap of 60 about 8.6.
            const float step = ((cameraHeight * 6.0f + cameraTargetHeight) / 7.0f - cameraHeight) * cameraSpeed;
            const float next = cameraHeight + step;
            // A camera speed above 7 makes the step longer than the gap; the height then stops at
            // the target instead of swinging around it.
            const bool passes = (step > 0.0f && next > cameraTargetHeight) || (step < 0.0f && next < cameraTargetHeight);
            cameraHeight = passes ? cameraTargetHeight : next;
        }
    }
    if (CCamera* camera = GetLevelCamera())
        camera->eye.z = cameraHeight;
}

// Measures the distance left, not motion, so it also answers 1 while the level is paused. The
// tolerance of 1 is needed because a smoothed camera only creeps up on its target.
uint32_t CLevelstate::IsCameraMoving() const {
    const CCamera* camera = GetLevelCamera();
    return camera && FastLength2D(camera->eye.x - cameraTarget.x, camera->eye.y - cameraTarget.y) > 1.0f ? 1u : 0u;
}

uint32_t CLevelstate::IsCameraZooming() const {
    const CCamera* camera = GetLevelCamera();
    return camera && std::fabs(camera->eye.z - cameraTargetHeight) > 1.0f ? 1u : 0u;
}

CKeltoUnit* CLevelstate::GetLocalUnit() const {
    return g_PlayerList ? FindUnitByPlayer(int32_t(g_PlayerList->localRecord->playerId)) : nullptr;
}

// Answers 1 when the camera follows a player, even one without a unit at the moment; unit then
// receives null. On 0 neither output is written. Both pointers may be null.
uint32_t CLevelstate::GetFollowedPlayer(CKeltoUnit** unit, int32_t* playerId) const {
    int32_t id = -1;
    if (cameraMode == kCameraFollowLocal && g_PlayerList) {
        id = int32_t(g_PlayerList->localRecord->playerId);
    } else if (cameraMode == kCameraFollowObject && g_Game && g_Game->scriptEngine) {
        NX_CScriptObject* object = g_Game->scriptEngine->FindObject(cameraTargetName, 0);
        const CPlayer* player =
            object && object->scriptTag == "Player" ? dynamic_cast<const CPlayer*>(object) : nullptr;
        if (player)
            id = int32_t(player->playerId);
    }
    if (id < 0)
        return 0;
    if (unit)
        *unit = FindUnitByPlayer(id);
    if (playerId)
        *playerId = id;
    return 1;
}

// Takes 1 to thaw and 0 to freeze. Calls nest: after two freezes the first thaw only lowers the
// depth from 2 to 1, and the second gives the bodies back. A thaw at depth 0 is ignored, so the
// depth never goes below zero.
void CLevelstate::SetPaused(uint32_t resume) {
    if (resume) {
        if (pauseDepth == 0)
            return;
        if (--pauseDepth > 0)
            return;
    } else if (++pauseDepth > 1) {
        return;
    }
    for (int32_t i = 0; i < units.GetCount(); ++i) {
        CKeltoUnit* unit = units.Get<CKeltoUnit>(i);
        SetBodyPaused(unit->body, unit->pausedPhysics, resume);
    }
    for (int32_t g = 0; g < droneGroups.GetCount(); ++g) {
        const CDroneGroup* group = droneGroups.Get<CDroneGroup>(g);
        for (int32_t i = 0; i < group->drones.GetCount(); ++i) {
            CDrone* drone = group->drones.Get<CDrone>(i);
            SetBodyPaused(drone->renderObject, drone->pausedPhysics, resume);
        }
    }
    for (int32_t i = 0; i < elements.GetCount(); ++i) {
        CEnemy* element = elements.Get<CEnemy>(i);
        SetBodyPaused(element->graphic, element->pausedPhysics, resume);
    }
}

// Does nothing in a multiplayer game or when already paused, so one Pause adds exactly one level
// of depth, which Resume takes off.
void CLevelstate::Pause() {
    if (paused || IsMultiplayer())
        return;
    paused = 1;
    SetPaused(0);
    if (g_Game && g_Game->particleManager)
        g_Game->particleManager->Pause();
}

void CLevelstate::Resume() {
    if (!paused)
        return;
    paused = 0;
    SetPaused(1);
    if (g_Game && g_Game->particleManager)
        g_Game->particleManager->Resume();
}

void CLevelstate::ClearLevel(uint32_t keepGeometry) {
    // Groups without a unit (the menu flock) are the list's own; a unit
    // deletes its group below. Deleting a group unregisters it, which moves
    // the last entry into its place: walking from the end visits each once.
    for (int32_t i = droneGroups.GetCount() - 1; i >= 0; --i) {
        CDroneGroup* group = droneGroups.Get<CDroneGroup>(i);
        if (!group->owner)
            delete group;
    }
    // Groups with an owner are still listed here. Dropping them before the units go means that a
    // unit's group finds nothing to unregister when it is deleted.
    droneGroups.RemoveAll();
    DeleteAll<CKeltoUnit>(units);
    DeleteAll<CEnemy>(elements);
    DeleteAll<CProjectile>(projectiles);
    // Each helper is destroyed while its preset still exists, as in RemovePreset.
    for (int32_t i = 0; i < presets.GetCount(); ++i)
        presets.Get<CPreset>(i)->DestroyHelper();
    DeleteAll<CPreset>(presets);
    // Lets CreateDefaultPresets fill the emptied list again.
    defaultPresetsMade = 0;
    if (!keepGeometry) {
        delete levelGeometry;
        levelGeometry = nullptr;
    }
    if (levelSnapshot) {
        levelSnapshot->Clear();
        delete levelSnapshot;
        levelSnapshot = nullptr;
    }
    for (int32_t i = 0; i < scriptTexts.GetCount(); ++i)
        scriptTexts.Get<CScriptText>(i)->Clear();
    DeleteAll<CScriptText>(scriptTexts);
    DeleteAll<CBot>(bots);
    for (int32_t i = 0; i < powerUps.GetCount(); ++i)
        delete powerUps.Get<CPowerUp>(i);
    powerUps.RemoveAll();
    DeleteAll<CChainDecoration>(chainDecorations);

    // A cleared level hands out ids from 1 again, above the ids of a kept geometry.
    elementIdCounter = nodeIdCounter = hullIdCounter = sensorIdCounter = doorIdCounter = 0;
    // Everything but a kept geometry is gone by now, so this can raise only the hull, node and
    // door counters; element and sensor ids start over.
    KeepIdCountersAboveLevelIds();
}

int32_t CLevelstate::LoadLevel(const char* path, const char* levelName, uint32_t keepGeometry) {
    // The file's preset order is kept while it is read: a level opened and
    // saved without a change is written back as it was.
    struct Reading {
        // Set for the whole of LoadLevel and reset by the destructor, so every early return clears
        // it too.
        uint32_t& flag;
        explicit Reading(uint32_t& f) : flag(f) { flag = 1; }
        ~Reading() { flag = 0; }
    } reading(readingLevel);
    ClearLevel(keepGeometry);
    // A kept geometry that never existed is made, so a loaded level always has one.
    if (!keepGeometry || !levelGeometry) {
        delete levelGeometry;
        levelGeometry = new CLevelGeometry(lightsOff ? 0 : 1);
    }
    // Made before the path is checked: even a refused load leaves an empty snapshot and a geometry
    // behind, not null pointers.
    levelSnapshot = new CLevelSnapshot(this);
    if (!path || !*path)
        return kResultInvalidLevelName;
    // A path other than the level's name is a full path.
    const uint32_t byPath = levelName && std::strcmp(path, levelName) != 0 ? 1 : 0;
    // On failure this returns before the steps below, so doors, bounds and id counters are not
    // brought up to date.
    const int32_t result = levelSnapshot->ReadLevelFile(path, byPath, keepGeometry);
    if (result != kResultSuccess)
        return result;
    // Kept doors outlived the objects that ClearLevel deleted, so they are relinked once the
    // file's own objects have been read.
    if (keepGeometry) {
        for (int32_t i = 0; i < levelGeometry->doors.GetCount(); ++i)
            levelGeometry->doors.Get<CDoor>(i)->Relink();
    } else if (!g_EditMode) {
        levelGeometry->ComputeBounds();
    }
    // The file brings its own ids; without this a new object could get one that is already taken.
    KeepIdCountersAboveLevelIds();
    return kResultSuccess;
}

// Needs the snapshot that LoadLevel makes, so a level that was never loaded, or was cleared since,
// answers 0.
uint32_t CLevelstate::SaveLevel(const char* path, uint32_t options) {
    if (!path || !*path || !levelSnapshot)
        return 0;
    return levelSnapshot->WriteLevelFile(path, options);
}

// A null element or one without a spawner gives id 0, for which FindSpawnerById answers null. A
// spawner that has already left the level is passed over the same way.
void CLevelstate::ReleaseFromSpawner(CEnemy* element) {
    const uint32_t spawnerId = element ? element->GetSpawnerId(1) : 0;
    if (CEnSpawner* spawner = FindSpawnerById(spawnerId))
        spawner->CountSpawnedDown();
}

// On 0 the text is left as it was.
uint32_t CLevelstate::FindScriptText(const std::string& name, std::string& text) const {
    for (int32_t i = 0; i < scriptTexts.GetCount(); ++i) {
        const CScriptText* record = scriptTexts.Get<CScriptText>(i);
        if (record->name == name) {
            text = record->text;
            return 1;
        }
    }
    return 0;
}

// Takes ownership: the first record of a name stays, and a later one with the same name is deleted
// here. The caller must not use the pointer afterwards.
void CLevelstate::AddScriptText(CScriptText* record) {
    if (!record)
        return;
    std::string unused;
    if (FindScriptText(record->name, unused) || !scriptTexts.Add(record)) {
        record->Clear();
        delete record;
    }
}

// The start is shifted only while a playstate exists, so the editor can place a unit exactly where
// asked. The colour goes to the player's record, not the unit, and is dropped when the player has
// none.
CKeltoUnit* CLevelstate::CreateKeltoUnit(int32_t slot, const Vec3& position, int32_t playerId, int32_t colorIndex,
                                         int32_t dashStyle, int32_t spawnLevel, uint32_t startAlive,
                                         std::string name) {
    Vec3 start = position;
    if (g_Playstate) {
        start.x += 0.125f + RandomFloat(0.15f);
        start.y += 0.125f + RandomFloat(0.15f);
    }
    // Only the editor fills in a missing name, made from the slot; in play an empty name is passed
    // on as it is.
    if (g_EditMode && name.empty())
        name = FormatPlayerSpawnName(slot);
    CKeltoUnit* unit = new CKeltoUnit(slot, start, playerId, dashStyle, spawnLevel, std::move(name), startAlive);
    if (g_PlayerList)
        if (CPlayerRecord* record = g_PlayerList->FindPlayer(playerId))
            record->colorIndex = uint32_t(colorIndex);
    return unit;
}

// The leading :: is needed: without it the name would resolve to this member and the call would
// never end.
std::string CLevelstate::FormatSensorName(int32_t number) { return ::FormatSensorName(uint32_t(number)); }

// Builds the sensor by way of a record, the same form that level files use. An unknown type gives
// null, and the z of the position is not used.
CSensor* CLevelstate::CreateSensor(uint32_t type, int32_t number, const Vec3& position) {
    if (type >= kSensorTypeCount)
        return nullptr;
    return CreateSensorFromRecord(NewSensorRecord(type, uint32_t(number), position.x, position.y));
}

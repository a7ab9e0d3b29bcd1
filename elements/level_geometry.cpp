/*
 * Keeps a level's hulls, doors, lights and bounds, and answers whether a point lies in open space.
 * Hulls go in first; ComputeBounds then derives the rectangle and sorts the colliding hulls into
 * the two lists that IsPointInLevel reads, so a hull added later does not count until it runs
 * again. Update steps the contents, while UpdatePlayerLight separately blends the light between
 * camera and local unit. The free functions reach the geometry through the global level state.
 */
#include "elements/level_geometry.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/maths/angle.h"
#include "engine/render/renderer.h"
#include "game/edit_mode.h"
#include "game/flash.h"
#include "game/kelto_unit.h"
#include "game/levelstate.h"
#include "game/line_of_sight.h"
#include "game/playstate.h"

namespace {

// The bounds reach this far beyond the outermost colliding nodes.
constexpr float kBoundsMargin = 100.0f;
// Half the side of the square a level without colliding nodes gets (before the margin).
constexpr float kEmptyLevelHalfSide = 250.0f;
constexpr float kLightFadeStep = 0.03f;
// Radians per frame: the first wave repeats about every 51 frames and the second about every 19,
// so their sum shows no short loop.
constexpr float kFlickerStep1 = 0.12364f;
constexpr float kFlickerStep2 = 0.330471f;

}  // namespace

CLevelGeometry::CLevelGeometry(uint32_t lightsOn) : flashList(new CFlashList) {
    const CRenderer* renderer = GetRenderer();
    const Vec3 camera = renderer ? renderer->GetCamera()->eye : Vec3{};

    GfxLight& player = playerLight.light;
    player.type = kGfxLightPoint;
    player.diffuse = {baseIntensity, baseIntensity, baseIntensity, 1.0f};
    player.ambient = {0.0f, 0.0f, 0.0f, 1.0f};
    player.specular = {0.0f, 0.0f, 0.0f, 1.0f};
    player.position[0] = camera.x;
    player.position[1] = camera.y;
    player.position[2] = -20.0f;
    player.range = 2000.0f;
    player.attenuation0 = lightAttenuation;
    player.attenuation1 = lightAttenuation;

    GfxLight& fill = fillLight.light;
    fill.type = kGfxLightDirectional;
    fill.diffuse = {0.2f, 0.2f, 0.2f, 1.0f};
    fill.ambient = {0.1f, 0.1f, 0.1f, 1.0f};
    fill.direction[0] = -0.5f;
    fill.direction[1] = 0.5f;
    fill.direction[2] = 1.0f;

    SetLightsEnabled(lightsOn);
    UpdateFogRange();
}

CLevelGeometry::~CLevelGeometry() {
    delete navigationMap;
    delete flashList;
    // With the pointer cleared, GetCurrentFlashList cannot hand out the deleted list while the
    // hulls and doors below are destroyed.
    flashList = nullptr;
    playerLight.Disable();
    playerLight.Destroy();
    fillLight.Destroy();
    levelMap.Destroy();
    for (int32_t i = 0; i < hulls.GetCount(); ++i)
        delete hulls.Get<CHull>(i);
    hulls.FreeData();
    // These two lists hold pointers to hulls already deleted above, so just their storage is
    // released.
    obstacleHulls.FreeData();
    areaHulls.FreeData();
    for (int32_t i = 0; i < doors.GetCount(); ++i)
        delete doors.Get<CDoor>(i);
    doors.FreeData();
}

// Ownership passes when the result is 1; after a 0 the destructor knows nothing of the hull, and
// it stays with the caller.
uint32_t CLevelGeometry::AddHull(CHull* hull) { return hull && hulls.Add(hull) ? 1u : 0u; }

uint32_t CLevelGeometry::AddDoor(CDoor* door) { return door && doors.Add(door) ? 1u : 0u; }

int32_t CLevelGeometry::CountHullNodes() const {
    int32_t count = 0;
    for (int32_t i = 0; i < hulls.GetCount(); ++i)
        count += hulls.Get<CHull>(i)->nodes.GetCount();
    return count;
}

void CLevelGeometry::ComputeBounds() {
    // Low and high start crossed, so ordinary nodes replace them and a level without colliding
    // nodes is recognised by their still being crossed.
    float lowX = 5120.0f, lowY = 5120.0f, highX = -5120.0f, highY = -5120.0f;
    for (int32_t h = 0; h < hulls.GetCount(); ++h) {
        const CHull* hull = hulls.Get<CHull>(h);
        if (!hull->collision)
            continue;
        for (int32_t n = 0; n < hull->nodes.GetCount(); ++n) {
            const Vec3& p = hull->nodes.Get<CHullNode>(n)->GetPosition();
            lowX = p.x < lowX ? p.x : lowX;
            lowY = p.y < lowY ? p.y : lowY;
            highX = p.x > highX ? p.x : highX;
            highY = p.y > highY ? p.y : highY;
        }
    }
    // Also catches nodes that all share one x or one y, which would give a rectangle without area.
    // Otherwise nodes from x -200 to 300 give bounds of -300 to 400.
    if (!(highX > lowX) || !(highY > lowY)) {
        lowX = lowY = -kEmptyLevelHalfSide;
        highX = highY = kEmptyLevelHalfSide;
    }
    minX = lowX - kBoundsMargin;
    minY = lowY - kBoundsMargin;
    maxX = highX + kBoundsMargin;
    maxY = highY + kBoundsMargin;

    if (!g_EditMode)
        levelMap.Create(minX, minY, maxX, maxY);

    // Emptied first, because a second run would otherwise list the same hulls twice.
    obstacleHulls.RemoveAll();
    areaHulls.RemoveAll();
    for (int32_t h = 0; h < hulls.GetCount(); ++h) {
        CHull* hull = hulls.Get<CHull>(h);
        if (hull->collision)
            (hull->winding ? obstacleHulls : areaHulls).Add(hull);
    }
    if (CRenderer* renderer = GetRenderer())
        renderer->RebuildBatches();
}

bool IsPointInCurrentLevel(float x, float y) {
    const CLevelGeometry* geometry = g_CurrentLevelstate ? g_CurrentLevelstate->levelGeometry : nullptr;
    return !geometry || geometry->IsPointInLevel({x, y, 0.0f}) != 0;
}

CFlashList* GetCurrentFlashList() {
    return g_CurrentLevelstate && g_CurrentLevelstate->levelGeometry ? g_CurrentLevelstate->levelGeometry->flashList
                                                                     : nullptr;
}

uint32_t CLevelGeometry::IsPointInLevel(const Vec3& point) const {
    if (obstacleHulls.GetCount() == 0 && areaHulls.GetCount() == 0)
        return 1;
    // A cheap rejection before the hull tests.
    if (point.x < minX || point.y < minY || point.x > maxX || point.y > maxY)
        return 0;
    bool inArea = false;
    for (int32_t i = 0; i < areaHulls.GetCount() && !inArea; ++i)
        inArea = areaHulls.Get<CHull>(i)->TestPoint(point) != 0;
    if (!inArea)
        return 0;
    for (int32_t i = 0; i < obstacleHulls.GetCount(); ++i)
        if (!obstacleHulls.Get<CHull>(i)->TestPoint(point))
            return 0;
    return 1;
}

void CLevelGeometry::Update() {
    // Nothing builds a navigation map, so there is none to draw.
    flashList->Update();
    for (int32_t i = 0; i < hulls.GetCount(); ++i)
        hulls.Get<CHull>(i)->Draw();
    for (int32_t i = 0; i < doors.GetCount(); ++i)
        doors.Get<CDoor>(i)->Update();
}

void CLevelGeometry::SaveDoorStates() {
    for (int32_t i = 0; i < doors.GetCount(); ++i)
        doors.Get<CDoor>(i)->SaveState();
}

void CLevelGeometry::RestoreDoorStates() {
    for (int32_t i = 0; i < doors.GetCount(); ++i)
        doors.Get<CDoor>(i)->RestoreState();
}

void CLevelGeometry::SetLightsEnabled(uint32_t on) {
    if (on) {
        playerLight.Enable();
        fillLight.Enable();
    } else {
        playerLight.Disable();
        fillLight.Disable();
    }
}

void CLevelGeometry::UpdatePlayerLight() {
    const CRenderer* renderer = GetRenderer();
    // While paused, both the fade and the flicker phases hold still and resume where they stopped.
    if (!g_CurrentLevelstate || !g_CurrentLevelstate->inGame || playerLight.slot < 0 ||
        g_CurrentLevelstate->IsPaused() || !renderer)
        return;
    const CKeltoUnit* unit = g_Playstate ? g_Playstate->GetLocalUnit() : nullptr;
    if (unit) {
        lightFade += kLightFadeStep;
        lightFade = lightFade > 1.0f ? 1.0f : lightFade;
    } else {
        lightFade -= kLightFadeStep;
        lightFade = lightFade < 0.0f ? 0.0f : lightFade;
    }

    const Vec3& camera = renderer->GetCamera()->eye;
    GfxLight& light = playerLight.light;
    // The exact comparison works because the clamp above stores exactly 0. With a unit present the
    // fade has just been raised, so this case means that there is no unit.
    if (lightFade == 0.0f) {
        light.position[0] = camera.x;
        light.position[1] = camera.y;
    } else if (unit) {
        flickerPhase1 += kFlickerStep1;
        flickerPhase2 += kFlickerStep2;
        // One subtraction is enough, as a step is much shorter than a full turn; it keeps the
        // phases small and the sines precise.
        if (flickerPhase1 > kTwoPi)
            flickerPhase1 -= kTwoPi;
        if (flickerPhase2 > kTwoPi)
            flickerPhase2 -= kTwoPi;
        // Each wave swings by 5% of the base: 0.035 at 0.7. Together, at full fade, the intensity
        // stays between 0.63 and 0.77.
        const float flicker = 0.5f * baseIntensity * 0.1f;
        const float intensity =
            baseIntensity + lightFade * (flicker * std::sin(flickerPhase1) + flicker * std::cos(flickerPhase2));
        light.diffuse = {intensity, intensity, intensity, 1.0f};
        const Vec3& target = unit->body->position;
        // With the fade at 0.25, the camera at 0 and the unit at 100, the light stands at 25.
        light.position[0] = (1.0f - lightFade) * camera.x + lightFade * target.x;
        light.position[1] = (1.0f - lightFade) * camera.y + lightFade * target.y;
    } else {
        // Returning to the camera: the colour stays as it was.
        light.position[0] = (1.0f - lightFade) * camera.x + lightFade * light.position[0];
        light.position[1] = (1.0f - lightFade) * camera.y + lightFade * light.position[1];
    }
    light.position[0] += lightOffset.x;
    light.position[1] += lightOffset.y;
    playerLight.Enable();
}

void UpdateFogRange() {
    CRenderer* renderer = GetRenderer();
    if (!renderer)
        return;
    const float z = renderer->GetCamera()->eye.z;
    // Subtracting the camera's z keeps the fog band at world depths 100 to 1000: at z = -500 it
    // runs from 600 to 1500.
    renderer->SetFogRange(100.0f - z, 1000.0f - z);
}

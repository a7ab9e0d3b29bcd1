#pragma once
#include <cstdint>

#include "elements/door.h"
#include "elements/hull.h"
#include "engine/core/ptr_array.h"
#include "engine/maths/vector.h"
#include "engine/physics/level_map.h"
#include "engine/render/light.h"

class CFlashList;
class CNavMap;

// The static world of the loaded level: its hulls (walls and areas) and
// doors, the light that follows the local unit and a fill light, the level's
// bounds with the point-in-level rule of play code, the level map over the
// bounds, and the short flashes the drones chase. The current level state
// owns one; the loader makes it before the level file is read and computes
// the bounds after.
class CLevelGeometry {
public:
    // The lists, the level map, the flash list and both lights, on or off as
    // asked; the renderer's fog follows the camera.
    explicit CLevelGeometry(uint32_t lightsOn);
    // The flash list, both lights and the level map go, then every hull and door.
    ~CLevelGeometry();
    CLevelGeometry(const CLevelGeometry&) = delete;
    CLevelGeometry& operator=(const CLevelGeometry&) = delete;

    // Appends a hull or door; null is ignored. 1 when it was stored. The
    // level state's adders enforce the level's limits.
    uint32_t AddHull(CHull* hull);
    uint32_t AddDoor(CDoor* door);
    // The corners of all hulls.
    int32_t CountHullNodes() const;

    // The rectangle around every colliding hull's nodes, 100 units wider on
    // each side (a level without them gets +-350); outside the editor the
    // level map over it; the colliding hulls split into obstacles and areas
    // by their winding; the renderer's changed batches rebuilt.
    void ComputeBounds();
    // 1 when play may put something at the point: inside the bounds (the
    // edge included), inside some area hull and outside every obstacle
    // hull. A level without colliding hulls holds every point; one with
    // obstacles but no area none. Gameplay: fixed order.
    uint32_t IsPointInLevel(const Vec3& point) const;

    // Once per frame (play, editor and the menu's backdrop): the flashes
    // step, every hull draws its outline, every door runs.
    void Update();
    // Every door keeps its state for a checkpoint, or returns to it.
    void SaveDoorStates();
    void RestoreDoorStates();

    // Both lights on or off (editor).
    void SetLightsEnabled(uint32_t on);
    // Once per frame from the level state: the player light moves from the
    // camera to the local unit over 34 frames (and back when it is gone),
    // flickering while it follows the unit.
    void UpdatePlayerLight();

    NX_CLight playerLight;         // point light that follows the local unit
    float lightFade = 0.0f;        // 0..1: how far the player light has moved from the camera to the unit
    float lightAttenuation = 0.003f;
    float baseIntensity = 0.7f;    // the player light's diffuse grey before the flicker
    float flickerPhase1 = 0.0f;    // radians; advance each frame while a unit exists
    float flickerPhase2 = 0.0f;
    NX_CLight fillLight;           // directional
    CLevelMap levelMap;            // the level's cell grid; made over the bounds outside the editor
    CNavMap* navigationMap = nullptr;  // owned; nothing builds one, so it stays null
    NX_CPtrArray hulls{64};        // owned CHull, in load order
    NX_CPtrArray obstacleHulls{64};  // colliding hulls with the winding flag set; not owned
    NX_CPtrArray areaHulls{64};    // colliding hulls with the winding flag clear; not owned
    NX_CPtrArray doors{8};         // owned CDoor, in load order
    CFlashList* flashList;         // owned
    float minX = 0.0f;             // bounds, world units; (0, 0, 1, 1) until computed
    float minY = 0.0f;
    float maxX = 1.0f;
    float maxY = 1.0f;
    Vec3 lightOffset;              // added to the player light's x and y every frame
};

// The renderer's fog follows the camera height: (100 - z, 1000 - z).
void UpdateFogRange();

// The point lies in open space of the current level's geometry; without a
// level geometry there are no walls, so every point is open.
bool IsPointInCurrentLevel(float x, float y);
// The current level geometry's flash list; null without one.
CFlashList* GetCurrentFlashList();

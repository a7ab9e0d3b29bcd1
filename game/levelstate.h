#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/ptr_array.h"
#include "engine/maths/vector.h"
#include "elements/area_index.h"
#include "engine/physics/physics_level.h"
#include "files/level_header.h"
#include "game/gamestate.h"
#include "game/result_code.h"

class CBot;
class CCamera;
class CChainDecoration;
class CDoor;
class CDroneGroup;
class CEnemy;
class CEnSpawner;
class CHull;
class CHullNode;
class CKeltoUnit;
class CLevelGeometry;
class CLevelSnapshot;
class CPowerUp;
class CPreset;
class CProjectile;
class CScriptText;
class CSensor;

// Size limits of a level, enforced by the adders when asked to check.
constexpr int32_t kMaxUnits = 8;
constexpr int32_t kMaxEditorUnits = 100;  // in the editor units stand for player starts
constexpr int32_t kMaxElements = 1000;
constexpr int32_t kMaxProjectiles = 5000;
constexpr int32_t kMaxPresets = 500;
constexpr int32_t kMaxBots = 5;
constexpr int32_t kMaxHulls = 1000;
constexpr int32_t kMaxHullNodes = 5000;  // over all hulls of the level
constexpr int32_t kMaxDoors = 100;
constexpr int32_t kMaxSensors = 1000;

// The highest value an id counter takes from a level file: a file that names
// an id or a counter near the top of the range must not make the next id
// wrap round to 0, "none".
constexpr uint32_t kHighestCountedId = 0x7FFFFFFFu;

// Camera modes.
constexpr uint32_t kCameraFollowObject = 0;  // the script object named by the camera target name
constexpr uint32_t kCameraFollowLocal = 1;   // the local player's unit
constexpr uint32_t kCameraHoldTarget = 2;    // moves toward the target without changing it
constexpr uint32_t kCameraStill = 3;

// Camera heights: the camera looks at the level plane from below zero.
constexpr float kCameraHeightLowest = -2500.0f;
constexpr float kCameraHeightHighest = -25.0f;

// The base of every game state (main menu, play state, level editor): a
// state that holds a level. It owns the level's geometry and snapshot and the
// lists of everything placed or living in it, hands out the level's ids,
// moves the camera, counts the holders of a pause, and is the level the
// physics files its bodies from.
class CLevelstate : public IGamestate, public NX_IPhysicsLevel {
public:
    // Publishes g_CurrentLevelstate, lets the renderer fog the level and draw
    // the game's background quad behind it, and gives the physics this level.
    explicit CLevelstate(const char* name);
    // Clears the level, withdraws it from the physics and restarts the frame
    // clock, so the teardown is not counted as lag.
    ~CLevelstate() override;
    CLevelstate(const CLevelstate&) = delete;
    CLevelstate& operator=(const CLevelstate&) = delete;

    // Game state.
    // The physics run flag (off while paused or stalled), cosmetic randomness,
    // bots, the state's own update, camera, fog and light.
    void RunFrame() override;
    // Nothing when already paused or in multiplayer (lockstep play cannot stop
    // on one machine).
    void Pause() override;
    void Resume() override;
    // The state's own per-frame work, called by RunFrame.
    virtual void UpdateState() = 0;
    // 1 while no menu of the state's own HUD is open.
    virtual uint32_t IsHudMenuClosed() { return 1; }
    // Called by the in-game GUI manager after it handled input.
    virtual void AfterInput() {}
    // Called after every preset added to the preset list.
    virtual void PresetsChanged() {}
    // 1 while LoadLevel reads a level file.
    uint32_t readingLevel = 0;

    // One holder more (resume 0) or less (resume 1) of the freeze. The first
    // holder freezes every unit body, drone and element and takes it out of
    // physics; the last one thaws them and returns physics to those bodies
    // that had it before the freeze.
    void SetPaused(uint32_t resume);
    uint32_t GetPauseDepth() const { return pauseDepth; }

    // Level.
    // Clears the level and reads the level file; kResultSuccess, 52 for an
    // absent or empty path, else the reader's result.
    int32_t LoadLevel(const char* path, const char* levelName, uint32_t keepGeometry);
    // Deletes everything the level holds; the geometry stays with keepGeometry.
    void ClearLevel(uint32_t keepGeometry);
    // Writes the level file; an absent or empty path writes nothing.
    // 1 when the file (and, saved by name, the sequence) was written.
    uint32_t SaveLevel(const char* path, uint32_t options);
    uint32_t IsMultiplayer() const;
    // The unit of the local player, or null.
    CKeltoUnit* GetLocalUnit() const;
    // 1 with the unit (null when it has none) and player id the camera
    // follows: the local player in mode 1, a "Player" object named by the
    // camera target in mode 0; else 0.
    uint32_t GetFollowedPlayer(CKeltoUnit** unit, int32_t* playerId) const;
    // When a spawner made the element, that spawner counts one element less.
    void ReleaseFromSpawner(CEnemy* element);
    // 1 and a copy of the text of the script of exactly that name; else 0.
    uint32_t FindScriptText(const std::string& name, std::string& text) const;
    // Appends the record; a record whose name is already listed is deleted instead.
    void AddScriptText(CScriptText* record);
    // A new unit, in no list yet. During play its x and y move by a small
    // random amount so units never start on one point; in the editor an
    // empty name becomes the slot's player-spawn name; the player's record
    // takes the colour index.
    CKeltoUnit* CreateKeltoUnit(int32_t slot, const Vec3& position, int32_t playerId, int32_t colorIndex,
                                int32_t dashStyle, int32_t spawnLevel, uint32_t startAlive, std::string name);
    // "sensor%d".
    static std::string FormatSensorName(int32_t number);
    // A new sensor of the type (0..10) as the editor's sensor tool makes it,
    // named by FormatSensorName; null for any other type and for the kinds
    // whose class the game does not have yet.
    CSensor* CreateSensor(uint32_t type, int32_t number, const Vec3& position);

    // Camera.
    // Moves the camera toward the target (at once when immediate), at most
    // camera speed x 9 per call; clamp keeps the target inside the world.
    void UpdateCameraPosition(uint32_t immediate, uint32_t clamp);
    // Moves the camera height a seventh of the way to its target per call.
    void UpdateCameraZoom(uint32_t immediate);
    // The eye jumps over (x, y) at the current height, at rest: its previous
    // position is the same and its speed 0.
    void PlaceCamera(float x, float y);
    uint32_t IsCameraMoving() const;
    uint32_t IsCameraZooming() const;

    // Level lists. An adder answers 1 when the object was added. With
    // checkLimit the list's limit is enforced and a refused object stays
    // with the caller; without it the object is always added. A null object
    // answers 0.
    uint32_t AddUnit(CKeltoUnit* unit, uint32_t checkLimit);
    // Outside the editor a checkpoint goes to the front, so checkpoints run
    // before every other element each frame.
    uint32_t AddElement(CEnemy* element, uint32_t checkLimit);
    uint32_t AddProjectile(CProjectile* projectile, uint32_t checkLimit);
    uint32_t AddBot(CBot* bot, uint32_t checkLimit);
    // Then PresetsChanged.
    uint32_t AddPreset(CPreset* preset, uint32_t checkLimit);
    // Refused at 1000 hulls, or when its nodes would bring the level above 5000.
    uint32_t AddHull(CHull* hull, uint32_t checkLimit);
    uint32_t AddDoor(CDoor* door, uint32_t checkLimit);
    uint32_t AddSensor(CSensor* sensor, uint32_t checkLimit);
    // Drone groups register themselves; no limit. Removal moves the last
    // entry into the hole.
    void AddDroneGroup(CDroneGroup* group);
    void RemoveDroneGroup(CDroneGroup* group);
    // Takes the preset out (the rest keep their order) and deletes it; a
    // preset that is not listed is left alone.
    void RemovePreset(CPreset* preset);
    // Makes the eight default presets of a level, once until the next clear.
    void CreateDefaultPresets();

    // Identifiers: the next id of each counter; the first of a fresh level is 1.
    uint32_t NextElementId() { return ++elementIdCounter; }
    uint32_t NextNodeId() { return ++nodeIdCounter; }
    uint32_t NextHullId() { return ++hullIdCounter; }
    uint32_t NextSensorId() { return ++sensorIdCounter; }
    uint32_t NextDoorId() { return ++doorIdCounter; }
    // The smallest id from 2 that no preset has.
    int32_t NewPresetId() const;
    // The smallest slot from 0 that no unit has.
    int32_t NewUnitSlot() const;
    // Raises each id counter to at least the highest id of its kind in the
    // level, so that new objects never repeat an id of a loaded level; no
    // higher than kHighestCountedId.
    void KeepIdCountersAboveLevelIds();

    // Finders: the first match in list order, or null.
    CKeltoUnit* FindUnitByPlayer(int32_t playerId) const;
    CEnemy* FindElementById(uint32_t id) const;
    // An element of type 23; null for id 0.
    CEnSpawner* FindSpawnerById(uint32_t id) const;
    CHull* FindHullById(uint32_t id) const;
    CHullNode* FindHullNodeById(uint32_t id) const;
    CDoor* FindDoorById(uint32_t id) const;
    // Null for id 0.
    CSensor* FindSensorById(int32_t id) const;
    CPreset* FindPresetById(int32_t id) const;
    // Exact, case-sensitive; null for an absent or empty text.
    CPreset* FindPresetByName(const char* name) const;
    // Only for the categories 0, 1 and 4: the first preset that is no
    // mutation and whose type lies in the category.
    CPreset* FindPresetByCategory(int32_t category) const;
    CPreset* FindPlayerSpawnPreset() const;

    // The level as the physics sees it.
    bool IsLevelRunning() const override;
    int32_t GetUnitCount() const override { return units.GetCount(); }
    CTransform* GetUnitBody(int32_t unit) const override;
    int32_t GetDroneGroupCount() const override { return droneGroups.GetCount(); }
    bool GetDroneGroupOwner(int32_t group, int32_t& playerId) const override;
    int32_t GetDroneCount(int32_t group) const override;
    CTransform* GetDroneBody(int32_t group, int32_t drone) const override;
    int32_t GetElementCount() const override { return elements.GetCount(); }
    CTransform* GetElementBody(int32_t element) const override;
    int32_t GetHullCount() const override;
    uint32_t GetHullSolid(int32_t hull) const override;
    int32_t GetHullEdgeCount(int32_t hull) const override;
    CPhysicsSegment* GetHullEdge(int32_t hull, int32_t edge) const override;
    int32_t GetDoorCount() const override;
    CPhysicsSegment* GetDoorSegment(int32_t door, int32_t which) const override;

    char stateName[32] = {};            // the state's name, from the constructor
    char levelName[kLevelNameSize] = {};  // the loaded level's name; "" none
    LevelHeader levelHeader;            // of the loaded level; zero until one is read
    uint32_t cameraMode = kCameraStill; // kCamera*
    float cameraTargetHeight = -800.0f; // kept within -2500..-25
    float cameraHeight = -800.0f;       // the height in use
    Vec3 cameraTarget;                  // z is forced to 0 at every update
    uint32_t cameraSmoothing = 1;       // 1: the camera eases toward its target
    float cameraSpeed = 1.0f;           // scales both camera moves
    std::string cameraTargetName;       // script name of the object followed in mode 0
    CLevelGeometry* levelGeometry = nullptr;  // owned; null until a level is loaded
    uint32_t lightsOff = 0;             // 1: a new level geometry is asked for lights off
    CLevelSnapshot* levelSnapshot = nullptr;  // owned; null until a level is loaded
    NX_CPtrArray units{4};              // owned CKeltoUnit
    NX_CPtrArray droneGroups{4};        // CDroneGroup; groups of units are owned by their unit
    NX_CPtrArray elements{64};          // owned CEnemy
    CAreaIndex areaIndex;               // the elements by place, while their turns run
    NX_CPtrArray projectiles{64};       // owned CProjectile
    NX_CPtrArray presets{8};            // owned CPreset
    NX_CPtrArray bots{4};               // owned CBot
    NX_CPtrArray scriptTexts{8};        // owned CScriptText
    NX_CPtrArray powerUps{32};          // owned CPowerUp
    NX_CPtrArray chainDecorations{8};   // owned CChainDecoration
    uint32_t pauseDepth = 0;            // holders of the freeze
    uint32_t frameNumber = 0;           // frames whose running phase ran; the lockstep frame of a game
    uint32_t elementIdCounter = 0;      // last id given out of each kind; 0 = none yet
    uint32_t nodeIdCounter = 0;
    uint32_t hullIdCounter = 0;
    uint32_t sensorIdCounter = 0;
    uint32_t doorIdCounter = 0;
    uint32_t defaultPresetsMade = 0;    // 1 once the default presets exist
    uint32_t outlineSwitch = 0;         // hull outlines are drawn only while it is 0
    uint32_t inGame = 1;                // 0 in the main menu, where the GUI manager's menu closes by itself

private:
    // Where mode 0 and 1 put the camera target this frame.
    void FollowCameraTarget();
};

// The live level state of any kind; null while none exists.
extern CLevelstate* g_CurrentLevelstate;

// The renderer's camera; null without a renderer.
CCamera* GetLevelCamera();

#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/ptr_array.h"
#include "engine/maths/vector.h"
#include "engine/render/graphic_object.h"
#include "game/batch_object.h"
#include "game/levelstate.h"

class CDroneGroup;
class CFlash;
class CFlashList;
class CKeltoUnit;
class IAudioBuffer;

// DroneState.
enum DroneState : uint32_t {
    kDroneDead = 0,    // removed by PurgeDeadDrones; not drawn
    kDroneActive = 1,  // follows the owner; the owner's abilities may take it over
    kDroneIdle = 2,    // the owner's player stands still; follows, drawn desaturated
    kDroneStray = 3,   // cut off from the owner; drifts or circles its lost point
    kDroneParked = 4,  // kept at the owner while the owner is dead; not drawn, no trail
};

constexpr int32_t kMenuFlockDrones = 150;
// Frames outside the owner's gathering radius after which a drone may stray.
constexpr int32_t kDroneStrayFrames = 60;
// Frames outside after which a drone picks a point to circle.
constexpr int32_t kDroneLostFrames = 50;
// The wall timer stops here rather than wrapping in a long level.
constexpr int32_t kDroneWallTimerCap = 1000000;

// Where another drone lies from one flying along (vx, vy) at the given
// heading (the heading of that velocity), the other being (dx, dy) away: the
// signed turn a from the heading to it, as the angle of its direction less
// the heading, tells whether it is ahead (|a| < pi/2) and on the right
// (a > 0). Answers as the angles would, bit for bit; the angles are taken
// only where the plain signs of the cross and dot products could differ
// from them.
struct SpacingSide {
    bool ahead;
    bool right;
};
SpacingSide SpacingSideOf(float heading, float vx, float vy, float dx, float dy);

// A drone's heading as its velocity gives it, the arc tangent taken at the
// first ask only: most of the menu flock's updates never ask.
class CLazyHeading {
public:
    CLazyHeading(float vx, float vy) : x(vx), y(vy) {}
    // A heading already known.
    CLazyHeading(float known) : value(known), taken(true) {}
    float operator()() const;

private:
    float x = 0.0f, y = 0.0f;
    mutable float value = 0.0f;
    mutable bool taken = false;
};

// One drone: its steering, state and the render object that carries its body.
// Everything it decides is gameplay state: its randomness comes from the
// gameplay generator, in list order.
class CDrone {
public:
    // Takes a trail slot of 8 points and places the drone near its owner, or
    // for the menu flock somewhere on a wide disc around the origin.
    CDrone(CDroneGroup* droneGroup, uint32_t noBurst);
    ~CDrone();
    CDrone(const CDrone&) = delete;
    CDrone& operator=(const CDrone&) = delete;

    // One frame, from CDroneGroup::Update.
    void Update();
    // An Active drone that is not protected goes Stray.
    void Disable();

    void Steer();
    void SteerTowards(const Vec3& target, float weight);
    // Colour, steering strength, size and damping from the owner, every frame.
    void ApplyOwnerTuning();
    // Body settings of the state, stretch, colour and the trail point.
    void UpdateVisual(uint32_t noBurst);
    // The same but the state's settings, for a velocity whose fast length is speed.
    void ShowMotion(float speed);
    // The two sums of the spacing among the flock (menu flock), before they
    // are raised to 0: the flock's own for this update where they hold for
    // the drone's velocity, else summed drone by drone.
    void SpacingSums(const CLazyHeading& heading, float& left, float& right) const;
    // A puff of the effects manager in the drone's colour.
    void ShowBurst();

    uint32_t trailSlot;                 // slot of the trail pool; kNoTrailSlot = none
    IAudioBuffer* sound = nullptr;      // the dash sound still playing (menu flock); null = none
    float steeringStrength = 0.4f;      // 0.3615 with an owner, 0.15 without
    float baseColour[3] = {0.02f, 1.2f, 0.3f};  // RGB; the owner's colour every frame
    float sizeFactor = 0.9f;
    CKeltoUnit* owner;                  // the group's owner; null for the menu flock
    CDroneGroup* group;
    CGraphicObject* renderObject;       // owned, never drawn itself: position, velocity, colour, alpha, body
    uint32_t state = kDroneActive;      // DroneState
    uint32_t previousState = kDroneIdle;  // the state last applied to the render object
    int32_t outOfRange = 0;             // frames outside the owner's gathering radius; counted by the owner
    uint32_t side = 0;                  // 0 or 1, the preferred turning side
    float phaseA = 0.0f;                // radians, [0, 2 pi)
    float phaseB = 0.0f;
    int32_t dashCooldown = 0;           // frames (menu flock)
    Vec3 targetPoint;                   // the point chased (menu flock)
    float approachStep = 0.5f;          // 20 while closing on a flash
    uint32_t protect = 0;               // cleared every update; while set, Disable does nothing
    int32_t strayTimer = 0;             // frames
    uint32_t lost = 0;                  // 1 while circling the lost point
    Vec3 lostPoint;
    float strain = 0.0f;                // raised by contacts; decays by 0.99 a frame; cuts off at 1
    int32_t recovery = 0;               // written when the strain cuts the drone off; reset by the owner
    uint32_t dashCarried = 0;           // 1 while the owner's dash carries the drone along
    uint32_t pausedPhysics = 0;         // 1 while a level pause holds the body's physics off
    int32_t wallTimer = 0;              // frames since the drone last touched a wall; counts up to kDroneWallTimerCap
    int32_t flockIndex = -1;            // its place in the flock's cells or sums this update (menu flock)

private:
    // The paler colour an idle or stray drone shows, and the base colour it
    // was made from: made again only when that changes.
    float paleColour[3] = {};
    float paleOf[3] = {};
    bool paleMade = false;

    // The push of one steering, drawn from the gameplay generator.
    float SteeringPush(float weight) const;
    // Adds push along (dx, dy), whose fast length is length.
    void PushAlong(float dx, float dy, float length, float push);
    void SteerWithOwner();
    void SteerMenuFlock();
    void UpdateDashSound();
    // The flash worth chasing most; null when none is in view.
    CFlash* ChooseFlash(const CLazyHeading& heading) const;
    void KeepSpacing(const CLazyHeading& heading);
    void Dash();
    void BecomeStray();
};

// The drones of one unit, or of the main menu's roaming flock (no owner),
// drawn together into one vertex batch.
class CDroneGroup {
public:
    // Registers the group with the current level state; without an owner the
    // group is the menu flock and makes its 150 drones.
    explicit CDroneGroup(CKeltoUnit* groupOwner);
    // Deletes the drones and unregisters the group from the current level state.
    ~CDroneGroup();
    CDroneGroup(const CDroneGroup&) = delete;
    CDroneGroup& operator=(const CDroneGroup&) = delete;

    // Appends count drones whose bodies share the contact group (bodies of
    // one group above 0 never touch); nothing for a count below 1.
    void AddDrones(int32_t count, int32_t contactGroup, uint32_t noBurst);
    // Only with an owner: every drone parked, its trail given back.
    void KillAll();
    // Every drone Active again, with a trail of 13 points when it has none.
    void ReviveAll();
    // Drones neither Dead nor Stray.
    int32_t CountAlive() const;
    // Deletes the Dead drones; the rest keep their order.
    void PurgeDeadDrones();
    // The point a following drone steers to: 30 units behind a moving owner,
    // or ahead on the drone's own course once it is that close.
    Vec3 GetFollowTarget(const Vec3& position, const Vec3& velocity, float side);
    // With an owner: the point 30 units behind it when it moves, else the owner's.
    Vec3 BehindOwner() const;
    // The point ahead on the drone's own course, turned a little to its side.
    Vec3 CourseAhead(const Vec3& position, const Vec3& velocity, float side);
    // Once per frame from the owner's update or the menu background.
    void Update();
    // Rebuilds the batch: every drone that is neither Dead nor Parked as a
    // glowing disc drawn out into a comet along its motion.
    void Draw();

    NX_CPtrArray drones{128};  // owned CDrone
    CKeltoUnit* owner;         // null for the menu flock
    CBatchObject drawing;      // the flock's triangles, format 66, additive

    // The menu flock's drones filed by position in square cells for one
    // update (positions stand still during it), so that a drone's spacing
    // looks only at the cells around its own. Not ready: every drone is
    // looked at.
    struct Neighbours {
        bool ready = false;
        int32_t count = 0, words = 0, columns = 0, rows = 0;
        double left = 0.0, bottom = 0.0, perCell = 0.0;
        std::vector<float> x, y;        // by list index
        std::vector<int32_t> cell;      // by list index
        std::vector<uint64_t> members;  // per cell, a bit per list index; all clear between updates
        std::vector<uint64_t> near;     // the bits of one drone's cells
    };
    Neighbours neighbours;

    // The menu flock's spacing sums for every drone at once, taken at the
    // start of an update from the positions and velocities then: each
    // drone's velocity is its own until its spacing. Not ready: none taken.
    struct Spacing {
        bool ready = false;
        int32_t widest = 16;  // the most lanes the sums may take (16 or 8); tests take fewer
        int32_t count = 0;
        std::vector<float> x, y, vx, vy;  // by list index, padded to whole blocks
        std::vector<float> left, right;
    };
    Spacing spacing;
    // BehindOwner for the drones of one update; not known outside it.
    struct KnownPoint {
        bool known = false;
        Vec3 point{};
    };
    KnownPoint behindOwner;
    // Fills spacing where the processor has the wide lanes; false where not.
    bool SumSpacing();
    // The menu flock's flashes' positions for one update (they stand still
    // through it; a drone may add flashes at the list's end, taken as they
    // are asked for). No list: not taken.
    struct FlashPositions {
        const CFlashList* list = nullptr;
        int32_t count = 0;
        std::vector<float> x, y;  // by list index
    };
    FlashPositions flashPositions;

private:
    void TakeFlashPositions();
    void FileNeighbours();
    void ClearNeighbours();
};

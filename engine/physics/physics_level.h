#pragma once
#include <cstdint>

class CTransform;
class CPhysicsSegment;

// What the physics reads of the running level: the bodies it files into the
// level map every step (units, then the drones of owned drone groups, then
// elements, each in list order) and the walls it enters once per level (the
// edges of solid hulls, then both segments of every door). The game's level
// state provides it; the physics owns none of it. A null body is skipped.
class NX_IPhysicsLevel {
public:
    virtual ~NX_IPhysicsLevel() = default;

    // False while no level state exists or the level editor is active: the
    // physics then files no bodies and enters no walls.
    virtual bool IsLevelRunning() const = 0;

    virtual int32_t GetUnitCount() const = 0;
    // The unit's render object. Its type id is 100 + the unit's player id,
    // which is how the contact search tells the players' units apart.
    virtual CTransform* GetUnitBody(int32_t unit) const = 0;

    virtual int32_t GetDroneGroupCount() const = 0;
    // The player id of the group's owner unit (its drones' slot in the level
    // map); false for a group without owner (the menu flock), whose drones are
    // not filed.
    virtual bool GetDroneGroupOwner(int32_t group, int32_t& playerId) const = 0;
    virtual int32_t GetDroneCount(int32_t group) const = 0;
    virtual CTransform* GetDroneBody(int32_t group, int32_t drone) const = 0;

    virtual int32_t GetElementCount() const = 0;
    // The element's graphic object.
    virtual CTransform* GetElementBody(int32_t element) const = 0;

    virtual int32_t GetHullCount() const = 0;
    // Non-zero when the hull's edges are walls.
    virtual uint32_t GetHullSolid(int32_t hull) const = 0;
    virtual int32_t GetHullEdgeCount(int32_t hull) const = 0;
    virtual CPhysicsSegment* GetHullEdge(int32_t hull, int32_t edge) const = 0;

    virtual int32_t GetDoorCount() const = 0;
    // Segment 0 or 1 of the door; a door whose first segment is null adds no walls.
    virtual CPhysicsSegment* GetDoorSegment(int32_t door, int32_t which) const = 0;
};

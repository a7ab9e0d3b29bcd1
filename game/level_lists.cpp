// The level state as the registry of everything a level holds: adders with
// the level's limits, finders, identifiers, the default presets, and the
// view of its bodies and walls that the physics reads.

#include <algorithm>
#include <cstring>

#include "elements/bot.h"
#include "elements/element_types.h"
#include "elements/enemy.h"
#include "elements/level_geometry.h"
#include "elements/preset.h"
#include "elements/sensor.h"
#include "elements/spawner.h"
#include "files/level_records.h"
#include "game/drone_group.h"
#include "game/edit_mode.h"
#include "game/kelto_unit.h"
#include "game/level_snapshot.h"
#include "game/levelstate.h"
#include "game/projectile.h"

namespace {

// The default presets of every level: player spawn id 1, the others minus
// one minus their type. They are never saved in level files.
struct DefaultPreset {
    int32_t id;
    uint32_t type;
};
constexpr DefaultPreset kDefaultPresets[] = {
    {1, kElementPlayerSpawn},
    {-24, kElementSpawner},
    {-21, kElementCheckpoint},
    {-20, kElementLevelEnd},
    {-38, kElementBonusGenerator},
    {-32, kElementMusic},
    {-25, kElementScriptPosition},
    {-23, kElementScriptLauncher},
};

// Appends, or with checkLimit refuses at the limit; 1 when added.
uint32_t AddWithLimit(NX_CPtrArray& list, void* object, uint32_t checkLimit, int32_t limit) {
    // The limit is tested on the count before the add: with a limit of 3, a list of 2 takes one
    // more and a list of 3 refuses. A null object is refused even without checkLimit. On 0 nothing
    // was stored, so the object is still the caller's to delete.
    if (!object || (checkLimit && list.GetCount() >= limit))
        return 0;
    return list.Add(object) ? 1u : 0u;
}

// The first entry of the list that the test accepts, or null.
template <typename T, typename Test>
T* FirstOf(const NX_CPtrArray& list, Test accepts) {
    // Entries are tested in list order, so of several that match the earliest wins. The test gets
    // a reference, so the list must hold no null entries.
    for (int32_t i = 0; i < list.GetCount(); ++i) {
        T* entry = list.Get<T>(i);
        if (accepts(*entry))
            return entry;
    }
    return nullptr;
}

// Lifts a counter to an id that is in use and never lowers it. With the counter at 5, id 9 gives 9
// and id 3 leaves 5. An id above kHighestCountedId lifts the counter only to that cap, and a
// counter already above the cap stays where it is.
void Raise(uint32_t& counter, uint32_t id) {
    if (id > counter)
        counter = std::min(id, std::max(counter, kHighestCountedId));
}

}  // namespace

uint32_t CLevelstate::AddUnit(CKeltoUnit* unit, uint32_t checkLimit) {
    return AddWithLimit(units, unit, checkLimit, g_EditMode ? kMaxEditorUnits : kMaxUnits);
}

// Outside the editor a checkpoint goes to the front of the list and moves every other element's
// index up by one: adding checkpoints A and then B leaves B, A and the rest. Don't add elements
// while walking the list by index. In the editor the order of adding is kept.
uint32_t CLevelstate::AddElement(CEnemy* element, uint32_t checkLimit) {
    if (!element || (checkLimit && elements.GetCount() >= kMaxElements))
        return 0;
    if (!g_EditMode && element->elementType == kElementCheckpoint)
        return elements.InsertAt(element, 0) ? 1u : 0u;
    return elements.Add(element) ? 1u : 0u;
}

uint32_t CLevelstate::AddProjectile(CProjectile* projectile, uint32_t checkLimit) {
    return AddWithLimit(projectiles, projectile, checkLimit, kMaxProjectiles);
}

uint32_t CLevelstate::AddBot(CBot* bot, uint32_t checkLimit) {
    return AddWithLimit(bots, bot, checkLimit, kMaxBots);
}

// PresetsChanged is called only after the preset is in the list; a refused preset changes nothing
// and stays with the caller.
uint32_t CLevelstate::AddPreset(CPreset* preset, uint32_t checkLimit) {
    if (!AddWithLimit(presets, preset, checkLimit, kMaxPresets))
        return 0;
    PresetsChanged();
    return 1;
}

uint32_t CLevelstate::AddHull(CHull* hull, uint32_t checkLimit) {
    if (!hull || !levelGeometry)
        return 0;
    // Two limits apply: the number of hulls, and the nodes of all hulls with the new one's
    // included. A hull that brings the sum to exactly kMaxHullNodes still fits.
    if (checkLimit && (levelGeometry->hulls.GetCount() >= kMaxHulls ||
                       hull->nodes.GetCount() + levelGeometry->CountHullNodes() > kMaxHullNodes))
        return 0;
    return levelGeometry->AddHull(hull);
}

uint32_t CLevelstate::AddDoor(CDoor* door, uint32_t checkLimit) {
    if (!door || !levelGeometry)
        return 0;
    if (checkLimit && levelGeometry->doors.GetCount() >= kMaxDoors)
        return 0;
    return levelGeometry->AddDoor(door);
}

uint32_t CLevelstate::AddSensor(CSensor* sensor, uint32_t checkLimit) {
    if (!sensor || !levelSnapshot)
        return 0;
    if (checkLimit && levelSnapshot->sensors.GetCount() >= kMaxSensors)
        return 0;
    // The snapshot's AddSensor returns nothing, so success is read from the growth of its list.
    const int32_t before = levelSnapshot->sensors.GetCount();
    levelSnapshot->AddSensor(sensor);
    return levelSnapshot->sensors.GetCount() > before ? 1u : 0u;
}

void CLevelstate::AddDroneGroup(CDroneGroup* group) {
    if (group)
        droneGroups.Add(group);
}

// The last entry takes the freed place, so the order of the groups is not kept. A caller that
// deletes groups while walking the list must go from the end.
void CLevelstate::RemoveDroneGroup(CDroneGroup* group) {
    for (int32_t i = 0; i < droneGroups.GetCount(); ++i) {
        if (droneGroups.GetAt(i) == group) {
            droneGroups.RemoveAtUnordered(i);
            return;
        }
    }
}

// Compares pointers, not ids, and deletes the preset only when the list holds it; a pointer that
// is not in the list is left alone. RemoveAt keeps the order of the rest. The helper is destroyed
// before the preset that refers to it.
void CLevelstate::RemovePreset(CPreset* preset) {
    for (int32_t i = presets.GetCount() - 1; i >= 0; --i) {
        if (presets.GetAt(i) != preset)
            continue;
        presets.RemoveAt(i);
        preset->DestroyHelper();
        delete preset;
        return;
    }
}

// Runs once per level: the flag stops a second call from adding the same ids again, and ClearLevel
// resets it when it deletes the presets.
void CLevelstate::CreateDefaultPresets() {
    if (defaultPresetsMade)
        return;
    defaultPresetsMade = 1;
    for (const DefaultPreset& made : kDefaultPresets) {
        CPreset* preset = new CPreset(made.id, made.type, GetElementTypeName(made.type).c_str(), 1);
        if (made.type == kElementBonusGenerator)
            preset->SetHelperProperty(0, 0.0f);
        // Added without the limit, so a full list of presets can't keep a default one out. If the
        // list still refuses, nobody else owns the preset and it is deleted here.
        if (!AddPreset(preset, 0))
            delete preset;
    }
}

// The lowest free id from 2 up, since 1 belongs to the default player spawn. With 1, 2, 3 and 5
// taken it answers 4, so the id of a removed preset is given out again. Nothing is reserved: two
// calls without an add between them give the same id.
int32_t CLevelstate::NewPresetId() const {
    int32_t id = 2;
    while (FindPresetById(id))
        ++id;
    return id;
}

// The lowest slot from 0 that no listed unit has: slots 0, 1 and 3 give 2. As with preset ids, the
// slot is taken only once the unit is in the list.
int32_t CLevelstate::NewUnitSlot() const {
    int32_t slot = 0;
    while (FirstOf<CKeltoUnit>(units, [&](const CKeltoUnit& unit) { return unit.slot == slot; }))
        ++slot;
    return slot;
}

// Walks everything in the level that carries an id and raises the matching counter. Counters are
// only raised, so it can run again at any time; to start lower, reset them first, as ClearLevel
// does.
void CLevelstate::KeepIdCountersAboveLevelIds() {
    for (int32_t i = 0; i < elements.GetCount(); ++i)
        Raise(elementIdCounter, elements.Get<CEnemy>(i)->elementId);
    if (levelSnapshot) {
        for (int32_t i = 0; i < levelSnapshot->records.GetCount(); ++i)
            Raise(elementIdCounter, levelSnapshot->records.Get<ElementRecord>(i)->elementId);
        for (int32_t i = 0; i < levelSnapshot->sensors.GetCount(); ++i) {
            const int32_t id = levelSnapshot->sensors.Get<CSensor>(i)->id;
            // Sensor ids are signed. A negative one cast to unsigned would become a huge id and
            // push the counter to its cap, so it counts as 0, which raises nothing.
            Raise(sensorIdCounter, id > 0 ? uint32_t(id) : 0);
        }
        // Records kept for classes still to come hold ids that a save writes
        // back, so no new object may take them.
        for (const CLevelSnapshot::KeptElementRecord& kept : levelSnapshot->keptElements)
            Raise(elementIdCounter, kept.record.elementId);
    }
    if (levelGeometry) {
        for (int32_t h = 0; h < levelGeometry->hulls.GetCount(); ++h) {
            const CHull* hull = levelGeometry->hulls.Get<CHull>(h);
            Raise(hullIdCounter, hull->id);
            for (int32_t n = 0; n < hull->nodes.GetCount(); ++n)
                Raise(nodeIdCounter, hull->nodes.Get<CHullNode>(n)->id);
        }
        for (int32_t d = 0; d < levelGeometry->doors.GetCount(); ++d)
            Raise(doorIdCounter, levelGeometry->doors.Get<CDoor>(d)->id);
    }
}

CKeltoUnit* CLevelstate::FindUnitByPlayer(int32_t playerId) const {
    return FirstOf<CKeltoUnit>(units, [&](const CKeltoUnit& unit) { return unit.playerId == playerId; });
}

CEnemy* CLevelstate::FindElementById(uint32_t id) const {
    return FirstOf<CEnemy>(elements, [&](const CEnemy& element) { return element.elementId == id; });
}

// Id 0 means "no spawner", so it finds nothing even if an element carries it. The type is part of
// the search, so another element with the same id doesn't hide the spawner.
CEnSpawner* CLevelstate::FindSpawnerById(uint32_t id) const {
    if (id == 0)
        return nullptr;
    CEnemy* spawner = FirstOf<CEnemy>(elements, [&](const CEnemy& element) {
        return element.elementId == id && element.elementType == kElementSpawner;
    });
    return dynamic_cast<CEnSpawner*>(spawner);
}

CHull* CLevelstate::FindHullById(uint32_t id) const {
    if (!levelGeometry)
        return nullptr;
    return FirstOf<CHull>(levelGeometry->hulls, [&](const CHull& hull) { return hull.id == id; });
}

CHullNode* CLevelstate::FindHullNodeById(uint32_t id) const {
    // GetHullCount is 0 without geometry, so the loop needs no null test of its own.
    for (int32_t h = 0; h < GetHullCount(); ++h) {
        const CHull* hull = levelGeometry->hulls.Get<CHull>(h);
        if (CHullNode* node = FirstOf<CHullNode>(hull->nodes, [&](const CHullNode& n) { return n.id == id; }))
            return node;
    }
    return nullptr;
}

CDoor* CLevelstate::FindDoorById(uint32_t id) const {
    if (!levelGeometry)
        return nullptr;
    return FirstOf<CDoor>(levelGeometry->doors, [&](const CDoor& door) { return door.id == id; });
}

// Goes through the snapshot's sorted index instead of walking the list, because links resolve
// sensor ids every frame.
CSensor* CLevelstate::FindSensorById(int32_t id) const {
    return id != 0 && levelSnapshot ? levelSnapshot->FindSensor(id) : nullptr;
}

// Id 0 finds nothing, whatever the list holds.
CPreset* CLevelstate::FindPresetById(int32_t id) const {
    if (id == 0)
        return nullptr;
    return FirstOf<CPreset>(presets, [&](const CPreset& preset) { return preset.id == id; });
}

// The comparison is exact, including case. Names need not be unique; the earliest preset in the
// list wins.
CPreset* CLevelstate::FindPresetByName(const char* name) const {
    if (!name || !*name)
        return nullptr;
    return FirstOf<CPreset>(presets, [&](const CPreset& preset) { return std::strcmp(preset.name, name) == 0; });
}

// Answers only for categories 0, 1 and 4 and gives null for any other. Mutations are passed over,
// so the result is a preset that is not one.
CPreset* CLevelstate::FindPresetByCategory(int32_t category) const {
    if (category != 0 && category != 1 && category != 4)
        return nullptr;
    return FirstOf<CPreset>(presets, [&](const CPreset& preset) {
        return !preset.IsMutation() && GetElementCategory(preset.elementType) == category;
    });
}

CPreset* CLevelstate::FindPlayerSpawnPreset() const {
    return FirstOf<CPreset>(presets, [](const CPreset& preset) { return preset.elementType == kElementPlayerSpawn; });
}

// Tells play from editing only: a paused level still counts as running.
bool CLevelstate::IsLevelRunning() const { return g_EditMode == nullptr; }

// This and the other getters by index don't check it: it must be at least 0 and below the matching
// count.
CTransform* CLevelstate::GetUnitBody(int32_t unit) const { return units.Get<CKeltoUnit>(unit)->body; }

// When the group has no owner, playerId is left as it was, so read it only after true.
bool CLevelstate::GetDroneGroupOwner(int32_t group, int32_t& playerId) const {
    const CKeltoUnit* owner = droneGroups.Get<CDroneGroup>(group)->owner;
    if (!owner)
        return false;
    playerId = owner->playerId;
    return true;
}

int32_t CLevelstate::GetDroneCount(int32_t group) const {
    return droneGroups.Get<CDroneGroup>(group)->drones.GetCount();
}

CTransform* CLevelstate::GetDroneBody(int32_t group, int32_t drone) const {
    return droneGroups.Get<CDroneGroup>(group)->drones.Get<CDrone>(drone)->renderObject;
}

CTransform* CLevelstate::GetElementBody(int32_t element) const { return elements.Get<CEnemy>(element)->graphic; }

int32_t CLevelstate::GetHullCount() const { return levelGeometry ? levelGeometry->hulls.GetCount() : 0; }

// Geometry is not tested here. GetHullCount answers 0 without it, so a loop bounded by that count
// never gets this far; the edge getters below rely on the same.
uint32_t CLevelstate::GetHullSolid(int32_t hull) const { return levelGeometry->hulls.Get<CHull>(hull)->collision; }

int32_t CLevelstate::GetHullEdgeCount(int32_t hull) const {
    return levelGeometry->hulls.Get<CHull>(hull)->collisionSegments.GetCount();
}

CPhysicsSegment* CLevelstate::GetHullEdge(int32_t hull, int32_t edge) const {
    return levelGeometry->hulls.Get<CHull>(hull)->collisionSegments.Get<CPhysicsSegment>(edge);
}

int32_t CLevelstate::GetDoorCount() const { return levelGeometry ? levelGeometry->doors.GetCount() : 0; }

// 0 picks segmentA and any other value segmentB. GetDoorCount guards the missing geometry.
CPhysicsSegment* CLevelstate::GetDoorSegment(int32_t door, int32_t which) const {
    const CDoor* record = levelGeometry->doors.Get<CDoor>(door);
    return which == 0 ? record->segmentA : record->segmentB;
}

#include "engine/physics/kelto_physics.h"

#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/core/log.h"
#include "engine/maths/segment.h"
#include "engine/physics/level_map.h"
#include "engine/physics/physics_level.h"
#include "engine/physics/physics_segment.h"
#include "engine/render/graphic_object.h"

namespace {

constexpr uint32_t kShapeSegment = 2;
constexpr uint32_t kReportOnly = 2;
constexpr int32_t kWallType = 501;
constexpr int32_t kElementType = 502;
constexpr float kSeparatingSpeed = -0.001f;  // slower approaches are left alone
constexpr float kSlop = 0.001f;              // shallower overlaps are left alone

float InverseMass(const CTransform& body) {
    // A body without positive mass cannot take an impulse; treating it as
    // immovable keeps infinities out of the velocities.
    if (body.isStatic || !(body.mass > 0.0f))
        return 0.0f;
    return 1.0f / body.mass;
}

bool SharesBody(const PhysicsContact& c, const CTransform* a, const CTransform* b) {
    return c.a == a || c.a == b || c.b == a || c.b == b;
}

}  // namespace

NX_CKeltoPhysics::NX_CKeltoPhysics(NX_CPtrArray* objects, NX_IPhysicsLevel* runningLevel)
    : objectList(objects), level(runningLevel) {
    pairRow = kInitialPairRow;
    pairTableSize = kInitialPairRow * kInitialPairRow;
    pairTable = static_cast<uint8_t*>(std::calloc(size_t(pairTableSize), 1));
    if (!pairTable) {
        pairRow = 0;
        pairTableSize = 0;
    }
    contacts = new PhysicsContact[kMaxContacts]();
    contactCount = 0;
}

NX_CKeltoPhysics::~NX_CKeltoPhysics() {
    std::free(pairTable);
    delete[] contacts;
}

void NX_CKeltoPhysics::AddBody(CTransform*) {}

void NX_CKeltoPhysics::RemoveBody(CTransform*) {
    // The step holds the body in its body list, the level map and its contacts.
    assert(!stepping && "a body left the physics during Step; defer it until Step returns");
}

void NX_CKeltoPhysics::Step() {
    if (!enabled)
        return;
    stepping = true;
    CollectBodies();
    Damp();
    CLevelMap* map = g_LevelMap;
    if (map)
        RebuildMap(map);
    frameContacts = 0;
    frameDroppedContacts = 0;
    loggedTooMany = false;
    const bool searchable = map && map->created && map->cells && pairTable && pairTableUsable;
    for (int32_t sub = 0; sub < kSubSteps; ++sub) {
        if (pairTable)
            std::memset(pairTable, 0, size_t(pairTableSize));
        Integrate();
        contactCount = 0;
        if (searchable)
            SearchContacts(*map);
        frameContacts += contactCount;
        ReportOnlyContacts();
        ResolveVelocities();
        CorrectPositions();
    }
    contactCount = 0;
    stepping = false;
}

void NX_CKeltoPhysics::CollectBodies() {
    bodies.RemoveAll();
    if (!objectList)
        return;
    for (int32_t i = 0; i < objectList->GetCount(); ++i) {
        CGraphicObject* object = objectList->Get<CGraphicObject>(i);
        if (object->physicsEnabled == 1)
            bodies.Add(static_cast<CTransform*>(object));
    }
}

void NX_CKeltoPhysics::Damp() {
    for (int32_t i = 0; i < bodies.GetCount(); ++i) {
        CTransform& body = *bodies.Get<CTransform>(i);
        body.velocity.x -= body.velocity.x * body.linearDamping;
        body.velocity.y -= body.velocity.y * body.linearDamping;
        body.velocity.z -= body.velocity.z * body.linearDamping;
        body.angularVelocity.x -= body.angularVelocity.x * body.angularDamping;
        body.angularVelocity.y -= body.angularVelocity.y * body.angularDamping;
        body.angularVelocity.z -= body.angularVelocity.z * body.angularDamping;
        body.scaleRate.x -= body.scaleRate.x * body.scaleRateDamping;
        body.scaleRate.y -= body.scaleRate.y * body.scaleRateDamping;
        body.scaleRate.z -= body.scaleRate.z * body.scaleRateDamping;
        if (body.maxSpeed > 0.0f) {
            const Vec3& v = body.velocity;
            const float speedSq = v.x * v.x + v.y * v.y + v.z * v.z;
            if (speedSq > body.maxSpeed * body.maxSpeed) {
                const float factor = body.maxSpeed / std::sqrt(speedSq);
                body.velocity.x *= factor;
                body.velocity.y *= factor;
                body.velocity.z *= factor;
            }
        }
    }
}

void NX_CKeltoPhysics::RebuildMap(CLevelMap* map) {
    map->ClearDynamic();
    pairTableUsable = true;
    if (!level || !level->IsLevelRunning())
        return;
    int64_t counter = 0;
    for (int32_t i = 0; i < level->GetUnitCount(); ++i) {
        CTransform* body = level->GetUnitBody(i);
        if (!body || body->collisionMode == 0)
            continue;
        map->AddUnit(body);
        body->pairIndex = uint32_t(counter++);
    }
    for (int32_t g = 0; g < level->GetDroneGroupCount(); ++g) {
        int32_t slot = -1;
        if (!level->GetDroneGroupOwner(g, slot))
            continue;
        for (int32_t i = 0; i < level->GetDroneCount(g); ++i) {
            CTransform* body = level->GetDroneBody(g, i);
            if (!body || body->collisionMode == 0)
                continue;
            map->AddDrone(body, slot);
            body->pairIndex = uint32_t(counter++);
        }
    }
    for (int32_t i = 0; i < level->GetElementCount(); ++i) {
        CTransform* body = level->GetElementBody(i);
        if (!body || body->collisionMode == 0)
            continue;
        map->AddElement(body);
        body->pairIndex = uint32_t(counter++);
    }
    map->BuildNeighbourLists();

    if (counter * counter < int64_t(pairTableSize))
        return;
    const int64_t row = counter + 50;
    void* grown = row * row <= INT32_MAX ? std::malloc(size_t(row * row)) : nullptr;
    if (!grown) {
        // Without room for every pair index the circle pairs cannot be marked;
        // this frame integrates without contacts rather than write past the table.
        LogMessagef("Physics: no pair table for %lld bodies", static_cast<long long>(counter));
        pairTableUsable = false;
        return;
    }
    std::free(pairTable);
    pairTable = static_cast<uint8_t*>(grown);
    pairRow = int32_t(row);
    pairTableSize = int32_t(row * row);
}

void NX_CKeltoPhysics::Integrate() {
    for (int32_t i = 0; i < bodies.GetCount(); ++i) {
        CTransform& body = *bodies.Get<CTransform>(i);
        body.position.x += body.velocity.x * kSubStepTime;
        body.position.y += body.velocity.y * kSubStepTime;
        body.position.z += body.velocity.z * kSubStepTime;
        body.Rotate(body.angularVelocity.x * kSubStepTime, body.angularVelocity.y * kSubStepTime,
                    body.angularVelocity.z * kSubStepTime);
        body.scale.x += body.scaleRate.x * kSubStepTime;
        body.scale.y += body.scaleRate.y * kSubStepTime;
        body.scale.z += body.scaleRate.z * kSubStepTime;
    }
}

void NX_CKeltoPhysics::SearchContacts(CLevelMap& map) {
    // Filled cells in ascending index: rows outer, columns inner. Read by index,
    // since a query made from the callback may append cells.
    const std::vector<int32_t>& filled = map.GetFilledCells();
    for (size_t i = 0; i < filled.size(); ++i) {
        const int32_t index = filled[i];
        if (!map.IsInterior(index % map.columns, index / map.columns))
            continue;
        LevelMapCell& cell = map.cells[index];
        if (cell.filled)
            SearchCell(cell);
    }
}

void NX_CKeltoPhysics::AddActiveEdges(const LevelMapCell& cell) {
    for (int32_t i = 0; i < cell.hullEdges.GetCount(); ++i) {
        auto* edge = cell.hullEdges.Get<CPhysicsSegment>(i);
        if (edge->collisionMode != 0)
            candidatesB.Add(static_cast<CTransform*>(edge));
    }
}

void NX_CKeltoPhysics::SearchCell(LevelMapCell& cell) {
    // Drones, by their owner's slot, against other players' units, elements,
    // other slots' drones and walls.
    for (int32_t slot = 0; slot < LevelMapCell::kDroneSlots; ++slot) {
        const NX_CPtrArray& drones = cell.drones[slot];
        if (drones.GetCount() == 0)
            continue;
        for (int32_t i = 0; i < drones.GetCount(); ++i)
            candidatesA.Add(drones.GetAt(i));
        // A unit body's type id is 100 + its player id.
        for (int32_t i = 0; i < cell.nearUnits.GetCount(); ++i) {
            auto* unit = cell.nearUnits.Get<CTransform>(i);
            if (unit->typeId != 100 + slot)
                candidatesB.Add(unit);
        }
        for (int32_t i = 0; i < cell.nearElements.GetCount(); ++i)
            candidatesB.Add(cell.nearElements.GetAt(i));
        for (int32_t other = 0; other < LevelMapCell::kDroneSlots; ++other) {
            if (other == slot)
                continue;
            const NX_CPtrArray& near = cell.nearDrones[other];
            for (int32_t i = 0; i < near.GetCount(); ++i)
                candidatesB.Add(near.GetAt(i));
        }
        AddActiveEdges(cell);
        PairTest();
    }

    // Each unit against other players' units, elements and walls.
    for (int32_t u = 0; u < cell.units.GetCount(); ++u) {
        auto* self = cell.units.Get<CTransform>(u);
        candidatesA.Add(self);
        for (int32_t i = 0; i < cell.nearUnits.GetCount(); ++i) {
            auto* unit = cell.nearUnits.Get<CTransform>(i);
            if (unit->typeId != self->typeId)
                candidatesB.Add(unit);
        }
        for (int32_t i = 0; i < cell.nearElements.GetCount(); ++i)
            candidatesB.Add(cell.nearElements.GetAt(i));
        AddActiveEdges(cell);
        PairTest();
    }

    // Elements against elements and walls.
    if (cell.elements.GetCount() > 0) {
        for (int32_t i = 0; i < cell.elements.GetCount(); ++i)
            candidatesA.Add(cell.elements.GetAt(i));
        for (int32_t i = 0; i < cell.nearElements.GetCount(); ++i)
            candidatesB.Add(cell.nearElements.GetAt(i));
        AddActiveEdges(cell);
        PairTest();
    }
}

void NX_CKeltoPhysics::PairTest() {
    for (int32_t i = 0; i < candidatesA.GetCount(); ++i) {
        CTransform* a = candidatesA.Get<CTransform>(i);
        for (int32_t j = 0; j < candidatesB.GetCount(); ++j) {
            CTransform* b = candidatesB.Get<CTransform>(j);
            if (a->shape != kShapeSegment && b->shape != kShapeSegment) {
                // One test per circle pair and sub-step, whichever order met it first.
                uint8_t& mark = pairTable[size_t(a->pairIndex) * size_t(pairRow) + b->pairIndex];
                if (mark || pairTable[size_t(b->pairIndex) * size_t(pairRow) + a->pairIndex])
                    continue;
                mark = 1;
            }
            if (a == b || (a->isStatic && b->isStatic))
                continue;
            if (int32_t(a->filterFlags) > 0 || int32_t(b->filterFlags) > 0) {
                if ((a->filterFlags & 1) && b->typeId != kWallType)
                    continue;  // a touches walls only
                if (b->filterFlags & 1)
                    continue;
                if ((b->filterFlags & 2) && a->typeId < 100)
                    continue;
                if ((a->filterFlags & 4) && b->typeId == kElementType)
                    continue;
                if ((b->filterFlags & 4) && a->typeId == kElementType)
                    continue;
            }
            if (a->group >= 1 && a->group == b->group &&
                !(a->typeId >= 100 && a->typeId <= 199 && b->typeId >= 100 && b->typeId <= 199))
                continue;
            if (a->shape == 0 && b->shape == 0)
                CircleTest(a, b);
            else if (a->shape == 0 && b->shape == kShapeSegment)
                SegmentTest(a, b);
            else if (a->shape == kShapeSegment && b->shape == 0)
                SegmentTest(b, a);
        }
    }
    candidatesA.RemoveAll();
    candidatesB.RemoveAll();
}

void NX_CKeltoPhysics::CircleTest(CTransform* a, CTransform* b) {
    const float dx = b->position.x - a->position.x;
    const float dy = b->position.y - a->position.y;
    const float reach = a->radius + b->radius + contactMargin;
    if (!(dx * dx + dy * dy < reach * reach))
        return;
    if (contactCount >= kMaxContacts) {
        // One line per frame: a pile-up drops hundreds of thousands of pairs,
        // and a line for each would stall the game and flood the log.
        if (!loggedTooMany) {
            LogMessage("Physics: Too many contacts");
            loggedTooMany = true;
        }
        frameDroppedContacts++;
        return;
    }
    PhysicsContact& contact = contacts[contactCount++];
    contact.a = a;
    contact.b = b;
    BuildContactGeometry(contact);
    BuildContactResponse(contact);
}

void NX_CKeltoPhysics::SegmentTest(CTransform* circle, CTransform* segment) {
    const auto& wall = static_cast<const CPhysicsSegment&>(*segment);
    const float reach = contactMargin + circle->radius;
    const Vec3& centre = circle->position;
    const Vec3 probe{centre.x + wall.normal.x * reach, centre.y + wall.normal.y * reach, centre.z};
    const Vec3 end = wall.End();
    bool touching = SegmentIntersection(centre, probe, wall.position, end);
    if (!touching) {
        const float reachSq = reach * reach;
        const float sx = centre.x - wall.position.x, sy = centre.y - wall.position.y;
        const float ex = centre.x - end.x, ey = centre.y - end.y;
        touching = sx * sx + sy * sy < reachSq || ex * ex + ey * ey < reachSq;
    }
    if (!touching)
        return;
    if (contactCount >= kMaxContacts) {
        frameDroppedContacts++;  // silently, unlike circle pairs
        return;
    }
    PhysicsContact& contact = contacts[contactCount++];
    contact.a = circle;
    contact.b = segment;
    BuildContactGeometry(contact);
    BuildContactResponse(contact);
}

void NX_CKeltoPhysics::ReportOnlyContacts() {
    int32_t i = 0;
    while (i < contactCount) {
        PhysicsContact& contact = contacts[i];
        if (contact.a->collisionMode != kReportOnly && contact.b->collisionMode != kReportOnly) {
            ++i;
            continue;
        }
        if (contact.depth > 0.0f && contactCallback) {
            contactCallback(contact.a->typeId, contact.a->userData, contact.b->typeId, contact.b->userData,
                            NormalSpeedSum(contact));
        }
        // The last contact fills the hole and is examined next.
        contacts[i] = contacts[--contactCount];
    }
}

void NX_CKeltoPhysics::ResolveVelocities() {
    for (int32_t pass = 0; pass < velocityIterations; ++pass) {
        int32_t best = -1;
        for (int32_t i = 0; i < contactCount; ++i) {
            const PhysicsContact& c = contacts[i];
            if (c.depth > 0.0f && c.closingSpeed < 0.0f && (best < 0 || c.closingSpeed < contacts[best].closingSpeed))
                best = i;
        }
        if (best < 0 || !(contacts[best].closingSpeed < kSeparatingSpeed))
            return;

        PhysicsContact& contact = contacts[best];
        CTransform& a = *contact.a;
        CTransform& b = *contact.b;
        const float target = -contact.closingSpeed * contact.bounce;
        const float delta = target - contact.closingSpeed;
        const float inverseMass = InverseMass(a) + InverseMass(b);
        if (inverseMass > 0.0f) {
            const float jx = contact.normal.x * delta / inverseMass;
            const float jy = contact.normal.y * delta / inverseMass;
            if (InverseMass(a) > 0.0f) {
                a.velocity.x += jx / a.mass;
                a.velocity.y += jy / a.mass;
            }
            if (InverseMass(b) > 0.0f) {
                b.velocity.x -= jx / b.mass;
                b.velocity.y -= jy / b.mass;
            }
            if (contactCallback)
                contactCallback(a.typeId, a.userData, b.typeId, b.userData, NormalSpeedSum(contact));
        }
        for (int32_t i = 0; i < contactCount; ++i) {
            if (SharesBody(contacts[i], &a, &b))
                UpdateClosingSpeed(contacts[i]);
        }
    }
}

void NX_CKeltoPhysics::CorrectPositions() {
    for (int32_t pass = 0; pass < positionIterations; ++pass) {
        int32_t deepestStatic = -1, deepestMoving = -1;
        float staticDepth = -1.0f, movingDepth = -1.0f;
        for (int32_t i = 0; i < contactCount; ++i) {
            const PhysicsContact& c = contacts[i];
            if (c.b->isStatic) {
                if (c.depth > staticDepth) {
                    staticDepth = c.depth;
                    deepestStatic = i;
                }
            } else if (c.depth > movingDepth) {
                movingDepth = c.depth;
                deepestMoving = i;
            }
        }
        const int32_t chosen = staticDepth > kSlop ? deepestStatic : deepestMoving;
        if (chosen < 0 || !(contacts[chosen].depth > kSlop))
            return;

        PhysicsContact& contact = contacts[chosen];
        CTransform& a = *contact.a;
        CTransform& b = *contact.b;
        const float depth = contact.depth;
        const Vec3 n = contact.normal;
        if (a.isStatic) {
            b.position.x -= n.x * depth;
            b.position.y -= n.y * depth;
        } else if (b.isStatic) {
            a.position.x += n.x * depth;
            a.position.y += n.y * depth;
        } else {
            const float half = depth * 0.5f;
            a.position.x += n.x * half;
            a.position.y += n.y * half;
            b.position.x -= n.x * half;
            b.position.y -= n.y * half;
        }
        contact.depth = 0.0f;
        for (int32_t i = 0; i < contactCount; ++i) {
            if (SharesBody(contacts[i], &a, &b))
                BuildContactGeometry(contacts[i]);
        }
    }
}

void NX_CKeltoPhysics::InsertLevelWalls() {
    CLevelMap* map = g_LevelMap;
    if (!map || !map->created || !level || !level->IsLevelRunning())
        return;
    for (int32_t h = 0; h < level->GetHullCount(); ++h) {
        if (!level->GetHullSolid(h))
            continue;
        for (int32_t e = 0; e < level->GetHullEdgeCount(h); ++e)
            map->AddHullEdge(level->GetHullEdge(h, e));
    }
    for (int32_t d = 0; d < level->GetDoorCount(); ++d) {
        CPhysicsSegment* first = level->GetDoorSegment(d, 0);
        if (!first)
            continue;
        map->AddHullEdge(first);
        map->AddHullEdge(level->GetDoorSegment(d, 1));
    }
    map->RemoveDuplicateEdges();
}

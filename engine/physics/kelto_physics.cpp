#include "engine/physics/kelto_physics.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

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
constexpr float kOutOfPlay = std::numeric_limits<float>::infinity();

// A 3 x 3 block with more bodies than this has each body's reach measured.
constexpr int32_t kCrowdedBlock = 64;
constexpr uint32_t kWholeBlock = 0x1FF;  // one bit per cell of the block

// A cell's lists by kind: 0 to 7 the drones of that slot, then units and elements.
constexpr int32_t kUnitList = LevelMapCell::kDroneSlots;
constexpr int32_t kElementList = LevelMapCell::kDroneSlots + 1;

const NX_CPtrArray& OwnList(const LevelMapCell& cell, int32_t kind) {
    return kind == kUnitList ? cell.units : kind == kElementList ? cell.elements : cell.drones[kind];
}

size_t TriangularCells(int64_t row) {
    return size_t(row * (row + 1) / 2);
}

float InverseMass(const CTransform& body) {
    // A body without positive mass cannot take an impulse; treating it as
    // immovable keeps infinities out of the velocities.
    if (body.isStatic || !(body.mass > 0.0f))
        return 0.0f;
    return 1.0f / body.mass;
}

// Square roots of count values in place, four at a time: each as the
// scalar root rounds it, so a batch gives the bits one by one would.
void SquareRoots(float* values, int32_t count) {
    int32_t i = 0;
#if defined(__SSE__)
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps(values + i, _mm_sqrt_ps(_mm_loadu_ps(values + i)));
#endif
    for (; i < count; ++i)
        values[i] = std::sqrt(values[i]);
}

// `when ? value : +infinity` through masks: the keys of a crowd of
// contacts, half in play and half out, are made without a branch.
float ValueOrOut(bool when, float value) {
    const uint32_t keep = 0u - uint32_t(when);
    return std::bit_cast<float>((std::bit_cast<uint32_t>(value) & keep) |
                                (std::bit_cast<uint32_t>(kOutOfPlay) & ~keep));
}

// A velocity pass works on the touching contact that approaches fastest; one
// that approaches slower than the pass works on never wins, so it stays out
// of play (and its changes cost the order nothing).
float VelocityKey(const PhysicsContact& c) {
    return ValueOrOut((c.depth > 0.0f) & (c.closingSpeed < kSeparatingSpeed), c.closingSpeed);
}

// A position pass works on the deepest contact; one no deeper than the slop
// never wins (nor does a depth that is not a number), so it stays out of play.
float DepthKey(const PhysicsContact& c) {
    return ValueOrOut(c.depth > kSlop, -c.depth);
}

}  // namespace

NX_CKeltoPhysics::NX_CKeltoPhysics(NX_CPtrArray* objects, NX_IPhysicsLevel* runningLevel)
    : objectList(objects), level(runningLevel) {
    pairRow = kInitialPairRow;
    pairTableSize = int32_t(TriangularCells(kInitialPairRow));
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
    if (!stepping)
        return;
    // The step holds the body in its body list, the level map and its
    // contacts; going on would read freed memory and could split peers apart.
    LogMessage("Physics: a body left during Step");
    std::fputs("a body left the physics during Step; defer it until Step returns\n", stderr);
    std::abort();
}

void NX_CKeltoPhysics::Step() {
    if (!enabled)
        return;
    stepping = true;
    CollectBodies();
    Damp();
    calledOut = false;
    slotBodies.clear();
    CLevelMap* map = g_LevelMap;
    if (map)
        RebuildMap(map);
    frameContacts = 0;
    frameDroppingSubSteps = 0;
    frameTouching = 0;
    frameImpulses = 0;
    frameCorrections = 0;
    circleContactsDropped = false;
    frameSweeps = 0;
    frameCandidates = 0;
    const bool searchable = map && map->created && map->cells && pairTable && pairTableUsable;
    if (searchable)
        PackCells(*map);
    else
        candidatesSwept = false;
    for (int32_t sub = 0; sub < kSubSteps; ++sub) {
        subStep = sub;
        Integrate();
        contactCount = 0;
        if (searchable) {
            // Only a frame that filed a body twice reads the table; a stamp
            // taken in every sub-step would clear its 125 kB or more once in
            // 255 of them for nothing.
            if (filedTwice)
                NextPairStamp();
            SearchContacts(*map);
        }
        frameContacts += contactCount;
        for (int32_t i = 0; i < contactCount; ++i)
            frameTouching += contacts[i].depth > 0.0f;
        ReportOnlyContacts();
        // Nothing to solve: the solver's lists are built anew by the next
        // sub-step that has contacts (a swarm at rest has none for minutes).
        if (contactCount == 0)
            continue;
        LinkContacts();
        ResolveVelocities();
        CorrectPositions();
    }
    contactCount = 0;
    stepping = false;
}

void NX_CKeltoPhysics::ReportStep() {
    if (circleContactsDropped)
        LogMessage("Physics: Too many contacts");
    circleContactsDropped = false;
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
    turning.clear();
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
        if (TurnsOrScales(body))
            turning.push_back(&body);
    }
}

void NX_CKeltoPhysics::RebuildMap(CLevelMap* map) {
    map->ClearDynamic();
    pairTableUsable = true;
    if (!level || !level->IsLevelRunning())
        return;
    int64_t counter = 0;
    auto index = [&](CTransform* body) {
        body->pairIndex = uint32_t(counter++);
        slotBodies.push_back(body);
    };
    for (int32_t i = 0; i < level->GetUnitCount(); ++i) {
        CTransform* body = level->GetUnitBody(i);
        if (!body || body->collisionMode == 0)
            continue;
        map->AddUnit(body);
        index(body);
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
            index(body);
        }
    }
    for (int32_t i = 0; i < level->GetElementCount(); ++i) {
        CTransform* body = level->GetElementBody(i);
        // An element out of the physics (flying in) meets nothing.
        if (!body || body->collisionMode == 0 || body->physicsEnabled != 1)
            continue;
        map->AddElement(body);
        index(body);
    }
    map->BuildNeighbourLists();
    // The solver assigns its list per slot anew in each sub-step: it keeps
    // room as the slots grew, not a block of each new most (a wall met anew).
    touchingStart.reserve(slotBodies.capacity() + 2);
    filedTwice = false;
    for (size_t i = 0; i < slotBodies.size(); ++i)
        filedTwice |= slotBodies[i]->pairIndex != uint32_t(i);

    if (counter < pairRow)
        return;
    const int64_t row = counter + 50;
    void* grown = row * row <= INT32_MAX ? std::calloc(TriangularCells(row), 1) : nullptr;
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
    pairTableSize = int32_t(TriangularCells(row));
}

bool NX_CKeltoPhysics::TurnsOrScales(const CTransform& body) {
    // Rotate skips zero angles itself. Any angle but a zero of either sign
    // (a number or not) has a bit set besides the sign.
    const float ax = body.angularVelocity.x * kSubStepTime;
    const float ay = body.angularVelocity.y * kSubStepTime;
    const float az = body.angularVelocity.z * kSubStepTime;
    const uint32_t turns = std::bit_cast<uint32_t>(ax) | std::bit_cast<uint32_t>(ay) | std::bit_cast<uint32_t>(az);
    // Adding a zero rate leaves a scale's bits alone unless the scale is -0
    // (it becomes +0) or not a number (which may be quietened).
    const uint32_t rates = std::bit_cast<uint32_t>(body.scaleRate.x) | std::bit_cast<uint32_t>(body.scaleRate.y) |
                           std::bit_cast<uint32_t>(body.scaleRate.z);
    const auto plain = [](float value) { return value == value && std::bit_cast<uint32_t>(value) != 0x80000000u; };
    return turns << 1 != 0 || rates << 1 != 0 || !plain(body.scale.x) || !plain(body.scale.y) ||
           !plain(body.scale.z);
}

inline void NX_CKeltoPhysics::TurnAndScale(CTransform& body) {
    const float ax = body.angularVelocity.x * kSubStepTime;
    const float ay = body.angularVelocity.y * kSubStepTime;
    const float az = body.angularVelocity.z * kSubStepTime;
    const uint32_t turns = std::bit_cast<uint32_t>(ax) | std::bit_cast<uint32_t>(ay) | std::bit_cast<uint32_t>(az);
    if (turns << 1 != 0)
        body.Rotate(ax, ay, az);
    body.scale.x += body.scaleRate.x * kSubStepTime;
    body.scale.y += body.scaleRate.y * kSubStepTime;
    body.scale.z += body.scaleRate.z * kSubStepTime;
}

void NX_CKeltoPhysics::Integrate() {
    const int32_t count = bodies.GetCount();
    if (calledOut) {
        // The callback may have changed any body's turn or scale: every body
        // is read whole for the rest of the frame.
        for (int32_t i = 0; i < count; ++i) {
            CTransform& body = *bodies.Get<CTransform>(i);
            body.position.x += body.velocity.x * kSubStepTime;
            body.position.y += body.velocity.y * kSubStepTime;
            body.position.z += body.velocity.z * kSubStepTime;
            TurnAndScale(body);
        }
        return;
    }
    // Every body moves; only the few that turn or scale are read beyond
    // their position and velocity, the others' axes and scale being left as
    // the whole integration would leave them.
    for (int32_t i = 0; i < count; ++i) {
        CTransform& body = *bodies.Get<CTransform>(i);
        body.position.x += body.velocity.x * kSubStepTime;
        body.position.y += body.velocity.y * kSubStepTime;
        body.position.z += body.velocity.z * kSubStepTime;
    }
    for (CTransform* body : turning)
        TurnAndScale(*body);
}

inline bool NX_CKeltoPhysics::MetBefore(uint32_t indexA, uint32_t indexB) {
    const size_t low = indexA < indexB ? indexA : indexB;
    const size_t high = indexA < indexB ? indexB : indexA;
    // Every filed body's index lies in the table; one changed from outside
    // since the filing must not write past it.
    if (high >= size_t(pairRow))
        return false;
    uint8_t& mark = pairTable[high * (high + 1) / 2 + low];
    if (mark == pairStamp)
        return true;
    mark = pairStamp;
    return false;
}

// A pair with a body that is not a circle: only a circle and a segment
// collide, and such pairs are tested at every meeting.
inline void NX_CKeltoPhysics::MeetPair(CTransform* a, CTransform* b) {
    if (a->shape != kShapeSegment && b->shape != kShapeSegment)
        return;
    TestPair(a, b);
}

void NX_CKeltoPhysics::SearchContacts(CLevelMap& map) {
    const bool stale = RefreshPacked();
    if (!candidatesSwept || stale)
        SweepCandidates(map);
    sweep.map = &map;
    TestCandidates();
}

bool NX_CKeltoPhysics::RefreshPacked() {
    const size_t count = packed.size();
    bool stale = !candidatesSwept || sweptEntries.size() != count || sweptMargin != contactMargin;
    // Through locals: a count kept in the member would be stored and read
    // again at every entry, since an entry's flags may alias it.
    CTransform* const* owners = packedBodies.data();
    PackedShape* shapes = packedShapes.data();
    if (calledOut) {
        // The callback may have grown a body or changed its shape: once it
        // has run, each sub-step of the frame reads them from the bodies.
        for (size_t e = 0; e < count; ++e)
            shapes[e] = {owners[e]->radius, owners[e]->shape != 0 ? kNotCircle : 0};
    }
    PackedBody* entries = packed.data();
    const PackedBody* swept = sweptEntries.data();
    const float* allowance = sweptAllowance.data();
    int32_t others = 0;
    for (size_t e = 0; e < count; ++e) {
        // Of the body only its centre: its size and shape are those read last.
        const Vec3& centre = owners[e]->position;
        const PackedBody now{centre.x, centre.y, shapes[e].radius, shapes[e].flags};
        entries[e] = now;
        others += int32_t(now.flags);
        if (stale)
            continue;
        // Two bodies that each moved (as the crow flies) less than most of
        // their allowance close in by less than the allowances; the rest (at
        // least a twentieth of 2 x 1.5 units) covers the rounding of the
        // distances. A centre that is or was not a number fails the test.
        const PackedBody& then = swept[e];
        const float dx = now.x - then.x;
        const float dy = now.y - then.y;
        const float most = allowance[e] * 0.95f;
        stale = now.flags != (then.flags & kNotCircle) ||
                std::bit_cast<uint32_t>(now.radius) != std::bit_cast<uint32_t>(then.radius) ||
                !(dx * dx + dy * dy <= most * most);
    }
    packedOthers = others;
    return stale;
}

void NX_CKeltoPhysics::SweepCandidates(const CLevelMap& map) {
    candidates.clear();
    candidateWalls.clear();
    sweptEntries = packed;
    sweptMargin = contactMargin;
    sweptAllowance.resize(packed.size());
    // Enough of the body's speed for the frame's remaining sub-steps: a
    // steadily moving swarm then sweeps once a frame, when its filing is new.
    const float covered = kSubStepTime * float(std::max(kAllowanceSubSteps, kSubSteps - subStep));
    for (size_t e = 0; e < packed.size(); ++e) {
        const Vec3& v = packedBodies[e]->velocity;
        const float allowance = kAllowanceBase + (std::fabs(v.x) + std::fabs(v.y)) * covered;
        sweptAllowance[e] = allowance < kAllowanceMost ? allowance : kAllowanceMost;
    }
    candidatesSwept = true;
    frameSweeps++;
    sweptFiling = filing;
    sweptBodies = packedBodies;
    // The sweep's view of each entry: centre and size with its allowance, in
    // rows that four-wide reads may run past by three (a centre that is not
    // a number reaches nothing).
    const size_t rows = packed.size() + 4;
    sweepX.assign(rows, std::numeric_limits<float>::quiet_NaN());
    sweepY.assign(rows, std::numeric_limits<float>::quiet_NaN());
    sweepReach.assign(rows, 0.0f);
    for (size_t e = 0; e < packed.size(); ++e) {
        sweepX[e] = packed[e].x;
        sweepY[e] = packed[e].y;
        sweepReach[e] = std::fabs(packed[e].radius) + sweptAllowance[e];
    }
    if (cellReach.size() != size_t(map.cellCount))
        cellReach.assign(size_t(map.cellCount), CellReach{});
    if (++searchSerial == 0) {
        for (CellReach& reach : cellReach)
            reach.measuredIn = 0;
        searchSerial = 1;
    }
    // Filled cells in ascending index: rows outer, columns inner, those the
    // filing packed; a query made from the callback may append cells (empty
    // ones), which hold nothing to search.
    sweep = SweepCursor{};
    sweep.map = &map;
    sweep.cells = size_t(packedCells);
    sweep.done = false;
}

bool NX_CKeltoPhysics::SweepOn(size_t index) {
    const CLevelMap& map = *sweep.map;
    if (sweep.cell >= 0) {
        // The map may have been built anew since (a frame filed alike).
        SearchBlock& block = sweep.block;
        block.centre = &map.cells[sweep.cell];
        for (int32_t k = 0; k < 9; ++k)
            block.cells[k] = &map.cells[block.indices[k]];
    }
    const std::vector<int32_t>& filled = map.GetFilledCells();
    const size_t listed = candidates.size();
    while (candidates.size() <= index) {
        if (sweep.entry < sweep.entryEnd) {
            SweepEntry(sweep.entry++);
            continue;
        }
        sweep.cell = -1;
        if (sweep.nextCell >= sweep.cells) {
            sweep.done = true;
            frameCandidates += int32_t(candidates.size() - listed);
            return false;
        }
        const int32_t cell = filled[sweep.nextCell++];
        if (map.IsInterior(cell % map.columns, cell / map.columns) && map.cells[cell].filled)
            BeginSweepCell(cell);
    }
    frameCandidates += int32_t(candidates.size() - listed);
    return true;
}

inline void NX_CKeltoPhysics::Record(int32_t kind, int32_t a, int32_t b, const Excluded& excluded) {
    candidates.push_back({a, b, excluded.typeId, uint16_t(kind), uint16_t(excluded.mode)});
}

inline bool NX_CKeltoPhysics::CirclesInReach(const PackedBody& pa, const PackedBody& pb, float margin, float& distanceSq) {
    const float dx = pb.x - pa.x;
    const float dy = pb.y - pa.y;
    const float reach = pa.radius + pb.radius + margin;
    distanceSq = dx * dx + dy * dy;
    return distanceSq < reach * reach;
}

inline bool NX_CKeltoPhysics::PassedOver(const Candidate& pair, const CTransform* a, const CTransform* b) {
    return (pair.excluded == kExcludeValue && b->typeId == pair.excludedType) ||
           (pair.excluded == kExcludeOwnType && b->typeId == a->typeId);
}

// Inline: the search makes most of a crowd's contacts here, one call each.
[[gnu::always_inline]] inline void NX_CKeltoPhysics::AddCircleContact(CTransform* a, CTransform* b, float dx, float dy,
                                                                      float dist) {
    if (contactCount >= kMaxContacts) {
        // TestCandidates stops at the limit before this; logged once after
        // the step (ReportStep), as a line per pair would flood the log.
        circleContactsDropped = true;
        return;
    }
    // Only a touching contact takes part in the velocity passes and the
    // reports: the others' normals wait until a position pass picks them.
    const int32_t slot = contactCount++;
    PhysicsContact& contact = contacts[slot];
    contact.a = a;
    contact.b = b;
    links.Set(slot, SlotOf(a), SlotOf(b));
    if (slot < firstReportOnly && (a->collisionMode == kReportOnly || b->collisionMode == kReportOnly))
        firstReportOnly = slot;
    normalPending[size_t(slot)] = !BuildCircleContactDepth(contact, dx, dy, dist, true);
    if (contact.depth > 0.0f)
        BuildContactResponse(contact);
}

void NX_CKeltoPhysics::TestCandidates() {
    const PackedBody* entries = packed.data();
    CTransform* const* owners = packedBodies.data();
    const float margin = contactMargin;
    // In runs: first the distances of a run's circle pairs, without a branch
    // (the packed centres do not change while the pairs are met), then the
    // pairs in reach and every other pair, in order. At the limit the rest
    // would be dropped: only whether one of them is a circle contact is asked.
    constexpr int32_t kRun = 256;
    int32_t met[kRun];
    float distance[kRun];  // of a met circle pair: its centres' distance
    for (int32_t base = 0; SweptPast(base); base += kRun) {
        if (contactCount >= kMaxContacts) {
            NoteDroppedCircle(base);
            return;
        }
        SweptPast(base + kRun - 1);
        const Candidate* pairs = candidates.data();
        const int32_t total = int32_t(candidates.size());
        const int32_t end = total - base < kRun ? total : base + kRun;
        int32_t count = 0;
        for (int32_t i = base; i < end; ++i) {
            const Candidate& pair = pairs[i];
            const bool circles = pair.kind == kCirclePair;
            // A wall's b is no packed entry: a stands in for it.
            const PackedBody& pa = entries[pair.a];
            const PackedBody& pb = entries[circles ? pair.b : pair.a];
            met[count] = i;
            const bool inReach = CirclesInReach(pa, pb, margin, distance[count]);
            count += !circles || inReach;
        }
        SquareRoots(distance, count);
        for (int32_t m = 0; m < count; ++m) {
            if (contactCount >= kMaxContacts) {
                NoteDroppedCircle(met[m]);
                return;
            }
            const Candidate& pair = pairs[met[m]];
            CTransform* a = owners[pair.a];
            if (pair.kind == kWallPair) {
                CTransform* wall = candidateWalls[size_t(pair.b)];
                if (wall->collisionMode != 0)
                    MeetPair(a, wall);
                continue;
            }
            CTransform* b = owners[pair.b];
            if (PassedOver(pair, a, b))
                continue;
            if (pair.kind == kMeetPair) {
                MeetPair(a, b);
                continue;
            }
            if (filedTwice && MetBefore(a->pairIndex, b->pairIndex))
                continue;
            // Two circles: their centres as packed are where the bodies stand.
            if (Filtered(a, b))
                continue;
            const PackedBody& pa = entries[pair.a];
            const PackedBody& pb = entries[pair.b];
            AddCircleContact(a, b, pb.x - pa.x, pb.y - pa.y, distance[m]);
        }
    }
}

void NX_CKeltoPhysics::NoteDroppedCircle(int32_t from) {
    // A segment contact is dropped silently, so circle pairs alone are
    // tested, as the sub-step would have tested them, up to the first that
    // makes a contact; a pair it marks met is never asked again this sub-step.
    for (int32_t i = from; SweptPast(i); ++i) {
        const Candidate& pair = candidates[size_t(i)];
        float distanceSq;
        if (pair.kind != kCirclePair ||
            !CirclesInReach(packed[size_t(pair.a)], packed[size_t(pair.b)], contactMargin, distanceSq))
            continue;
        CTransform* a = packedBodies[size_t(pair.a)];
        CTransform* b = packedBodies[size_t(pair.b)];
        if (PassedOver(pair, a, b) || (filedTwice && MetBefore(a->pairIndex, b->pairIndex)) || Filtered(a, b))
            continue;
        circleContactsDropped = true;
        ++frameDroppingSubSteps;
        return;
    }
}

void NX_CKeltoPhysics::PackCells(const CLevelMap& map) {
    const size_t starts = size_t(map.cellCount) * kListKinds;
    if (packedStart.size() != starts)
        packedStart.assign(starts, 0);
    packed.clear();
    packedBodies.clear();
    packedShapes.clear();
    packedKind.clear();
    // What the sweep reads besides the entries' centres and sizes: the filed
    // cells, their lists' lengths and their walls.
    filing.clear();
    filing.push_back(uintptr_t(map.columns));
    filing.push_back(uintptr_t(map.rows));
    // Only filled cells hold bodies; the others' entries are never read.
    packedCells = int32_t(map.GetFilledCells().size());
    for (const int32_t index : map.GetFilledCells()) {
        const LevelMapCell& cell = map.cells[index];
        // Only the lists the cell's kinds name are read: a cell holds a kind
        // or two, and its lists' counts lie over several lines.
        const uint32_t kinds = map.OwnKinds(index);
        filing.push_back(uintptr_t(index) << 16 | kinds);
        int32_t* start = &packedStart[size_t(index) * kListKinds];
        for (int32_t kind = 0; kind < kListKinds; ++kind) {
            start[kind] = int32_t(packed.size());
            if (!(kinds >> kind & 1))
                continue;
            const NX_CPtrArray& list = OwnList(cell, kind);
            filing.push_back(uintptr_t(list.GetCount()));
            for (int32_t i = 0; i < list.GetCount(); ++i) {
                CTransform* body = list.Get<CTransform>(i);
                packed.push_back({});
                packedBodies.push_back(body);
                packedShapes.push_back({body->radius, body->shape != 0 ? kNotCircle : 0});
                packedKind.push_back(uint8_t(kind));
            }
        }
        filing.push_back(uintptr_t(cell.hullEdges.GetCount()));
        for (int32_t j = 0; j < cell.hullEdges.GetCount(); ++j)
            filing.push_back(reinterpret_cast<uintptr_t>(cell.hullEdges.GetAt(j)));
    }
    // The sweep copies these: its copies take room as the originals grew,
    // not a block of each new most (the filled cells keep reaching one).
    sweptFiling.reserve(filing.capacity());
    sweptBodies.reserve(packedBodies.capacity());
    sweptEntries.reserve(packed.capacity());
    for (std::vector<float>* row : {&sweepX, &sweepY, &sweepReach})
        row->reserve(packed.capacity() + 4);
    // The sweep's candidates follow from the filing and the entries' centres
    // and sizes alone, so those of an earlier frame filed alike stand while
    // no entry has moved too far since (RefreshPacked).
    if (filing != sweptFiling || packedBodies != sweptBodies)
        candidatesSwept = false;
}

void NX_CKeltoPhysics::MeasureCell(int32_t cellIndex, const LevelMapCell& cell, CellReach& reach) const {
    reach = CellReach{};
    reach.measuredIn = searchSerial;
    // The cell's entries lie together, its kinds in turn.
    {
        const int32_t first = EntryOf(cellIndex, 0, 0);
        const int32_t end = EntryOf(cellIndex, kElementList, cell.elements.GetCount());
        for (int32_t e = first; e < end; ++e) {
            const PackedBody& body = sweptEntries[size_t(e)];
            if (body.flags & kNotCircle) {
                reach.otherShapes = true;
                continue;
            }
            // A centre that is not a number reaches nothing and stays out of the box.
            const float r = std::fabs(body.radius) + sweptAllowance[size_t(e)];
            if (body.x < reach.minX)
                reach.minX = body.x;
            if (body.x > reach.maxX)
                reach.maxX = body.x;
            if (body.y < reach.minY)
                reach.minY = body.y;
            if (body.y > reach.maxY)
                reach.maxY = body.y;
            if (r > reach.radius)
                reach.radius = r;
        }
    }
}

uint32_t NX_CKeltoPhysics::ReachMask(int32_t aEntry, const SearchBlock& block, uint32_t wanted) {
    const PackedBody& a = sweptEntries[size_t(aEntry)];
    if (!block.crowded || (a.flags & kNotCircle))
        return wanted;
    const float x = a.x, y = a.y;
    // Two circles touch within |r1 + r2 + margin| (the reach is squared), so
    // sizes bound it whatever their signs; candidates reach both allowances further.
    const float own = std::fabs(a.radius) + std::fabs(contactMargin) + sweptAllowance[size_t(aEntry)];
    uint32_t mask = 0;
    for (uint32_t cells = wanted; cells; cells &= cells - 1) {
        const int32_t k = std::countr_zero(cells);
        CellReach& cell = cellReach[size_t(block.indices[k])];
        // Measured once per sweep, when first wanted.
        if (cell.measuredIn != searchSerial)
            MeasureCell(block.indices[k], *block.cells[k], cell);
        // Beyond the bound on one axis is out of reach; the slack covers the
        // rounding of the pair's own test. Comparisons with a value that is not
        // a number fail, which keeps the cell.
        const float bound = (own + cell.radius) * 1.001f + 0.001f;
        if (!cell.otherShapes &&
            (cell.minX - x > bound || x - cell.maxX > bound || cell.minY - y > bound || y - cell.maxY > bound))
            continue;
        mask |= 1u << k;
    }
    return mask;
}

inline void NX_CKeltoPhysics::TestAgainstBlock(int32_t aEntry, uint32_t inReach, const SearchBlock& block,
                                               int32_t kind, const Excluded& excluded, bool symmetric) {
    const uint32_t cells = block.present[kind] & inReach;
    if (cells)
        TestAgainstCells(aEntry, cells, block, kind, excluded, symmetric);
}

void NX_CKeltoPhysics::TestAgainstCells(int32_t aEntry, uint32_t cells, const SearchBlock& block, int32_t kind,
                                        const Excluded& excluded, bool symmetric) {
    // B's cells in block order, each list in its order: the order of the
    // cell's near list, which the search is specified by.
    const PackedBody& self = sweptEntries[size_t(aEntry)];
    const float allowance = sweptAllowance[size_t(aEntry)];
    for (uint32_t rest = cells; rest; rest &= rest - 1) {
        const int32_t k = std::countr_zero(rest);
        const int32_t first = EntryOf(block.indices[k], kind, 0);
        const int32_t count = OwnList(*block.cells[k], kind).GetCount();
        if (self.flags & kNotCircle) {
            for (int32_t j = first; j < first + count; ++j)
                Record(kMeetPair, aEntry, j, excluded);
            continue;
        }
        // Entries are packed in the order their bodies search, so a
        // symmetric list's entries up to a's own have searched already; with
        // no other shape filed, none of them is met here.
        int32_t from = first;
        if (symmetric && packedOthers == 0 && from <= aEntry)
            from = aEntry + 1;
        if (packedOthers == 0) {
            RecordInReach(aEntry, from, first + count, excluded);
            continue;
        }
        const PackedBody* entries = sweptEntries.data();
        for (int32_t j = from; j < first + count; ++j) {
            const PackedBody& entry = entries[j];
            if (entry.flags != 0) {
                if (entry.flags & kNotCircle) {
                    Record(kMeetPair, aEntry, j, excluded);
                    continue;
                }
                // Circles are tested once per pair and sub-step, whichever
                // order met them first, and the filters of the pair test are
                // not symmetric, so the first meeting decides: a partner that
                // searched already met a then, if in reach (the distance is
                // the same to the bit in both orders).
                if (symmetric)
                    continue;
            }
            // Within both radii, the margin and the skin; the slack covers
            // the rounding of the sub-steps' own test.
            const float dx = entry.x - self.x;
            const float dy = entry.y - self.y;
            const float wide =
                (std::fabs(self.radius + entry.radius + contactMargin) + allowance + sweptAllowance[size_t(j)]) * 1.001f +
                0.001f;
            if (dx * dx + dy * dy < wide * wide)
                Record(kCirclePair, aEntry, j, excluded);
        }
    }
}

template <typename Hit>
inline void NX_CKeltoPhysics::ForEachInReach(int32_t aEntry, int32_t from, int32_t end, Hit&& hit) {
    // Four entries at a time. Any wider test serves: the sub-steps decide
    // each pair by its own test, so this only has to keep every pair that
    // can come within reach, and |r1 + r2 + margin| is at most the sum of
    // the sizes.
    using Lanes = float __attribute__((vector_size(16)));
    const PackedBody& self = sweptEntries[size_t(aEntry)];
    const float own = std::fabs(self.radius) + std::fabs(contactMargin) + sweptAllowance[size_t(aEntry)];
    const Lanes ax = Lanes{} + self.x;
    const Lanes ay = Lanes{} + self.y;
    for (int32_t j = from; j < end; j += 4) {
        Lanes x, y, reach;
        std::memcpy(&x, &sweepX[size_t(j)], sizeof x);
        std::memcpy(&y, &sweepY[size_t(j)], sizeof y);
        std::memcpy(&reach, &sweepReach[size_t(j)], sizeof reach);
        const Lanes dx = x - ax;
        const Lanes dy = y - ay;
        const Lanes wide = (reach + own) * 1.001f + 0.001f;
        const auto in = dx * dx + dy * dy < wide * wide;
#if defined(__SSE__)
        uint32_t lanes = uint32_t(_mm_movemask_ps(__m128(in)));
#else
        uint32_t lanes = uint32_t(in[0] & 1) | uint32_t(in[1] & 1) << 1 | uint32_t(in[2] & 1) << 2 |
                         uint32_t(in[3] & 1) << 3;
#endif
        if (end - j < 4)
            lanes &= (1u << (end - j)) - 1;
        for (; lanes; lanes &= lanes - 1)
            hit(j + std::countr_zero(lanes));
    }
}

void NX_CKeltoPhysics::RecordInReach(int32_t aEntry, int32_t from, int32_t end, const Excluded& excluded) {
    ForEachInReach(aEntry, from, end, [&](int32_t j) { Record(kCirclePair, aEntry, j, excluded); });
}

void NX_CKeltoPhysics::SweepDrone(int32_t aEntry, int32_t slot, uint32_t inReach, const SearchBlock& block,
                                  const Excluded& ownUnit) {
    // A cell's entries lie together, drones by slot, then units, then
    // elements: one pass over each cell in reach tests them all, and the
    // pairs are then put in the order the lists give (units, elements, the
    // other slots' drones; each kind by cell, then list order).
    sweepHits.clear();
    for (uint32_t rest = inReach; rest; rest &= rest - 1) {
        const int32_t k = std::countr_zero(rest);
        const int32_t cellIndex = block.indices[k];
        const int32_t drones = EntryOf(cellIndex, 0, 0);
        const int32_t others = EntryOf(cellIndex, kUnitList, 0);
        const int32_t end = EntryOf(cellIndex, kElementList, block.cells[k]->elements.GetCount());
        // Drones up to a's own entry have searched already and met a then;
        // a's own slot, which it never meets, is passed over whole (in a
        // one-player level it is nearly every entry).
        const int32_t from = std::min(std::max(drones, aEntry + 1), others);
        const int32_t ownFirst = EntryOf(cellIndex, slot, 0);
        const int32_t ownEnd = EntryOf(cellIndex, slot + 1, 0);
        const auto hit = [&](int32_t j) {
            const int32_t kind = packedKind[size_t(j)];
            sweepHits.push_back({j, kind == kUnitList ? 0 : kind == kElementList ? 1 : 2 + kind});
        };
        if (from < ownFirst)
            ForEachInReach(aEntry, from, ownFirst, hit);
        ForEachInReach(aEntry, std::max(from, ownEnd), end, hit);
    }
    // By kind, in the order found within a kind: as found when that is so
    // already (a drone meets one or two bodies, mostly of one kind).
    const size_t start = candidates.size();
    const Excluded none;
    bool ordered = true;
    for (size_t h = 1; h < sweepHits.size(); ++h)
        ordered &= sweepHits[h - 1].rank <= sweepHits[h].rank;
    if (ordered) {
        for (const SweepHit& hit : sweepHits)
            Record(kCirclePair, aEntry, hit.entry, hit.rank == 0 ? ownUnit : none);
        return;
    }
    int32_t first[kSweepRanks + 1] = {};
    for (const SweepHit& hit : sweepHits)
        ++first[hit.rank + 1];
    for (int32_t r = 1; r <= kSweepRanks; ++r)
        first[r] += first[r - 1];
    candidates.resize(start + sweepHits.size());
    for (const SweepHit& hit : sweepHits) {
        const Excluded& excluded = hit.rank == 0 ? ownUnit : none;
        candidates[start + size_t(first[hit.rank]++)] = {aEntry, hit.entry, excluded.typeId, uint16_t(kCirclePair),
                                                         uint16_t(excluded.mode)};
    }
}

void NX_CKeltoPhysics::BeginSweepCell(int32_t index) {
    // The pairs are met in the order of the lists the search is specified by:
    // for each body of list A, the bodies of list B in order, list B being the
    // cell's near lists (the 3 x 3 block's own lists, block in row order),
    // then its walls. They are read where they lie, not copied, and a body in
    // a crowded block skips the block's cells it cannot reach: pairs out of
    // reach change nothing.
    const CLevelMap& map = *sweep.map;
    SearchBlock& block = sweep.block;
    block = SearchBlock{};
    block.centre = &map.cells[index];
    // The near lists count the block's bodies.
    const int32_t crowd = block.centre->nearCount;
    // With few bodies around every body reads the whole block; in a crowded
    // block each body's reach is measured against the cells that hold any.
    block.crowded = crowd > kCrowdedBlock;
    int32_t k = 0;
    for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx, ++k) {
            block.indices[k] = index + dy * map.columns + dx;
            block.cells[k] = &map.cells[block.indices[k]];
        }
    }
    // Each cell's own kinds say which of its lists hold bodies.
    for (k = 0; k < 9; ++k) {
        for (uint32_t kinds = map.OwnKinds(block.indices[k]); kinds; kinds &= kinds - 1)
            block.present[std::countr_zero(kinds)] |= 1u << k;
    }
    // The cells holding anything a slot's drones meet (not their own slot):
    // the other slots' cells, those before it and those after it.
    constexpr int32_t kSlots = LevelMapCell::kDroneSlots;
    uint32_t after[kSlots + 1] = {};
    for (int32_t slot = kSlots - 1; slot >= 0; --slot)
        after[slot] = after[slot + 1] | block.present[slot];
    uint32_t before = block.present[kUnitList] | block.present[kElementList];
    for (int32_t slot = 0; slot < kSlots; ++slot) {
        sweep.droneWanted[slot] = before | after[slot + 1];
        before |= block.present[slot];
    }
    // The cell's bodies lie together in the order they search: drones by
    // their owner's slot, units, elements.
    sweep.cell = index;
    sweep.entry = EntryOf(index, 0, 0);
    sweep.entryEnd = EntryOf(index, kElementList, block.centre->elements.GetCount());
}

void NX_CKeltoPhysics::SweepEntry(int32_t entry) {
    static_assert(kListKinds - 2 == LevelMapCell::kDroneSlots);
    const SearchBlock& block = sweep.block;
    const LevelMapCell& cell = *block.centre;
    const int32_t kind = packedKind[size_t(entry)];
    const Excluded none;
    MarkSearched(entry);
    if (kind < kUnitList) {
        // A drone against other players' units, elements, other slots' drones
        // and walls. A unit body's type id is 100 + its player id.
        const Excluded ownUnit{kExcludeValue, 100 + kind};
        const uint32_t wanted = sweep.droneWanted[kind];
        const uint32_t inReach = wanted ? ReachMask(entry, block, wanted) : 0;
        if (packedOthers == 0) {
            SweepDrone(entry, kind, inReach, block, ownUnit);
        } else {
            // Units and elements never search drones: those pairs meet only here.
            TestAgainstBlock(entry, inReach, block, kUnitList, ownUnit, false);
            TestAgainstBlock(entry, inReach, block, kElementList, none, false);
            for (int32_t other = 0; other < LevelMapCell::kDroneSlots; ++other) {
                if (other != kind)
                    TestAgainstBlock(entry, inReach, block, other, none, true);
            }
        }
    } else if (kind == kUnitList) {
        // A unit against other players' units, elements and walls.
        const Excluded ownPlayer{kExcludeOwnType, 0};
        const uint32_t inReach = ReachMask(entry, block, block.present[kUnitList] | block.present[kElementList]);
        TestAgainstBlock(entry, inReach, block, kUnitList, ownPlayer, true);
        TestAgainstBlock(entry, inReach, block, kElementList, none, false);
    } else {
        // An element against elements and walls.
        TestAgainstBlock(entry, ReachMask(entry, block, block.present[kElementList]), block, kElementList, none, true);
    }
    TestAgainstWalls(entry, cell);
}

void NX_CKeltoPhysics::TestAgainstWalls(int32_t aEntry, const LevelMapCell& cell) {
    // Every wall of the cell, since a wall's collision mode is read at each
    // sub-step; the segment test's own box check is cheap.
    for (int32_t j = 0; j < cell.hullEdges.GetCount(); ++j) {
        Record(kWallPair, aEntry, int32_t(candidateWalls.size()), Excluded{});
        candidateWalls.push_back(cell.hullEdges.Get<CTransform>(j));
    }
}

void NX_CKeltoPhysics::NextPairStamp() {
    if (++pairStamp == 0) {
        std::memset(pairTable, 0, size_t(pairTableSize));
        pairStamp = 1;
    }
}

inline bool NX_CKeltoPhysics::Filtered(const CTransform* a, const CTransform* b) {
    if (a == b || (a->isStatic && b->isStatic))
        return true;
    if (int32_t(a->filterFlags) > 0 || int32_t(b->filterFlags) > 0) {
        if ((a->filterFlags & 1) && b->typeId != kWallType)
            return true;  // a touches walls only
        if (b->filterFlags & 1)
            return true;
        if ((b->filterFlags & 2) && a->typeId < 100)
            return true;
        if ((a->filterFlags & 4) && b->typeId == kElementType)
            return true;
        if ((b->filterFlags & 4) && a->typeId == kElementType)
            return true;
    }
    return a->group >= 1 && a->group == b->group &&
           !(a->typeId >= 100 && a->typeId <= 199 && b->typeId >= 100 && b->typeId <= 199);
}

void NX_CKeltoPhysics::TestPair(CTransform* a, CTransform* b) {
    if (Filtered(a, b))
        return;
    if (a->shape == 0 && b->shape == 0) {
        const float dx = b->position.x - a->position.x;
        const float dy = b->position.y - a->position.y;
        AddCircleContact(a, b, dx, dy, std::sqrt(dx * dx + dy * dy));
    } else if (a->shape == 0 && b->shape == kShapeSegment)
        SegmentTest(a, b);
    else if (a->shape == kShapeSegment && b->shape == 0)
        SegmentTest(b, a);
}

void NX_CKeltoPhysics::SegmentTest(CTransform* circle, CTransform* segment) {
    const auto& wall = static_cast<const CPhysicsSegment&>(*segment);
    const float reach = contactMargin + circle->radius;
    const Vec3& centre = circle->position;
    const Vec3 end = wall.End();
    // Farther than the reach from the wall's box on one axis: the probe cannot
    // cross the wall and neither end point is in reach (the slack covers the
    // rounding of those tests).
    const float bound = std::fabs(reach) * 1.001f + 0.001f;
    const float lowX = wall.position.x < end.x ? wall.position.x : end.x;
    const float highX = wall.position.x < end.x ? end.x : wall.position.x;
    const float lowY = wall.position.y < end.y ? wall.position.y : end.y;
    const float highY = wall.position.y < end.y ? end.y : wall.position.y;
    if (lowX - centre.x > bound || centre.x - highX > bound || lowY - centre.y > bound || centre.y - highY > bound)
        return;
    const Vec3 probe{centre.x + wall.normal.x * reach, centre.y + wall.normal.y * reach, centre.z};
    bool touching = SegmentIntersection(centre, probe, wall.position, end);
    if (!touching) {
        const float reachSq = reach * reach;
        const float sx = centre.x - wall.position.x, sy = centre.y - wall.position.y;
        const float ex = centre.x - end.x, ey = centre.y - end.y;
        touching = sx * sx + sy * sy < reachSq || ex * ex + ey * ey < reachSq;
    }
    if (!touching)
        return;
    if (contactCount >= kMaxContacts)
        return;  // silently, unlike circle pairs
    if (contactCount < firstReportOnly &&
        (circle->collisionMode == kReportOnly || segment->collisionMode == kReportOnly))
        firstReportOnly = contactCount;
    links.Set(contactCount, SlotOf(circle), SlotOf(segment));
    normalPending[size_t(contactCount)] = false;
    PhysicsContact& contact = contacts[contactCount++];
    contact.a = circle;
    contact.b = segment;
    BuildContactGeometry(contact);
    BuildContactResponse(contact);
}

void NX_CKeltoPhysics::ReportOnlyContacts() {
    // No contact before the first found with a report-only body has one: no
    // callback has run since the search that could have made one so.
    int32_t i = firstReportOnly < contactCount ? firstReportOnly : contactCount;
    firstReportOnly = kMaxContacts;
    while (i < contactCount) {
        PhysicsContact& contact = contacts[i];
        if (contact.a->collisionMode != kReportOnly && contact.b->collisionMode != kReportOnly) {
            ++i;
            continue;
        }
        if (contact.depth > 0.0f && contactCallback) {
            calledOut = true;
            contactCallback(contact.a->typeId, contact.a->userData, contact.b->typeId, contact.b->userData,
                            NormalSpeedSum(contact));
        }
        // The last contact fills the hole and is examined next.
        contacts[i] = contacts[--contactCount];
        normalPending[size_t(i)] = normalPending[size_t(contactCount)];
        links.Set(i, links.SlotA(contactCount), links.SlotB(contactCount));
    }
}

inline int32_t NX_CKeltoPhysics::SlotOf(CTransform* body) {
    const uint32_t index = body->pairIndex;
    if (index < slotBodies.size() && slotBodies[index] == body)
        return int32_t(index);
    return NewSlotOf(body);
}

int32_t NX_CKeltoPhysics::NewSlotOf(CTransform* body) {
    if (body->shape != kShapeSegment) {
        // Contacts hold only circles the map filed this frame, under their
        // pair index; this finds one whose index was changed from outside.
        for (size_t i = 0; i < slotBodies.size(); ++i) {
            if (slotBodies[i] == body)
                return int32_t(i);
        }
    }
    // A wall segment met for the first time this frame: the map files no
    // segment, so its pair index means nothing else and keeps its slot.
    slotBodies.push_back(body);
    if (body->shape == kShapeSegment)
        body->pairIndex = uint32_t(slotBodies.size() - 1);
    return int32_t(slotBodies.size() - 1);
}

void NX_CKeltoPhysics::LinkContacts() {
    // Each contact's slots were set as it was made (and moved with it).
    links.Build(contactCount, int32_t(slotBodies.size()));
}

void NX_CKeltoPhysics::ListTouching() {
    // The touching contacts first, picked without a branch, then listed
    // under their slots: a slot's list runs from touchingStart[slot] to
    // touchingStart[slot + 1].
    int32_t touching = 0;
    for (int32_t i = 0; i < contactCount; ++i) {
        touchingContacts[size_t(touching)] = i;
        touching += contacts[i].depth > 0.0f;
    }
    const size_t slots = slotBodies.size();
    touchingStart.assign(slots + 2, 0);
    for (int32_t k = 0; k < touching; ++k) {
        const int32_t i = touchingContacts[size_t(k)];
        ++touchingStart[size_t(links.SlotA(i)) + 2];
        ++touchingStart[size_t(links.SlotB(i)) + 2];
    }
    for (size_t slot = 2; slot < slots + 2; ++slot)
        touchingStart[slot] += touchingStart[slot - 1];
    touchingList.resize(size_t(touchingStart[slots + 1]));
    // Each slot's list fills from touchingStart[slot + 1], which moves on to its end.
    for (int32_t k = 0; k < touching; ++k) {
        const int32_t i = touchingContacts[size_t(k)];
        touchingList[size_t(touchingStart[size_t(links.SlotA(i)) + 1]++)] = i;
        touchingList[size_t(touchingStart[size_t(links.SlotB(i)) + 1]++)] = i;
    }
}

void NX_CKeltoPhysics::ResolveVelocities() {
    // Only touching contacts take part: the passes change velocities, not depths.
    velocityOrder.Reset(contactCount);
    velocityOrder.EnterEach([this](int32_t i, bool& in) {
        in = contacts[i].depth > 0.0f;
        return VelocityKey(contacts[i]);
    });
    velocityOrder.Build();
    ListTouching();
    // Each contact's closing speed depends on its own bodies alone, and the
    // order searches the changed keys together, so the contacts of the two
    // bodies are visited in any order (one of both, twice).
    const auto update = [this](int32_t slot) {
        for (int32_t k = touchingStart[size_t(slot)]; k < touchingStart[size_t(slot) + 1]; ++k) {
            PhysicsContact& touching = contacts[touchingList[size_t(k)]];
            UpdateClosingSpeed(touching);
            velocityOrder.UpdateEntered(touchingList[size_t(k)], VelocityKey(touching));
        }
    };
    for (int32_t pass = 0; pass < velocityIterations; ++pass) {
        // The touching contact that approaches fastest; on equal speeds the earliest.
        const int32_t best = velocityOrder.Winner();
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
            frameImpulses++;
            calledOut |= contactCallback != nullptr;
            if (contactCallback)
                contactCallback(a.typeId, a.userData, b.typeId, b.userData, NormalSpeedSum(contact));
        }
        // Every contact of either body, also through a static one: the
        // callback may have changed any body's velocity. A contact that does
        // not touch never takes part in these passes (its depth stays until
        // the position passes), so its closing speed is never read.
        update(links.SlotA(best));
        update(links.SlotB(best));
    }
}

void NX_CKeltoPhysics::CorrectPositions() {
    // Whether a contact's B is static does not change during the passes.
    staticOrder.Reset(contactCount);
    movingOrder.Reset(contactCount);
    ContactTournament::EnterEach(staticOrder, movingOrder, [this](int32_t i, bool& againstStatic) {
        againstStatic = contacts[i].b->isStatic;
        inStaticOrder[size_t(i)] = againstStatic;
        return DepthKey(contacts[i]);
    });
    staticOrder.Build();
    movingOrder.Build();
    for (int32_t pass = 0; pass < positionIterations; ++pass) {
        // The deepest contact against a static body goes first when it
        // overlaps beyond the slop; else the deepest against a moving one.
        // On equal depths the earliest.
        const int32_t deepestStatic = staticOrder.Winner();
        const float staticDepth = deepestStatic >= 0 ? contacts[deepestStatic].depth : -1.0f;
        const int32_t chosen = staticDepth > kSlop ? deepestStatic : movingOrder.Winner();
        if (chosen < 0 || !(contacts[chosen].depth > kSlop))
            return;

        PhysicsContact& contact = contacts[chosen];
        if (normalPending[size_t(chosen)])
            BuildContactNormal(contact);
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
        frameCorrections++;
        contact.depth = 0.0f;
        // Rebuilt in contact order (this one too): coincident circles draw
        // their signs from the game's generator, so the order is the draws'
        // order. The circles' distances are measured first, their roots
        // taken together.
        int32_t count = 0;
        links.ForEachSharing(links.SlotA(chosen), links.SlotB(chosen), [this, &count](int32_t i) {
            const PhysicsContact& shared = contacts[i];
            const float dx = shared.b->position.x - shared.a->position.x;
            const float dy = shared.b->position.y - shared.a->position.y;
            rebuilt[size_t(count)] = {i, dx, dy};
            rebuiltDistance[size_t(count)] = dx * dx + dy * dy;
            ++count;
        });
        SquareRoots(rebuiltDistance.data(), count);
        for (int32_t k = 0; k < count; ++k) {
            const Rebuilt& entry = rebuilt[size_t(k)];
            PhysicsContact& shared = contacts[entry.contact];
            const bool normal = shared.b->shape == kShapeSegment
                                    ? BuildContactDepth(shared)
                                    : BuildCircleContactDepth(shared, entry.dx, entry.dy, rebuiltDistance[size_t(k)], false);
            normalPending[size_t(entry.contact)] = !normal;
            (inStaticOrder[size_t(entry.contact)] ? staticOrder : movingOrder)
                .UpdateEntered(entry.contact, DepthKey(shared));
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

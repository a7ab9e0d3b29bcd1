#pragma once
#include <cstdint>

#include "engine/core/ptr_array.h"
#include "engine/physics/contact.h"
#include "engine/physics/physics_engine.h"

class CLevelMap;
struct LevelMapCell;

// The engine's contact physics: circles (units, drones, elements) against each
// other and against one-sided wall segments, in ten sub-steps per frame, with
// contacts found through the level map (g_LevelMap). The result depends only
// on the bodies, the lists' order and the game's random generator, so every
// peer of a lockstep game computes the same frame.
//
// The contact callback runs inside Step. It may change bodies' fields but must
// not delete a body or switch its physics off: callers defer that until Step
// returns, and debug builds stop at a RemoveBody made during Step.
class NX_CKeltoPhysics final : public NX_IPhysicsEngine {
public:
    static constexpr int32_t kMaxContacts = 5000;
    static constexpr int32_t kListGrowStep = 500;
    static constexpr int32_t kInitialPairRow = 500;
    static constexpr int32_t kSubSteps = 10;
    static constexpr float kSubStepTime = 0.1f;

    // objectList is the engine's list of graphic objects, walked at every step
    // for the bodies whose physics flag is set; null steps no bodies.
    explicit NX_CKeltoPhysics(NX_CPtrArray* objectList, NX_IPhysicsLevel* level = nullptr);
    ~NX_CKeltoPhysics() override;
    NX_CKeltoPhysics(const NX_CKeltoPhysics&) = delete;
    NX_CKeltoPhysics& operator=(const NX_CKeltoPhysics&) = delete;

    // One physics frame: damping, map rebuild, ten sub-steps of integration,
    // contact search, reports, impulses and position correction.
    void Step() override;
    // Bodies are taken from the object list at every step, so these only
    // guard the rule that no body leaves while Step runs.
    void AddBody(CTransform* body) override;
    void RemoveBody(CTransform* body) override;
    void SetContactCallback(ContactCallback callback) override { contactCallback = callback; }
    void SetLevel(NX_IPhysicsLevel* runningLevel) override { level = runningLevel; }
    // Enters the edges of every solid hull and both segments of every door
    // (when its first exists) into g_LevelMap, then removes duplicates;
    // nothing while no level runs or the editor is active.
    void InsertLevelWalls() override;

    void SetEnabled(uint32_t on) override { enabled = on; }
    uint32_t IsEnabled() const { return enabled; }
    bool IsStepping() const { return stepping; }
    int32_t GetPairRowLength() const { return pairRow; }
    int32_t GetPairTableSize() const { return pairTableSize; }
    const NX_CPtrArray& GetBodies() const { return bodies; }

    NX_CPtrArray candidatesA{kListGrowStep};  // list A of the pair test, CTransform*
    NX_CPtrArray candidatesB{kListGrowStep};  // list B of the pair test
    NX_CPtrArray bodies{kListGrowStep};       // bodies of this step, refilled from the object list
    uint8_t* pairTable = nullptr;             // pairRow x pairRow marks: circle pair tested this sub-step
    int32_t pairTableSize = 0;                // bytes
    int32_t pairRow = 0;                      // row length n
    PhysicsContact* contacts = nullptr;       // kMaxContacts records, zeroed at construction
    int32_t contactCount = 0;
    int32_t positionIterations = 100;
    int32_t velocityIterations = 100;
    float contactMargin = 5.0f;               // contacts form this far beyond touching, world units
    uint32_t enabled = 1;                     // 0: Step does nothing (paused or stalled frame)
    ContactCallback contactCallback = nullptr;
    int32_t frameContacts = 0;                // contacts the searches of the last stepped frame made (a figure for tests and benchmarks)
    int32_t frameDroppedContacts = 0;         // contacts of that frame dropped at the 5,000 limit (logged once per frame)

private:
    void CollectBodies();
    void Damp();
    void RebuildMap(CLevelMap* map);
    void Integrate();
    void SearchContacts(CLevelMap& map);
    void SearchCell(LevelMapCell& cell);
    void AddActiveEdges(const LevelMapCell& cell);
    void PairTest();
    void CircleTest(CTransform* a, CTransform* b);
    void SegmentTest(CTransform* circle, CTransform* segment);
    void ReportOnlyContacts();
    void ResolveVelocities();
    void CorrectPositions();

    NX_CPtrArray* objectList;     // the engine's graphic objects; not owned
    NX_IPhysicsLevel* level;      // the running level; null while none runs
    bool pairTableUsable = true;  // false for a frame whose pair table could not grow
    bool stepping = false;        // true while Step runs
    bool loggedTooMany = false;   // the contact limit was reported in this frame
};

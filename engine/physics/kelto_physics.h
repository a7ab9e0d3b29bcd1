#pragma once
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/core/ptr_array.h"
#include "engine/physics/contact.h"
#include "engine/physics/contact_links.h"
#include "engine/physics/contact_tournament.h"
#include "engine/physics/physics_engine.h"

class CLevelMap;
struct LevelMapCell;

// What a sub-step's search knows of one cell's own bodies: the box of its
// circles' centres and their largest radius, so that a body skips the
// neighbour cells it cannot reach. A cell with no circle has min above max.
struct CellReach {
    float minX = std::numeric_limits<float>::infinity();  // world units
    float minY = std::numeric_limits<float>::infinity();
    float maxX = -std::numeric_limits<float>::infinity();
    float maxY = -std::numeric_limits<float>::infinity();
    float radius = 0.0f;           // the largest size of a circle's radius plus its allowance
    bool otherShapes = false;      // holds a body that is not a circle: never skipped
    uint32_t measuredIn = 0;       // the sweep it was measured in; 0 never
};

// The engine's contact physics: circles (units, drones, elements) against each
// other and against one-sided wall segments, in ten sub-steps per frame, with
// contacts found through the level map (g_LevelMap). The result depends only
// on the bodies, the lists' order and the game's random generator, so every
// peer of a lockstep game computes the same frame.
//
// The contact callback runs inside Step. It may change bodies' fields but must
// not delete a body or switch its physics off: callers defer that until Step
// returns. A body that leaves during Step (RemoveBody) ends the program with a
// message, since the step still holds it in its lists and contacts.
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
    // Logs "Physics: Too many contacts" once when the last step dropped
    // circle contacts at the limit.
    void ReportStep() override;
    // Bodies are taken from the object list at every step, so these only
    // guard the rule that no body leaves while Step runs. The engine calls
    // RemoveBody also for a graphic object that leaves with its physics flag
    // off but takes part in contacts, as the level may file such a body.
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

    NX_CPtrArray bodies{kListGrowStep};       // bodies of this step, refilled from the object list
    // One byte per unordered pair of pair indices (i <= j at j (j + 1) / 2 + i):
    // the pair was met in the sub-step whose stamp it holds. Read only in a
    // frame that filed a body twice (see filedTwice), whose sub-steps alone
    // take a new stamp. Stamps run 1..255, so the table is cleared once in
    // 255 such sub-steps, not in every one.
    uint8_t* pairTable = nullptr;
    int32_t pairTableSize = 0;                // bytes: pairRow (pairRow + 1) / 2
    int32_t pairRow = 0;                      // pair indices the table holds
    uint8_t pairStamp = 0;                    // the stamp of the last sub-step that read the table; 0 before the first
    PhysicsContact* contacts = nullptr;       // kMaxContacts records, zeroed at construction
    int32_t contactCount = 0;
    int32_t positionIterations = 100;
    int32_t velocityIterations = 100;
    float contactMargin = 5.0f;               // contacts form this far beyond touching, world units
    uint32_t enabled = 1;                     // 0: Step does nothing (paused or stalled frame)
    ContactCallback contactCallback = nullptr;
    int32_t frameSweeps = 0;                  // sweeps for candidate pairs in that frame (a figure for tests and benchmarks)
    int32_t frameCandidates = 0;              // candidate pairs the sweeps listed in that frame (a figure for tests and benchmarks)
    int32_t frameContacts = 0;                // contacts the searches of the last stepped frame made (a figure for tests and benchmarks)
    // Sub-steps of that frame that dropped circle contacts at the 5,000 limit
    // (logged once by ReportStep). How many were dropped is not known: the
    // pairs past the limit are tested only until the first circle contact.
    int32_t frameDroppingSubSteps = 0;
    int32_t frameTouching = 0;                // of frameContacts, those overlapping when found (depth > 0)
    int32_t frameImpulses = 0;                // impulses the velocity passes of that frame applied
    int32_t frameCorrections = 0;             // moves the position passes of that frame made

private:
    void CollectBodies();
    void Damp();
    void RebuildMap(CLevelMap* map);
    // Whether a body's axes turn or its scale's bits change in the sub-steps.
    static bool TurnsOrScales(const CTransform& body);
    static void TurnAndScale(CTransform& body);
    void Integrate();
    void SearchContacts(CLevelMap& map);
    // The search's pairs, in its order, are decided by the frame's filing,
    // which holds for all ten sub-steps: only the distances change. A sweep
    // of the filed cells lists the candidates, the pairs within their reach
    // plus both bodies' allowances, and each sub-step tests the list in
    // order. The list stands while no filed body has moved most of its
    // allowance since the sweep, so no pair that comes within reach is
    // missing from it. A body's allowance grows with its speed, so that a
    // fast one does not force a sweep at every sub-step.
    static constexpr float kAllowanceBase = 1.5f;       // world units
    static constexpr int32_t kAllowanceSubSteps = 4;    // sub-steps of the body's speed it covers at least
    static constexpr float kAllowanceMost = 40.0f;      // world units; also for a speed that is not a number
    enum CandidateKind : uint32_t {
        kCirclePair = 0,  // two circles: the distance decides
        kMeetPair = 1,    // a body that is not a circle: the whole pair test
        kWallPair = 2,    // a wall of a's cell while its collision mode is not 0
    };
    // Which unit a list's pairs pass over: a drone's own unit, or a unit's own player.
    enum ExcludedUnit : uint32_t { kExcludeNone = 0, kExcludeValue = 1, kExcludeOwnType = 2 };
    struct Excluded {
        ExcludedUnit mode = kExcludeNone;
        int32_t typeId = 0;  // kExcludeValue: the type id passed over
    };
    struct Candidate {
        int32_t a;          // a's packed entry
        int32_t b;          // b's packed entry, or for a wall its place in candidateWalls
        int32_t excludedType;
        uint16_t kind;      // CandidateKind
        uint16_t excluded;  // ExcludedUnit
    };
    // Copies the filed bodies' centres, sizes and shapes for the sub-step's
    // search; true when one moved too far, changed its size or shape since
    // the sweep, or the filing changed: the candidates must be swept again.
    bool RefreshPacked();
    // Starts a sweep: the entries as it sees them and their allowances. The
    // bodies are searched only as far as the sub-steps read their pairs
    // (SweptPast), since past the contact limit the rest would be dropped.
    void SweepCandidates(const CLevelMap& map);
    // Whether candidate `index` exists, sweeping on as far as it if need be.
    bool SweptPast(int32_t index) {
        return size_t(index) < candidates.size() || (!sweep.done && SweepOn(size_t(index)));
    }
    bool SweepOn(size_t index);
    // Readies the block of the filled cell `index` for its bodies' searches.
    void BeginSweepCell(int32_t index);
    // The search of one of the current cell's bodies, in the cell's order.
    void SweepEntry(int32_t entry);
    void TestCandidates();
    // At the limit, from candidate `from` on: notes whether a circle contact is dropped.
    void NoteDroppedCircle(int32_t from);
    // The pair's excluded unit: b is the one a's list passes over.
    static bool PassedOver(const Candidate& pair, const CTransform* a, const CTransform* b);
    void Record(int32_t kind, int32_t a, int32_t b, const Excluded& excluded);
    // Records a circle pair for each entry from..end-1 that a may reach
    // (while every filed body is a circle).
    void RecordInReach(int32_t aEntry, int32_t from, int32_t end, const Excluded& excluded);
    // Calls hit(entry) for each entry from..end-1 that a may reach, in order.
    template <typename Hit>
    void ForEachInReach(int32_t aEntry, int32_t from, int32_t end, Hit&& hit);
    // A searched cell's 3 x 3 block, cells in the order of its near lists.
    static constexpr int32_t kListKinds = 10;  // a cell's own lists: drones of slots 0..7, units, elements
    struct SearchBlock {
        const LevelMapCell* centre = nullptr;
        const LevelMapCell* cells[9] = {};
        int32_t indices[9] = {};
        uint32_t present[kListKinds] = {};  // per list kind: bit k set when cell k's list is not empty
        bool crowded = false;               // enough bodies to measure each body's reach
    };
    // A drone's circle pairs in the cells in reach (while every filed body is a circle).
    void SweepDrone(int32_t aEntry, int32_t slot, uint32_t inReach, const SearchBlock& block, const Excluded& ownUnit);
    void MeasureCell(int32_t cellIndex, const LevelMapCell& cell, CellReach& reach) const;
    // Of the wanted cells of the block, those that may hold a body within a's reach.
    uint32_t ReachMask(int32_t aEntry, const SearchBlock& block, uint32_t wanted);
    // Records a's candidates among B's bodies of one list kind in the cells
    // in reach; the excluded unit is passed over when the pair is tested.
    // Symmetric lists are those whose bodies also search a's list (drones of
    // other slots, units, elements): a partner searched before a met a then.
    void TestAgainstBlock(int32_t aEntry, uint32_t inReach, const SearchBlock& block, int32_t kind,
                          const Excluded& excluded, bool symmetric);
    void TestAgainstCells(int32_t aEntry, uint32_t cells, const SearchBlock& block, int32_t kind,
                          const Excluded& excluded, bool symmetric);
    // Lists the filed bodies cell by cell and list by list, once per frame
    // (the filing holds for its sub-steps).
    void PackCells(const CLevelMap& map);
    // The packed entry of a cell's list kind at position i.
    int32_t EntryOf(int32_t cellIndex, int32_t kind, int32_t i) const {
        return packedStart[size_t(cellIndex) * kListKinds + size_t(kind)] + i;
    }
    // Marks a's entry as having searched its block in this sweep.
    void MarkSearched(int32_t entry) { sweptEntries[size_t(entry)].flags |= kSearched; }
    void TestAgainstWalls(int32_t aEntry, const LevelMapCell& cell);
    // a of list A meets b of list B, one of them not a circle.
    void MeetPair(CTransform* a, CTransform* b);
    void TestPair(CTransform* a, CTransform* b);
    // The pair test's rules that keep a pair apart whatever its shapes.
    static bool Filtered(const CTransform* a, const CTransform* b);
    bool MetBefore(uint32_t indexA, uint32_t indexB);
    void NextPairStamp();
    // A contact of circles whose centres lie dx, dy (b's minus a's) and dist apart.
    void AddCircleContact(CTransform* a, CTransform* b, float dx, float dy, float dist);
    void SegmentTest(CTransform* circle, CTransform* segment);
    void ReportOnlyContacts();
    // The first contact of the sub-step's search with a report-only body;
    // kMaxContacts none (the reports reset it).
    int32_t firstReportOnly = kMaxContacts;
    int32_t SlotOf(CTransform* body);
    int32_t NewSlotOf(CTransform* body);  // a body not under its pair index: a wall, or an index changed from outside
    void LinkContacts();
    // Lists each slot's touching contacts, the only ones the velocity passes visit.
    void ListTouching();
    void ResolveVelocities();
    void CorrectPositions();

    NX_CPtrArray* objectList;     // the engine's graphic objects; not owned
    std::vector<CTransform*> turning;  // the frame's bodies that turn or scale (TurnsOrScales); capacity kept
    // The contact callback ran in this frame's sub-steps: it may have
    // changed a body's turn, scale, radius or shape, so from then on the
    // integration and the search read them from the bodies, not as the
    // frame found them.
    bool calledOut = false;
    NX_IPhysicsLevel* level;      // the running level; null while none runs
    bool pairTableUsable = true;  // false for a frame whose pair table could not grow
    bool stepping = false;        // true while Step runs
    bool circleContactsDropped = false;  // the last step dropped circle contacts at the limit, not yet logged
    std::vector<CellReach> cellReach;  // per cell of the level map, measured when a crowded block needs it
    uint32_t searchSerial = 0;         // counts the sweeps

    // A filed body as the search reads it, so that the distance test of a
    // pair reads no body: the sub-step's centre and radius.
    static constexpr uint32_t kNotCircle = 1;  // any other shape: goes through the whole pair test
    static constexpr uint32_t kSearched = 2;   // has searched its block in this sub-step
    struct PackedBody {
        float x;
        float y;
        float radius;
        uint32_t flags;
    };
    // Whether two packed circles are within reach of each other (touching
    // or within the margin); distanceSq gets their centres' squared distance.
    static bool CirclesInReach(const PackedBody& pa, const PackedBody& pb, float margin, float& distanceSq);
    std::vector<PackedBody> packed;      // by filled cell, list kind and list order; capacity kept
    std::vector<int32_t> packedStart;    // per cell and list kind: its first entry in packed
    std::vector<CTransform*> packedBodies;  // the body of each packed entry
    struct PackedShape {
        float radius;
        uint32_t flags;  // kNotCircle or 0
    };
    std::vector<PackedShape> packedShapes;  // each packed entry's radius and shape as the frame filed it
    std::vector<uint8_t> packedKind;        // the list kind of each packed entry
    int32_t packedOthers = 0;               // entries that are not circles
    struct SweepHit {
        int32_t entry;
        int32_t rank;  // the place of the entry's kind in a drone's search: units, elements, slots 0..7
    };
    static constexpr int32_t kSweepRanks = kListKinds;
    std::vector<SweepHit> sweepHits;        // a drone's pairs before they are put in order; capacity kept
    std::vector<float> sweepX, sweepY, sweepReach;  // per entry, for RecordInReach
    // The candidates of the frame's last sweep, the walls they name, the
    // packed entries as the sweep saw them and the margin it used.
    std::vector<Candidate> candidates;
    std::vector<CTransform*> candidateWalls;
    std::vector<PackedBody> sweptEntries;  // also holds the sweep's searched marks; a resumed sweep reads these
    std::vector<float> sweptAllowance;   // per packed entry
    float sweptMargin = 0.0f;
    int32_t subStep = 0;                 // of the frame, 0..kSubSteps-1, while Step runs
    bool candidatesSwept = false;        // false until a sweep made candidates for the frame's filing
    std::vector<uintptr_t> filing;       // the frame's filed cells, lists' lengths and walls
    std::vector<uintptr_t> sweptFiling;  // the filing and the bodies the candidates were swept for
    std::vector<CTransform*> sweptBodies;
    // Where the last sweep stands: a later sub-step or frame whose candidates
    // stand resumes it there (the map's cells are found anew, by index).
    struct SweepCursor {
        const CLevelMap* map = nullptr;
        size_t nextCell = 0;     // place in the map's filled cells of the next cell to search
        size_t cells = 0;        // the filled cells the frame's filing packed
        int32_t cell = -1;       // the cell being searched; -1 none
        int32_t entry = 0;       // its next entry to search
        int32_t entryEnd = 0;    // one past its last entry
        uint32_t droneWanted[kListKinds - 2] = {};  // per drone slot: the cells its drones meet
        SearchBlock block;       // the cell's block; its cell pointers are set anew on each resumption
        bool done = true;        // every filled cell searched
    };
    SweepCursor sweep;
    int32_t packedCells = 0;     // filled cells at the frame's filing
    // A body filed twice in one frame (a level that lists it twice) meets its
    // partners under both entries; the pair table then keeps the first meeting.
    bool filedTwice = false;

    // The solver's view of a sub-step's contacts: each body's contacts, and
    // which contact each pass picks. Slots number the bodies of a frame: the
    // filed bodies by their pair index, then the wall segments as contacts
    // meet them (a segment keeps its slot in its pair index for the frame).
    std::vector<CTransform*> slotBodies;  // body of each slot; capacity kept between frames
    // Per contact: its normal is still to be built (BuildContactDepth).
    std::vector<uint8_t> normalPending = std::vector<uint8_t>(size_t(kMaxContacts));
    // The contacts a position pass rebuilds, in contact order, with their
    // centres' offsets; beside them the distances, whose roots are taken together.
    struct Rebuilt {
        int32_t contact;
        float dx;
        float dy;
    };
    std::vector<Rebuilt> rebuilt = std::vector<Rebuilt>(size_t(kMaxContacts));
    std::vector<float> rebuiltDistance = std::vector<float>(size_t(kMaxContacts));
    ContactLinks links{kMaxContacts};
    std::vector<int32_t> touchingContacts = std::vector<int32_t>(size_t(kMaxContacts));  // of a sub-step, in order
    std::vector<int32_t> touchingStart;  // per slot: its first entry in touchingList; one more at the end
    std::vector<int32_t> touchingList;   // the touching contacts by slot, each under both of its slots
    // Each holds only the contacts that can win a pass: the velocity order
    // touching contacts closing faster than a pass works on, the position
    // orders contacts deeper than the slop.
    ContactTournament velocityOrder{kMaxContacts};  // lowest closing speed of the approaching, touching contacts
    ContactTournament staticOrder{kMaxContacts};    // deepest contact against a static B (depth negated)
    ContactTournament movingOrder{kMaxContacts};    // deepest contact against a moving B (depth negated)
    std::vector<uint8_t> inStaticOrder = std::vector<uint8_t>(size_t(kMaxContacts));  // per contact: its B is static
};

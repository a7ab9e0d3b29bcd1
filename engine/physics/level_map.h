#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/ptr_array.h"
#include "engine/maths/vector.h"

class CTransform;
class CPhysicsSegment;

// One square of the level map. The own lists hold what lies in the cell; the
// near lists hold the same kinds for the cell's 3 x 3 block (the cell
// included), so a contact query reads one cell only. Entries are physics
// bodies: a unit's render object, an element's graphic object, a drone's body.
struct LevelMapCell {
    static constexpr int32_t kDroneSlots = 8;

    LevelMapCell();

    uint8_t filled = 0;                     // 1 when the lists were filled in the current physics step
    // Which near lists hold entries, a bit per kind (drones of slots 0..7,
    // units, elements): clearing reads only those (CLevelMap::OwnKinds says
    // the same of the own lists).
    uint16_t nearKinds = 0;
    int32_t nearCount = 0;                  // entries of the near lists, all kinds
    static constexpr int32_t kUnitKind = kDroneSlots;
    static constexpr int32_t kElementKind = kDroneSlots + 1;
    NX_CPtrArray units;                     // unit bodies in the cell (grow step 4)
    NX_CPtrArray elements;                  // element bodies (grow step 8)
    NX_CPtrArray drones[kDroneSlots];       // drone bodies by their owner's player id (grow step 32)
    NX_CPtrArray hullEdges;                 // CPhysicsSegment* touching the neighbourhood; kept for the level's life
    NX_CPtrArray nearUnits;                 // the 3 x 3 block's units, elements and drones
    NX_CPtrArray nearElements;
    NX_CPtrArray nearDrones[kDroneSlots];
};

// The level's broad phase: a uniform grid of 50-unit cells over the level's
// rectangle. The physics files every moving body once per step and the wall
// edges once per level; contacts, projectiles and enemy body segments read
// the objects near a point from it. Only interior cells (not the outermost
// rows and columns) receive bodies. One instance, published as g_LevelMap
// from construction to Destroy.
class CLevelMap {
public:
    static constexpr float kCellSize = 50.0f;
    static constexpr float kMargin = 55.0f;  // grid border around the level's bounds

    CLevelMap();
    ~CLevelMap();
    CLevelMap(const CLevelMap&) = delete;
    CLevelMap& operator=(const CLevelMap&) = delete;

    // Builds the grid once: origin = min - 55, columns and rows cover max + 55.
    // Then the engine's physics enters the level's walls (InsertLevelWalls).
    // A failed allocation or unusable bounds log "Failed to create level map"
    // and leave the map not created.
    void Create(float minX, float minY, float maxX, float maxY);
    // Releases the cells when created and, in every case, stops publishing this map.
    void Destroy();

    // Cell of a position, each coordinate truncated toward zero. No range
    // check against the grid: callers test the range before reading a cell.
    void WorldToCell(const Vec3& position, int32_t& column, int32_t& row) const;

    // Start of a physics step: empties the own and near lists of every filled
    // cell (not the hull edges) and clears its flag.
    void ClearDynamic();
    // File a body by its position into the interior cell under it; bodies
    // outside the interior, and drones of a slot outside 0..7, are not filed.
    void AddUnit(CTransform* body);
    void AddElement(CTransform* body);
    void AddDrone(CTransform* body, int32_t slot);
    // After the step's bodies are filed: each filled interior cell gathers the
    // own lists of the filled cells of its 3 x 3 block into its near lists.
    void BuildNeighbourLists();
    // For a query at a cell that may be empty: a filled cell is left alone; an
    // empty interior cell is marked filled and gathers its eight neighbours.
    void VisitNeighbours(int32_t column, int32_t row);

    // Enters a wall or door edge into every cell whose 3 x 3 block the edge's
    // cell walk touches. Cells outside the grid are skipped, so edges that
    // reach beyond the bounds (doors may) are clipped to the grid.
    void AddHullEdge(CPhysicsSegment* edge);
    // Keeps the first occurrence of each edge in every cell, order kept.
    void RemoveDuplicateEdges();

    // Null outside the grid.
    LevelMapCell* GetCell(int32_t column, int32_t row);
    bool IsInterior(int32_t column, int32_t row) const {
        return column >= 1 && column <= columns - 2 && row >= 1 && row <= rows - 2;
    }
    // Indices (row x columns + column) of the filled cells, ascending once
    // BuildNeighbourLists has run: the contact search's row-major walk.
    const std::vector<int32_t>& GetFilledCells() const { return filledCells; }
    // Which own lists of cell `index` hold entries, a bit per kind (see
    // LevelMapCell): kept apart from the cells, so that a walk over many
    // cells' blocks reads a few bytes a cell, not its lists.
    uint32_t OwnKinds(int32_t index) const { return ownKinds[size_t(index)]; }

    uint32_t created = 0;            // 1 once Create built the grid
    LevelMapCell* cells = nullptr;   // columns x rows, row 0 first; null until created
    float originX = 0.0f;            // world position of the grid's lower corner
    float originY = 0.0f;
    float cellSize = kCellSize;      // world units
    float halfCell = kCellSize / 2;  // a cell's centre is its corner plus this
    int32_t columns = 0;
    int32_t rows = 0;
    int32_t cellCount = 0;           // columns x rows

private:
    void File(NX_CPtrArray LevelMapCell::*list, int32_t kind, CTransform* body);
    void FileInto(NX_CPtrArray& list, CTransform* body);
    void MarkFilled(int32_t index);
    // Appends the own lists of the filled cells of the 3 x 3 block around
    // `index`, in row order, to its near lists.
    void GatherBlock(int32_t index);
    // The same when the block's filled cells `from` hold one kind only.
    void GatherOneKind(LevelMapCell& into, int32_t kind, const int32_t* from, int32_t filled);
    void EnterNeighbourhood(CPhysicsSegment* edge, int32_t column, int32_t row);

    // The bodies' lists take their blocks from a pool the map owns, given
    // back all at once when the step clears them: bodies that reach cells
    // and kinds of list never filled before take no heap block once a frame
    // as full as the fullest so far has been seen. The pool is one chunk;
    // a frame that needs more takes chunks as large as all before, and the
    // next clearing makes them one again.
    struct PoolChunk {
        std::unique_ptr<void*[]> slots;
        int32_t size = 0;
    };
    // A block of `slots` entries until the next clearing; null when the
    // heap has no room (the list then grows a block of its own). Inline: a
    // frame lends a block to most lists it fills.
    void** Lend(int32_t slots) {
        if (slots > lendLeft)
            return LendMore(slots);
        void** block = lendNext;
        lendNext += slots;
        lendLeft -= slots;
        return block;
    }
    void** LendMore(int32_t slots);
    void ResetPool();

    std::vector<int32_t> filledCells;  // cells whose filled flag is set; capacity kept between steps
    std::vector<uint16_t> ownKinds;    // per cell, while created
    std::vector<PoolChunk> pool;
    size_t poolChunk = 0;              // the chunk blocks are taken from
    void** lendNext = nullptr;         // its first slot not lent
    int32_t lendLeft = 0;              // its slots not lent
    int64_t poolSlots = 0;             // of every chunk
};

// The level map while a level exists; null otherwise.
extern CLevelMap* g_LevelMap;

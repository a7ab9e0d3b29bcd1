#include "engine/physics/level_map.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <new>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/maths/transform.h"
#include "engine/physics/physics_engine.h"
#include "engine/physics/physics_segment.h"

CLevelMap* g_LevelMap = nullptr;

namespace {

// Cell coordinates are kept within this range, so that a far-off or non-finite
// position converts without overflow; such cells lie outside every grid.
constexpr float kCellLimit = 16777216.0f;  // 2^24

int32_t TruncateToCell(float value) {
    if (!(value > -kCellLimit))
        return -static_cast<int32_t>(kCellLimit);
    if (!(value < kCellLimit))
        return static_cast<int32_t>(kCellLimit);
    return static_cast<int32_t>(value);
}

// Largest grid Create accepts; the level's world is clamped to -5120..5120,
// which needs about 210 x 210 cells.
constexpr int32_t kMaxSide = 4096;
constexpr int32_t kMaxCells = 1 << 20;

// A list's first block from the pool; a full one takes a block twice its size.
constexpr int32_t kFirstListSlots = 4;
constexpr int32_t kFirstChunkSlots = 4096;
constexpr int64_t kMostChunkSlots = int64_t(1) << 28;

}  // namespace

LevelMapCell::LevelMapCell()
    : units(4),
      elements(8),
      drones{NX_CPtrArray(32), NX_CPtrArray(32), NX_CPtrArray(32), NX_CPtrArray(32),
             NX_CPtrArray(32), NX_CPtrArray(32), NX_CPtrArray(32), NX_CPtrArray(32)},
      hullEdges(8),
      nearUnits(4),
      nearElements(8),
      nearDrones{NX_CPtrArray(32), NX_CPtrArray(32), NX_CPtrArray(32), NX_CPtrArray(32),
                 NX_CPtrArray(32), NX_CPtrArray(32), NX_CPtrArray(32), NX_CPtrArray(32)} {}

CLevelMap::CLevelMap() {
    g_LevelMap = this;
}

CLevelMap::~CLevelMap() {
    Destroy();
}

void CLevelMap::Create(float minX, float minY, float maxX, float maxY) {
    if (created)
        return;
    cellSize = kCellSize;
    halfCell = kCellSize / 2;
    originX = minX - kMargin;
    originY = minY - kMargin;
    const float width = (maxX + kMargin - originX) / kCellSize;
    const float height = (maxY + kMargin - originY) / kCellSize;
    // Bounds that are not finite, inverted or larger than any level would
    // make a grid of no cells or of more memory than exists.
    if (!(width >= 1.0f && width <= float(kMaxSide) && height >= 1.0f && height <= float(kMaxSide))) {
        LogMessage("Failed to create level map");
        return;
    }
    const int32_t newColumns = static_cast<int32_t>(width);
    const int32_t newRows = static_cast<int32_t>(height);
    if (int64_t(newColumns) * newRows > kMaxCells) {
        LogMessage("Failed to create level map");
        return;
    }
    cells = new (std::nothrow) LevelMapCell[size_t(newColumns) * size_t(newRows)];
    if (!cells) {
        LogMessage("Failed to create level map");
        return;
    }
    ownKinds.assign(size_t(newColumns) * size_t(newRows), 0);
    columns = newColumns;
    rows = newRows;
    cellCount = columns * rows;
    filledCells.clear();
    filledCells.reserve(size_t(std::min(cellCount, 4096)));
    created = 1;
    if (g_Engine && g_Engine->physics)
        g_Engine->physics->InsertLevelWalls();
}

void CLevelMap::Destroy() {
    if (created) {
        delete[] cells;
        cells = nullptr;
        created = 0;
        columns = rows = cellCount = 0;
        filledCells.clear();
        ownKinds = {};
    }
    // The cells' lists only borrowed the pool's blocks.
    pool = std::vector<PoolChunk>();
    poolChunk = 0;
    lendNext = nullptr;
    lendLeft = 0;
    poolSlots = 0;
    if (g_LevelMap == this)
        g_LevelMap = nullptr;
}

void CLevelMap::WorldToCell(const Vec3& position, int32_t& column, int32_t& row) const {
    column = TruncateToCell((position.x - originX) / kCellSize);
    row = TruncateToCell((position.y - originY) / kCellSize);
}

LevelMapCell* CLevelMap::GetCell(int32_t column, int32_t row) {
    if (!created || column < 0 || column >= columns || row < 0 || row >= rows)
        return nullptr;
    return &cells[row * columns + column];
}

namespace {

NX_CPtrArray& OwnListOf(LevelMapCell& cell, int32_t kind) {
    return kind == LevelMapCell::kUnitKind      ? cell.units
           : kind == LevelMapCell::kElementKind ? cell.elements
                                                : cell.drones[kind];
}

NX_CPtrArray& NearListOf(LevelMapCell& cell, int32_t kind) {
    return kind == LevelMapCell::kUnitKind      ? cell.nearUnits
           : kind == LevelMapCell::kElementKind ? cell.nearElements
                                                : cell.nearDrones[kind];
}

}  // namespace

void CLevelMap::MarkFilled(int32_t index) {
    LevelMapCell& cell = cells[index];
    if (cell.filled)
        return;
    cell.filled = 1;
    filledCells.push_back(index);
}

void CLevelMap::ClearDynamic() {
    if (!created)
        return;
    // Only lists that hold entries have a block: each gives it back.
    for (const int32_t index : filledCells) {
        LevelMapCell& cell = cells[index];
        for (uint32_t kinds = ownKinds[size_t(index)]; kinds; kinds &= kinds - 1)
            OwnListOf(cell, std::countr_zero(kinds)).Borrow(nullptr, 0);
        for (uint32_t kinds = cell.nearKinds; kinds; kinds &= kinds - 1)
            NearListOf(cell, std::countr_zero(kinds)).Borrow(nullptr, 0);
        ownKinds[size_t(index)] = 0;
        cell.nearKinds = 0;
        cell.nearCount = 0;
        cell.filled = 0;
    }
    filledCells.clear();
    ResetPool();
}

void** CLevelMap::LendMore(int32_t slots) {
    // The current chunk is short: the next that has room, if any.
    for (++poolChunk; poolChunk < pool.size(); ++poolChunk) {
        PoolChunk& chunk = pool[poolChunk];
        if (chunk.size >= slots) {
            lendNext = chunk.slots.get() + slots;
            lendLeft = chunk.size - slots;
            return chunk.slots.get();
        }
    }
    // Fuller than any frame before: the pool doubles at least.
    const int64_t size = std::min(std::max({int64_t(slots), poolSlots, int64_t(kFirstChunkSlots)}), kMostChunkSlots);
    if (size < slots)
        return nullptr;
    PoolChunk chunk;
    chunk.slots.reset(new (std::nothrow) void*[size_t(size)]);
    if (!chunk.slots)
        return nullptr;
    chunk.size = int32_t(size);
    pool.push_back(std::move(chunk));
    poolSlots += size;
    poolChunk = pool.size() - 1;
    lendNext = pool.back().slots.get() + slots;
    lendLeft = int32_t(size) - slots;
    return pool.back().slots.get();
}

void CLevelMap::ResetPool() {
    if (pool.size() >= 2) {
        // The chunks a full frame added become one, so that the next
        // frames' blocks lie together.
        const int64_t size = std::min(poolSlots, kMostChunkSlots);
        pool.clear();
        poolSlots = 0;
        PoolChunk whole;
        whole.slots.reset(new (std::nothrow) void*[size_t(size)]);
        if (whole.slots) {
            whole.size = int32_t(size);
            poolSlots = size;
            pool.push_back(std::move(whole));
        }
    }
    poolChunk = 0;
    lendNext = pool.empty() ? nullptr : pool[0].slots.get();
    lendLeft = pool.empty() ? 0 : pool[0].size;
}

void CLevelMap::FileInto(NX_CPtrArray& list, CTransform* body) {
    const int32_t count = list.GetCount();
    if (count == list.GetCapacity()) {
        const int32_t slots = count < kFirstListSlots ? kFirstListSlots : 2 * count;
        if (void** block = Lend(slots))
            list.Borrow(block, slots);
    }
    list.Add(body);
}

void CLevelMap::File(NX_CPtrArray LevelMapCell::*list, int32_t kind, CTransform* body) {
    if (!created || !body)
        return;
    int32_t column, row;
    WorldToCell(body->position, column, row);
    if (!IsInterior(column, row))
        return;
    const int32_t index = row * columns + column;
    FileInto(cells[index].*list, body);
    ownKinds[size_t(index)] |= uint16_t(1u << kind);
    MarkFilled(index);
}

void CLevelMap::AddUnit(CTransform* body) {
    File(&LevelMapCell::units, LevelMapCell::kUnitKind, body);
}

void CLevelMap::AddElement(CTransform* body) {
    File(&LevelMapCell::elements, LevelMapCell::kElementKind, body);
}

void CLevelMap::AddDrone(CTransform* body, int32_t slot) {
    if (!created || !body || slot < 0 || slot >= LevelMapCell::kDroneSlots)
        return;
    int32_t column, row;
    WorldToCell(body->position, column, row);
    if (!IsInterior(column, row))
        return;
    const int32_t index = row * columns + column;
    FileInto(cells[index].drones[slot], body);
    ownKinds[size_t(index)] |= uint16_t(1u << slot);
    MarkFilled(index);
}

void CLevelMap::GatherBlock(int32_t index) {
    constexpr int32_t kKinds = LevelMapCell::kDroneSlots + 2;
    LevelMapCell& into = cells[index];
    // The block's cells that hold bodies, in row order.
    int32_t from[9];
    int32_t filled = 0;
    uint32_t kinds = 0;
    for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
            const int32_t neighbour = index + dy * columns + dx;
            // A cell holds entries only when filled (a visited empty one never).
            const uint32_t own = ownKinds[size_t(neighbour)];
            if (own == 0)
                continue;
            from[filled++] = neighbour;
            kinds |= own;
        }
    }
    if (kinds == 0)
        return;
    if ((kinds & (kinds - 1)) == 0) {
        GatherOneKind(into, std::countr_zero(kinds), from, filled);
        into.nearKinds |= uint16_t(kinds);
        return;
    }
    // What each kind's cells add to its near list: each takes one block of
    // the right size.
    int32_t added[kKinds] = {};
    for (int32_t f = 0; f < filled; ++f) {
        LevelMapCell& cell = cells[from[f]];
        for (uint32_t rest = ownKinds[size_t(from[f])]; rest; rest &= rest - 1) {
            const int32_t kind = std::countr_zero(rest);
            added[kind] += OwnListOf(cell, kind).GetCount();
        }
    }
    for (uint32_t rest = kinds; rest; rest &= rest - 1) {
        const int32_t kind = std::countr_zero(rest);
        NX_CPtrArray& near = NearListOf(into, kind);
        const int32_t needed = near.GetCount() + added[kind];
        into.nearCount += added[kind];
        if (needed > near.GetCapacity()) {
            if (void** block = Lend(needed))
                near.Borrow(block, needed);
        }
    }
    for (int32_t f = 0; f < filled; ++f) {
        LevelMapCell& cell = cells[from[f]];
        for (uint32_t rest = ownKinds[size_t(from[f])]; rest; rest &= rest - 1) {
            const int32_t kind = std::countr_zero(rest);
            NearListOf(into, kind).Append(OwnListOf(cell, kind));
        }
    }
    into.nearKinds |= uint16_t(kinds);
}

void CLevelMap::GatherOneKind(LevelMapCell& into, int32_t kind, const int32_t* from, int32_t filled) {
    // A near list is empty and has no block when its cell gathers. It fills
    // the rest of the pool's chunk in place and keeps what it used: the
    // block's lists are read once, not counted first.
    NX_CPtrArray& near = NearListOf(into, kind);
    void** room = near.GetCapacity() == 0 && lendLeft > 0 ? lendNext : nullptr;
    if (room)
        near.Borrow(room, lendLeft);
    const int32_t before = near.GetCount();
    for (int32_t f = 0; f < filled; ++f) {
        const NX_CPtrArray& own = OwnListOf(cells[from[f]], kind);
        if (near.GetCount() + own.GetCount() > near.GetCapacity()) {
            // The chunk is short: one block for the whole list.
            int32_t needed = near.GetCount();
            for (int32_t g = f; g < filled; ++g)
                needed += OwnListOf(cells[from[g]], kind).GetCount();
            if (void** block = Lend(needed))
                near.Borrow(block, needed);
            // Without one the list grows a block of its own.
            room = nullptr;
        }
        near.Append(own);
    }
    if (room) {
        near.Borrow(room, near.GetCount());
        lendNext += near.GetCount();
        lendLeft -= near.GetCount();
    }
    into.nearCount += near.GetCount() - before;
}

void CLevelMap::BuildNeighbourLists() {
    if (!created)
        return;
    // Ascending cell index is the row-major order the contact search walks in.
    std::sort(filledCells.begin(), filledCells.end());
    for (const int32_t index : filledCells) {
        if (IsInterior(index % columns, index / columns))
            GatherBlock(index);
    }
}

void CLevelMap::VisitNeighbours(int32_t column, int32_t row) {
    if (!created || !IsInterior(column, row))
        return;
    const int32_t index = row * columns + column;
    if (cells[index].filled)
        return;
    MarkFilled(index);
    GatherBlock(index);
}

void CLevelMap::EnterNeighbourhood(CPhysicsSegment* edge, int32_t column, int32_t row) {
    for (int32_t r = row - 1; r <= row + 1; ++r) {
        if (r < 0 || r >= rows)
            continue;
        for (int32_t c = column - 1; c <= column + 1; ++c) {
            if (c < 0 || c >= columns)
                continue;
            cells[r * columns + c].hullEdges.Add(edge);
        }
    }
}

void CLevelMap::AddHullEdge(CPhysicsSegment* edge) {
    if (!created || !edge)
        return;
    int32_t x0, y0, x1, y1;
    WorldToCell(edge->position, x0, y0);
    WorldToCell(edge->End(), x1, y1);

    if (x0 == x1) {
        // Rows beyond the grid's first and last neighbourhoods touch no cell.
        const int32_t first = std::max(std::min(y0, y1), -1);
        const int32_t last = std::min(std::max(y0, y1), rows);
        for (int32_t row = first; row <= last; ++row)
            EnterNeighbourhood(edge, x0, row);
        return;
    }

    const bool overRows = std::abs(y1 - y0) > std::abs(x1 - x0);
    int32_t walk0 = overRows ? y0 : x0;
    int32_t walk1 = overRows ? y1 : x1;
    int32_t other0 = overRows ? x0 : y0;
    int32_t other1 = overRows ? x1 : y1;
    if (walk0 > walk1) {
        std::swap(walk0, walk1);
        std::swap(other0, other1);
    }
    const float slope = float(other1 - other0) / float(walk1 - walk0);
    float other = float(other0);
    int32_t walk = walk0;
    // An edge that starts far outside the grid (a door anchored beyond the
    // bounds) is clipped: its walk begins one cell before the grid.
    if (walk < -1) {
        other += slope * float(-1 - walk);
        walk = -1;
    }
    const int32_t last = std::min(walk1, overRows ? rows : columns);
    for (; walk <= last; ++walk) {
        const int32_t across = TruncateToCell(other);
        if (overRows)
            EnterNeighbourhood(edge, across, walk);
        else
            EnterNeighbourhood(edge, walk, across);
        other += slope;
    }
}

void CLevelMap::RemoveDuplicateEdges() {
    if (!created)
        return;
    for (int32_t index = 0; index < cellCount; ++index) {
        NX_CPtrArray& edges = cells[index].hullEdges;
        int32_t kept = 0;
        for (int32_t i = 0; i < edges.GetCount(); ++i) {
            void* edge = edges.GetAt(i);
            bool seen = false;
            for (int32_t j = 0; j < kept && !seen; ++j)
                seen = edges.GetAt(j) == edge;
            if (!seen)
                edges.SetAt(kept++, edge);
        }
        while (edges.GetCount() > kept)
            edges.RemoveAt(edges.GetCount() - 1);
    }
}

#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/ptr_array.h"

// Where the spawning pass looks, so that its cost follows the records a unit
// is near rather than all records of the level. After a pass over every
// pending record, the ones still pending are hostile records waiting for a
// living unit; the index keeps them in record order and by grid cell, so a
// later pass visits only those a living unit may be within reach of, in
// record order, and makes the same elements in the same order as a pass over
// all records would.
//
// The owner invalidates the index whenever a used record may be pending
// again (a checkpoint restore) or the records change; a change in their
// count is noticed by itself.
class PendingRecordIndex {
public:
    void Invalidate() { stale = true; }

    // The records to consider in this pass, in record order: true when every
    // record still pending must be considered (then `Pending` lists them),
    // false when only `Candidates` can spawn. proximity is the level's spawn
    // proximity; hasUnits whether the level has a unit at all.
    bool NeedsFullPass(const NX_CPtrArray& records, float proximity, bool hasUnits);
    const std::vector<int32_t>& Pending() const { return pending; }
    const std::vector<int32_t>& Candidates() const { return candidates; }
    // After a full pass: keeps the records still pending and places them in
    // the grid for this proximity.
    void AfterFullPass(const NX_CPtrArray& records, float proximity);
    // After a pass over the candidates in which `used` records were used up.
    void AfterCandidatePass(const NX_CPtrArray& records, int32_t used);

private:
    struct Cell {
        int32_t y;
        int32_t x;
        int32_t record;
        bool operator<(const Cell& other) const;
    };
    // The cell of a point; false when the point lies off the grid.
    bool CellOf(float x, float y, int32_t& cellX, int32_t& cellY) const;
    // The waiting records within reach of the living units; false when a
    // unit stands off the grid (then every pending record is considered).
    bool CollectCandidates();
    void Rebuild(const NX_CPtrArray& records);

    bool stale = true;
    bool freshList = true;        // the pending list has not had its full pass yet
    int32_t recordCount = -1;     // the records' count when the list was made
    uint32_t proximityBits = 0;   // the proximity the grid was made for
    double cellSize = 0.0;        // 0: no record can spawn by distance
    std::vector<int32_t> pending;     // record indices, in record order
    std::vector<Cell> cells;          // the pending records on the grid, by cell
    std::vector<int32_t> offGrid;     // pending records whose position lies off the grid
    std::vector<int32_t> candidates;  // this pass's records, in record order
    int32_t usedSinceCompaction = 0;
};

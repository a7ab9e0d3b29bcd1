#include "files/pending_record_index.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "engine/maths/transform.h"
#include "files/level_records.h"
#include "files/nearest_unit.h"
#include "game/kelto_unit.h"
#include "game/levelstate.h"

namespace {

// Points farther out than this from the origin stay off the grid, so a cell
// number always fits; a record there is considered in every pass.
constexpr double kGridLimit = 1073741824.0;

uint32_t BitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

bool IsPending(const ElementRecord& record) { return record.spawnCount == 0 && record.spawnerId == 0; }

}  // namespace

bool PendingRecordIndex::Cell::operator<(const Cell& other) const {
    if (y != other.y)
        return y < other.y;
    if (x != other.x)
        return x < other.x;
    return record < other.record;
}

void PendingRecordIndex::Rebuild(const NX_CPtrArray& records) {
    pending.clear();
    for (int32_t i = 0; i < records.GetCount(); ++i)
        if (IsPending(*records.Get<ElementRecord>(i)))
            pending.push_back(i);
    cells.clear();
    offGrid.clear();
    recordCount = records.GetCount();
    stale = false;
    freshList = true;
}

bool PendingRecordIndex::NeedsFullPass(const NX_CPtrArray& records, float proximity, bool hasUnits) {
    candidates.clear();
    if (stale || records.GetCount() != recordCount)
        Rebuild(records);
    if (freshList || BitsOf(proximity) != proximityBits)
        return true;
    // Proximity 0 spawns every record once the level has a unit.
    if (proximity == 0.0f && hasUnits)
        return true;
    return !CollectCandidates();
}

void PendingRecordIndex::AfterFullPass(const NX_CPtrArray& records, float proximity) {
    std::erase_if(pending, [&](int32_t i) { return !IsPending(*records.Get<ElementRecord>(i)); });
    proximityBits = BitsOf(proximity);
    // A record spawns by distance only when a living unit is within the
    // proximity and nearer than the search's range, as the search measures:
    // its estimate is within a millionth of the true distance, so a cell a
    // little larger than that reach keeps every such unit within one cell.
    cellSize = proximity > 0.0f ? double(std::min(proximity, kNearestUnitRange)) * 1.02 + 2.0 : 0.0;
    cells.clear();
    offGrid.clear();
    if (cellSize > 0.0) {
        for (int32_t i : pending) {
            const Vec3& at = records.Get<ElementRecord>(i)->position;
            int32_t x = 0, y = 0;
            if (CellOf(at.x, at.y, x, y))
                cells.push_back(Cell{y, x, i});
            else
                offGrid.push_back(i);
        }
        std::sort(cells.begin(), cells.end());
    }
    freshList = false;
    usedSinceCompaction = 0;
}

void PendingRecordIndex::AfterCandidatePass(const NX_CPtrArray& records, int32_t used) {
    // Used records are passed over by their count; they are dropped once they
    // are an eighth of the list, which keeps the cost per use constant.
    usedSinceCompaction += used;
    if (usedSinceCompaction == 0 || size_t(usedSinceCompaction) * 8 < pending.size())
        return;
    auto used_up = [&](int32_t i) { return i >= records.GetCount() || !IsPending(*records.Get<ElementRecord>(i)); };
    std::erase_if(pending, used_up);
    std::erase_if(cells, [&](const Cell& cell) { return used_up(cell.record); });
    std::erase_if(offGrid, used_up);
    usedSinceCompaction = 0;
}

bool PendingRecordIndex::CellOf(float x, float y, int32_t& cellX, int32_t& cellY) const {
    if (!(std::fabs(double(x)) <= kGridLimit && std::fabs(double(y)) <= kGridLimit))
        return false;
    cellX = int32_t(std::floor(double(x) / cellSize));
    cellY = int32_t(std::floor(double(y) / cellSize));
    return true;
}

bool PendingRecordIndex::CollectCandidates() {
    if (cellSize == 0.0)
        return true;
    const CLevelstate* level = g_CurrentLevelstate;
    const int32_t count = level ? level->units.GetCount() : 0;
    for (int32_t i = 0; i < count; ++i) {
        const CKeltoUnit* unit = level->units.Get<CKeltoUnit>(i);
        if (!unit->IsAlive())
            continue;
        int32_t x = 0, y = 0;
        if (!CellOf(unit->body->position.x, unit->body->position.y, x, y))
            return false;
        for (int32_t row = y - 1; row <= y + 1; ++row) {
            auto cell = std::lower_bound(cells.begin(), cells.end(), Cell{row, x - 1, INT_MIN});
            for (; cell != cells.end() && cell->y == row && cell->x <= x + 1; ++cell)
                candidates.push_back(cell->record);
        }
    }
    if (candidates.empty() && offGrid.empty())
        return true;
    candidates.insert(candidates.end(), offGrid.begin(), offGrid.end());
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    return true;
}

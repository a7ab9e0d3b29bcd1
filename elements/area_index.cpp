#include "elements/area_index.h"

#include <algorithm>

#include "elements/enemy.h"

int32_t CAreaIndex::Column(float x) {
    // Clamped, so that every position far out (or not a number) lands in an
    // edge square that a question reaching that way also reads.
    const float at = (x + kWorldLimit) / kCellSize + 1.0f;
    if (!(at > 0.0f))
        return 0;
    if (!(at < float(kSide - 1)))
        return kSide - 1;
    return int32_t(at);
}

void CAreaIndex::Open(const NX_CPtrArray* list) {
    open = list;
    filed = false;
}

void CAreaIndex::Close() {
    open = nullptr;
    filed = false;
}

bool CAreaIndex::Current(const NX_CPtrArray& list) const {
    const int32_t count = list.GetCount();
    return filed && size_t(count) == entries.size() &&
           (count == 0 || (list.GetAt(0) == entries.front().element && list.GetAt(count - 1) == entries.back().element));
}

void CAreaIndex::File(const NX_CPtrArray& list) {
    if (cells.empty())
        cells.resize(size_t(kSide) * size_t(kSide));
    for (const int32_t cell : usedCells)
        cells[size_t(cell)].clear();
    usedCells.clear();
    entries.clear();
    for (int32_t i = 0; i < list.GetCount(); ++i) {
        CEnemy* element = list.Get<CEnemy>(i);
        const Vec3& at = element->graphic->position;
        const int32_t cell = Column(at.y) * kSide + Column(at.x);
        entries.push_back({element, cell});
        if (cells[size_t(cell)].empty())
            usedCells.push_back(cell);
        cells[size_t(cell)].push_back(i);
    }
    filed = true;
}

void CAreaIndex::Remove(int32_t cell, int32_t index) {
    std::vector<int32_t>& held = cells[size_t(cell)];
    held.erase(std::find(held.begin(), held.end(), index));
}

void CAreaIndex::AfterTurn(int32_t index) {
    if (!open || !filed)
        return;
    // A list that changed in the turn is filed anew at the next question.
    if (size_t(open->GetCount()) != entries.size() || index < 0 || size_t(index) >= entries.size() ||
        open->GetAt(index) != entries[size_t(index)].element) {
        filed = false;
        return;
    }
    Entry& entry = entries[size_t(index)];
    const Vec3& at = entry.element->graphic->position;
    const int32_t cell = Column(at.y) * kSide + Column(at.x);
    if (cell == entry.cell)
        return;
    Remove(entry.cell, index);
    if (cells[size_t(cell)].empty())
        usedCells.push_back(cell);
    cells[size_t(cell)].push_back(index);
    entry.cell = cell;
}

/*
 * Keeps a grid of doubly linked chains over the element list, in two vectors that refer to each
 * other by list index. Open marks the grid stale; the first question that finds it so fills it
 * through File, and AfterTurn then moves single entries between squares. A mismatch with the list
 * leads back to a full filing.
 */
#include "elements/area_index.h"

#include "elements/enemy.h"
#include "game/levelstate.h"

int32_t CAreaIndex::Column(float x) {
    // Clamped, so that every position far out (or not a number) lands in an
    // edge square that a question reaching that way also reads.
    const float at = (x + kWorldLimit) / kCellSize + 1.0f;
    // Both ends are tested before the cast, as converting a float beyond int32_t's range is
    // undefined. kSide is 105, so x = 0 gives 52.2 and column 52, while x = 6000 gives 112.2 and
    // column 104.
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
    // Compares the length and the two ends; AfterTurn checks the element at its own index.
    return filed && size_t(count) == entries.size() &&
           (count == 0 || (list.GetAt(0) == entries.front().element && list.GetAt(count - 1) == entries.back().element));
}

void CAreaIndex::File(const NX_CPtrArray& list) {
    if (heads.empty()) {
        heads.assign(size_t(kSide) * size_t(kSide), -1);
        entries.reserve(size_t(kMaxElements));
    }
    // Must run before the resize: the old entries are the record of which squares are in use, and
    // clearing those spares a pass over all 11025.
    for (const Entry& entry : entries)
        heads[size_t(entry.cell)] = -1;
    entries.resize(size_t(list.GetCount()));
    for (int32_t i = 0; i < list.GetCount(); ++i) {
        CEnemy* element = list.Get<CEnemy>(i);
        const Vec3& at = element->graphic->position;
        entries[size_t(i)].element = element;
        Link(i, Column(at.y) * kSide + Column(at.x));
    }
    filed = true;
}

void CAreaIndex::Link(int32_t index, int32_t cell) {
    Entry& entry = entries[size_t(index)];
    entry.cell = cell;
    entry.previous = -1;
    entry.next = heads[size_t(cell)];
    if (entry.next >= 0)
        entries[size_t(entry.next)].previous = index;
    heads[size_t(cell)] = index;
}

void CAreaIndex::Unlink(int32_t index) {
    const Entry& entry = entries[size_t(index)];
    if (entry.previous >= 0)
        entries[size_t(entry.previous)].next = entry.next;
    else
        heads[size_t(entry.cell)] = entry.next;
    if (entry.next >= 0)
        entries[size_t(entry.next)].previous = entry.previous;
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
    const Entry& entry = entries[size_t(index)];
    const Vec3& at = entry.element->graphic->position;
    const int32_t cell = Column(at.y) * kSide + Column(at.x);
    if (cell == entry.cell)
        return;
    // Unlink needs the old cell to mend its head, so it comes before Link overwrites it.
    Unlink(index);
    Link(index, cell);
}

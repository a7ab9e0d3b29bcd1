#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/core/ptr_array.h"
#include "engine/maths/vector.h"

class CEnemy;

// The level's elements filed by the square of the world they stand in, so
// that an enemy asking about an area reads the squares around it instead of
// every element. It answers only while the play state runs the elements'
// turns (Open .. Close): filed from the list when first asked, refiled as
// each element ends a turn, filed anew when the list changes or a script
// places an element. Outside that window the askers walk the list.
class CAreaIndex {
public:
    static constexpr float kCellSize = 100.0f;
    static constexpr float kWorldLimit = 5120.0f;  // positions are clamped to +-5120
    static constexpr int32_t kSide = int32_t(2.0f * kWorldLimit / kCellSize) + 3;

    void Open(const NX_CPtrArray* list);
    void Close();
    // Element `index` of the open list ended a turn.
    void AfterTurn(int32_t index);
    // An element was placed outside its own turn.
    void Invalidate() { filed = false; }

    // Calls visit(element) for at least every element of `list` within
    // `reach` of `centre` in the plane (and others near it), in no set order,
    // until visit returns false. False, visiting nothing, when the index
    // cannot answer: not open on this list, or a centre or reach that is not
    // a plain finite number.
    template <class Visit>
    bool VisitNear(const NX_CPtrArray& list, const Vec3& centre, float reach, Visit visit);

private:
    // Each square's elements are a chain through the entries, so that filing
    // and refiling allocate nothing once the entries have grown to the list.
    struct Entry {
        CEnemy* element;
        int32_t cell;
        int32_t next;      // list index of the next entry in the square; -1 at the end
        int32_t previous;  // -1 at the head
    };
    static int32_t Column(float x);
    bool Current(const NX_CPtrArray& list) const;
    void File(const NX_CPtrArray& list);
    void Link(int32_t index, int32_t cell);
    void Unlink(int32_t index);

    const NX_CPtrArray* open = nullptr;
    bool filed = false;
    std::vector<Entry> entries;   // by list index
    std::vector<int32_t> heads;   // first list index in each square, -1 when empty; kSide x kSide once filed
};

template <class Visit>
bool CAreaIndex::VisitNear(const NX_CPtrArray& list, const Vec3& centre, float reach, Visit visit) {
    if (open != &list || !(reach >= 0.0f && reach <= 2.0f * kWorldLimit) ||
        !(centre.x > -1e9f && centre.x < 1e9f && centre.y > -1e9f && centre.y < 1e9f))
        return false;
    if (!Current(list))
        File(list);
    // One square of margin on each side covers the rounding of the distance.
    const int32_t left = std::max(Column(centre.x - reach) - 1, 0);
    const int32_t right = std::min(Column(centre.x + reach) + 1, kSide - 1);
    const int32_t bottom = std::max(Column(centre.y - reach) - 1, 0);
    const int32_t top = std::min(Column(centre.y + reach) + 1, kSide - 1);
    // The centre's square first: a question settled by the nearest
    // elements reads no further.
    const int32_t middle = Column(centre.y) * kSide + Column(centre.x);
    for (int32_t index = heads[size_t(middle)]; index >= 0; index = entries[size_t(index)].next)
        if (!visit(entries[size_t(index)].element))
            return true;
    for (int32_t row = bottom; row <= top; ++row)
        for (int32_t column = left; column <= right; ++column) {
            const int32_t cell = row * kSide + column;
            if (cell == middle)
                continue;
            for (int32_t index = heads[size_t(cell)]; index >= 0; index = entries[size_t(index)].next)
                if (!visit(entries[size_t(index)].element))
                    return true;
        }
    return true;
}

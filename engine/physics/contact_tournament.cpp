/*
 * Keeps the lowest of many float keys at hand through two levels of stored minima. The order of
 * calls is Reset, the entries, Build, then any mix of updates and Winner, which repairs the marked
 * minima before it scans the groups. Rows are padded to sixteen with +infinity, so FirstLowest
 * needs no length and padding cannot win.
 */
#include "engine/physics/contact_tournament.h"

#include <bit>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

constexpr int32_t kSpan = ContactTournament::kWidth * ContactTournament::kWidth;  // contacts of a group

// Division rounded up, for a count of zero or more: 17 contacts in spans of 16 give 2, and 0 gives
// 0.
int32_t WholeSpans(int32_t count, int32_t span) {
    return (count + span - 1) / span;
}

// The place of the first of 16 keys (none a NaN) holding the lowest, and that key.
inline int32_t FirstLowest(const float* keys, float& lowest) {
#if defined(__SSE__)
    const __m128 a = _mm_loadu_ps(keys);
    const __m128 b = _mm_loadu_ps(keys + 4);
    const __m128 c = _mm_loadu_ps(keys + 8);
    const __m128 d = _mm_loadu_ps(keys + 12);
    __m128 m = _mm_min_ps(_mm_min_ps(a, b), _mm_min_ps(c, d));
    // Swapping neighbours, then halves, leaves the lowest of all 16 in every lane, ready to
    // compare with each key.
    m = _mm_min_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 3, 0, 1)));
    m = _mm_min_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 3, 2)));
    // Zeros of both signs compare equal, so either stands for the lowest.
    const uint32_t at = uint32_t(_mm_movemask_ps(_mm_cmpeq_ps(a, m))) |
                        uint32_t(_mm_movemask_ps(_mm_cmpeq_ps(b, m))) << 4 |
                        uint32_t(_mm_movemask_ps(_mm_cmpeq_ps(c, m))) << 8 |
                        uint32_t(_mm_movemask_ps(_mm_cmpeq_ps(d, m))) << 12;
    lowest = _mm_cvtss_f32(m);
    // Bit i stands for key i, so the lowest set bit is the earliest: equal keys at 2 and 9 give 2.
    // Without NaNs at least one bit is set.
    return std::countr_zero(at);
#else
    int32_t best = 0;
    for (int32_t i = 1; i < ContactTournament::kWidth; ++i) {
        if (keys[i] < keys[best])
            best = i;
    }
    lowest = keys[best];
    return best;
#endif
}

}  // namespace

ContactTournament::ContactTournament(int32_t contacts)
    : capacity(WholeSpans(contacts > 0 ? contacts : 1, kSpan) * kSpan) {
    const int32_t blocks = capacity / kWidth;
    const int32_t groups = capacity / kSpan;
    // Winner reads group keys sixteen at a time: 300 contacts make capacity 512 and 2 groups, but
    // 16 group entries.
    const int32_t groupRows = WholeSpans(groups, kWidth) * kWidth;
    keys = new float[size_t(capacity)];
    entered = new bool[size_t(capacity)];
    blockKeys = new float[size_t(blocks)];
    blockBest = new int32_t[size_t(blocks)];
    groupKeys = new float[size_t(groupRows)];
    groupBest = new int32_t[size_t(groupRows)];
    dirtyBlocks = new uint64_t[size_t(WholeSpans(blocks, 64))]();
    dirtyGroups = new uint64_t[size_t(WholeSpans(groups, 64))]();
    for (int32_t i = 0; i < groupRows; ++i) {
        groupKeys[i] = kOut;
        groupBest[i] = -1;
    }
    // An empty build makes Winner answer -1 until contacts are entered.
    Reset(0);
    Build();
}

ContactTournament::~ContactTournament() {
    delete[] keys;
    delete[] entered;
    delete[] blockKeys;
    delete[] blockBest;
    delete[] groupKeys;
    delete[] groupBest;
    delete[] dirtyBlocks;
    delete[] dirtyGroups;
}

// Sets only the numbering; the stored minima still describe the earlier contacts until Build.
void ContactTournament::Reset(int32_t contacts) {
    count = contacts < 0 ? 0 : contacts > capacity ? capacity : contacts;
    offered = 0;
}

void ContactTournament::Build() {
    // The contacts not offered are left out, and the rest of the last block,
    // so that the keys past the count never win.
    const int32_t used = WholeSpans(count, kWidth) * kWidth;
    while (offered < used)
        LeaveOut(offered++);
    const int32_t oldGroups = groupsInUse;
    blocksInUse = WholeSpans(count, kWidth);
    groupsInUse = WholeSpans(blocksInUse, kWidth);
    for (int32_t b = 0; b < blocksInUse; ++b)
        SearchBlock(b);
    // SearchGroup reads whole groups: with 20 contacts, blocks 0 and 1 are searched and 2 to 15
    // are put out here.
    for (int32_t b = blocksInUse; b < groupsInUse * kWidth; ++b) {
        blockKeys[b] = kOut;
        blockBest[b] = -1;
    }
    for (int32_t g = 0; g < groupsInUse; ++g)
        SearchGroup(g);
    // Groups the previous build used and this one does not would otherwise still offer their old
    // winners.
    for (int32_t g = groupsInUse; g < oldGroups; ++g) {
        groupKeys[g] = kOut;
        groupBest[g] = -1;
    }
    // Cleared over the whole capacity, since marks may remain from a larger earlier set.
    for (int32_t w = 0; w < WholeSpans(capacity / kWidth, 64); ++w)
        dirtyBlocks[w] = 0;
    for (int32_t w = 0; w < WholeSpans(capacity / kSpan, 64); ++w)
        dirtyGroups[w] = 0;
    dirty = false;
}

inline void ContactTournament::SearchBlock(int32_t block) {
    blockBest[block] = block * kWidth + FirstLowest(keys + block * kWidth, blockKeys[block]);
}

// Reads the minima of its blocks, so those must be current first. Place 3 in group 1 is block 19,
// whose best contact becomes the group's.
inline void ContactTournament::SearchGroup(int32_t group) {
    groupBest[group] = blockBest[group * kWidth + FirstLowest(blockKeys + group * kWidth, groupKeys[group])];
}

int32_t ContactTournament::Winner() {
    if (dirty) {
        // Blocks before their groups; each searched once however many keys changed.
        for (int32_t w = 0; w < WholeSpans(blocksInUse, 64); ++w) {
            // Each turn drops the lowest set bit; bit 3 of word 1 is block 67.
            for (uint64_t bits = dirtyBlocks[w]; bits; bits &= bits - 1)
                SearchBlock(w * 64 + std::countr_zero(bits));
            dirtyBlocks[w] = 0;
        }
        for (int32_t w = 0; w < WholeSpans(groupsInUse, 64); ++w) {
            for (uint64_t bits = dirtyGroups[w]; bits; bits &= bits - 1)
                SearchGroup(w * 64 + std::countr_zero(bits));
            dirtyGroups[w] = 0;
        }
        dirty = false;
    }
    // The earliest group wins ties: only a strictly lower key replaces it.
    float bestKey = kOut;
    int32_t best = -1;
    for (int32_t g = 0; g < groupsInUse; g += kWidth) {
        float key;
        const int32_t at = FirstLowest(groupKeys + g, key);
        // A row wholly at +infinity fails this test, so contacts out of play leave best at -1.
        if (key < bestKey) {
            bestKey = key;
            best = groupBest[g + at];
        }
    }
    return best;
}

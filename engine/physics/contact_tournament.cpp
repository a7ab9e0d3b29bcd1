#include "engine/physics/contact_tournament.h"

#include <limits>

namespace {

constexpr float kOutOfPlay = std::numeric_limits<float>::infinity();

int32_t PowerOfTwoAtLeast(int32_t count) {
    int32_t power = 1;
    while (power < count)
        power *= 2;
    return power;
}

}  // namespace

ContactTournament::ContactTournament(int32_t contacts)
    : capacity(contacts > 0 ? contacts : 1), most(PowerOfTwoAtLeast(capacity)) {
    leafOf = new int32_t[size_t(capacity)];
    nodes = new Entry[size_t(2 * most)];
    pending = new int32_t[size_t(most)];
    Reset(0);
    Build();
}

ContactTournament::~ContactTournament() {
    delete[] leafOf;
    delete[] nodes;
    delete[] pending;
}

void ContactTournament::Reset(int32_t contacts) {
    count = contacts < 0 ? 0 : contacts > capacity ? capacity : contacts;
    for (int32_t i = 0; i < count; ++i)
        leafOf[i] = -1;
    entered = 0;
    pendingCount = 0;
    replayAll = false;
}

void ContactTournament::Build() {
    leaves = PowerOfTwoAtLeast(entered);
    // Entries were written to the largest tree's leaves; they move to this tree's.
    for (int32_t i = 0; i < entered; ++i)
        nodes[leaves + i] = nodes[most + i];
    // The rest of each level is out of play, which its first node past the
    // entries stands for: no match reads further.
    if (entered < leaves)
        nodes[leaves + entered] = {kOutOfPlay, -1};
    PlayAll();
}

void ContactTournament::PlayAll() {
    // Level by level, only the matches above entries.
    for (int32_t low = leaves / 2, high = (leaves + (entered > 0 ? entered : 1) - 1) / 2; low >= 1;
         low /= 2, high /= 2) {
        for (int32_t node = low; node <= high; ++node)
            nodes[node] = Match(nodes[2 * node], nodes[2 * node + 1]);
        if (high + 1 < 2 * low)
            nodes[high + 1] = {kOutOfPlay, -1};
    }
    pendingCount = 0;
    replayAll = false;
}

void ContactTournament::PlayPending() {
    if (replayAll) {
        PlayAll();
        return;
    }
    if (leaves > 1) {
        // Every pending node lies on one level; each round plays their parents
        // once (changes arrive in contact order, so shared parents are neighbours).
        int32_t n = pendingCount;
        while (n > 0) {
            int32_t kept = 0;
            int32_t last = 0;
            for (int32_t i = 0; i < n; ++i) {
                const int32_t parent = pending[i] >> 1;
                if (parent == last)
                    continue;
                nodes[parent] = Match(nodes[2 * parent], nodes[2 * parent + 1]);
                pending[kept++] = parent;
                last = parent;
            }
            n = pending[0] == 1 ? 0 : kept;
        }
    }
    pendingCount = 0;
    replayAll = false;
}

int32_t ContactTournament::Winner() {
    if (pendingCount > 0 || replayAll)
        PlayPending();
    return nodes[1].key < kOutOfPlay ? nodes[1].contact : -1;
}
